/*
 * Keeps a scrolling list of text items and turns keys, clicks, drags and the wheel into a
 * selection. The selection is a current index and an anchor, plus a flag per item when several may
 * be selected. A drag moves only the index; Render previews the span and the button release writes
 * the flags. The embedded scroll bar holds the first visible row and the page size, which hit
 * testing and drawing read back. Render also measures the row height, so points match no row until
 * the list has been drawn with items.
 */
#include "CUIListBox.h"

#include "CUIDialog.h"
#include "framework/framework.h"
#include "win/window.h"

#include <algorithm>
#include <cwchar>
#include <new>

namespace {
// The first list box rendered with items sets its page size (once per module).
bool s_pageSizeSet = false;
constexpr int kWheelScrollLines = 3;
} // namespace

CUIListBox::CUIListBox(CUIDialog *dialog) : CUIControl(dialog), m_ScrollBar(dialog) {
    m_Type = UI_CONTROL_LISTBOX;
}

CUIListBox::~CUIListBox() {
    RemoveAllItems();
}

HRESULT CUIListBox::OnInit() {
    return m_pDialog->InitControl(&m_ScrollBar);
}

// Works inward from the bounding box: minus the bar's strip, minus the border, then minus the side
// margins for the text. With the default sizes, a box 200 wide and 100 high gives a selection area
// from x 6 to 178 and a text area from 11 to 173, both 88 high; a 16-pixel font then makes a page
// of 5 whole rows.
void CUIListBox::UpdateRects() {
    CUIControl::UpdateRects();
    m_rcSelection = m_rcBoundingBox;
    m_rcSelection.right = AddCoordinates(m_rcSelection.right, -int64_t{m_nSBWidth});
    DeflateRect(&m_rcSelection, m_nBorder, m_nBorder);
    m_rcText = m_rcSelection;
    DeflateRect(&m_rcText, m_nMargin, 0);
    m_ScrollBar.SetLocation(AddCoordinates(m_rcBoundingBox.right, -int64_t{m_nSBWidth}), m_rcBoundingBox.top);
    m_ScrollBar.SetSize(m_nSBWidth, m_height);
    CUIElement *main = GetElement(0);
    UIFontNode *font = main && m_pDialog ? m_pDialog->GetFont(main->iFont) : nullptr;
    if (font && font->nHeight) {
        m_ScrollBar.SetPageSize(RectHeight(m_rcText) / font->nHeight);
        m_ScrollBar.ShowItem(m_nSelected);
    }
}

// Copies at most 255 characters, so the terminator fits, and takes null text as empty. The data
// pointer is stored as given and never freed here. If either allocation fails, the list stays as
// it was.
HRESULT CUIListBox::AddItem(const WCHAR *text, void *data) {
    auto *item = new (std::nothrow) UIListBoxItem{};
    if (!item)
        return E_OUTOFMEMORY;
    const WCHAR *source = text ? text : L"";
    size_t n = std::min<size_t>(std::wcslen(source), 255);
    std::wmemcpy(item->strText, source, n);
    item->strText[n] = 0;
    item->pData = data;
    try {
        m_Items.push_back(item);
    } catch (const std::bad_alloc &) {
        delete item;
        return E_OUTOFMEMORY;
    }
    m_ScrollBar.SetTrackRange(GetSize());
    return S_OK;
}

void CUIListBox::RemoveItem(int index) {
    if (index < 0 || index >= GetSize())
        return;
    delete m_Items[index];
    m_Items.erase(m_Items.begin() + index);
    m_ScrollBar.SetTrackRange(GetSize());
    // The index is pulled back only when it lies past the new end; removing the sole item, when
    // selected, gives -1.
    if (m_nSelected >= GetSize())
        m_nSelected = GetSize() - 1;
    m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
}

// Sends no event, so the destructor can use it without a dialog.
void CUIListBox::RemoveAllItems() {
    for (UIListBoxItem *item : m_Items)
        delete item;
    m_Items.clear();
    m_ScrollBar.SetTrackRange(1);
}

