// Files a space names that it refuses (missing, a pipe, a folder, a device, a name with a NUL,
// a file outside the style's folder) are each told to the user, as a damaged mesh is, naming the
// file and why; none is opened, and nothing outside the style's folder is.
#include "ComHost.h"
#include "base_testing/scratch_folder.h"
#include "base/collections.h"
#include "base/strings.h"
#include "space/CSS_Space.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using comhost::WriteBytes;

// What names the file in the script, and the word its message uses.
struct FileUse {
    const char *name;
    const wchar_t *what;
    const wchar_t *folder; // under Resource\T
};
const FileUse kUses[] = {
    {"mesh", L"mesh", L"Mesh"},
    {"texture", L"texture", L"Texture"},
    {"animation", L"animation", L"Ani"},
    {"particle script", L"particle script", L"Particle"},
};

// How the name fails: the file name under the use's folder (a NUL as \0), and what to make there.
enum class Make { Nothing, Fifo, Folder, DeviceLink, OutsideLink, OutsideName };
struct Refusal {
    const char *name;
    Make make;
};
const Refusal kRefusals[] = {
    {"missing", Make::Nothing},    {"a pipe", Make::Fifo},           {"a folder", Make::Folder},
    {"a device", Make::DeviceLink}, {"a NUL in the name", Make::Nothing}, {"outside the folder", Make::OutsideLink},
    {"another style's file", Make::OutsideName},
};

// The space: a map, an object whose mesh is `mesh`, a dialog button with `texture`, and a
// start-up animation of the object with `animation` and `particle`.
std::wstring Script(const std::wstring &mesh, const std::wstring &texture, const std::wstring &animation,
                    const std::wstring &particle) {
    return L"<SpaceInfo><Resource StyleAlias='T'><Back Id='1' FileUrl='Resource\\T\\Map\\room.cha'/>"
           L"<ObjectCluster><Object Id='1' Alias='duck' SpaceItem='true' FileUrl='" +
           mesh +
           L"' Show='true'/><Object Id='2' Alias='other' SpaceItem='true' FileUrl='Resource\\T\\Mesh\\duck.cha' "
           L"Show='true'/></ObjectCluster><Dialog Id='1' Alias='d' XPosition='0' YPosition='0' XSize='80' "
           L"YSize='40' Show='true'><Ctrl Id='1' Style='button' Alias='b' XPosition='0' YPosition='0' XSize='40' "
           L"YSize='20' Show='true'><Attr Texture='" +
           texture +
           L"'/></Ctrl></Dialog></Resource><ResourceEvent>"
           L"<Event Id='1' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'><Animation Method='LoadItem' "
           L"TargetStyle='Back' TargetId='1' AnimationId='-1'/></Event>"
           L"<Event Id='2' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'><Animation Method='LoadItem' "
           L"TargetStyle='Object' TargetId='1' AnimationId='-1'/><Animation Method='LoadItem' "
           L"TargetStyle='Object' TargetId='2' AnimationId='-1'/></Event>"
           L"<Event Id='3' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'>"
           L"<Animation AnimationId='-1' Method='LoadItemAnimation' TargetStyle='Object' TargetId='2' "
           L"ParamSource='SpaceItem' CharacterAniUrl='" +
           animation + L"' ParticleUrl='" + particle + L"'/></Event></ResourceEvent></SpaceInfo>";
}

class RefusedFilesTest : public testing::Test {
protected:
    void SetUp() override {
        comhost::RegisterSiteClass();
        sc::SetManualClock(true);
        sc::win::TakeMessageBoxes();
        root_ = scratch_.Enter("sc-refused-");
        comhost::WriteDuckStyle();
        // The files outside the style's folder that a name may lead to.
        fs::copy_file("Resource/T/Mesh/duck.cha", "outside.bin");
        fs::create_directories("Resource/U");
        fs::copy_file("Resource/T/Mesh/duck.cha", "Resource/U/outside.bin");
    }
    void TearDown() override {
        sc::SetManualClock(false);
        EXPECT_EQ(SpaceRegistry.GetSize(), 0);
    }

