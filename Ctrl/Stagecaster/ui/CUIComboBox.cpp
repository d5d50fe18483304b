/*
 * Implements a drop-down list: a main field, an arrow button, and a list of rows with its own
 * scroll bar. Two indexes drive it: m_iFocused is the highlighted row and m_iSelected the chosen
 * one, and input moves the first and then copies it to the second with a selection event.
 * UpdateRects derives the part rectangles, and Render lays the rows into them and records each
 * row's rectangle and visibility. The mouse code reads those records, so hits on rows depend on an
 * earlier Render.
 */
#include "CUIComboBox.h"

#include "CUIDialog.h"
#include "framework/framework.h"
#include "win/window.h"

#include <algorithm>
#include <cwchar>
#include <new>

namespace {
// The first combo box rendered sets its page size from its font (once per module).
bool s_pageSizeSet = false;
// Lines scrolled per wheel step (the system's setting).
constexpr int kWheelScrollLines = 3;
} // namespace

CUIComboBox::CUIComboBox(CUIDialog *dialog) : CUIButton(dialog), m_ScrollBar(dialog) {
    m_Type = UI_CONTROL_COMBOBOX;
}

CUIComboBox::~CUIComboBox() {
    // The items are allocated one by one in AddItem and belong to the box, so they are freed here.
    RemoveAllItems();
}

HRESULT CUIComboBox::OnInit() {
    // The scroll bar is a member and not in the dialog's control list, so it gets its default
    // elements through this extra InitControl call.
    return m_pDialog->InitControl(&m_ScrollBar);
}

void CUIComboBox::SetTextColor(D3DCOLOR color) {
    // Element 0 draws the main field and element 2 the list, so both need the colour for the text
    // to match.
    if (CUIElement *e = GetElement(0))
        e->FontColor.States[UI_STATE_NORMAL] = color;
    if (CUIElement *e = GetElement(2))
        e->FontColor.States[UI_STATE_NORMAL] = color;
}

void CUIComboBox::UpdateRects() {
    CUIButton::UpdateRects();
    m_rcButton = m_rcBoundingBox;
    // Every edge saturates: the box's place, size and widths may be any ints.
    m_rcButton.left = AddCoordinates(m_rcButton.right, -int64_t{RectHeight(m_rcButton)});
    m_rcText = m_rcBoundingBox;
    m_rcText.right = m_rcButton.left;
    m_rcDropdown = m_rcText;
    // With a box at 0,0 of 200 by 24 and the default sizes, the button starts at x 176 and the
    // list moves down 21 (0.9 of 24, cut). Its bottom is then 45 + 100 = 145 and its right edge
    // 176 - 16 = 160, where the scroll bar begins. The text margins are a tenth of 160 and of 124,
    // so 16 and 12.
    OffsetRect(&m_rcDropdown, 0, static_cast<int>(0.90f * RectHeight(m_rcText)));
    m_rcDropdown.bottom = AddCoordinates(m_rcDropdown.bottom, m_nDropHeight);
    m_rcDropdown.right = AddCoordinates(m_rcDropdown.right, -int64_t{m_nSBWidth});
    m_rcDropdownText = m_rcDropdown;
    const int64_t marginX = static_cast<int64_t>(0.1f * RectWidth(m_rcDropdown));
    const int64_t marginY = static_cast<int64_t>(0.1f * RectHeight(m_rcDropdown));
    DeflateRect(&m_rcDropdownText, marginX, marginY);
    m_ScrollBar.SetLocation(m_rcDropdown.right, AddCoordinates(m_rcDropdown.top, 2));
    m_ScrollBar.SetSize(m_nSBWidth, AddCoordinates(RectHeight(m_rcDropdown), -2));
    CUIElement *drop = GetElement(2);
    UIFontNode *font = drop && m_pDialog ? m_pDialog->GetFont(drop->iFont) : nullptr;
    // The page size is counted in whole rows: a text area 100 high with a font of 20 gives 5.
    // Without a font, or with a height of 0, there is nothing to divide by and the page size is
    // left as it was.
    if (font && font->nHeight) {
        m_ScrollBar.SetPageSize(RectHeight(m_rcDropdownText) / font->nHeight);
        m_ScrollBar.ShowItem(m_iSelected);
    }
}

void CUIComboBox::OnFocusOut() {
    CUIButton::OnFocusOut();
    // Losing the focus closes the list without an event, and the highlighted row is not taken as
    // the selection.
    m_bOpened = false;
}

