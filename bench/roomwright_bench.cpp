// The editor's work on a large space, against the same work on a small one done 100 times: reading
// the script into the document when a space opens, deleting one item (record, engine message and
// the refreshed panel), and saving the project. Each benchmark times both in one run and reports
// ratio = large / (100 x small); a linear editor stays near 1, a quadratic walk shows as ~100.
//
// Opening over the real engine (registered and created by its ProgID, drawing on its headless
// device) a space of the sample's map and N Objects of the sample's duck, each with the
// start-up LoadItem event the script writer gives it, until the view has drawn the space once
// (N = 1, 100, 1,000, 10,000; the reading and the first frame timed apart, and the frames the
// engine presented while the space was read counted); and the engine's ResetView of the
// 10,000-duck script against the same script without its LoadItem events (medians of
// interleaved rounds after an untimed warm-up of each).
//
// Editing such a space over the real engine (1, 1,000 and 10,000 ducks, opened as above): a
// click on a duck (button down and up), one drag step, an edit of the item panel, its undo,
// deleting a duck and pasting a copy of one. Each edit ends when the view has been painted
// once after it; it counts the frames drawn meanwhile and times the drawing apart from the rest.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "CRoomwrightDlg.h"
#include "CStagecasterctrl1.h"
#include "ComEngine.h"
#include "ControlIds.h"
#include "EditorMessage.h"
#include "EngineBackend.h"
#include "FormatText.h"
#include "WinMessages.h"
#include "base/frame.h"
#include "duck_space.h"
#include "win/messages.h"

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
        const SpaceDocument::ItemList &list = dlg->SpaceItems(sc::vocab::ItemKind::Character);
        dlg->SetSelection(sc::vocab::ItemKind::Character, list[list.size() / 2].get(), nullptr);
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
        if (std::ssize(e.dlg->SpaceItems(sc::vocab::ItemKind::Character)) < 10)
            e.Open();
        e.DeleteOne();
    });
}

void BM_SaveSpace(benchmark::State &state) {
    Compare(state, [](Editor &e, QTemporaryDir &dir, int) {
        e.Save(dir.filePath(QStringLiteral("space.spa")).toStdWString());
    });
}

// ---- Opening over the real engine.

namespace fs = std::filesystem;

// Which items of a duck space start-up events load.
using Loads = benchspace::DuckLoads;

// The space of the sample's map and `ducks` Objects of its duck, every item loaded by a start-up
// event as the script writer writes them (or only the map, or none of them).
std::wstring DuckSpace(int ducks, Loads loads) { return benchspace::DuckSpace(ducks, true, loads); }

// The sample's assets built by scripts/sample-assets (kept between runs in the build folder),
// the engine registered in a private registry, and a folder whose Resource\Sample is the style.
struct SampleSpace {
    QTemporaryDir root;
    std::string error;
    SampleSpace() {
        const fs::path assets = benchspace::SampleAssets();
        if (assets.empty()) {
            error = "scripts/sample-assets failed";
            return;
        }
        const fs::path folder = root.path().toStdString();
        std::error_code ec;
        fs::create_directories(folder / "Resource", ec);
        fs::create_directory_symlink(assets, folder / "Resource" / "Sample", ec);
        fs::create_directories(folder / "registry", ec);
        qputenv("SC_REGISTRY_DIR", QString::fromStdString((folder / "registry").string()).toUtf8());
        if (QProcess::execute(QStringLiteral(SC_BINARY_DIR "/bin/regsvr"),
                              {QStringLiteral(SC_BINARY_DIR "/lib/libStagecaster.so")}) != 0) {
            error = "the engine cannot be registered";
            return;
        }
        fs::current_path(folder, ec);
    }
};

