#include "SpaceFixture.h"

#include "base/frame.h"
#include "base/strings.h"
#include "space/CSS_CharacterItem.h"
#include "control/DefaultSpaceScript.h"
#include "space/FrameworkControl.h"
#include "space/NameTagFont.h"
#include "space/SpeciesInfo.h"
#include "d3dx/d3dx9.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace spacetest {
namespace {

bool HasStyle(HWND window, LONG style) {
    return (GetWindowLongW(window, GWL_STYLE) & style) != 0;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

TEST_F(SpaceFixture, StartUpScriptFailsYetLeavesAFullySetUpSpace) {
    TestControl *c = Create(DefaultSpaceScript);
    CSS_Space *space = c->space;
    EXPECT_EQ(c->result, 0);
    EXPECT_EQ(c->message.rfind(L"[Lines:3, Cols:", 0), 0u);
    EXPECT_TRUE(space->IsLoaded());
    EXPECT_EQ(space->ScriptText, DefaultSpaceScript);
    EXPECT_EQ(space->HostWindow(), c->owner.window);
    EXPECT_FALSE(space->IsShown());
    EXPECT_EQ(std::wstring(space->FrameStatusFace()), L"Arial");

    // The render window: a hidden child of the control window, of the class "-Class".
    ASSERT_NE(space->SceneWindow(), nullptr);
    EXPECT_EQ(GetParent(space->SceneWindow()), c->owner.window);
    EXPECT_TRUE(HasStyle(space->SceneWindow(), WS_CHILD));
    EXPECT_FALSE(HasStyle(space->SceneWindow(), WS_VISIBLE));
    EXPECT_EQ(ClassOf(space->SceneWindow()), L"-Class");
    wchar_t caption[32] = {};
    GetWindowTextW(space->SceneWindow(), caption, 32);
    EXPECT_EQ(std::wstring(caption), L"Stagecaster");
    RECT rc{};
    GetClientRect(space->SceneWindow(), &rc);
    EXPECT_EQ(rc.right, 160);
    EXPECT_EQ(rc.bottom, 120);

    // The device of the client size, through this control's framework state.
    ASSERT_EQ(GetControlFrameworkState(), space->Framework());
    ASSERT_NE(FWGetD3DDevice(), nullptr);
    EXPECT_EQ(space->LastDevice(), FWGetD3DDevice());
    EXPECT_EQ(FWGetBackBufferSurfaceDesc()->Width, 160u);
    EXPECT_EQ(FWGetHWND(), space->SceneWindow());
    EXPECT_TRUE(sc::win::TakeMessageBoxes().empty());
}

TEST_F(SpaceFixture, ResetDeviceStateIsSet) {
    TestControl *c = Create(L"");
    EXPECT_EQ(c->result, 1);
    EXPECT_EQ(c->message, L"EMPTY DOCUMENT!");
    IDirect3DDevice9 *device = FWGetD3DDevice();
    ASSERT_NE(device, nullptr);
    DWORD value = 0;
    device->GetRenderState(D3DRS_AMBIENT, &value);
    EXPECT_EQ(value, 0x80808080u);
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_MODULATE));
    D3DLIGHT9 light{};
    ASSERT_EQ(device->GetLight(0, &light), D3D_OK);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_NEAR(light.Direction.x, 0.57735f, 1e-4);
    EXPECT_NEAR(light.Direction.y, -0.57735f, 1e-4);
    EXPECT_FLOAT_EQ(light.Range, 1000.0f);
    BOOL enabled = FALSE;
    device->GetLightEnable(0, &enabled);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(c->space->IsSuspended());
}

TEST_F(SpaceFixture, LookUpsFollowTheCurrentControlAndRenderWindows) {
    TestControl *a = Create(L"");
    TestControl *b = Create(L"");
    ASSERT_NE(a->space->Framework(), b->space->Framework());
    // Both render windows share the one class; the second registration found it existing.
    EXPECT_EQ(ClassOf(a->space->SceneWindow()), L"-Class");
    EXPECT_EQ(ClassOf(b->space->SceneWindow()), L"-Class");

    MakeCurrent(a);
    EXPECT_EQ(FindCurrentSpace(), a->space);
    EXPECT_EQ(FWGetHWND(), a->space->SceneWindow());
    MakeCurrent(b);
    EXPECT_EQ(FindCurrentSpace(), b->space);
    EXPECT_EQ(FWGetHWND(), b->space->SceneWindow());
    FWPause(true, false); // writes only b's state
    EXPECT_TRUE(b->space->Framework()->TimePaused);
    EXPECT_FALSE(a->space->Framework()->TimePaused);
    FWPause(false, false);

    EXPECT_EQ(FindSpaceByWindow(a->space->SceneWindow()), a->space);
    EXPECT_EQ(FindSpaceByWindow(b->space->SceneWindow()), b->space);
    EXPECT_EQ(FindSpaceByWindow(a->owner.window), nullptr);
    EXPECT_EQ(FindSpaceByWindow(nullptr), nullptr);
    CurrentControlWindow = nullptr;
    EXPECT_EQ(FindCurrentSpace(), nullptr);
    EXPECT_EQ(GetControlFrameworkState(), nullptr);
}

TEST_F(SpaceFixture, PumpFrameRunsOneFrameOfTheCurrentControl) {
    TestControl *a = Create(L"");
    TestControl *b = Create(L"");
    MakeCurrent(a);
    DWORD aFrames = a->space->Framework()->FrameCount;
    DWORD bFrames = b->space->Framework()->FrameCount;
    CSS_Space::PumpFrame(a->space, 50.0f, 1);
    CSS_Space::PumpFrame(a->space, 10.0f, 0);
    EXPECT_EQ(a->space->Framework()->FrameCount, aFrames + 2);
    EXPECT_EQ(b->space->Framework()->FrameCount, bFrames);
    EXPECT_EQ(a->space->PumpedFrames(), 2u);
    EXPECT_FLOAT_EQ(a->space->PumpStep(), 10.0f);
}

