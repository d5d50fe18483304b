// File paths as the system writes them (backslashes, any letter case) mapped onto this file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sc {

// Turns a path written with '\' or '/' separators into a native path. Relative paths stay
// relative to the current directory (the base directory). Each component that does not exist
// under its exact name is matched case-insensitively against its folder's entries; components
// that match nothing are kept as written, so the result also serves for files to be created.
std::string ResolvePath(std::wstring_view path);
std::string ResolvePath(std::string_view path);
// The same into `out`, replacing its content and keeping its room, so that resolving path after
// path into one string allocates nothing once it is large enough. `path` must not view `out`.
void ResolvePath(std::wstring_view path, std::string &out);
void ResolvePath(std::string_view path, std::string &out);

// True when the resolved path names an existing file or folder.
bool PathExists(std::wstring_view path);

// True when `path` (relative, '\' or '/' separated) stays inside its starting folder: no
// absolute root, no drive letter, and no ".." that climbs above the start.
bool IsContainedRelativePath(std::wstring_view path);

// True when `path` names an existing entry inside the folder `folder` (both resolved like every
// path of the system) once symbolic links are followed: a link inside the folder that leads out
// of it is outside. The folder itself is not inside.
bool IsPathInside(std::wstring_view path, std::wstring_view folder);

// The size and modification time of a regular file (false for anything else or nothing).
struct FileStamp {
    uintmax_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const FileStamp &) const = default;
};
bool FileStampOf(const std::string &native, FileStamp &stamp);

// Answers about paths kept for the length of one call. While a KeptPathAnswers lives on this
// thread (the outermost one, when they nest), the Kept functions below ask the file system once
// for each exact path text and give that answer again for the same text; every answer goes when
// the outermost one ends, so the next call sees the file system as it is then. Outside one they
// answer as the functions they stand for. Only code that asks about the same files many times
// within one call, and changes no file meanwhile, uses them.
class KeptPathAnswers {
public:
    KeptPathAnswers();
    ~KeptPathAnswers();
    KeptPathAnswers(const KeptPathAnswers &) = delete;
    KeptPathAnswers &operator=(const KeptPathAnswers &) = delete;
    // True while one lives on this thread.
    static bool Active();
    // Counts the outermost ones begun on this thread: while one is Active() and this count is the
    // same, the Kept functions give the answers they gave before.
    static uint64_t Generation();
};

// ResolvePath into `out`.
void KeptResolvePath(std::wstring_view path, std::string &out);
// PathExists.
bool KeptPathExists(std::wstring_view path);
// IsPathInside.
bool KeptIsPathInside(std::wstring_view path, std::wstring_view folder);
// FileStampOf of the resolved path.
bool KeptFileStamp(std::wstring_view path, FileStamp &stamp);

} // namespace sc
