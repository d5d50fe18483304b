// A stand-in engine control for the editor's tests: records every dispatch call and lets a
// test fire the control's events, also from inside ResetView as the engine does.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "EngineBackend.h"

class RecordingEngine : public EngineBackend {
public:
    struct Log {
        std::vector<std::wstring> resets;
        std::vector<std::wstring> calls; // "ClearView", "DestroyView", "EnableEvent 1", ...
        std::vector<UINT> posted;
        std::wstring script;
        EngineEvents *events = nullptr;
        std::function<void(const sc::FrameImage &)> frames;
        // Runs inside ResetView after the text was recorded (the engine firing events).
        std::function<void(const std::wstring &)> onReset;
        // What ResetView answers.
        std::wstring answer = L"SUCCESS!";
    };

    explicit RecordingEngine(Log *log) : log_(log) {}
    ~RecordingEngine() override { log_->events = nullptr; }

    void SetEvents(EngineEvents *events) override { log_->events = events; }
    std::wstring ResetView(const std::wstring &xml, int16_t *flag) override {
        log_->resets.push_back(xml);
        if (flag)
            *flag = -1;
        if (log_->onReset)
            log_->onReset(xml);
        return log_->answer;
    }
    std::wstring GetSpaceScript() override { return log_->script; }
    void DestroyView() override { log_->calls.push_back(L"DestroyView"); }
    void ClearView() override { log_->calls.push_back(L"ClearView"); }
    void EnableEvent(BOOL on) override { log_->calls.push_back(on ? L"EnableEvent 1" : L"EnableEvent 0"); }
    LRESULT SendWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void PostWindowMessage(UINT message, WPARAM, LPARAM) override { log_->posted.push_back(message); }
    void MoveWindow(int, int, int, int) override {}
    void SetFrameHandler(std::function<void(const sc::FrameImage &)> handler) override {
        log_->frames = handler;
    }
    void Pump() override {}

private:
    Log *log_;
};
