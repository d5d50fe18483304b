/*
 * Runs an in-scene dialog: it owns the controls, routes window messages to them, moves the
 * keyboard focus and draws everything through the manager's device and sprite. The Add methods
 * create a control, copy the matching default elements into it, append it and then place it, so
 * default elements must be set before controls are added. MsgProc offers messages to the caption,
 * the focused control and then the other controls, which answer through SendEvent. The focus
 * pointer is shared by all dialogs, so message handling checks that the focused control belongs to
 * this one.
 */
#include "CUIDialog.h"

#include "CUIButton.h"
#include "CUICheckBox.h"
#include "CUIComboBox.h"
#include "CUIIMEEditBox.h"
#include "CUIListBox.h"
#include "CUIRadioButton.h"
#include "CUISlider.h"
#include "CUIStatic.h"

#include "framework/framework.h"
#include "win/window.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>

// One focused control for all dialogs, or null. It does not own the control, so it must be cleared
// before that control is deleted.
CUIControl *CUIDialog::s_pControlFocus = nullptr;

namespace {

// The field order must match kScreenVertexFvf: a position already in screen space with its
// reciprocal w, then the diffuse colour.
struct ScreenVertex {
    float x, y, z, h;
    D3DCOLOR color;
};
constexpr DWORD kScreenVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

} // namespace

CUIDialog::CUIDialog() = default;

CUIDialog::~CUIDialog() {
    // The controls go first, while the dialog's other members still exist, because a focused
    // control is called once more on the way out.
    RemoveAllControls();
    m_Fonts.clear();
    m_Textures.clear();
    for (UIElementHolder *holder : m_DefaultElements)
        delete holder;
    m_DefaultElements.clear();
}

void CUIDialog::SetCallback(PCALLBACKUIEVENT callback, void *userContext) {
    m_pCallbackEvent = callback;
    m_pCallbackEventUserContext = userContext;
}

void CUIDialog::SendEvent(UINT event, bool triggeredByUser, CUIControl *control) {
    if (!m_pCallbackEvent)
        return;
    // Changes made by the program are dropped unless m_bNonUserEvents is set, so a callback that
    // sets a control's value is not called back for it by default handling of user input.
    if (!triggeredByUser && !m_bNonUserEvents)
        return;
    m_pCallbackEvent(event, control ? control->GetID() : 0, control, m_pCallbackEventUserContext);
}

void CUIDialog::SetCaptionText(const WCHAR *text) {
    if (!text) {
        m_wszCaption[0] = 0;
        return;
    }
    // The caption buffer takes at most 255 characters and a terminator; longer text is cut, and
    // null gives an empty caption.
    size_t n = std::min<size_t>(std::wcslen(text), 255);
    std::wmemcpy(m_wszCaption, text, n);
    m_wszCaption[n] = 0;
}

void CUIDialog::SetBackgroundColors(D3DCOLOR topLeft, D3DCOLOR topRight, D3DCOLOR bottomLeft,
                                    D3DCOLOR bottomRight) {
    m_colorTopLeft = topLeft;
    m_colorTopRight = topRight;
    m_colorBottomLeft = bottomLeft;
    m_colorBottomRight = bottomRight;
}

void CUIDialog::SetNextDialog(CUIDialog *next) {
    // Null links the dialog to itself, a ring of one. Only this dialog's next link and the other's
    // previous link are written, so a ring of A and B needs a call on each: A to B, then B to A.
    if (!next)
        next = this;
    m_pNextDialog = next;
    next->m_pPrevDialog = this;
}

// ---- Controls

HRESULT CUIDialog::InitControl(CUIControl *control) {
    if (!control)
        return E_INVALIDARG;
    // The current size is the position the control will have once PlaceControl appends it, so
    // nothing may be added to the list in between.
    control->m_Index = static_cast<UINT>(m_Controls.size());
    // Each control gets its own copies of the defaults registered for its type. Changing a default
    // later does not alter controls that already exist.
    for (UIElementHolder *holder : m_DefaultElements) {
        if (holder->nControlType == control->GetType()) {
            HRESULT hr = control->SetElement(holder->iElement, &holder->Element);
            if (FAILED(hr))
                return hr;
        }
    }
    return control->OnInit();
}

HRESULT CUIDialog::PlaceControl(CUIControl *control, int ID, int x, int y, int width, int height) {
    // This method takes over the control: on any failure it is deleted here, and the caller must
    // not use it again.
    HRESULT hr = InitControl(control);
    if (FAILED(hr)) {
        delete control;
        return hr;
    }
    try {
        // From here the dialog owns the control and deletes it in RemoveControl or
        // RemoveAllControls.
        m_Controls.push_back(control);
    } catch (const std::bad_alloc &) {
        delete control;
        return E_OUTOFMEMORY;
    }
    control->SetID(ID);
    // The location and size come last, because each call recomputes the rectangles and a combo box
    // needs its elements and font for that.
    control->SetLocation(x, y);
    control->SetSize(width, height);
    return S_OK;
}