HRESULT CUIComboBox::AddItem(const WCHAR *text, void *data) {
    if (!text)
        return E_INVALIDARG;
    auto *item = new (std::nothrow) UIComboBoxItem{};
    if (!item)
        return E_OUTOFMEMORY;
    // The text is copied, so the caller may free its own. Text over 255 characters is cut to leave
    // room for the terminator.
    size_t n = std::min<size_t>(std::wcslen(text), 255);
    std::wmemcpy(item->strText, text, n);
    item->strText[n] = 0;
    item->pData = data;
    try {
        m_Items.push_back(item);
    } catch (const std::bad_alloc &) {
        // An item that cannot be added is not kept, and the failure is reported.
        delete item;
        return E_OUTOFMEMORY;
    }
    m_ScrollBar.SetTrackRange(GetNumItems());
    // The first item selects itself, so a filled box has a selection. The event is marked as not
    // from the user, so it reaches the callback only if the dialog lets such events through.
    if (GetNumItems() == 1) {
        m_iSelected = 0;
        m_iFocused = 0;
        m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, false, this);
    }
    return S_OK;
}

void CUIComboBox::RemoveItem(int index) {
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= GetNumItems())
        return;
    delete m_Items[index];
    m_Items.erase(m_Items.begin() + index);
    m_ScrollBar.SetTrackRange(GetNumItems());
    // If the index now points past the end it moves to the last item; removing the sole item gives
    // 0 - 1 = -1, which means no selection. No event is sent.
    if (m_iSelected >= GetNumItems())
        m_iSelected = GetNumItems() - 1;
    if (m_iFocused >= GetNumItems())
        m_iFocused = GetNumItems() - 1;
}

void CUIComboBox::RemoveAllItems() {
    for (UIComboBoxItem *item : m_Items)
        delete item;
    m_Items.clear();
    m_ScrollBar.SetTrackRange(1);
    // With both indexes at -1, GetSelectedItem returns null and Render draws no caption. No event
    // is sent.
    m_iFocused = m_iSelected = -1;
}

int CUIComboBox::FindItem(const WCHAR *text) const {
    if (!text)
        return -1;
    // The match is exact and case-sensitive, and the first of several equal texts wins. Stored
    // texts are at most 255 characters, so a longer search text finds nothing.
    for (int i = 0; i < GetNumItems(); ++i)
        if (std::wcscmp(m_Items[i]->strText, text) == 0)
            return i;
    return -1;
}

HRESULT CUIComboBox::SetSelectedByData(void *data) {
    for (int i = 0; i < GetNumItems(); ++i) {
        // Only the pointer values are compared, and the first match wins. When none matches, the
        // selection stays as it was and no event is sent.
        if (m_Items[i]->pData == data) {
            m_iFocused = m_iSelected = i;
            m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, false, this);
            return S_OK;
        }
    }
    return E_FAIL;
}

void CUIComboBox::Select(int index) {
    // The index is not checked here: HandleMouse passes one taken from its walk over the items.
    // Both indexes change before the event, so the callback reads the new selection.
    m_iFocused = m_iSelected = index;
    m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
}

void CUIComboBox::CloseAndDropFocus() {
    m_bOpened = false;
    // With keyboard input on, the box keeps the focus so that the keys go on working from it.
    // ClearFocus also releases the mouse capture and calls OnFocusOut.
    if (!m_pDialog->m_bKeyboardInput)
        CUIDialog::ClearFocus();
}

bool CUIComboBox::HandleKeyboard(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Bit 30 of a key message's lParam is set when the key was already down, which marks an
    // auto-repeat.
    const DWORD REPEAT_MASK = 0x40000000;
    if (!m_bEnabled || !m_bVisible)
        return false;
    if (m_ScrollBar.HandleKeyboard(msg, wParam, lParam))
        return true;
    if (msg != WM_KEYDOWN)
        return false;
    switch (wParam) {
    case VK_RETURN:
        if (m_bOpened) {
            // Enter takes the highlighted row, which the mouse may have moved away from the
            // selection by hovering. An unchanged row sends no event. With the list closed, Enter
            // is left unhandled and goes back to the dialog.
            if (m_iSelected != m_iFocused) {
                m_iSelected = m_iFocused;
                m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
            }
            CloseAndDropFocus();
            return true;
        }
        break;
    case VK_F4:
        // Repeats are swallowed, or holding F4 would open and close the list over and over.
        if (lParam & REPEAT_MASK)
            return true;
        m_bOpened = !m_bOpened;
        if (!m_bOpened) {
            m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
            if (!m_pDialog->m_bKeyboardInput)
                CUIDialog::ClearFocus();
        }
        return true;
    case VK_LEFT:
    case VK_UP:
        // The test stops at the first row and also covers -1. The key counts as handled even when
        // nothing moves, so the dialog does not use the arrow to cycle the focus.
        if (m_iFocused > 0) {
            --m_iFocused;
            m_iSelected = m_iFocused;
            // The change is reported whether or not the list is open, so that the selection
            // made with the arrows is never lost to the callback.
            m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
        }
        return true;
    case VK_RIGHT:
    case VK_DOWN:
        // Adding 1 before the comparison handles an empty list: -1 + 1 = 0 is not below 0, so
        // nothing moves.
        if (m_iFocused + 1 < GetNumItems()) {
            ++m_iFocused;
            m_iSelected = m_iFocused;
            m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
        }
        return true;
    }
    return false;
}

