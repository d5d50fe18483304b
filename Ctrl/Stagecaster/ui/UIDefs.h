// Shared vocabulary of the in-scene dialog toolkit: control types, states, event codes and the
// dialog event callback.
#pragma once

#include "base/types.h"
#include "d3d9/d3d9.h"
#include "win/messages.h"

#include <algorithm>
#include <climits>

class CUIControl;
class CUIDialog;

// Event codes passed to a dialog's callback.
#define EVENT_BUTTON_CLICKED 0x0101
#define EVENT_COMBOBOX_SELECTION_CHANGED 0x0201
#define EVENT_RADIOBUTTON_CHANGED 0x0301
#define EVENT_CHECKBOX_CHANGED 0x0401
#define EVENT_SLIDER_VALUE_CHANGED 0x0501
#define EVENT_EDITBOX_STRING 0x0601
#define EVENT_EDITBOX_CHANGE 0x0602
#define EVENT_LISTBOX_ITEM_DBLCLK 0x0701
#define EVENT_LISTBOX_SELECTION 0x0702
#define EVENT_LISTBOX_SELECTION_END 0x0703

// Event code, control ID, control, user context.
using PCALLBACKUIEVENT = void (*)(UINT event, int controlId, CUIControl *control, void *userContext);

enum UI_CONTROL_TYPE {
    UI_CONTROL_BUTTON = 0,
    UI_CONTROL_STATIC = 1,
    UI_CONTROL_CHECKBOX = 2,
    UI_CONTROL_RADIOBUTTON = 3,
    UI_CONTROL_COMBOBOX = 4,
    UI_CONTROL_SLIDER = 5,
    UI_CONTROL_EDITBOX = 6,
    UI_CONTROL_IMEEDITBOX = 7,
    UI_CONTROL_LISTBOX = 8,
    UI_CONTROL_SCROLLBAR = 9,
};

enum UI_CONTROL_STATE {
    UI_STATE_NORMAL = 0,
    UI_STATE_DISABLED = 1,
    UI_STATE_HIDDEN = 2,
    UI_STATE_FOCUS = 3,
    UI_STATE_MOUSEOVER = 4,
    UI_STATE_PRESSED = 5,
};
#define MAX_CONTROL_STATES 6

// List box style bit.
#define UI_LISTBOX_MULTISELECTION 1

// Mouse-message key flags in WPARAM.
#ifndef MK_LBUTTON
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#endif
#ifndef WM_XBUTTONDBLCLK
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_XBUTTONDBLCLK 0x020D
#endif
#ifndef WM_MOUSEHWHEEL
#define WM_MOUSEHWHEEL 0x020E
#endif
#ifndef WHEEL_DELTA
#define WHEEL_DELTA 120
#endif
#ifndef GET_WHEEL_DELTA_WPARAM
#define GET_WHEEL_DELTA_WPARAM(w) ((short)HIWORD(w))
#endif

// The far edge of a span, held at the int limits: a script may place a dialog or control anywhere.
inline int FarEdge(int at, int extent) {
    return AddCoordinates(at, extent);
}

// Moves a rect, each edge held at the int limits.
inline void OffsetHeld(RECT &rc, int dx, int dy) {
    rc = {FarEdge(rc.left, dx), FarEdge(rc.top, dy), FarEdge(rc.right, dx), FarEdge(rc.bottom, dy)};
}

// A point's offset from an origin, held at the int limits.
inline int PointOffset(int point, int origin) {
    return AddCoordinates(point, -static_cast<long long>(origin));
}
