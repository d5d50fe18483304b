#include "base/atomicfile.h"

#include "base/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sc {

namespace {

std::atomic<unsigned> g_counter{0};

std::string FolderOf(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

bool AtomicFile::Fail(const std::string &what) {
    failed_ = true;
    error_ = target_ + ": " + what + (errno ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
}

bool AtomicFile::Open(std::wstring_view path) {
    return Open(std::string_view(ResolvePath(path)));
}

bool AtomicFile::Open(std::string_view path) {
    Discard();
    failed_ = false;
    error_.clear();
    target_ = ResolvePath(path);
    if (target_.empty() || target_.back() == '/') {
        errno = 0;
        return Fail("not a file name");
    }
    struct stat st;
    // A link is followed, so the file it names is replaced and the link stays a link.
    if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *real = ::realpath(target_.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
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
    std::string folder = FolderOf(target_);
    std::string base = target_.substr(target_.rfind('/') == std::string::npos ? 0 : target_.rfind('/') + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ =
            folder + "/." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(g_counter++);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        temp_.clear();
        return Fail("cannot be written");
    }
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
    int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
template <class Path> bool WriteWhole(Path path, const void *data, size_t size, std::string *error) {
    AtomicFile file;
    bool ok = file.Open(path) && file.Write(data, size) && file.Commit();
    if (!ok && error)
        *error = file.Error();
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
