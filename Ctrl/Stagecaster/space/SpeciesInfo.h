// A species (or the App's attribute set): attribute definitions, name-tag settings and the
// combat settings of Object species.
#pragma once

#include "base/collections.h"

#include <string>

struct SpeciesAttr {
    int Id = -1;
    std::wstring Alias = L"NONE";
    int InitValue = -1;
    int MinValue = -1;
    int MaxValue = -1;
};

struct ParentAttr {
    int Type = 0;
    int AttrID = 1;
    std::wstring Species;
};

struct ObjectFunctionAttr {
    ObjectFunctionAttr();
    ~ObjectFunctionAttr();
    ObjectFunctionAttr(const ObjectFunctionAttr &) = delete;
    ObjectFunctionAttr &operator=(const ObjectFunctionAttr &) = delete;

    // Deletes every ParentAttr and both lists.
    void Free();
    // The list chosen by a ParentAttr Type (0 or 1).
    CPtrArray *ParentList(int type) const;

    int Type = 0;
    float GunShot = -1.0f;
    int AccuracyType = 0;
    float AccuracyParam = -1.0f;
    int BuckType = 0;
    float BuckParam = -1.0f;
    int ChangeValue = 0;
    BYTE MultiPlayer = 0;
    CPtrArray ParentLists; // exactly two owned CPtrArray of owned ParentAttr
};

struct SpeciesInfo {
    std::wstring Alias;
    // Species that no script has given a radius or colour read as zero: a species written
    // before anything sets them must write the values a new species has.
    float SensorRadius = 0.0f;
    std::wstring FontName = L"Arial";
    int FontSize = 8;
    BYTE FontBold = 0;
    int Align = 0;
    int FontColor = 0;
    BYTE Show = 1;
    int XPosition = 0;
    int YPosition = 0;
    int XSize = 150;
    int YSize = 20;
    CPtrArray Attributes; // owned SpeciesAttr
    ObjectFunctionAttr Function;

    // The definition with that Id, or null.
    SpeciesAttr *FindAttr(int id) const;
};

// Frees the definitions, the parent lists and the strings; the caller frees the record.
void DestroySpeciesInfo(SpeciesInfo *species);
// Deletes the definitions from position n on (1-based), keeping the first n-1, when n is not
// above their number.
void TruncateSpeciesAttrs(SpeciesInfo *species, int n);
