// A horizontal value slider: a track and a square button at the value's position.
#pragma once

#include "CUIControl.h"

class CUISlider : public CUIControl {
public:
    explicit CUISlider(CUIDialog *dialog = nullptr);

    bool ContainsPoint(POINT pt) override;
    bool CanHaveFocus() override { return m_bVisible && m_bEnabled; }
    bool HandleKeyboard(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool HandleMouse(UINT msg, POINT pt, WPARAM wParam, LPARAM lParam) override;
    void UpdateRects() override;
    void Render(IDirect3DDevice9 *device, float elapsedTime) override;

    void SetValue(int value) { SetValueInternal(value, false); }
    int GetValue() const { return m_nValue; }
    void GetRange(int &min, int &max) const {
        min = m_nMin;
        max = m_nMax;
    }
    void SetRange(int min, int max);
    // Clamps to the range; an unchanged value does nothing, a new one is stored and reported.
    void SetValueInternal(int value, bool fromInput);
    int ValueFromPosition(int x);

    int m_nValue = 50;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nDragX = 0;
    int m_nDragOffset = 0;
    int m_nButtonX = 0;
    bool m_bPressed = false;
    RECT m_rcButton{};
};
