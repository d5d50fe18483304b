#include "CUIRadioButton.h"

#include "CUIDialog.h"
#include "framework/framework.h"
#include "win/window.h"

CUIRadioButton::CUIRadioButton(CUIDialog *dialog) : CUICheckBox(dialog) {
    m_Type = UI_CONTROL_RADIOBUTTON;
}

void CUIRadioButton::Press() {
    m_pDialog->ClearRadioButtonGroup(m_nButtonGroup);
    m_bChecked = !m_bChecked;
    m_pDialog->SendEvent(EVENT_RADIOBUTTON_CHANGED, true, this);
}

bool CUIRadioButton::HandleKeyboard(UINT msg, WPARAM wParam, LPARAM) {
    if (!m_bEnabled || !m_bVisible || wParam != VK_SPACE)
        return false;
    if (msg == WM_KEYDOWN) {
        m_bPressed = true;
        return true;
    }
    if (msg == WM_KEYUP) {
        if (m_bPressed) {
            m_bPressed = false;
            Press();
        }
        return true;
    }
    return false;
}

bool CUIRadioButton::HandleMouse(UINT msg, POINT pt, WPARAM, LPARAM) {
    if (!m_bEnabled || !m_bVisible)
        return false;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (ContainsPoint(pt)) {
            m_bPressed = true;
            SetCapture(FWGetHWND());
            if (!m_bHasFocus)
                CUIDialog::RequestFocus(this);
            return true;
        }
        break;
    case WM_LBUTTONUP:
        if (m_bPressed) {
            m_bPressed = false;
            ReleaseCapture();
            if (ContainsPoint(pt))
                Press();
            return true;
        }
        break;
    }
    return false;
}

void CUIRadioButton::OnHotkey() {
    FocusForHotkey();
    SetCheckedInternal(true, true, true);
}

void CUIRadioButton::SetCheckedInternal(bool checked, bool clearGroup, bool fromInput) {
    if (checked && clearGroup)
        m_pDialog->ClearRadioButtonGroup(m_nButtonGroup);
    m_bChecked = checked;
    m_pDialog->SendEvent(EVENT_RADIOBUTTON_CHANGED, fromInput, this);
}