TEST_F(SpaceFixture, PumpedMessageAlsoReachesTheRenderWindowProcedure) {
    TestControl *c = Create(L"");
    ASSERT_FALSE(c->space->IsKeyLatched());
    // A key meant for the control window: dispatched there, and seen by the framework too.
    PostMessageW(c->owner.window, WM_KEYDOWN, 'Q', 0);
    CSS_Space::PumpFrame(c->space, 50.0f, 1);
    EXPECT_TRUE(FWIsKeyDown('Q'));
    EXPECT_TRUE(c->space->IsKeyLatched());
    // Without the pump flag no message is taken.
    PostMessageW(c->owner.window, WM_KEYUP, 'Q', 0);
    CSS_Space::PumpFrame(c->space, 10.0f, 0);
    EXPECT_TRUE(FWIsKeyDown('Q'));
    CSS_Space::PumpFrame(c->space, 50.0f, 1);
    EXPECT_FALSE(FWIsKeyDown('Q'));
}

TEST_F(SpaceFixture, FrameRenderShowsTheRenderWindowOnlyWhileVisible) {
    TestControl *c = Create(L"");
    c->space->SetShown(true);
    CSS_Space::PumpFrame(c->space, 50.0f, 0);
    EXPECT_TRUE(HasStyle(c->space->SceneWindow(), WS_VISIBLE));
    c->space->SetShown(false);
    CSS_Space::PumpFrame(c->space, 50.0f, 0);
    EXPECT_FALSE(HasStyle(c->space->SceneWindow(), WS_VISIBLE));
    // While a movie plays nothing is drawn and the window is left as it is.
    c->space->SetShown(true);
    SetMoviePlaying(*c->space, true);
    CSS_Space::PumpFrame(c->space, 50.0f, 0);
    EXPECT_FALSE(HasStyle(c->space->SceneWindow(), WS_VISIBLE));
}

