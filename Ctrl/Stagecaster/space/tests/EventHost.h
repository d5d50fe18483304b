// A space without a control window and a host for it: the host records every SpaceAction
// message, can hand FireEvent messages straight back (as the editor does), then run the nested
// frame that ResetView's focus message runs, and can answer any message through a hook.
#pragma once

#include "space/CSS_Space.h"
#include "space_testing/SpaceTestAccess.h"
#include "space/SpaceOwner.h"
#include "events/CSI_EventManager.h"
#include "events/CSS_EventAnimation.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eventtest {

struct EchoHost : SpaceOwner {
    CSS_Space *space = nullptr;
    std::vector<std::wstring> messages;
    bool echo = false;                                // hand FireEvent messages back through the script entry
    bool nestedFrame = true;                          // and run the focus frame's tick after each echo
    std::function<void(const std::wstring &)> answer; // runs inside the send, after the echo

    HWND GetControlWindow() const override { return nullptr; }
    void FireSpaceAction(const std::wstring &xml) override {
        messages.push_back(xml);
        if (echo && xml.rfind(L"<FireEvent>", 0) == 0) {
            CSS_Space::ApplySpaceXml(nullptr, space, xml);
            if (nestedFrame)
                Frame(*space, 10.0f);
        }
        if (answer)
            answer(xml);
    }
    void FireOnMouseMove(short, short) override {}
    void FireOnMouseUp(short, short) override {}
    void FireOnMouseDown(short, short) override {}

    // One pumped frame: the tick, then the timed queue advanced by the step.
    static void Frame(CSS_Space &space, float step) {
        space.EventManager.EventTick(step);
        space.EventManager.AdvanceTimedEvents(step);
    }

    // The messages whose text begins with `prefix`.
    std::vector<std::wstring> Starting(const std::wstring &prefix) const {
        std::vector<std::wstring> out;
        for (const std::wstring &m : messages)
            if (m.rfind(prefix, 0) == 0)
                out.push_back(m);
        return out;
    }
};

class EventSpaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        space = std::make_unique<CSS_Space>(&host, nullptr);
        host.space = space.get();
    }
    void TearDown() override {
        host.answer = nullptr;
        space.reset();
    }

    std::wstring Apply(const std::wstring &text) {
        return CSS_Space::ApplySpaceXml(nullptr, space.get(), text);
    }
    std::wstring Apply(const std::wstring &resource, const std::wstring &events) {
        return Apply(L"<SpaceInfo>" + resource + L"<ResourceEvent>" + events +
                     L"</ResourceEvent></SpaceInfo>");
    }
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i)
            EchoHost::Frame(*space, 50.0f);
    }

    // Writes `bytes` to the file `name` (a test's resource file).
    static void Write(const std::string &name, const std::vector<uint8_t> &bytes) {
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    CSI_EventManager &Manager() { return space->EventManager; }
    SpaceEvent *Definition(INT_PTR i) { return static_cast<SpaceEvent *>(space->Events[i]); }
    RunningEvent *Active(INT_PTR i) { return static_cast<RunningEvent *>(Manager().ActiveEvents[i]); }
    RunningEvent *Timed(INT_PTR i) { return static_cast<RunningEvent *>(Manager().TimedEvents[i]); }
    FiredEvent *Outgoing(INT_PTR i) { return static_cast<FiredEvent *>(Manager().OutgoingEvents[i]); }

    EchoHost host;
    std::unique_ptr<CSS_Space> space;
};

} // namespace eventtest
