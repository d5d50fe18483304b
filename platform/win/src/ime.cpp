/*
 * Connects the host's input method to code written against the Imm functions. The host starts,
 * updates, commits and ends a composition; each step stores its data in the shared g_state and
 * then sends a WM_IME message. The window procedure runs inside that send and reads the data back
 * through the Imm calls, so the state must be complete before the message goes out. Requests from
 * the program, such as cancelling, change the same state and may call back into the host.
 */
#include "win/ime.h"
#include "win/window.h"

#include <cstddef>
#include <cstring>

#include <map>

namespace sc::win {

namespace {
CompositionState g_state;
struct Context {
    bool open = false;
    DWORD conversion = IME_CMODE_ALPHANUMERIC;
};
// Open status and conversion mode are held here for all windows: the Imm status calls only check
// that the handle is not null and then use this context.
Context g_default;
std::map<HWND, HIMC> g_associated; // windows whose context was changed from the default
HKL g_layout = reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04090409));
bool g_layoutIsIme = false;
std::vector<HKL> g_layouts;
std::function<void(HWND)> g_cancel;
DWORD g_versionMS = 0, g_versionLS = 0;
HWND g_candidateTarget = nullptr; // the window the open candidate list was announced to

// The handle is the address of a static object, so it stays valid and needs no release.
HIMC DefaultContext() {
    return reinterpret_cast<HIMC>(&g_default);
}
} // namespace

// Overwrites the open status and conversion mode, including what the program set through the Imm
// calls. With isIme false the context is closed whatever `open` says.
void SetKeyboardLayout(HKL layout, bool isIme, bool open) {
    g_layout = layout;
    g_layoutIsIme = isIme;
    g_default.open = isIme && open;
    g_default.conversion = isIme ? IME_CMODE_NATIVE : IME_CMODE_ALPHANUMERIC;
}

void SetKeyboardLayoutList(const std::vector<HKL> &layouts) {
    g_layouts = layouts;
}

void SetCompositionCancelHandler(std::function<void(HWND)> handler) {
    g_cancel = std::move(handler);
}

bool InputMethodEnabled(HWND hwnd) {
    return ImmGetContext(hwnd) != nullptr;
}

const CompositionState &GetCompositionState() {
    return g_state;
}

// The last committed result is not cleared here; it stays readable until the next commit.
void StartComposition(HWND target) {
    g_state.target = target;
    g_state.composing = true;
    g_state.text.clear();
    g_state.attributes.clear();
    g_state.cursor = 0;
    SendMessageW(target, WM_IME_STARTCOMPOSITION, 0, 0);
}

void UpdateComposition(HWND target, const std::wstring &text, int cursor,
                       const std::vector<BYTE> &attributes) {
    // A host that skips StartComposition, or moves to another window, still gets the start message
    // sent before the first update.
    if (!g_state.composing || g_state.target != target)
        StartComposition(target);
    g_state.text = text;
    g_state.attributes = attributes;
    // Keeps one attribute per character: three characters with one attribute gain two ATTR_INPUT
    // entries, and surplus attributes are cut off.
    g_state.attributes.resize(text.size(), ATTR_INPUT);
    // Clamped to the text: with three characters, 5 becomes 3 and -1 becomes 0.
    g_state.cursor = cursor < 0                               ? 0
                     : cursor > static_cast<int>(text.size()) ? static_cast<int>(text.size())
                                                              : cursor;
    WPARAM last = text.empty() ? 0 : static_cast<WPARAM>(text.back());
    SendMessageW(target, WM_IME_COMPOSITION, last,
                 GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS | GCS_DELTASTART);
}

// Stores the result and empties the running text, but the composition stays active until
// EndComposition, so further updates for the same window continue it.
void CommitComposition(HWND target, const std::wstring &text) {
    if (!g_state.composing || g_state.target != target)
        StartComposition(target);
    g_state.result = text;
    g_state.text.clear();
    g_state.attributes.clear();
    g_state.cursor = 0;
    WPARAM last = text.empty() ? 0 : static_cast<WPARAM>(text.back());
    LRESULT handled = SendMessageW(target, WM_IME_COMPOSITION, last, GCS_RESULTSTR);
    (void)handled;
}

