// One drawing element of a control: a texture region and a font, each with its state colours.
#pragma once

#include "CUIBlendColor.h"
#include "d3dx/d3dx9.h"

class CUIElement {
public:
    // Texture slot and region (empty without one); every state `color`, disabled 0xC8808080,
    // hidden 0, current = hidden.
    void SetTexture(int textureSlot, const RECT *texture, D3DCOLOR color = 0xFFFFFFFF);
    // Font slot, text format and font colour (initialised like the texture colour).
    void SetFont(int fontSlot, D3DCOLOR color = 0xFFFFFFFF, DWORD textFormat = DT_CENTER | DT_VCENTER);
    // Current colours back to the hidden-state colours.
    void Refresh();

    int iTexture = 0;
    int iFont = 0;
    DWORD dwTextFormat = 0;
    RECT rcTexture{};
    CUIBlendColor TextureColor;
    CUIBlendColor FontColor;
};

// A default element of one control type, kept by the dialog and copied into new controls.
struct UIElementHolder {
    UINT nControlType = 0;
    UINT iElement = 0;
    CUIElement Element;
};