// The editor over the real engine control.
struct EngineEditor {
    std::unique_ptr<CRoomwrightDlg> dlg;
    int frames = 0;
    int framesWhileLoading = 0;
    // When the first frame presented after `awaitingFrame` was set reached the view.
    bool awaitingFrame = false;
    std::chrono::steady_clock::time_point firstFrameAt;
    EngineEditor() {
        SetEngineControlFactory([] { return CreateComEngine(L"STAGECASTER.StagecasterCtrl.1"); });
        dlg = std::make_unique<CRoomwrightDlg>();
        dlg->OnCreate();
        dlg->OnInitDialog();
        dlg->StartupTimer()->stop();
        dlg->show();
        QApplication::processEvents();
        dlg->StyleAlias = L"Sample";
        // Frames the engine presents are counted on their way to the view.
        CStagecasterctrl1 &control = dlg->View().Control();
        control.Backend()->SetFrameHandler([this, &control](const sc::FrameImage &frame) {
            ++frames;
            if (awaitingFrame) {
                awaitingFrame = false;
                firstFrameAt = std::chrono::steady_clock::now();
            }
            QImage image(reinterpret_cast<const uchar *>(frame.pixels.data()), frame.width, frame.height,
                         frame.width * 4, QImage::Format_ARGB32);
            control.ShowFrame(image.convertToFormat(QImage::Format_RGB32));
        });
    }
    ~EngineEditor() {
        dlg.reset();
        SetEngineControlFactory(nullptr);
    }
    bool HasEngine() { return dlg->View().Control().HasControl(); }
    // What Load Space does with the project's script, until the view shows the space: the
    // engine draws when its window is next painted, which the next pump of its messages does.
    // Returns the seconds from that pump to the first frame reaching the view, a part of the
    // opening (the same pump may run the engine's timer, which draws again), or a negative
    // number when no frame came.
    double Open(const std::wstring &script) {
        const int before = frames;
        dlg->ClearDocument();
        dlg->View().ScriptText = script;
        dlg->View().ReloadScript();
        dlg->LoadSpaceScript(script);
        framesWhileLoading = frames - before;
        awaitingFrame = true;
        const auto start = std::chrono::steady_clock::now();
        dlg->View().Control().Backend()->Pump();
        if (awaitingFrame) {
            awaitingFrame = false;
            return -1.0;
        }
        return std::chrono::duration<double>(firstFrameAt - start).count();
    }
    // The engine's ResetView of a whole script on an emptied space (the editor hands the raised
    // start-up events back as they come); `faults`, when given, counts the pages the process
    // touched for the first time meanwhile.
    double TimeResetView(const std::wstring &script, double *faults = nullptr) {
        dlg->View().Control().ClearView();
        dlg->View().ResetView(L"<SpaceInfo>\n<Resource MapShade='true' />\n</SpaceInfo>");
        const long before = MinorFaults();
        const double seconds = Seconds([&] { dlg->View().ResetView(script); });
        if (faults)
            *faults = static_cast<double>(MinorFaults() - before);
        return seconds;
    }
    static long MinorFaults() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    }
};

SampleSpace *Sample() {
    static SampleSpace *sample = nullptr;
    if (!sample)
        sample = new SampleSpace;
    return sample;
}

// The best of `rounds` openings of the space of `ducks` ducks: the whole opening and the part
// of it that drew the first frame (the rest is reading the space into the engine and the editor).
struct OpenTimes {
    double total = 1e30, draw = 0;
    bool drawn = true; // every opening showed a frame
    double Load() const { return total - draw; }
};

OpenTimes OpenTime(EngineEditor &editor, int ducks, int rounds) {
    const std::wstring script = DuckSpace(ducks, Loads::All);
    OpenTimes best;
    bool allDrawn = true;
    for (int r = 0; r < rounds; ++r) {
        double loading = 0;
        const auto start = std::chrono::steady_clock::now();
        const double drawn = editor.Open(script);
        if (drawn < 0) {
            allDrawn = false;
            continue;
        }
        // The opening ends when the first frame reaches the view.
        loading = std::chrono::duration<double>(editor.firstFrameAt - start).count();
        if (loading < best.total)
            best = OpenTimes{loading, drawn};
    }
    best.drawn = allDrawn;
    return best;
}

