// The frame pump drives the event engine: each pumped frame runs the tick (frame move) and then
// advances the timed queue by the pump's step, 50 from the timer and 10 from a focus gain.
#include "base_testing/scratch_folder.h"
#include "events/CSI_EventManager.h"
#include "events/CSS_EventAnimation.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"

#include "space/CSS_ObjectItem.h"
#include "space/FrameworkControl.h"
#include "events/TextureAnimationData.h"
#include "framework/framework.h"
#include "win/window.h"

#include "SpaceFixture.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>

namespace {

using spacetest::SpaceFixture;

const wchar_t kDelayed[] =
    L"<SpaceInfo><ResourceEvent><Event Id='1' SubId='1' SourceStyle='App' SourceId='4' "
    L"Flag='ON_KEYDOWN' StartTime='120'/></ResourceEvent></SpaceInfo>";

TEST_F(SpaceFixture, StartTimeCountsTimerAndFocusStepsAndRunsInTheNextFrame) {
    spacetest::TestControl *control = Create(kDelayed);
    CSS_Space *space = control->space;
    ASSERT_EQ(space->Events.GetSize(), 1);
    space->SetShown(true);
    CSS_Space::PumpFrame(space, 10.0f, 0); // the framework's first frame has no elapsed time
    CSI_EventManager &manager = space->EventManager;
    auto *entry = new RunningEvent;
    ASSERT_TRUE(manager.BindDefinition(entry, 0));
    entry->EventId = 1;
    entry->SubId = 1;
    manager.AddTimed(entry);

    const struct {
        float step;
        int pumpFlag;
        float elapsed;
    } frames[] = {{50.0f, 1, 50.0f}, {10.0f, 0, 60.0f}, {50.0f, 1, 110.0f}};
    for (const auto &f : frames) {
        CSS_Space::PumpFrame(space, f.step, f.pumpFlag);
        ASSERT_EQ(manager.TimedEvents.GetSize(), 1) << f.elapsed;
        EXPECT_FLOAT_EQ(entry->Elapsed, f.elapsed);
        EXPECT_TRUE(manager.ActiveEvents.IsEmpty());
    }
    // 120 reached after this frame: the entry waits in the active queue for the next frame.
    CSS_Space::PumpFrame(space, 10.0f, 0);
    EXPECT_TRUE(manager.TimedEvents.IsEmpty());
    ASSERT_EQ(manager.ActiveEvents.GetSize(), 1);
    EXPECT_EQ(manager.ActiveEvents[0], entry);
    CSS_Space::PumpFrame(space, 50.0f, 1);
    EXPECT_TRUE(manager.ActiveEvents.IsEmpty());
}

// A key message that the pump takes from the queue reaches the engine once, whether it was
// addressed to the render window (its procedure is the framework's) or to another window.
TEST_F(SpaceFixture, APumpedKeyReachesTheKeySourceOnce) {
    spacetest::TestControl *control =
        Create(L"<SpaceInfo><ResourceEvent><Event Id='1' SubId='1' SourceStyle='App' SourceId='4' "
               L"Flag='ON_KEYDOWN' MainParam='F'/></ResourceEvent></SpaceInfo>");
    CSS_Space *space = control->space;
    space->SetShown(true);
    SetPlayFlag(*space, true);
    space->Play.TakeInput();
    CSI_EventManager &manager = space->EventManager;
    for (HWND target : {space->SceneWindow(), control->owner.window}) {
        SCOPED_TRACE(target == space->SceneWindow() ? "render window" : "control window");
        // A frame first, so that the next one has an elapsed time; then the key is the only
        // message waiting, and the timer step takes it.
        CSS_Space::PumpFrame(space, 10.0f, 0);
        sc::win::PumpMessages();
        manager.ClearQueues();
        control->owner.events.clear();
        space->Play.TakeInput();
        ASSERT_TRUE(PostMessageW(target, WM_KEYDOWN, 'F', 1));
        CSS_Space::PumpFrame(space, 50.0f, 1);
        // The frame's tick sends what the key raised; count what reached the queue or the host.
        EXPECT_EQ(manager.OutgoingEvents.GetSize() + static_cast<INT_PTR>(control->owner.events.size()), 1);
    }
}

// A 2 x 2 24-bit BMP.
std::string TinyBmp() {
    const unsigned char header[54] = {
        'B', 'M', 70, 0, 0, 0, 0, 0,  0, 0, 54, 0,    0,    0, 40, 0,    0,    0, 2, 0, 0, 0, 2, 0, 0, 0, 1,
        0,   24,  0,  0, 0, 0, 0, 16, 0, 0, 0,  0x13, 0x0B, 0, 0,  0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::string bmp(reinterpret_cast<const char *>(header), sizeof header);
    for (int row = 0; row < 2; ++row)
        bmp += std::string("\x00\x00\xff\x00\xff\x00\x00\x00", 8); // two pixels and two bytes of padding
    return bmp;
}

void WriteUtf16(const std::filesystem::path &file, const std::u16string &text) {
    std::ofstream out(file, std::ios::binary);
    for (char16_t u : text) {
        out.put(static_cast<char>(u & 0xFF));
        out.put(static_cast<char>(u >> 8));
    }
}

TEST_F(SpaceFixture, AnActionsTextureAnimationLoadsItsImagesFromTheStyleFolder) {
    sc::testing::ScratchFolder scratch;
    const std::filesystem::path root = scratch.Enter("texstyle");
    std::filesystem::create_directories(root / "Resource" / "Sample" / "Texture" / "Img");
    std::ofstream(root / "Resource" / "Sample" / "Texture" / "Img" / "a.bmp", std::ios::binary) << TinyBmp();
    WriteUtf16(root / "Resource" / "Sample" / "Texture" / "anim.xml",
               u"<TextureAnimation Size='200' Loop='false'><TextureItem "
               u"FileUrl='Texture\\Img\\a.bmp'/><TextureItem FileUrl='Texture\\Img\\none.bmp'/>"
               u"<TextureItem FileUrl='texture\\img\\A.BMP'/></TextureAnimation>");

    spacetest::TestControl *control = Create(L"<SpaceInfo><Resource StyleAlias='Sample'/></SpaceInfo>");
    short load = 0;
    CSS_Space::ApplySpaceXml(
        &load, control->space,
        L"<SpaceInfo><ResourceEvent><Event Id='2' SubId='1' SourceStyle='App' SourceId='1'>"
        L"<Animation AnimationId='1' TargetStyle='Back' Method='LoadTextureAnimation' "
        L"TextureUrl='Resource\\Sample\\Texture\\anim.xml'/></Event></ResourceEvent></SpaceInfo>");
    ASSERT_EQ(control->space->Events.GetSize(), 1);
    auto *action = static_cast<CSS_EventAnimation *>(
        static_cast<SpaceEvent *>(control->space->Events[0])->Animations[0]);
    ASSERT_NE(action->TextureAnimation, nullptr);
    // The missing image is skipped; the path's letter case does not matter.
    EXPECT_EQ(action->TextureAnimation->Textures.size(), 2u);
    EXPECT_FLOAT_EQ(action->TextureAnimation->Size, 2.0f);
    EXPECT_EQ(action->TextureAnimation->Shared, 0);

    // Play mode reads the file again into a fresh animation.
    action->TextureAnimation->Size = 0.0f;
    CSS_Space::ReloadTextureAnimations(control->space);
    ASSERT_NE(action->TextureAnimation, nullptr);
    EXPECT_EQ(action->TextureAnimation->Textures.size(), 2u);
    EXPECT_FLOAT_EQ(action->TextureAnimation->Size, 2.0f);

    Destroy(control);
}

// A texture animation file or image that lies outside the style's folder once symbolic links are
// followed is not read, nor is one that is no regular file (a FIFO would block the control).
TEST_F(SpaceFixture, ATextureAnimationOutsideTheStyleFolderOrNoRegularFileIsNotRead) {
    sc::testing::ScratchFolder scratch;
    const std::filesystem::path root = scratch.Enter("texout");
    const std::filesystem::path texture = root / "Resource" / "Sample" / "Texture";
    std::filesystem::create_directories(texture);
    std::filesystem::create_directories(root / "outside");
    std::ofstream(texture / "a.bmp", std::ios::binary) << TinyBmp();
    std::ofstream(root / "outside" / "b.bmp", std::ios::binary) << TinyBmp();
    std::filesystem::create_symlink(root / "outside" / "b.bmp", texture / "b.bmp");
    const std::u16string twoImages = u"<TextureAnimation><TextureItem FileUrl='Texture\\a.bmp'/>"
                                     u"<TextureItem FileUrl='Texture\\b.bmp'/></TextureAnimation>";
    WriteUtf16(texture / "anim.xml", twoImages);
    WriteUtf16(root / "outside" / "anim.xml", twoImages);
    std::filesystem::create_symlink(root / "outside" / "anim.xml", texture / "out.xml");
    ASSERT_EQ(::mkfifo((texture / "pipe.xml").c_str(), 0600), 0);

    struct Case {
        const wchar_t *url;
        size_t textures; // 0: no animation
    } cases[] = {
        {L"Resource\\Sample\\Texture\\anim.xml", 1}, // the image linked from outside is skipped
        {L"Resource\\Sample\\Texture\\out.xml", 0},
        {L"Resource\\Sample\\Texture\\pipe.xml", 0},
        {L"Resource\\Sample\\Texture", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.url)));
        spacetest::TestControl *control = Create(L"<SpaceInfo><Resource StyleAlias='Sample'/></SpaceInfo>");
        short load = 0;
        CSS_Space::ApplySpaceXml(
            &load, control->space,
            std::wstring(L"<SpaceInfo><ResourceEvent><Event Id='2' SubId='1' SourceStyle='App' "
                         L"SourceId='1'><Animation AnimationId='1' TargetStyle='Back' "
                         L"Method='LoadTextureAnimation' TextureUrl='") +
                c.url + L"'/></Event></ResourceEvent></SpaceInfo>");
        ASSERT_EQ(control->space->Events.GetSize(), 1);
        auto *action = static_cast<CSS_EventAnimation *>(
            static_cast<SpaceEvent *>(control->space->Events[0])->Animations[0]);
        EXPECT_EQ(action->TextureAnimation ? action->TextureAnimation->Textures.size() : 0u, c.textures);
        Destroy(control);
    }
}