bool CUIComboBox::HandleMouse(UINT msg, POINT pt, WPARAM wParam, LPARAM lParam) {
    if (!m_bEnabled || !m_bVisible)
        return false;
    // The scroll bar sees each message first, so a drag on its thumb is not taken as a click on
    // the box or its rows.
    if (m_ScrollBar.HandleMouse(msg, pt, wParam, lParam))
        return true;
    switch (msg) {
    case WM_MOUSEMOVE:
        if (m_bOpened && PtInRect(&m_rcDropdown, pt)) {
            // The loop runs on after a hit, so the last match wins. A row scrolled off the top
            // keeps its old rectangle, but the row now drawn there comes later in the list and
            // replaces it. Hovering moves the highlight and not the selection.
            for (int i = 0; i < GetNumItems(); ++i) {
                UIComboBoxItem *item = m_Items[i];
                if (item->bVisible && PtInRect(&item->rcActive, pt))
                    m_iFocused = i;
            }
            return true;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (ContainsPoint(pt)) {
            m_bPressed = true;
            SetCapture(FWGetHWND());
            // RequestFocus calls OnFocusIn, which sets m_bHasFocus, so the first click both takes
            // the focus and opens the list. If the focus is refused, the list stays as it is.
            if (!m_bHasFocus)
                CUIDialog::RequestFocus(this);
            if (m_bHasFocus) {
                m_bOpened = !m_bOpened;
                if (!m_bOpened && !m_pDialog->m_bKeyboardInput)
                    CUIDialog::ClearFocus();
            }
            return true;
        }
        if (m_bOpened && PtInRect(&m_rcDropdown, pt)) {
            // The walk starts at the first row shown, because rows above it may still hold a
            // rectangle and flag from before the scroll.
            for (int i = m_ScrollBar.GetTrackPos(); i < GetNumItems(); ++i) {
                UIComboBoxItem *item = m_Items[i];
                if (item->bVisible && PtInRect(&item->rcActive, pt)) {
                    Select(i);
                    CloseAndDropFocus();
                    break;
                }
            }
            return true;
        }
        // A press elsewhere drops the hovered row and closes the list. The function then returns
        // false, so the dialog can still pass the click to the control under the cursor.
        if (m_bOpened) {
            m_iFocused = m_iSelected;
            m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
            m_bOpened = false;
        }
        m_bPressed = false;
        if (!m_pDialog->m_bKeyboardInput)
            CUIDialog::ClearFocus();
        break;
    case WM_LBUTTONUP:
        if (m_bPressed && ContainsPoint(pt)) {
            m_bPressed = false;
            ReleaseCapture();
            return true;
        }
        break;
    case WM_MOUSEWHEEL: {
        // The wheel distance is the signed high word: -240 is two steps down, which scrolls an
        // open list by 6 rows. Less than one full step divides to 0 and moves nothing.
        int delta = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
        if (m_bOpened) {
            m_ScrollBar.Scroll(-delta * kWheelScrollLines);
        } else if (delta > 0) {
            if (m_iFocused > 0) {
                --m_iFocused;
                m_iSelected = m_iFocused;
                m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
            }
        } else if (delta < 0) {
            if (m_iFocused + 1 < GetNumItems()) {
                ++m_iFocused;
                m_iSelected = m_iFocused;
                m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
            }
        }
        return true;
    }
    }
    return false;
}

void CUIComboBox::OnHotkey() {
    if (m_bOpened || m_iSelected == -1)
        return;
    FocusForHotkey();
    // The hotkey steps through the items and wraps: with three items, index 2 becomes 3 and then
    // 0. It does nothing while the list is open or nothing is selected.
    ++m_iSelected;
    if (m_iSelected >= GetNumItems())
        m_iSelected = 0;
    m_iFocused = m_iSelected;
    m_pDialog->SendEvent(EVENT_COMBOBOX_SELECTION_CHANGED, true, this);
}

void CUIComboBox::DrawItemImage(UIComboBoxItem *item, const RECT *destination) {
    CUIElement *image = GetElement(4);
    if (!image || image->iTexture == -1)
        return;
    // Element 4 is shared by all items, so its texture region is set anew for each draw. Its
    // colour is set to opaque white because this element is not blended, and DrawSprite skips an
    // element whose alpha is 0.
    image->rcTexture = item->rcImage;
    image->TextureColor.Current = D3DXCOLOR(1, 1, 1, 1);
    m_pDialog->DrawSprite(image, destination);
}

void CUIComboBox::Render(IDirect3DDevice9 *device, float elapsedTime) {
    UI_CONTROL_STATE state = m_bOpened ? UI_STATE_NORMAL : UI_STATE_HIDDEN;
    CUIElement *drop = GetElement(2), *highlight = GetElement(3);
    if (!drop || !highlight || !GetElement(0) || !GetElement(1))
        return;
    if (!s_pageSizeSet) {
        UIFontNode *font = m_pDialog->GetFont(drop->iFont);
        int textHeight = RectHeight(m_rcDropdownText);
        if (font) {
            // The flag is shared by all combo boxes, so this runs for one of them; the page size
            // is otherwise set in UpdateRects. A font height of 0 is not divided by.
            m_ScrollBar.SetPageSize(font->nHeight ? textHeight / font->nHeight : textHeight);
            s_pageSizeSet = true;
        }
    }
    if (m_bOpened)
        m_ScrollBar.Render(device, elapsedTime);

    // The list is blended towards hidden when closed rather than skipped, and DrawSprite stops
    // drawing it once its alpha is 0.
    drop->TextureColor.Blend(state, elapsedTime);
    drop->FontColor.Blend(state, elapsedTime);
    m_pDialog->DrawSprite(drop, &m_rcDropdown);

    highlight->TextureColor.Current = D3DXCOLOR(highlight->TextureColor.States[UI_STATE_NORMAL]);
    highlight->FontColor.Current = D3DXCOLOR(highlight->FontColor.States[UI_STATE_NORMAL]);

    UIFontNode *font = m_pDialog->GetFont(drop->iFont);
    if (font) {
        int y = m_rcDropdownText.top;
        // The rows are laid out even while the list is closed, so the mouse code has rectangles
        // ready as soon as it opens.
        for (int i = m_ScrollBar.GetTrackPos(); i < GetNumItems(); ++i) {
            UIComboBoxItem *item = m_Items[i];
            // A row is shown only if it fits whole. From 33 to 133 with a font of 20, the fifth
            // row ends at exactly 133 and fits; the sixth is hidden. As y then stops growing, the
            // rows after it are hidden too.
            if (y + font->nHeight > m_rcDropdownText.bottom) {
                item->bVisible = false;
                continue;
            }
            SetRect(&item->rcActive, m_rcDropdownText.left, y, m_rcDropdownText.right, y + font->nHeight);
            y += font->nHeight;
            item->bVisible = true;
            if (m_bOpened) {
                if (i == m_iFocused) {
                    // The highlight spans the full list width and reaches 2 pixels above and below
                    // the row, so it is drawn before the row's image and text.
                    RECT rc{m_rcDropdown.left, item->rcActive.top - 2, m_rcDropdown.right,
                            item->rcActive.bottom + 2};
                    m_pDialog->DrawSprite(highlight, &rc);
                }
                DrawItemImage(item, &item->rcActive);
                m_pDialog->DrawText(item->strText, i == m_iFocused ? highlight : drop, &item->rcActive);
            }
        }
    }

    int offsetX = 0, offsetY = 0;
    // The order of the tests sets the priority: hidden, disabled, pressed, mouse over, then focus.
    // Pressing moves the button down and right, hovering up and left.
    state = UI_STATE_NORMAL;
    if (!m_bVisible)
        state = UI_STATE_HIDDEN;
    else if (!m_bEnabled)
        state = UI_STATE_DISABLED;
    else if (m_bPressed) {
        state = UI_STATE_PRESSED;
        offsetX = 1, offsetY = 2;
    } else if (m_bMouseOver) {
        state = UI_STATE_MOUSEOVER;
        offsetX = -1, offsetY = -2;
    } else if (m_bHasFocus)
        state = UI_STATE_FOCUS;
    float rate = state == UI_STATE_PRESSED ? 0.0f : 0.8f;

    CUIElement *button = GetElement(1);
    button->TextureColor.Blend(state, elapsedTime, rate);
    RECT rcButton = m_rcButton;
    OffsetHeld(rcButton, offsetX, offsetY);
    m_pDialog->DrawSprite(button, &rcButton);

    // The main field looks pressed while the list is open. The rate chosen for the button's own
    // state is kept.
    if (m_bOpened)
        state = UI_STATE_PRESSED;
    CUIElement *main = GetElement(0);
    main->TextureColor.Blend(state, elapsedTime, rate);
    main->FontColor.Blend(state, elapsedTime, rate);
    m_pDialog->DrawSprite(main, &m_rcText);
    if (UIComboBoxItem *selected = GetSelectedItem()) {
        DrawItemImage(selected, &m_rcText);
        m_pDialog->DrawText(selected->strText, main, &m_rcText);
    }
}
