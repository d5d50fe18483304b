// A space played as a game on a real map: a space with a device on a style tree that holds the
// sample's character (exported by scripts/sample-assets) and any OpenArena map, a host that hands
// every raised event back as the editor does, key presses through the framework's keyboard
// callback and timer frames of 100 ms on the manual clock.
#pragma once

#include "SpaceFixture.h"

#include "base/clock.h"
#include "base/strings.h"
#include "map_testing/OpenArenaFixture.h"
#include "space/CSS_CharacterItem.h"
#include "space/FrameworkControl.h"
#include "map/BspWorld.h"
#include "map/AreaWorld.h"
#include "map/Collision.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

namespace spacetest {

// A deathmatch spawn point of a map: its origin and facing (degrees about the map's up axis).
struct SpawnPoint {
    float Origin[3] = {0, 0, 0};
    float Angle = 0.0f;
};

// The info_player_deathmatch entities of a BSP file's entity lump, in file order.
inline std::vector<SpawnPoint> DeathmatchSpawns(const std::string &bsp) {
    std::vector<SpawnPoint> out;
    if (bsp.size() < 16 || bsp.compare(0, 4, "IBSP") != 0)
        return out;
    int32_t offset = 0, length = 0;
    std::memcpy(&offset, bsp.data() + 8, 4);
    std::memcpy(&length, bsp.data() + 12, 4);
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > bsp.size())
        return out;
    const std::string text = bsp.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        const size_t close = text.find('}', open);
        const std::string block = text.substr(open, close - open);
        if (block.find("\"info_player_deathmatch\"") == std::string::npos)
            continue;
        SpawnPoint s;
        auto value = [&](const char *key) -> std::string {
            const size_t k = block.find(key);
            if (k == std::string::npos)
                return {};
            const size_t a = block.find('"', k + std::strlen(key));
            const size_t b = a == std::string::npos ? a : block.find('"', a + 1);
            return b == std::string::npos ? std::string() : block.substr(a + 1, b - a - 1);
        };
        std::istringstream origin(value("\"origin\""));
        if (!(origin >> s.Origin[0] >> s.Origin[1] >> s.Origin[2]))
            continue;
        s.Angle = static_cast<float>(std::atof(value("\"angle\"").c_str()));
        out.push_back(s);
    }
    return out;
}

// What a host that echoes does, as the editor: each raised event that names an animation comes
// straight back through ResetView, from inside the call that raised it.
struct EchoingOwner : RecordingOwner {
    CSS_Space *space = nullptr;
    std::vector<std::wstring> raised;
    void FireSpaceAction(const std::wstring &xml) override {
        RecordingOwner::FireSpaceAction(xml);
        raised.push_back(xml);
        if (space && xml.rfind(L"<FireEvent>", 0) == 0 && xml.find(L" Animation='") != std::wstring::npos)
            CSS_Space::ApplySpaceXml(nullptr, space, xml);
    }
};

class PlaySpaceTest : public SpaceFixture {
protected:
    static constexpr int kWidth = 160, kHeight = 120;

    void SetUp() override {
        SpaceFixture::SetUp();
        for (const char *data : {"/usr/share/games/openarena/baseoa", "/usr/share/assimp/models/X/Testwuson.X"})
            if (!std::filesystem::exists(data))
                GTEST_SKIP() << data << " is not installed";
        tree_ = std::make_unique<oa::StyleTree>("Sample");
        const std::string command = "'" + std::string(SC_SOURCE_DIR) + "/scripts/sample-assets' '" SC_BINARY_DIR
                                    "/bin/rigwriter' '" +
                                    tree_->Root() + "/Resource/Sample' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        sc::SetManualClock(true);
    }
    void TearDown() override {
        SpaceFixture::TearDown();
        sc::SetManualClock(false);
        tree_.reset();
    }

    // Unpacks a map (and, with images, the shader scripts and images it draws); its bytes.
    std::string UnpackMap(const std::string &name, bool images) {
        std::string bytes;
        if (!oa::ReadEntry("maps/" + name + ".bsp", bytes) || !tree_->Extract("maps/" + name + ".bsp"))
            return {};
        tree_->Extract("maps/" + name + ".aas");
        if (images) {
            tree_->ExtractAll("scripts/", ".shader");
            tree_->ExtractImages(oa::MapImageStems(bytes));
        }
        return bytes;
    }

    // The Back placement that stands the upright map's eye `eye` units above a map point.
    static std::wstring BackAt(const float at[3], float eye) {
        // With placement 1 at the origin the eye is at (-x, z, -60 - y) of placement 0.
        return sc::Format(L"XPosition='%f' YPosition='%f' ZPosition='%f' XRotate='-90.000000' YRotate='0.000000' "
                          L"ZRotate='0.000000'",
                          -at[0], -60.0f - at[2] - eye, at[1]);
    }

    static constexpr const wchar_t *kActorLoad =
        L"<Animation Method='ActorLoad' TargetStyle='Character' TargetId='1' ParentId='-1' AnimationId='-1'/>";
    static constexpr const wchar_t *kWalkAnimation =
        L"<Animation Method='LoadItemAnimation' TargetStyle='Character' TargetId='1' ParentId='-1' AnimationId='1' "
        L"ParamSource='SpaceItem' CharacterAniUrl='Resource\\Sample\\Mesh\\hero.ani'/>";

