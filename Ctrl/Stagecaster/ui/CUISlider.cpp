/*
 * Maps an integer value to the place of a button along a horizontal track, and maps mouse and
 * keyboard input back to a value. Input ends in SetValueInternal, which limits the value, has
 * UpdateRects move the button and sends the change event, with a flag telling user input from
 * program calls. UpdateRects leaves the button's offset in m_nButtonX, which HandleMouse needs to
 * start a drag or to tell on which side of the button a press fell.
 */
#include "CUISlider.h"

#include "CUIDialog.h"
#include "framework/framework.h"
#include "win/window.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// Positions and values from the script may lie anywhere in the int range: sums and differences
// of them are taken in 64 bits and held at the int limits.
int Held(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

int64_t Width(const RECT &r) {
    return int64_t{r.right} - r.left;
}

} // namespace

CUISlider::CUISlider(CUIDialog *dialog) : CUIControl(dialog) {
    m_Type = UI_CONTROL_SLIDER;
}

// The button is centred on the value's point, so at either end half of it sticks out of the
// bounding box and must be tested separately.
bool CUISlider::ContainsPoint(POINT pt) {
    return PtInRect(&m_rcBoundingBox, pt) || PtInRect(&m_rcButton, pt);
}

void CUISlider::UpdateRects() {
    CUIControl::UpdateRects();
    m_rcButton = m_rcBoundingBox;
    // The button is a square as wide as the box is high, first centred on the left edge and then
    // shifted by m_nButtonX. Value 50 in 0..100 on a track 200 wide gives a shift of 100.
    m_rcButton.right = Held(int64_t{m_rcButton.left} + (int64_t{m_rcButton.bottom} - m_rcButton.top));
    OffsetHeld(m_rcButton, Held(-Width(m_rcButton) / 2), 0);
    // An empty range has no position to show: the button stays at the left.
    if (m_nMax > m_nMin)
        m_nButtonX = Held(static_cast<int64_t>(static_cast<double>(int64_t{m_nValue} - m_nMin) *
                                               static_cast<double>(Width(m_rcBoundingBox)) /
                                               static_cast<double>(int64_t{m_nMax} - m_nMin)));
    else
        m_nButtonX = 0;
    OffsetHeld(m_rcButton, m_nButtonX, 0);
}

int CUISlider::ValueFromPosition(int x) {
    const int64_t width = Width(m_rcBoundingBox);
    // Without a width or a range there is nothing to divide by, so the current value is returned.
    if (width <= 0 || m_nMax <= m_nMin)
        return m_nValue;
    const double valuePerPixel = static_cast<double>(int64_t{m_nMax} - m_nMin) / static_cast<double>(width);
    // The 0.5 makes the cast below round: with 0..100 over 200 pixels, 31 pixels from the left
    // give 15.5 + 0.5 = 16. The result may lie outside the range; SetValueInternal limits it.
    const double value = 0.5 + m_nMin + valuePerPixel * static_cast<double>(int64_t{x} - m_rcBoundingBox.left);
    // Clamped while still a double, since casting a value outside the int range is undefined.
    return static_cast<int>(std::clamp(value, double{INT_MIN}, double{INT_MAX}));
}

void CUISlider::SetRange(int min, int max) {
    m_nMin = min;
    m_nMax = max;
    SetValueInternal(m_nValue, false);
}

void CUISlider::SetValueInternal(int value, bool fromInput) {
    // Clamped from above first, so that an empty range (max below min) keeps min.
    value = std::max(m_nMin, std::min(m_nMax, value));
    if (value == m_nValue)
        return;
    m_nValue = value;
    // The button moves before the event goes out, so a handler sees the value and the rectangles
    // in agreement.
    UpdateRects();
    m_pDialog->SendEvent(EVENT_SLIDER_VALUE_CHANGED, fromInput, this);
}

