// Input-method composition as the host reports it (Qt input-method events, SDL text editing,
// tests): the messages carry no data of their own; the IMM layer answers from the state kept
// here.
#pragma once

#include "win/messages.h"

#include <functional>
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
// ImmNotifyIME.
#define NI_OPENCANDIDATE 0x0010
#define NI_CLOSECANDIDATE 0x0011
#define NI_SELECTCANDIDATESTR 0x0012
#define NI_CHANGECANDIDATELIST 0x0013
#define NI_COMPOSITIONSTR 0x0015
#define CPS_COMPLETE 0x0001
#define CPS_CONVERT 0x0002
#define CPS_REVERT 0x0003
#define CPS_CANCEL 0x0004
// Conversion modes.
#define IME_CMODE_ALPHANUMERIC 0x0000
#define IME_CMODE_NATIVE 0x0001
#define IME_CMODE_KATAKANA 0x0002
#define IME_CMODE_FULLSHAPE 0x0008
// Candidate window placement.
#define CFS_DEFAULT 0x0000
#define CFS_RECT 0x0001
#define CFS_POINT 0x0002
#define CFS_CANDIDATEPOS 0x0040
#define CFS_EXCLUDE 0x0080

// Candidate list styles.
#define IME_CAND_UNKNOWN 0x0000
#define IME_CAND_READ 0x0001
#define IME_CAND_CODE 0x0002
#define IME_CAND_MEANING 0x0003
#define IME_CAND_RADICAL 0x0004
#define IME_CAND_STROKE 0x0005

// A candidate list as ImmGetCandidateListW copies it: the header, one offset per candidate from
// the start of the list, then the candidates' texts, each with its terminator.
struct CANDIDATELIST {
    DWORD dwSize;
    DWORD dwStyle;
    DWORD dwCount;
    DWORD dwSelection;
    DWORD dwPageStart;
    DWORD dwPageSize;
    DWORD dwOffset[1];
};

struct INPUTCONTEXT;
using LPINPUTCONTEXT = INPUTCONTEXT *;
using HIMCC = void *;

struct CANDIDATEFORM {
    DWORD dwIndex;
    DWORD dwStyle;
    POINT ptCurrentPos;
    RECT rcArea;
};

// Input contexts: every window has the default one until another (or none) is associated.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC himc);
HIMC ImmAssociateContext(HWND hwnd, HIMC himc);
// Bytes of the requested part of the composition (GCS_COMPSTR, GCS_RESULTSTR, GCS_COMPATTR,
// GCS_COMPCLAUSE), or the caret for GCS_CURSORPOS; copies when `buffer` is given.
LONG ImmGetCompositionStringW(HIMC himc, DWORD index, void *buffer, DWORD bufferBytes);
// NI_COMPOSITIONSTR with CPS_CANCEL ends the composition without a result (the host's input
// method is told); NI_CLOSECANDIDATE is accepted.
BOOL ImmNotifyIME(HIMC himc, DWORD action, DWORD index, DWORD value);
// Bytes of candidate list `index` (only list 0 exists while the host's input method shows one; 0
// otherwise); copies it when `list` is given and `bufferBytes` holds all of it.
DWORD ImmGetCandidateListW(HIMC himc, DWORD index, CANDIDATELIST *list, DWORD bufferBytes);
// The file of the layout's input method (kHostImeFile for the host's layout while it is an input
// method); its length, 0 for a layout without one.
UINT ImmGetIMEFileNameA(HKL layout, char *buffer, UINT bufferBytes);
HWND ImmGetDefaultIMEWnd(HWND hwnd);
UINT ImmGetVirtualKey(HWND hwnd);
BOOL ImmSimulateHotKey(HWND hwnd, DWORD hotKey);
// The host's input methods keep no private context data: nothing can be locked.
LPINPUTCONTEXT ImmLockIMC(HIMC himc);
BOOL ImmUnlockIMC(HIMC himc);
void *ImmLockIMCC(HIMCC himcc);
BOOL ImmUnlockIMCC(HIMCC himcc);
BOOL ImmGetOpenStatus(HIMC himc);
BOOL ImmSetOpenStatus(HIMC himc, BOOL open);
BOOL ImmGetConversionStatus(HIMC himc, DWORD *conversion, DWORD *sentence);
BOOL ImmSetConversionStatus(HIMC himc, DWORD conversion, DWORD sentence);
BOOL ImmIsIME(HKL layout);
BOOL ImmDisableTextFrameService(DWORD threadId);
// Where the host's input method should show its candidates (the caret).
BOOL ImmSetCandidateWindow(HIMC himc, const CANDIDATEFORM *form);
// The keyboard layout of the thread (as the host reports it) and the installed layouts.
HKL GetKeyboardLayout(DWORD threadId);
int GetKeyboardLayoutList(int count, HKL *layouts);

namespace sc::win {

struct CompositionState {
    HWND target = nullptr;        // window the composition belongs to
    bool composing = false;       // between start and end
    std::wstring text;            // the text being composed
    std::vector<BYTE> attributes; // ATTR_* per character of `text`
    int cursor = 0;               // caret position inside `text`
    std::wstring result;          // the last committed text
    RECT caret{};                 // candidate placement set by the focused edit box
    bool candidatesOpen = false;  // the host's input method shows a candidate list
    std::vector<std::wstring> candidates;
    int selection = 0;            // index into `candidates`
    int pageSize = 0;
    std::wstring reading;         // the reading string the host's input method reports
    int readingError = -1;        // index of the first character in error, or -1
    bool readingWindowShown = true; // the host shows its own reading window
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

// The keyboard layout the host's input method uses (default US English, no IME), whether it is
// an input method and whether that is open, and the installed layouts. The host sends
// WM_INPUTLANGCHANGE itself.
void SetKeyboardLayout(HKL layout, bool isIme, bool open);
void SetKeyboardLayoutList(const std::vector<HKL> &layouts);
// The host's input method is told of a cancelled composition.
void SetCompositionCancelHandler(std::function<void(HWND)> handler);
// The host's input method offers candidates for the composition: the first call sends
// WM_IME_NOTIFY IMN_OPENCANDIDATE to `target`, later ones IMN_CHANGECANDIDATE, each with list 0
// (lParam 1). The list's page holds the selection. CloseCandidates sends IMN_CLOSECANDIDATE; so
// does ImmNotifyIME(NI_CLOSECANDIDATE) when a list is open.
void ShowCandidates(HWND target, const std::vector<std::wstring> &candidates, int selection, int pageSize);
void CloseCandidates(HWND target);
// The reading string of the composition (with the first character in error, or -1): kept for the
// input method's GetReadingString and announced with WM_IME_NOTIFY IMN_PRIVATE.
void SetReadingString(HWND target, const std::wstring &reading, int errorIndex);
// The file the host's input method is known by, and its version (the file version's high and
// low DWORD; both 0: no version information, the default).
constexpr char kHostImeFile[] = "schostime.ime";
void SetInputMethodVersion(DWORD versionMS, DWORD versionLS);
bool GetInputMethodVersion(DWORD &versionMS, DWORD &versionLS);
// The host input method's own entry points, as its module gives them by name.
UINT HostGetReadingString(HIMC himc, UINT bufferLength, wchar_t *buffer, int *errorIndex, BOOL *vertical,
                          UINT *maxReadingLength);
BOOL HostShowReadingWindow(HIMC himc, BOOL show);
// True while the window has an input context (an input-method edit box has the focus there):
// a host answers its toolkit's input-method queries from this and the caret rectangle.
bool InputMethodEnabled(HWND hwnd);

} // namespace sc::win
