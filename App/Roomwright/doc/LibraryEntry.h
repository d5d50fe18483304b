// One entry of a style's resource library: what kind of resource it is, the name the author
// gave it and its file, relative to the kind's folder.
#pragma once

#include <cstdint>
#include <string>

struct LibraryEntry {
    int32_t Id = -1;
    std::wstring Kind; // "Map", "Mesh", "Ani", "Obj", "Par" or "Texture"
    std::wstring Alias;
    std::wstring File;
};

#include "RecordList.h"

// The resource library's sections that the action editor offers: bone animations, transform
// animations, particle scripts and texture animations.
struct LibrarySections {
    std::vector<std::unique_ptr<LibraryEntry>> Ani;
    std::vector<std::unique_ptr<LibraryEntry>> Obj;
    std::vector<std::unique_ptr<LibraryEntry>> Par;
    std::vector<std::unique_ptr<LibraryEntry>> Texture;
};
