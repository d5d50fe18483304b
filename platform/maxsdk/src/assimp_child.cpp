// Loads a host scene from a model file read in a child process, so that a fault of the scene
// library on a damaged file ends the child and not this process, and a file that would have the
// library take gigabytes fails in the child at a limit of its address space.
#include "assimp_reading.h"
#include "reading_room.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

namespace sc::maxsdk {

namespace {

// How the reading child ends: the scene written, the reason for a refusal written, or neither
// (the parent stopped reading); any other end is a fault in the library.
constexpr int kChildRead = 0, kChildRefused = 3, kChildUnheard = 4;

// What a child that reads the file and goes on with the work sends first: it holds the scene, or
// the reason for a refusal follows.
constexpr char kSceneHeld = '+', kSceneRefused = '-';

// Writes all of `data` to `fd`; false when the reader went away.
bool WriteAll(int fd, const void *data, size_t size) {
    const auto *bytes = static_cast<const char *>(data);
    for (size_t sent = 0; sent < size;) {
        const ssize_t n = write(fd, bytes + sent, size - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// The signals a fault in the library ends a process by.
constexpr std::array<int, 5> kFaults = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// While the file is read in a child: a fault in the library ends the child by its signal, which is
// all the parent asks, so handlers set up by this process (a crash reporter, say) are not run for
// it; and the library's own messages are not this tool's output. Put back as they were by Restore.
class ReaderSurroundings {
public:
    ReaderSurroundings() {
        for (size_t i = 0; i < kFaults.size(); ++i) {
            struct sigaction plain {};
            plain.sa_handler = SIG_DFL;
            sigemptyset(&plain.sa_mask);
            sigaction(kFaults[i], &plain, &kept_[i]);
        }
        stderr_ = dup(STDERR_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDERR_FILENO);
            close(quiet);
        }
    }

    void Restore() {
        if (stderr_ >= 0) {
            dup2(stderr_, STDERR_FILENO);
            close(stderr_);
            stderr_ = -1;
        }
        for (size_t i = 0; i < kFaults.size(); ++i)
            sigaction(kFaults[i], &kept_[i], nullptr);
    }

private:
    std::array<struct sigaction, kFaults.size()> kept_{};
    int stderr_ = -1;
};

// The reason given for a file whose reading ran out of the room it may take.
std::string OutOfRoom() {
    return "the file is damaged: reading it takes more than the " + std::to_string(kReadingRoom >> 20) +
           " MB a scene may";
}

// The file read and checked as ReadCheckedScene reads it, within the room a reading may take;
// running out of it is a refusal.
const aiScene *ReadWithinRoom(Assimp::Importer &importer, const std::string &path, std::string &why) {
    ReadingRoom room;
    const aiScene *ai = ReadCheckedScene(importer, path, why);
    if (!ai && why.find("bad_alloc") != std::string::npos)
        why = OutOfRoom();
    return ai;
}

// A child process with a pipe to this one: 0 in the child, with the pipe's write end in `fd`; the
// child's id here, with the read end in `fd`; -1 without a child (no pipe or process to be had).
pid_t ForkWithPipe(int &fd) {
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return -1;
    }
    close(channel[child == 0 ? 0 : 1]);
    fd = channel[child == 0 ? 1 : 0];
    return child;
}

// Everything read from `fd` until the writer closes it (or the pipe fails); `fd` is closed.
std::string ReadToTheEnd(int fd) {
    std::string data;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return data;
}

// The child's wait status once it has ended.
int WaitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The reason for a refusal from a child that ended with `status` without handing over the scene,
// having sent `data`.
std::string ChildRefusal(int status, std::string data) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == kChildRefused)
        return data;
    return "the file is damaged: the scene reader stopped on it";
}

// The child's side: reads and checks the file, then writes the scene in the library's own binary
// form (or the reason it was refused) to `fd`. Its exit status says which it wrote.
[[noreturn]] void ReadForTheParent(const std::string &path, int fd) {
    ReaderSurroundings surroundings;
    std::string why;
    Assimp::Importer importer;
    if (const aiScene *ai = ReadWithinRoom(importer, path, why)) {
        Assimp::Exporter exporter;
        const aiExportDataBlob *blob = exporter.ExportToBlob(ai, "assbin");
        if (blob && blob->data && blob->size > 0)
            _exit(WriteAll(fd, blob->data, blob->size) ? kChildRead : kChildUnheard);
        why = std::string("the scene could not be handed over: ") + exporter.GetErrorString();
    }
    _exit(WriteAll(fd, why.data(), why.size()) ? kChildRefused : kChildUnheard);
}

// Reads the file in a child process, which hands the scene back in the library's own binary form:
// the library's readers crash on some damaged files (the X reader on a material cut short, for
// one) and write past their buffers on others, so none of them runs in this process. Here the
// scene is read back with the library's reader of that form, from data the library wrote. Null
// with the reason in `why` when the file is refused or stops the reader. Without a child (no
// pipe or process to be had) the file is read here.
const aiScene *ReadInAChild(Assimp::Importer &importer, const std::string &path, std::string &why) {
    const pid_t parent = getpid();
    int fd = -1;
    const pid_t child = ForkWithPipe(fd);
    if (child < 0)
        return ReadCheckedScene(importer, path, why);
    if (child == 0) {
        // The reading is for this process alone: it stops when this process is gone (a reader
        // that takes long would otherwise go on with nobody waiting).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(kChildUnheard);
        ReadForTheParent(path, fd);
    }
    std::string data = ReadToTheEnd(fd);
    const int status = WaitFor(child);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != kChildRead) {
        why = ChildRefusal(status, std::move(data));
        return nullptr;
    }
    const aiScene *ai = importer.ReadFileFromMemory(data.data(), data.size(), 0, "assbin");
    if (!ai || !ai->mRootNode) {
        why = std::string("the scene could not be handed over: ") + importer.GetErrorString();
        return nullptr;
    }
    return ai;
}

