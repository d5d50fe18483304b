// The counts an X file declares, looked at before the scene library reads it: the library sizes
// its arrays from them before it reads what they count.
#pragma once

#include <string>
#include <string_view>

namespace sc::maxsdk {

// What following an X file the way the scene library reads it found.
struct XFileCounts {
    bool x = false;        // the file is an X file of a form the library reads (by its header)
    bool followed = false; // the whole file was followed to its end as the library reads it
    std::string refusal;   // why the file is refused; empty when it is not
};

// Follows the file at `path`, when it is an X file (text, binary, or either compressed), through
// the data objects the library reads, and refuses it where a declared count (of a mesh's
// vertices, faces or a face's corners; of normals, texture coordinates, vertex colours, material
// indices, skin weights) is more than the rest of the data could hold at the fewest bytes each
// counted value takes. Such a file cannot read (the library stops at the end of the data) but
// the library would first take memory for every declared value: gigabytes for a few bytes of
// file. A compressed file is also refused when its blocks would have the library set aside far
// more room than they fill, or when they do not inflate. Where the library would stop reading
// for another reason, following stops too and the file is not refused.
XFileCounts CheckXFileCounts(const std::string &path);

// The same for the bytes of a whole file.
XFileCounts CheckXFileBytes(std::string_view file);

} // namespace sc::maxsdk
