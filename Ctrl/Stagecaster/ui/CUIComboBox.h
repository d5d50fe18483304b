// A drop-down selection box; items may show an image region of one shared item-image texture.
#pragma once

#include "CUIButton.h"
#include "CUIScrollBar.h"

#include <vector>

// One row of a combo box. AddItem allocates it and the box deletes it, so a pointer from GetItem
// is valid until that item is removed.
struct UIComboBoxItem {
    WCHAR strText[256];
    // The caller's own value, found again by SetSelectedByData; deleting the item does not free
    // what it points to.
    void *pData;
    RECT rcImage; // texels of element 4's texture
    // The row's rectangle in dialog coordinates, written by Render for rows that fit.
    RECT rcActive;
    bool bVisible;
};

// Drop-down control that owns its items and its scroll bar. An index of -1 means none, and GetItem
// turns any index outside the list into null.
class CUIComboBox : public CUIButton {
public:
    explicit CUIComboBox(CUIDialog *dialog = nullptr);
    ~CUIComboBox() override;

    HRESULT OnInit() override;
    void Render(IDirect3DDevice9 *device, float elapsedTime) override;
    bool HandleKeyboard(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool HandleMouse(UINT msg, POINT pt, WPARAM wParam, LPARAM lParam) override;
    bool CanHaveFocus() override { return m_bVisible && m_bEnabled; }
    void OnFocusOut() override;
    void OnHotkey() override;
    void SetTextColor(D3DCOLOR color) override;
    void UpdateRects() override;

    HRESULT AddItem(const WCHAR *text, void *data);
    void RemoveAllItems();
    void RemoveItem(int index);
    int FindItem(const WCHAR *text) const;
    HRESULT SetSelectedByData(void *data);
    int GetNumItems() const { return static_cast<int>(m_Items.size()); }
    UIComboBoxItem *GetItem(int index) const {
        return index >= 0 && index < GetNumItems() ? m_Items[index] : nullptr;
    }
    int GetSelectedIndex() const { return m_iSelected; }
    UIComboBoxItem *GetSelectedItem() const { return GetItem(m_iSelected); }
    // The list rectangles derive from this height, so they are recomputed at once.
    void SetDropHeight(UINT height) {
        m_nDropHeight = static_cast<int>(height);
        UpdateRects();
    }
    void SetScrollBarWidth(int width) {
        m_nSBWidth = width;
        UpdateRects();
    }
    bool IsOpened() const { return m_bOpened; }

    CUIScrollBar m_ScrollBar;
    int m_iSelected = -1;
    // The highlighted row; while the list is open it can differ from m_iSelected until a click or
    // Enter.
    int m_iFocused = -1;
    int m_nDropHeight = 100;
    int m_nSBWidth = 16;
    bool m_bOpened = false;
    RECT m_rcText{};
    RECT m_rcButton{};
    RECT m_rcDropdown{};
    // The list rectangle less its margins; rows are placed and clipped by this one.
    RECT m_rcDropdownText{};
    std::vector<UIComboBoxItem *> m_Items;

private:
    // Selects the item, with its focus, and reports it as input.
    void Select(int index);
    void DrawItemImage(UIComboBoxItem *item, const RECT *destination);
    void CloseAndDropFocus();
};
