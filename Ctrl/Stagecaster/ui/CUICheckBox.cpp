/*
 * Lays out, draws and toggles a two-state box with a caption. The mouse and keyboard handling is
 * inherited from the button, which calls OnPressReleased; that and the hotkey both end in
 * SetCheckedInternal, the one place that changes the flag and notifies the dialog.
 */
#include "CUICheckBox.h"

#include "CUIDialog.h"
#include "win/window.h"

CUICheckBox::CUICheckBox(CUIDialog *dialog) : CUIButton(dialog) {
    m_Type = UI_CONTROL_CHECKBOX;
}

void CUICheckBox::UpdateRects() {
    CUIButton::UpdateRects();
    m_rcButton = m_rcBoundingBox;
    // The box is a square as wide as the control is high: at left 100 and height 20 it spans 100
    // to 120, and the caption starts 1.25 widths in, at 125.
    m_rcButton.right = AddCoordinates(m_rcButton.left, RectHeight(m_rcButton));
    m_rcText = m_rcBoundingBox;
    m_rcText.left = AddCoordinates(m_rcText.left, static_cast<int64_t>(1.25f * RectWidth(m_rcButton)));
}

bool CUICheckBox::ContainsPoint(POINT pt) {
    return PtInRect(&m_rcBoundingBox, pt) || PtInRect(&m_rcButton, pt);
}

void CUICheckBox::Render(IDirect3DDevice9 *, float elapsedTime) {
    UI_CONTROL_STATE state = DrawState();
    float rate = state == UI_STATE_PRESSED ? 0.0f : 0.8f;
    CUIElement *box = GetElement(0);
    if (!box)
        return;
    box->TextureColor.Blend(state, elapsedTime, rate);
    box->FontColor.Blend(state, elapsedTime, rate);
    m_pDialog->DrawSprite(box, &m_rcButton);
    m_pDialog->DrawText(m_strText, box, &m_rcText, true);
    CUIElement *mark = GetElement(1);
    if (!mark)
        return;
    mark->TextureColor.Blend(m_bChecked ? state : UI_STATE_HIDDEN, elapsedTime, rate);
    m_pDialog->DrawSprite(mark, &m_rcButton);
}

void CUICheckBox::OnPressReleased() {
    SetCheckedInternal(!m_bChecked, true);
}

void CUICheckBox::OnHotkey() {
    FocusForHotkey();
    SetCheckedInternal(!m_bChecked, true);
}

void CUICheckBox::SetCheckedInternal(bool checked, bool fromInput) {
    // The flag is stored before the event goes out, so a callback that calls GetChecked reads the
    // new value.
    m_bChecked = checked;
    m_pDialog->SendEvent(EVENT_CHECKBOX_CHANGED, fromInput, this);
}