// Makes a control of type T and places it in the dialog; `created` (when given) and `control`
// receive it, or null when it could not be made or placed (PlaceControl frees it then).
template <class T>
HRESULT CUIDialog::NewControl(int ID, int x, int y, int width, int height, T **created, T *&control) {
    control = new (std::nothrow) T(this);
    // The caller's pointer is filled before the control is set up further, so a callback that runs
    // during creation can already use it. It is reset to null if placing fails.
    if (created)
        *created = control;
    if (!control)
        return E_OUTOFMEMORY;
    HRESULT hr = PlaceControl(control, ID, x, y, width, height);
    if (FAILED(hr)) {
        control = nullptr;
        if (created)
            *created = nullptr;
    }
    return hr;
}

HRESULT CUIDialog::AddStatic(int ID, const WCHAR *text, int x, int y, int width, int height,
                             CUIStatic **created) {
    CUIStatic *control = nullptr;
    if (HRESULT hr = NewControl(ID, x, y, width, height, created, control); FAILED(hr))
        return hr;
    control->SetText(text);
    return S_OK;
}

HRESULT CUIDialog::AddButton(int ID, const WCHAR *text, int x, int y, int width, int height, bool isDefault,
                             CUIButton **created) {
    CUIButton *control = nullptr;
    if (HRESULT hr = NewControl(ID, x, y, width, height, created, control); FAILED(hr))
        return hr;
    control->SetText(text);
    control->SetHotkey(0);
    control->m_bIsDefault = isDefault;
    return S_OK;
}

HRESULT CUIDialog::AddCheckBox(int ID, const WCHAR *text, int x, int y, int width, int height, bool checked,
                               UINT hotkey, CUICheckBox **created) {
    CUICheckBox *control = nullptr;
    if (HRESULT hr = NewControl(ID, x, y, width, height, created, control); FAILED(hr))
        return hr;
    control->SetText(text);
    control->SetHotkey(hotkey);
    // Going through SetCheckedInternal sends an event even for the starting value; as it is not
    // from the user, SendEvent passes it on only with m_bNonUserEvents set.
    control->SetCheckedInternal(checked, false);
    return S_OK;
}

HRESULT CUIDialog::AddRadioButton(int ID, UINT buttonGroup, const WCHAR *text, int x, int y, int width,
                                  int height, CUIRadioButton **created) {
    CUIRadioButton *control = nullptr;
    if (HRESULT hr = NewControl(ID, x, y, width, height, created, control); FAILED(hr))
        return hr;
    control->SetText(text);
    control->SetButtonGroup(buttonGroup);
    control->SetCheckedInternal(false, true, false);
    control->m_bIsDefault = false;
    control->SetCheckedInternal(false, true, false);
    return S_OK;
}

HRESULT CUIDialog::AddComboBox(int ID, int x, int y, int width, int height, CUIComboBox **created) {
    CUIComboBox *control = nullptr;
    if (HRESULT hr = NewControl(ID, x, y, width, height, created, control); FAILED(hr))
        return hr;
    control->SetHotkey(0);
    return S_OK;
}

HRESULT CUIDialog::AddSlider(int ID, int x, int y, int width, int height, CUISlider **created) {
    CUISlider *control = nullptr;
    if (HRESULT hr = NewControl(ID, x, y, width, height, created, control); FAILED(hr))
        return hr;
    control->SetRange(0, 100);
    control->SetValueInternal(0, false);
    control->UpdateRects();
    return S_OK;
}

HRESULT CUIDialog::AddListBox(int ID, int x, int y, int width, int height, CUIListBox **created) {
    CUIListBox *control = nullptr;
    if (HRESULT hr = NewControl(ID, x, y, width, height, created, control); FAILED(hr))
        return hr;
    control->SetStyle(0);
    return S_OK;
}

HRESULT CUIDialog::AddIMEEditBox(int ID, int x, int y, int width, int height, CUIIMEEditBox **created) {
    CUIIMEEditBox *control = nullptr;
    if (HRESULT hr = NewControl(ID, x, y, width, height, created, control); FAILED(hr))
        return hr;
    control->SetText(L"");
    return S_OK;
}

CUIControl *CUIDialog::GetControl(int ID) {
    // IDs are not checked for duplicates when controls are added; the first control in the list
    // with this ID is returned.
    for (CUIControl *control : m_Controls)
        if (control && control->GetID() == ID)
            return control;
    return nullptr;
}