    // Makes what the refusal needs under Resource/T/<folder> and returns the name the script
    // gives (backslashes, a NUL written as a character reference).
    std::wstring Prepare(const FileUse &use, const Refusal &r) {
        const std::wstring folder = std::wstring(L"Resource\\T\\") + use.folder + L"\\";
        const fs::path native = fs::path("Resource/T") / sc::WideToUtf8(use.folder);
        fs::create_directories(native);
        const std::string file = std::string("f-") + std::to_string(static_cast<int>(r.make)) + ".dat";
        const fs::path at = native / file;
        switch (r.make) {
        case Make::Nothing:
            break;
        case Make::Fifo:
            EXPECT_EQ(::mkfifo(at.c_str(), 0600), 0);
            break;
        case Make::Folder:
            fs::create_directories(at);
            break;
        case Make::DeviceLink:
            fs::create_symlink("/dev/zero", at);
            break;
        case Make::OutsideLink:
            fs::create_symlink(root_ / "outside.bin", at);
            break;
        case Make::OutsideName:
            return L"Resource\\U\\outside.bin";
        }
        if (std::string(r.name) == "a NUL in the name")
            return folder + L"duck.cha&#0;.dat";
        return folder + sc::Utf8ToWide(file);
    }

    sc::testing::ScratchFolder scratch_;
    fs::path root_;
};

TEST_F(RefusedFilesTest, EachRefusedFileIsToldByNameAndNothingOutsideTheFolderIsOpened) {
    // Every open or read of the files outside the style's folder shows here.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (root_ / "outside.bin").c_str(), IN_OPEN | IN_ACCESS), 0);
    ASSERT_GE(inotify_add_watch(watch, (root_ / "Resource/U/outside.bin").c_str(), IN_OPEN | IN_ACCESS), 0);

    const std::wstring good = L"Resource\\T\\Mesh\\duck.cha";
    for (const FileUse &use : kUses) {
        for (const Refusal &r : kRefusals) {
            SCOPED_TRACE(std::string(use.name) + " " + r.name);
            const std::wstring name = Prepare(use, r);
            const std::wstring u = use.what;
            const std::wstring script = Script(u == L"mesh" ? name : good, u == L"texture" ? name : L"",
                                               u == L"animation" ? name : L"", u == L"particle script" ? name : L"");
            comhost::Host h;
            h.Show();
            sc::win::TakeMessageBoxes();
            if (name.find(L"&#0;") != std::wstring::npos) {
                // No script can carry a NUL: the reading refuses the whole text and says so.
                const std::wstring answer = h.ResetView(script);
                EXPECT_NE(answer, L"SUCCESS!");
                EXPECT_NE(answer, L"");
                EXPECT_EQ(h.load, 0);
                continue;
            }
            EXPECT_EQ(h.ResetView(script), L"SUCCESS!");
            h.EnableEvent(true);
            h.Tick(3);
            h.EnableEvent(false);
            const std::wstring prefix = L"The " + u + L" " + name + L" is not loaded: ";
            int told = 0;
            for (const sc::win::MessageBoxRecord &box : sc::win::TakeMessageBoxes()) {
                if (box.text.rfind(prefix, 0) != 0)
                    continue;
                ++told;
                EXPECT_GT(box.text.size(), prefix.size() + 2) << "a reason is given";
                EXPECT_EQ(box.caption, L"Stagecaster");
            }
            EXPECT_GE(told, 1) << "the host hears of the refused " << use.name;
        }
    }
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "a file outside the style's folder was opened";
    ::close(watch);
}

} // namespace

namespace {

// A name with a NUL in it, given to the loaders by the engine itself: each refuses it before the
// file system is asked (which would read the name only up to the NUL) and says so.
TEST_F(RefusedFilesTest, ANameWithANulIsRefusedByEveryLoaderAndTold) {
    comhost::Host h;
    h.Show();
    ASSERT_EQ(h.ResetView(Script(L"Resource\\T\\Mesh\\duck.cha", L"", L"", L"")), L"SUCCESS!");
    CSS_Space *space = h.Space();
    ASSERT_NE(space, nullptr);
    const std::wstring name = std::wstring(L"Resource\\T\\Mesh\\duck.cha") + L'\0' + L"x";
    sc::win::TakeMessageBoxes();
    EXPECT_EQ(space->LoadStyleMesh(name), nullptr);
    EXPECT_FALSE(space->IsStyleFile(name));
    EXPECT_FALSE(space->IsStyleResourcePath(name));
    space->LoadItemParticle(1, L"Object", name);
    const std::vector<sc::win::MessageBoxRecord> boxes = sc::win::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text,
              L"The mesh Resource\\T\\Mesh\\duck.cha\\0x is not loaded: the name holds a NUL character.");
    EXPECT_EQ(boxes[1].text, L"The particle script Resource\\T\\Mesh\\duck.cha\\0x is not loaded: the name "
                             L"holds a NUL character.");
}

} // namespace
