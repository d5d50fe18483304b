// 10,000 raised events per run: each is sent to a host that hands the FireEvent text straight
// back through the script entry (parse, match, queue), and the next tick dispatches its action.
#include "control/CSS_Space.h"
#include "control/SpaceOwner.h"
#include "events/CSI_EventManager.h"
#include "events/FiredEvent.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kEvents = 10000;

struct EchoHost : SpaceOwner {
    CSS_Space *space = nullptr;
    HWND GetControlWindow() const override { return nullptr; }
    void FireSpaceAction(const std::wstring &xml) override { CSS_Space::ApplySpaceXml(nullptr, space, xml); }
    void FireOnMouseMove(short, short) override {}
    void FireOnMouseUp(short, short) override {}
    void FireOnMouseDown(short, short) override {}
};

void RaiseEchoMatchDispatch(benchmark::State &state) {
    EchoHost host;
    CSS_Space space(&host, nullptr);
    host.space = &space;
    CSS_Space::ApplySpaceXml(nullptr, &space,
                             L"<SpaceInfo><ResourceEvent>"
                             L"<Event Id='3' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYUP'/>"
                             L"<Event Id='4' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN' "
                             L"MainParam='VK_SPACE'><Animation AnimationId='-1' TargetStyle='App' "
                             L"Method='ToggleMyself'/></Event></ResourceEvent></SpaceInfo>");
    CSI_EventManager &manager = space.EventManager;
    for (auto _ : state) {
        for (int i = 0; i < kEvents; ++i) {
            auto *e = new FiredEvent;
            e->ID = 4;
            e->SubID = 1;
            e->SourceType = L"App";
            e->SourceID = 1;
            e->EventFlag = L"ON_KEYDOWN";
            e->MainParam = L"VK_SPACE";
            e->Animation = -1;
            e->TargetNode = -1;
            e->FirstEvent = 1;
            manager.AddOutgoing(e);
        }
        manager.EventTick(50.0f); // sends all: each echo is matched into the active queue
        manager.EventTick(50.0f); // runs them
        if (!manager.ActiveEvents.IsEmpty() || space.Events.GetSize() != 2)
            state.SkipWithError("the raised events did not all run");
    }
    benchmark::DoNotOptimize(space.Render.Myself);
    state.SetItemsProcessed(state.iterations() * kEvents);
    state.counters["per_event"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kEvents,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(RaiseEchoMatchDispatch)->Unit(benchmark::kMillisecond);

} // namespace
