// Base of every control of an in-scene dialog: location, state flags, drawing elements and the
// virtual input and drawing operations the dialog calls.
#pragma once

#include "CUIElement.h"
#include "UIDefs.h"

#include <vector>

// The defaults make an inert control: it takes no focus, draws nothing and returns false for
// input, which tells the dialog that the message was not handled. Derived controls override what
// they need.
class CUIControl {
public:
    explicit CUIControl(CUIDialog *dialog = nullptr);
    virtual ~CUIControl();
    // The control deletes its elements, so a copy sharing the pointers would delete them twice.
    CUIControl(const CUIControl &) = delete;
    CUIControl &operator=(const CUIControl &) = delete;

    // Called by the dialog's InitControl once the default elements are in place, but before the
    // control gets its ID, location and size.
    virtual HRESULT OnInit() { return S_OK; }
    virtual void Refresh();
    virtual void Render(IDirect3DDevice9 *device, float elapsedTime) {
        (void)device;
        (void)elapsedTime;
    }
    virtual bool MsgProc(UINT msg, WPARAM wParam, LPARAM lParam) {
        (void)msg, (void)wParam, (void)lParam;
        return false;
    }
    virtual bool HandleKeyboard(UINT msg, WPARAM wParam, LPARAM lParam) {
        (void)msg, (void)wParam, (void)lParam;
        return false;
    }
    virtual bool HandleMouse(UINT msg, POINT pt, WPARAM wParam, LPARAM lParam) {
        (void)msg, (void)pt, (void)wParam, (void)lParam;
        return false;
    }
    virtual bool CanHaveFocus() { return false; }
    virtual void OnFocusIn() { m_bHasFocus = true; }
    virtual void OnFocusOut() { m_bHasFocus = false; }
    virtual void OnMouseEnter() { m_bMouseOver = true; }
    virtual void OnMouseLeave() { m_bMouseOver = false; }
    virtual void OnHotkey() {}
    // PtInRect counts the left and top edges as inside and the right and bottom edges as outside,
    // so adjoining controls share no point.
    virtual bool ContainsPoint(POINT pt) { return PtInRect(&m_rcBoundingBox, pt) != FALSE; }
    virtual void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    virtual bool GetEnabled() { return m_bEnabled; }
    virtual void SetVisible(bool visible) { m_bVisible = visible; }
    virtual bool GetVisible() { return m_bVisible; }
    virtual void SetTextColor(D3DCOLOR color);
    virtual void UpdateRects();

    UINT GetType() const { return m_Type; }
    int GetID() const { return m_ID; }
    void SetID(int id) { m_ID = id; }
    // Moving or resizing recomputes the rectangles at once through the virtual UpdateRects, so
    // derived controls keep their parts in step. Writing m_x or m_width directly skips this.
    void SetLocation(int x, int y) {
        m_x = x;
        m_y = y;
        UpdateRects();
    }
    void SetSize(int width, int height) {
        m_width = width;
        m_height = height;
        UpdateRects();
    }
    // The value is compared with the wParam of WM_KEYDOWN, so it is a virtual-key code; 0 serves
    // as no hotkey.
    void SetHotkey(UINT hotkey) { m_nHotkey = hotkey; }
    UINT GetHotkey() const { return m_nHotkey; }
    void SetUserData(void *data) { m_pUserData = data; }
    void *GetUserData() const { return m_pUserData; }
    // The element at the index (null past the end).
    CUIElement *GetElement(UINT index) const {
        return index < m_Elements.size() ? m_Elements[index] : nullptr;
    }
    // Copies the element into slot `index`, growing the array with zero-filled elements.
    HRESULT SetElement(UINT index, const CUIElement *element);

    bool m_bVisible = true;
    bool m_bMouseOver = false;
    bool m_bHasFocus = false;
    bool m_bIsDefault = false;
    int m_x = 0, m_y = 0;
    int m_width = 0, m_height = 0;
    CUIDialog *m_pDialog = nullptr;
    // Position in the dialog's control list, which focus cycling reads; it must be renumbered when
    // a control is removed.
    UINT m_Index = 0;
    std::vector<CUIElement *> m_Elements;

protected:
    int m_ID = 0;
    UI_CONTROL_TYPE m_Type = UI_CONTROL_BUTTON;
    UINT m_nHotkey = 0;
    void *m_pUserData = nullptr;
    bool m_bEnabled = true;

public:
    RECT m_rcBoundingBox{};
};
