// The editor over the real engine control, registered and created by its ProgID through the COM
// layer as the program does: a space built from an OpenArena map and an exported character,
// saved, closed and opened again.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QListWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "CNodeSelect.h"
#include "CRoomwrightDlg.h"
#include "ComEngine.h"
#include "EditorMessage.h"
#include "map_testing/OpenArenaFixture.h"
#include "ResourceLibrary.h"
#include "SingleInstance.h"
#include "SpaceProjectFile.h"
#include "TestSupport.h"
#include "base_testing/scoped_env.h"
#include "base/strings.h"
#include "win/host.h"

using sc::vocab::ItemKind;

namespace {

namespace fs = std::filesystem;

const std::string kBoxScene = "/usr/share/assimp/models/OBJ/box.obj";

class RealEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        const fs::path library = fs::path(SC_BINARY_DIR) / "lib" / "libStagecaster.so";
        if (!fs::exists(library))
            GTEST_SKIP() << "the engine control is not built";
        maps_ = oa::PackageMaps(oa::kMapPackage);
        if (maps_.empty())
            GTEST_SKIP() << "no OpenArena maps installed";
        ASSERT_TRUE(registry_.isValid());
        registryEnv_.Set("SC_REGISTRY_DIR", registry_.path().toStdString());
        ASSERT_EQ(QProcess::execute(QStringLiteral(SC_BINARY_DIR "/bin/regsvr"),
                                    {QString::fromStdString(library.string())}),
                  0);
        tree_ = std::make_unique<oa::StyleTree>("oa");
        SetEngineControlFactory([] { return CreateComEngine(L"STAGECASTER.StagecasterCtrl.1"); });
        SetEditorMessageHook([this](const std::wstring &text, const std::wstring &, UINT) {
            messages_.push_back(text);
            return rw::kIdOk;
        });
        SetEditorFileDialogHook(
            [this](bool, const std::wstring &, const std::wstring &, const std::wstring &) { return file_; });
        dlg_ = std::make_unique<CRoomwrightDlg>();
        dlg_->OnCreate();
        dlg_->OnInitDialog();
        dlg_->StartupTimer()->stop();
        ASSERT_TRUE(dlg_->View().Control().HasControl());
        dlg_->show();
    }
    void TearDown() override {
        dlg_.reset();
        SetEngineControlFactory(nullptr);
        SetEditorMessageHook(nullptr);
        SetEditorFileDialogHook(nullptr);
        tree_.reset();
    }
    // Lets the engine's frame timer run its queued start-up events.
    void Pump(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The first map extracted into the style "oa" and offered as the Back "Arena"; the map's path.
    std::wstring OfferArena() {
        const std::string map = maps_.front();
        EXPECT_TRUE(tree_->Extract("maps/" + map + ".bsp"));
        tree_->ExtractAll("scripts/", ".shader");
        dlg_->StyleAlias = L"oa";
        dlg_->SpaceSource = L"oa.tmpl";
        dlg_->TemplateName = L"oa.tmpl";
        const std::wstring mapFile = L"bsp\\maps\\" + std::wstring(map.begin(), map.end()) + L".bsp";
        dlg_->InsertLibraryEntry(ItemKind::Back, {-1, L"Map", L"Arena", mapFile});
        return mapFile;
    }
    // The exporter's Box.cha from assimp's box, in the style's Mesh folder; false when it fails.
    bool ExportBox() {
        const fs::path mesh = fs::path(tree_->Root()) / "Resource" / "oa" / "Mesh";
        fs::create_directories(mesh);
        return QProcess::execute(QStringLiteral(SC_BINARY_DIR "/bin/rigwriter"),
                                 {QString::fromStdString(kBoxScene),
                                  QString::fromStdString((mesh / "Box.cha").string())}) == 0;
    }
    // What the document holds of the space, as one comparable text.
    std::wstring Document() {
        std::wstring out;
        for (int k = 0; k < 5; ++k)
            for (const auto &item : dlg_->SpaceItems(sc::vocab::KindOfCode(k)))
                out += std::to_wstring(k) + L":" + std::to_wstring(item->Id) + L":" + item->Alias + L":" +
                       item->Species + L":" + item->FileUrl + L":" + std::to_wstring(item->XPosition) + L":" +
                       std::to_wstring(item->YPosition) + L":" + std::to_wstring(item->SpaceItem) + L";";
        for (int k = 0; k < 4; ++k)
            for (const auto &item : *dlg_->ExplorerLists[k])
                out += L"e" + std::to_wstring(k) + L":" + item->Alias + L":" + item->FileUrl + L";";
        return out;
    }

    QTemporaryDir registry_;
    // Given back when the test ends, after the window and before the folder go.
    sc::testing::ScopedEnv registryEnv_;
    std::vector<std::string> maps_;
    std::unique_ptr<oa::StyleTree> tree_;
    std::unique_ptr<CRoomwrightDlg> dlg_;
    std::vector<std::wstring> messages_;
    std::wstring file_;
    // The sample's style in the test's folder, made the current style; false when its assets
    // cannot be built here.
    bool UseSampleStyle();
    // The start folder as scripts/editor makes it and its sample project opened as the author
    // opens it; false when the sample's assets cannot be built here.
    bool OpenTheSampleProject();
};

// The editor's one-shot start-up event (Id 0) stays in the engine until the engine's queue has
// run empty, so whether a script still lists it depends on timing: it is left out of comparisons.
std::wstring WithoutStartupEvent(std::wstring script) {
    const size_t start = script.find(L"<Event Id='0' ");
    if (start == std::wstring::npos)
        return script;
    const size_t end = script.find(L"</Event>", start);
    if (end == std::wstring::npos)
        return script;
    return script.erase(start, end + 8 - start);
}

// Pixels that are not the grey the engine clears an edit frame with; the share of the frame.
double DrawnShare(const QImage &frame) {
    int drawn = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            drawn += (frame.pixel(x, y) & 0xFFFFFF) != 0xB4B4B4;
    return frame.isNull() ? 0.0 : double(drawn) / (frame.width() * frame.height());
}

std::set<QRgb> Colours(const QImage &frame) {
    std::set<QRgb> colours;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            colours.insert(frame.pixel(x, y));
    return colours;
}


} // namespace

