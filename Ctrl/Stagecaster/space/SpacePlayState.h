// The play-mode state of a space besides the play flag itself (which the renderer reads as part
// of its owner record): whether input raises events, whether the App's start events are still
// to be sent, whether the App has started, and whether a script read keeps the variables. It is
// changed only through the steps below, so that each change says which step of play it is.
#pragma once

#include <cstdint>

class SpacePlayState {
public:
    // Input raises no events until the App's start actions run or the active queue runs empty.
    bool InputBlocked() const { return inputBlocked_; }
    void BlockInput() { inputBlocked_ = true; }
    void TakeInput() { inputBlocked_ = false; }

    // The App's ON_START events wait to be sent (StartAppEvents).
    bool AppStartPending() const { return appStartPending_; }
    void AwaitAppStart() { appStartPending_ = true; }
    void AppStartSent() { appStartPending_ = false; }

    // The App has started: the scene is drawn (1) or not yet (0).
    int32_t Started() const { return started_; }
    void MarkStarted() { started_ = 1; }
    void ClearStarted() { started_ = 0; }

    // A script read keeps the space's variables of Id -1 (set once a space was replaced by one
    // from an action).
    bool KeepVariables() const { return keepVariables_; }

    // Play mode enters or leaves: input waits for the App's start events again.
    void Restart() {
        inputBlocked_ = true;
        appStartPending_ = true;
    }
    // An action replaces the whole space: the new one starts as a fresh space does, with the
    // variables kept.
    void ReplacedByAction() {
        Restart();
        keepVariables_ = true;
        started_ = 0;
    }
    // A script read is undone: what reading depends on comes back before the read, the rest
    // after it.
    void RestoreBeforeRead(const SpacePlayState &before) {
        keepVariables_ = before.keepVariables_;
        started_ = before.started_;
    }
    void RestoreAfterRead(const SpacePlayState &before) {
        inputBlocked_ = before.inputBlocked_;
        appStartPending_ = before.appStartPending_;
    }

private:
    bool inputBlocked_ = true;
    bool appStartPending_ = false;
    bool keepVariables_ = false;
    int32_t started_ = 0;
};