// A BSP header (version 46) whose lumps all lie at its end and are empty, but for those given.
std::string BspWithLumps(const std::vector<std::pair<int, std::string>> &lumps, size_t claimed = 0) {
    std::string file(8 + 17 * 8, '\0');
    std::memcpy(&file[0], "IBSP", 4);
    file[4] = 46;
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    for (int i = 0; i < 17; ++i)
        put(8 + 8 * i, static_cast<uint32_t>(file.size()));
    for (const auto &[lump, bytes] : lumps) {
        put(8 + 8 * lump, static_cast<uint32_t>(file.size()));
        put(12 + 8 * lump, static_cast<uint32_t>(claimed ? claimed : bytes.size()));
        file += bytes;
    }
    return file;
}

// A map the loader refuses or cannot open, and a dialog skin texture that cannot be loaded,
// are each told to the user with a message, as a refused mesh is.
TEST_F(SpaceFixture, ARefusedMapAndAMissingSkinTextureAreReported) {
    sc::testing::ScratchFolder scratch;
    const std::filesystem::path root = scratch.Enter("refused");
    std::filesystem::create_directories(root / "Resource" / "Sample" / "Map");
    const std::string surface7("\x07\0\0\0", 4);
    std::ofstream(root / "Resource" / "Sample" / "Map" / "cut.bsp", std::ios::binary)
        << BspWithLumps({{0, "{}"}}, 4096);
    std::ofstream(root / "Resource" / "Sample" / "Map" / "index.bsp", std::ios::binary)
        << BspWithLumps({{5, surface7}}); // a leaf surface that names surface 7 of none
    std::ofstream(root / "Resource" / "Sample" / "skin.png", std::ios::binary) << "not an image";
    struct Case {
        const wchar_t *resource;
        const wchar_t *message;
    } cases[] = {
        {L"<Back Id='1' FileUrl='Resource\\Sample\\Map\\cut.bsp'/>",
         L"The map Resource\\Sample\\Map\\cut.bsp is not loaded: the file is cut short"},
        {L"<Back Id='1' FileUrl='Resource\\Sample\\Map\\index.bsp'/>",
         L"The map Resource\\Sample\\Map\\index.bsp is not loaded: a number in the file refers outside"},
        // A map that cannot be opened: the file's name and why.
        {L"<Back Id='1' FileUrl='Resource\\Sample\\Map\\gone.bsp'/>",
         L"The map Resource\\Sample\\Map\\gone.bsp is not loaded: the file does not exist."},
        {L"<Back Id='1' FileUrl='Resource\\Sample\\Map'/>",
         L"The map Resource\\Sample\\Map is not loaded: it is a folder."},
        {L"<Back Id='1' FileUrl='Resource\\Other\\Map\\cut.bsp'/>",
         L"The map Resource\\Other\\Map\\cut.bsp is not loaded: the file lies outside the style's folder."},
        {L"<Dialog Id='1'><Ctrl Id='2' Style='button'><Attr "
         L"Texture='Resource\\Sample\\none.png'/></Ctrl></Dialog>",
         L"The texture Resource\\Sample\\none.png is not loaded: the file cannot be found or read."},
        {L"<Dialog Id='1'><Ctrl Id='2' Style='button'><Attr "
         L"Texture='Resource\\Sample\\skin.png'/></Ctrl></Dialog>",
         L"The texture Resource\\Sample\\skin.png is not loaded: the file is no image that can be read."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.resource)));
        sc::win::TakeMessageBoxes();
        spacetest::TestControl *control = Create(std::wstring(L"<SpaceInfo><Resource StyleAlias='Sample'>") +
                                                 c.resource + L"</Resource></SpaceInfo>");
        control->space->LoadBackMap(1, false);
        std::vector<std::wstring> texts;
        for (const sc::win::MessageBoxRecord &box : sc::win::TakeMessageBoxes())
            texts.push_back(box.caption + L": " + box.text);
        // The device's first reset loads the map again: the same message each time.
        ASSERT_FALSE(texts.empty());
        for (const std::wstring &text : texts)
            EXPECT_EQ(text.rfind(std::wstring(L"Stagecaster: ") + c.message, 0), 0u)
                << testing::PrintToString(text);
        Destroy(control);
    }
}

