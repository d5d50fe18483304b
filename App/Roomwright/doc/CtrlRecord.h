// One control of an in-scene dialog as the editor keeps it, with its attributes and skin map.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "RecordList.h"

class QTreeWidgetItem;
using HTREEITEM = QTreeWidgetItem *;

// One rectangle of a control's skin image.
struct SkinMapEntry {
    int32_t Id = 0;
    bool UseFlag = true;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

// The attributes of one control; colours are 0x00BBGGRR.
struct CtrlAttr {
    bool Enable = true;
    bool Checked = true;
    bool MultiLine = false;
    bool MultiSelect = false;
    bool VScroll = true;
    bool AutoVScroll = true;
    bool LeftScroll = false;
    int32_t Align = 0;
    int32_t Min = 0;
    int32_t Max = 100;
    int32_t Border = 1;
    int32_t ScrollBarWidth = 20;
    int32_t TextColor = 0;
    int32_t Space = 2;
    int32_t CaretColor = 0xFFFFFF;
    int32_t SelectedTextColor = 0;
    int32_t SelectedBackColor = 0x00FF00;
    std::wstring FontName = L"Arial";
    std::wstring Texture;
    int32_t FontSize = 16;
    bool Bold = false;
    std::unique_ptr<std::vector<std::unique_ptr<SkinMapEntry>>> SkinMap =
        std::make_unique<std::vector<std::unique_ptr<SkinMapEntry>>>();

    CtrlAttr() = default;
    CtrlAttr(const CtrlAttr &other) { *this = other; }
    // Copies every attribute and replaces the skin map by copies of the source's entries.
    CtrlAttr &operator=(const CtrlAttr &other);
};

struct CtrlRecord {
    HTREEITEM TreeNode = nullptr;
    int32_t Type = 0; // 0 static ... 7 slider
    int32_t Id = 0;
    std::wstring Alias;
    int32_t YPosition = 0;
    int32_t XPosition = 0;
    int32_t XSize = 0;
    int32_t YSize = 0;
    bool Show = true;
    CtrlAttr Attr;

    CtrlRecord() = default;
    CtrlRecord(const CtrlRecord &other) = default;
    CtrlRecord &operator=(const CtrlRecord &other) = default;
};
