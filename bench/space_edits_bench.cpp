// The engine's share of an edit of a large space: the texts the editor sends through ResetView
// for an undo of a panel edit (the item's attributes, then its place), a paste (the new item and
// its load, then its attributes and place) and a delete, each on a space of the sample's map with
// 1 and with 10,000 ducks, every raised event handed back as the editor does. No frame is drawn
// (the pending frame is left to the next pump, which these rows never run). The 10,000 rows give
// their median against the one-duck row of the same edit; it should stay near 1.
#include "editor_host.h"

#include "base/format.h"
#include "space/CSS_Space.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

enum class Edit { Undo, Paste, Delete };

editorhost::SampleFolder *Sample() {
    static auto *sample = new editorhost::SampleFolder;
    return sample;
}

const wchar_t kEventHead[] =
    L"<ResourceEvent>\r\n<Event Id='0' Alias='LoadInitUser' SourceStyle='App' SourceId='-1'\r\n"
    L"Flag='ON_START' ParamType='APP_VARIABLE' Time='0' MatchEvent='-1' LinkEvent=''>\r\n";

std::wstring Attributes(int id, int x, int y) {
    return sc::Format(L"<SpaceInfo>\r\n<Resource>\r\n<ObjectCluster>\r\n<Object Id='%d' Alias='Duck%d' "
                      L"OrgXPosition='%d.000000' OrgYPosition='%d.000000' OrgZPosition='0.000000' "
                      L"XSize='1000.000000' YSize='1000.000000' ZSize='1000.000000' XRotate='0.000000' "
                      L"YRotate='0.000000' ZRotate='0.000000' Show='true'>\r\n</Object>\r\n</ObjectCluster>\r\n"
                      L"</Resource>\r\n</SpaceInfo>\r\n",
                      id, id, x, y);
}

std::wstring Place(int id, int x, int y) {
    return sc::Format(L"<SpaceInfo>\r\n<Resource>\r\n<ObjectCluster>\r\n<Object Id='%d' Alias='Duck%d' "
                      L"FileUrl='Resource\\Sample\\Mesh\\duck.cha' XSize='1000.000000' YSize='1000.000000' "
                      L"ZSize='1000.000000' XRotate='0.000000' YRotate='0.000000' ZRotate='0.000000'>\r\n"
                      L"</Object>\r\n</ObjectCluster>\r\n</Resource>\r\n",
                      id, id) +
           kEventHead +
           sc::Format(L"<Animation Method='SetItemPos' TargetStyle='Object' TargetId='%d' Alias='Duck%d' "
                      L"AnimationId='-1' TransformX='%d.000000' TransformY='%d.000000' TransformZ='0.000000'>\r\n"
                      L"</Animation>\r\n</Event>\r\n</ResourceEvent>\r\n</SpaceInfo>",
                      id, id, x, y);
}

std::wstring Add(int id, int x, int y) {
    return sc::Format(L"<SpaceInfo>\r\n<Resource>\r\n<ObjectCluster>\r\n<Object Id='%d' Species='Duck' "
                      L"Alias='Duck%d' FileUrl='Resource\\Sample\\Mesh\\duck.cha' XPosition='%d.000000' "
                      L"YPosition='%d.000000' ZPosition='0.000000' XSize='1000.000000' YSize='1000.000000' "
                      L"ZSize='1000.000000' XRotate='0.000000' YRotate='0.000000' ZRotate='0.000000'>\r\n"
                      L"</Object>\r\n</ObjectCluster>\r\n</Resource>\r\n",
                      id, id, x, y) +
           kEventHead +
           sc::Format(L"<Animation Method='LoadItem' TargetStyle='Object' TargetId='%d' Alias='Duck%d' "
                      L"AnimationId='-1'>\r\n</Animation>\r\n</Event>\r\n</ResourceEvent>\r\n</SpaceInfo>",
                      id, id);
}

