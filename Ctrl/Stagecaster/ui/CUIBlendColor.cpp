/*
 * Fades a control's colour toward that of its state, starting from the hidden colour, and packs
 * the result for drawing.
 */
#include "CUIBlendColor.h"

#include <cmath>

void CUIBlendColor::Init(D3DCOLOR defaultColor, D3DCOLOR disabledColor, D3DCOLOR hiddenColor) {
    for (D3DCOLOR &c : States)
        c = defaultColor;
    States[UI_STATE_DISABLED] = disabledColor;
    States[UI_STATE_HIDDEN] = hiddenColor;
    Current = D3DXCOLOR(hiddenColor);
}

void CUIBlendColor::Blend(UINT state, float elapsedTime, float rate) {
    if (state >= MAX_CONTROL_STATES)
        return;
    D3DXCOLOR target(States[state]);
    // At rate 0.7 and 1/30 second, t is 0.3; two steps of 1/60 cover the same distance. Rate 0
    // jumps to the target at once, but zero elapsed time changes nothing.
    float t = 1.0f - std::pow(rate, 30.0f * elapsedTime);
    Current.r += (target.r - Current.r) * t;
    Current.g += (target.g - Current.g) * t;
    Current.b += (target.b - Current.b) * t;
    Current.a += (target.a - Current.a) * t;
}

namespace {
DWORD Channel(float f) {
    if (f >= 1.0f)
        return 255;
    if (f <= 0.0f)
        return 0;
    return static_cast<DWORD>(f * 255.0f + 0.5f);
}
} // namespace

D3DCOLOR CUIBlendColor::CurrentColor() const {
    return (Channel(Current.a) << 24) | (Channel(Current.r) << 16) | (Channel(Current.g) << 8) |
           Channel(Current.b);
}
