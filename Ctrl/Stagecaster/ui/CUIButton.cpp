/*
 * Turns keyboard, mouse and hotkey input into click events and draws the button in layers. Input
 * sets m_bPressed on the way down and clears it on release, where OnPressReleased sends the click
 * through the dialog. Render reads the same flags through DrawState to choose offset, blend rate
 * and layer.
 */
#include "CUIButton.h"

#include "CUIDialog.h"
#include "framework/framework.h"
#include "win/window.h"

CUIButton::CUIButton(CUIDialog *dialog) : CUIStatic(dialog) {
    m_Type = UI_CONTROL_BUTTON;
}

// The order of the tests is the priority: a pressed button under the mouse draws as pressed, and a
// focused one shows focus only when the mouse is elsewhere.
UI_CONTROL_STATE CUIButton::DrawState() const {
    if (!m_bVisible)
        return UI_STATE_HIDDEN;
    if (!m_bEnabled)
        return UI_STATE_DISABLED;
    if (m_bPressed)
        return UI_STATE_PRESSED;
    if (m_bMouseOver)
        return UI_STATE_MOUSEOVER;
    if (m_bHasFocus)
        return UI_STATE_FOCUS;
    return UI_STATE_NORMAL;
}

void CUIButton::Render(IDirect3DDevice9 *, float elapsedTime) {
    UI_CONTROL_STATE state = DrawState();
    int offsetX = 0, offsetY = 0;
    if (state == UI_STATE_PRESSED)
        offsetX = 1, offsetY = 2;
    else if (state == UI_STATE_MOUSEOVER)
        offsetX = -1, offsetY = -2;
    // Rate 0 makes the pressed colour appear at once, while other states fade.
    float rate = state == UI_STATE_PRESSED ? 0.0f : 0.8f;
    RECT rc = m_rcBoundingBox;
    OffsetHeld(rc, offsetX, offsetY);

    CUIElement *face = GetElement(0);
    if (!face)
        return;
    face->TextureColor.Blend(state, elapsedTime, rate);
    face->FontColor.Blend(state, elapsedTime, rate);
    m_pDialog->DrawSprite(face, &rc);
    m_pDialog->DrawText(m_strText, face, &rc);

    if (state == UI_STATE_PRESSED) {
        m_pDialog->DrawSprite(face, &rc);
        m_pDialog->DrawText(m_strText, face, &rc);
        return;
    }
    // Element 1 is the fallback layer: focus needs at least four elements to use element 3, and
    // mouse-over three to use element 2.
    CUIElement *layer = GetElement(1);
    if (state == UI_STATE_FOCUS && m_Elements.size() >= 4)
        layer = GetElement(3);
    else if (state == UI_STATE_MOUSEOVER && m_Elements.size() >= 3)
        layer = GetElement(2);
    if (!layer)
        return;
    layer->TextureColor.Blend(state, elapsedTime, rate);
    layer->FontColor.Blend(state, elapsedTime, rate);
    m_pDialog->DrawSprite(layer, &rc);
    m_pDialog->DrawText(m_strText, layer, &rc);
}

bool CUIButton::HandleKeyboard(UINT msg, WPARAM wParam, LPARAM) {
    if (!m_bEnabled || !m_bVisible)
        return false;
    if (wParam != VK_SPACE)
        return false;
    if (msg == WM_KEYDOWN) {
        m_bPressed = true;
        return true;
    }
    if (msg == WM_KEYUP) {
        // A key-up without an earlier press is consumed but sends no click.
        if (m_bPressed) {
            m_bPressed = false;
            OnPressReleased();
        }
        return true;
    }
    return false;
}

bool CUIButton::HandleMouse(UINT msg, POINT pt, WPARAM, LPARAM) {
    if (!m_bEnabled || !m_bVisible)
        return false;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (ContainsPoint(pt)) {
            m_bPressed = true;
            // Capture brings the button-up here even when the mouse has left the window.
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
            // Focus is dropped before the click goes out, so focus set while the click is handled
            // is not cleared here.
            if (!m_pDialog->m_bKeyboardInput && !KeepsFocusAfterClick())
                CUIDialog::ClearFocus();
            // Releasing outside the button cancels the click but still ends the press.
            if (ContainsPoint(pt))
                OnPressReleased();
            return true;
        }
        break;
    }
    return false;
}

void CUIButton::OnPressReleased() {
    m_pDialog->SendEvent(EVENT_BUTTON_CLICKED, true, this);
}

void CUIButton::FocusForHotkey() {
    if (m_pDialog->IsKeyboardInputEnabled() && CUIDialog::GetFocusedControl() != this && CanHaveFocus())
        CUIDialog::RequestFocus(this);
}

void CUIButton::OnHotkey() {
    FocusForHotkey();
    m_pDialog->SendEvent(EVENT_BUTTON_CLICKED, true, this);
}