bool ReadyEditor(benchmark::State &state, std::unique_ptr<EngineEditor> &editor) {
    EnsureApp();
    if (!Sample()->error.empty()) {
        state.SkipWithError(Sample()->error.c_str());
        return false;
    }
    editor = std::make_unique<EngineEditor>();
    if (!editor->HasEngine()) {
        state.SkipWithError("the engine control cannot be created");
        return false;
    }
    return true;
}

constexpr int kOne = 1, kSmall = 100, kMedium = 1000, kLarge = 10000;

// Opening a space of the map and N ducks (N = 1, 100, 1,000, 10,000), each row against opening
// one duck in the same run: the whole opening, the part that reads the space (engine and editor)
// and the first frame's drawing, per item and as ratios to one duck's opening and, for 10,000,
// the per-item time against the 1,000-duck space's.
void BM_OpenRealSpace(benchmark::State &state) {
    std::unique_ptr<EngineEditor> editor;
    if (!ReadyEditor(state, editor))
        return;
    const int items = static_cast<int>(state.range(0));
    static std::map<int, OpenTimes> rows;
    OpenTimes one, many;
    for (auto _ : state) {
        one = OpenTime(*editor, 1, 3);
        many = items == 1 ? one : OpenTime(*editor, items, items >= kLarge ? 1 : 2);
    }
    if (!one.drawn || !many.drawn) {
        state.SkipWithError("an opening showed no frame");
        return;
    }
    rows[items] = many;
    state.counters["frames_while_loading"] = editor->framesWhileLoading;
    state.counters["items"] = items;
    state.counters["open_ms"] = 1000.0 * many.total;
    state.counters["load_ms"] = 1000.0 * many.Load();
    state.counters["first_frame_ms"] = 1000.0 * many.draw;
    state.counters["one_item_open_ms"] = 1000.0 * one.total;
    state.counters["one_item_load_ms"] = 1000.0 * one.Load();
    state.counters["per_item_us"] = 1e6 * many.total / items;
    state.counters["open_vs_one_item"] = many.total / one.total;
    state.counters["load_vs_one_item"] = many.Load() / one.Load();
    if (items == kLarge && rows.count(kMedium)) {
        const OpenTimes &medium = rows[kMedium];
        state.counters["per_item_vs_1000"] = (many.total / kLarge) / (medium.total / kMedium);
        state.counters["load_per_item_vs_1000"] = (many.Load() / kLarge) / (medium.Load() / kMedium);
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The engine's ResetView of the 10,000-item script against the same script without its LoadItem
// events (nothing loaded, nothing drawn), and, to show the map's part, with only the map's. Each
// is read once untimed first (the first loading of a model decodes its file), then all are timed
// in interleaved rounds; the medians, the ratio of the first two and the pages each touched first.
void BM_ResetViewLoads(benchmark::State &state) {
    std::unique_ptr<EngineEditor> editor;
    if (!ReadyEditor(state, editor))
        return;
    // The view is shown and has drawn, as the editor's is when an author opens a space: a raised
    // start-up event runs (its item loads) when the editor hands it back, not at a later frame.
    editor->Open(DuckSpace(1, Loads::All));
    if (editor->frames == 0) {
        state.SkipWithError("the view draws no frame");
        return;
    }
    const std::wstring with = DuckSpace(kLarge, Loads::All), without = DuckSpace(kLarge, Loads::None),
                       mapOnly = DuckSpace(kLarge, Loads::MapOnly);
    constexpr int kRounds = 5;
    std::vector<double> loads, plain, map, loadFaults(kRounds), plainFaults(kRounds), mapFaults(kRounds);
    for (auto _ : state) {
        for (const std::wstring *script : {&without, &with, &mapOnly})
            editor->TimeResetView(*script);
        for (int r = 0; r < kRounds; ++r) {
            plain.push_back(editor->TimeResetView(without, &plainFaults[r]));
            loads.push_back(editor->TimeResetView(with, &loadFaults[r]));
            map.push_back(editor->TimeResetView(mapOnly, &mapFaults[r]));
        }
    }
    const double withMedian = Median(loads), withoutMedian = Median(plain);
    state.counters["rounds"] = kRounds;
    state.counters["with_loads_ms"] = 1000.0 * withMedian;
    state.counters["without_ms"] = 1000.0 * withoutMedian;
    state.counters["map_only_ms"] = 1000.0 * Median(map);
    state.counters["with_loads_max_ms"] = 1000.0 * *std::max_element(loads.begin(), loads.end());
    state.counters["without_max_ms"] = 1000.0 * *std::max_element(plain.begin(), plain.end());
    state.counters["ratio"] = withMedian / withoutMedian;
    // Pages touched for the first time: memory the call took from the system rather than reused.
    state.counters["with_loads_page_faults"] = Median(loadFaults);
    state.counters["without_page_faults"] = Median(plainFaults);
    state.counters["map_only_page_faults"] = Median(mapFaults);
}

// ---- Editing over the real engine.

enum class Edit { ClickDown, ClickUp, Drag, Panel, Undo, Delete, Paste };

const char *EditName(Edit edit) {
    switch (edit) {
    case Edit::ClickDown:
        return "click_down";
    case Edit::ClickUp:
        return "click_up";
    case Edit::Drag:
        return "drag_step";
    case Edit::Panel:
        return "panel_edit";
    case Edit::Undo:
        return "undo";
    case Edit::Delete:
        return "delete";
    case Edit::Paste:
        return "paste";
    }
    return "";
}

// What one edit cost: the frames presented, the time spent drawing them and the rest.
struct EditCost {
    double total = 0, drawing = 0, call = 0;
    uint64_t frames = 0;
    double Outside() const { return total - drawing; }
};

struct SpaceEditor {
    EngineEditor editor;
    QPoint duck{-1, -1}; // a point of the view where a click selects a duck
    int lastX = 0;

    CRoomwrightDlg &Dlg() { return *editor.dlg; }
    EngineBackend &Engine() { return *Dlg().View().Control().Backend(); }
    // What the view's pump does next: the messages the edit left (the view's paint among them),
    // then the engine's timer when it is due.
    void Paint() { Engine().Pump(); }
    // The mouse as the author moves it over the view: a press first takes the focus from the
    // panel edit it was in, as a click in the view after typing in the panel does.
    void Mouse(UINT message, int x, int y) {
        QWidget &control = Dlg().View().Control();
        const QPointF at(x, y), global(control.mapToGlobal(QPoint(x, y)));
        if (message == rw::kWmLButtonDown) {
            if (QWidget *edit = Dlg().Control(rw::IDC_POSX))
                edit->setFocus(Qt::OtherFocusReason);
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&control, &press);
        } else if (message == rw::kWmLButtonUp) {
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(&control, &release);
        } else {
            QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&control, &move);
        }
    }
    void Click(QPoint at) {
        Mouse(rw::kWmLButtonDown, at.x(), at.y());
        Mouse(rw::kWmLButtonUp, at.x(), at.y());
        Paint();
    }
    // Whether a press in the view gives it the focus, as it does in the editor's window.
    bool TakesFocus() {
        Dlg().activateWindow();
        QApplication::processEvents();
        Mouse(rw::kWmLButtonDown, 5, 5);
        Mouse(rw::kWmLButtonUp, 5, 5);
        Paint();
        return Dlg().View().Control().hasFocus();
    }
    // The first point of the view whose click selects an Object, searched from the first duck's place.
    bool FindDuck() {
        for (int r = 0; r <= 120; r += 6)
            for (int dy = -r; dy <= r; dy += 6)
                for (int dx = -r; dx <= r; dx += 6) {
                    if (std::max(std::abs(dx), std::abs(dy)) != r)
                        continue;
                    const QPoint at(137 + dx, 253 + dy);
                    Click(at);
                    if (Dlg().CurrentKind() == sc::vocab::ItemKind::Object) {
                        duck = at;
                        return true;
                    }
                }
        return false;
    }
    template <class F> EditCost Time(F f) {
        const sc::DrawingTime before = sc::GetDrawingTime();
        const auto start = std::chrono::steady_clock::now();
        f();
        const double call = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const sc::DrawingTime mid = sc::GetDrawingTime();
        Paint();
        EditCost cost;
        cost.call = call - (mid.seconds - before.seconds);
        cost.total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const sc::DrawingTime after = sc::GetDrawingTime();
        cost.drawing = after.seconds - before.seconds;
        cost.frames = after.frames - before.frames;
        return cost;
    }
    // A duck of the space (not the species entry the list also holds).
    ItemRecord *Duck(int index) {
        std::vector<ItemRecord *> ducks;
        for (const auto &item : Dlg().SpaceItems(sc::vocab::ItemKind::Object))
            if (item->SpaceItem)
                ducks.push_back(item.get());
        return ducks.empty() ? nullptr : ducks[static_cast<size_t>(index) % ducks.size()];
    }
    void Select(ItemRecord *item) {
        Dlg().SetSelection(sc::vocab::ItemKind::Object, item, nullptr);
        Dlg().ShowItemPanel();
    }
    // One edit of kind `edit`, timed, with what it needs before and after it untimed, so that
    // the space keeps its items.
    EditCost Run(Edit edit, int round) {
        switch (edit) {
        case Edit::ClickDown: {
            const EditCost cost = Time([&] { Mouse(rw::kWmLButtonDown, duck.x(), duck.y()); });
            Mouse(rw::kWmLButtonUp, duck.x(), duck.y());
            Paint();
            return cost;
        }
        case Edit::ClickUp: {
            Mouse(rw::kWmLButtonDown, duck.x(), duck.y());
            Paint();
            return Time([&] { Mouse(rw::kWmLButtonUp, duck.x(), duck.y()); });
        }
        case Edit::Drag: {
            // The first step of a drag takes its start point; the second moves the item.
            Mouse(rw::kWmLButtonDown, duck.x(), duck.y());
            Mouse(rw::kWmMouseMove, duck.x() + 1, duck.y());
            Paint();
            const int dx = round % 2 ? -3 : 3;
            const EditCost cost = Time([&] { Mouse(rw::kWmMouseMove, duck.x() + 1 + dx, duck.y()); });
            Mouse(rw::kWmLButtonUp, duck.x() + 1 + dx, duck.y());
            Paint();
            return cost;
        }
        case Edit::Panel:
        case Edit::Undo: {
            Select(Duck(round * 7919));
            const auto panel = [&] {
                CRoomwrightDlg::PanelTexts &t = Dlg().Panel();
                t.PosX = FormatText(L"%g", double(TextToFloat(t.PosX) + 5.0f));
                Dlg().UpdateData(FALSE);
                Dlg().ApplyItemPanel();
            };
            if (edit == Edit::Panel) {
                const EditCost cost = Time(panel);
                Dlg().Undo();
                Paint();
                return cost;
            }
            panel();
            Paint();
            return Time([&] { Dlg().Undo(); });
        }
        case Edit::Delete: {
            Select(Duck(round * 7919));
            const EditCost cost = Time([&] { Dlg().DeleteItem(true); });
            Dlg().Undo();
            // The last duck of its species does not come back by undo: the space opens again.
            if (!Duck(0))
                editor.Open(DuckSpace(1, Loads::All));
            Paint();
            return cost;
        }
        case Edit::Paste: {
            Select(Duck(round * 7919));
            Dlg().OnCopy();
            const EditCost cost = Time([&] { Dlg().OnPaste(); });
            // The pasted copy is the selection; it goes again without an undo entry.
            Dlg().DeleteItem(false);
            Paint();
            return cost;
        }
        }
        return {};
    }
};