// With multiple selection this steps through the flagged items: start with -1 and pass back each
// result until -1 returns. With items 1 and 4 flagged, the calls give 1, 4, -1.
int CUIListBox::GetSelectedIndex(int previousSelected) const {
    if (previousSelected < -1)
        return -1;
    if (Multi()) {
        for (int i = previousSelected + 1; i < GetSize(); ++i)
            if (m_Items[i]->bSelected)
                return i;
        return -1;
    }
    return m_nSelected;
}

UIListBoxItem *CUIListBox::GetSelectedItem(int previousSelected) const {
    if (Multi())
        return GetItem(GetSelectedIndex(previousSelected));
    return GetItem(m_nSelected);
}

// Clamps the index, so -5 selects item 0. With multiple selection the new item is flagged and the
// others keep their flags. The event goes out even if the index did not change.
void CUIListBox::SelectItem(int newIndex) {
    if (m_Items.empty())
        return;
    int old = m_nSelected;
    m_nSelected = std::max(0, std::min(newIndex, GetSize() - 1));
    if (m_nSelected != old) {
        if (Multi())
            m_Items[m_nSelected]->bSelected = true;
        m_nSelStart = m_nSelected;
        m_ScrollBar.ShowItem(m_nSelected);
    }
    m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
}

bool CUIListBox::MsgProc(UINT msg, WPARAM, LPARAM lParam) {
    // lParam is the window gaining the capture. Once another window has it, the button release may
    // not arrive here, so the drag ends now.
    if (msg == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lParam) != FWGetHWND())
        m_bDrag = false;
    return false;
}

bool CUIListBox::HandleKeyboard(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!m_bEnabled || !m_bVisible)
        return false;
    if (m_ScrollBar.HandleKeyboard(msg, wParam, lParam))
        return true;
    if (msg != WM_KEYDOWN)
        return false;
    switch (wParam) {
    case VK_SPACE:
        m_pDialog->SendEvent(EVENT_LISTBOX_ITEM_DBLCLK, true, this);
        return true;
    case VK_UP:
    case VK_DOWN:
    case VK_NEXT:
    case VK_PRIOR:
    case VK_HOME:
    case VK_END: {
        if (m_Items.empty())
            return true;
        int old = m_nSelected;
        // One less than a page, so one row stays in view: with a page of 5, Page Down from 2 goes
        // to 6.
        int page = m_ScrollBar.GetPageSize() - 1;
        switch (wParam) {
        case VK_UP:
            --m_nSelected;
            break;
        case VK_DOWN:
            ++m_nSelected;
            break;
        case VK_NEXT:
            m_nSelected += page;
            break;
        case VK_PRIOR:
            m_nSelected -= page;
            break;
        case VK_HOME:
            m_nSelected = 0;
            break;
        case VK_END:
            m_nSelected = GetSize() - 1;
            break;
        }
        // Brings the steps above back into range; Up with no selection gives -2 and ends at 0.
        m_nSelected = std::max(0, std::min(m_nSelected, GetSize() - 1));
        if (old != m_nSelected) {
            if (Multi()) {
                for (UIListBoxItem *item : m_Items)
                    item->bSelected = false;
                // With Shift the anchor stays, so the range grows or shrinks from it: anchor 3 and
                // index 5 flag items 3 to 5. A plain move takes the anchor along.
                if (GetKeyState(VK_SHIFT) < 0) {
                    int end = std::max(m_nSelStart, m_nSelected);
                    for (int n = std::min(m_nSelStart, m_nSelected); n <= end; ++n)
                        m_Items[n]->bSelected = true;
                } else {
                    m_Items[m_nSelected]->bSelected = true;
                    m_nSelStart = m_nSelected;
                }
            } else {
                m_nSelStart = m_nSelected;
            }
            m_ScrollBar.ShowItem(m_nSelected);
            m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
        }
        return true;
    }
    }
    return false;
}

int CUIListBox::IndexAt(POINT pt) const {
    if (m_nTextHeight == 0)
        return -1;
    // At track position 4 with rows 16 high, a point 40 below the text top gives 4 + 2 = 6.
    // Division rounds toward zero, so a point less than one row above the top still gives the
    // first visible row.
    return FarEdge(m_ScrollBar.GetTrackPos(), PointOffset(pt.y, m_rcText.top) / m_nTextHeight);
}

