// What the editor's control wrapper needs of a hosted engine control: its dispatch
// methods, the window messages it is given, and a sink for the events it fires.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/frame.h"
#include "base/types.h"

struct EngineEvents {
    std::function<void(const std::wstring &xml)> SpaceAction;
    std::function<void(short x, short y)> MouseMove;
    std::function<void(short x, short y)> MouseUp;
    std::function<void(short x, short y)> MouseDown;
};

class EngineBackend {
public:
    virtual ~EngineBackend() = default;

    // The engine fires its events into these, synchronously, also from inside ResetView.
    virtual void SetEvents(EngineEvents *events) = 0;

    virtual std::wstring ResetView(const std::wstring &xml, int16_t *loadFlag) = 0;
    virtual std::wstring GetSpaceScript() = 0;
    virtual void DestroyView() = 0;
    virtual void ClearView() = 0;
    virtual void EnableEvent(BOOL on) = 0;

    // A window message for the control's window (mouse, keys, focus, show, size).
    virtual LRESULT SendWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void PostWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Moves and sizes the control's window inside its site.
    virtual void MoveWindow(int x, int y, int width, int height) = 0;
    // Shows or hides the control's window with the view that holds it, as a dialog shows the
    // controls of its template: the control paints (draws a waiting frame) only while shown.
    virtual void ShowWindow(bool show) { (void)show; }
    // Receives every frame the control's windows present.
    virtual void SetFrameHandler(std::function<void(const sc::FrameImage &frame)> handler) = 0;
    // Runs due timers and posted messages of the control's window layer.
    virtual void Pump() = 0;

    // The host's input method, for the engine's input-method edit boxes: a composition step
    // for the window that takes the control's keyboard input; whether that window has an input
    // context now (an input-method edit box has the focus); where its caret is, in the control's
    // client pixels.
    enum class Composition { Update, Commit, End };
    virtual void Compose(Composition step, const std::wstring &text, int cursor) {
        (void)step, (void)text, (void)cursor;
    }
    virtual bool InputMethodActive() const { return false; }
    virtual RECT InputCaret() const { return RECT{}; }
};

// Creates the engine control for a view (by its ProgID through the COM layer in the
// program); null when it cannot be created. Replaceable so that other hosts and tests can
// provide the control.
using EngineControlFactory = std::function<std::unique_ptr<EngineBackend>()>;
void SetEngineControlFactory(EngineControlFactory factory);
std::unique_ptr<EngineBackend> CreateEngineControl();