void ShowCandidates(HWND target, const std::vector<std::wstring> &candidates, int selection, int pageSize) {
    // Taken before the state changes: a list already open for this window is announced as changed,
    // any other as opened.
    const bool wasOpen = g_state.candidatesOpen && g_candidateTarget == target;
    g_state.candidatesOpen = true;
    g_candidateTarget = target;
    g_state.candidates = candidates;
    const int count = static_cast<int>(candidates.size());
    // Of five candidates, a selection of 9 becomes 4 and a negative one 0.
    g_state.selection = count == 0 ? 0 : selection < 0 ? 0 : selection >= count ? count - 1 : selection;
    // Must never be 0 while the list is open, because ImmGetCandidateListW divides by it. Without
    // a given size, all candidates form one page, and an empty list uses 1.
    g_state.pageSize = pageSize > 0 ? pageSize : count > 0 ? count : 1;
    SendMessageW(target, WM_IME_NOTIFY, wasOpen ? IMN_CHANGECANDIDATE : IMN_OPENCANDIDATE, 1);
}

void CloseCandidates(HWND target) {
    if (!g_state.candidatesOpen)
        return;
    // Cleared before the message is sent, so a handler that asks to close the list again finds it
    // closed and does not recurse.
    g_state.candidatesOpen = false;
    g_state.candidates.clear();
    g_state.selection = 0;
    g_state.pageSize = 0;
    SendMessageW(target, WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1);
}

void SetReadingString(HWND target, const std::wstring &reading, int errorIndex) {
    g_state.reading = reading;
    // Only an index inside the reading is kept: for three characters 0 to 2 are valid, and 3
    // becomes -1, meaning no error.
    g_state.readingError = errorIndex >= 0 && errorIndex < static_cast<int>(reading.size()) ? errorIndex : -1;
    SendMessageW(target, WM_IME_NOTIFY, IMN_PRIVATE, 0);
}

void SetInputMethodVersion(DWORD versionMS, DWORD versionLS) {
    g_versionMS = versionMS;
    g_versionLS = versionLS;
}

// Both outputs are written even when the answer is false, which is the case for a layout that is
// no input method or when both halves are 0.
bool GetInputMethodVersion(DWORD &versionMS, DWORD &versionLS) {
    versionMS = g_versionMS;
    versionLS = g_versionLS;
    return g_layoutIsIme && (versionMS || versionLS);
}

// Works in characters and adds no terminator. Without a buffer it returns the full length, so a
// caller can measure first; a short buffer receives a truncated reading. The optional outputs are
// filled in both cases.
UINT HostGetReadingString(HIMC himc, UINT bufferLength, wchar_t *buffer, int *errorIndex, BOOL *vertical,
                          UINT *maxReadingLength) {
    if (!himc)
        return 0;
    if (errorIndex)
        *errorIndex = g_state.readingError;
    if (vertical)
        *vertical = FALSE;
    if (maxReadingLength)
        *maxReadingLength = 64;
    const auto length = static_cast<UINT>(g_state.reading.size());
    if (!buffer || bufferLength == 0)
        return length;
    const UINT n = length < bufferLength ? length : bufferLength;
    std::memcpy(buffer, g_state.reading.data(), n * sizeof(wchar_t));
    return n;
}

BOOL HostShowReadingWindow(HIMC himc, BOOL show) {
    if (!himc)
        return FALSE;
    g_state.readingWindowShown = show != FALSE;
    return TRUE;
}

void EndComposition(HWND target) {
    // The list is closed first, so its closing notice arrives before WM_IME_ENDCOMPOSITION.
    CloseCandidates(target);
    g_state.reading.clear();
    g_state.readingError = -1;
    g_state.composing = false;
    g_state.text.clear();
    g_state.attributes.clear();
    g_state.cursor = 0;
    SendMessageW(target, WM_IME_ENDCOMPOSITION, 0, 0);
}

} // namespace sc::win

using sc::win::g_state;

HIMC ImmGetContext(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    auto it = sc::win::g_associated.find(hwnd);
    return it == sc::win::g_associated.end() ? sc::win::DefaultContext() : it->second;
}

BOOL ImmReleaseContext(HWND, HIMC) {
    return TRUE;
}