TEST_F(SpaceFixture, EditModeMouseMessagesBecomeControlEvents) {
    TestControl *a = Create(L"");
    TestControl *b = Create(L"");
    HWND render = b->space->SceneWindow();
    b->space->SetShown(true);
    MakeCurrent(a);

    SendMessageW(render, WM_MOUSEMOVE, 0, MAKELONG(5, 7));
    // A click on the other control's render window makes that control current first.
    SendMessageW(render, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(-3, 9));
    EXPECT_EQ(CurrentControlWindow, b->owner.window);
    EXPECT_EQ(GetCapture(), render);
    SendMessageW(render, WM_LBUTTONUP, 0, MAKELONG(4, 4));
    EXPECT_EQ(GetCapture(), nullptr);
    SendMessageW(render, WM_RBUTTONUP, 0, MAKELONG(1, 2));
    std::vector<std::string> expected = {"move 5 7", "down -3 9", "up 4 4", "up 1 2"};
    EXPECT_EQ(b->owner.events, expected);
    EXPECT_TRUE(a->owner.events.empty());

    // Not visible, or in play mode: no events.
    b->owner.events.clear();
    b->space->SetShown(false);
    SendMessageW(render, WM_MOUSEMOVE, 0, 0);
    b->space->SetShown(true);
    SetPlayFlag(*b->space, true);
    SendMessageW(render, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_TRUE(b->owner.events.empty());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SpaceFixture, EscapeInFullScreenReturnsToTheControl) {
    TestControl *c = Create(L"");
    CSS_Space *space = c->space;
    space->SetShown(true);
    // In full screen, as the renderer leaves it (headless, the display mode itself cannot change).
    space->Render.Embedded = 0;
    SetParent(space->SceneWindow(), nullptr);
    // Button flags that read 27 are no Escape key.
    SendMessageW(space->SceneWindow(), WM_MOUSEMOVE, 27, 0);
    EXPECT_EQ(space->Render.Embedded, 0);
    SendMessageW(space->SceneWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(space->Render.Embedded, 1);
    EXPECT_EQ(GetParent(space->SceneWindow()), c->owner.window);
    // Embedded, Escape changes nothing.
    SendMessageW(space->SceneWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(space->Render.Embedded, 1);
}

TEST_F(SpaceFixture, DestroyingOneSpaceLeavesTheOtherWorking) {
    TestControl *a = Create(L"");
    TestControl *b = Create(L"");
    HWND aRender = a->space->SceneWindow();
    Destroy(a);
    EXPECT_FALSE(IsWindow(aRender));
    EXPECT_EQ(CurrentControlWindow, b->owner.window);
    EXPECT_TRUE(FWLockExists());
    DWORD frames = b->space->Framework()->FrameCount;
    CSS_Space::PumpFrame(b->space, 50.0f, 0);
    EXPECT_EQ(b->space->Framework()->FrameCount, frames + 1);
    HWND bRender = b->space->SceneWindow();
    Destroy(b);
    EXPECT_FALSE(IsWindow(bRender));
    EXPECT_FALSE(FWLockExists());
    EXPECT_EQ(CurrentControlWindow, nullptr);
}

// Records each device callback, then runs the space's own.
std::vector<std::string> g_deviceCalls;
HRESULT SpyReset(IDirect3DDevice9 *d, const D3DSURFACE_DESC *desc, void *c) {
    g_deviceCalls.push_back("reset " + std::to_string(desc->Width));
    return DeviceResetCallback(d, desc, c);
}
void SpyLost(void *c) {
    g_deviceCalls.push_back("lost");
    DeviceLostCallback(c);
}
void SpyDestroyed(void *c) {
    g_deviceCalls.push_back("destroyed");
    DeviceDestroyedCallback(c);
}

TEST_F(SpaceFixture, DeviceResetAndDestructionReachTheSpace) {
    TestControl *c = Create(L"");
    CSS_Space *space = c->space;
    g_deviceCalls.clear();
    FWSetCallbackDeviceReset(SpyReset, space);
    FWSetCallbackDeviceLost(SpyLost, space);
    FWSetCallbackDeviceDestroyed(SpyDestroyed, space);

    // A new render window size resets the device at that size.
    MoveWindow(space->SceneWindow(), 0, 0, 200, 90, FALSE);
    EXPECT_EQ(g_deviceCalls, (std::vector<std::string>{"lost", "reset 200"}));
    EXPECT_FALSE(space->IsSuspended());
    EXPECT_EQ(FWGetBackBufferSurfaceDesc()->Height, 90u);

    // A lost device suspends the space until the reset.
    g_deviceCalls.clear();
    sc::LoseDevice(FWGetD3DDevice());
    CSS_Space::PumpFrame(space, 50.0f, 0); // presents into a lost device
    CSS_Space::PumpFrame(space, 50.0f, 0); // resets
    EXPECT_EQ(g_deviceCalls, (std::vector<std::string>{"lost", "reset 200"}));
    EXPECT_FALSE(space->IsSuspended());

    // Teardown: the lost call finds the space no longer loaded; the destroyed call runs.
    g_deviceCalls.clear();
    SetSuspended(*space, false);
    Destroy(c);
    EXPECT_EQ(g_deviceCalls, (std::vector<std::string>{"lost", "destroyed"}));
}

// The render window takes the design size even before a map made the device ready, also when
// the size was stored by an earlier script, and the projection's aspect follows the window.
TEST_F(SpaceFixture, ADesignSizeSizesTheRenderWindowAndTheAspect) {
    TestControl *c = Create(L"");
    CSS_Space *space = c->space;
    ASSERT_FALSE(space->IsDeviceReady());
    const auto client = [&] {
        RECT rc{};
        GetClientRect(space->SceneWindow(), &rc);
        return std::vector<LONG>{rc.right, rc.bottom};
    };
    CSS_Space::ApplySpaceXml(nullptr, space, L"<SpaceInfo><Resource SpaceWidth='100' SpaceHeight='50'/></SpaceInfo>");
    EXPECT_EQ(client(), (std::vector<LONG>{100, 50}));
    EXPECT_EQ(FWGetBackBufferSurfaceDesc()->Width, 100u);
    EXPECT_EQ(space->Render.WindowWidth, 100);
    EXPECT_EQ(space->Render.WindowHeight, 50);
    EXPECT_EQ(space->Render.AspectPercent, 200);

    // A window sized otherwise by its host is given the stored size again by the next size.
    MoveWindow(space->SceneWindow(), 0, 0, 140, 70, FALSE);
    CSS_Space::ApplySpaceXml(nullptr, space, L"<SpaceInfo><Resource SpaceWidth='100'/></SpaceInfo>");
    EXPECT_EQ(client(), (std::vector<LONG>{100, 50}));

    // A size that no window can have leaves the window and the aspect as they are.
    for (const wchar_t *bad : {L"<SpaceInfo><Resource SpaceWidth='0' SpaceHeight='50'/></SpaceInfo>",
                               L"<SpaceInfo><Resource SpaceWidth='-5' SpaceHeight='50'/></SpaceInfo>",
                               L"<SpaceInfo><Resource SpaceWidth='70000' SpaceHeight='50'/></SpaceInfo>"}) {
        CSS_Space::ApplySpaceXml(nullptr, space, bad);
        EXPECT_EQ(client(), (std::vector<LONG>{100, 50})) << sc::WideToUtf8(bad);
        EXPECT_EQ(space->Render.WindowWidth, 100);
    }
}

// The grey of the frame-statistics text.
constexpr uint32_t kStatusGrey = 0xFF969696u;

// Pixels of the frame that lie inside and outside the status text's rectangle.
struct StatusPixels {
    int greyInside = 0;
    int changedOutside = 0;
};
StatusPixels CompareFrames(const sc::FrameImage &before, const sc::FrameImage &after) {
    StatusPixels p;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            size_t i = static_cast<size_t>(y) * after.width + x;
            bool inside = x >= 20 && x < 300 && y >= 20 && y < 50;
            if (inside && after.pixels[i] == kStatusGrey)
                ++p.greyInside;
            if (!inside && after.pixels[i] != before.pixels[i])
                ++p.changedOutside;
        }
    return p;
}

TEST_F(SpaceFixture, StatusTextIsDrawnOnlyWithItsFontOnceTheAppHasStartedWhileItsFlagIsSet) {
    TestControl *c = Create(L"", 320, 80);
    CSS_Space *space = c->space;
    space->SetShown(true);
    sc::FrameImage blank, frame;
    CSS_Space::PumpFrame(space, 50.0f, 0);
    ASSERT_TRUE(sc::GetLastFrame(space->SceneWindow(), blank));

    // No font yet: nothing is drawn, even once the App has started.
    space->Play.MarkStarted();
    CSS_Space::PumpFrame(space, 50.0f, 0);
    ASSERT_TRUE(sc::GetLastFrame(space->SceneWindow(), frame));
    EXPECT_TRUE(frame.pixels == blank.pixels) << "no text drawn";

    // The font: bold, 10 points at 96 pixels per inch, the face "Arial"; made once.
    space->CreateStatusFont();
    ASSERT_NE(space->FrameStatusFont(), nullptr);
    ID3DXFont *font = space->FrameStatusFont();
    space->CreateStatusFont();
    EXPECT_EQ(space->FrameStatusFont(), font);
    D3DXFONT_DESCW desc{};
    ASSERT_EQ(font->GetDescW(&desc), D3D_OK);
    EXPECT_EQ(desc.Height, -13);
    EXPECT_EQ(desc.Weight, static_cast<UINT>(FW_BOLD));
    EXPECT_EQ(std::wstring(desc.FaceName), L"Arial");

    // Before the App starts the font draws nothing; after, grey text inside its rectangle only,
    // and only while the frame time is shown (a new space does not show it).
    EXPECT_FALSE(space->FrameTimeShown());
    space->SetFrameTimeShown(true);
    space->Play.ClearStarted();
    CSS_Space::PumpFrame(space, 50.0f, 0);
    ASSERT_TRUE(sc::GetLastFrame(space->SceneWindow(), frame));
    EXPECT_TRUE(frame.pixels == blank.pixels) << "no text drawn";
    space->Play.MarkStarted();
    for (int shown : {1, 0, 1}) {
        space->SetFrameTimeShown(shown != 0);
        CSS_Space::PumpFrame(space, 50.0f, 0);
        ASSERT_TRUE(sc::GetLastFrame(space->SceneWindow(), frame));
        StatusPixels p = CompareFrames(blank, frame);
        if (shown) {
            EXPECT_GT(p.greyInside, 20);
        } else {
            EXPECT_EQ(p.greyInside, 0);
        }
        EXPECT_EQ(p.changedOutside, 0);
    }
}

// Records the status font and the name-tag font of the space's first Character at each device call.
std::vector<std::string> g_fontCalls;
CSS_Space *g_fontSpace = nullptr;
std::string Fonts(const char *when) {
    auto *item = static_cast<CSS_ObjectItem *>(g_fontSpace->CharacterItems[0]);
    return std::string(when) + (g_fontSpace->FrameStatusFont() ? " status" : "") +
           (item->NameTag.Font ? " tag" : "");
}
HRESULT FontReset(IDirect3DDevice9 *d, const D3DSURFACE_DESC *desc, void *c) {
    g_fontCalls.push_back(Fonts("before reset"));
    HRESULT hr = DeviceResetCallback(d, desc, c);
    g_fontCalls.push_back(Fonts("after reset"));
    return hr;
}
void FontLost(void *c) {
    g_fontCalls.push_back(Fonts("before lost"));
    DeviceLostCallback(c);
    g_fontCalls.push_back(Fonts("after lost"));
}
void FontDestroyed(void *c) {
    g_fontCalls.push_back(Fonts("before destroyed"));
    DeviceDestroyedCallback(c);
    g_fontCalls.push_back(Fonts("after destroyed"));
}

TEST_F(SpaceFixture, DeviceCallbacksReleaseAndRemakeTheFonts) {
    // The script is read before the device exists: the first reset makes the name tag's font.
    TestControl *c = Create(L"<SpaceInfo><Resource><CharacterCluster><Character Id='1' Alias='hero'/>"
                            L"</CharacterCluster></Resource></SpaceInfo>");
    CSS_Space *space = c->space;
    ASSERT_EQ(space->CharacterItems.GetSize(), 1);
    auto *hero = static_cast<CSS_ObjectItem *>(space->CharacterItems[0]);
    ASSERT_NE(hero->NameTag.Font, nullptr);
    space->CreateStatusFont();
    g_fontSpace = space;
    g_fontCalls.clear();
    FWSetCallbackDeviceReset(FontReset, space);
    FWSetCallbackDeviceLost(FontLost, space);
    FWSetCallbackDeviceDestroyed(FontDestroyed, space);

    // A size change: the status font goes with the lost device and waits for a Back map; the
    // name tag is made again by the reset.
    MoveWindow(space->SceneWindow(), 0, 0, 200, 90, FALSE);
    EXPECT_EQ(g_fontCalls, (std::vector<std::string>{"before lost status tag", "after lost tag",
                                                     "before reset tag", "after reset tag"}));
    EXPECT_NE(hero->NameTag.Font, nullptr);

    // Teardown after a new status font: the destroyed call releases it (the space's items are
    // gone by then).
    space->CreateStatusFont();
    ASSERT_NE(space->FrameStatusFont(), nullptr);
    g_fontCalls.clear();
    bool destroyedSawFont = false, destroyedReleasedFont = false;
    struct Probe {
        static void Destroyed(void *context) {
            auto *flags = static_cast<bool **>(context);
            CSS_Space *s = FindCurrentSpace();
            *flags[0] = s && s->FrameStatusFont();
            DeviceDestroyedCallback(nullptr);
            *flags[1] = s && !s->FrameStatusFont();
        }
    };
    bool *flags[2] = {&destroyedSawFont, &destroyedReleasedFont};
    FWSetCallbackDeviceLost(DeviceLostCallback, space);
    FWSetCallbackDeviceDestroyed(Probe::Destroyed, flags);
    Destroy(c);
    EXPECT_TRUE(destroyedSawFont);
    EXPECT_TRUE(destroyedReleasedFont);
}

// The back buffer's pixels, opaque.
std::vector<D3DCOLOR> BackBufferPixels(IDirect3DDevice9 *device) {
    std::vector<D3DCOLOR> out;
    IDirect3DSurface9 *bb = nullptr;
    if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK)
        return out;
    D3DSURFACE_DESC desc{};
    bb->GetDesc(&desc);
    D3DLOCKED_RECT lr{};
    if (bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                out.push_back(static_cast<const D3DCOLOR *>(lr.pBits)[y * (lr.Pitch / 4) + x] | 0xFF000000u);
        bb->UnlockRect();
    }
    bb->Release();
    return out;
}

// The back buffer after a name tag of `text` is drawn at (4, 4) on black.
std::vector<D3DCOLOR> NameTagPixels(IDirect3DDevice9 *device, NameTagFont &tag, const std::wstring &text) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    DrawNameTag(&tag, text, 4, 4);
    device->EndScene();
    return BackBufferPixels(device);
}