TEST_F(RealEngineTest, BuiltSpaceSavesAndReopensToTheSameScriptAndDocument) {
    const std::string map = maps_.front();
    ASSERT_TRUE(tree_->Extract("maps/" + map + ".bsp"));
    tree_->ExtractAll("scripts/", ".shader");
    // The character: a mesh exported by the exporter into the style's Mesh folder.
    if (!fs::exists(kBoxScene))
        GTEST_SKIP() << "no scene to export";
    ASSERT_TRUE(ExportBox());

    dlg_->StyleAlias = L"oa";
    dlg_->SpaceSource = L"oa.tmpl";
    dlg_->TemplateName = L"oa.tmpl";
    const std::wstring mapFile = L"bsp\\maps\\" + std::wstring(map.begin(), map.end()) + L".bsp";
    dlg_->InsertLibraryEntry(ItemKind::Back, {-1, L"Map", L"Arena", mapFile});
    dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Box", L"Box.cha"});
    for (QTreeWidgetItem *node :
         std::vector<QTreeWidgetItem *>{dlg_->CategoryNode(ItemKind::Back)->child(0),
                                        dlg_->CategoryNode(ItemKind::Character)->child(0)}) {
        dlg_->Tree()->setCurrentItem(node);
        dlg_->OnTreeDblClk();
        Pump(1500);
    }
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Back)), 1);
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Character)), 2); // the hidden species entry and the Box
    const std::wstring script = dlg_->View().Control().GetSpaceScript();
    EXPECT_NE(script.find(L"Alias='Box'"), std::wstring::npos);
    EXPECT_NE(script.find(mapFile), std::wstring::npos);

    // Saved and opened again: the engine has placed and loaded everything by then. A second
    // save and reopen must give the same script and the same document.
    const auto saveCloseOpen = [this](const std::string &name) {
        file_ = sc::Utf8ToWide(tree_->Root() + "/" + name);
        dlg_->OnSaveSpaceAs();
        EXPECT_FALSE(dlg_->Modified);
        dlg_->OnCloseSpace();
        EXPECT_EQ(dlg_->View().Control().GetSpaceScript().find(L"Alias='Box'"), std::wstring::npos);
        EXPECT_TRUE(dlg_->SpaceItems(ItemKind::Character).empty());
        dlg_->StyleAlias = L"oa";
        dlg_->OnLoadSpace();
        Pump(3000);
        EXPECT_EQ(dlg_->ProjectPath, file_);
    };
    saveCloseOpen("first.spa");
    const std::wstring reopened = WithoutStartupEvent(dlg_->View().Control().GetSpaceScript());
    EXPECT_NE(reopened.find(L"Alias='Box'"), std::wstring::npos);
    EXPECT_NE(reopened.find(L"MapType='BSP_VER3'"), std::wstring::npos); // the map loaded
    const std::wstring document = Document();
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Character)), 2);
    saveCloseOpen("second.spa");
    const std::wstring again = WithoutStartupEvent(dlg_->View().Control().GetSpaceScript());
    size_t at = 0;
    while (at < again.size() && at < reopened.size() && again[at] == reopened[at])
        ++at;
    EXPECT_EQ(again, reopened) << "first difference: "
                               << sc::WideToUtf8(reopened.substr(at > 80 ? at - 80 : 0, 240))
                               << "\n    versus: "
                               << sc::WideToUtf8(again.substr(at > 80 ? at - 80 : 0, 240));
    EXPECT_EQ(Document(), document);
    EXPECT_TRUE(messages_.empty()) << std::string(messages_[0].begin(), messages_[0].end());

    // What the view shows; whether it shows the map depends on the renderer's world drawing.
    const QImage frame = dlg_->View().Control().Picture();
    ASSERT_FALSE(frame.isNull());
    EXPECT_GT(frame.width(), 0);
    frame.save(QString::fromStdString(tree_->Root() + "/view.png"));
}

// A project whose space is larger than the engine takes is not opened: the author is told, the
// open space and its document stay as they were (in the engine too), and neither project file is
// written over with what the engine did not take.
TEST_F(RealEngineTest, ASpaceTooLargeForTheEngineIsNotOpenedAndNothingIsSavedOverIt) {
    OfferArena();
    dlg_->Tree()->setCurrentItem(dlg_->CategoryNode(ItemKind::Back)->child(0));
    dlg_->OnTreeDblClk();
    Pump(1500);
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Back)), 1);
    const std::string small = tree_->Root() + "/small.spa";
    file_ = sc::Utf8ToWide(small);
    dlg_->OnSaveSpaceAs();
    ASSERT_FALSE(dlg_->Modified);
    const auto bytes = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string smallBytes = bytes(small);
    ASSERT_FALSE(smallBytes.empty());
    const std::wstring document = Document();
    // The engine's space given back is read from its own script, whose start-up event loads the
    // map as a reopened project does: whether the map is loaded yet is left out.
    const auto engineSpace = [this] {
        std::wstring script = WithoutStartupEvent(dlg_->View().Control().GetSpaceScript());
        const size_t at = script.find(L"MapType='BSP_VER3'");
        return at == std::wstring::npos ? script : script.replace(at, 18, L"MapType=''");
    };
    const std::wstring engineScript = engineSpace();

    struct Case {
        const char *name;
        std::wstring script;
        std::wstring answer; // how the engine's answer in the author's message begins
    };
    // A Back and 100,000 Objects: one item more than the engine's space may hold.
    std::wstring items = L"<SpaceInfo><Resource StyleAlias='oa'><Back Id='1' Alias='Arena'/><ObjectCluster>";
    for (int id = 1; id <= 100000; ++id)
        items += L"<Object Id='" + std::to_wstring(id) + L"' Alias='Duck'/>";
    items += L"</ObjectCluster></Resource></SpaceInfo>";
    // A Back and 1,100 Objects of a species of 2,000 attributes, 300 K characters: each Object
    // writes its own copy of the attributes, so the engine would write about 73 M characters,
    // more than it reads.
    std::wstring copies = L"<SpaceInfo><Resource StyleAlias='oa'><Back Id='1' Alias='Arena'/><ObjectCluster>"
                          L"<ObjectSpecies Alias='Duck'>";
    for (int id = 1; id <= 2000; ++id)
        copies += L"<Attr Id='" + std::to_wstring(id) + L"' Alias='a' InitValue='0' MinValue='0' MaxValue='9'/>";
    copies += L"</ObjectSpecies>";
    for (int id = 1; id <= 1100; ++id)
        copies += L"<Object Id='" + std::to_wstring(id) + L"' Species='Duck' Alias='Duck'/>";
    copies += L"</ObjectCluster></Resource></SpaceInfo>";
    const std::vector<Case> cases = {
        {"one item more than the engine's space may hold", items, L"SCRIPT TOO LARGE! (100001 items, at most 100000)"},
        {"a script the engine would write longer than it reads", copies, L"SCRIPT TOO LARGE! ("},
    };
    std::vector<std::string> refused;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string large = tree_->Root() + "/large" + std::to_string(refused.size()) + ".spa";
        std::vector<std::unique_ptr<ItemRecord>> none[4];
        const std::vector<std::unique_ptr<ItemRecord>> *sections[4] = {&none[0], &none[1], &none[2], &none[3]};
        ASSERT_TRUE(WriteSpaceProjectFile(sc::Utf8ToWide(large), L"large", L"oa.tmpl", L"", sections, c.script));
        refused.push_back(bytes(large));

        messages_.clear();
        file_ = sc::Utf8ToWide(large);
        dlg_->OnLoadSpace();
        Pump(500);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].rfind(file_ + L" is too large for the engine and was not loaded!\n" + c.answer, 0), 0u)
            << sc::WideToUtf8(messages_[0]);
        EXPECT_EQ(dlg_->ProjectPath, sc::Utf8ToWide(small));
        EXPECT_TRUE(Document() == document);
        EXPECT_EQ(engineSpace(), engineScript);
        EXPECT_EQ(bytes(small), smallBytes);
    }

    // Save writes the open project, never one that was refused.
    dlg_->OnSaveSpace();
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(bytes(tree_->Root() + "/large" + std::to_string(i) + ".spa"), refused[i]);
    SpaceProjectData saved;
    ASSERT_EQ(ReadSpaceProjectFile(sc::Utf8ToWide(small), saved), ProjectReadResult::Ok);
    EXPECT_NE(saved.Script.find(L"MapType='BSP_VER3'"), std::wstring::npos);
}