// Associating null stores a null entry, which makes ImmGetContext return null and
// InputMethodEnabled false for that window. Passing the default context back removes the entry.
// The returned handle lets the caller restore the earlier state.
HIMC ImmAssociateContext(HWND hwnd, HIMC himc) {
    if (!hwnd)
        return nullptr;
    HIMC previous = ImmGetContext(hwnd);
    if (himc == sc::win::DefaultContext())
        sc::win::g_associated.erase(hwnd);
    else
        sc::win::g_associated[hwnd] = himc;
    return previous;
}

// Sizes are in bytes and exclude a terminator: three characters give 6 with a 2-byte wchar_t and
// 12 with a 4-byte one. The cursor position is the return value itself and ignores the buffer. The
// index must be a single flag, as a combination matches no case.
LONG ImmGetCompositionStringW(HIMC himc, DWORD index, void *buffer, DWORD bufferBytes) {
    if (!himc)
        return 0;
    if (index == GCS_CURSORPOS)
        return g_state.cursor;
    const void *data = nullptr;
    size_t bytes = 0;
    switch (index) {
    case GCS_COMPSTR:
        data = g_state.text.data();
        bytes = g_state.text.size() * sizeof(wchar_t);
        break;
    case GCS_RESULTSTR:
        data = g_state.result.data();
        bytes = g_state.result.size() * sizeof(wchar_t);
        break;
    case GCS_COMPATTR:
        data = g_state.attributes.data();
        bytes = g_state.attributes.size();
        break;
    case GCS_COMPCLAUSE:
        return 0; // one clause: the host reports none
    default:
        return -1; // IMM_ERROR_GENERAL
    }
    if (buffer && bufferBytes) {
        size_t n = bytes < bufferBytes ? bytes : bufferBytes;
        // An empty string or vector may have a null data pointer, which must not reach memcpy.
        if (n)
            std::memcpy(buffer, data, n);
        return static_cast<LONG>(n);
    }
    return static_cast<LONG>(bytes);
}

BOOL ImmNotifyIME(HIMC himc, DWORD action, DWORD index, DWORD value) {
    if (!himc)
        return FALSE;
    (void)value;
    // State is cleared before the host is told, so the handler already sees no composition. The
    // handler runs only if one was active, and no end message is sent from here.
    if (action == NI_COMPOSITIONSTR && index == CPS_CANCEL) {
        HWND target = g_state.target;
        bool was = g_state.composing;
        g_state.composing = false;
        g_state.text.clear();
        g_state.attributes.clear();
        g_state.cursor = 0;
        if (was && sc::win::g_cancel)
            sc::win::g_cancel(target);
        return TRUE;
    }
    if (action == NI_CLOSECANDIDATE) {
        sc::win::CloseCandidates(sc::win::g_candidateTarget);
        return TRUE;
    }
    // These requests are accepted without any effect; other actions are refused.
    return action == NI_OPENCANDIDATE || action == NI_COMPOSITIONSTR;
}

DWORD ImmGetCandidateListW(HIMC himc, DWORD index, CANDIDATELIST *list, DWORD bufferBytes) {
    if (!himc || index != 0 || !g_state.candidatesOpen)
        return 0;
    const std::vector<std::wstring> &c = g_state.candidates;
    // The block holds the fixed fields, one offset per candidate and then the terminated strings.
    // An empty list still counts one offset slot.
    const size_t header = offsetof(CANDIDATELIST, dwOffset) + sizeof(DWORD) * (c.empty() ? 1 : c.size());
    size_t total = header;
    for (const std::wstring &s : c)
        total += (s.size() + 1) * sizeof(wchar_t);
    if (!list || bufferBytes == 0)
        return static_cast<DWORD>(total);
    // Unlike the string calls, a short buffer gets nothing, because a partial list would have
    // offsets pointing past its end.
    if (bufferBytes < total)
        return 0;
    auto *bytes = reinterpret_cast<BYTE *>(list);
    std::memset(bytes, 0, total);
    list->dwSize = static_cast<DWORD>(total);
    list->dwStyle = IME_CAND_READ;
    list->dwCount = static_cast<DWORD>(c.size());
    list->dwSelection = static_cast<DWORD>(g_state.selection);
    list->dwPageSize = static_cast<DWORD>(g_state.pageSize);
    // Integer division rounds down to the first entry of the page: selection 7 with pages of 5
    // gives 5.
    list->dwPageStart = static_cast<DWORD>(g_state.selection / g_state.pageSize * g_state.pageSize);
    size_t at = header;
    for (size_t i = 0; i < c.size(); ++i) {
        // Offsets count bytes from the start of the list, so the first string begins at `header`.
        list->dwOffset[i] = static_cast<DWORD>(at);
        std::memcpy(bytes + at, c[i].c_str(), (c[i].size() + 1) * sizeof(wchar_t));
        at += (c[i].size() + 1) * sizeof(wchar_t);
    }
    return static_cast<DWORD>(total);
}