CUIControl *CUIDialog::GetControl(int ID, UINT controlType) {
    // Requiring the type as well lets controls of different types share an ID, and lets the caller
    // cast the result to the matching class.
    for (CUIControl *control : m_Controls)
        if (control && control->GetID() == ID && control->GetType() == controlType)
            return control;
    return nullptr;
}

CUIControl *CUIDialog::GetControlAtPoint(POINT pt) {
    // Controls are tried in the order they were added, and the first hit wins where they overlap.
    // Disabled and hidden controls are passed over, so one lying under them can still be found.
    for (CUIControl *control : m_Controls) {
        if (control && control->ContainsPoint(pt) && control->GetEnabled() && control->GetVisible())
            return control;
    }
    return nullptr;
}

void CUIDialog::ReindexControls() {
    for (size_t i = 0; i < m_Controls.size(); ++i)
        m_Controls[i]->m_Index = static_cast<UINT>(i);
}

void CUIDialog::RemoveControl(int ID) {
    for (size_t i = 0; i < m_Controls.size(); ++i) {
        CUIControl *control = m_Controls[i];
        if (control->GetID() != ID)
            continue;
        // The focus is cleared while the control still exists, since OnFocusOut is called on it.
        // This happens whichever control holds the focus, but not when the ID is not found.
        ClearFocus();
        if (s_pControlFocus == control)
            s_pControlFocus = nullptr;
        // The hover pointer would otherwise outlive the control, and the next mouse move would
        // call OnMouseLeave on deleted memory.
        if (m_pControlMouseOver == control)
            m_pControlMouseOver = nullptr;
        m_Controls.erase(m_Controls.begin() + static_cast<std::ptrdiff_t>(i));
        delete control;
        // Indexes are positions in the list: focus cycling reads them.
        ReindexControls();
        // Only the first control with the ID is removed. Leaving at once also avoids walking on
        // with an index that the erase has shifted.
        return;
    }
}

void CUIDialog::RemoveAllControls() {
    // A focused control in another dialog is left alone. The pointer is cleared before OnFocusOut,
    // so code called from there already sees no focus.
    if (s_pControlFocus && s_pControlFocus->m_pDialog == this) {
        // The focused control is told, so that it can end what it runs (a composition).
        CUIControl *focused = s_pControlFocus;
        s_pControlFocus = nullptr;
        focused->OnFocusOut();
    }
    m_pControlMouseOver = nullptr;
    for (CUIControl *control : m_Controls)
        delete control;
    m_Controls.clear();
}

// ---- Focus

void CUIDialog::RequestFocus(CUIControl *control) {
    // A control that refuses the focus changes nothing, and the old one keeps it.
    if (!control || !control->CanHaveFocus())
        return;
    // The old control is told first, then the new one, and the pointer moves last; during both
    // calls it still names the old control. Asking again for the focused control sends it out and
    // back in.
    if (s_pControlFocus)
        s_pControlFocus->OnFocusOut();
    control->OnFocusIn();
    s_pControlFocus = control;
}

void CUIDialog::ClearFocus() {
    if (s_pControlFocus) {
        CUIControl *focused = s_pControlFocus;
        s_pControlFocus = nullptr;
        focused->OnFocusOut();
    }
    // The mouse capture is released even when no control had the focus.
    ReleaseCapture();
}

void CUIDialog::ClearRadioButtonGroup(UINT buttonGroup) {
    for (CUIControl *control : m_Controls) {
        if (control->GetType() != UI_CONTROL_RADIOBUTTON)
            continue;
        // The type check just above makes this cast valid.
        auto *radio = static_cast<CUIRadioButton *>(control);
        if (radio->GetButtonGroup() == buttonGroup)
            radio->SetCheckedInternal(false, false, false);
    }
}

CUIControl *CUIDialog::GetNextControl(CUIControl *control) {
    CUIDialog *dialog = control->m_pDialog;
    // If the control is not the last in its dialog, the next one in the list follows. After the
    // last, the walk enters the first control of the next dialog in the ring that has any; a
    // dialog without a next link wraps to its own first control.
    size_t index = control->m_Index + 1;
    if (index < dialog->m_Controls.size())
        return dialog->m_Controls[index];
    CUIDialog *next = dialog->m_pNextDialog ? dialog->m_pNextDialog : dialog;
    // The ring holds the control's own dialog, which has controls, so the walk ends.
    while (next->m_Controls.empty() && next != dialog)
        next = next->m_pNextDialog ? next->m_pNextDialog : dialog;
    if (next->m_Controls.empty())
        return control;
    return next->m_Controls.front();
}

