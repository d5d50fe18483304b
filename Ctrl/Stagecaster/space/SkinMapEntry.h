// One skin entry of a control: which element it re-skins, whether it is in use, the texture
// rectangle, and the element as it was before the first re-skin (to put back when switched off).
#pragma once

#include <cstdint>

class CUIElement;

struct SkinMapEntry {
    int32_t Id = 0; // the element selector (see CSS_Space::ReadCtrl)
    bool UseFlag = true;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    CUIElement *Saved = nullptr; // owned; null until the entry is first used
};
