// Input-method composition as the host reports it (Qt input-method events, SDL text editing,
// tests): the messages carry no data of their own; the IMM layer answers from the state kept
// here.
#pragma once

#include "win/messages.h"

#include <string>
#include <vector>

// WM_IME_COMPOSITION lParam flags.
#define GCS_COMPREADSTR 0x0001
#define GCS_COMPREADATTR 0x0002
#define GCS_COMPREADCLAUSE 0x0004
#define GCS_COMPSTR 0x0008
#define GCS_COMPATTR 0x0010
#define GCS_COMPCLAUSE 0x0020
#define GCS_CURSORPOS 0x0080
#define GCS_DELTASTART 0x0100
#define GCS_RESULTREADSTR 0x0200
#define GCS_RESULTREADCLAUSE 0x0400
#define GCS_RESULTSTR 0x0800
#define GCS_RESULTCLAUSE 0x1000
#define CS_INSERTCHAR 0x2000
#define CS_NOMOVECARET 0x4000
// Composition attributes, one per character.
#define ATTR_INPUT 0x00
#define ATTR_TARGET_CONVERTED 0x01
#define ATTR_CONVERTED 0x02
#define ATTR_TARGET_NOTCONVERTED 0x03
#define ATTR_INPUT_ERROR 0x04
// WM_IME_NOTIFY commands.
#define IMN_CLOSESTATUSWINDOW 0x0001
#define IMN_OPENSTATUSWINDOW 0x0002
#define IMN_CHANGECANDIDATE 0x0003
#define IMN_CLOSECANDIDATE 0x0004
#define IMN_OPENCANDIDATE 0x0005
#define IMN_SETCONVERSIONMODE 0x0006
#define IMN_SETSENTENCEMODE 0x0007
#define IMN_SETOPENSTATUS 0x0008
#define IMN_SETCANDIDATEPOS 0x0009
#define IMN_SETCOMPOSITIONFONT 0x000A
#define IMN_SETCOMPOSITIONWINDOW 0x000B
#define IMN_SETSTATUSWINDOWPOS 0x000C
#define IMN_PRIVATE 0x000E
#define ISC_SHOWUICOMPOSITIONWINDOW 0x80000000
#define ISC_SHOWUIALLCANDIDATEWINDOW 0x0000000F

namespace sc::win {

struct CompositionState {
    HWND target = nullptr;        // window the composition belongs to
    bool composing = false;       // between start and end
    std::wstring text;            // the text being composed
    std::vector<BYTE> attributes; // ATTR_* per character of `text`
    int cursor = 0;               // caret position inside `text`
    std::wstring result;          // the last committed text
};

const CompositionState &GetCompositionState();

// Each sends its message to `target` at once. Update and Commit start a composition when none
// is open. Commit sends WM_IME_COMPOSITION with GCS_RESULTSTR; a window that leaves it to
// DefWindowProc gets WM_IME_CHAR for each committed character and then WM_CHAR.
void StartComposition(HWND target);
void UpdateComposition(HWND target, const std::wstring &text, int cursor,
                       const std::vector<BYTE> &attributes);
void CommitComposition(HWND target, const std::wstring &text);
void EndComposition(HWND target);

} // namespace sc::win
