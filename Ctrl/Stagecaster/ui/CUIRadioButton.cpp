/*
 * Changes a radio button's flag on a release, a hotkey or a call, clearing its group first where
 * asked, then sends the change event.
 */
#include "CUIRadioButton.h"

#include "CUIDialog.h"
#include "win/window.h"

CUIRadioButton::CUIRadioButton(CUIDialog *dialog) : CUICheckBox(dialog) {
    m_Type = UI_CONTROL_RADIOBUTTON;
}

void CUIRadioButton::OnPressReleased() {
    m_pDialog->ClearRadioButtonGroup(m_nButtonGroup);
    m_bChecked = !m_bChecked;
    m_pDialog->SendEvent(EVENT_RADIOBUTTON_CHANGED, true, this);
}

void CUIRadioButton::OnHotkey() {
    FocusForHotkey();
    SetCheckedInternal(true, true, true);
}

void CUIRadioButton::SetCheckedInternal(bool checked, bool clearGroup, bool fromInput) {
    if (checked && clearGroup)
        m_pDialog->ClearRadioButtonGroup(m_nButtonGroup);
    // Set after the group is cleared, so the clearing cannot undo it.
    m_bChecked = checked;
    m_pDialog->SendEvent(EVENT_RADIOBUTTON_CHANGED, fromInput, this);
}