TEST_F(SpaceFixture, ANameTagInJapaneseIsDrawnInGlyphsNotMissingGlyphBoxes) {
    TestControl *c = Create(L"<SpaceInfo><Resource><CharacterCluster><Character Id='1' "
                            L"Alias='\u65E5\u672C\u8A9E'/></CharacterCluster></Resource></SpaceInfo>");
    ASSERT_EQ(c->space->CharacterItems.GetSize(), 1);
    auto *hero = static_cast<CSS_ObjectItem *>(c->space->CharacterItems[0]);
    ASSERT_NE(hero->NameTag.Font, nullptr);
    ASSERT_EQ(hero->Alias, L"\u65E5\u672C\u8A9E");
    hero->NameTag.FontColor = 0xFFFFFF;
    const int width = static_cast<int>(FWGetBackBufferSurfaceDesc()->Width);
    const std::vector<D3DCOLOR> tag = NameTagPixels(c->space->LastDevice(), hero->NameTag, hero->Alias);
    // Unassigned characters: no face has them, so these are the face's missing-glyph boxes.
    const std::vector<D3DCOLOR> boxes = NameTagPixels(c->space->LastDevice(), hero->NameTag, L"\u0378\u0379\u0380");
    ASSERT_EQ(tag.size(), boxes.size());
    int left = width, right = -1;
    for (size_t i = 0; i < tag.size(); ++i)
        if (tag[i] != 0xFF000000u) {
            left = std::min(left, static_cast<int>(i) % width);
            right = std::max(right, static_cast<int>(i) % width);
        }
    ASSERT_GT(right - left, 15) << "three glyphs of a 10-pixel font";
    // Each third of the tag holds ink, and differs from the boxes drawn at the same place.
    for (int k = 0; k < 3; ++k) {
        const int x0 = left + (right - left + 1) * k / 3, x1 = left + (right - left + 1) * (k + 1) / 3;
        int ink = 0, differing = 0;
        for (size_t i = 0; i < tag.size(); ++i) {
            const int x = static_cast<int>(i) % width;
            if (x < x0 || x >= x1)
                continue;
            ink += tag[i] != 0xFF000000u;
            differing += (tag[i] & 0xFF) > (boxes[i] & 0xFF) + 64 || (boxes[i] & 0xFF) > (tag[i] & 0xFF) + 64;
        }
        EXPECT_GT(ink, 8) << "glyph " << k;
        EXPECT_GT(differing, 8) << "glyph " << k << " is a missing-glyph box";
    }
}

