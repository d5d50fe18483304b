// A style's resource library: six lists of entries (Map, Mesh, Ani, Obj, Par, Texture, the
// order of the library window's tabs) and the .lib file that stores them.
//
// .lib file, little-endian: the counted string "SpaceLibrary ver0.1", then for each kind in
// tab order an int32 count n followed by n entries of three counted strings (kind, alias,
// file).
#pragma once

#include <string>
#include <vector>

#include "LibraryEntry.h"
#include "RecordList.h"

namespace rw {

constexpr int kLibraryTabs = 6;

struct ResourceLibrary {
    std::vector<std::unique_ptr<LibraryEntry>> Lists[kLibraryTabs];
    void Clear() {
        for (auto &list : Lists)
            list.clear();
    }
};

// "Map", "Mesh", "Ani", "Obj", "Par", "Texture"; empty outside 0 to 5.
std::wstring LibraryKind(int tab);
// The tab captions "Map", "Mesh", "BoneAni", "TransformAni", "ParticleAni", "TextureAni".
std::wstring LibraryTabName(int tab);

enum class LibraryRead {
    Ok,         // read whole, or the file was empty or missing (created empty)
    WrongMagic, // not a library file: nothing loaded
    Truncated,  // ended inside a section: the entries before the break are loaded
    Unreadable, // could not be opened
};

// Clears `library` and reads the file into it (a missing file is created empty).
LibraryRead ReadLibraryFile(const std::wstring &path, ResourceLibrary &library);
// Writes the whole library, replacing the file only when every write succeeded. An empty path
// writes nothing. False when the file could not be written.
bool WriteLibraryFile(const std::wstring &path, const ResourceLibrary &library);
// The message shown when the file is not a readable library (nothing for Ok).
std::wstring LibraryReadMessage(LibraryRead result, const std::wstring &path);

// The lines of a tab's list: "%s - (%s)" with alias and file per entry, then "NONE" on tabs 1
// to 5.
std::vector<std::wstring> LibraryLines(const ResourceLibrary &library, int tab);

// The files the add dialog offers for a tab, in search order; Map's .bsp names carry the
// prefix "\bsp\maps\".
std::vector<std::wstring> LibraryFileChoices(int tab, const std::wstring &style);

// The resource path of the entry at `index` of the tab's list: the kind's folder followed by
// the entry's file; an index past the list (the "NONE" line) gives the folder alone.
std::wstring LibraryResourcePath(const ResourceLibrary &library, int tab, int index,
                                 const std::wstring &style);
// The kind's folder as such a path starts, "Resource\<style>\Mesh\" and so on.
std::wstring LibraryKindFolder(int tab, const std::wstring &style);

} // namespace rw