TEST_F(RealEngineTest, AnActionSetInTheEditorIsKeptByTheEngineAndFiresInRunMode) {
    OfferArena();
    dlg_->Tree()->setCurrentItem(dlg_->CategoryNode(ItemKind::Back)->child(0));
    dlg_->OnTreeDblClk();
    Pump(1500);
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Back)), 1);
    dlg_->View().ScriptText = dlg_->View().Control().GetSpaceScript();

    // ON_START of the App, one Action with one Animation on the Back.
    dlg_->SetSelection(ItemKind::None, nullptr, nullptr);
    dlg_->FillEventList(-1);
    auto *events = dlg_->ControlAs<QListWidget>(rw::IDC_EVENT_LIST);
    ASSERT_EQ(events->item(0)->text(), QStringLiteral("ON_START"));
    events->setCurrentRow(0);
    dlg_->OnAction();
    CEffectDlg &editor = dlg_->ActionEditor();
    ASSERT_TRUE(editor.isVisible());
    auto *commands = editor.ControlAs<QListWidget>(1016);
    const auto found = commands->findItems(QStringLiteral("ShowFrameTime"), Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty());
    commands->setCurrentItem(found[0]);
    emit commands->itemClicked(found[0]);
    editor.OnSet();
    editor.OnClose();
    EXPECT_TRUE(messages_.empty()) << sc::WideToUtf8(messages_.empty() ? L"" : messages_[0]);
    EXPECT_EQ(events->item(0)->text(), QStringLiteral("[ON_START]"));
    const std::wstring script = dlg_->View().Control().GetSpaceScript();
    EXPECT_NE(script.find(L"Id='1'"), std::wstring::npos);
    EXPECT_NE(script.find(L"ShowFrameTime"), std::wstring::npos);

    // A species message the engine reads: its script then holds the renumbered attributes.
    SpeciesInfo species;
    for (int id : {4, 7}) {
        auto *attr = new SpeciesAttr;
        attr->Id = id;
        attr->Alias = id == 4 ? L"Hit & Run" : L"Speed";
        species.Attrs.emplace_back(attr);
    }
    dlg_->SendSpeciesAttributes(ItemKind::Character, L"Hero", &species);
    EXPECT_TRUE(messages_.empty());
    const std::wstring withSpecies = dlg_->View().Control().GetSpaceScript();
    EXPECT_NE(withSpecies.find(L"Hit &amp; Run"), std::wstring::npos);
    ASSERT_EQ(std::ssize(*dlg_->SpeciesSets[0]), 1);
    EXPECT_EQ(RecordAt(*dlg_->SpeciesSets[0], 0)->Attrs[1]->Id, 2);

    // Run mode: the engine raises ON_START, the editor hands it back and logs it.
    auto *execute = dlg_->ControlAs<QAbstractButton>(rw::IDC_EXECUTE);
    execute->click();
    ASSERT_TRUE(dlg_->IsRunMode());
    EXPECT_FALSE(dlg_->Control(rw::IDC_ACTION_BUTTON)->isEnabled());
    Pump(1500);
    const QStringList lines = dlg_->EventInfo().Lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Event : [ON_START],  SubEvent : [1],  Animation : [")))
        << lines[0].toStdString();
    execute->click();
    EXPECT_FALSE(dlg_->IsRunMode());
    EXPECT_TRUE(dlg_->Control(rw::IDC_ACTION_BUTTON)->isEnabled());
    // The engine's script from before play comes back with the Action.
    EXPECT_NE(dlg_->View().Control().GetSpaceScript().find(L"ShowFrameTime"), std::wstring::npos);
}

TEST_F(RealEngineTest, TheDialogAttributeEditorPatchesTheEnginesDialog) {
    OfferArena();
    // The Back, a Dialog from the explorer, then a button into it.
    for (QTreeWidgetItem *node :
         std::vector<QTreeWidgetItem *>{dlg_->CategoryNode(ItemKind::Back)->child(0), dlg_->DialogItemNode(),
                                        dlg_->CtrlItemNode()->child(2)}) {
        dlg_->Tree()->setCurrentItem(node);
        dlg_->OnTreeDblClk();
        Pump(500);
    }
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Dialog)), 1);
    ItemRecord *dialog = RecordAt(dlg_->SpaceItems(ItemKind::Dialog), 0);
    ASSERT_EQ(std::ssize(dialog->Ctrls), 1);
    ASSERT_EQ(dlg_->SelectedCtrl(), dialog->Ctrls[0].get());
    dialog->Ctrls[0]->Alias = L"Tom's & Co";

    dlg_->ControlAs<QAbstractButton>(rw::IDC_MORE_INFO)->click();
    CAttributeDlg &editor = dlg_->DialogAttributes();
    ASSERT_TRUE(editor.isVisible());
    auto *alpha = editor.ControlAs<QLineEdit>(1236);
    alpha->selectAll();
    QTest::keyClicks(alpha, QStringLiteral("120"));
    auto *elements = editor.ControlAs<QComboBox>(1255);
    elements->setCurrentIndex(1);
    emit elements->activated(1);
    QTest::mouseClick(editor.ControlAs<QCheckBox>(1256), Qt::LeftButton);
    auto *right = editor.ControlAs<QLineEdit>(1136);
    right->selectAll();
    QTest::keyClicks(right, QStringLiteral("60"));
    editor.ControlAs<QAbstractButton>(1240)->click();
    Pump(200);

    const std::wstring script = dlg_->View().Control().GetSpaceScript();
    const size_t at = script.find(L"<Dialog Id='" + std::to_wstring(dialog->Id) + L"'");
    ASSERT_NE(at, std::wstring::npos) << sc::WideToUtf8(script);
    const std::wstring written = script.substr(at, script.find(L"</Dialog>", at) - at);
    EXPECT_NE(written.find(L"Alpha='120'"), std::wstring::npos) << sc::WideToUtf8(written);
    EXPECT_NE(written.find(L"Alias='Tom&apos;s &amp; Co'"), std::wstring::npos) << sc::WideToUtf8(written);
    EXPECT_NE(
        written.find(L"<SkinMap Id='1' UseFlag='true' Top='0' Left='0' Bottom='0' Right='60'></SkinMap>"),
        std::wstring::npos)
        << sc::WideToUtf8(written);
    EXPECT_TRUE(messages_.empty()) << sc::WideToUtf8(messages_.empty() ? L"" : messages_[0]);
}