CUIControl *CUIDialog::GetPrevControl(CUIControl *control) {
    CUIDialog *dialog = control->m_pDialog;
    // The mirror of GetNextControl: from index 3 it gives 2, and from index 0 it goes to the last
    // control of the previous dialog in the ring that has controls.
    if (control->m_Index > 0 && control->m_Index - 1 < dialog->m_Controls.size())
        return dialog->m_Controls[control->m_Index - 1];
    CUIDialog *prev = dialog->m_pPrevDialog ? dialog->m_pPrevDialog : dialog;
    while (prev->m_Controls.empty() && prev != dialog)
        prev = prev->m_pPrevDialog ? prev->m_pPrevDialog : dialog;
    if (prev->m_Controls.empty())
        return control;
    return prev->m_Controls.back();
}

bool CUIDialog::OnCycleFocus(bool forward) {
    // Moves the focus to the next or previous control that accepts it, crossing into linked
    // dialogs. True means the key has been dealt with, also when the focus ends up nowhere; false
    // leaves it to another dialog. The walk compares the positions of the dialogs in the manager's
    // list to notice when it has gone round.
    CUIControl *control = nullptr;
    CUIDialog *dialog = nullptr;
    CUIDialog *lastDialog = nullptr;
    const std::vector<CUIDialog *> empty;
    const std::vector<CUIDialog *> &dialogs = m_pManager ? m_pManager->m_Dialogs : empty;
    // Without a focus, the walk starts at the first control of the first dialog that has controls,
    // or, going backward, at the last control of the last such dialog.
    if (!s_pControlFocus) {
        if (forward) {
            for (CUIDialog *d : dialogs)
                if (!d->m_Controls.empty()) {
                    dialog = lastDialog = d;
                    control = d->m_Controls.front();
                    break;
                }
        } else {
            for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
                if (!(*it)->m_Controls.empty()) {
                    dialog = lastDialog = *it;
                    control = (*it)->m_Controls.back();
                    break;
                }
        }
        if (!dialog || !control)
            return true;
    } else if (s_pControlFocus->m_pDialog != this) {
        return false; // the focused control's dialog handles it
    } else {
        lastDialog = s_pControlFocus->m_pDialog;
        control = forward ? GetNextControl(s_pControlFocus) : GetPrevControl(s_pControlFocus);
        dialog = control->m_pDialog;
    }
    auto position = [&](CUIDialog *d) {
        auto it = std::find(dialogs.begin(), dialogs.end(), d);
        // A dialog that is not registered with the manager gets -1, which sorts before all
        // registered ones.
        return it == dialogs.end() ? -1 : static_cast<int>(it - dialogs.begin());
    };
    // The limit ends the walk where it would otherwise circle forever, such as a single dialog
    // with no focus and no control that accepts it.
    for (int i = 0; i < 0xFFFF; ++i) {
        // With dialogs A, B and C registered in that order, going forward from C to A compares 0
        // with 2 and drops the focus, while A to B compares 1 with 0 and goes on. Within a single
        // dialog both positions are equal, so the focus wraps round inside it.
        int last = position(lastDialog), current = position(dialog);
        // Wrapped past the last (forward) or first (backward) registered dialog: no focus.
        if ((forward && current < last) || (!forward && current > last)) {
            if (s_pControlFocus) {
                CUIControl *focused = s_pControlFocus;
                s_pControlFocus = nullptr;
                focused->OnFocusOut();
            }
            return true;
        }
        // The walk has come back to where it began: no other control takes the focus, so it stays.
        if (control == s_pControlFocus)
            return true;
        // Both conditions matter: the control's dialog must accept keyboard input, and the control
        // itself must be willing, which a hidden or disabled button is not.
        if (control->m_pDialog->m_bKeyboardInput && control->CanHaveFocus()) {
            if (s_pControlFocus)
                s_pControlFocus->OnFocusOut();
            s_pControlFocus = control;
            control->OnFocusIn();
            return true;
        }
        // The last dialog is updated at each step, so the wrap test compares neighbouring steps
        // and not the walk's start.
        lastDialog = dialog;
        control = forward ? GetNextControl(control) : GetPrevControl(control);
        dialog = control->m_pDialog;
    }
    return false;
}

// ---- Messages

void CUIDialog::OnMouseMove(POINT pt) {
    CUIControl *control = GetControlAtPoint(pt);
    // Enter and leave are sent on a change only, so moving within one control sends nothing. Over
    // an empty spot the control is null, and just the old one is told.
    if (control == m_pControlMouseOver)
        return;
    if (m_pControlMouseOver)
        m_pControlMouseOver->OnMouseLeave();
    m_pControlMouseOver = control;
    if (control)
        control->OnMouseEnter();
}