bool CUIListBox::HandleMouse(UINT msg, POINT pt, WPARAM wParam, LPARAM lParam) {
    if (!m_bEnabled || !m_bVisible)
        return false;
    if (msg == WM_LBUTTONDOWN && !m_bHasFocus)
        CUIDialog::RequestFocus(this);
    // The scroll bar gets every mouse message, also while it is not drawn.
    if (m_ScrollBar.HandleMouse(msg, pt, wParam, lParam))
        return true;

    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!m_Items.empty() && PtInRect(&m_rcSelection, pt)) {
            int clicked = IndexAt(pt);
            // Leaves out the strip below the last whole row: with a page of 5 and 16-pixel rows,
            // an offset of 84 gives row 5, past the page. Such a click is still consumed.
            if (clicked >= m_ScrollBar.GetTrackPos() && clicked < GetSize() &&
                clicked < m_ScrollBar.GetTrackPos() + m_ScrollBar.GetPageSize()) {
                // Capture keeps the moves and the release coming while the pointer is outside the
                // window.
                SetCapture(FWGetHWND());
                m_bDrag = true;
                if (msg == WM_LBUTTONDBLCLK) {
                    m_pDialog->SendEvent(EVENT_LISTBOX_ITEM_DBLCLK, true, this);
                    return true;
                }
                m_nSelected = clicked;
                if (!(wParam & MK_SHIFT))
                    m_nSelStart = m_nSelected;
                if (Multi()) {
                    UIListBoxItem *selected = m_Items[m_nSelected];
                    bool ctrl = (wParam & MK_CONTROL) != 0, shift = (wParam & MK_SHIFT) != 0;
                    int lo = std::min(m_nSelStart, m_nSelected), hi = std::max(m_nSelStart, m_nSelected);
                    if (ctrl && !shift) {
                        selected->bSelected = !selected->bSelected;
                    } else if (shift && !ctrl) {
                        for (int i = 0; i < GetSize(); ++i)
                            m_Items[i]->bSelected = i >= lo && i <= hi;
                    } else if (shift && ctrl) {
                        // The items strictly between take the anchor's flag and the clicked one is
                        // set. The index then returns to the anchor, so the release finds an empty
                        // span and leaves these flags alone.
                        bool state = m_Items[m_nSelStart]->bSelected;
                        for (int i = lo + 1; i < hi; ++i)
                            m_Items[i]->bSelected = state;
                        selected->bSelected = true;
                        m_nSelected = m_nSelStart;
                    } else {
                        for (UIListBoxItem *item : m_Items)
                            item->bSelected = false;
                        selected->bSelected = true;
                    }
                }
                m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
            }
            return true;
        }
        break;
    case WM_LBUTTONUP: {
        ReleaseCapture();
        m_bDrag = false;
        // Commits the dragged span: with anchor 2 and index 5, items 3, 4 and 5 take item 2's
        // flag. The bounds checks matter because items can be removed while the button is down.
        if (m_nSelected != -1 && m_nSelected < GetSize() && m_nSelStart < GetSize()) {
            int end = std::max(m_nSelStart, m_nSelected);
            bool state = m_Items[m_nSelStart]->bSelected;
            for (int n = std::min(m_nSelStart, m_nSelected) + 1; n < end; ++n)
                m_Items[n]->bSelected = state;
            m_Items[m_nSelected]->bSelected = state;
            if (m_nSelStart != m_nSelected)
                m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
            m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION_END, true, this);
        }
        return false;
    }
    case WM_MOUSEMOVE:
        // Flags are left alone until the release. Beyond either edge, each mouse move scrolls by
        // one row and the index takes the first or last visible row.
        if (m_bDrag && m_nTextHeight > 0) {
            int item = IndexAt(pt);
            int position = m_ScrollBar.GetTrackPos(), page = m_ScrollBar.GetPageSize();
            if (item >= position && item < GetSize() && item < position + page) {
                m_nSelected = item;
                m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
            } else if (item < position) {
                m_ScrollBar.Scroll(-1);
                m_nSelected = m_ScrollBar.GetTrackPos();
                m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
            } else if (item >= position + page) {
                m_ScrollBar.Scroll(1);
                m_nSelected = std::min(GetSize(), m_ScrollBar.GetTrackPos() + page) - 1;
                m_pDialog->SendEvent(EVENT_LISTBOX_SELECTION, true, this);
            }
        }
        break;
    case WM_MOUSEWHEEL: {
        // The high word is signed: one notch toward the user, -120, becomes Scroll(3).
        int delta = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
        m_ScrollBar.Scroll(-delta * kWheelScrollLines);
        return true;
    }
    }
    return false;
}