// The library window's preview runs in an engine control of its own: with a map chosen it draws
// the map, so its frame is not one flat colour.
TEST_F(RealEngineTest, TheLibraryPreviewDrawsTheChosenMap) {
    const std::string map = maps_.front();
    ASSERT_TRUE(tree_->Extract("maps/" + map + ".bsp"));
    tree_->ExtractAll("scripts/", ".shader");
    std::ifstream bsp(tree_->BspFolder() + "/maps/" + map + ".bsp", std::ios::binary);
    tree_->ExtractImages(oa::MapImageStems(std::string(std::istreambuf_iterator<char>(bsp), {})));
    dlg_->StyleAlias = L"oa";

    // The library as the author's add dialog leaves it: the map under the name it offers.
    const std::vector<std::wstring> choices = rw::LibraryFileChoices(0, L"oa");
    ASSERT_FALSE(choices.empty());
    rw::ResourceLibrary library;
    library.Lists[0].emplace_back(new LibraryEntry{-1, L"Map", L"Arena", choices[0]});
    ASSERT_TRUE(rw::WriteLibraryFile(L"oa.lib", library));
    dlg_->NewProject().LibraryPath = L"oa.lib";

    dlg_->OnResourceWindow(); // selects the first map, which starts the preview
    CLibraryDlg &window = dlg_->LibraryWindow();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.Paths().Map, L"Resource\\oa\\Map\\" + choices[0]);
    CStagecasterctrl1 &control = window.Preview().Control();
    ASSERT_TRUE(control.HasControl());
    ASSERT_TRUE(control.isVisible());
    Pump(3000);

    EXPECT_NE(control.GetSpaceScript().find(L"MapType='BSP_VER3'"), std::wstring::npos)
        << sc::WideToUtf8(control.GetSpaceScript());
    const QImage frame = control.Picture();
    ASSERT_FALSE(frame.isNull());
    const QString shots = QString::fromUtf8(qgetenv("RW_SHOTS"));
    if (!shots.isEmpty())
        frame.save(QDir(shots).filePath(QStringLiteral("preview.png")));
    EXPECT_GT(Colours(frame).size(), 16u) << frame.width() << "x" << frame.height();
    EXPECT_TRUE(messages_.empty()) << sc::WideToUtf8(messages_.empty() ? L"" : messages_[0]);
}

TEST(RealEngineTestEnvironment, TheRegistryFolderIsGivenBack) {
    EnsureApp(); // the process's own set-up, made once before any test
    sc::testing::ExpectFixtureKeepsEnvironment<RealEngineTest>({"SC_REGISTRY_DIR"});
}

namespace {

// The sample's style (the map, the hero and the duck that scripts/sample-assets builds) in the
// test's folder as Resource/Sample; false when the assets cannot be built here.
bool CopySampleStyle(const fs::path &root) {
    const fs::path assets = fs::path(SC_BINARY_DIR) / "sample-assets";
    if (QProcess::execute(QStringLiteral("flock"), {QString::fromStdString(assets.string() + ".lock"),
                                                    QStringLiteral(SC_SOURCE_DIR "/scripts/sample-assets"),
                                                    QStringLiteral(SC_BINARY_DIR "/bin/rigwriter"),
                                                    QString::fromStdString(assets.string())}) != 0)
        return false;
    const fs::path style = root / "Resource" / "Sample";
    fs::create_directories(style);
    fs::copy(assets, style, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return fs::exists(style / "Mesh" / "duck.cha");
}

bool RealEngineTest::UseSampleStyle() {
    if (!CopySampleStyle(tree_->Root()))
        return false;
    dlg_->StyleAlias = L"Sample";
    dlg_->SpaceSource = L"Sample.tmpl";
    dlg_->TemplateName = L"Sample.tmpl";
    return true;
}

// Pixels of the duck's yellow.
int YellowPixels(const QImage &frame) {
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            n += c.red() > 170 && c.green() > 140 && c.blue() < 90;
        }
    return n;
}

// The frames compared below the frame-rate text of the top rows, which shows each frame's own
// time; the number of pixels that differ.
int DifferentPixels(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 40; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

// The sample's map, hero and duck placed in the editor, saved, closed and opened again: the
// engine holds the same script and the view shows the same frame as before saving, and again
// after a second round trip. Run mode then draws what the engine's view check lets through.
TEST_F(RealEngineTest, TheSampleSpaceOpensAgainAsItWasSaved) {
    if (!UseSampleStyle())
        GTEST_SKIP() << "the sample's assets cannot be built here";
    const std::vector<std::wstring> maps = rw::LibraryFileChoices(0, L"Sample");
    ASSERT_FALSE(maps.empty());
    EXPECT_EQ(maps[0], L"\\bsp\\maps\\am_underworks.bsp"); // the add dialog's name for the map
    dlg_->InsertLibraryEntry(ItemKind::Back, {-1, L"Map", L"Underworks", maps[0]});
    dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Hero", L"hero.cha"});
    dlg_->InsertLibraryEntry(ItemKind::Object, {-1, L"Mesh", L"Duck", L"duck.cha"});
    Pump(500); // the view is shown and runs its frames
    for (QTreeWidgetItem *node : std::vector<QTreeWidgetItem *>{
             dlg_->CategoryNode(ItemKind::Back)->child(0), dlg_->CategoryNode(ItemKind::Character)->child(0),
             dlg_->CategoryNode(ItemKind::Object)->child(0)}) {
        dlg_->Tree()->setCurrentItem(node);
        dlg_->OnTreeDblClk();
        Pump(1000);
    }
    CStagecasterctrl1 &view = dlg_->View().Control();
    // The kind combo on "Object" selects the duck's hidden species entry, which draws nothing:
    // no item is shown as the selected wire frame.
    const auto selectObjects = [&] {
        dlg_->SetComboSelection(rw::IDC_KIND_COMBO, 3);
        dlg_->OnTypeSelChange();
        Pump(1000);
    };
    selectObjects();
    const std::wstring built = WithoutStartupEvent(view.GetSpaceScript());
    ASSERT_NE(built.find(L"MapType='BSP_VER3'"), std::wstring::npos) << sc::WideToUtf8(built);
    EXPECT_NE(built.find(L"SpaceWidth='795' SpaceHeight='530'"), std::wstring::npos);
    const QImage before = view.Picture();
    ASSERT_FALSE(before.isNull());
    EXPECT_EQ(before.size(), QSize(795, 530));
    EXPECT_GT(YellowPixels(before), 10) << "the duck is drawn";

    const auto saveCloseOpen = [&](const std::string &name) {
        file_ = sc::Utf8ToWide(tree_->Root() + "/" + name);
        dlg_->OnSaveSpaceAs();
        dlg_->OnCloseSpace();
        dlg_->StyleAlias = L"Sample";
        dlg_->OnLoadSpace();
        Pump(2000);
        EXPECT_EQ(dlg_->ProjectPath, file_);
        selectObjects();
    };
    saveCloseOpen("first.spa");
    const std::wstring reopened = WithoutStartupEvent(view.GetSpaceScript());
    const QImage again = view.Picture();
    EXPECT_EQ(DifferentPixels(before, again), 0);
    if (const QString shots = QString::fromUtf8(qgetenv("RW_SHOTS")); !shots.isEmpty()) {
        before.save(QDir(shots).filePath(QStringLiteral("sample-saved.png")));
        again.save(QDir(shots).filePath(QStringLiteral("sample-reopened.png")));
    }
    // Only the hidden species entry's position, which the editor keeps as -1 until it reads it
    // back as the engine wrote it, may differ after the first round trip: the Back and the
    // placed items come back as they were.
    for (const wchar_t *element : {L"<Back ", L"<Character Id='2'", L"<Object Id='2'"}) {
        const size_t at = built.find(element);
        ASSERT_NE(at, std::wstring::npos) << sc::WideToUtf8(element);
        const std::wstring line = built.substr(at, built.find(L'>', at) - at);
        EXPECT_NE(reopened.find(line), std::wstring::npos) << sc::WideToUtf8(line);
    }
    saveCloseOpen("second.spa");
    EXPECT_EQ(WithoutStartupEvent(view.GetSpaceScript()), reopened);
    EXPECT_EQ(DifferentPixels(before, view.Picture()), 0);

    // Run mode: the duck stands behind the map's wall as the map's view origin sees it, and the
    // engine's view check hides such items in play mode; without the check it is drawn.
    auto *execute = dlg_->ControlAs<QAbstractButton>(rw::IDC_EXECUTE);
    const auto runFrame = [&] {
        execute->click();
        EXPECT_TRUE(dlg_->IsRunMode());
        Pump(1500);
        const QImage frame = view.Picture();
        execute->click();
        Pump(1500);
        EXPECT_FALSE(dlg_->IsRunMode());
        EXPECT_GT(YellowPixels(view.Picture()), 10) << "edit mode shows the duck again";
        return frame;
    };
    EXPECT_EQ(YellowPixels(runFrame()), 0);
    dlg_->View().ResetView(L"<SpaceInfo><Resource CheckViewState='false'></Resource></SpaceInfo>");
    EXPECT_GT(YellowPixels(runFrame()), 10);
    EXPECT_TRUE(messages_.empty()) << sc::WideToUtf8(messages_.empty() ? L"" : messages_[0]);
}

// The engine draws an edit when its control's window is next painted, which the window layer
// does only for a shown window: the view shows the control with itself and hides it with itself.
TEST_F(RealEngineTest, AnEditIsDrawnAtTheNextPaintOfTheShownViewOnly) {
    Pump(500); // the view is shown and has drawn
    CStagecasterctrl1 &view = dlg_->View().Control();
    int frames = 0;
    view.Backend()->SetFrameHandler([&](const sc::FrameImage &) { ++frames; });
    const std::wstring edit = L"<SpaceInfo>\n<Resource MapShade='true' />\n</SpaceInfo>";
    dlg_->View().ResetView(edit);
    sc::win::PumpMessages(); // messages only: the engine's frame timer does not run
    EXPECT_EQ(frames, 1) << "the shown view paints the waiting frame";
    sc::win::PumpMessages();
    EXPECT_EQ(frames, 1) << "a drawn frame is not drawn again";

    dlg_->View().hide();
    dlg_->View().ResetView(edit);
    sc::win::PumpMessages();
    EXPECT_EQ(frames, 1) << "a hidden view does not paint";
    dlg_->View().show();
    sc::win::PumpMessages();
    EXPECT_EQ(frames, 2) << "shown again, the view paints the frame that waited";
}

namespace {

// The author builds a space with a character, makes it the current one from the action editor
// (ActorLoad at the start), lets the up key walk it, and plays: holding the up key moves the view
// while the character stays. Loading from the explorer instead asks once which item to make.
TEST_F(RealEngineTest, AnAuthorMakesTheCurrentCharacterInTheActionEditorAndWalksIt) {
    OfferArena();
    if (!fs::exists(kBoxScene))
        GTEST_SKIP() << "no scene to export";
    ASSERT_TRUE(ExportBox());
    dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Hero", L"Box.cha"});
    for (QTreeWidgetItem *node :
         std::vector<QTreeWidgetItem *>{dlg_->CategoryNode(ItemKind::Back)->child(0),
                                        dlg_->CategoryNode(ItemKind::Character)->child(0)}) {
        dlg_->Tree()->setCurrentItem(node);
        dlg_->OnTreeDblClk();
        Pump(1500);
    }
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Character)), 2); // the hidden species entry and the Hero
    // The map stands upright, the view 40 above a spawn point of the map.
    ASSERT_EQ(maps_.front(), "am_underworks");
    dlg_->View().Control().ResetView(L"<SpaceInfo><Resource><Back Id='1' XPosition='-1856' YPosition='604' "
                                     L"ZPosition='1408' XRotate='-90'/></Resource></SpaceInfo>",
                                     nullptr);
    dlg_->View().ScriptText = dlg_->View().Control().GetSpaceScript();

