// A space with a BSP map as its Back item on the headless device: the frame draws the map, a
// device reset in the middle of play draws the same frame again, and the device has no object
// left once the space is gone.
#include "map_testing/BspTestMap.h"
#include "SpaceFixture.h"
#include "base_testing/scratch_folder.h"
#include "space/CSS_BackItem.h"
#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"
#include "map/BspWorld.h"
#include "map/WorldDrawing.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class SpaceMapFrame : public spacetest::SpaceFixture {
protected:
    void SetUp() override {
        SpaceFixture::SetUp();
        root_ = scratch_.Enter("sc-spacemap-");
        const fs::path bsp = root_ / "Resource" / "t" / "Map" / "bsp";
        fs::create_directories(bsp / "maps");
        fs::create_directories(bsp / "textures" / "test");
        BspTestMap map;
        map.lightmaps.assign(BSP_LIGHTMAP_BYTES, '\x30');
        std::ofstream(bsp / "maps" / "test.bsp", std::ios::binary) << map.Build();
        std::ofstream(bsp / "textures" / "test" / "solid.tga", std::ios::binary) << SolidTga(200, 120, 60);
    }
    void TearDown() override {
        SpaceFixture::TearDown();
        scratch_.Leave();
    }

    std::vector<D3DCOLOR> Frame(CSS_Space *space) {
        CSS_Space::PumpFrame(space, 50.0f, 0);
        return spacetest::BackBufferPixels(space);
    }

    sc::testing::ScratchFolder scratch_;
    fs::path root_;
};

const wchar_t *kScript = L"<SpaceInfo><Resource StyleAlias='t'>"
                         L"<Back Id='1' Alias='Map' FileUrl='Resource\\t\\Map\\bsp\\maps\\test.bsp' "
                         L"Show='true'></Back></Resource></SpaceInfo>";

TEST_F(SpaceMapFrame, TheMapIsDrawnAndAResetInPlayDrawsTheSameFrame) {
    spacetest::TestControl *c = Create(kScript);
    CSS_Space *space = c->space;
    ASSERT_NE(space->Render.Device, nullptr);
    space->SetShown(true);
    space->Play.MarkStarted(); // the App has started: the scene is drawn
    space->LoadBackMap(1, false);
    CSR_RenderItem *back = space->Render.FindFirstOfKind(L"Back");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->World, nullptr) << "the map loads";
    // Look down on the floor quad from above: the map placed so that its z = 0 plane faces the camera.
    TransformKey *p0 = space->Render.GetMapPlacement0();
    ASSERT_NE(p0, nullptr);
    *p0 = TransformKey{};
    p0->Position = D3DXVECTOR3(0, 0, 0);
    TransformKey *p1 = space->Render.GetMapPlacement1();
    *p1 = TransformKey{};
    space->Render.Camera.Eye = D3DXVECTOR3(0, 0, -100);
    space->Render.Camera.Target = D3DXVECTOR3(0, 0, 0);
    space->Render.SetupCamera();
    space->Render.UpdateMapCamera();
    SetSyncPending(*space, false);
    // The Back item the load selected is drawn solid with its wire frame over it; unselected it
    // is drawn solid alone. Both cover the grey clear with the map.
    std::vector<D3DCOLOR> selected = Frame(space);
    space->Render.SelectedKind.clear();
    std::vector<D3DCOLOR> edit = Frame(space);
    ASSERT_FALSE(edit.empty());
    ASSERT_EQ(selected.size(), edit.size());
    const D3DCOLOR centre = edit[edit.size() / 2 + 80];
    EXPECT_NE(centre, 0xB4B4B4u) << "the map covers the grey clear";
    EXPECT_EQ(selected[selected.size() / 2 + 80], centre) << "the selected map is drawn too";
    const auto grey = [](const std::vector<D3DCOLOR> &frame) {
        return std::count_if(frame.begin(), frame.end(), [](D3DCOLOR c) { return (c & 0xFFFFFF) == 0xB4B4B4u; });
    };
    EXPECT_EQ(grey(selected), grey(edit));
    // Texture (200, 120, 60) x lightmap 48 x 4 x the flat ramp.
    EXPECT_NEAR(static_cast<int>(centre >> 16), static_cast<int>(200 * 48 * 4 / 255.0f * 247 / 255), 3);

    SetPlayFlag(*space, true);
    space->Render.CameraBlocked = 1; // the camera stays where the test put it
    Frame(space);
    const std::vector<D3DCOLOR> before = Frame(space);
    sc::LoseDevice(space->Render.Device);
    Frame(space); // lost: the reset happens on the next frame
    Frame(space);
    back = space->Render.FindFirstOfKind(L"Back");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->World, nullptr) << "the map is loaded again after the reset";
    // The reload placed the map, the camera and the selection as a load does; the test's again.
    *space->Render.GetMapPlacement0() = TransformKey{};
    *space->Render.GetMapPlacement1() = TransformKey{};
    space->Render.Camera.Eye = D3DXVECTOR3(0, 0, -100);
    space->Render.Camera.Target = D3DXVECTOR3(0, 0, 0);
    space->Render.SelectedKind.clear();
    space->Render.SetupCamera();
    space->Render.UpdateMapCamera();
    SetSyncPending(*space, false);
    Frame(space);
    // Compared below the frame-rate text of the top rows, which shows each frame's own time.
    const std::vector<D3DCOLOR> after = Frame(space);
    ASSERT_EQ(after.size(), before.size());
    const size_t below = 160 * 60;
    EXPECT_TRUE(std::equal(after.begin() + below, after.end(), before.begin() + below));
    EXPECT_NE(after[after.size() / 2 + 80], 0u) << "the map is drawn after the reset";

    // Destroying the space leaves nothing on the device.
    IDirect3DDevice9 *device = space->Render.Device;
    device->AddRef();
    Destroy(c);
    EXPECT_EQ(device->Release(), 0u);
}

} // namespace

namespace {
TEST_F(SpaceMapFrame, AnEmptySpaceLeavesNothingOnTheDevice) {
    spacetest::TestControl *c = Create(L"");
    IDirect3DDevice9 *device = c->space->Render.Device;
    ASSERT_NE(device, nullptr);
    c->space->SetShown(true);
    Frame(c->space);
    device->AddRef();
    Destroy(c);
    EXPECT_EQ(device->Release(), 0u);
}
} // namespace

namespace {
// A device reset (a new space size, for one) loads the map again; what the host had selected
// stays selected, so the map is not turned into the selected wire frame.
TEST_F(SpaceMapFrame, AResetKeepsTheSelection) {
    spacetest::TestControl *c = Create(kScript);
    CSS_Space *space = c->space;
    ASSERT_NE(space->Render.Device, nullptr);
    space->SetShown(true);
    space->LoadBackMap(1, false);
    ASSERT_NE(space->Render.FindFirstOfKind(L"Back"), nullptr);
    for (const wchar_t *kind : {L"Object", L""}) {
        space->Render.SelectedKind = kind;
        space->Render.SelectedDialogId = -1;
        space->Render.SelectedId = 5;
        sc::LoseDevice(space->Render.Device);
        Frame(space);
        Frame(space);
        ASSERT_NE(space->Render.FindFirstOfKind(L"Back"), nullptr) << "the map is loaded again";
        EXPECT_EQ(space->Render.SelectedKind, kind);
        EXPECT_EQ(space->Render.SelectedId, 5);
    }
    Destroy(c);
}
} // namespace
