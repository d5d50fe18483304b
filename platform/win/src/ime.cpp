#include "win/ime.h"
#include "win/window.h"

namespace sc::win {

namespace {
CompositionState g_state;
} // namespace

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
