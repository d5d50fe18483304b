// A check box: a square box at the left with its mark, and the caption beside it.
#pragma once

#include "CUIButton.h"

class CUICheckBox : public CUIButton {
public:
    explicit CUICheckBox(CUIDialog *dialog = nullptr);

    void Render(IDirect3DDevice9 *device, float elapsedTime) override;
    void OnHotkey() override;
    bool ContainsPoint(POINT pt) override;
    void UpdateRects() override;

    // Stores the flag and sends EVENT_CHECKBOX_CHANGED (from input = triggered by the user).
    virtual void SetCheckedInternal(bool checked, bool fromInput);
    bool GetChecked() const { return m_bChecked; }
    void SetChecked(bool checked) { SetCheckedInternal(checked, false); }

    bool m_bChecked = false;
    RECT m_rcButton{};
    RECT m_rcText{};

protected:
    // A press let go over the box inverts the flag.
    void OnPressReleased() override;
    bool KeepsFocusAfterClick() const override { return true; }
};