UINT ImmGetIMEFileNameA(HKL layout, char *buffer, UINT bufferBytes) {
    if (layout != sc::win::g_layout || !sc::win::g_layoutIsIme)
        return 0;
    const UINT length = static_cast<UINT>(std::strlen(sc::win::kHostImeFile));
    if (!buffer || bufferBytes == 0)
        return length;
    // The terminator needs room too, though the returned length leaves it out: a buffer of exactly
    // `length` bytes is refused.
    if (bufferBytes <= length)
        return 0;
    std::memcpy(buffer, sc::win::kHostImeFile, length + 1);
    return length;
}

HWND ImmGetDefaultIMEWnd(HWND) {
    return nullptr; // the host's input method has no window of ours
}

UINT ImmGetVirtualKey(HWND) {
    return VK_PROCESSKEY;
}

BOOL ImmSimulateHotKey(HWND, DWORD) {
    return FALSE;
}

// No input context structure is exposed, so a lock yields null and the matching unlock reports
// failure.
LPINPUTCONTEXT ImmLockIMC(HIMC) {
    return nullptr;
}

BOOL ImmUnlockIMC(HIMC) {
    return FALSE;
}

void *ImmLockIMCC(HIMCC) {
    return nullptr;
}

BOOL ImmUnlockIMCC(HIMCC) {
    return FALSE;
}

BOOL ImmGetOpenStatus(HIMC himc) {
    return himc && sc::win::g_default.open;
}

BOOL ImmSetOpenStatus(HIMC himc, BOOL open) {
    if (!himc)
        return FALSE;
    sc::win::g_default.open = open != FALSE;
    return TRUE;
}

BOOL ImmGetConversionStatus(HIMC himc, DWORD *conversion, DWORD *sentence) {
    if (!himc)
        return FALSE;
    if (conversion)
        *conversion = sc::win::g_default.conversion;
    if (sentence)
        *sentence = 0;
    return TRUE;
}

BOOL ImmSetConversionStatus(HIMC himc, DWORD conversion, DWORD) {
    if (!himc)
        return FALSE;
    sc::win::g_default.conversion = conversion;
    return TRUE;
}

BOOL ImmIsIME(HKL layout) {
    return layout == sc::win::g_layout && sc::win::g_layoutIsIme;
}

BOOL ImmDisableTextFrameService(DWORD) {
    return TRUE;
}

// Only the area rectangle is kept, where the host can read it through GetCompositionState; the
// form's other fields are ignored.
BOOL ImmSetCandidateWindow(HIMC himc, const CANDIDATEFORM *form) {
    if (!himc || !form)
        return FALSE;
    g_state.caret = form->rcArea;
    return TRUE;
}

HKL GetKeyboardLayout(DWORD) {
    return sc::win::g_layout;
}

// With no list set by the host, the current layout counts as the only one. Otherwise a zero count
// or null array asks for the size, and a short array receives the first entries, with the number
// copied returned.
int GetKeyboardLayoutList(int count, HKL *layouts) {
    const std::vector<HKL> &list = sc::win::g_layouts;
    if (list.empty()) {
        if (count > 0 && layouts)
            layouts[0] = sc::win::g_layout;
        return 1;
    }
    if (count == 0 || !layouts)
        return static_cast<int>(list.size());
    int n = count < static_cast<int>(list.size()) ? count : static_cast<int>(list.size());
    for (int i = 0; i < n; ++i)
        layouts[i] = list[i];
    return n;
}
