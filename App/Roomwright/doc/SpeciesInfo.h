// One species (its attribute definitions, name tag and item function), or the App's
// attribute set.
#pragma once

#include <cstdint>
#include <string>

#include "RecordList.h"

struct SpeciesAttr {
    int32_t Id = -1;
    std::wstring Alias = L"Default";
    int32_t InitValue = -1;
    int32_t MinValue = -1;
    int32_t MaxValue = -1;
};

// The name tag drawn over an actor of the species.
struct AliasTagInfo {
    std::wstring FontName = L"Arial";
    int32_t FontSize = 8;
    int32_t FontBold = 0;
    int32_t Align = 0;
    int32_t FontColor = 0x969696;
    bool Show = true;
    int32_t XPosition = 0;
    int32_t YPosition = 0;
    int32_t XSize = 100;
    int32_t YSize = 25;
};

// An attribute of a Character (Type 0) or NPC (Type 1) species that an item function acts on.
struct ParentAttrEntry {
    int32_t Type = 0;
    int32_t AttrID = 1;
    std::wstring Species;
};

struct ObjectFunctionAttr {
    int32_t Type = 0;
    float GunShot = -1.0f;
    int32_t AccuracyType = 0;
    float AccuracyParam = -1.0f;
    int32_t BuckType = 0;
    float BuckParam = -1.0f;
    int32_t ChangeValue = 0;
    bool MultiPlayer = false;
    // Inner list t holds the entries whose Type is t.
    std::vector<std::unique_ptr<std::vector<std::unique_ptr<ParentAttrEntry>>>> ParentAttrs;

    ObjectFunctionAttr();
    ObjectFunctionAttr(const ObjectFunctionAttr &other) : ObjectFunctionAttr() { *this = other; }
    ObjectFunctionAttr &operator=(const ObjectFunctionAttr &other);
};

struct SpeciesInfo {
    std::wstring Alias;
    float SensorRadius = -1.0f;
    std::vector<std::unique_ptr<SpeciesAttr>> Attrs;
    ::AliasTagInfo AliasTagInfo;
    ::ObjectFunctionAttr ObjectFunctionAttr;

    SpeciesInfo() = default;
    SpeciesInfo(const SpeciesInfo &other) { *this = other; }
    SpeciesInfo &operator=(const SpeciesInfo &other);
};

// The species of each kind, one list per kind.
using SpeciesLists = std::vector<std::unique_ptr<std::vector<std::unique_ptr<SpeciesInfo>>>>;

// The working copy that the species attribute editor loads and edits.
extern SpeciesInfo theEditSpecies;
