// The attributes of a control that its Attr element gives: state flags, range, layout, colours
// (Windows layout 0x00BBGGRR), texture and font, and the skin map.
#pragma once

#include "base/collections.h"

#include <cstdint>
#include <string>

struct CtrlAttr {
    bool Enable = true;
    bool Checked = true;
    bool MultiLine = false;
    bool MultiSelect = false;
    bool VScroll = false;
    bool AutoVScroll = false;
    bool LeftScroll = false;
    int32_t Align = 0; // 0 left, 1 right, 2 centre
    int32_t Min = 0;
    int32_t Max = 100;
    int32_t Border = 1;
    int32_t ScrollBarWidth = 20;
    int32_t TextColor = 0;
    int32_t CaretColor = 0xFFFFFF;
    int32_t SelectedTextColor = 0;
    int32_t SelectedBackColor = 0xFF00;
    int32_t Space = 2; // spacing of the edit box
    std::wstring Texture;
    std::wstring FontName = L"Arial";
    int32_t FontSize = 16;
    bool Bold = false;
    CPtrArray SkinMap; // owned SkinMapEntry
};
