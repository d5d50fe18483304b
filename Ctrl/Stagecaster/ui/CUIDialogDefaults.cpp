// The default element table: the look every new control of a type is given, on the built-in skin.
#include "CUIDialog.h"

namespace {

// Right and bottom lie just outside the picture, so the size is a plain difference: Rc(17, 269,
// 241, 287) is 224 wide and 18 high.
RECT Rc(int l, int t, int r, int b) {
    return RECT{l, t, r, b};
}

// DT_LEFT and DT_TOP are both zero in the Windows headers, so this is 0 and can't be tested for
// with a bit mask.
constexpr DWORD kLeftTop = DT_LEFT | DT_TOP;
constexpr DWORD kLeftMiddle = DT_LEFT | DT_VCENTER;
constexpr DWORD kCentre = DT_CENTER | DT_VCENTER;
// The top byte of a D3DCOLOR is alpha, followed by red, green and blue, so both of these are
// opaque.
constexpr D3DCOLOR kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

} // namespace

// Builds each look in the scratch element e and stores it under a control type and an index. The
// index is the contract with the control that draws the element, so reordering the calls would
// swap its parts. SetDefaultElement has to copy what it is given, because e is changed straight
// afterwards and is gone on return.
void CUIDialog::InitDefaultElements() {
    // The elements below name font slot 0, so this one call sets typeface and size for all of
    // them.
    SetFont(0, L"Arial", 14, FW_NORMAL);
    CUIElement e;
    RECT rc;

    // Caption bar, shown at once at its normal colour.
    rc = Rc(17, 269, 241, 287);
    e.SetTexture(0, &rc);
    e.TextureColor.States[UI_STATE_NORMAL] = kWhite;
    e.SetFont(0, kWhite, kLeftMiddle);
    e.TextureColor.Blend(UI_STATE_NORMAL, 10.0f);
    e.FontColor.Blend(UI_STATE_NORMAL, 10.0f);
    m_CapElement = e;

    // Static.
    e = CUIElement{};
    // Slots count from 0, so -1 means no texture; a static control is text alone.
    e.SetTexture(-1, nullptr);
    e.SetFont(0, kWhite, kCentre);
    // Alpha and all three colour parts are 200, giving light grey at about 78 percent opacity.
    e.FontColor.States[UI_STATE_DISABLED] = 0xC8C8C8C8;
    e.FontColor.States[UI_STATE_HIDDEN] = 0;
    SetDefaultElement(UI_CONTROL_STATIC, 0, &e);

    // Button: face, then the fill layer used for the second layer, mouse-over and focus.
    e = CUIElement{};
    rc = Rc(0, 0, 136, 54);
    e.SetTexture(0, &rc);
    e.SetFont(0, kWhite, kCentre);
    // Alpha 0x96 is 150 of 255, so the resting face is about 59 percent opaque and rises to 78
    // percent when pressed.
    e.TextureColor.States[UI_STATE_NORMAL] = 0x96FFFFFF;
    e.TextureColor.States[UI_STATE_PRESSED] = 0xC8FFFFFF;
    // The label turns black in the same state in which the fill layer below rises to alpha 160.
    e.FontColor.States[UI_STATE_MOUSEOVER] = kBlack;
    SetDefaultElement(UI_CONTROL_BUTTON, 0, &e);
    rc = Rc(136, 0, 252, 54);
    // White with alpha 0 keeps the fill invisible except in the states given a colour below.
    e.SetTexture(0, &rc, 0x00FFFFFF);
    e.TextureColor.States[UI_STATE_MOUSEOVER] = 0xA0FFFFFF;
    // Black at alpha 60 darkens the button while it is held down, whereas the mouse-over and focus
    // colours are white.
    e.TextureColor.States[UI_STATE_PRESSED] = 0x3C000000;
    e.TextureColor.States[UI_STATE_FOCUS] = 0x1EFFFFFF;
    SetDefaultElement(UI_CONTROL_BUTTON, 1, &e);
    SetDefaultElement(UI_CONTROL_BUTTON, 2, &e);
    SetDefaultElement(UI_CONTROL_BUTTON, 3, &e);

    // Check box and radio button: box, then mark.
    for (UINT type : {UI_CONTROL_CHECKBOX, UI_CONTROL_RADIOBUTTON}) {
        // The pictures are 27-pixel squares in one row. A check box uses 0 to 27 for the box and
        // 27 to 54 for the mark; a radio button uses 54 to 81 and 81 to 108.
        int x = type == UI_CONTROL_CHECKBOX ? 0 : 54;
        e = CUIElement{};
        rc = Rc(x, 54, x + 27, 81);
        e.SetTexture(0, &rc);
        e.SetFont(0, kWhite, kLeftMiddle);
        e.FontColor.States[UI_STATE_DISABLED] = 0xC8C8C8C8;
        e.TextureColor.States[UI_STATE_NORMAL] = 0x96FFFFFF;
        e.TextureColor.States[UI_STATE_FOCUS] = 0xC8FFFFFF;
        e.TextureColor.States[UI_STATE_PRESSED] = kWhite;
        SetDefaultElement(type, 0, &e);
        rc = Rc(x + 27, 54, x + 54, 81);
        e.SetTexture(0, &rc);
        SetDefaultElement(type, 1, &e);
    }

    // Combo box: main, button, drop-down, selection, item image.
    e = CUIElement{};
    rc = Rc(7, 81, 247, 123);
    e.SetTexture(0, &rc);
    e.TextureColor.States[UI_STATE_NORMAL] = 0x96C8C8C8;
    e.TextureColor.States[UI_STATE_FOCUS] = 0xAAE6E6E6;
    e.TextureColor.States[UI_STATE_DISABLED] = 0x46C8C8C8;
    e.SetFont(0, kWhite, kCentre);
    e.FontColor.States[UI_STATE_MOUSEOVER] = kBlack;
    e.FontColor.States[UI_STATE_PRESSED] = kBlack;
    e.FontColor.States[UI_STATE_DISABLED] = 0xC8C8C8C8;
    SetDefaultElement(UI_CONTROL_COMBOBOX, 0, &e);
    rc = Rc(98, 189, 151, 238);
    e.SetTexture(0, &rc);
    e.TextureColor.States[UI_STATE_NORMAL] = 0x96FFFFFF;
    e.TextureColor.States[UI_STATE_PRESSED] = 0xFF969696;
    e.TextureColor.States[UI_STATE_FOCUS] = 0xC8FFFFFF;
    e.TextureColor.States[UI_STATE_DISABLED] = 0x46FFFFFF;
    SetDefaultElement(UI_CONTROL_COMBOBOX, 1, &e);
    // Resets e so that the drop-down doesn't inherit the translucent and disabled colours of the
    // main part and button.
    e = CUIElement{};
    rc = Rc(13, 123, 241, 160);
    e.SetTexture(0, &rc);
    e.SetFont(0, kBlack, kLeftTop);
    SetDefaultElement(UI_CONTROL_COMBOBOX, 2, &e);
    e.SetFont(0, kWhite, kLeftTop);
    SetDefaultElement(UI_CONTROL_COMBOBOX, 3, &e);
    e.SetTexture(-1, &rc);
    SetDefaultElement(UI_CONTROL_COMBOBOX, 4, &e);

    // Slider: track and button.
    e = CUIElement{};
    rc = Rc(1, 187, 93, 228);
    e.SetTexture(0, &rc);
    e.SetFont(0, kWhite, kLeftTop);
    e.TextureColor.States[UI_STATE_NORMAL] = 0x96FFFFFF;
    e.TextureColor.States[UI_STATE_FOCUS] = 0xC8FFFFFF;
    e.TextureColor.States[UI_STATE_DISABLED] = 0x46FFFFFF;
    SetDefaultElement(UI_CONTROL_SLIDER, 0, &e);
    rc = Rc(151, 193, 192, 234);
    e.SetTexture(0, &rc);
    SetDefaultElement(UI_CONTROL_SLIDER, 1, &e);

    // Scroll bar: track, up arrow, down arrow, thumb.
    const RECT bar[4] = {Rc(196, 212, 218, 223), Rc(196, 192, 218, 212), Rc(196, 223, 218, 244),
                         Rc(220, 192, 238, 234)};
    // The table follows element order, not picture order. In the skin the up arrow (192 to 212),
    // track (212 to 223) and down arrow (223 to 244) stand in one column, so their shared edges
    // must move together.
    for (UINT i = 0; i < 4; ++i) {
        e = CUIElement{};
        e.SetTexture(0, &bar[i]);
        e.SetFont(0, kWhite, kLeftTop);
        // The thumb, index 3, gets no disabled colour of its own.
        if (i < 3)
            e.TextureColor.States[UI_STATE_DISABLED] = 0xFFC8C8C8;
        SetDefaultElement(UI_CONTROL_SCROLLBAR, i, &e);
    }

    // Edit boxes: text area and the eight frame pieces.
    const RECT edit[9] = {Rc(14, 90, 241, 113), Rc(8, 82, 14, 90),     Rc(14, 82, 241, 90),
                          Rc(241, 82, 246, 90), Rc(8, 90, 14, 113),    Rc(241, 90, 246, 113),
                          Rc(8, 113, 14, 121),  Rc(14, 113, 241, 121), Rc(241, 113, 246, 121)};
    // Index 0 is the middle of a three by three grid, and 1 to 8 go round it row by row, skipping
    // the middle: 4 is the left side and 5 the right. Neighbouring pieces share edges at 14 and
    // 241 across and at 90 and 113 down, so changing one means changing the others.
    for (UINT type : {UI_CONTROL_EDITBOX, UI_CONTROL_IMEEDITBOX}) {
        for (UINT i = 0; i < 9; ++i) {
            e = CUIElement{};
            e.SetTexture(0, &edit[i]);
            e.SetFont(0, kBlack, kLeftTop);
            SetDefaultElement(type, i, &e);
        }
    }
    // The input-language indicator of the IME edit box.
    e = CUIElement{};
    // The same picture as the button face. Index 9 follows the nine pieces stored by the loop, so
    // the IME box has ten elements and the plain edit box nine.
    rc = Rc(0, 0, 136, 54);
    e.SetTexture(0, &rc);
    e.SetFont(0, kBlack, kCentre);
    SetDefaultElement(UI_CONTROL_IMEEDITBOX, 9, &e);

    // List box: main, selection, item image.
    e = CUIElement{};
    // The same picture as the combo box drop-down, so a change to that part of the skin shows in
    // both.
    rc = Rc(13, 123, 241, 160);
    e.SetTexture(0, &rc);
    e.SetFont(0, kBlack, kLeftTop);
    SetDefaultElement(UI_CONTROL_LISTBOX, 0, &e);
    e.SetFont(0, kWhite, kLeftTop);
    SetDefaultElement(UI_CONTROL_LISTBOX, 1, &e);
    e.SetTexture(-1, &rc);
    SetDefaultElement(UI_CONTROL_LISTBOX, 2, &e);
}
