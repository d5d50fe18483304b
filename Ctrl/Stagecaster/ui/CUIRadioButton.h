// A radio button: checking it unchecks the other radio buttons of its group in the dialog.
#pragma once

#include "CUICheckBox.h"

class CUIRadioButton : public CUICheckBox {
public:
    explicit CUIRadioButton(CUIDialog *dialog = nullptr);

    void OnHotkey() override;

    // A plain check box change of the flag (used when a group is cleared).
    void SetCheckedInternal(bool checked, bool fromInput) override {
        SetCheckedInternal(checked, false, fromInput);
    }
    // Clears the group first when checking with clearGroup; sends EVENT_RADIOBUTTON_CHANGED.
    virtual void SetCheckedInternal(bool checked, bool clearGroup, bool fromInput);
    void SetChecked(bool checked, bool clearGroup = true) { SetCheckedInternal(checked, clearGroup, false); }
    UINT GetButtonGroup() const { return m_nButtonGroup; }
    void SetButtonGroup(UINT group) { m_nButtonGroup = group; }

    UINT m_nButtonGroup = 0;

protected:
    // Space up or a click released inside: the group is cleared and the flag inverted.
    void OnPressReleased() override;
};
