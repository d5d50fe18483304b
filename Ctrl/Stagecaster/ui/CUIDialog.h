// An in-scene dialog: its controls, message routing and keyboard focus, drawing of the dialog and
// the drawing operations its controls use, and the one event callback.
#pragma once

#include "CUIControl.h"
#include "CUIDialogResourceManager.h"
#include "CUIElement.h"
#include "UIDefs.h"

#include <vector>

// Gathers controls in m_Controls, takes window messages in through MsgProc, draws through
// OnRender, and passes control events out through SendEvent to the single callback. Controls draw
// back through the dialog, naming fonts and textures by slot numbers that m_Fonts and m_Textures
// translate. The manager pointer starts null, so Init comes before work that needs shared
// resources. Dialogs are linked to one another in both directions, and the focused control is one
// static pointer for them all, so focus work reaches beyond a single dialog.
class CUIStatic;
class CUIButton;
class CUICheckBox;
class CUIRadioButton;
class CUIComboBox;
class CUISlider;
class CUIEditBox;
class CUIIMEEditBox;
class CUIListBox;

class CUIDialog {
public:
    CUIDialog();
    ~CUIDialog();
    // A copy would hold the same raw control and element pointers as the source, and its ring
    // links would still point at the source instead of at itself.
    CUIDialog(const CUIDialog &) = delete;
    CUIDialog &operator=(const CUIDialog &) = delete;

    // Only stores the pointer, so the manager has to stay alive for as long as the dialog uses it.
    void Init(CUIDialogResourceManager *manager) { m_pManager = manager; }
    CUIDialogResourceManager *GetManager() const { return m_pManager; }

    bool MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    HRESULT OnRender(float elapsedTime);

    // Controls.
    HRESULT AddStatic(int ID, const WCHAR *text, int x, int y, int width, int height,
                      CUIStatic **created = nullptr);
    // The created argument may be left out when the caller has no use for the pointer, since the
    // control can be found later by its ID.
    HRESULT AddButton(int ID, const WCHAR *text, int x, int y, int width, int height, bool isDefault = false,
                      CUIButton **created = nullptr);
    HRESULT AddCheckBox(int ID, const WCHAR *text, int x, int y, int width, int height, bool checked = false,
                        UINT hotkey = 0, CUICheckBox **created = nullptr);
    HRESULT AddRadioButton(int ID, UINT buttonGroup, const WCHAR *text, int x, int y, int width, int height,
                           CUIRadioButton **created = nullptr);
    HRESULT AddComboBox(int ID, int x, int y, int width, int height, CUIComboBox **created = nullptr);
    HRESULT AddSlider(int ID, int x, int y, int width, int height, CUISlider **created = nullptr);
    HRESULT AddIMEEditBox(int ID, int x, int y, int width, int height, CUIIMEEditBox **created = nullptr);
    HRESULT AddListBox(int ID, int x, int y, int width, int height, CUIListBox **created = nullptr);
    HRESULT InitControl(CUIControl *control);

    CUIControl *GetControl(int ID);
    CUIControl *GetControl(int ID, UINT controlType);
    CUIControl *GetControlAtPoint(POINT pt);
    int GetControlCount() const { return static_cast<int>(m_Controls.size()); }
    // The count is cast to int so that a negative index compares as negative and yields null;
    // compared with the unsigned size it would turn into a huge number.
    CUIControl *GetControlByIndex(int index) const {
        return index >= 0 && index < GetControlCount() ? m_Controls[index] : nullptr;
    }
    void RemoveControl(int ID);
    void RemoveAllControls();

    void SetCallback(PCALLBACKUIEVENT callback, void *userContext = nullptr);
    // With the flag off, a value set by the program raises no callback, which keeps a handler that
    // adjusts controls from setting itself off again.
    void EnableNonUserEvents(bool enable) { m_bNonUserEvents = enable; }
    void EnableKeyboardInput(bool enable) { m_bKeyboardInput = enable; }
    void EnableMouseInput(bool enable) { m_bMouseInput = enable; }
    bool IsKeyboardInputEnabled() const { return m_bKeyboardInput; }
    // Calls the callback unless the dialog has none, or the event came from a program call and
    // the dialog lets only user events through.
    void SendEvent(UINT event, bool triggeredByUser, CUIControl *control);

    void SetCaptionText(const WCHAR *text);
    void SetBackgroundColors(D3DCOLOR allCorners) {
        SetBackgroundColors(allCorners, allCorners, allCorners, allCorners);
    }
    void SetBackgroundColors(D3DCOLOR topLeft, D3DCOLOR topRight, D3DCOLOR bottomLeft, D3DCOLOR bottomRight);
    void SetLocation(int x, int y) {
        m_x = x;
        m_y = y;
    }
    // Only stores the numbers; no control is moved or resized here.
    void SetSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    void SetVisible(bool visible) { m_bVisible = visible; }
    bool GetVisible() const { return m_bVisible; }
    void EnableCaption(bool enable) { m_bCaption = enable; }
    void SetMinimized(bool minimized) { m_bMinimized = minimized; }
    bool GetMinimized() const { return m_bMinimized; }