// Name tags drawn in one batch make the picture of the tags drawn one by one, also when other
// drawing comes between two runs of the batch, and when the batch holds more tags (and one run
// more glyphs) than are drawn at once; the device state afterwards is the same.
TEST_F(SpaceFixture, NameTagsInOneBatchDrawAsTheyDoOneByOne) {
    TestControl *c = Create(L"");
    IDirect3DDevice9 *device = c->space->LastDevice();
    ASSERT_NE(device, nullptr);
    NameTagFont plain, bold;
    plain.FontName = bold.FontName = L"DejaVu Sans";
    plain.FontSize = 8;
    bold.FontSize = 11;
    bold.FontBold = 1;
    bold.Align = 1;
    bold.XPosition = -40;
    bold.XSize = 40;
    ASSERT_EQ(CreateNameTagFont(&plain, device), D3D_OK);
    ASSERT_EQ(CreateNameTagFont(&bold, device), D3D_OK);
    NameTagFont hidden = plain;
    hidden.Font = nullptr; // shares no font: never drawn
    struct Tag {
        NameTagFont *tag;
        std::wstring text;
        int x, y, color;
        bool quadBefore; // a screen quad drawn just before this tag, between two runs of the batch
    };
    std::vector<Tag> tags = {
        {&plain, L"Duck1", 4, 4, 0x0000FF, false},  {&bold, L"Duck2", 40, 6, 0x00FF00, false},
        {&hidden, L"Duck3", 6, 8, 0xFFFFFF, false}, {&plain, L"Duck14", 8, 9, 0xFF0000, false},
        {&bold, L"Hero", 30, 2, 0x00FFFF, true},    {&plain, L"Duck5", 10, 12, 0xFFFFFF, false},
    };
    // Many overlapping tags of one font after them, each in another colour: the order in which
    // they land shows in the picture.
    for (int i = 0; i < 2 * NameTagBatch::kTagsPerDraw + 7; ++i)
        tags.push_back({&plain, L"Duck" + std::to_wstring(i), (i * 7) % 50, (i * 5) % 40,
                        (i * 0x3F1D7) & 0xFFFFFF, false});
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
    };
    auto quad = [&] {
        const V v[4] = {{20, 0, 0.5f, 1, 0x80FF00FF}, {60, 0, 0.5f, 1, 0x80FF00FF}, {20, 30, 0.5f, 1, 0x80FF00FF},
                        {60, 30, 0.5f, 1, 0x80FF00FF}};
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    };
    auto picture = [&](bool batched) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        device->BeginScene();
        ID3DXSprite *sprite = nullptr;
        if (batched) {
            EXPECT_EQ(D3DXCreateSprite(device, &sprite), D3D_OK);
        }
        {
            NameTagBatch batch(sprite);
            for (const Tag &t : tags) {
                if (t.quadBefore) {
                    batch.End();
                    quad();
                }
                t.tag->FontColor = t.color;
                if (batched)
                    batch.Draw(t.tag, t.text, t.x, t.y);
                else
                    DrawNameTag(t.tag, t.text, t.x, t.y);
            }
        }
        device->EndScene();
        if (sprite)
            sprite->Release();
        DWORD cull = 0;
        device->GetRenderState(D3DRS_CULLMODE, &cull);
        EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CW)) << "the state comes back";
        return BackBufferPixels(device);
    };
    const std::vector<D3DCOLOR> oneByOne = picture(false);
    const long ink = std::count_if(oneByOne.begin(), oneByOne.end(), [](D3DCOLOR p) { return p != 0xFF000000u; });
    EXPECT_GT(ink, 200) << "the tags and the quad were drawn";
    EXPECT_EQ(picture(true), oneByOne);
    FreeNameTagFont(&plain);
    FreeNameTagFont(&bold);
}