// Counts the textures of the space's first action at each device call.
std::vector<size_t> g_textureCounts;
CSS_EventAnimation *g_action = nullptr;
void Count() {
    if (g_action && g_action->TextureAnimation)
        g_textureCounts.push_back(g_action->TextureAnimation->Textures.size());
}
void CountingLost(void *context) {
    DeviceLostCallback(context);
    Count();
}
HRESULT CountingReset(IDirect3DDevice9 *device, const D3DSURFACE_DESC *desc, void *context) {
    Count();
    const HRESULT hr = DeviceResetCallback(device, desc, context);
    Count();
    return hr;
}

TEST_F(SpaceFixture, AResetDuringPlayReadsTheActionsTextureAnimationsAgain) {
    sc::testing::ScratchFolder scratch;
    const std::filesystem::path root = scratch.Enter("texreset");
    std::filesystem::create_directories(root / "Resource" / "Sample" / "Texture");
    std::ofstream(root / "Resource" / "Sample" / "Texture" / "a.bmp", std::ios::binary) << TinyBmp();
    WriteUtf16(root / "Resource" / "Sample" / "Texture" / "anim.xml",
               u"<TextureAnimation Size='100' Loop='true'><TextureItem FileUrl='Texture\\a.bmp'/>"
               u"<TextureItem FileUrl='Texture\\a.bmp'/><TextureItem FileUrl='Texture\\a.bmp'/>"
               u"</TextureAnimation>");

    spacetest::TestControl *control = Create(L"<SpaceInfo><Resource StyleAlias='Sample'/></SpaceInfo>");
    CSS_Space *space = control->space;
    short load = 0;
    CSS_Space::ApplySpaceXml(
        &load, space,
        L"<SpaceInfo><ResourceEvent><Event Id='2' SubId='1' SourceStyle='App' SourceId='1' "
        L"Flag='ON_KEYDOWN'><Animation AnimationId='1' TargetStyle='Back' "
        L"Method='LoadTextureAnimation' "
        L"TextureUrl='Resource\\Sample\\Texture\\anim.xml'/></Event></ResourceEvent>"
        L"</SpaceInfo>");
    ASSERT_EQ(space->Events.GetSize(), 1);
    g_action = static_cast<CSS_EventAnimation *>(static_cast<SpaceEvent *>(space->Events[0])->Animations[0]);
    ASSERT_NE(g_action->TextureAnimation, nullptr);
    ASSERT_EQ(g_action->TextureAnimation->Textures.size(), 3u);

    // Play runs a few frames, then the render window changes size: the device is lost and reset.
    CSS_Space::SetPlayMode(space, true);
    space->SetShown(true);
    for (int i = 0; i < 3; ++i)
        CSS_Space::PumpFrame(space, 50.0f, 1);
    ASSERT_NE(g_action->TextureAnimation, nullptr);
    g_textureCounts.clear();
    FWSetCallbackDeviceLost(CountingLost, space);
    FWSetCallbackDeviceReset(CountingReset, space);
    MoveWindow(space->SceneWindow(), 0, 0, 200, 90, FALSE);
    // Released with the lost device, nothing held across the reset, read again by it.
    EXPECT_EQ(g_textureCounts, (std::vector<size_t>{0, 0, 3}));
    EXPECT_EQ(g_action->TextureAnimation->FileName, L"Resource\\Sample\\Texture\\anim.xml");
    // The animation is whole again and play goes on.
    for (IDirect3DTexture9 *t : g_action->TextureAnimation->Textures)
        EXPECT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(g_action->TextureAnimation->Size, 1.0f);
    EXPECT_EQ(g_action->TextureAnimation->Loop, 1);
    CSS_Space::PumpFrame(space, 50.0f, 1);
    EXPECT_TRUE(space->PlayMode);
    EXPECT_FALSE(space->IsSuspended());

    // A second loss without a reset leaves nothing behind when the space goes.
    g_textureCounts.clear();
    space->OnLostDevice();
    EXPECT_TRUE(g_action->TextureAnimation->Textures.empty());
    g_action = nullptr;
    Destroy(control);
}