    auto *events = dlg_->ControlAs<QListWidget>(rw::IDC_EVENT_LIST);
    auto *keys = dlg_->ControlAs<QComboBox>(rw::IDC_KEY_COMBO);
    CEffectDlg &editor = dlg_->ActionEditor();
    const auto choose = [&](int id, const QString &text) {
        auto *list = editor.ControlAs<QListWidget>(id);
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->setCurrentItem(found[0]);
        emit list->itemClicked(found[0]);
    };
    // One App Action: the event name (and key), then the target kind, command, data type and step.
    const auto setAction = [&](const QString &name, const QString &key, const QString &method,
                               const QString &dataType, const QString &step) {
        dlg_->SetSelection(ItemKind::None, nullptr, nullptr);
        dlg_->FillEventList(-1);
        for (int i = 0; i < events->count(); ++i)
            if (QString(events->item(i)->text()).remove('[').remove(']') == name)
                events->setCurrentRow(i);
        if (!key.isEmpty()) {
            keys->setCurrentIndex(keys->findText(key));
            emit keys->activated(keys->currentIndex());
        }
        dlg_->OnAction();
        ASSERT_TRUE(editor.isVisible());
        choose(1025, QStringLiteral("Character"));
        choose(1016, method);
        if (!dataType.isEmpty())
            choose(1251, dataType);
        if (!step.isEmpty()) {
            auto *edit = editor.ControlAs<QLineEdit>(1203);
            edit->clear();
            QTest::keyClicks(edit, step);
        }
        editor.OnSet();
        editor.OnClose();
    };
    setAction(QStringLiteral("ON_START"), QString(), QStringLiteral("ActorLoad"), QString(), QString());
    setAction(QStringLiteral("ON_KEYDOWN"), QStringLiteral("VK_UP"), QStringLiteral("ActorWalkForward"), QString(),
              QStringLiteral("-20"));
    EXPECT_TRUE(messages_.empty()) << sc::WideToUtf8(messages_.empty() ? L"" : messages_[0]);
    const std::wstring script = dlg_->View().Control().GetSpaceScript();
    EXPECT_NE(script.find(L"Method='ActorLoad' TargetStyle='Character' TargetId='2'"), std::wstring::npos)
        << sc::WideToUtf8(script);
    EXPECT_NE(script.find(L"MainParam='-20'"), std::wstring::npos) << "the step keeps its sign";

