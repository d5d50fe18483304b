#include "win/ime.h"
#include "win/window.h"

#include <cstring>

#include <map>

namespace sc::win {

namespace {
CompositionState g_state;
struct Context {
    bool open = false;
    DWORD conversion = IME_CMODE_ALPHANUMERIC;
};
Context g_default;
std::map<HWND, HIMC> g_associated; // windows whose context was changed from the default
HKL g_layout = reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04090409));
bool g_layoutIsIme = false;
std::vector<HKL> g_layouts;
std::function<void(HWND)> g_cancel;

HIMC DefaultContext() {
    return reinterpret_cast<HIMC>(&g_default);
}
} // namespace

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
    if (!g_state.composing || g_state.target != target)
        StartComposition(target);
    g_state.text = text;
    g_state.attributes = attributes;
    g_state.attributes.resize(text.size(), ATTR_INPUT);
    g_state.cursor = cursor < 0                               ? 0
                     : cursor > static_cast<int>(text.size()) ? static_cast<int>(text.size())
                                                              : cursor;
    WPARAM last = text.empty() ? 0 : static_cast<WPARAM>(text.back());
    SendMessageW(target, WM_IME_COMPOSITION, last,
                 GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS | GCS_DELTASTART);
}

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

void EndComposition(HWND target) {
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
    return action == NI_CLOSECANDIDATE || action == NI_OPENCANDIDATE || action == NI_COMPOSITIONSTR;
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

BOOL ImmSetCandidateWindow(HIMC himc, const CANDIDATEFORM *form) {
    if (!himc || !form)
        return FALSE;
    g_state.caret = form->rcArea;
    return TRUE;
}

HKL GetKeyboardLayout(DWORD) {
    return sc::win::g_layout;
}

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
