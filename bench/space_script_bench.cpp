// A space of 2,000 items (characters, NPCs and objects with species, attributes and variables),
// every space opened as the editor opens one (ClearView, ResetView of the script as the writer
// writes it, every raised start-up event handed back; the rows count the events): the opening
// without and with a control's headless device; the opening per item, per variable and per event
// definition at two sizes (the time per record should not grow); the peak memory of the largest
// script the engine takes with and without the device; GetSpaceScript of the loaded space against
// copying its text into a buffer made beforehand; pugixml parsing the same text alone. And spaces
// of the sample's duck: 2,000 ducks without a map against pugixml's parse of their text, and
// 1,000 and 10,000 ducks on the sample's map with every duck's load against the map's alone.
#include "alternating_runs.h"
#include "editor_host.h"
#include "base/path.h"
#include "xml/fireeventtext.h"
#include "base/collections.h"
#include "base/strings.h"
#include "space/CSS_Space.h"
#include "space_testing/SpaceTestAccess.h"
#include "space/SpaceOwner.h"
#include "win/window.h"
#include "xml/xmlcursor.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cwchar>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kItems = 2000;

// The memory row runs first: its measuring children are forked, and a child of a process that
// has made a device (and with it the rasteriser's threads) cannot make one of its own.
void ResetViewMemory(benchmark::State &state);
BENCHMARK(ResetViewMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The patch that builds the space; the benchmarks use the script the writer makes of it.
std::wstring SourceScript(int items = kItems) {
    std::wstring s = L"<SpaceInfo><Resource StyleAlias='Bench' RenderMethod='cartoon' ShadowMethod='general' "
                     L"SpaceWidth='800' SpaceHeight='600'><AppCluster Alias='Stagecaster App'>"
                     L"<Attr Id='1' Alias='score' InitValue='0' MinValue='0' MaxValue='999'/></AppCluster>"
                     L"<Back Id='1' Alias='Stage' FileUrl='maps/stage.bsp' Show='true'/>";
    const wchar_t *clusters[][3] = {{L"CharacterCluster", L"CharacterSpecies", L"Character"},
                                    {L"NpcCluster", L"NpcSpecies", L"NPC"},
                                    {L"ObjectCluster", L"ObjectSpecies", L"Object"}};
    int id = 0;
    for (int k = 0; k < 3; ++k) {
        s += std::wstring(L"<") + clusters[k][0] + L">";
        for (int sp = 0; sp < 4; ++sp) {
            s += std::wstring(L"<") + clusters[k][1] + L" Alias='S" + std::to_wstring(sp) +
                 L"' SensorRadius='2'><AliasTagInfo FontName='Sans' FontSize='9'/>";
            for (int a = 1; a <= 4; ++a)
                s += L"<Attr Id='" + std::to_wstring(a) + L"' Alias='attr &amp; " + std::to_wstring(a) +
                     L"' InitValue='" + std::to_wstring(a * 10) + L"' MinValue='0' MaxValue='100'/>";
            s += std::wstring(L"</") + clusters[k][1] + L">";
        }
        const int count = k == 2 ? items - 2 * (items / 3) : items / 3;
        for (int i = 0; i < count; ++i, ++id)
            s += std::wstring(L"<") + clusters[k][2] + L" Id='" + std::to_wstring(i + 1) + L"' Species='S" +
                 std::to_wstring(i % 4) + L"' Alias='item &lt;" + std::to_wstring(id) +
                 L"&gt;' FileUrl='models/m" + std::to_wstring(i % 17) + L".cha' OrgXPosition='" +
                 std::to_wstring(i % 800) + L"' OrgYPosition='" + std::to_wstring(i % 600) +
                 L"' OrgZPosition='10' XSize='80' YRotate='45' Show='true'/>";
        s += std::wstring(L"</") + clusters[k][0] + L">";
    }
    s += L"</Resource><VariableCluster>";
    for (int v = 1; v <= 50; ++v)
        s +=
            L"<Variable Id='" + std::to_wstring(v) + L"' Alias='v" + std::to_wstring(v) + L"' SourceId='1'/>";
    s += L"</VariableCluster></SpaceInfo>";
    return s;
}

const std::wstring &WrittenScript() {
    static const std::wstring text = [] {
        CSS_Space space(nullptr, nullptr);
        CSS_Space::ApplySpaceXml(nullptr, &space, SourceScript());
        std::wstring out;
        CSS_Space::BuildSpaceScript(&space, out);
        return out;
    }();
    return text;
}

// A space without a window whose owner hears its events as the editor's view does: each raised
// event (a FireEvent naming an animation) goes straight back into the space from inside the event.
struct EchoOwner : SpaceOwner {
    CSS_Space *space = nullptr;
    HWND window = nullptr;
    long echoes = 0;
    HWND GetControlWindow() const override { return window; }
    void FireSpaceAction(const std::wstring &xml) override {
        sc::FireEventText event;
        if (!space || !event.Read(xml) || sc::FireEventText::Values(event).Text(L"Animation").empty())
            return;
        ++echoes;
        sc::KeptPathAnswers kept;
        CSS_Space::ApplySpaceXml(nullptr, space, xml);
    }
    void FireOnMouseMove(short, short) override {}
    void FireOnMouseUp(short, short) override {}
    void FireOnMouseDown(short, short) override {}
};

// A space of its own with the echoing owner.
struct EchoSpace {
    EchoOwner owner;
    std::unique_ptr<CSS_Space> space;
    EchoSpace() : space(std::make_unique<CSS_Space>(&owner, nullptr)) { owner.space = space.get(); }
    // As the editor opens a space: the view cleared, then the whole script, its start-up events
    // handed back as they come. The events handed back.
    long Open(const std::wstring &text) {
        space->ClearSpace(true);
        const long before = owner.echoes;
        sc::KeptPathAnswers kept;
        CSS_Space::ApplySpaceXml(nullptr, space.get(), text);
        return owner.echoes - before;
    }
    INT_PTR Items() const {
        return space->CharacterItems.GetSize() + space->NpcItems.GetSize() + space->ObjectItems.GetSize();
    }
};

// ResetView of the written script into a cleared space without a device, its start-up events
// (one LoadItem per item) handed back; no Back map is loaded, so the loads find nothing to draw.
void ResetView(benchmark::State &state) {
    const std::wstring &text = WrittenScript();
    long events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto echo = std::make_unique<EchoSpace>();
        state.ResumeTiming();
        events = echo->Open(text);
        if (echo->Items() != kItems) {
            state.SkipWithError("not every item was read");
            break;
        }
        state.PauseTiming();
        echo.reset();
        state.ResumeTiming();
    }
    state.counters["events"] = static_cast<double>(events);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ResetView)->Unit(benchmark::kMillisecond);

