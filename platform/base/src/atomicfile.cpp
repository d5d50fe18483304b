#include "base/atomicfile.h"

#include "base/path.h"
#include "base/strings.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sc {

namespace {

std::atomic<unsigned> g_counter{0};

// The folder part of `path` into `out`: "." without one, "/" for the root.
void FolderOf(const std::string &path, std::string &out) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        out.assign(1, '.');
    else if (slash == 0)
        out.assign(1, '/');
    else
        out.assign(path, 0, slash);
}

void AppendNumber(std::string &out, unsigned long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// The temporary files of `base` in `folder` are named "." base ".tmp" PID "-" N: the writing
// process's id and a per-process count. A writer holds an exclusive lock on its temporary file
// while it writes, released by the system when the writer ends in any way.

// The writer's process id in a temporary file's name (after the prefix), or 0 when the name is
// not a temporary file's.
pid_t OwnerOf(std::string_view rest) {
    unsigned long pid = 0;
    const char *begin = rest.data(), *end = rest.data() + rest.size();
    auto [p, ec] = std::from_chars(begin, end, pid);
    if (ec != std::errc() || p == begin || p == end || *p != '-' || pid == 0 || pid > INT_MAX)
        return 0;
    unsigned long count = 0;
    auto [q, ec2] = std::from_chars(p + 1, end, count);
    if (ec2 != std::errc() || q == p + 1 || q != end)
        return 0;
    return static_cast<pid_t>(pid);
}

// True while the process `pid` exists (in this process's view).
bool Running(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Removes the temporary files of `base` in `folder` that writers which are no longer running
// left behind (a writer killed before it renamed or removed its file). A file is removed only
// when the process its name names is gone and nobody holds its lock: a live writer, or a process
// that took over its open file, keeps it.
void RemoveDeadTemporaries(const std::string &folder, std::string_view base) {
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // "." base ".tmp"
        if (name.size() <= base.size() + 5 || name[0] != '.' || name.substr(1, base.size()) != base ||
            name.substr(1 + base.size(), 4) != ".tmp")
            continue;
        const pid_t owner = OwnerOf(name.substr(base.size() + 5));
        if (owner == 0 || Running(owner))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened, named;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace

bool AtomicFile::Fail(const std::string &what) {
    failed_ = true;
    error_ = target_ + ": " + what + (errno ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
}

bool AtomicFile::Open(std::wstring_view path) {
    static thread_local std::string narrow;
    WideToUtf8(path, narrow);
    return Open(std::string_view(narrow));
}

bool AtomicFile::Open(std::string_view path) {
    Discard();
    failed_ = false;
    error_.clear();
    // Resolved beside the target's buffer first: `path` may view the target itself.
    static thread_local std::string resolved;
    ResolvePath(path, resolved);
    target_.assign(resolved);
    if (target_.empty() || target_.back() == '/') {
        errno = 0;
        return Fail("not a file name");
    }
    struct stat st;
    // A link is followed, so the file it names is replaced and the link stays a link.
    if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (::realpath(target_.c_str(), real))
            target_.assign(real);
    }
    if (::stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return Fail("cannot be written");
    }
    // Only regular files are replaced: renaming over a device or a pipe would destroy it.
    if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = 0;
        return Fail("is not a regular file");
    }
    // The temporary name lives in the target's folder so that the rename never crosses devices;
    // a leading dot keeps it out of folder listings while it exists.
    FolderOf(target_, folder_);
    const size_t slash = target_.rfind('/');
    const std::string_view base =
        std::string_view(target_).substr(slash == std::string::npos ? 0 : slash + 1);
    RemoveDeadTemporaries(folder_, base);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_.assign(folder_);
        temp_.append("/.");
        temp_.append(base);
        temp_.append(".tmp");
        AppendNumber(temp_, static_cast<unsigned long>(::getpid()));
        temp_.push_back('-');
        AppendNumber(temp_, g_counter++);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        temp_.clear();
        return Fail("cannot be written");
    }
    // The lock tells a later writer that this file's writer still runs.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    // Keep the permissions of the file being replaced.
    if (::stat(target_.c_str(), &st) == 0)
        ::fchmod(fd_, st.st_mode & 07777);
    return true;
}

bool AtomicFile::Write(const void *data, size_t size) {
    if (fd_ < 0 || failed_)
        return false;
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail("write failed");
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (fd_ < 0) {
        if (error_.empty()) {
            errno = 0;
            error_ = target_ + ": not open";
        }
        return false;
    }
    if (failed_) {
        Discard();
        return false;
    }
    if (::fsync(fd_) != 0) {
        Fail("flush failed");
        Discard();
        return false;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Fail("close failed");
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        Fail("cannot be replaced");
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    temp_.clear();
    // Make the rename itself durable.
    int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void AtomicFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

namespace {
// One file object per thread, used for one whole write at a time: its path buffers keep their
// room, so that writing one file after another allocates nothing once warm.
AtomicFile &ThreadFile() {
    static thread_local AtomicFile file;
    return file;
}

template <class Path> bool WriteWhole(Path path, const void *data, size_t size, std::string *error) {
    AtomicFile &file = ThreadFile();
    bool ok = file.Open(path) && file.Write(data, size) && file.Commit();
    if (!ok && error)
        *error = file.Error();
    file.Discard();
    return ok;
}
} // namespace

bool WriteFileAtomic(std::wstring_view path, const void *data, size_t size, std::string *error) {
    return WriteWhole(path, data, size, error);
}

bool WriteFileAtomic(std::string_view path, const void *data, size_t size, std::string *error) {
    return WriteWhole(path, data, size, error);
}

} // namespace sc
