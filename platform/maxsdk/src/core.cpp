// Host-wide state: the frame rate, modal dialogs run against prepared answers, message boxes.
// Linked into host programs only; a plug-in finds these functions in its host at load time.
#include <maxsdk/dialog.h>
#include <maxsdk/maxtypes.h>
#include <maxsdk/plugin.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int g_frameRate = 30;

// One running modal dialog.
struct DialogState {
    std::map<int, std::string> texts;
    bool ended = false;
    INT_PTR result = 0;
};

// Kept between dialogs: running one does not use the answers up, so the next sees the same texts
// and button until SetDialogAnswers replaces them.
sc::maxsdk::DialogAnswers g_answers;
std::function<void(const std::string &, const std::string &)> g_messageSink;

// The handle is the address of the DialogState on DialogBoxParamA's stack, so it is valid only
// until that call returns.
DialogState *FromHandle(HWND dialog) {
    return reinterpret_cast<DialogState *>(dialog);
}

} // namespace

int GetFrameRate() {
    return g_frameRate;
}

void SetFrameRate(int framesPerSecond) {
    // Zero and negative rates are ignored and the previous rate stays, so the rate is always
    // positive.
    if (framesPerSecond > 0)
        g_frameRate = framesPerSecond;
}

void InitCustomControls(HINSTANCE) {}

// Runs the whole dialog synchronously as direct calls to `proc`, without a window or message loop.
// Returns -1 without a procedure, otherwise the value given to EndDialog.
INT_PTR DialogBoxParamA(HINSTANCE, const char *, HWND, DLGPROC proc, LPARAM param) {
    if (!proc)
        return -1;
    DialogState state;
    HWND dialog = reinterpret_cast<HWND>(&state);
    proc(dialog, WM_INITDIALOG, 0, param);
    // Copied after WM_INITDIALOG so that the prepared answers replace the defaults the procedure
    // sets there; ids without an answer keep their default.
    for (const auto &[id, text] : g_answers.texts)
        state.texts[id] = text;
    // The procedure may already have ended the dialog during WM_INITDIALOG; no button is then
    // pressed.
    if (!state.ended) {
        if (g_answers.button != 0)
            proc(dialog, WM_COMMAND, static_cast<WPARAM>(g_answers.button), 0);
        else
            proc(dialog, WM_CLOSE, 0, 0);
    }
    // A procedure that never ends its dialog is closed as the user would close it.
    if (!state.ended)
        proc(dialog, WM_CLOSE, 0, 0);
    return state.ended ? state.result : 0;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState *state = FromHandle(dialog);
    if (!state)
        return FALSE;
    // Only records the outcome: the procedure runs on to its own return, and a second call
    // replaces the result.
    state->ended = true;
    state->result = result;
    return TRUE;
}

UINT GetDlgItemTextA(HWND dialog, int id, char *text, int max) {
    DialogState *state = FromHandle(dialog);
    if (!state || !text || max <= 0)
        return 0;
    const std::string &value = state->texts[id];
    // Leaves room for the terminator: with `max` 4, "hello" is cut to "hel" and 3 is returned.
    size_t n = std::min(value.size(), static_cast<size_t>(max - 1));
    std::memcpy(text, value.data(), n);
    text[n] = '\0';
    return static_cast<UINT>(n);
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char *text) {
    DialogState *state = FromHandle(dialog);
    if (!state)
        return FALSE;
    state->texts[id] = text ? text : "";
    return TRUE;
}

// Accepts spaces, a minus when `isSigned`, digits, then spaces. Other text gives 0 with
// `translated` FALSE, which tells a failure from a real 0: " 42 " gives 42, "4x" fails.
UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned) {
    if (translated)
        *translated = FALSE;
    DialogState *state = FromHandle(dialog);
    if (!state)
        return 0;
    const std::string &text = state->texts[id];
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (isSigned && i < text.size() && text[i] == '-')
        negative = true, ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return 0;
    unsigned long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        // Tested after each digit, so the 64-bit value cannot wrap however long the text is.
        if (value > 0xffffffffull)
            return 0;
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i != text.size())
        return 0;
    if (translated)
        *translated = TRUE;
    // A negative number comes back as its 32-bit two's complement: "-5" gives 4294967291, which
    // the caller casts to int.
    return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
}

HWND GetActiveWindow() {
    return nullptr;
}

void CenterWindow(HWND, HWND) {}

int MessageBoxA(HWND, const char *text, const char *caption, UINT) {
    std::string t = text ? text : "", c = caption ? caption : "";
    // The sink takes the text first and the caption second, the reverse of the order printed to
    // stderr.
    if (g_messageSink)
        g_messageSink(t, c);
    else
        std::fprintf(stderr, "%s%s%s\n", c.c_str(), c.empty() ? "" : ": ", t.c_str());
    return IDOK;
}

namespace sc::maxsdk {

void SetDialogAnswers(const DialogAnswers &answers) {
    g_answers = answers;
}

void SetMessageSink(std::function<void(const std::string &, const std::string &)> sink) {
    g_messageSink = std::move(sink);
}

} // namespace sc::maxsdk