// The same opening in the control as the editor hosts it, with the headless device (name-tag fonts
// and all).
void ResetViewWithDevice(benchmark::State &state) {
    const std::wstring &text = WrittenScript();
    long events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<editorhost::EditorHost>(160, 120);
        if (!host->Ready()) {
            state.SkipWithError("the control has no device");
            break;
        }
        state.ResumeTiming();
        events = host->Open(text);
        state.PauseTiming();
        CSS_Space *space = host->Space();
        const bool complete =
            space->CharacterItems.GetSize() + space->NpcItems.GetSize() + space->ObjectItems.GetSize() ==
            kItems;
        host.reset();
        state.ResumeTiming();
        if (!complete || events < 0) {
            state.SkipWithError("not every item was read");
            break;
        }
    }
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(ResetViewWithDevice)->Unit(benchmark::kMillisecond);

// ---- Spaces of the sample's duck as the editor writes them, opened in the control as the editor
// opens a space.

editorhost::SampleFolder *Sample() {
    static auto *sample = new editorhost::SampleFolder;
    return sample;
}

// Opens `script` in the host and checks that every event came back and every duck was read.
bool OpenDucks(benchmark::State &state, editorhost::EditorHost &host, const std::wstring &script, int ducks,
               long events) {
    if (host.Open(script) != events || host.Space()->ObjectItems.GetSize() != ducks) {
        state.SkipWithError("the space did not open with all its events");
        return false;
    }
    return true;
}

// 2,000 ducks with their start-up loads and no map, opened as the editor opens a space (the
// events run, the loads find no background and load nothing), against pugixml's parse of the same
// wide text, in alternating runs.
void DucksAgainstParse(benchmark::State &state) {
    constexpr int kDucks = 2000;
    editorhost::EditorHost host;
    if (!host.Ready()) {
        state.SkipWithError("the control has no device");
        return;
    }
    const std::wstring script = editorhost::DuckSpace(kDucks, false, true);
    bool opened = true;
    AlternatingRuns(
        state, 6, "open", [&] { opened = opened && OpenDucks(state, host, script, kDucks, kDucks); }, "parse",
        [&] {
            pugi::xml_document doc;
            benchmark::DoNotOptimize(doc.load_buffer(script.data(), script.size() * sizeof(wchar_t),
                                                     pugi::parse_default, pugi::encoding_wchar));
        });
    state.counters["events"] = kDucks;
}
BENCHMARK(DucksAgainstParse)->Unit(benchmark::kMillisecond)->Iterations(3);

