// Six state colours and the current colour that moves toward one of them while drawing.
#pragma once

#include "UIDefs.h"
#include "d3dx/d3dx9math.h"

class CUIBlendColor {
public:
    // Every state `defaultColor`, disabled `disabledColor`, hidden `hiddenColor`; current = hidden.
    void Init(D3DCOLOR defaultColor, D3DCOLOR disabledColor = D3DCOLOR_ARGB(200, 128, 128, 128),
              D3DCOLOR hiddenColor = 0);
    // current += (state - current) * (1 - rate^(elapsedTime * 30)), per channel.
    void Blend(UINT state, float elapsedTime, float rate = 0.7f);
    // The current colour as drawn: each channel clamped to 0..1, times 255, rounded.
    D3DCOLOR CurrentColor() const;

    D3DCOLOR States[MAX_CONTROL_STATES] = {};
    D3DXCOLOR Current{0, 0, 0, 0};
};
