// One item of the space (Back, Character, NPC, Object or Dialog) or one explorer entry.
#pragma once

#include <cstdint>
#include <string>

#include "CtrlRecord.h"
#include "ItemCategory.h"

struct ItemRecord {
    HTREEITEM TreeNode = nullptr;
    ItemCategory Category; // Back, Character, NPC, Object or Dialog
    int32_t Id = 0;
    std::wstring Alias;
    std::wstring FileUrl;
    std::wstring Species;
    float XPosition = -1.0f;
    float YPosition = -1.0f;
    float ZPosition = -1.0f;
    float XSize = 100.0f;
    float YSize = 100.0f;
    float ZSize = 100.0f;
    float XRotate = 0.0f;
    float YRotate = 0.0f;
    float ZRotate = 0.0f;
    uint32_t Color = 0x808080;
    int32_t Alpha = 255;
    bool Show = true;
    bool SpaceItem = true;
    std::vector<std::unique_ptr<CtrlRecord>> Ctrls;

    ItemRecord() = default;
    // A copy made from a fresh record: SpaceItem stays 1, as the assignment keeps it.
    ItemRecord(const ItemRecord &other) { *this = other; }
    // Copies everything but SpaceItem (the destination keeps its own) and replaces the
    // controls by copies of the source's.
    ItemRecord &operator=(const ItemRecord &other);
};