// Found by the space fuzz target: data of a start definition (Id 0, a source) that no item took
// over outlived its action. An action and each item showing the data hold it; the last frees it.
TEST_F(SpaceFixture, TextureAnimationDataLivesWhileAnActionOrAnItemHoldsIt) {
    sc::testing::ScratchFolder scratch;
    const std::filesystem::path root = scratch.Enter("texhold");
    std::filesystem::create_directories(root / "Resource" / "Sample" / "Texture" / "Img");
    std::ofstream(root / "Resource" / "Sample" / "Texture" / "Img" / "a.bmp", std::ios::binary) << TinyBmp();
    WriteUtf16(
        root / "Resource" / "Sample" / "Texture" / "anim.xml",
        u"<TextureAnimation Loop='true'><TextureItem FileUrl='Texture\\Img\\a.bmp'/></TextureAnimation>");

    spacetest::TestControl *control =
        Create(L"<SpaceInfo><Resource StyleAlias='Sample'><Back Id='1'/></Resource></SpaceInfo>");
    CSS_Space *space = control->space;
    const std::wstring definition =
        L"<SpaceInfo><ResourceEvent><Event Id='0' SubId='1' SourceStyle='Back' SourceId='1'>"
        L"<Animation AnimationId='1' TargetStyle='Back' Method='LoadTextureAnimation' "
        L"TextureUrl='Resource\\Sample\\Texture\\anim.xml'/></Event></ResourceEvent></SpaceInfo>";
    CSS_Space::ApplySpaceXml(nullptr, space, definition);
    ASSERT_EQ(space->Events.GetSize(), 1);
    auto action = [&] {
        return static_cast<CSS_EventAnimation *>(static_cast<SpaceEvent *>(space->Events[0])->Animations[0]);
    };
    TextureAnimationData *first = action()->TextureAnimation;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Shared, 1);
    EXPECT_EQ(first->References, 1);

    // The Back item shows it: two holders. Reading the action again lets the action's go; the
    // item's data stays whole.
    space->LoadItemTextureAnimation(1, L"Back", first);
    auto *back = static_cast<CSS_ObjectItem *>(space->BackItems[0]);
    ASSERT_EQ(back->TextureAnimation, first);
    EXPECT_EQ(first->References, 2);
    CSS_Space::ApplySpaceXml(nullptr, space, definition);
    ASSERT_NE(action()->TextureAnimation, nullptr);
    EXPECT_NE(action()->TextureAnimation, first);
    EXPECT_EQ(first->References, 1);
    EXPECT_EQ(first->Textures.size(), 1u);
    // Showing the same data again keeps it.
    space->LoadItemTextureAnimation(1, L"Back", first);
    EXPECT_EQ(back->TextureAnimation, first);
    EXPECT_EQ(first->References, 1);
    // The item lets go: the data is freed (a leak or a second free shows in the sanitizer build);
    // the action's data, never taken by an item, goes with the space.
    space->LoadItemTextureAnimation(1, L"Back", nullptr);
    EXPECT_EQ(back->TextureAnimation, nullptr);
    EXPECT_EQ(action()->TextureAnimation->References, 1);

    Destroy(control);
}

} // namespace