// Per counter suffix and count of ducks, the medians of the opening with every duck's load and
// with the map's alone.
std::map<std::string, std::map<int, std::pair<double, double>>> &DuckLoadRows() {
    static std::map<std::string, std::map<int, std::pair<double, double>>> rows;
    return rows;
}

// N ducks on the sample's map, opened with every item's start-up load (the map's and each duck's:
// each duck is loaded and shown), against the same space whose only load is the map's, in
// alternating runs; for 10,000 also the time per duck against the 1,000-duck space's, whole and
// of the loads alone (the opening less the map-only opening).
void DuckLoads(benchmark::State &state) {
    const int ducks = static_cast<int>(state.range(0));
    if (!Sample()->error.empty()) {
        state.SkipWithError(Sample()->error.c_str());
        return;
    }
    editorhost::EditorHost host;
    if (!host.Ready()) {
        state.SkipWithError("the control has no device");
        return;
    }
    const std::wstring with = editorhost::DuckSpace(ducks, true, true);
    std::wstring mapOnly = editorhost::DuckSpace(0, true, true);
    // The map-only space: the same items, only the map's load event.
    {
        const std::wstring items = editorhost::DuckSpace(ducks, true, false);
        const size_t cut = items.find(L"</Resource>");
        mapOnly = items.substr(0, cut) + mapOnly.substr(mapOnly.find(L"</Resource>"));
    }
    bool opened = true;
    INT_PTR drawn = 0;
    AlternatingRuns(
        state, 3, "with_loads",
        [&] {
            opened = opened && OpenDucks(state, host, with, ducks, ducks + 1);
            drawn = host.Space()->Render.Items.GetSize();
        },
        "map_only", [&] { opened = opened && OpenDucks(state, host, mapOnly, ducks, 1); });
    if (!opened)
        return;
    // Per duck against the 1,000-duck space, on the clock and in processor time.
    auto perItem = [&](const char *suffix) {
        const std::string w = std::string("with_loads") + suffix, m = std::string("map_only") + suffix;
        const double withMs = state.counters[w], mapMs = state.counters[m];
        auto &rows = DuckLoadRows()[suffix];
        rows[ducks] = {withMs, mapMs};
        if (ducks == 10000 && rows.count(1000)) {
            const auto [with1000, map1000] = rows[1000];
            state.counters[std::string("per_item_vs_1000") + suffix] = (withMs / ducks) / (with1000 / 1000);
            state.counters[std::string("load_per_item_vs_1000") + suffix] =
                ((withMs - mapMs) / ducks) / ((with1000 - map1000) / 1000);
        }
    };
    perItem("_ms");
    perItem("_cpu_ms");
    state.counters["events"] = ducks + 1;
    state.counters["render_items"] = static_cast<double>(drawn);
}
BENCHMARK(DuckLoads)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame of 1,000 ducks on the sample's map with a ShadowMethod, loaded as the editor opens the
// space: drawn in play mode (a shadow pass from the light, then the main pass receiving the
// shadows, the clock past the first tick) against the same frame in edit mode (the main pass
// alone), each presented, in alternating runs.
void DuckFrame(benchmark::State &state) {
    constexpr int kDucks = 1000;
    if (!Sample()->error.empty()) {
        state.SkipWithError(Sample()->error.c_str());
        return;
    }
    editorhost::EditorHost host;
    if (!host.Ready() || !OpenDucks(state, host, editorhost::DuckSpace(kDucks, true, true, L"general"), kDucks,
                                    kDucks + 1))
        return;
    CSR_CharacterRender &render = host.Space()->Render;
    if (render.ShadowMethod != 0) {
        state.SkipWithError("the space has no ShadowMethod");
        return;
    }
    render.PlayClock = 1.0f;
    auto frame = [&](bool play) {
        render.RenderFrame(play, -1, 1);
        render.Device->Present(nullptr, nullptr, nullptr, nullptr);
    };
    AlternatingRuns(
        state, 3, "play", [&] { frame(true); }, "edit", [&] { frame(false); });
    state.counters["render_items"] = static_cast<double>(render.Items.GetSize());
}
BENCHMARK(DuckFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

// A "Vm...:" line of /proc/self/status in kB; -1 when absent.
long StatusKb(const char *field) {
    long kb = -1;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, field, length) == 0)
                kb = std::strtol(line + length, nullptr, 10);
        std::fclose(status);
    }
    return kb;
}