    // In run mode every target request of the engine is answered with a new item's alias.
    int asked = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<CNodeSelect *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        ++asked;
        dialog->AliasEdit()->setText(QStringLiteral("Guest"));
        QTest::keyClick(dialog->AliasEdit(), Qt::Key_Return);
    });
    answer.start(20);
    const auto characters = [this] {
        const std::wstring played = dlg_->View().Control().GetSpaceScript();
        int n = 0;
        for (size_t at = played.find(L"<Character "); at != std::wstring::npos;
             at = played.find(L"<Character ", at + 1))
            n += played.compare(played.find(L"SpaceItem=", at), 16, L"SpaceItem='true'") == 0;
        return n;
    };
    auto *execute = dlg_->ControlAs<QAbstractButton>(rw::IDC_EXECUTE);
    execute->click();
    ASSERT_TRUE(dlg_->IsRunMode());
    Pump(3000);
    EXPECT_EQ(asked, 0) << "the space's own character needs no answer";
    const QImage before = dlg_->View().Control().Picture();
    ASSERT_FALSE(before.isNull());

    // The up key held down walks the current character: the view moves along the map.
    QWidget *view = &dlg_->View().Control();
    view->setFocus();
    for (int i = 0; i < 10; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(view, &press);
        Pump(100);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    Pump(1000);
    const QImage after = dlg_->View().Control().Picture();
    EXPECT_NE(after, before) << "the view moved";
    const QStringList lines = dlg_->EventInfo().Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString &l) { return l.startsWith(QStringLiteral("Event : [ON_KEYDOWN]")); }))
        << lines.join('\n').toStdString();
    EXPECT_EQ(characters(), 1) << "the character stays";
    execute->click();
    EXPECT_FALSE(dlg_->IsRunMode());

    // Loaded from the explorer, the character is a new item the author names once.
    setAction(QStringLiteral("ON_START"), QString(), QStringLiteral("ActorLoad"), QStringLiteral("ExplorerItem"),
              QString());
    execute->click();
    ASSERT_TRUE(dlg_->IsRunMode());
    Pump(3000);
    EXPECT_EQ(asked, 1) << "the load is asked for once";
    EXPECT_EQ(characters(), 2) << "the named character is made and stays";
    answer.stop();
    execute->click();
    EXPECT_FALSE(dlg_->IsRunMode());
}

} // namespace

// A project opens with its Back selected: the view shows the map, the selection drawn on it.
// With the map's file gone the author is told its name, and the document keeps the Back.
TEST_F(RealEngineTest, AnOpenedProjectShowsItsMapAndAMissingMapIsNamed) {
    if (!UseSampleStyle())
        GTEST_SKIP() << "the sample's assets cannot be built here";
    const std::wstring mapFile = L"\\bsp\\maps\\am_underworks.bsp";
    dlg_->InsertLibraryEntry(ItemKind::Back, {-1, L"Map", L"Underworks", mapFile});
    Pump(500);
    dlg_->Tree()->setCurrentItem(dlg_->CategoryNode(ItemKind::Back)->child(0));
    dlg_->OnTreeDblClk();
    Pump(1000);
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Back)), 1);
    file_ = sc::Utf8ToWide(tree_->Root() + "/map.spa");
    dlg_->OnSaveSpaceAs();
    CStagecasterctrl1 &view = dlg_->View().Control();
    const auto open = [&] {
        dlg_->OnCloseSpace();
        dlg_->StyleAlias = L"Sample";
        dlg_->OnLoadSpace();
        Pump(2000);
        EXPECT_EQ(dlg_->ProjectPath, file_);
    };
    open();
    EXPECT_EQ(dlg_->SelectedItem(), RecordAt(dlg_->SpaceItems(ItemKind::Back), 0)) << "the Back is selected";
    const QImage frame = view.Picture();
    ASSERT_FALSE(frame.isNull());
    if (const QString shots = QString::fromUtf8(qgetenv("RW_SHOTS")); !shots.isEmpty())
        frame.save(QDir(shots).filePath(QStringLiteral("opened-map.png")));
    EXPECT_GT(DrawnShare(frame), 0.9) << "the map covers the grey clear";
    EXPECT_GT(Colours(frame).size(), 5000u);
    EXPECT_TRUE(messages_.empty()) << sc::WideToUtf8(messages_.empty() ? L"" : messages_[0]);

    const std::wstring document = Document();
    sc::win::TakeMessageBoxes();
    const fs::path map = fs::path(tree_->Root()) / "Resource" / "Sample" / "Map" / "bsp" / "maps" / "am_underworks.bsp";
    ASSERT_TRUE(fs::remove(map));
    open();
    // The engine's message box, which the program shows as its own (the window layer's).
    const std::vector<sc::win::MessageBoxRecord> boxes = sc::win::TakeMessageBoxes();
    ASSERT_FALSE(boxes.empty()) << "the missing map is told";
    const std::wstring named = L"Resource\\Sample\\Map\\" + mapFile;
    EXPECT_EQ(boxes[0].text, L"The map " + named + L" is not loaded: the file does not exist.");
    EXPECT_EQ(boxes[0].caption, L"Stagecaster");
    EXPECT_EQ(Document(), document) << "the document keeps the Back";
    const std::wstring engineScript = view.GetSpaceScript();
    EXPECT_NE(engineScript.find(L"Id='1' Species='Underworks' Alias='Underworks' FileUrl='" + named + L"'"),
              std::wstring::npos)
        << "and so does the engine's script, which a save writes: " << sc::WideToUtf8(engineScript);
}

// The README's start: scripts/editor, given this build's programs, makes the start folder with
// the sample's style and project, registers the engine and starts the editor offscreen, which
// comes up with its main window. The sample space opened from that folder shows in the view
// the frame the engine itself draws of the space's script, the Back selected as after every
// open.
TEST_F(RealEngineTest, TheEditorStartedAsTheReadmeSaysOpensTheSampleSpace) {
    QTemporaryDir runtime; // a private runtime folder, so that no other editor answers
    ASSERT_TRUE(runtime.isValid());
    sc::testing::ScopedEnv runtimeEnv;
    runtimeEnv.Set("XDG_RUNTIME_DIR", runtime.path().toStdString());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ROOMWRIGHT_BUILD"), QStringLiteral(SC_BINARY_DIR));
    QProcess editor;
    editor.setProcessEnvironment(env);
    editor.setProcessChannelMode(QProcess::MergedChannels);
    editor.start(QStringLiteral(SC_SOURCE_DIR "/scripts/editor"), {QString::fromStdString(tree_->Root())});
    ASSERT_TRUE(editor.waitForStarted());
    // The main window listens for later starts once it is up (the engine was found).
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(SingleInstance::SocketPath()) && editor.state() == QProcess::Running &&
           clock.elapsed() < 240000)
        editor.waitForFinished(50);
    const bool up = QFile::exists(SingleInstance::SocketPath()) && editor.state() == QProcess::Running;
    editor.kill();
    editor.waitForFinished(5000);
    const QString output = QString::fromLocal8Bit(editor.readAll());
    if (!up && output.contains(QStringLiteral("sample-assets")) && !fs::exists(tree_->Root() + "/Resource/Sample/Mesh/duck.cha"))
        GTEST_SKIP() << "the sample's assets cannot be built here: " << output.toStdString();
    ASSERT_TRUE(up) << output.toStdString();
    for (const char *file : {"Resource/Style/Sample.tmpl", "Resource/Style/Sample.lib", "Resource/Sample/lib/Sample.spa",
                             "Resource/Sample/Map/bsp/maps/am_underworks.bsp", "Resource/Sample/Mesh/duck.cha"})
        EXPECT_TRUE(fs::exists(tree_->Root() + "/" + file)) << file;

    // The sample space, opened as the author opens it.
    const std::wstring project = sc::Utf8ToWide(tree_->Root() + "/Resource/Sample/lib/Sample.spa");
    std::wstring script;
    ASSERT_EQ(ReadProjectScript(project, script), 1);
    dlg_->StyleAlias = L"Sample";
    file_ = project;
    Pump(500);
    dlg_->OnLoadSpace();
    Pump(2500);
    ASSERT_EQ(dlg_->ProjectPath, project);
    EXPECT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Back)), 1);
    EXPECT_EQ(dlg_->SelectedItem(), RecordAt(dlg_->SpaceItems(ItemKind::Back), 0)) << "the Back is selected";
    CStagecasterctrl1 &view = dlg_->View().Control();
    const QImage frame = view.Picture();
    ASSERT_FALSE(frame.isNull());

    // The view is the space's own size, as the script gives it.
    EXPECT_EQ(frame.size(), QSize(640, 480));
    EXPECT_EQ(view.size(), QSize(640, 480));

    // The engine's own frame of the project's script, hosted at the script's size from the start:
    // loaded as the view loads it, the Back selected by a click on the map.
    {
        std::ofstream(tree_->Root() + "/sample.xml", std::ios::binary) << sc::WideToUtf8(script);
        std::ofstream commands(tree_->Root() + "/commands.txt", std::ios::binary);
        commands << "size 640 480\ncreate\necho on\nshow\nclearview\nresetview-text <SpaceInfo><Resource "
                    "MapShade='true' /></SpaceInfo>\nresetview sample.xml\ntick 10\nmouse down 60 300\n"
                    "mouse up 60 300\ntick 2\nsaveimage engine.bmp\n";
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral(SC_BINARY_DIR "/bin/sccontainer"), {QStringLiteral("commands.txt")}), 0);
    const QImage engine(QString::fromStdString(tree_->Root() + "/engine.bmp"));
    ASSERT_FALSE(engine.isNull());
    if (const QString shots = QString::fromUtf8(qgetenv("RW_SHOTS")); !shots.isEmpty()) {
        frame.save(QDir(shots).filePath(QStringLiteral("readme-editor.png")));
        engine.save(QDir(shots).filePath(QStringLiteral("readme-engine.png")));
    }
    // The editor started its space at its own larger size and sized it down to the script's;
    // the engine started at the script's size. Both draw the same picture.
    ASSERT_EQ(engine.size(), frame.size());
    EXPECT_EQ(DifferentPixels(frame.convertToFormat(QImage::Format_RGB32), engine.convertToFormat(QImage::Format_RGB32)),
              0);
    EXPECT_GT(YellowPixels(engine), 10) << "the engine's frame shows the duck";
    EXPECT_GT(DrawnShare(frame), 0.5) << "the map";
    EXPECT_GT(YellowPixels(frame), 10) << "the duck";
    EXPECT_TRUE(messages_.empty()) << sc::WideToUtf8(messages_.empty() ? L"" : messages_[0]);
}