void CUIListBox::Render(IDirect3DDevice9 *device, float elapsedTime) {
    if (!m_bVisible)
        return;
    bool showBar = m_bSBShow && (!m_bSBAuto || m_ScrollBar.m_bShowThumb);
    CUIElement *main = GetElement(0), *selection = GetElement(1), *image = GetElement(2);
    if (!main || !selection)
        return;
    main->TextureColor.Blend(UI_STATE_NORMAL, elapsedTime);
    main->FontColor.Blend(UI_STATE_NORMAL, elapsedTime);
    selection->TextureColor.Blend(UI_STATE_NORMAL, elapsedTime);
    selection->FontColor.Blend(UI_STATE_NORMAL, elapsedTime);
    m_pDialog->DrawSprite(main, &m_rcBoundingBox);

    if (!m_Items.empty()) {
        RECT rc = m_rcText;
        RECT rcSel = m_rcSelection;
        UIFontNode *font = m_pDialog->GetFont(main->iFont);
        // Without a font the row height is 0, which keeps the loop below from running and makes
        // IndexAt return -1.
        rc.bottom = rc.top + (font ? font->nHeight : 0);
        m_nTextHeight = RectHeight(rc);
        if (!s_pageSizeSet) {
            m_ScrollBar.SetPageSize(m_nTextHeight ? RectHeight(m_rcText) / m_nTextHeight
                                                  : RectHeight(m_rcText));
            s_pageSizeSet = true;
        }
        // UpdateRects always sets the bar's strip aside, so the rows are widened over it when no
        // bar is drawn.
        if (!showBar) {
            rc.right += m_nSBWidth;
            rcSel.right += m_nSBWidth;
        }
        for (int i = m_ScrollBar.GetTrackPos(); i < GetSize() && m_nTextHeight > 0; ++i) {
            if (rc.bottom > m_rcText.bottom)
                break;
            UIListBoxItem *item = m_Items[i];
            bool selectedStyle;
            if (Multi()) {
                // The flags are not written during a drag, so items from just past the anchor up
                // to the index are drawn with the anchor's flag, as the release will set them.
                bool between = m_bDrag && ((i >= m_nSelected && i < m_nSelStart) ||
                                           (i <= m_nSelected && i > m_nSelStart));
                selectedStyle =
                    between && m_nSelStart < GetSize() ? m_Items[m_nSelStart]->bSelected : item->bSelected;
            } else {
                selectedStyle = i == m_nSelected;
            }
            if (selectedStyle) {
                rcSel.top = rc.top;
                rcSel.bottom = rc.bottom;
                m_pDialog->DrawSprite(selection, &rcSel);
            }
            if (image && image->iTexture != -1) {
                // The element is shared by the items, so its texture region must be set again
                // before each draw.
                image->rcTexture = item->rcImage;
                image->TextureColor.Current = D3DXCOLOR(1, 1, 1, 1);
                RECT rcImage{rc.left, rc.top, AddCoordinates(int64_t{m_rcBoundingBox.right} - m_nSBWidth, -3), rc.bottom};
                m_pDialog->DrawSprite(image, &rcImage);
            }
            item->rcActive = rc;
            m_pDialog->DrawText(item->strText, selectedStyle ? selection : main, &rc);
            OffsetRect(&rc, 0, m_nTextHeight);
        }
    }
    if (showBar)
        m_ScrollBar.Render(device, elapsedTime);
}