    // Focus (one control of the whole module has it).
    static void RequestFocus(CUIControl *control);
    static void ClearFocus();
    static CUIControl *GetFocusedControl() { return s_pControlFocus; }
    void ClearRadioButtonGroup(UINT buttonGroup);
    static CUIControl *GetNextControl(CUIControl *control);
    static CUIControl *GetPrevControl(CUIControl *control);
    void SetNextDialog(CUIDialog *next);
    CUIDialog *GetNextDialog() const { return m_pNextDialog; }
    CUIDialog *GetPrevDialog() const { return m_pPrevDialog; }

    // Shared resources.
    HRESULT SetDefaultTexture();
    HRESULT SetTexture(int slot, const WCHAR *filename);
    HRESULT SetFont(int slot, const WCHAR *faceName, LONG height, LONG weight);
    UITextureNode *GetTexture(int slot) const;
    UIFontNode *GetFont(int slot) const;
    int GetTextureSlotCount() const { return static_cast<int>(m_Textures.size()); }
    int GetFontSlotCount() const { return static_cast<int>(m_Fonts.size()); }
    // Turns a slot of this dialog into the number stored for it, so slot 0 may give 3 if
    // m_Textures starts with 3. A slot outside the vector gives -1, which can't be mistaken for a
    // real index.
    int GetTextureSlot(int slot) const {
        return slot >= 0 && slot < GetTextureSlotCount() ? m_Textures[slot] : -1;
    }
    int GetFontSlot(int slot) const { return slot >= 0 && slot < GetFontSlotCount() ? m_Fonts[slot] : -1; }
    // Fills the table that new controls take their look from, so it has to run before the first
    // control is added.
    void InitDefaultElements();
    HRESULT SetDefaultElement(UINT controlType, UINT elementIndex, const CUIElement *element);
    CUIElement *GetDefaultElement(UINT controlType, UINT elementIndex);
    int GetDefaultElementCount() const { return static_cast<int>(m_DefaultElements.size()); }

    // Drawing, in dialog coordinates (the caption bar moves them down when shown).
    HRESULT DrawRect(const RECT *rect, D3DCOLOR color);
    HRESULT DrawSprite(CUIElement *element, const RECT *destination);
    HRESULT CalcTextRect(const WCHAR *text, CUIElement *element, RECT *rect, int count = -1);
    // The Windows headers define DrawText as a macro, so this method really compiles as DrawTextA
    // or DrawTextW. Files that define or call it need the same UNICODE setting and must all see
    // those headers first, or the names won't match at link time.
    HRESULT DrawText(const WCHAR *text, CUIElement *element, const RECT *destination, bool shadow = false,
                     int count = -1);

    bool m_bNonUserEvents = false;
    // Keyboard input starts off while mouse input starts on, so a dialog that needs keys has to
    // call EnableKeyboardInput(true).
    bool m_bKeyboardInput = false;
    bool m_bMouseInput = true;
    int m_nDefaultControlID = 0xFFFF;
    double m_fTimeLastRefresh = 0;
    // Points at a control without keeping it alive, so it must not outlast the control it names.
    CUIControl *m_pControlMouseOver = nullptr;
    bool m_bVisible = true;
    bool m_bCaption = false;
    bool m_bMinimized = false;
    bool m_bDrag = false;
    // Room for 255 characters and the terminating null.
    WCHAR m_wszCaption[256] = {};
    int m_x = 0, m_y = 0;
    int m_width = 0, m_height = 0;
    // Equal to the height of the caption picture in the default skin, which runs from 269 to 287.
    int m_nCaptionHeight = 18;
    // Zero has an alpha of 0, so the background is fully transparent until SetBackgroundColors is
    // called.
    D3DCOLOR m_colorTopLeft = 0, m_colorTopRight = 0, m_colorBottomLeft = 0, m_colorBottomRight = 0;
    CUIDialogResourceManager *m_pManager = nullptr;
    PCALLBACKUIEVENT m_pCallbackEvent = nullptr;
    void *m_pCallbackEventUserContext = nullptr;
    std::vector<int> m_Textures;
    std::vector<int> m_Fonts;
    std::vector<CUIControl *> m_Controls;
    std::vector<UIElementHolder *> m_DefaultElements;
    CUIElement m_CapElement;
    // Both links start at the dialog itself, making a ring of one. Code that walks the ring
    // therefore needs no null check, but has to stop when it is back at its starting dialog.
    CUIDialog *m_pNextDialog = this;
    CUIDialog *m_pPrevDialog = this;

private:
    void OnMouseMove(POINT pt);
    bool OnCycleFocus(bool forward);
    void ReindexControls();
    // InitControl, append, then ID, location and size; the control is deleted on failure.
    HRESULT PlaceControl(CUIControl *control, int ID, int x, int y, int width, int height);
    // The body isn't in the header, so this can only be used in a source file that also sees the
    // definition. The control parameter is a reference to a pointer, which lets the calling Add
    // method go on setting up the new object.
    template <class T>
    HRESULT NewControl(int ID, int x, int y, int width, int height, T **created, T *&control);
    // The module-wide focused control.
    static CUIControl *s_pControlFocus;
};