// Ends this process as `status` says the child ended: with its exit status, or by its signal.
[[noreturn]] void EndAsTheChildEnded(int status) {
    std::fflush(nullptr);
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        std::signal(sig, SIG_DFL);
        sigset_t just;
        sigemptyset(&just);
        sigaddset(&just, sig);
        sigprocmask(SIG_UNBLOCK, &just, nullptr);
        raise(sig);
        _exit(128 + sig);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace

std::unique_ptr<Scene> LoadScene(const std::string &path, std::string *error) {
    std::string why;
    Assimp::Importer importer;
    const aiScene *ai = ReadInAChild(importer, path, why);
    if (!ai) {
        if (error)
            *error = why;
        return nullptr;
    }
    return BuildScene(*ai, path);
}

std::unique_ptr<Scene> LoadSceneAndGoOnInAChild(const std::string &path, std::string *error) {
    const pid_t parent = getpid();
    int fd = -1;
    const pid_t child = ForkWithPipe(fd);
    if (child < 0)
        return LoadScene(path, error);
    if (child > 0) {
        std::string data = ReadToTheEnd(fd);
        const int status = WaitFor(child);
        if (!data.empty() && data[0] == kSceneHeld)
            EndAsTheChildEnded(status);
        if (error)
            *error = ChildRefusal(status, data.empty() ? data : data.substr(1));
        return nullptr;
    }
    // The work is this process's now: it stops when the one that waits for it is gone.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(kChildUnheard);
    std::string why;
    Assimp::Importer importer;
    ReaderSurroundings surroundings;
    const aiScene *ai = ReadWithinRoom(importer, path, why);
    surroundings.Restore();
    if (!ai)
        _exit(WriteAll(fd, (kSceneRefused + why).data(), why.size() + 1) ? kChildRefused : kChildUnheard);
    const bool heard = WriteAll(fd, &kSceneHeld, 1);
    close(fd);
    if (!heard)
        _exit(kChildUnheard);
    return BuildScene(*ai, path);
}

} // namespace sc::maxsdk
