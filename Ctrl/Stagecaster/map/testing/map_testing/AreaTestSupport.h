// Builders of small area files and readers of real map data for the area tests.
#pragma once

#include "AreaWorld.h"

#include <array>
#include <string>
#include <vector>

// Assembles an area file from lump bytes; the header is plain (version 4) or scrambled (version 5).
struct AreaFileBuilder {
    std::array<std::string, AREA_LUMP_COUNT> lumps;
    int32_t ident = AREA_FILE_IDENT;
    int32_t version = AREA_FILE_VERSION_OLD;
    int32_t checksum = 1234;

    template <typename T> void Add(int lump, const T &record) {
        lumps[static_cast<size_t>(lump)].append(reinterpret_cast<const char *>(&record), sizeof(T));
    }
    // The header alone, lump offsets as they would be in Build().
    std::string Header() const;
    std::string Build() const;
};

// A small world: floor plane z = 0 with solid below; above it area 1 for 0 < x <= 100 (normal
// and crouch presence) and area 2 for x > 100 (crouch only, water); solid at x <= 0.
AreaFileBuilder TwoRoomWorld();
// A chain of `levels` nodes; node k splits at x = 10k, the front side leads to node k + 1 and the
// back side is area k. Every area allows normal presence.
AreaFileBuilder ChainWorld(int levels);

// A small file cut from a loaded world: the node tree down to `depth` levels (deeper subtrees
// become solid), the planes and the areas it names, renumbered; other lumps empty. `areaMap`
// gets, for each area of the cut, its number in the full world (index 0 unused).
AreaFileBuilder CutAreaWorld(const AreaWorld &full, int depth, std::vector<int32_t> *areaMap = nullptr);

// Lump lengths as the header of an area file states them (version 5 unscrambled).
bool ReadLumpLengths(const std::string &file, std::array<int32_t, AREA_LUMP_COUNT> &lengths,
                     int32_t &version);

// Origins of the entities of a class in a BSP file's entity text.
std::vector<std::array<float, 3>> EntityOrigins(const std::string &bsp, const std::string &className);
