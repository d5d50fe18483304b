#include "CUISlider.h"

#include "CUIDialog.h"
#include "framework/framework.h"
#include "win/window.h"

#include <algorithm>

CUISlider::CUISlider(CUIDialog *dialog) : CUIControl(dialog) {
    m_Type = UI_CONTROL_SLIDER;
}

bool CUISlider::ContainsPoint(POINT pt) {
    return PtInRect(&m_rcBoundingBox, pt) || PtInRect(&m_rcButton, pt);
}

void CUISlider::UpdateRects() {
    CUIControl::UpdateRects();
    m_rcButton = m_rcBoundingBox;
    m_rcButton.right = m_rcButton.left + RectHeight(m_rcButton);
    OffsetRect(&m_rcButton, -RectWidth(m_rcButton) / 2, 0);
    // An empty range has no position to show: the button stays at the left.
    if (m_nMax > m_nMin)
        m_nButtonX = static_cast<int>((m_nValue - m_nMin) * static_cast<float>(RectWidth(m_rcBoundingBox)) /
                                      (m_nMax - m_nMin));
    else
        m_nButtonX = 0;
    OffsetRect(&m_rcButton, m_nButtonX, 0);
}

int CUISlider::ValueFromPosition(int x) {
    int width = RectWidth(m_rcBoundingBox);
    if (width <= 0 || m_nMax <= m_nMin)
        return m_nValue;
    float valuePerPixel = static_cast<float>(m_nMax - m_nMin) / width;
    return static_cast<int>(0.5f + m_nMin + valuePerPixel * (x - m_rcBoundingBox.left));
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
    UpdateRects();
    m_pDialog->SendEvent(EVENT_SLIDER_VALUE_CHANGED, fromInput, this);
}

bool CUISlider::HandleKeyboard(UINT msg, WPARAM wParam, LPARAM) {
    if (!m_bEnabled || !m_bVisible || msg != WM_KEYDOWN)
        return false;
    int page = std::max(10, (m_nMax - m_nMin) / 10);
    switch (wParam) {
    case VK_HOME:
        SetValueInternal(m_nMin, true);
        return true;
    case VK_END:
        SetValueInternal(m_nMax, true);
        return true;
    case VK_PRIOR:
        SetValueInternal(m_nValue + page, true);
        return true;
    case VK_NEXT:
        SetValueInternal(m_nValue - page, true);
        return true;
    case VK_LEFT:
    case VK_DOWN:
        SetValueInternal(m_nValue - 1, true);
        return true;
    case VK_RIGHT:
    case VK_UP:
        SetValueInternal(m_nValue + 1, true);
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
            m_nDragOffset = m_nButtonX - m_nDragX;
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
            if (pt.x > m_nButtonX + m_x) {
                SetValueInternal(m_nValue + 1, true);
                return true;
            }
            if (pt.x < m_nButtonX + m_x) {
                SetValueInternal(m_nValue - 1, true);
                return true;
            }
        }
        break;
    case WM_LBUTTONUP:
        if (m_bPressed) {
            m_bPressed = false;
            ReleaseCapture();
            m_pDialog->SendEvent(EVENT_SLIDER_VALUE_CHANGED, true, this);
            return true;
        }
        break;
    case WM_MOUSEMOVE:
        if (m_bPressed) {
            SetValueInternal(ValueFromPosition(m_x + pt.x + m_nDragOffset), true);
            return true;
        }
        break;
    case WM_MOUSEWHEEL: {
        int scrollAmount = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
        SetValueInternal(m_nValue - scrollAmount, true);
        return true;
    }
    }
    return false;
}

void CUISlider::Render(IDirect3DDevice9 *, float elapsedTime) {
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
    if (button) {
        button->TextureColor.Blend(state, elapsedTime, rate);
        m_pDialog->DrawSprite(button, &m_rcButton);
    }
}
