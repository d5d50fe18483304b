// The export command, its options dialog and the plug-in's entry points.
#include "PluginModule.h"
#include "Resource.h"
#include "RigwriterClassDesc.h"
#include "test_support.h"

#include <base_testing/kill_test.h>

#include <dlfcn.h>
#include <sys/resource.h>

#include <csignal>
#include <unistd.h>

using namespace testing_support;
using sc::maxsdk::Scene;

namespace {

// Holds a whole file as one string, so a test can compare its content in a single check. ReadFile
// gives no bytes for a path it can't open, so a missing file and an empty one both come back as
// "".
std::string Text(const std::string &path) {
    std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

class ExportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        SetFrameRate(30);
        sc::maxsdk::SetDialogAnswers({});
        // The sink captures this fixture, so it must be taken out in TearDown before the fixture
        // is destroyed. The second string passed to it is dropped; tests compare the first one
        // only.
        sc::maxsdk::SetMessageSink(
            [this](const std::string &text, const std::string &) { messages.push_back(text); });
        node = AddMeshNode(scene, "Tri", {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}, {{0, 1, 2}});
        scene.Select(node);
    }
    void TearDown() override {
        sc::maxsdk::SetMessageSink(nullptr);
        sc::maxsdk::SetDialogAnswers({});
    }
    int Export(const std::string &path, BOOL suppress = FALSE) {
        // A new exporter for each call keeps a delay set in one export from showing up in the
        // next. The delay is copied to the fixture because the exporter is gone on return.
        Rigwriter w;
        ExpInterface ei;
        int r = w.DoExport(path.c_str(), &ei, &scene, suppress, 0);
        delay = w.sampleDelay;
        return r;
    }
    TempDir dir;
    Scene scene;
    INode *node = nullptr;
    std::vector<std::string> messages;
    DWORD delay = 0;
};

} // namespace

TEST_F(ExportCommand, WritesByExtensionIgnoringCase) {
    std::string path = dir.File("model.ChA");
    EXPECT_EQ(Export(path), 1);
    ByteReader r(ReadFile(path));
    EXPECT_EQ(r.Str(), "KERV CHA File Ver : 0.200000");
    EXPECT_TRUE(messages.empty());
    // One title means progress was started once for the export, and the check below shows it was
    // also ended.
    ASSERT_EQ(scene.ProgressTitles().size(), 1u);
    EXPECT_EQ(scene.ProgressTitles()[0], "Exporting to CHA File: ...");
    EXPECT_FALSE(scene.ProgressRunning());
    EXPECT_EQ(FileTypeFromName("/a.b/c.OBJ"), EXPORT_OBJ);
    EXPECT_EQ(FileTypeFromName("C:\\x\\y.cam"), EXPORT_CAM);
    // The only dot here is in the folder part, so the name has no extension. The file type must
    // come from what follows the last separator.
    EXPECT_EQ(FileTypeFromName("dir.cha/file"), EXPORT_NONE);
    EXPECT_EQ(FileTypeFromName(""), EXPORT_NONE);
}

TEST_F(ExportCommand, SuppressedPromptsLeaveExistingFileUntouched) {
    std::string path = dir.File("keep.cha");
    { std::ofstream(path) << "old"; }
    // With prompts suppressed, an existing file makes the export return 0 before progress starts.
    // The three bytes of "old" must still be there.
    EXPECT_EQ(Export(path, TRUE), 0);
    EXPECT_EQ(ReadFile(path).size(), 3u);
    EXPECT_TRUE(scene.ProgressTitles().empty());
}