std::wstring Delete(int id) {
    return sc::Format(L"<SpaceInfo>\r\n<ResourceEvent>\r\n<Event Id='0' SourceStyle='App' Flag='ON_START' "
                      L"SourceId='-1' ParentId='0'>\r\n<Animation Method='DeleteItem' TargetStyle='Object' "
                      L"TargetId='%d' ParentId='-1' AnimationId='-1'>\r\n</Animation>\r\n</Event>\r\n"
                      L"</ResourceEvent>\r\n</SpaceInfo>",
                      id);
}

// The texts of one edit, sent in turn (kept out of line: a profile can collect this call alone).
[[gnu::noinline]] bool SendEdit(editorhost::EditorHost &host, const std::vector<std::wstring> &texts) {
    bool read = true;
    for (const std::wstring &text : texts) {
        VARIANT_BOOL load = 0;
        BSTR message = host.Control().ResetView(text.c_str(), &load);
        read = read && message && std::wstring_view(message, SysStringLen(message)) == L"SUCCESS!";
        SysFreeString(message);
    }
    return read;
}

// The timed texts of an edit, apart from what puts the space back after it (for a profile).
[[gnu::noinline]] bool SendTimedEdit(editorhost::EditorHost &host, const std::vector<std::wstring> &texts) {
    return SendEdit(host, texts);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_SpaceEditMessages(benchmark::State &state) {
    static std::map<int, double> oneDuck;
    const int ducks = static_cast<int>(state.range(0));
    const Edit edit = static_cast<Edit>(state.range(1));
    if (!Sample()->error.empty()) {
        state.SkipWithError(Sample()->error.c_str());
        return;
    }
    // One space at a time; the last one is left to the exit (the map's tables are gone by then).
    static editorhost::EditorHost *host = nullptr;
    static int opened = -1;
    if (opened != ducks) {
        delete host;
        host = new editorhost::EditorHost;
        if (!host->Ready() || host->Open(editorhost::DuckSpace(ducks, true, true)) != ducks + 1) {
            opened = -1;
            state.SkipWithError("the duck space did not open");
            return;
        }
        opened = ducks;
    }
    CSS_Space &space = *host->Space();
    const int rounds = 15;
    std::vector<double> times;
    bool read = true;
    for (auto _ : state) {
        for (int r = 0; r <= rounds; ++r) {
            const int id = 1 + (r * 7919) % ducks;
            const int x = 100 + (id * 37) % 440, y = 200 + (id * 53) % 200;
            std::vector<std::wstring> timed, after;
            if (edit == Edit::Undo) {
                timed = {Attributes(id, x, y), Place(id, x, y)};
            } else if (edit == Edit::Paste) {
                timed = {Add(ducks + 1, 320, 240), Attributes(ducks + 1, 320, 240), Place(ducks + 1, 320, 240)};
                after = {Delete(ducks + 1)};
            } else {
                timed = {Delete(id)};
                after = {Add(id, x, y), Attributes(id, x, y), Place(id, x, y)};
            }
            const auto start = std::chrono::steady_clock::now();
            read = SendTimedEdit(*host, timed) && read;
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            read = SendEdit(*host, after) && read;
            if (r > 0)
                times.push_back(seconds);
        }
    }
    if (!read || space.ObjectItems.GetSize() != ducks) {
        state.SkipWithError("an edit was refused or left the space another size");
        return;
    }
    const double median = Median(times);
    state.SetLabel(edit == Edit::Undo ? "undo" : edit == Edit::Paste ? "paste" : "delete");
    state.counters["edit_ms"] = 1000.0 * median;
    if (ducks == 1)
        oneDuck[static_cast<int>(edit)] = median;
    else if (auto it = oneDuck.find(static_cast<int>(edit)); it != oneDuck.end() && it->second > 0)
        state.counters["vs_one_duck"] = median / it->second;
}

void Args(benchmark::internal::Benchmark *b) {
    for (int ducks : {1, 10000})
        for (int edit = 0; edit <= static_cast<int>(Edit::Delete); ++edit)
            b->Args({ducks, edit});
}

} // namespace

BENCHMARK(BM_SpaceEditMessages)->Apply(Args)->Unit(benchmark::kMillisecond)->Iterations(1);
