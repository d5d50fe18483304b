// A push button: face and a second layer by state; Space or a click sends EVENT_BUTTON_CLICKED.
#pragma once

#include "CUIStatic.h"

class CUIButton : public CUIStatic {
public:
    explicit CUIButton(CUIDialog *dialog = nullptr);

    void Render(IDirect3DDevice9 *device, float elapsedTime) override;
    bool HandleKeyboard(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool HandleMouse(UINT msg, POINT pt, WPARAM wParam, LPARAM lParam) override;
    bool CanHaveFocus() override { return m_bVisible && m_bEnabled; }
    void OnHotkey() override;

    bool m_bPressed = false;

protected:
    // What a press does once it is let go over the control (Space up or a click released inside):
    // a button sends EVENT_BUTTON_CLICKED.
    virtual void OnPressReleased();
    // Whether a click released without keyboard input leaves the control focused.
    virtual bool KeepsFocusAfterClick() const { return false; }
    // The drawing state shared by buttons, check boxes, radio buttons, combo boxes and sliders.
    UI_CONTROL_STATE DrawState() const;
    // Takes the focus for a hotkey when the dialog cycles focus with the keyboard.
    void FocusForHotkey();
};
