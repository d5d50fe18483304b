// A space of 2,000 items (characters, NPCs and objects with species, attributes and variables):
// ResetView of its script into an empty space, without and with a control's headless device,
// against pugixml parsing the same text alone; ResetView per item, per variable and per event
// definition at two sizes (the time per record should not grow); the peak memory of the largest
// script allowed with and without the device; GetSpaceScript of the loaded space against copying
// its text into a buffer made beforehand.
#include "alternating_runs.h"
#include "base/collections.h"
#include "base/strings.h"
#include "space/CSS_Space.h"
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

void ResetView(benchmark::State &state) {
    const std::wstring &text = WrittenScript();
    for (auto _ : state) {
        state.PauseTiming();
        auto space = std::make_unique<CSS_Space>(nullptr, nullptr);
        state.ResumeTiming();
        std::wstring message = CSS_Space::ApplySpaceXml(nullptr, space.get(), text);
        benchmark::DoNotOptimize(message);
        if (space->CharacterItems.GetSize() + space->NpcItems.GetSize() + space->ObjectItems.GetSize() !=
            kItems) {
            state.SkipWithError("not every item was read");
            break;
        }
        state.PauseTiming();
        space.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ResetView)->Unit(benchmark::kMillisecond);

// A control's space on a headless window with its device, as SetView makes it, and its release.
struct SilentOwner : SpaceOwner {
    HWND window = nullptr;
    HWND GetControlWindow() const override { return window; }
    void FireSpaceAction(const std::wstring &) override {}
    void FireOnMouseMove(short, short) override {}
    void FireOnMouseUp(short, short) override {}
    void FireOnMouseDown(short, short) override {}
};

LRESULT ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETFOCUS)
        CurrentControlWindow = window;
    return DefWindowProcW(window, message, wParam, lParam);
}

class ControlSpace {
public:
    ControlSpace() {
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = ControlWindowProc;
            wc.lpszClassName = L"SpaceBenchControl";
            return RegisterClassW(&wc) != 0;
        }();
        (void)registered;
        owner_.window = CreateWindowExW(0, L"SpaceBenchControl", L"", WS_CHILD | WS_VISIBLE, 0, 0, 160, 120,
                                        nullptr, nullptr, nullptr, nullptr);
        CurrentControlWindow = owner_.window;
        space_ = new CSS_Space(&owner_, nullptr);
        SpaceRegistry.Add(space_);
        std::wstring message;
        CSS_Space::InitSpace(space_, owner_.window, L"", message);
    }
    ~ControlSpace() {
        CurrentControlWindow = owner_.window;
        for (INT_PTR i = 0; i < SpaceRegistry.GetSize(); ++i)
            if (SpaceRegistry[i] == space_) {
                SpaceRegistry.RemoveAt(i);
                break;
            }
        delete space_;
        CurrentControlWindow = nullptr;
        DestroyWindow(owner_.window);
    }
    CSS_Space *Space() const { return space_; }
    bool HasDevice() const { return space_->Render.Device != nullptr; }

private:
    SilentOwner owner_;
    CSS_Space *space_ = nullptr;
};

// The same ResetView inside a control, with the headless device (name-tag fonts and all).
void ResetViewWithDevice(benchmark::State &state) {
    const std::wstring &text = WrittenScript();
    for (auto _ : state) {
        state.PauseTiming();
        auto control = std::make_unique<ControlSpace>();
        if (!control->HasDevice()) {
            state.SkipWithError("the control has no device");
            break;
        }
        state.ResumeTiming();
        std::wstring message = CSS_Space::ApplySpaceXml(nullptr, control->Space(), text);
        benchmark::DoNotOptimize(message);
        state.PauseTiming();
        CSS_Space *space = control->Space();
        const bool complete =
            space->CharacterItems.GetSize() + space->NpcItems.GetSize() + space->ObjectItems.GetSize() ==
            kItems;
        control.reset();
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("not every item was read");
            break;
        }
    }
}
BENCHMARK(ResetViewWithDevice)->Unit(benchmark::kMillisecond);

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

// The resident memory (kB) a ResetView of the text adds at its peak, measured in a child process
// (its peak reset first) so that nothing of an earlier run counts or is reused: -1 when it failed.
long PeakResidentKb(const std::wstring &text, bool device) {
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        long added = -1;
        {
            std::unique_ptr<ControlSpace> control = device ? std::make_unique<ControlSpace>() : nullptr;
            if (FILE *clear = std::fopen("/proc/self/clear_refs", "w")) {
                std::fputs("5", clear); // the peak resident size starts again from the current one
                std::fclose(clear);
            }
            const long base = StatusKb("VmRSS:");
            CSS_Space plain(nullptr, nullptr);
            CSS_Space *space = control ? control->Space() : &plain;
            CSS_Space::ApplySpaceXml(nullptr, space, text);
            const long peak = StatusKb("VmHWM:");
            if (static_cast<size_t>(space->CharacterItems.GetSize() + space->NpcItems.GetSize() +
                                    space->ObjectItems.GetSize()) == kMaxSpaceItems - 1 &&
                (!control || control->HasDevice()) && base > 0 && peak >= base)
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

// The peak memory a ResetView of the largest space allowed adds (100,000 items with the Back item;
// one more is refused): inside a control with the headless device (name-tag fonts and all) against
// the same read without a device. The ratio should stay within 3.
void ResetViewMemory(benchmark::State &state) {
    static const std::wstring text = [] {
        CSS_Space space(nullptr, nullptr);
        CSS_Space::ApplySpaceXml(nullptr, &space, SourceScript(static_cast<int>(kMaxSpaceItems) - 1));
        std::wstring out;
        CSS_Space::BuildSpaceScript(&space, out);
        return out;
    }();
    long plain = -1, control = -1;
    for (auto _ : state) {
        plain = PeakResidentKb(text, false);
        control = PeakResidentKb(text, true);
        if (plain <= 0 || control <= 0)
            state.SkipWithError("a ResetView failed");
    }
    state.counters["without_device_MB"] = static_cast<double>(plain) / 1024.0;
    state.counters["with_device_MB"] = static_cast<double>(control) / 1024.0;
    state.counters["ratio"] = plain > 0 ? static_cast<double>(control) / static_cast<double>(plain) : 0.0;
}
BENCHMARK(ResetViewMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// ResetView of the text into empty spaces, timed with the time per record: count records are to
// be read, as read(space) counts them.
template <class Count>
void TimePerRecord(benchmark::State &state, const std::wstring &text, int count, Count read,
                   const char *counter) {
    for (auto _ : state) {
        state.PauseTiming();
        auto space = std::make_unique<CSS_Space>(nullptr, nullptr);
        state.ResumeTiming();
        benchmark::DoNotOptimize(CSS_Space::ApplySpaceXml(nullptr, space.get(), text));
        state.PauseTiming();
        const bool complete = read(*space) == count;
        space.reset();
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("not every record was read");
            break;
        }
    }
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
    BSTR out = space.ScriptRoom.Hand();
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
