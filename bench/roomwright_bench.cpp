// The editor's work on a large space, against the same work on a small one done 100 times: reading
// the script into the document when a space opens, deleting one item (record, engine message and
// the refreshed panel), and saving the project. Each benchmark times both in one run and reports
// ratio = large / (100 x small); a linear editor stays near 1, a quadratic walk shows as ~100.
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "CRoomwrightDlg.h"
#include "EditorMessage.h"
#include "EngineBackend.h"
#include "FormatText.h"

namespace {

// A control that keeps the last script it was given and returns it as the whole space script.
class ScriptEngine : public EngineBackend {
public:
    explicit ScriptEngine(std::wstring *script) : script_(script) {}
    void SetEvents(EngineEvents *) override {}
    std::wstring ResetView(const std::wstring &, int16_t *flag) override {
        if (flag)
            *flag = -1;
        return L"SUCCESS!";
    }
    std::wstring GetSpaceScript() override { return *script_; }
    void DestroyView() override {}
    void ClearView() override {}
    void EnableEvent(BOOL) override {}
    LRESULT SendWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void PostWindowMessage(UINT, WPARAM, LPARAM) override {}
    void MoveWindow(int, int, int, int) override {}
    void SetFrameHandler(std::function<void(const sc::FrameImage &)>) override {}
    void Pump() override {}

private:
    std::wstring *script_;
};

std::wstring Script(int items) {
    std::wstring s =
        L"<SpaceInfo><Resource StyleAlias='B' SpaceWidth='640' SpaceHeight='480'>"
        L"<Back Id='1' Alias='Stage' FileUrl='Resource\\B\\Map\\stage.cha'/>"
        L"<CharacterCluster><CharacterSpecies Alias='S'><Attr Id='1' Alias='hp'/></CharacterSpecies>";
    for (int i = 1; i <= items; ++i)
        s += FormatText(
            L"<Character Id='%d' Species='S' Alias='c%d' SpaceItem='true' FileUrl='Resource\\B\\Mesh\\m.cha' "
            L"XPosition='%d.000000' YPosition='1.000000' ZPosition='0.000000' XSize='100.000000' "
            L"YSize='100.000000' ZSize='100.000000' XRotate='0.000000' YRotate='0.000000' "
            L"ZRotate='0.000000' Show='true'><Attr Id='1' Value='5'/></Character>",
            i, i, i);
    s += L"</CharacterCluster></Resource><ResourceEvent>";
    for (int i = 1; i <= items / 10; ++i)
        s += FormatText(L"<Event Id='%d' SubId='1' SourceStyle='Character' SourceId='%d' Flag='EVENT_SHOW'>"
                        L"<Condition Flag='1' Id='1'/><Animation AnimationId='1' Method='ShowItem' "
                        L"TargetStyle='Character' TargetId='%d'/></Event>",
                        i, i, i);
    s += L"</ResourceEvent></SpaceInfo>";
    return s;
}

// One editor window with a space of `items` characters loaded.
struct Editor {
    std::wstring script;
    std::unique_ptr<CRoomwrightDlg> dlg;
    explicit Editor(int items) : script(Script(items)) {
        SetEngineControlFactory([this] { return std::make_unique<ScriptEngine>(&script); });
        dlg = std::make_unique<CRoomwrightDlg>();
        dlg->OnCreate();
        dlg->OnInitDialog();
        dlg->StartupTimer()->stop();
        dlg->StyleAlias = L"B";
        dlg->SpaceSource = L"B.tmpl";
        Open();
    }
    void Open() {
        dlg->ClearDocument();
        dlg->View().ScriptText = script;
        dlg->LoadSpaceScript(script);
    }
    void DeleteOne() {
        OwnedList<ItemRecord> &list = *dlg->SpaceItemLists[1];
        dlg->SetSelection(1, list[list.GetSize() / 2], nullptr);
        dlg->DeleteItem(true);
    }
    void Save(const std::wstring &path) {
        dlg->ProjectPath = path;
        dlg->SaveSpaceProject(L"bench", L"B.tmpl");
    }
};

void EnsureApp() {
    static QApplication *app = nullptr;
    if (app)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "roomwright_bench";
    static char *argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    SetEditorMessageHook([](const std::wstring &, const std::wstring &, UINT) { return 1; });
}

template <class F> double Seconds(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times `op` on the large editor once and on the small editor 100 times, per iteration.
template <class Op> void Compare(benchmark::State &state, Op op) {
    EnsureApp();
    QTemporaryDir dir;
    Editor large(10000), small(100);
    double largeTime = 0, smallTime = 0;
    int round = 0;
    for (auto _ : state) {
        largeTime += Seconds([&] { op(large, dir, round); });
        smallTime += Seconds([&] {
            for (int i = 0; i < 100; ++i)
                op(small, dir, round);
        });
        ++round;
    }
    state.counters["large_ms"] = 1000.0 * largeTime / round;
    state.counters["small_x100_ms"] = 1000.0 * smallTime / round;
    state.counters["ratio"] = largeTime / smallTime;
}

void BM_OpenSpace(benchmark::State &state) {
    Compare(state, [](Editor &e, QTemporaryDir &, int) { e.Open(); });
}

void BM_DeleteOneItem(benchmark::State &state) {
    Compare(state, [](Editor &e, QTemporaryDir &, int) {
        if (e.dlg->SpaceItemLists[1]->GetSize() < 10)
            e.Open();
        e.DeleteOne();
    });
}

void BM_SaveSpace(benchmark::State &state) {
    Compare(state, [](Editor &e, QTemporaryDir &dir, int) {
        e.Save(dir.filePath(QStringLiteral("space.spa")).toStdWString());
    });
}

} // namespace

BENCHMARK(BM_OpenSpace)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteOneItem)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SaveSpace)->Unit(benchmark::kMillisecond)->Iterations(3);