// Each edit on a space of N ducks: the medians over a few rounds (after one untimed) of its
// whole time, its drawing and the rest (and the part of the rest spent in the editor's call
// itself, before the view's pump), and the most frames one edit drew. The rows of N = 1
// are kept, so the 1,000 and 10,000 rows give the ratio of their time outside drawing to that
// of the same edit on one duck.
void BM_EditRealSpace(benchmark::State &state) {
    static std::map<std::pair<int, int>, double> oneDuckOutside;
    const int items = static_cast<int>(state.range(0));
    const Edit edit = static_cast<Edit>(state.range(1));
    EnsureApp();
    if (!Sample()->error.empty()) {
        state.SkipWithError(Sample()->error.c_str());
        return;
    }
    // One space at a time, kept for the edits of its row; the last one is left to the exit.
    static SpaceEditor *current = nullptr;
    static int currentItems = 0;
    if (!current || currentItems != items) {
        delete current;
        currentItems = items;
        current = new SpaceEditor;
        SpaceEditor *fresh = current;
        if (!fresh->editor.HasEngine()) {
            state.SkipWithError("the engine control cannot be created");
            return;
        }
        // The duck is found on the one-duck space, then the space of N ducks opens.
        fresh->editor.Open(DuckSpace(1, Loads::All));
        if (!fresh->TakesFocus()) {
            state.SkipWithError("the view takes no focus");
            return;
        }
        if (!fresh->FindDuck()) {
            state.SkipWithError("no click selects the duck");
            return;
        }
        if (items != 1)
            fresh->editor.Open(DuckSpace(items, Loads::All));
        fresh->Paint();
    }
    SpaceEditor &space = *current;
    const int rounds = items >= kLarge ? 3 : 7;
    std::vector<double> total, drawing, outside, call;
    uint64_t frames = 0;
    for (auto _ : state) {
        space.Run(edit, 0);
        for (int r = 1; r <= rounds; ++r) {
            const EditCost cost = space.Run(edit, r);
            total.push_back(cost.total);
            drawing.push_back(cost.drawing);
            outside.push_back(cost.Outside());
            call.push_back(cost.call);
            frames = std::max(frames, cost.frames);
        }
    }
    const double out = Median(outside);
    state.SetLabel(EditName(edit));
    state.counters["items"] = items;
    state.counters["frames_max"] = static_cast<double>(frames);
    state.counters["total_ms"] = 1000.0 * Median(total);
    state.counters["drawing_ms"] = 1000.0 * Median(drawing);
    state.counters["outside_ms"] = 1000.0 * out;
    state.counters["call_outside_ms"] = 1000.0 * Median(call);
    if (items == 1)
        oneDuckOutside[{1, static_cast<int>(edit)}] = out;
    else if (auto it = oneDuckOutside.find({1, static_cast<int>(edit)}); it != oneDuckOutside.end() && it->second > 0)
        state.counters["outside_vs_one_duck"] = out / it->second;
}

void EditArgs(benchmark::internal::Benchmark *b) {
    for (int items : {kOne, kMedium, kLarge})
        for (int edit = 0; edit <= static_cast<int>(Edit::Paste); ++edit)
            b->Args({items, edit});
}

} // namespace

BENCHMARK(BM_OpenSpace)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteOneItem)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SaveSpace)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenRealSpace)->Arg(kOne)->Arg(kSmall)->Arg(kMedium)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ResetViewLoads)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EditRealSpace)->Apply(EditArgs)->Unit(benchmark::kMillisecond)->Iterations(1);