TEST_F(ExportCommand, UnknownExtensionFailsWithoutCreatingAFile) {
    std::string path = dir.File("model.fbx");
    EXPECT_EQ(Export(path), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Unknown file type"), std::string::npos);
}

TEST_F(ExportCommand, EmptySelectionFailsForEveryType) {
    scene.ClearSelection();
    for (const char *name : {"e.cha", "e.ani", "e.cam", "e.obj"}) {
        // Messages pile up in the fixture, so they are cleared for each name; otherwise the second
        // type would already see two.
        messages.clear();
        std::string path = dir.File(name);
        EXPECT_EQ(Export(path), 0) << name;
        ASSERT_EQ(messages.size(), 1u) << name;
        EXPECT_EQ(messages[0], "You must select a mesh to export");
        EXPECT_FALSE(std::filesystem::exists(path)) << name;
    }
}

TEST_F(ExportCommand, OpenAndWriteFailuresAreReported) {
    EXPECT_EQ(Export(dir.File("missing/dir/model.cha")), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Couldn't open file for writing.");

    // A write error (here the file-size limit) fails the export and keeps the old file whole.
    messages.clear();
    std::string full = dir.File("full.cha");
    { std::ofstream(full) << "old"; }
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the file-size limit raises SIGXFSZ, whose default action ends the process.
    // Ignored, the write returns an error instead, which is the path under test.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. The header
    // alone takes 4 length bytes and 28 characters, 32 bytes in all, so 16 is reached by any CHA
    // file.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int result = Export(full);
    // The limit and the handler belong to the whole process, so both are put back before the
    // checks, which may write output of their own.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Couldn't write"), std::string::npos);
    EXPECT_EQ(Text(full), "old");
    // The folder is private to this test, so the count is exact: full.cha is its sole entry. It
    // also shows that the earlier failed export did not create the folder "missing".
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1); // no temporary left behind

    // A device is never replaced by an export.
    messages.clear();
    std::string device = dir.File("device.cha");
    // The link gives the device a name ending in .cha, so the export gets past the file type check
    // and fails on the output itself.
    std::filesystem::create_symlink("/dev/null", device);
    EXPECT_EQ(Export(device), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Couldn't open file for writing.");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST_F(ExportCommand, MeshPastTheSixteenBitLimitIsRefused) {
    // 65536 vertices (a fan of triangles): one more than the file can index.
    std::vector<Point3> verts;
    std::vector<std::array<DWORD, 3>> faces;
    for (DWORD i = 0; i < 65536; ++i)
        verts.emplace_back(static_cast<float>(i), static_cast<float>(i % 7), 0.0f);
    // Each face takes the next two rim vertices: {0, 1, 2}, {0, 3, 4} and so on to {0, 65533,
    // 65534}, 32767 faces. Vertex 65535 is in no face, so the refusal comes from the vertex count
    // and not from an index in use.
    for (DWORD i = 1; i + 1 < 65536; i += 2)
        faces.push_back({0, i, i + 1});
    // SetUp has selected the small triangle. Without clearing it, the file would hold a second
    // mesh and the later check for one mesh would fail.
    scene.ClearSelection();
    scene.Select(AddMeshNode(scene, "Big", verts, faces));
    std::string path = dir.File("big.cha");
    EXPECT_EQ(Export(path), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("\"Big\" has 65536 vertices"), std::string::npos) << messages[0];
    EXPECT_FALSE(std::filesystem::exists(path));
    // Refused after the output was opened: an existing file stays as it was.
    { std::ofstream(path) << "the last good export"; }
    messages.clear();
    EXPECT_EQ(Export(path), 0);
    EXPECT_EQ(Text(path), "the last good export");

    // 65535 vertices still fit.
    messages.clear();
    // With 65535 vertices the highest index is 65534. The path still holds the old text, so this
    // export also has to replace an existing file.
    verts.pop_back();
    faces.pop_back();
    scene.ClearSelection();
    scene.Select(AddMeshNode(scene, "Fits", verts, faces));
    EXPECT_EQ(Export(path), 1);
    EXPECT_TRUE(messages.empty());
    ChaFile f = ParseCha(ReadFile(path));
    ASSERT_EQ(f.meshes.size(), 1u);
    EXPECT_EQ(f.meshes[0].vertices.size(), 65535u);
}

TEST_F(ExportCommand, OptionsDialogSetsOnlyTheSampleDelay) {
    // The answers hold the text typed into each control and then the control that ends the dialog;
    // delay is what the exporter must hold afterwards. An expected 100 is the value of a fresh
    // exporter, untouched by the dialog.
    struct Case {
        sc::maxsdk::DialogAnswers answers;
        DWORD delay;
    };
    const Case cases[] = {
        {{{{IDC_DELAY, "250"}}, IDC_GO}, 250},     // "GO Create" with a delay
        {{{{IDC_DELAY, "250"}}, IDC_CANCEL}, 100}, // Cancel keeps the default
        {{{{IDC_DELAY, "25x"}}, IDC_GO}, 100},     // not a number: unchanged
        {{{}, IDC_GO}, 100},                       // empty field
        {{{{IDC_DELAY, "250"}}, 0}, 100},          // closed with the close box
        {{{{IDC_DELAY, "250"}}, IDC_ABOUT}, 100},  // About, then closed
    };
    for (const Case &c : cases) {
        sc::maxsdk::SetDialogAnswers(c.answers);
        std::string path = dir.File("opt.obj");
        EXPECT_EQ(Export(path), 1); // the export goes on however the dialog ended
        EXPECT_EQ(delay, c.delay);
        ByteReader r(ReadFile(path));
        r.Str();
        r.U32();
        // At 30 frames per second the period is 1000 / 30 = 33 ms in whole milliseconds. It stays
        // 33 in the first case too, where the delay is 250.
        EXPECT_EQ(r.U32(), 33u); // samples follow the frame rate, not the delay
    }
}

TEST_F(ExportCommand, DescriptorAndExporterAnswers) {
    RigwriterClassDesc *desc = GetRigwriterDesc();
    EXPECT_EQ(desc->IsPublic(), 1);
    EXPECT_EQ(desc->SuperClassID(), SCENE_EXPORT_CLASS_ID);
    EXPECT_EQ(desc->ClassID(), Class_ID(0x85748d3a, 0x8558bf4e));
    EXPECT_STREQ(desc->ClassName(), "Rigwriter v.0.2");
    EXPECT_STREQ(desc->Category(), "Export");
    EXPECT_STREQ(desc->InternalName(), "Rigwriter");
    EXPECT_NE(desc->HInstance(), nullptr);
    // Create hands over a new object that the caller owns, hence the delete further down.
    auto *exp = static_cast<SceneExport *>(desc->Create(FALSE));
    ASSERT_NE(exp, nullptr);
    EXPECT_EQ(exp->ExtCount(), 4);
    EXPECT_STREQ(exp->Ext(0), "CHA");
    EXPECT_STREQ(exp->Ext(1), "ANI");
    EXPECT_STREQ(exp->Ext(2), "CAM");
    EXPECT_STREQ(exp->Ext(3), "OBJ");
    // One past the last extension gives an empty string and not a null pointer, so a host may
    // compare or print it.
    EXPECT_STREQ(exp->Ext(4), "");
    EXPECT_STREQ(exp->AuthorName(), "KERV");
    EXPECT_EQ(exp->Version(), 201u);
    EXPECT_TRUE(exp->SupportsOptions(3, 0));
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with this phrase.
    EXPECT_EQ(
        std::string(exp->LongDesc()).rfind("Export to a CHA file containing skeletal animation data.", 0),
        0u);
    delete exp;
    // One static buffer: the second string overwrites the first.
    char *a = GetString(IDS_CATEGORY);
    char *b = GetString(IDS_CLASS_NAME);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "Rigwriter v.0.2");
    EXPECT_EQ(GetString(5), nullptr);
    EXPECT_TRUE(ControlsInitialised());
}

TEST(PluginLibrary, EntryPointsOfTheSharedLibrary) {
    // RTLD_NOW resolves the library's functions at load, so one that is missing fails here with a
    // message from dlerror and not at a later call.
    void *lib = dlopen(RIGWRITER_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto version = reinterpret_cast<LibVersionFn>(dlsym(lib, "LibVersion"));
    auto count = reinterpret_cast<LibNumberClassesFn>(dlsym(lib, "LibNumberClasses"));
    auto descOf = reinterpret_cast<LibClassDescFn>(dlsym(lib, "LibClassDesc"));
    auto description = reinterpret_cast<LibDescriptionFn>(dlsym(lib, "LibDescription"));
    ASSERT_TRUE(version && count && descOf && description);
    EXPECT_EQ(version(), 0x23281500u);
    EXPECT_EQ(count(), 1);
    // Valid indexes run from 0 to the class count less one. With one class, index 1 is already
    // outside and must give null.
    EXPECT_EQ(descOf(1), nullptr);
    ClassDesc *desc = descOf(0);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->SuperClassID(), SCENE_EXPORT_CLASS_ID);
    EXPECT_STREQ(desc->InternalName(), "Rigwriter");
    EXPECT_EQ(std::string(description()).rfind("Export to a CHA file", 0), 0u);
    // Only the entry points are exported.
    EXPECT_EQ(dlsym(lib, "_Z9GetStringi"), nullptr);
    // The descriptor and the entry points live in the library, so it is closed after their last
    // use.
    dlclose(lib);
}

TEST_F(ExportCommand, AKilledExportLeavesTheOldOrTheNewWholeFile) {
    // A mesh large enough that the export takes a while (about 1.5 MB of file).
    std::vector<Point3> verts;
    std::vector<std::array<DWORD, 3>> faces;
    for (DWORD i = 0; i < 60000; ++i)
        verts.emplace_back(static_cast<float>(i), static_cast<float>(i % 13), static_cast<float>(i % 5));
    for (DWORD i = 1; i + 1 < 60000; i += 2)
        faces.push_back({0, i, i + 1});
    scene.ClearSelection();
    scene.Select(AddMeshNode(scene, "Big", verts, faces));
    std::string reference = dir.File("reference.cha");
    ASSERT_EQ(Export(reference), 1);
    // The bytes of an undisturbed export are the yardstick for a finished one. This works only
    // while exporting the same scene twice gives identical bytes.
    const std::string newContent = Text(reference);
    ASSERT_GT(newContent.size(), 1000000u);

    std::string target = dir.File("model.cha");
    sc::testing::KillTestResult r = sc::testing::RunKillTest(
        target, "the last good export", newContent, [&] { Export(target); }, sc::testing::KillTestRuns(20),
        400000);
    EXPECT_EQ(r.torn, 0) << r.firstTorn;
    // Without at least one kill during an export, zero torn files would prove nothing.
    EXPECT_GT(r.killedMidway, 0);
    std::printf("rigwriter kill test: %d runs, %d killed midway, %d torn\n", r.runs, r.killedMidway, r.torn);
}
