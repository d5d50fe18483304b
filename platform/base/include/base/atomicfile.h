// Crash-safe file writing: every file the system writes goes through here. The content is written
// to a temporary file in the target's folder, flushed to disk and renamed over the target, so the
// target always holds either its old or its new whole content; on any failure the target is left
// untouched and the temporary file is removed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sc {

// A file being written. Nothing reaches the target until Commit succeeds; destroying the object
// without a successful Commit discards what was written.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;
    ~AtomicFile() { Discard(); }

    // Opens a temporary file beside `path` (a system path: '\' separators, resolved like every
    // path). False when the folder is missing or not writable; Error() says why. The temporary
    // files of the same target that writers no longer running left behind (killed before they
    // finished) are removed first; a running writer's file is left alone.
    bool Open(std::wstring_view path);
    bool Open(std::string_view path);
    bool IsOpen() const { return fd_ >= 0; }
    // Appends bytes; false (and the file is spoiled, so Commit fails) on a write error.
    bool Write(const void *data, size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Flushes and renames the temporary file over the target. False on any earlier or current
    // failure, in which case the target is unchanged.
    bool Commit();
    // Removes the temporary file; the target is unchanged.
    void Discard();
    const std::string &Error() const { return error_; }
    const std::string &TargetPath() const { return target_; }

private:
    bool Fail(const std::string &what);

    int fd_ = -1;
    bool failed_ = false;
    std::string target_;
    std::string folder_; // the target's folder, where the temporary file lives
    std::string temp_;
    std::string error_;
};

// Writes `size` bytes as the whole new content of `path`. On failure returns false, leaves the
// target as it was and, when `error` is given, stores a readable reason.
bool WriteFileAtomic(std::wstring_view path, const void *data, size_t size, std::string *error = nullptr);
bool WriteFileAtomic(std::string_view path, const void *data, size_t size, std::string *error = nullptr);

} // namespace sc