    // A space of the sample's character on a map, with the keys of a small game: up walks 20
    // units, left turns 90 degrees and right 45, space jumps up and end jumps down.
    static std::wstring GameScript(const std::wstring &map, const std::wstring &back,
                                   const std::wstring &startActions, const std::wstring &extraEvents = L"") {
        return L"<SpaceInfo><Resource StyleAlias='Sample' RenderMethod='character' ShadowMethod='mirror' "
               L"SpaceWidth='" +
               std::to_wstring(kWidth) + L"' SpaceHeight='" + std::to_wstring(kHeight) +
               L"'><Back Id='1' Species='' Alias='Map' FileUrl='Resource\\Sample\\Map\\bsp\\maps\\" + map +
               L".bsp' " + back +
               L" Show='true'></Back><CharacterCluster><CharacterSpecies Alias='Beast'></CharacterSpecies>"
               L"<Character Id='1' Species='Beast' Alias='Hero' SpaceItem='true' "
               L"FileUrl='Resource\\Sample\\Mesh\\hero.cha' XPosition='0' YPosition='0' ZPosition='0' "
               L"XSize='1500' YSize='1500' ZSize='1500' Show='true'></Character></CharacterCluster>"
               L"</Resource><ResourceEvent>"
               L"<Event Id='1' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'>"
               L"<Animation Method='LoadItem' TargetStyle='Back' TargetId='1' ParentId='-1' AnimationId='-1'/>"
               L"</Event>"
               L"<Event Id='2' SubId='1' SourceStyle='App' SourceId='1' ParentId='-1' Flag='ON_START'>" +
               startActions + L"</Event>" + Key(5, L"VK_UP", L"ActorWalkForward", L"-20") +
               Key(6, L"VK_LEFT", L"ActorTurnLeft", L"90") + Key(7, L"VK_RIGHT", L"ActorTurnRight", L"45") +
               Key(8, L"VK_SPACE", L"ActorJumpUp", L"30") + Key(9, L"VK_END", L"ActorJumpDown", L"30") +
               extraEvents + L"</ResourceEvent></SpaceInfo>";
    }
    static std::wstring Key(int id, const wchar_t *key, const wchar_t *method, const wchar_t *step) {
        return L"<Event Id='" + std::to_wstring(id) +
               L"' SubId='1' SourceStyle='App' SourceId='1' ParentId='-1' Flag='ON_KEYDOWN' MainParam='" + key +
               L"' SubParam='false'><Animation Method='" + method +
               L"' TargetStyle='Character' TargetId='1' ParentId='-1' AnimationId='1' MainParam='" + step +
               L"'/></Event>";
    }

    // A control playing the script: loaded, its start-up events answered, in play mode.
    CSS_Space *Play(const std::wstring &script) {
        owner_ = std::make_unique<EchoingOwner>();
        TestControl *c = Create(L"", kWidth, kHeight);
        // The fixture's owner is replaced by the echoing one before anything is raised.
        owner_->window = c->owner.window;
        SetOwnerControl(*c->space, owner_.get());
        space_ = c->space;
        owner_->space = space_;
        space_->SetShown(true);
        space_->ClearSpace(true);
        CSS_Space::ApplySpaceXml(nullptr, space_, script);
        Echo();
        for (int i = 0; i < 3; ++i)
            Frame();
        CSS_Space::SetPlayMode(space_, true);
        Echo();
        return space_;
    }
    // One timer frame of 100 ms, then the raised events handed back.
    void Frame() {
        sc::AdvanceManualClock(100);
        CSS_Space::PumpFrame(space_, 50.0f, 1);
        Echo();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    void Echo() {
        for (std::wstring &xml : owner_->raised)
            log_.push_back(std::move(xml));
        owner_->raised.clear();
    }
    // A key press and its release, then frames until its action has run.
    void Press(UINT key, int frames = 2) {
        MakeCurrentWindow();
        KeyboardCallback(key, true, false, nullptr);
        Frame();
        KeyboardCallback(key, false, false, nullptr);
        Frames(frames);
    }
    void MakeCurrentWindow() {
        if (!controls.empty())
            CurrentControlWindow = controls.back()->owner.window;
    }
    // How many raised events of the log carry the flag.
    int Raised(const wchar_t *flag) const {
        int n = 0;
        const std::wstring needle = std::wstring(L"EventFlag='") + flag + L"'";
        for (const std::wstring &xml : log_)
            n += xml.find(needle) != std::wstring::npos;
        return n;
    }

    BspWorld *World() const {
        CSR_RenderItem *back = space_->Render.FindFirstOfKind(L"Back");
        return back ? back->World : nullptr;
    }
    // The eye's height above the first surface below it (a large value when there is none).
    float EyeAboveFloor() const {
        BspWorld *world = World();
        if (!world)
            return 1e9f;
        space_->Render.UpdateMapCamera();
        const D3DXVECTOR3 eye = space_->Render.MapEye;
        const float below[3] = {eye.x, eye.y, eye.z - 4096.0f};
        float hit[3];
        if (!BspTraceMove(*world, &eye.x, below, hit, 0.0f))
            return 1e9f;
        return eye.z - hit[2];
    }
    bool EyeInSolid() const {
        BspWorld *world = World();
        space_->Render.UpdateMapCamera();
        const D3DXVECTOR3 eye = space_->Render.MapEye;
        return world && (PointContents(&eye.x, world) & CONTENTS_SOLID) != 0;
    }
    bool HeroPlays() const {
        return space_->CurrentCharacterItem() && space_->FindItem(ItemKind::Character, 1) &&
               static_cast<CSS_ObjectItem *>(space_->CurrentCharacterItem()) ==
                   space_->FindItem(ItemKind::Character, 1);
    }
    void Shot(const std::string &path) { space_->Render.SaveBackBuffer(sc::Utf8ToWide(path)); }

    std::unique_ptr<oa::StyleTree> tree_;
    std::unique_ptr<EchoingOwner> owner_;
    CSS_Space *space_ = nullptr;
    std::vector<std::wstring> log_;
};

} // namespace spacetest