bool RealEngineTest::OpenTheSampleProject() {
    const fs::path style = fs::path(tree_->Root()) / "Resource" / "Sample";
    fs::create_directories(style);
    fs::create_directories(fs::path(tree_->Root()) / "Resource" / "Style");
    fs::copy(fs::path(SC_SOURCE_DIR) / "samples" / "Resource" / "Sample", style,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (!CopySampleStyle(tree_->Root()))
        return false;
    EXPECT_EQ(QProcess::execute(QStringLiteral(SC_BINARY_DIR "/bin/roomwright-sample"),
                                {QStringLiteral(SC_SOURCE_DIR "/samples/space.xml")}),
              0);
    dlg_->StyleAlias = L"Sample";
    file_ = sc::Utf8ToWide(tree_->Root() + "/Resource/Sample/lib/Sample.spa");
    Pump(500);
    dlg_->OnLoadSpace();
    Pump(2500);
    EXPECT_EQ(dlg_->ProjectPath, file_);
    return true;
}

namespace {

// Where the duck's yellow lies in a frame: its middle, or (-1, -1) when none is drawn.
QPoint YellowMiddle(const QImage &frame) {
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (c.red() > 170 && c.green() > 140 && c.blue() < 90) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    return n ? QPoint(int(sx / n), int(sy / n)) : QPoint(-1, -1);
}

} // namespace

// The sample project in run mode: the up key held for dozens of steps walks the hero along the
// map (the view moves at every stretch), the left key turns it; leaving run mode
// gives back the edit frame, the document and the engine's script as they were.
TEST_F(RealEngineTest, TheSampleProjectPlaysAndComesBackUnchanged) {
    if (!OpenTheSampleProject())
        GTEST_SKIP() << "the sample's assets cannot be built here";
    CStagecasterctrl1 &view = dlg_->View().Control();
    const QString shots = QString::fromUtf8(qgetenv("RW_SHOTS"));
    const auto grab = [&](const char *name) {
        const QImage frame = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!shots.isEmpty())
            frame.save(QDir(shots).filePath(QStringLiteral("play-%1.png").arg(QLatin1String(name))));
        return frame;
    };
    const QImage edit = grab("edit");
    ASSERT_EQ(edit.size(), QSize(640, 480));
    EXPECT_GT(DrawnShare(edit), 0.9) << "the map";
    const QPoint duck = YellowMiddle(edit);
    EXPECT_NEAR(duck.x(), 267, 20) << "the duck where the sample puts it";
    EXPECT_NEAR(duck.y(), 328, 20);
    const std::wstring document = Document();
    const std::wstring script = WithoutStartupEvent(view.GetSpaceScript());

    auto *execute = dlg_->ControlAs<QAbstractButton>(rw::IDC_EXECUTE);
    execute->click();
    ASSERT_TRUE(dlg_->IsRunMode());
    Pump(2000);
    view.setFocus();
    const auto key = [&](Qt::Key k, int steps) {
        for (int i = 0; i < steps; ++i) {
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), i > 0);
            QApplication::sendEvent(&view, &press);
            Pump(60);
        }
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(&view, &release);
    };
    // Dozens of steps, a frame every eight: forward up to the wall ahead, then back past the
    // start. Each stretch moves the map across the view, far more than the hero's own pose in
    // the mini view changes it (a few thousand pixels).
    std::vector<QImage> walk{grab("walk0")};
    for (int stretch = 1; stretch <= 7; ++stretch) {
        key(stretch <= 3 ? Qt::Key_Up : Qt::Key_Down, 8);
        Pump(200);
        walk.push_back(grab(("walk" + std::to_string(stretch)).c_str()));
        EXPECT_GT(DifferentPixels(walk[stretch], walk[stretch - 1]), 20000) << "stretch " << stretch;
    }
    key(Qt::Key_Left, 6);
    Pump(200);
    EXPECT_GT(DifferentPixels(grab("turned"), walk.back()), 20000) << "the left key turns the view";
    // Space reaches the engine as the arrows do: the space's key event for it is raised.
    const auto keyEvents = [&] {
        const QStringList lines = dlg_->EventInfo().Lines();
        return std::count_if(lines.begin(), lines.end(), [](const QString &l) {
            return l.startsWith(QStringLiteral("Event : [ON_KEYDOWN]"));
        });
    };
    const auto before = keyEvents();
    key(Qt::Key_Space, 1);
    Pump(500);
    EXPECT_EQ(keyEvents(), before + 1) << "space raises the jump's key event";

    execute->click();
    ASSERT_FALSE(dlg_->IsRunMode());
    Pump(1500);
    EXPECT_EQ(DifferentPixels(grab("edit-again"), edit), 0) << "the edit view as before play";
    EXPECT_EQ(Document(), document);
    EXPECT_EQ(WithoutStartupEvent(view.GetSpaceScript()), script);
    EXPECT_FALSE(dlg_->Modified);
    EXPECT_TRUE(messages_.empty()) << sc::WideToUtf8(messages_.empty() ? L"" : messages_[0]);
}

