/*
 * Fills an element's texture and font settings; SetTexture and SetFont each restart their blend
 * colour through Init, and Refresh copies the hidden-state colours back into Current.
 */
#include "CUIElement.h"

void CUIElement::SetTexture(int textureSlot, const RECT *texture, D3DCOLOR color) {
    iTexture = textureSlot;
    if (texture)
        rcTexture = *texture;
    else
        SetRectEmpty(&rcTexture);
    TextureColor.Init(color);
}

void CUIElement::SetFont(int fontSlot, D3DCOLOR color, DWORD textFormat) {
    iFont = fontSlot;
    dwTextFormat = textFormat;
    FontColor.Init(color);
}

void CUIElement::Refresh() {
    TextureColor.Current = D3DXCOLOR(TextureColor.States[UI_STATE_HIDDEN]);
    FontColor.Current = D3DXCOLOR(FontColor.States[UI_STATE_HIDDEN]);
}