// Updating a tag's font keeps the font when it is made from what the tag describes on that
// device, whether the tag made it or not, and makes a new one from the tag otherwise.
TEST_F(SpaceFixture, UpdatingANameTagFontKeepsOnlyAFontOfWhatTheTagDescribes) {
    TestControl *c = Create(L"");
    IDirect3DDevice9 *device = c->space->LastDevice();
    ASSERT_NE(device, nullptr);
    const std::wstring longFace(40, L'x');
    struct Case {
        const char *name;
        bool madeElsewhere;                        // the font was made without the tag's knowing
        std::function<void(NameTagFont &)> change; // what changes in the tag before the update
        bool kept;
    };
    const Case cases[] = {
        {"nothing changed", false, [](NameTagFont &) {}, true},
        {"another size", false, [](NameTagFont &t) { t.FontSize = 12; }, false},
        {"bold", false, [](NameTagFont &t) { t.FontBold = 1; }, false},
        {"another face", false, [](NameTagFont &t) { t.FontName = L"DejaVu Serif"; }, false},
        {"a face alike in the length a font keeps", false,
         [&](NameTagFont &t) { t.FontName = longFace + L"y"; }, true},
        {"colour and place only", false,
         [](NameTagFont &t) {
             t.FontColor = 0xFF;
             t.XPosition = 7;
         },
         true},
        {"made elsewhere from the same description", true, [](NameTagFont &) {}, true},
        {"made elsewhere, then another size", true, [](NameTagFont &t) { t.FontSize = 12; }, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        NameTagFont tag;
        tag.FontName = longFace + L"z";
        tag.FontSize = 9;
        ASSERT_EQ(CreateNameTagFont(&tag, device), D3D_OK);
        if (k.madeElsewhere) {
            // The same font made again and handed to the tag by another way.
            NameTagFont other = tag;
            other.Font = nullptr;
            ASSERT_EQ(CreateNameTagFont(&other, device), D3D_OK);
            tag.Font->Release();
            tag.Font = other.Font;
        }
        ID3DXFont *before = tag.Font;
        before->AddRef();
        k.change(tag);
        ASSERT_EQ(UpdateNameTagFont(&tag, device), D3D_OK);
        ASSERT_NE(tag.Font, nullptr);
        EXPECT_EQ(tag.Font == before, k.kept);
        D3DXFONT_DESCW desc{};
        ASSERT_EQ(tag.Font->GetDescW(&desc), D3D_OK);
        EXPECT_EQ(desc.Height, NameTagFontHeight(tag.FontSize, NameTagPixelsPerInch()));
        EXPECT_EQ(desc.Weight, static_cast<UINT>(tag.FontBold ? FW_BOLD : FW_NORMAL));
        EXPECT_EQ(std::wstring(desc.FaceName), tag.FontName.substr(0, LF_FACESIZE - 1));
        before->Release();
        FreeNameTagFont(&tag);
    }
}

TEST_F(SpaceFixture, LostCallbackSuspendsOnlyALoadedSpace) {
    TestControl *c = Create(L"");
    SetLoaded(*c->space, false);
    DeviceLostCallback(nullptr);
    EXPECT_FALSE(c->space->IsSuspended());
    SetLoaded(*c->space, true);
    DeviceLostCallback(nullptr);
    EXPECT_TRUE(c->space->IsSuspended());
    // While suspended no frame is moved or drawn, and a hidden space's window stays hidden.
    c->space->SetShown(false);
    CSS_Space::PumpFrame(c->space, 50.0f, 0);
    EXPECT_FALSE(HasStyle(c->space->SceneWindow(), WS_VISIBLE));
}

TEST_F(SpaceFixture, DeviceFailureShowsTheFrameworkMessageThroughTheHost) {
    // Adapter 1 does not exist: no device type can be had.
    FWSetCommandLine(L"host -adapter:1");
    TestControl *c = Create(L"");
    EXPECT_EQ(c->space->LastDevice(), nullptr);
    EXPECT_TRUE(c->space->IsLoaded());
    auto boxes = sc::win::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Could not find any compatible Direct3D devices.");
    EXPECT_EQ(boxes[0].caption, L"DirectX Application");
    EXPECT_EQ(boxes[0].type & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(boxes[0].owner, c->space->SceneWindow());
    EXPECT_EQ(FWGetExitCode(), 3);
    // A frame without a device does nothing.
    CSS_Space::PumpFrame(c->space, 50.0f, 0);

    // The switch that turns the boxes off keeps the exit code.
    FWSetCommandLine(L"host -adapter:1 -noerrormsgboxes");
    Create(L"");
    EXPECT_TRUE(sc::win::TakeMessageBoxes().empty());
    EXPECT_EQ(FWGetExitCode(), 3);
}

HRESULT FailingReset(IDirect3DDevice9 *, const D3DSURFACE_DESC *, void *) {
    return E_FAIL;
}

TEST_F(SpaceFixture, FailedDeviceResetShowsTheFrameworkMessageAndSuspends) {
    TestControl *c = Create(L"");
    FWSetCallbackDeviceReset(FailingReset, c->space);
    MoveWindow(c->space->SceneWindow(), 0, 0, 200, 90, FALSE);
    auto boxes = sc::win::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Failed resetting Direct3D device objects.\n(check the file)");
    EXPECT_EQ(boxes[0].caption, L"DirectX Application");
    EXPECT_EQ(FWGetExitCode(), 9);
    EXPECT_TRUE(c->space->IsSuspended()) << "no frame is moved or drawn on a device whose objects failed";
}

FrameworkState *g_looseState = nullptr;
FrameworkState *LooseState() {
    return g_looseState;
}

TEST_F(SpaceFixture, RenderWindowCreationFailsWithTheSystemError) {
    FrameworkState state;
    g_looseState = &state;
    FWSetStateLookup(LooseState);
    HWND gone = CreateWindowExW(0, L"SpaceTestControl", L"", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    DestroyWindow(gone);
    EXPECT_EQ(FWCreateWindow(gone, nullptr, L"", 10, 10), HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(state.DeviceWindowedWindow, nullptr);
    // From inside a device callback no window is made.
    state.InsideDeviceCallback = true;
    EXPECT_EQ(FWCreateWindow(nullptr, nullptr, L"", 10, 10), E_FAIL);
    InstallFrameworkHooks();
    g_looseState = nullptr;
}

TEST(FrameworkErrorMessages, EveryCodeHasItsTextAndExitCode) {
    struct Case {
        HRESULT code;
        const wchar_t *text;
        int exit;
    } cases[] = {
        {FWERR_NODIRECT3D,
         L"Could not initialize Direct3D. You may want to check that the latest version of DirectX is "
         L"correctly "
         L"installed on your system.  Also make sure that this program was compiled with header files that "
         L"match "
         L"the installed DirectX DLLs.",
         2},
        {FWERR_NOCOMPATIBLEDEVICES, L"Could not find any compatible Direct3D devices.", 3},
        {FWERR_MEDIANOTFOUND,
         L"Could not find required media. Ensure that the DirectX SDK is correctly installed.", 4},
        {FWERR_NONZEROREFCOUNT,
         L"The D3D device has a non-zero reference count, meaning some objects were not released.", 5},
        {FWERR_CREATINGDEVICE, L"Failed creating the Direct3D device.\n(check device setting)", 6},
        {FWERR_RESETTINGDEVICE, L"Failed resetting the Direct3D device.\n(check device setting)", 7},
        {FWERR_CREATINGDEVICEOBJECTS, L"Failed creating Direct3D device objects.\n(check the file)", 8},
        {FWERR_RESETTINGDEVICEOBJECTS, L"Failed resetting Direct3D device objects.\n(check the file)", 9},
        {FWERR_INCORRECTVERSION, L"Incorrect version of Direct3D and/or D3DX.", 10},
        {E_FAIL, L"", 1},
    };
    EXPECT_EQ(static_cast<uint32_t>(FWERR_NODIRECT3D), 0x80040901u);
    EXPECT_EQ(static_cast<uint32_t>(FWERR_INCORRECTVERSION), 0x80040909u);
    for (const Case &c : cases) {
        int exitCode = -1;
        EXPECT_EQ(FWErrorMessageText(c.code, &exitCode), c.text);
        EXPECT_EQ(exitCode, c.exit);
    }
}

TEST_F(SpaceFixture, ScriptEntryReportsTheLoadFlagAsOneOrZero) {
    TestControl *c = Create(L"");
    struct Case {
        const wchar_t *text;
        short load;
        const wchar_t *prefix;
    } cases[] = {
        {L"", 1, L"EMPTY DOCUMENT!"}, {L"<SpaceInfo/>", 1, L"SUCCESS!"}, {L"<SpaceInfo>", 0, L"[Lines:"}};
    for (const Case &k : cases) {
        short load = 77;
        std::wstring message = CSS_Space::ApplySpaceXml(&load, c->space, k.text);
        EXPECT_EQ(load, k.load);
        EXPECT_EQ(message.rfind(k.prefix, 0), 0u);
        EXPECT_EQ(c->space->ScriptText, k.text);
    }
    EXPECT_EQ(CSS_Space::ApplySpaceXml(nullptr, c->space, L"<SpaceInfo/>"), L"SUCCESS!");
}

TEST_F(SpaceFixture, ClearingKeepsTheSavedScriptUnlessFull) {
    TestControl *c = Create(L"<SpaceInfo/>");
    CSS_Space *space = c->space;
    SetSavedScript(*space, L"<SpaceInfo/>");
    space->Play.TakeInput();
    space->Play.AppStartSent();
    SetSyncPending(*space, false);
    SetStyleAlias(*space, L"Style");
    space->ClearSpace(false);
    EXPECT_EQ(space->PlaySavedScript(), L"<SpaceInfo/>");
    EXPECT_TRUE(space->ScriptText.empty());
    EXPECT_TRUE(space->Play.InputBlocked() && space->Play.AppStartPending() && space->IsSyncPending());
    space->ClearSpace(true);
    EXPECT_TRUE(space->PlaySavedScript().empty());
    EXPECT_EQ(space->RenderStyle(), L"Style");
    EXPECT_TRUE(space->IsLoaded());
    EXPECT_NE(FWGetD3DDevice(), nullptr);

    space->ScriptText = L"x";
    SetSavedScript(*space, L"kept");
    space->ResetContent();
    EXPECT_TRUE(space->ScriptText.empty());
    EXPECT_EQ(space->PlaySavedScript(), L"kept");
}

// The items a script gives one species share one name-tag font, each holding a reference; an item
// whose tag changes takes a font of its own and leaves the others theirs, and items of a species
// with another tag description get another font.
TEST_F(SpaceFixture, ItemsOfASpeciesShareTheirTagFontUntilOneChanges) {
    TestControl *c = Create(L"<SpaceInfo><Resource><ObjectCluster><ObjectSpecies Alias='Box'>"
                            L"<AliasTagInfo FontName='Sans' FontSize='12' FontBold='false'/></ObjectSpecies>"
                            L"<ObjectSpecies Alias='Big'><AliasTagInfo FontName='Sans' FontSize='30'/>"
                            L"</ObjectSpecies><Object Id='1' Species='Box' Alias='a'/>"
                            L"<Object Id='2' Species='Big' Alias='b'/><Object Id='3' Species='Box' Alias='c'/>"
                            L"<Object Id='4' Species='Box' Alias='d'/></ObjectCluster></Resource></SpaceInfo>");
    CSS_Space *space = c->space;
    ASSERT_NE(space->Render.Device, nullptr);
    ASSERT_EQ(space->ObjectItems.GetSize(), 4);
    auto tag = [&](int i) -> NameTagFont & { return static_cast<CSS_ObjectItem *>(space->ObjectItems[i])->NameTag; };
    ID3DXFont *box = tag(0).Font;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(tag(2).Font, box);
    EXPECT_EQ(tag(3).Font, box);
    // What the shared font was made from is held once for all of them, not a copy per item.
    ASSERT_NE(tag(0).MadeFrom.face, nullptr);
    EXPECT_EQ(*tag(0).MadeFrom.face, L"Sans");
    EXPECT_EQ(tag(2).MadeFrom.face, tag(0).MadeFrom.face);
    EXPECT_EQ(tag(3).MadeFrom.face, tag(0).MadeFrom.face);
    ASSERT_NE(tag(1).Font, nullptr);
    EXPECT_NE(tag(1).Font, box) << "another description, another font";
    D3DXFONT_DESCW desc{};
    ASSERT_EQ(tag(1).Font->GetDescW(&desc), D3D_OK);
    EXPECT_EQ(desc.Height, NameTagFontHeight(30, NameTagPixelsPerInch()));

    // One item's tag changes: it makes its own font; freeing it leaves the others' font whole.
    tag(2).FontSize = 20;
    ASSERT_EQ(UpdateNameTagFont(&tag(2), space->Render.Device, &tag(0)), D3D_OK);
    ASSERT_NE(tag(2).Font, box);
    // A face changed after the font was made is seen too: the tag takes a font of that face.
    tag(3).FontName = L"Serif";
    ASSERT_EQ(UpdateNameTagFont(&tag(3), space->Render.Device, &tag(0)), D3D_OK);
    ASSERT_NE(tag(3).Font, box);
    ASSERT_EQ(tag(3).Font->GetDescW(&desc), D3D_OK);
    EXPECT_STREQ(desc.FaceName, L"Serif");
    tag(3).FontName = L"Sans";
    ASSERT_EQ(UpdateNameTagFont(&tag(3), space->Render.Device, &tag(0)), D3D_OK);
    ASSERT_EQ(tag(3).Font, box) << "back to the shared font's description, back to the shared font";
    ASSERT_EQ(tag(2).Font->GetDescW(&desc), D3D_OK);
    EXPECT_EQ(desc.Height, NameTagFontHeight(20, NameTagPixelsPerInch()));
    FreeNameTagFont(&tag(2));
    FreeNameTagFont(&tag(0));
    ASSERT_EQ(tag(3).Font, box);
    ASSERT_EQ(box->GetDescW(&desc), D3D_OK) << "the last holder's font still lives";
    EXPECT_EQ(desc.Height, NameTagFontHeight(12, NameTagPixelsPerInch()));
    box->AddRef();
    EXPECT_EQ(box->Release(), 1u) << "held by the one item left";

    // Items a later script gives the species on the made device share one font too.
    CSS_Space::ApplySpaceXml(nullptr, space,
                             L"<SpaceInfo><Resource><ObjectCluster><ObjectSpecies Alias='Big'>"
                             L"<AliasTagInfo FontName='Sans' FontSize='30'/></ObjectSpecies>"
                             L"<Object Id='5' Species='Big' Alias='e'/><Object Id='6' Species='Big' Alias='f'/>"
                             L"</ObjectCluster></Resource></SpaceInfo>");
    ASSERT_EQ(space->ObjectItems.GetSize(), 6);
    ASSERT_NE(tag(4).Font, nullptr);
    EXPECT_EQ(tag(5).Font, tag(4).Font);
    EXPECT_EQ(tag(4).Font, tag(1).Font) << "the earlier item of the species keeps its font, which they share";

    // And so do new items of no species, which take their own tags' fonts.
    CSS_Space::ApplySpaceXml(nullptr, space,
                             L"<SpaceInfo><Resource><ObjectCluster><Object Id='7' Alias='g'/>"
                             L"<Object Id='8' Alias='h'/></ObjectCluster></Resource></SpaceInfo>");
    ASSERT_EQ(space->ObjectItems.GetSize(), 8);
    ASSERT_NE(tag(6).Font, nullptr);
    EXPECT_EQ(tag(7).Font, tag(6).Font);
}

// Applying an item's species again keeps the tag font it holds while the species describes the
// same font, and makes a new one when the face, size or weight changed: the font the item holds
// afterwards is always the one a fresh tag of that description gets.
TEST_F(SpaceFixture, SpeciesAppliedAgainKeepsAnEqualTagFontAndRemakesAChangedOne) {
    TestControl *c = Create(L"<SpaceInfo><Resource><ObjectCluster><ObjectSpecies Alias='Box'>"
                            L"<AliasTagInfo FontName='Sans' FontSize='12' FontBold='false'/></ObjectSpecies>"
                            L"<Object Id='5' Species='Box' Alias='box'/></ObjectCluster></Resource></SpaceInfo>");
    CSS_Space *space = c->space;
    ASSERT_NE(space->Render.Device, nullptr);
    ASSERT_EQ(space->ObjectItems.GetSize(), 1);
    auto *item = static_cast<CSS_ObjectItem *>(space->ObjectItems[0]);
    auto *species = static_cast<SpeciesInfo *>(space->SpeciesList(2)->GetAt(0));
    ASSERT_NE(item->NameTag.Font, nullptr);

    struct Case {
        const char *what;
        void (*change)(SpeciesInfo &);
        bool kept;
    };
    const Case cases[] = {
        {"unchanged", [](SpeciesInfo &) {}, true},
        {"size", [](SpeciesInfo &s) { s.FontSize = 20; }, false},
        {"size again", [](SpeciesInfo &) {}, true},
        {"weight", [](SpeciesInfo &s) { s.FontBold = 1; }, false},
        {"face", [](SpeciesInfo &s) { s.FontName = L"Serif"; }, false},
        {"colour and place only", [](SpeciesInfo &s) { s.FontColor = 0xFF; s.XPosition = 7; }, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Held here, so that a font made again cannot come back at the same address.
        ID3DXFont *before = item->NameTag.Font;
        before->AddRef();
        k.change(*species);
        space->ApplySpeciesToItem(2, item);
        ASSERT_NE(item->NameTag.Font, nullptr);
        EXPECT_EQ(item->NameTag.Font == before, k.kept);
        before->Release();
        NameTagFont fresh = item->NameTag;
        fresh.Font = nullptr;
        ASSERT_TRUE(SUCCEEDED(CreateNameTagFont(&fresh, space->Render.Device)));
        D3DXFONT_DESCW held{}, made{};
        item->NameTag.Font->GetDescW(&held);
        fresh.Font->GetDescW(&made);
        FreeNameTagFont(&fresh);
        EXPECT_EQ(held.Height, made.Height);
        EXPECT_EQ(held.Weight, made.Weight);
        EXPECT_EQ(std::wstring(held.FaceName), std::wstring(made.FaceName));
        EXPECT_EQ(item->NameTag.FontColor, species->FontColor);
        EXPECT_EQ(item->NameTag.XPosition, species->XPosition);
    }
    EXPECT_EQ(std::wstring(L"Serif"), item->NameTag.FontName);
}

} // namespace
} // namespace spacetest