bool CUIDialog::MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The order matters: caption first, then the focused control's raw MsgProc, then keyboard or
    // mouse routing. Returning true stops the message here; false lets the caller offer it
    // elsewhere. A hidden dialog handles nothing.
    if (!m_bVisible)
        return false;

    if (FWGetAutomation() && (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK || uMsg == WM_KEYDOWN) &&
        m_pManager) {
        // Under automation, a click or key press switches keyboard input on in every registered
        // dialog, which the focus walk requires before it will enter one.
        for (CUIDialog *d : m_pManager->m_Dialogs)
            d->EnableKeyboardInput(true);
    }

    if (m_bCaption) {
        // These are compared with the dialog's own position, before the offset is taken off. The
        // caption is the strip from m_y down to m_nCaptionHeight below it, and the controls start
        // under it.
        int px = GET_X_LPARAM(lParam), py = GET_Y_LPARAM(lParam);
        bool onCaption =
            px >= m_x && px < FarEdge(m_x, m_width) && py >= m_y && py < FarEdge(m_y, m_nCaptionHeight);
        if ((uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK) && onCaption) {
            m_bDrag = true;
            SetCapture(FWGetHWND());
            return true;
        }
        // Minimizing needs a press and a release both on the caption; a release with no press
        // remembered in m_bDrag does not toggle it.
        if (uMsg == WM_LBUTTONUP && m_bDrag && onCaption) {
            ReleaseCapture();
            m_bDrag = false;
            m_bMinimized = !m_bMinimized;
            return true;
        }
    }

    // A minimized dialog still answers on its caption above, but its controls get no messages.
    if (m_bMinimized)
        return false;

    // The focused control sees every message first, unfiltered. A disabled one is skipped, as is
    // one that belongs to another dialog.
    bool focusHere = s_pControlFocus && s_pControlFocus->m_pDialog == this && s_pControlFocus->GetEnabled();
    if (focusHere && s_pControlFocus->MsgProc(uMsg, wParam, lParam))
        return true;

    switch (uMsg) {
    case WM_SIZE:
    case WM_MOVE:
        // The point -1,-1 stands for no control, so the hover state is dropped when the window
        // moves or changes size under the cursor.
        OnMouseMove(POINT{-1, -1});
        break;

    case WM_ACTIVATEAPP:
        // The focus pointer is kept while the application is inactive, so the same control gets
        // OnFocusIn when it comes back.
        if (focusHere) {
            if (wParam)
                s_pControlFocus->OnFocusIn();
            else
                s_pControlFocus->OnFocusOut();
        }
        break;

    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        // Worked out again, because the control's MsgProc or the steps above may have moved the
        // focus.
        focusHere = s_pControlFocus && s_pControlFocus->m_pDialog == this && s_pControlFocus->GetEnabled();
        if (focusHere && s_pControlFocus->HandleKeyboard(uMsg, wParam, lParam))
            return true;
        if (uMsg == WM_KEYDOWN) {
            // Hotkeys are off while an edit box has the focus, in whichever dialog, or typing a
            // letter would set off a control.
            bool editing = s_pControlFocus && (s_pControlFocus->GetType() == UI_CONTROL_EDITBOX ||
                                               s_pControlFocus->GetType() == UI_CONTROL_IMEEDITBOX);
            if (!editing) {
                for (CUIControl *control : m_Controls) {
                    // The first control with this hotkey takes the key, and the focus cycling
                    // below is not reached.
                    if (control->GetHotkey() == wParam) {
                        control->OnHotkey();
                        return true;
                    }
                }
            }
        }
        // Reached only if the focused control did not use the key. A combo box takes the arrows
        // for its own list, so they do not move the focus away from it.
        if (uMsg == WM_KEYDOWN && m_bKeyboardInput) {
            switch (wParam) {
            case VK_RIGHT:
            case VK_DOWN:
                // The arrows move an existing focus but do not create one; Tab below also works
                // without a focus.
                if (s_pControlFocus)
                    return OnCycleFocus(true);
                break;
            case VK_LEFT:
            case VK_UP:
                if (s_pControlFocus)
                    return OnCycleFocus(false);
                break;
            case VK_TAB: {
                // The high bit of GetKeyState tells that Shift is held now, which reverses the
                // direction.
                bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
                return OnCycleFocus(!shift);
            }
            }
        }
        break;
    }

    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK: {
        if (!m_bMouseInput)
            break;
        // Converts to coordinates relative to the control area: for a dialog at 100,50 with a
        // caption 20 high, a mouse at 130,90 gives 30,40 and then 30,20.
        POINT pt{PointOffset(GET_X_LPARAM(lParam), m_x), PointOffset(GET_Y_LPARAM(lParam), m_y)};
        if (m_bCaption)
            pt.y = PointOffset(pt.y, m_nCaptionHeight);
        focusHere = s_pControlFocus && s_pControlFocus->m_pDialog == this && s_pControlFocus->GetEnabled();
        // The focused control comes before the one under the cursor, so it can follow a drag
        // outside its bounds, and an open combo list can take clicks that lie over other controls.
        if (focusHere && s_pControlFocus->HandleMouse(uMsg, pt, wParam, lParam))
            return true;
        CUIControl *control = GetControlAtPoint(pt);
        if (control && control->GetEnabled()) {
            // The focused control has seen the message already; it is not given it twice.
            if (!(focusHere && control == s_pControlFocus) && control->HandleMouse(uMsg, pt, wParam, lParam))
                return true;
        } else if (!control && uMsg == WM_LBUTTONDOWN && s_pControlFocus &&
                   s_pControlFocus->m_pDialog == this) {
            // A left press on an empty spot of this dialog drops its focus; a focus held in
            // another dialog is left alone.
            CUIControl *focused = s_pControlFocus;
            s_pControlFocus = nullptr;
            focused->OnFocusOut();
        }
        // Hover changes are tracked only for moves that no control has handled above.
        if (uMsg == WM_MOUSEMOVE)
            OnMouseMove(pt);
        break;
    }

    case WM_CAPTURECHANGED:
        // lParam names the window that gains the capture. If it is another window, the release
        // will not arrive here, so the caption press is forgotten.
        if (reinterpret_cast<HWND>(lParam) != hWnd)
            m_bDrag = false;
        break;
    }
    return false;
}