bool CUISlider::HandleKeyboard(UINT msg, WPARAM wParam, LPARAM) {
    if (!m_bEnabled || !m_bVisible || msg != WM_KEYDOWN)
        return false;
    // A page is a tenth of the range but at least 10: 0..1000 pages by 100, 0..50 by 10. Overshoot
    // is cut off in SetValueInternal.
    const int64_t page = std::max<int64_t>(10, (int64_t{m_nMax} - m_nMin) / 10);
    switch (wParam) {
    case VK_HOME:
        SetValueInternal(m_nMin, true);
        return true;
    case VK_END:
        SetValueInternal(m_nMax, true);
        return true;
    case VK_PRIOR:
        SetValueInternal(Held(m_nValue + page), true);
        return true;
    case VK_NEXT:
        SetValueInternal(Held(m_nValue - page), true);
        return true;
    case VK_LEFT:
    case VK_DOWN:
        SetValueInternal(Held(int64_t{m_nValue} - 1), true);
        return true;
    case VK_RIGHT:
    case VK_UP:
        SetValueInternal(Held(int64_t{m_nValue} + 1), true);
        return true;
    }
    return false;
}

bool CUISlider::HandleMouse(UINT msg, POINT pt, WPARAM wParam, LPARAM) {
    if (!m_bEnabled || !m_bVisible)
        return false;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (PtInRect(&m_rcButton, pt)) {
            m_bPressed = true;
            SetCapture(FWGetHWND());
            m_nDragX = pt.x;
            // Keeps the button's distance from the pointer for the moves that follow. A button at
            // 100 grabbed at 130 gives -30, so a pointer at 150 asks for offset 120: the button
            // moves by the same 20 pixels.
            m_nDragOffset = Held(int64_t{m_nButtonX} - m_nDragX);
            if (!m_bHasFocus)
                CUIDialog::RequestFocus(this);
            return true;
        }
        if (PtInRect(&m_rcBoundingBox, pt)) {
            m_nDragX = pt.x;
            m_nDragOffset = 0;
            m_bPressed = true;
            if (!m_bHasFocus)
                CUIDialog::RequestFocus(this);
            // A press on the bare track moves the value one step towards the pointer. m_nButtonX
            // counts from the control's left, so m_x is added before comparing with pt.
            if (pt.x > int64_t{m_nButtonX} + m_x) {
                SetValueInternal(Held(int64_t{m_nValue} + 1), true);
                return true;
            }
            if (pt.x < int64_t{m_nButtonX} + m_x) {
                SetValueInternal(Held(int64_t{m_nValue} - 1), true);
                return true;
            }
        }
        break;
    case WM_LBUTTONUP:
        if (m_bPressed) {
            m_bPressed = false;
            ReleaseCapture();
            // Sent on release even if the value has not changed since the last event, so handlers
            // must accept repeats.
            m_pDialog->SendEvent(EVENT_SLIDER_VALUE_CHANGED, true, this);
            return true;
        }
        break;
    case WM_MOUSEMOVE:
        if (m_bPressed) {
            SetValueInternal(ValueFromPosition(Held(int64_t{m_x} + pt.x + m_nDragOffset)), true);
            return true;
        }
        break;
    case WM_MOUSEWHEEL: {
        // The wheel distance is signed, and the cast to short keeps the sign. A distance of 240
        // makes 2 notches and lowers the value by 2.
        int scrollAmount = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
        SetValueInternal(Held(int64_t{m_nValue} - scrollAmount), true);
        return true;
    }
    }
    return false;
}

void CUISlider::Render(IDirect3DDevice9 *, float elapsedTime) {
    // The first match wins: a pressed slider under the pointer shows as pressed, and a disabled
    // one shows neither.
    UI_CONTROL_STATE state = UI_STATE_NORMAL;
    if (!m_bVisible)
        state = UI_STATE_HIDDEN;
    else if (!m_bEnabled)
        state = UI_STATE_DISABLED;
    else if (m_bPressed)
        state = UI_STATE_PRESSED;
    else if (m_bMouseOver)
        state = UI_STATE_MOUSEOVER;
    else if (m_bHasFocus)
        state = UI_STATE_FOCUS;
    float rate = state == UI_STATE_PRESSED ? 0.0f : 0.8f;
    CUIElement *track = GetElement(0), *button = GetElement(1);
    if (track) {
        track->TextureColor.Blend(state, elapsedTime, rate);
        m_pDialog->DrawSprite(track, &m_rcBoundingBox);
    }
    // Drawn after the track so that the button lies on top of it.
    if (button) {
        button->TextureColor.Blend(state, elapsedTime, rate);
        m_pDialog->DrawSprite(button, &m_rcButton);
    }
}