// The resident memory (kB) that opening the text of `items` items adds at its peak, as the editor
// opens a space (ClearView, ResetView, the start-up events handed back: one for each item and one
// for the Back), measured in a child
// process (its peak reset first) so that nothing of an earlier run counts or is reused: -1 when it
// failed.
long PeakResidentKb(const std::wstring &text, INT_PTR items, bool device) {
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        long added = -1;
        {
            std::unique_ptr<editorhost::EditorHost> host =
                device ? std::make_unique<editorhost::EditorHost>(160, 120) : nullptr;
            std::unique_ptr<EchoSpace> plain = device ? nullptr : std::make_unique<EchoSpace>();
            if (FILE *clear = std::fopen("/proc/self/clear_refs", "w")) {
                std::fputs("5", clear); // the peak resident size starts again from the current one
                std::fclose(clear);
            }
            const long base = StatusKb("VmRSS:");
            const long events = host ? host->Open(text) : plain->Open(text);
            const long peak = StatusKb("VmHWM:");
            CSS_Space *space = host ? host->Space() : plain->space.get();
            if (space->CharacterItems.GetSize() + space->NpcItems.GetSize() + space->ObjectItems.GetSize() ==
                    items &&
                events >= items && (!host || host->Ready()) && base > 0 && peak >= base)
                added = peak - base;
        }
        const ssize_t written = write(channel[1], &added, sizeof added);
        _exit(written == sizeof added ? 0 : 1);
    }
    close(channel[1]);
    long added = -1;
    if (child < 0 || read(channel[0], &added, sizeof added) != sizeof added)
        added = -1;
    close(channel[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return added;
}

// The written script of the largest space the engine takes: the item limit less the Back item,
// or fewer when the script the writer makes of that many (each item with its start-up load) would
// be longer than a script may be. Sets `items` to the count written.
const std::wstring &LargestScript(INT_PTR &items) {
    static INT_PTR count = 0;
    static const std::wstring text = [] {
        auto write = [](INT_PTR n) {
            CSS_Space space(nullptr, nullptr);
            SetWrittenScriptLimit(space, ~size_t{0}); // written whole, to be measured
            CSS_Space::ApplySpaceXml(nullptr, &space, SourceScript(static_cast<int>(n)));
            std::wstring out;
            CSS_Space::BuildSpaceScript(&space, out);
            return out;
        };
        count = static_cast<INT_PTR>(kMaxSpaceItems) - 1;
        std::wstring out = write(count);
        // Fewer items by the excess at the largest size's characters per item, until it fits.
        while (out.size() > kMaxScriptCharacters) {
            const size_t perItem = out.size() / static_cast<size_t>(count) + 1;
            count -= static_cast<INT_PTR>((out.size() - kMaxScriptCharacters) / perItem + 1);
            out = write(count);
        }
        return out;
    }();
    items = count;
    return text;
}

// The peak memory that opening the largest space the engine takes adds: inside the control as the
// editor hosts it, with the headless device (name-tag fonts and all), against the same opening
// without a device. The ratio should stay within 3.
void ResetViewMemory(benchmark::State &state) {
    INT_PTR items = 0;
    const std::wstring &text = LargestScript(items);
    long plain = -1, control = -1;
    for (auto _ : state) {
        plain = PeakResidentKb(text, items, false);
        control = PeakResidentKb(text, items, true);
        if (plain <= 0 || control <= 0)
            state.SkipWithError("a ResetView failed");
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["events"] = static_cast<double>(items);
    state.counters["characters"] = static_cast<double>(text.size());
    state.counters["without_device_MB"] = static_cast<double>(plain) / 1024.0;
    state.counters["with_device_MB"] = static_cast<double>(control) / 1024.0;
    state.counters["ratio"] = plain > 0 ? static_cast<double>(control) / static_cast<double>(plain) : 0.0;
}

// Opening the text in cleared spaces as the editor does (the raised events handed back), timed
// with the time per record: count records are to be read, as read(space) counts them.
template <class Count>
void TimePerRecord(benchmark::State &state, const std::wstring &text, int count, Count read,
                   const char *counter) {
    long events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto echo = std::make_unique<EchoSpace>();
        state.ResumeTiming();
        events = echo->Open(text);
        state.PauseTiming();
        const bool complete = read(*echo->space) == count;
        echo.reset();
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("not every record was read");
            break;
        }
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters[counter] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The time per item of a ResetView of 1,000 and of 8,000 items: it should not grow with the count.
void ResetViewPerItem(benchmark::State &state) {
    const int items = static_cast<int>(state.range(0));
    std::wstring text;
    {
        CSS_Space space(nullptr, nullptr);
        CSS_Space::ApplySpaceXml(nullptr, &space, SourceScript(items));
        CSS_Space::BuildSpaceScript(&space, text);
    }
    TimePerRecord(
        state, text, items,
        [](CSS_Space &space) {
            return space.CharacterItems.GetSize() + space.NpcItems.GetSize() + space.ObjectItems.GetSize();
        },
        "per_item");
}
BENCHMARK(ResetViewPerItem)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

// A script of n variables, or of n event definitions each with a condition and an action (short
// enough that 100,000 of them stay within the script's length limit).
std::wstring RecordScript(bool events, int n) {
    std::wstring s = L"<SpaceInfo>";
    s += events ? L"<ResourceEvent>" : L"<VariableCluster>";
    for (int i = 1; i <= n; ++i) {
        const std::wstring id = std::to_wstring(i);
        if (events)
            s += L"<Event Id='" + id +
                 L"' SubId='1' SourceStyle='App' Flag='ON_START'><Condition Flag='1' Id='1' " +
                 L"SourceValue='1'/><Animation AnimationId='1' Method='SetAttribute'/></Event>";
        else
            s += L"<Variable Id='" + id + L"' Alias='v" + id + L"' SourceId='1' TargetType='Character'/>";
    }
    s += events ? L"</ResourceEvent>" : L"</VariableCluster>";
    return s + L"</SpaceInfo>";
}

// The time per record of a ResetView of 1,000 and of 100,000 variables or event definitions
// (neither counts against the script's item limit): it should not grow with the count.
void ResetViewPerRecord(benchmark::State &state, bool events) {
    const int n = static_cast<int>(state.range(0));
    TimePerRecord(
        state, RecordScript(events, n), n,
        [events](CSS_Space &space) { return events ? space.Events.GetSize() : space.Variables.GetSize(); },
        "per_record");
}
void ResetViewPerVariable(benchmark::State &state) {
    ResetViewPerRecord(state, false);
}
void ResetViewPerEvent(benchmark::State &state) {
    ResetViewPerRecord(state, true);
}
BENCHMARK(ResetViewPerVariable)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ResetViewPerEvent)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The written script of a space of `items` items, made once per size.
const std::wstring &WrittenScriptOf(int items) {
    static std::map<int, std::wstring> texts;
    auto found = texts.find(items);
    if (found != texts.end())
        return found->second;
    CSS_Space space(nullptr, nullptr);
    CSS_Space::ApplySpaceXml(nullptr, &space, SourceScript(items));
    std::wstring out;
    CSS_Space::BuildSpaceScript(&space, out);
    return texts.emplace(items, std::move(out)).first->second;
}

// One GetSpaceScript as the control makes it: the script written into the space's working room,
// handed out as the returned string and freed by the host, which gives the room back.
void HandScript(benchmark::State &state, CSS_Space &space, const std::wstring &text) {
    CSS_Space::WriteSpaceScript(&space);
    BSTR out = space.HandWrittenScript();
    benchmark::DoNotOptimize(out);
    if (SysStringLen(out) != text.size())
        state.SkipWithError("the script changed");
    SysFreeString(out);
}

// GetSpaceScript as the control makes it: the script written into the space's working room,
// which is handed to the host as the returned string and comes back when the host frees it.
void GetSpaceScript(benchmark::State &state) {
    const std::wstring &text = WrittenScriptOf(static_cast<int>(state.range(0)));
    CSS_Space space(nullptr, nullptr);
    CSS_Space::ApplySpaceXml(nullptr, &space, text);
    // The read-back space holds the start-up definitions of the script it read, written once.
    if (CSS_Space::WriteSpaceScript(&space) != text)
        state.SkipWithError("the script read back is written differently");
    // The room the writing made for the text, against the text's own length.
    state.counters["room_characters"] = static_cast<double>(space.WrittenScriptRoom().Room());
    for (auto _ : state)
        HandScript(state, space, text);
    state.counters["characters"] = static_cast<double>(text.size());
}
BENCHMARK(GetSpaceScript)->Arg(1000)->Arg(2000)->Arg(9999)->Unit(benchmark::kMillisecond);

// The same script appended to a new string each time (the writing without a kept room).
void BuildSpaceScriptFresh(benchmark::State &state) {
    const std::wstring &text = WrittenScriptOf(static_cast<int>(state.range(0)));
    CSS_Space space(nullptr, nullptr);
    CSS_Space::ApplySpaceXml(nullptr, &space, text);
    for (auto _ : state) {
        std::wstring out;
        CSS_Space::BuildSpaceScript(&space, out);
        benchmark::DoNotOptimize(out);
        if (out.size() != text.size())
            state.SkipWithError("the script changed");
    }
}
BENCHMARK(BuildSpaceScriptFresh)->Arg(1000)->Arg(2000)->Arg(9999)->Unit(benchmark::kMillisecond);

// The writer's baseline: the same output text copied into one buffer allocated beforehand.
void CopyScriptText(benchmark::State &state) {
    const std::wstring &text = WrittenScriptOf(static_cast<int>(state.range(0)));
    std::wstring buffer(text.size(), L'\0');
    for (auto _ : state) {
        std::wmemcpy(buffer.data(), text.data(), text.size());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyScriptText)->Arg(1000)->Arg(2000)->Arg(9999)->Unit(benchmark::kMillisecond);

// GetSpaceScript and the copy of its text in alternating runs of 8, so that drift does not enter
// their ratio.
void GetSpaceScriptAgainstCopy(benchmark::State &state) {
    const std::wstring &text = WrittenScriptOf(static_cast<int>(state.range(0)));
    CSS_Space space(nullptr, nullptr);
    CSS_Space::ApplySpaceXml(nullptr, &space, text);
    std::wstring buffer(text.size(), L'\0');
    AlternatingRuns(
        state, 8, "call", [&] { HandScript(state, space, text); }, "copy",
        [&] {
            std::wmemcpy(buffer.data(), text.data(), text.size());
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        });
}
BENCHMARK(GetSpaceScriptAgainstCopy)->Arg(1000)->Arg(2000)->Arg(9999)->Unit(benchmark::kMillisecond);

// The parse alone, from the text as the engine hands it to the parser (UTF-8).
void PugixmlParse(benchmark::State &state) {
    const std::string utf8 = sc::WideToUtf8(WrittenScript());
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_parse_result r = doc.load_buffer(utf8.data(), utf8.size());
        benchmark::DoNotOptimize(r);
        if (!r)
            state.SkipWithError("the script does not parse");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(utf8.size()));
}
BENCHMARK(PugixmlParse)->Unit(benchmark::kMillisecond);

// The same parse from the wide text itself, the bytes the control is handed.
void PugixmlParseWide(benchmark::State &state) {
    const std::wstring &text = WrittenScript();
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size() * sizeof(wchar_t),
                                                   pugi::parse_default, pugi::encoding_wchar);
        benchmark::DoNotOptimize(r);
        if (!r)
            state.SkipWithError("the script does not parse");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size() * sizeof(wchar_t)));
}
BENCHMARK(PugixmlParseWide)->Unit(benchmark::kMillisecond);

// The XML reader's own load of the script (parse, checks and the index by name), the part of
// ResetView the two rows above are the baselines of.
void XmlCursorLoad(benchmark::State &state) {
    const std::wstring &text = WrittenScript();
    sc::XmlCursor cursor;
    for (auto _ : state) {
        const sc::XmlLoadResult r = cursor.Load(text);
        if (r.status != sc::XmlLoadResult::Parsed)
            state.SkipWithError("the script does not parse");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size() * sizeof(wchar_t)));
}
BENCHMARK(XmlCursorLoad)->Unit(benchmark::kMillisecond);

// The same load per record of 1,000 and 100,000 event definitions, in a fresh cursor each time.
void XmlCursorLoadPerEvent(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const std::wstring text = RecordScript(true, n);
    for (auto _ : state) {
        sc::XmlCursor cursor;
        if (cursor.Load(text).status != sc::XmlLoadResult::Parsed)
            state.SkipWithError("the script does not parse");
    }
    state.counters["per_record"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(XmlCursorLoadPerEvent)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
