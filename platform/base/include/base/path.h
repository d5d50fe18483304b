// File paths as the system writes them (backslashes, any letter case) mapped onto this file system.
#pragma once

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

} // namespace sc