// The author edits the sample's duck through the item panel and the Edit menu, and the view
// shows each step: moved, moved back by undo, a copy pasted beside it, the copy deleted and
// brought back by undo. Saved and opened again, the project and the view are as saved.
TEST_F(RealEngineTest, TheSampleDuckIsMovedCopiedDeletedAndUndoneAsTheViewShows) {
    if (!OpenTheSampleProject())
        GTEST_SKIP() << "the sample's assets cannot be built here";
    CStagecasterctrl1 &view = dlg_->View().Control();
    const QString shots = QString::fromUtf8(qgetenv("RW_SHOTS"));
    const auto grab = [&](const char *name) {
        Pump(800);
        const QImage frame = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!shots.isEmpty())
            frame.save(QDir(shots).filePath(QStringLiteral("duck-%1.png").arg(QLatin1String(name))));
        return frame;
    };
    const QImage opened = grab("opened");
    const int duckPixels = YellowPixels(opened);
    ASSERT_GT(duckPixels, 100);
    const QPoint duck = YellowMiddle(opened);
    // The duck chosen in the item panel: the kind "Object", then the item "Duck".
    dlg_->SetComboSelection(rw::IDC_KIND_COMBO, 3);
    dlg_->OnTypeSelChange();
    auto *items = dlg_->ControlAs<QComboBox>(rw::IDC_ITEM_COMBO);
    const int row = items->findText(QStringLiteral("Duck"));
    ASSERT_GE(row, 0);
    items->setCurrentIndex(row);
    dlg_->OnItemSelChange();
    ASSERT_NE(dlg_->SelectedItem(), nullptr);
    ASSERT_EQ(dlg_->SelectedItem()->Alias, L"Duck");
    ASSERT_TRUE(dlg_->SelectedItem()->SpaceItem);
    const std::wstring before = Document();

    const auto enter = [&](int id, const QString &text) {
        auto *edit = dlg_->ControlAs<QLineEdit>(id);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    enter(rw::IDC_POSX, QStringLiteral("370"));
    const QImage moved = grab("moved");
    EXPECT_GT(YellowMiddle(moved).x(), duck.x() + 40) << "the duck moved right";
    EXPECT_TRUE(dlg_->Modified);
    dlg_->OnUndo();
    const QImage undone = grab("undone");
    EXPECT_NEAR(YellowMiddle(undone).x(), duck.x(), 2) << "undo puts it back";
    EXPECT_EQ(Document(), before);

    // The copy is pasted as the selection, centred by its size taken as pixels (above the view
    // for the duck's size of 800), and placed beside the duck from the panel.
    dlg_->OnCopy();
    dlg_->OnPaste();
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Object)), 2) << "the duck and its copy";
    ASSERT_EQ(dlg_->SelectedItem(), RecordAt(dlg_->SpaceItems(ItemKind::Object), 1));
    enter(rw::IDC_POSX, QStringLiteral("370"));
    enter(rw::IDC_POSY, QStringLiteral("250"));
    const QImage pasted = grab("pasted");
    EXPECT_GT(YellowPixels(pasted), duckPixels * 3 / 2) << "two ducks are drawn";
    const std::wstring withCopy = Document();
    dlg_->DeleteItem(true);
    const QImage deleted = grab("deleted");
    EXPECT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Object)), 1);
    EXPECT_LT(std::abs(YellowPixels(deleted) - duckPixels), duckPixels / 10) << "one duck again";
    dlg_->OnUndo();
    const QImage undeleted = grab("undeleted");
    EXPECT_EQ(Document(), withCopy);
    EXPECT_LT(std::abs(YellowPixels(undeleted) - YellowPixels(pasted)), duckPixels / 10)
        << "the copy comes back where it was";

    file_ = sc::Utf8ToWide(tree_->Root() + "/edited.spa");
    dlg_->OnSaveSpaceAs();
    EXPECT_FALSE(dlg_->Modified);
    dlg_->OnCloseSpace();
    EXPECT_TRUE(dlg_->SpaceItems(ItemKind::Object).empty());
    dlg_->StyleAlias = L"Sample";
    dlg_->OnLoadSpace();
    Pump(2500);
    EXPECT_EQ(dlg_->ProjectPath, file_);
    EXPECT_EQ(Document(), withCopy);
    // Opened, the Back is selected (drawn as the selection); the ducks stand where they were.
    const QImage reopened = grab("reopened");
    EXPECT_LT(std::abs(YellowPixels(reopened) - YellowPixels(pasted)), duckPixels / 10);
    EXPECT_TRUE(messages_.empty()) << sc::WideToUtf8(messages_.empty() ? L"" : messages_[0]);
}

// A sample project whose duck's mesh file is gone opens with the author told which file is
// missing; the duck stays in the document and in the engine's script, and a save keeps it.
TEST_F(RealEngineTest, ASampleProjectWithoutItsMeshOpensSaysSoAndSavesTheItem) {
    if (!OpenTheSampleProject())
        GTEST_SKIP() << "the sample's assets cannot be built here";
    const std::wstring document = Document();
    const int duckPixels = YellowPixels(dlg_->View().Control().grab().toImage());
    ASSERT_GT(duckPixels, 100);
    dlg_->OnCloseSpace();
    sc::win::TakeMessageBoxes();
    ASSERT_TRUE(fs::remove(fs::path(tree_->Root()) / "Resource" / "Sample" / "Mesh" / "duck.cha"));
    dlg_->StyleAlias = L"Sample";
    dlg_->OnLoadSpace();
    Pump(2500);
    ASSERT_EQ(dlg_->ProjectPath, file_);
    std::vector<std::wstring> told = messages_;
    for (const sc::win::MessageBoxRecord &box : sc::win::TakeMessageBoxes())
        told.push_back(box.text);
    const std::wstring missing =
        L"The mesh Resource\\Sample\\Mesh\\duck.cha is not loaded: the file cannot be found.";
    EXPECT_NE(std::find(told.begin(), told.end(), missing), told.end())
        << "the missing mesh is named";
    EXPECT_EQ(Document(), document);
    const QImage frame = dlg_->View().Control().grab().toImage();
    if (const QString shots = QString::fromUtf8(qgetenv("RW_SHOTS")); !shots.isEmpty())
        frame.save(QDir(shots).filePath(QStringLiteral("mesh-missing.png")));
    EXPECT_GT(DrawnShare(frame), 0.9) << "the map is drawn all the same";
    EXPECT_LT(YellowPixels(frame), duckPixels / 10) << "no duck without its mesh";

    file_ = sc::Utf8ToWide(tree_->Root() + "/kept.spa");
    dlg_->OnSaveSpaceAs();
    SpaceProjectData saved;
    ASSERT_EQ(ReadSpaceProjectFile(file_, saved), ProjectReadResult::Ok);
    EXPECT_NE(saved.Script.find(L"<Object Id='1' Species='Duck' Alias='Duck' SpaceItem='true' "
                                L"FileUrl='Resource\\Sample\\Mesh\\duck.cha'"),
              std::wstring::npos)
        << sc::WideToUtf8(saved.Script);
}
