// A scrolling list with single or multiple selection, an optional scroll bar and an image per
// item taken from a region of one shared item-image texture.
#pragma once

#include "CUIControl.h"
#include "CUIScrollBar.h"

#include <vector>

// The list allocates and deletes these, while pData stays the caller's. bSelected carries the
// selection only with multiple selection; otherwise the list's index does.
struct UIListBoxItem {
    WCHAR strText[256];
    void *pData;
    RECT rcImage; // texels of element 2's texture
    // Where Render last drew the row; not updated while the item is out of view.
    RECT rcActive;
    bool bSelected;
};

class CUIListBox : public CUIControl {
public:
    explicit CUIListBox(CUIDialog *dialog = nullptr);
    ~CUIListBox() override;

    HRESULT OnInit() override;
    bool CanHaveFocus() override { return m_bVisible && m_bEnabled; }
    bool MsgProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool HandleKeyboard(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool HandleMouse(UINT msg, POINT pt, WPARAM wParam, LPARAM lParam) override;
    void Render(IDirect3DDevice9 *device, float elapsedTime) override;
    void UpdateRects() override;

    DWORD GetStyle() const { return m_dwStyle; }
    void SetStyle(DWORD style) { m_dwStyle = style; }
    int GetSize() const { return static_cast<int>(m_Items.size()); }
    void SetScrollBarWidth(int width) {
        m_nSBWidth = width;
        UpdateRects();
    }
    void SetBorder(int border, int margin) {
        m_nBorder = border;
        m_nMargin = margin;
        UpdateRects();
    }
    HRESULT AddItem(const WCHAR *text, void *data = nullptr);
    void RemoveItem(int index);
    void RemoveAllItems();
    // Null for an index out of range, including the -1 that stands for no selection.
    UIListBoxItem *GetItem(int index) const {
        return index >= 0 && index < GetSize() ? m_Items[index] : nullptr;
    }
    int GetSelectedIndex(int previousSelected = -1) const;
    UIListBoxItem *GetSelectedItem(int previousSelected = -1) const;
    void SelectItem(int newIndex);

    CUIScrollBar m_ScrollBar;
    bool m_bSBShow = true;
    // When set, the bar is drawn only while it has a thumb to show.
    bool m_bSBAuto = false;
    bool m_bSBLeft = false;
    RECT m_rcText{};
    RECT m_rcSelection{};
    int m_nSBWidth = 16;
    int m_nBorder = 6;
    int m_nMargin = 5;
    // Set by Render from the font; while it is 0, mouse points match no row.
    int m_nTextHeight = 0;
    DWORD m_dwStyle = 0;
    // The current item, or -1 for none; during a drag it is the moving end.
    int m_nSelected = -1;
    // The fixed end of a range, from which Shift and dragging extend.
    int m_nSelStart = 0;
    bool m_bDrag = false;
    // Owned: items are deleted on removal and in the destructor.
    std::vector<UIListBoxItem *> m_Items;

private:
    bool Multi() const { return (m_dwStyle & UI_LISTBOX_MULTISELECTION) != 0; }
    // The index under a point of the text area, or -1.
    int IndexAt(POINT pt) const;
};
