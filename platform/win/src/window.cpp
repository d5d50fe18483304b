// Windows: creation and destruction, visibility and geometry, the tree of windows and their
// attributes, and the state of the process they live in.
#include "window_state.h"

#include "win/host.h"
#include "win/ime.h"

#include "base/clock.h"
#include "base/crt.h"
#include "base/files.h"
#include "base/format.h"
#include "base/frame.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

using namespace sc::win::detail;

namespace {

// A window whose parent is null or no longer live counts as top-level. The result refers to the
// live list, front being the top of the z-order, so edits through it restack the window. The
// choice depends on w->parent, so fetch it again after changing the parent.
std::vector<HWND> &Siblings(Window *w) {
    if (Window *p = W(w->parent))
        return p->children;
    return S().topLevel;
}

// Rects are stored relative to the parent, so the screen origin is the sum up the chain: a
// top-level window at (100, 50) with a child at (10, 20) puts the child at (110, 70). Windows have
// no frame here, so the client and window origins coincide. A dead handle gives (0, 0).
POINT ClientOrigin(HWND h) {
    POINT p{0, 0};
    for (Window *w = W(h); w; w = W(w->parent)) {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

void UpdateModifierState(UINT vk) {
    BYTE *k = S().keys;
    auto merge = [&](UINT generic, UINT left, UINT right) {
        // The generic key is down while either side is, so releasing left shift with right shift
        // still held keeps VK_SHIFT down. Only the down bit is derived; the generic key's toggle
        // bit is kept.
        if (vk == left || vk == right)
            k[generic] = static_cast<BYTE>((k[left] | k[right]) & 0x80) | (k[generic] & 0x01);
    };
    merge(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    merge(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    merge(VK_MENU, VK_LMENU, VK_RMENU);
}

void RemoveTimersOf(HWND h) {
    auto &t = S().timers;
    t.erase(std::remove_if(t.begin(), t.end(), [h](const Timer &x) { return x.hwnd == h; }), t.end());
}

// Messages go out as WM_DESTROY to the parent, then the whole teardown of the children, then
// WM_NCDESTROY to the parent. A handler may itself remove windows, so the pointer is looked up
// again after each send.
void DestroyTree(HWND h) {
    Window *w = W(h);
    if (!w)
        return;
    SendMessageW(h, WM_DESTROY, 0, 0);
    w = W(h);
    if (!w)
        return;
    // Copied because each child takes itself out of w->children while this loop runs.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        DestroyTree(c);
    SendMessageW(h, WM_NCDESTROY, 0, 0);
    w = W(h);
    if (!w)
        return;
    // The parent is still registered at this point, since children go before it, so this finds the
    // parent's list and not the top-level one.
    auto &sib = Siblings(w);
    sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
    RemoveTimersOf(h);
    if (S().active == h)
        S().active = nullptr;
    sc::ForgetFrames(h);
    S().windows.erase(h);
}

} // namespace

namespace sc::win::detail {

State &S() {
    static State *s = new State; // lives to process exit: windows may be torn down late
    return *s;
}

// The pointer is borrowed and lasts until the window is erased from the map. Since a message
// handler may destroy windows, callers look the handle up again after SendMessageW and don't reuse
// an earlier pointer. Null and dead handles both give null.
Window *W(HWND h) {
    if (!h)
        return nullptr;
    auto &ws = S().windows;
    auto it = ws.find(h);
    return it == ws.end() ? nullptr : it->second.get();
}

// Walks upwards from h, so the root counts as part of its own subtree. The walk ends only because
// the parent chain has no cycles, which SetParent enforces.
bool InSubtree(HWND root, HWND h) {
    for (Window *w = W(h); w; w = W(w->parent))
        if (w->handle == root)
            return true;
    return false;
}

void SetKey(UINT vk, bool down) {
    BYTE &k = S().keys[vk & 0xFF];
    // Only the change from up to down flips the toggle bit, so auto-repeat leaves it alone. From
    // 0x00, press gives 0x81, a repeat keeps 0x81, release gives 0x01, and the next press gives
    // 0x80.
    if (down && !(k & 0x80))
        k ^= 0x01; // toggles on each press, as caps lock does
    k = static_cast<BYTE>(down ? (k | 0x80) : (k & ~0x80));
    UpdateModifierState(vk & 0xFF);
}

// Shift and control are read from the generic keys, which SetKey keeps in step with the left and
// right ones. Left button plus shift gives 0x0001 | 0x0004 = 0x0005.
WPARAM MouseKeyFlags() {
    const BYTE *k = S().keys;
    WPARAM f = 0;
    if (k[VK_LBUTTON] & 0x80)
        f |= MK_LBUTTON;
    if (k[VK_RBUTTON] & 0x80)
        f |= MK_RBUTTON;
    if (k[VK_MBUTTON] & 0x80)
        f |= MK_MBUTTON;
    if (k[VK_SHIFT] & 0x80)
        f |= MK_SHIFT;
    if (k[VK_CONTROL] & 0x80)
        f |= MK_CONTROL;
    return f;
}

// Looks one level down only; the point is in w's client coordinates, as are the children's rects.
// Children are stored top first, so the first match is the one in front. PtInRect leaves out the
// right and bottom edges, so adjoining children don't both claim a point.
Window *HitTest(Window *w, POINT client, UINT flags) {
    for (HWND c : w->children) {
        Window *cw = W(c);
        if (!cw)
            continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(cw->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (cw->style & WS_DISABLED))
            continue;
        if (PtInRect(&cw->rect, client))
            return cw;
    }
    return nullptr;
}

} // namespace sc::win::detail

// ---- creation and destruction ----

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    WindowClass *cls = FindClass(className);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return nullptr;
    }
    if (parent && parent != HWND_MESSAGE && !W(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A message-only window is kept as an ordinary one without a parent, so it joins the top-level
    // list.
    if (parent == HWND_MESSAGE)
        parent = nullptr;
    // A default x overrides y as well, whatever y was passed; a default width does the same to the
    // height.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    auto w = std::make_unique<Window>();
    HWND h = reinterpret_cast<HWND>(S().nextHandle += 0x10);
    w->handle = h;
    w->cls = cls;
    w->className = cls->name;
    w->proc = cls->info.lpfnWndProc;
    w->parent = parent;
    // Created hidden even when WS_VISIBLE is asked for. The ShowWindow call at the end then sees a
    // real change and sends WM_SHOWWINDOW; with the bit already set it would do nothing.
    w->style = static_cast<LONG_PTR>(style & ~static_cast<DWORD>(WS_VISIBLE));
    w->exStyle = exStyle;
    SetRect(&w->rect, x, y, x + std::max(width, 0), y + std::max(height, 0));
    w->text = windowName ? windowName : L"";
    // The menu argument doubles as the control id for child windows, which is what GetDlgItem
    // searches for.
    w->id = (style & WS_CHILD) ? static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu)) : 0;
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(std::max(cls->info.cbWndExtra, 0)), 0);
    Window *raw = w.get();
    // Registered before the first message, because SendMessageW finds the procedure through this
    // map. The map now owns the window; raw stays valid because the object itself doesn't move.
    S().windows[h] = std::move(w);
    Siblings(raw).insert(Siblings(raw).begin(), h);

    // The structure's order is height before width and y before x. The style passed on still holds
    // WS_VISIBLE, unlike the one stored in the window.
    CREATESTRUCTW cs{
        param,      instance,          menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, cls->name.c_str(), exStyle};
    // Creation is refused by 0 from WM_NCCREATE or by -1 from WM_CREATE. If the first handler
    // destroyed the window, WM_CREATE is skipped and the liveness test below returns null.
    if (!SendMessageW(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        (W(h) && SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)) {
        if (W(h))
            DestroyWindow(h);
        return nullptr;
    }
    if (!W(h))
        return nullptr;
    // The low word is the width and the high word the height: 640 by 480 packs to 0x01E00280.
    // Negative sizes are clamped to 0 first, as in the stored rect.
    SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(std::max(width, 0), std::max(height, 0)));
    SendMessageW(h, WM_MOVE, 0, MAKELPARAM(x, y));
    if ((style & WS_VISIBLE) && W(h))
        ShowWindow(h, SW_SHOW);
    return W(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    Window *w = W(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A handler that calls DestroyWindow again during teardown gets TRUE here, so the messages
    // aren't sent twice.
    if (w->destroying)
        return TRUE;
    w->destroying = true;
    // The whole subtree is marked before the first message goes out, so a child's handler can't
    // start a second teardown, and the map isn't altered while it is being walked.
    for (auto &[h, cw] : S().windows)
        if (InSubtree(hwnd, h))
            cw->destroying = true;
    if (w->style & WS_VISIBLE) {
        SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
        if (Window *again = W(hwnd))
            again->style &= ~static_cast<LONG_PTR>(WS_VISIBLE);
    }
    if (S().focus && InSubtree(hwnd, S().focus)) {
        HWND old = S().focus;
        // Cleared before the message, so a handler asking for the focus no longer sees a window
        // that is going away. The capture below follows the same order.
        S().focus = nullptr;
        SendMessageW(old, WM_KILLFOCUS, 0, 0);
    }
    if (S().capture && InSubtree(hwnd, S().capture)) {
        HWND old = S().capture;
        S().capture = nullptr;
        SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    }
    DestroyTree(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return W(hwnd) != nullptr;
}

// ---- visibility and geometry ----

BOOL ShowWindow(HWND hwnd, int command) {
    Window *w = W(hwnd);
    if (!w)
        return FALSE;
    bool was = (w->style & WS_VISIBLE) != 0;
    bool show = command != SW_HIDE;
    if (was != show) {
        SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if ((w = W(hwnd))) {
            if (show) {
                w->style |= WS_VISIBLE;
                w->needsPaint = true;
            } else {
                w->style &= ~static_cast<LONG_PTR>(WS_VISIBLE);
                // A hidden window can't keep the focus, nor can its descendants; the focus goes to
                // no window instead of a neighbour.
                if (S().focus && InSubtree(hwnd, S().focus)) {
                    HWND old = S().focus;
                    S().focus = nullptr;
                    SendMessageW(old, WM_KILLFOCUS, 0, 0);
                }
            }
        }
    }
    return was ? TRUE : FALSE;
}

// The style bit alone isn't enough: a child keeps WS_VISIBLE while its parent is hidden, so the
// chain up to the top must be visible.
BOOL IsWindowVisible(HWND hwnd) {
    Window *w = W(hwnd);
    if (!w)
        return FALSE;
    for (; w; w = W(w->parent))
        if (!(w->style & WS_VISIBLE))
            return FALSE;
    return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window *w = W(hwnd);
    if (!w)
        return FALSE;
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    // Already in the requested state, so no messages are sent. With enable = TRUE and the window
    // enabled, both sides are false and match.
    if (wasDisabled == !enable)
        return wasDisabled;
    if (enable) {
        w->style &= ~static_cast<LONG_PTR>(WS_DISABLED);
    } else {
        w->style |= WS_DISABLED;
        if (S().focus == hwnd) {
            S().focus = nullptr;
            SendMessageW(hwnd, WM_KILLFOCUS, 0, 0);
        }
    }
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window *w = W(hwnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window *w = W(hwnd);
    if (!w)
        return FALSE;
    // Taken out first, then put back behind insertAfter: moving A after C in [A, B, C] goes
    // through [B, C] to [B, C, A]. HWND_TOPMOST and HWND_NOTOPMOST act like HWND_TOP, and a handle
    // that isn't a sibling also puts the window on top.
    if (!(flags & SWP_NOZORDER)) {
        auto &sib = Siblings(w);
        sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
        if (insertAfter == HWND_BOTTOM) {
            sib.push_back(hwnd);
        } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            sib.insert(sib.begin(), hwnd);
        } else {
            auto it = std::find(sib.begin(), sib.end(), insertAfter);
            sib.insert(it == sib.end() ? sib.begin() : it + 1, hwnd);
        }
    }
    RECT r = w->rect;
    // Moving keeps the size, and it comes before sizing because right and bottom are worked out
    // from the new origin. A rect of (10, 10, 110, 60) moved to (30, 40) becomes (30, 40, 130,
    // 90).
    if (!(flags & SWP_NOMOVE))
        OffsetRect(&r, x - r.left, y - r.top);
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(cx, 0);
        r.bottom = r.top + std::max(cy, 0);
    }
    // Compared before w->rect is overwritten. WM_SIZE goes out even for an unchanged size, but
    // only a real change asks for a repaint.
    bool sized = RectWidth(r) != RectWidth(w->rect) || RectHeight(r) != RectHeight(w->rect);
    w->rect = r;
    if (!(flags & SWP_NOMOVE))
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
    if (!(flags & SWP_NOSIZE) && W(hwnd)) {
        SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(RectWidth(r), RectHeight(r)));
        if (sized && W(hwnd))
            W(hwnd)->needsPaint = true;
    }
    if ((flags & SWP_SHOWWINDOW) && W(hwnd))
        ShowWindow(hwnd, SW_SHOW);
    if ((flags & SWP_HIDEWINDOW) && W(hwnd))
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    // The null passed as insertAfter equals HWND_TOP; SWP_NOZORDER is what stops the move from
    // raising the window.
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetClientRect(HWND hwnd, RECT *rect) {
    Window *w = W(hwnd);
    if (!w || !rect)
        return FALSE;
    SetRect(rect, 0, 0, RectWidth(w->rect), RectHeight(w->rect));
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT *rect) {
    Window *w = W(hwnd);
    if (!w || !rect)
        return FALSE;
    POINT o = ClientOrigin(hwnd);
    SetRect(rect, o.x, o.y, o.x + RectWidth(w->rect), o.y + RectHeight(w->rect));
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT *point) {
    if (!W(hwnd) || !point)
        return FALSE;
    POINT o = ClientOrigin(hwnd);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT *point) {
    if (!W(hwnd) || !point)
        return FALSE;
    POINT o = ClientOrigin(hwnd);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// A null window stands for the screen. With origins (110, 70) and (100, 50) the shift is (10, 20),
// so (5, 5) becomes (15, 25). The shift is also returned, dx in the low word and dy in the high,
// even when points is null.
int MapWindowPoints(HWND from, HWND to, POINT *points, UINT count) {
    POINT a = from ? ClientOrigin(from) : POINT{0, 0};
    POINT b = to ? ClientOrigin(to) : POINT{0, 0};
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// ---- tree ----

HWND GetParent(HWND hwnd) {
    Window *w = W(hwnd);
    return w ? w->parent : nullptr;
}

HWND SetParent(HWND hwnd, HWND newParent) {
    Window *w = W(hwnd);
    // Refuses a new parent inside the window's own subtree, the window itself included. That would
    // close a loop, and the walks up the parent chain would not end.
    if (!w || (newParent && (!W(newParent) || InSubtree(hwnd, newParent))))
        return nullptr;
    HWND old = w->parent;
    // The window must leave its old list before the parent changes, since Siblings picks the list
    // by parent. The rect isn't converted, so the same numbers now count from the new parent's
    // origin.
    auto &sib = Siblings(w);
    sib.erase(std::remove(sib.begin(), sib.end(), hwnd), sib.end());
    w->parent = newParent;
    Siblings(w).insert(Siblings(w).begin(), hwnd);
    if (newParent) {
        w->style |= WS_CHILD;
        w->style &= ~static_cast<LONG_PTR>(WS_POPUP);
    } else {
        w->style &= ~static_cast<LONG_PTR>(WS_CHILD);
    }
    // A window without a parent reports the desktop, which keeps null free to mean failure.
    return old ? old : GetDesktopWindow();
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Window *w = W(hwnd);
    if (!w)
        return nullptr;
    if (flags == GA_PARENT)
        return w->parent;
    // Flags other than GA_PARENT all lead to the top of the chain; owners aren't tracked apart
    // from parents.
    while (W(w->parent))
        w = W(w->parent);
    return w->handle;
}

HWND GetWindow(HWND hwnd, UINT command) {
    Window *w = W(hwnd);
    if (!w)
        return nullptr;
    if (command == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    if (command == GW_OWNER)
        return nullptr;
    auto &sib = Siblings(w);
    // A live window is in its sibling list, so the list isn't empty and the search succeeds. In
    // [A, B, C] the next after A is B, and the one before A is null.
    auto it = std::find(sib.begin(), sib.end(), hwnd);
    switch (command) {
    case GW_HWNDFIRST:
        return sib.front();
    case GW_HWNDLAST:
        return sib.back();
    case GW_HWNDNEXT:
        return it + 1 < sib.end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV:
        return it > sib.begin() ? *(it - 1) : nullptr;
    default:
        return nullptr;
    }
}

BOOL IsChild(HWND parent, HWND hwnd) {
    return hwnd != parent && W(parent) && InSubtree(parent, hwnd);
}

// Searches direct children only; where ids repeat, the one highest in the z-order wins.
HWND GetDlgItem(HWND parent, int id) {
    Window *p = W(parent);
    if (!p)
        return nullptr;
    for (HWND c : p->children)
        if (Window *cw = W(c); cw && cw->id == id)
            return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Window *w = W(hwnd);
    return w ? static_cast<int>(w->id) : 0;
}

HWND GetDesktopWindow() {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10));
}

// Null means the point lies outside the parent; a point inside it that meets no child gives the
// parent itself.
HWND ChildWindowFromPointEx(HWND parent, POINT p, UINT flags) {
    Window *w = W(parent);
    if (!w)
        return nullptr;
    RECT client{0, 0, RectWidth(w->rect), RectHeight(w->rect)};
    if (!PtInRect(&client, p))
        return nullptr;
    Window *hit = HitTest(w, p, flags);
    return hit ? hit->handle : parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT p) {
    return ChildWindowFromPointEx(parent, p, CWP_ALL);
}

HWND WindowFromPoint(POINT screen) {
    for (HWND top : S().topLevel) {
        Window *w = W(top);
        if (!w || !(w->style & WS_VISIBLE) || !PtInRect(&w->rect, screen))
            continue;
        POINT p{screen.x - w->rect.left, screen.y - w->rect.top};
        // Goes down one level at a time, making the point relative to each hit. Screen (115, 75)
        // over a window at (100, 50) becomes (15, 25), then (5, 5) in a child at (10, 20).
        // Disabled windows still count as hits.
        while (Window *hit = HitTest(w, p, CWP_SKIPINVISIBLE)) {
            p.x -= hit->rect.left;
            p.y -= hit->rect.top;
            w = hit;
        }
        return w->handle;
    }
    return nullptr;
}

// ---- attributes ----

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    Window *w = W(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->parent);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        return w->style;
    case GWL_EXSTYLE:
        return w->exStyle;
    case GWLP_USERDATA:
        return w->userData;
    default:
        // The full value must fit in the extra bytes: with 16 bytes and an 8-byte LONG_PTR, index
        // 8 is the last accepted. The sign test comes first because -1 as a size_t plus 8 would
        // wrap to 7 and pass. memcpy allows unaligned offsets.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    Window *w = W(hwnd);
    if (!w)
        return 0;
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    switch (index) {
    case GWLP_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_ID:
        w->id = value;
        break;
    case GWL_STYLE:
        // The visible bit is carried over from the current style, whatever the caller passes, so
        // that showing and hiding go through ShowWindow and its messages.
        w->style = (value & ~static_cast<LONG_PTR>(WS_VISIBLE)) | (w->style & WS_VISIBLE);
        break;
    case GWL_EXSTYLE:
        w->exStyle = value;
        break;
    case GWLP_USERDATA:
        w->userData = value;
        break;
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size())
            std::memcpy(w->extra.data() + index, &value, sizeof value);
        else
            return 0;
    }
    return old;
}

// Sent as a message so that a window procedure can handle its own text; DefWindowProcW stores it
// in the window.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!W(hwnd))
        return FALSE;
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int count) {
    if (!W(hwnd) || !buffer || count <= 0)
        return 0;
    return static_cast<int>(
        SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buffer)));
}

// The count leaves out the terminator, so a buffer for GetWindowTextW needs one more character
// than this.
int GetWindowTextLengthW(HWND hwnd) {
    return W(hwnd) ? static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}
