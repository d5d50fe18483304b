// The file names the resource picker lists for one kind of a style's resources, searched in
// the style's folders under the current directory.
#pragma once

#include <string>
#include <vector>

namespace rw {

// Kinds: 0 space scripts, 1 sounds, 2 control skins, 3 project files, 4 texture images,
// 5 movies. The search patterns of a kind, in the order they are tried; none for other kinds.
std::vector<std::wstring> ResourcePatterns(int kind, const std::wstring &style);

// The bare file names found for the patterns in order, followed by "NONE". Every kind but 4
// keeps only names whose extension equals the pattern's exactly, case included. A kind
// outside 0 to 5 gives an empty list.
std::vector<std::wstring> ResourceFileList(int kind, const std::wstring &style);

} // namespace rw
