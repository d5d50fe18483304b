// Raised events per run: each is sent to a host that hands the FireEvent text straight back
// through the script entry (parse, match, queue), and the next tick dispatches its action.
// The baseline parses that echo text alone, as wide text, with pugixml. A round trip should stay
// within a small multiple of the parse, and its time per event should not grow with the number
// of events queued at once.
#include "space/CSS_Space.h"
#include "space/SpaceOwner.h"
#include "events/CSI_EventManager.h"
#include "events/FiredEvent.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <string>

namespace {

struct EchoHost : SpaceOwner {
    CSS_Space *space = nullptr;
    std::wstring last; // the last text sent, kept when `record` is set
    bool record = false;
    HWND GetControlWindow() const override { return nullptr; }
    void FireSpaceAction(const std::wstring &xml) override {
        if (record)
            last = xml;
        CSS_Space::ApplySpaceXml(nullptr, space, xml);
    }
    void FireOnMouseMove(short, short) override {}
    void FireOnMouseUp(short, short) override {}
    void FireOnMouseDown(short, short) override {}
};

const wchar_t kScript[] = L"<SpaceInfo><ResourceEvent>"
                          L"<Event Id='3' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYUP'/>"
                          L"<Event Id='4' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN' "
                          L"MainParam='VK_SPACE'><Animation AnimationId='-1' TargetStyle='App' "
                          L"Method='ToggleMyself'/></Event></ResourceEvent></SpaceInfo>";

FiredEvent *KeyDown() {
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
    return e;
}

void PerEvent(benchmark::State &state, int events) {
    state.SetItemsProcessed(state.iterations() * events);
    state.counters["per_event"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * events,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Raises `range(0)` events at once, then one tick sends them all (each echo is matched into the
// active queue) and the next runs them.
void RaiseEchoMatchDispatch(benchmark::State &state) {
    const int events = static_cast<int>(state.range(0));
    EchoHost host;
    CSS_Space space(&host, nullptr);
    host.space = &space;
    CSS_Space::ApplySpaceXml(nullptr, &space, kScript);
    CSI_EventManager &manager = space.EventManager;
    for (auto _ : state) {
        for (int i = 0; i < events; ++i)
            manager.AddOutgoing(KeyDown());
        manager.EventTick(50.0f);
        // Every echo was matched: an echo that matched nothing would leave less work to time.
        const bool matched = manager.ActiveEvents.GetSize() == events;
        manager.EventTick(50.0f);
        if (!matched || !manager.ActiveEvents.IsEmpty() || space.Events.GetSize() != 2)
            state.SkipWithError("the raised events did not all run");
    }
    benchmark::DoNotOptimize(space.Render.Myself);
    PerEvent(state, events);
}
BENCHMARK(RaiseEchoMatchDispatch)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The echo text of one raised event, as the host receives it.
std::wstring EchoText() {
    EchoHost host;
    CSS_Space space(&host, nullptr);
    host.space = &space;
    CSS_Space::ApplySpaceXml(nullptr, &space, kScript);
    host.record = true;
    space.EventManager.AddOutgoing(KeyDown());
    space.EventManager.EventTick(50.0f);
    return host.last;
}

// The baseline: pugixml parses the echo text of each event, in its wide form.
void ParseEchoText(benchmark::State &state) {
    const int events = static_cast<int>(state.range(0));
    const std::wstring text = EchoText();
    if (text.find(L"<FireEvent>") != 0)
        state.SkipWithError("no echo text");
    for (auto _ : state) {
        for (int i = 0; i < events; ++i) {
            pugi::xml_document doc;
            pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size() * sizeof(wchar_t),
                                                       pugi::parse_default, pugi::encoding_wchar);
            benchmark::DoNotOptimize(r);
            if (!r)
                state.SkipWithError("the echo text does not parse");
        }
    }
    PerEvent(state, events);
}
BENCHMARK(ParseEchoText)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