// ---- Drawing

HRESULT CUIDialog::OnRender(float elapsedTime) {
    // A minimized dialog is still drawn if it has a caption, since that strip remains on screen.
    if (!m_bVisible || (m_bMinimized && !m_bCaption))
        return S_OK;
    IDirect3DDevice9 *device = m_pManager ? m_pManager->GetD3DDevice() : nullptr;
    if (!device)
        return S_OK;
    IDirect3DStateBlock9 *stateBlock = m_pManager->m_pStateBlock;
    // The device state is saved here and put back by Apply at the end, because the calls in
    // between change it freely.
    if (stateBlock)
        stateBlock->Capture();

    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // At first stage 0 passes on the vertex colour alone, for the untextured background; it is
    // switched to texture times colour after that.
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    // The background is drawn if at least one corner has a nonzero alpha; four fully transparent
    // corners skip the quad.
    bool background =
        (m_colorTopLeft | m_colorTopRight | m_colorBottomLeft | m_colorBottomRight) & 0xFF000000;
    if (!m_bMinimized && background) {
        float l = static_cast<float>(m_x), t = static_cast<float>(m_y);
        float r = static_cast<float>(FarEdge(m_x, m_width)), b = static_cast<float>(FarEdge(m_y, m_height));
        // The corners run clockwise from the top left, as the fan needs to form two triangles and
        // as the counterclockwise culling above requires.
        ScreenVertex quad[4] = {{l, t, 0.5f, 1.0f, m_colorTopLeft},
                                {r, t, 0.5f, 1.0f, m_colorTopRight},
                                {r, b, 0.5f, 1.0f, m_colorBottomRight},
                                {l, b, 0.5f, 1.0f, m_colorBottomLeft}};
        // Without shaders the fixed pipeline runs, which uses the stage states set above.
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetFVF(kScreenVertexFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
    }

    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    UITextureNode *skin = GetTexture(0);
    device->SetTexture(0, skin ? skin->pTexture : nullptr);
    // Without a sprite the controls are still called, and DrawSprite then returns without drawing.
    ID3DXSprite *sprite = m_pManager->m_pSprite;
    if (sprite)
        // The dialog's render states blend; the sprite keeps blending on for its quads.
        sprite->Begin(D3DXSPRITE_DONOTSAVESTATE | D3DXSPRITE_ALPHABLEND);

    if (m_bCaption) {
        // The top is negative because DrawSprite adds the caption height to everything: for a
        // dialog at y 50 with a caption of 20, -20 + 70 puts the strip at 50, above the controls.
        RECT rc{0, -m_nCaptionHeight, m_width, 0};
        DrawSprite(&m_CapElement, &rc);
        rc.left += 5;
        std::wstring caption(m_wszCaption, std::wcslen(m_wszCaption));
        if (m_bMinimized)
            caption += L" (Minimized)";
        DrawText(caption.c_str(), &m_CapElement, &rc, true);
    }

    if (!m_bMinimized) {
        for (CUIControl *control : m_Controls) {
            // The focused control is left for last, so that an open combo list is drawn over its
            // neighbours.
            if (control == s_pControlFocus)
                continue;
            control->Render(device, elapsedTime);
        }
        if (s_pControlFocus && s_pControlFocus->m_pDialog == this)
            s_pControlFocus->Render(device, elapsedTime);
    }

    // The sprite batch is ended before the state is restored, because End draws what is still
    // queued and needs the dialog's states.
    if (sprite)
        sprite->End();
    if (stateBlock)
        stateBlock->Apply();
    return S_OK;
}

HRESULT CUIDialog::DrawRect(const RECT *rect, D3DCOLOR color) {
    IDirect3DDevice9 *device = m_pManager ? m_pManager->GetD3DDevice() : nullptr;
    if (!rect || !device)
        return E_FAIL;
    // A copy is shifted to screen coordinates, so the caller's rectangle stays in dialog
    // coordinates.
    RECT rc = *rect;
    OffsetHeld(rc, m_x, FarEdge(m_y, m_bCaption ? m_nCaptionHeight : 0));
    // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift lines the edges
    // up with pixel borders.
    ScreenVertex quad[4] = {
        {rc.left - 0.5f, rc.top - 0.5f, 0.5f, 1.0f, color},
        {rc.right - 0.5f, rc.top - 0.5f, 0.5f, 1.0f, color},
        {rc.right - 0.5f, rc.bottom - 0.5f, 0.5f, 1.0f, color},
        {rc.left - 0.5f, rc.bottom - 0.5f, 0.5f, 1.0f, color},
    };
    // Sprites are queued, so they are flushed first; otherwise ones drawn earlier could end up
    // over this rectangle.
    if (m_pManager->m_pSprite)
        m_pManager->m_pSprite->Flush();
    // SetFVF replaces the vertex declaration the sprite is using, so the current one is kept and
    // set again afterwards. The getter adds a reference, which Release gives back.
    IDirect3DVertexDeclaration9 *declaration = nullptr;
    device->GetVertexDeclaration(&declaration);
    device->SetFVF(kScreenVertexFvf);
    // The rectangle uses its vertex colour alone; the two calls after the draw return stage 0 to
    // the modulation that OnRender set for sprites.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetVertexDeclaration(declaration);
    if (declaration)
        declaration->Release();
    return S_OK;
}

HRESULT CUIDialog::DrawSprite(CUIElement *element, const RECT *destination) {
    if (!element || !destination)
        return E_INVALIDARG;
    // A fully transparent element counts as drawn, and this comes before the manager and texture
    // are looked at.
    if (element->TextureColor.Current.a == 0)
        return S_OK;
    RECT texture = element->rcTexture;
    RECT screen = *destination;
    OffsetHeld(screen, m_x, FarEdge(m_y, m_bCaption ? m_nCaptionHeight : 0));
    if (!m_pManager)
        return E_FAIL;
    UITextureNode *node = GetTexture(element->iTexture);
    if (!node)
        return E_FAIL;
    // An empty texture region (an item image never set) shows nothing instead of dividing by 0.
    if (RectWidth(texture) == 0 || RectHeight(texture) == 0 || !node->pTexture || !m_pManager->m_pSprite)
        return S_OK;
    // The region is stretched to fill the destination: 64 texels over 128 pixels give a scale of
    // 2. The transform scales the position as well, so it is divided first: a left edge of 100 is
    // passed as 50 and lands on 100.
    float scaleX = static_cast<float>(RectWidth(screen)) / RectWidth(texture);
    float scaleY = static_cast<float>(RectHeight(screen)) / RectHeight(texture);
    // A destination with no width or height shows nothing, and the position below would be divided
    // by 0.
    if (scaleX == 0 || scaleY == 0)
        return S_OK;
    D3DXMATRIX transform;
    D3DXMatrixScaling(&transform, scaleX, scaleY, 1.0f);
    m_pManager->m_pSprite->SetTransform(&transform);
    D3DXVECTOR3 position(screen.left / scaleX, screen.top / scaleY, 0.0f);
    return m_pManager->m_pSprite->Draw(node->pTexture, &texture, nullptr, &position,
                                       element->TextureColor.CurrentColor());
}

HRESULT CUIDialog::CalcTextRect(const WCHAR *text, CUIElement *element, RECT *rect, int count) {
    if (!element || !rect || !text)
        return E_INVALIDARG;
    UIFontNode *node = m_pManager ? GetFont(element->iFont) : nullptr;
    if (!node || !node->pFont)
        return E_FAIL;
    // DT_CALCRECT measures without drawing, and the result is written to the caller's rectangle.
    // It is neither shifted by the dialog's position nor drawn with the sprite.
    node->pFont->DrawTextW(nullptr, text, count, rect, element->dwTextFormat | DT_CALCRECT, 0);
    return S_OK;
}

HRESULT CUIDialog::DrawText(const WCHAR *text, CUIElement *element, const RECT *destination, bool shadow,
                            int count) {
    if (!element || !destination || !text)
        return E_INVALIDARG;
    if (element->FontColor.Current.a == 0)
        return S_OK;
    RECT screen = *destination;
    OffsetHeld(screen, m_x, FarEdge(m_y, m_bCaption ? m_nCaptionHeight : 0));
    UIFontNode *node = m_pManager ? GetFont(element->iFont) : nullptr;
    if (!node || !node->pFont)
        return E_FAIL;
    ID3DXSprite *sprite = m_pManager->m_pSprite;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // DrawSprite leaves its scaling on the shared sprite, which would stretch the text, so the
    // transform is reset before each text.
    if (sprite)
        sprite->SetTransform(&identity);
    // The shadow is black, one pixel right and down, and drawn first so that the text covers it.
    // It takes the text's alpha, so both fade together: 0.5 becomes 127.
    if (shadow) {
        RECT shadowRect = screen;
        OffsetHeld(shadowRect, 1, 1);
        DWORD alpha = static_cast<DWORD>(element->FontColor.Current.a * 255);
        node->pFont->DrawTextW(sprite, text, count, &shadowRect, element->dwTextFormat,
                               D3DCOLOR_ARGB(alpha, 0, 0, 0));
    }
    node->pFont->DrawTextW(sprite, text, count, &screen, element->dwTextFormat,
                           element->FontColor.CurrentColor());
    return S_OK;
}

// ---- Shared resources

HRESULT CUIDialog::SetDefaultTexture() {
    if (!m_pManager)
        return E_FAIL;
    // Slot 0 is made if the list is still empty; OnRender binds the texture of this slot before it
    // draws the controls.
    if (m_Textures.empty())
        m_Textures.push_back(-1);
    m_Textures[0] = m_pManager->AddBuiltInTexture();
    return S_OK;
}

HRESULT CUIDialog::SetTexture(int slot, const WCHAR *filename) {
    if (!m_pManager)
        return E_FAIL;
    if (slot < 0)
        return E_INVALIDARG;
    // Missing slots are filled with -1, meaning not set: slot 2 on an empty list makes three
    // entries. What is stored is the manager's index, so the texture itself stays with the
    // manager.
    while (static_cast<int>(m_Textures.size()) <= slot)
        m_Textures.push_back(-1);
    m_Textures[slot] = m_pManager->AddTexture(filename);
    return S_OK;
}

HRESULT CUIDialog::SetFont(int slot, const WCHAR *faceName, LONG height, LONG weight) {
    if (!m_pManager)
        return E_FAIL;
    if (slot < 0)
        return E_INVALIDARG;
    // Grows the list as SetTexture does, with -1 in the slots between that have no font yet.
    while (static_cast<int>(m_Fonts.size()) <= slot)
        m_Fonts.push_back(-1);
    m_Fonts[slot] = m_pManager->AddFont(faceName, height, weight);
    return S_OK;
}

UITextureNode *CUIDialog::GetTexture(int slot) const {
    // Elements name a slot of this dialog, and the slot holds the manager's index, so the lookup
    // takes two steps. A slot outside the list gives null, which the drawing methods check for.
    if (!m_pManager || slot < 0 || slot >= static_cast<int>(m_Textures.size()))
        return nullptr;
    return m_pManager->GetTextureNode(m_Textures[slot]);
}

UIFontNode *CUIDialog::GetFont(int slot) const {
    // Works as GetTexture does, for fonts; callers such as the combo box must expect null before
    // any font is set.
    if (!m_pManager || slot < 0 || slot >= static_cast<int>(m_Fonts.size()))
        return nullptr;
    return m_pManager->GetFontNode(m_Fonts[slot]);
}

HRESULT CUIDialog::SetDefaultElement(UINT controlType, UINT elementIndex, const CUIElement *element) {
    if (!element)
        return E_INVALIDARG;
    // There is at most one holder for each pair of type and index; setting a pair again replaces
    // its element. The element is copied, so the caller's may be temporary.
    for (UIElementHolder *holder : m_DefaultElements) {
        if (holder->nControlType == controlType && holder->iElement == elementIndex) {
            holder->Element = *element;
            return S_OK;
        }
    }
    auto *holder = new (std::nothrow) UIElementHolder;
    if (!holder)
        return E_OUTOFMEMORY;
    holder->nControlType = controlType;
    holder->iElement = elementIndex;
    holder->Element = *element;
    try {
        m_DefaultElements.push_back(holder);
    } catch (const std::bad_alloc &) {
        // The list did not take the holder, so it is freed here and the defaults stay as they
        // were.
        delete holder;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

CUIElement *CUIDialog::GetDefaultElement(UINT controlType, UINT elementIndex) {
    // The pointer leads into the dialog's own holder, so a change through it affects controls made
    // later. Holders are allocated one by one, so it stays valid as the list grows, until the
    // dialog is destroyed.
    for (UIElementHolder *holder : m_DefaultElements)
        if (holder->nControlType == controlType && holder->iElement == elementIndex)
            return &holder->Element;
    return nullptr;
}
