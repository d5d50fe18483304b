// Screen extents of a placed item on a space with a device: the pixels the scene scroll amounts
// to at the item's depth, and how the item reader, the item report and the writer use them.
#include "SpaceFixture.h"

#include "space/CSS_CharacterItem.h"
#include "render/CSR_MeshData.h"

#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace spacetest {
namespace {

class ItemExtentTest : public SpaceFixture {
protected:
    // A space of 320 x 240 with a Character render item whose one object stands `depth` in
    // front of the camera's default distance.
    void SetUp() override {
        SpaceFixture::SetUp();
        control = Create(L"", 320, 240);
        space = control->space;
        ASSERT_NE(space->Render.Device, nullptr);
        space->Render.SetupCamera();
        auto *mesh = new CSR_MeshData;
        mesh->Objects.push_back(std::make_unique<CSR_MeshObject>());
        ASSERT_NE(space->Render.SetItem(mesh, 5, 5, L"Character", L"c"), nullptr);
        object = mesh->Objects[0].get();
    }

    // The extent worked out from the device's viewport and projection: the point (0, 0) and
    // the point moved by minus the scroll, both `distance` from the eye, projected and truncated.
    void Expected(float distance, int scrollX, int scrollY, int *width, int *height) {
        D3DVIEWPORT9 vp;
        D3DXMATRIX proj;
        space->Render.Device->GetViewport(&vp);
        space->Render.Device->GetTransform(D3DTS_PROJECTION, &proj);
        auto sx = [&](float x) {
            return static_cast<int>(vp.X + vp.Width * 0.5f * (1.0f + proj._11 * x / distance));
        };
        auto sy = [&](float y) {
            return static_cast<int>(vp.Y + vp.Height * 0.5f * (1.0f - proj._22 * y / distance));
        };
        *width = sx(static_cast<float>(-scrollX)) - sx(0.0f);
        *height = -(sy(static_cast<float>(-scrollY)) - sy(0.0f));
    }

    TestControl *control = nullptr;
    CSS_Space *space = nullptr;
    CSR_MeshObject *object = nullptr;
};

TEST_F(ItemExtentTest, ExtentIsTheScrollInPixelsAtTheItemsDepth) {
    int w = -1, h = -1;
    ASSERT_TRUE(space->Render.GetItemScreenExtent(5, L"Character", &w, &h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);

    struct Case {
        int scrollX, scrollY;
        float z; // the object's placement z; the camera stands 100 in front of 0
    } cases[] = {{100, 50, 0.0f}, {100, 50, 100.0f}, {-40, 20, 50.0f}, {0, -30, 300.0f}};
    for (const Case &c : cases) {
        space->Render.SpaceScrollX = c.scrollX;
        space->Render.SpaceScrollY = c.scrollY;
        object->Placement.Position.z = c.z;
        int ew, eh;
        Expected(100.0f + c.z, c.scrollX, c.scrollY, &ew, &eh);
        ASSERT_TRUE(space->Render.GetItemScreenExtent(5, L"Character", &w, &h));
        EXPECT_EQ(w, ew) << c.scrollX << " at " << c.z;
        EXPECT_EQ(h, eh) << c.scrollY << " at " << c.z;
    }
    // Twice as far, half the pixels (within the truncation of each end).
    space->Render.SpaceScrollX = 100;
    object->Placement.Position.z = 0.0f;
    int nearW, farW;
    space->Render.GetItemScreenExtent(5, L"Character", &nearW, &h);
    object->Placement.Position.z = 100.0f;
    space->Render.GetItemScreenExtent(5, L"Character", &farW, &h);
    EXPECT_LT(nearW, 0); // a positive scroll moves the scene left
    EXPECT_LE(std::abs(nearW - 2 * farW), 2);
    // Without a mesh there is no extent.
    space->Render.SetItem(nullptr, 0, 5, L"Character", L"");
    EXPECT_FALSE(space->Render.GetItemScreenExtent(5, L"Character", &w, &h));
}

// The extent follows the device's projection, view and world as they are at each ask, also when
// they change back and forth between asks.
TEST_F(ItemExtentTest, ExtentFollowsTheDevicesMatricesBetweenAsks) {
    IDirect3DDevice9 *device = space->Render.Device;
    space->Render.SpaceScrollX = 100;
    space->Render.SpaceScrollY = 50;
    object->Placement.Position.z = 50.0f;
    D3DXMATRIX proj, view, world, wide, moved, turned;
    device->GetTransform(D3DTS_PROJECTION, &proj);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_WORLD, &world);
    D3DXMatrixPerspectiveFovLH(&wide, 1.2f, 320.0f / 240.0f, 1.0f, 5000.0f);
    // The extent undoes the view it projects with, so that only a view without an inverse (taken
    // as none) changes it.
    D3DXMatrixScaling(&moved, 1.0f, 1.0f, 0.0f);
    moved = view * moved;
    D3DXMatrixScaling(&turned, 0.5f, 2.0f, 1.0f);
    struct Case {
        const char *name;
        const D3DXMATRIX *proj, *view, *world;
    } cases[] = {
        {"as set up", &proj, &view, &world}, {"a wider projection", &wide, &view, &world},
        {"a view without an inverse", &proj, &moved, &world}, {"another world", &proj, &view, &turned},
    };
    auto extent = [&](const Case &c) {
        device->SetTransform(D3DTS_PROJECTION, c.proj);
        device->SetTransform(D3DTS_VIEW, c.view);
        device->SetTransform(D3DTS_WORLD, c.world);
        std::pair<int, int> e{-1, -1};
        EXPECT_TRUE(space->Render.GetItemScreenExtent(5, L"Character", &e.first, &e.second));
        return e;
    };
    std::vector<std::pair<int, int>> first;
    for (const Case &c : cases)
        first.push_back(extent(c));
    int ew, eh;
    Expected(150.0f, 100, 50, &ew, &eh);
    EXPECT_EQ(first[0], std::make_pair(ew, eh));
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_NE(first[i], first[0]) << cases[i].name;
    // Each again, after every other: the same extent as the first time.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < std::size(cases); ++i)
            for (size_t j = 0; j < std::size(cases); ++j) {
                SCOPED_TRACE(std::string(cases[j].name) + " after " + cases[i].name);
                extent(cases[i]);
                EXPECT_EQ(extent(cases[j]), first[j]);
            }
}

// Asked again with nothing changed but the viewport, the extent is the new viewport's.
TEST_F(ItemExtentTest, ExtentFollowsTheViewportBetweenAsks) {
    IDirect3DDevice9 *device = space->Render.Device;
    space->Render.SpaceScrollX = 100;
    space->Render.SpaceScrollY = 50;
    object->Placement.Position.z = 50.0f;
    D3DVIEWPORT9 full;
    ASSERT_EQ(device->GetViewport(&full), D3D_OK);
    D3DVIEWPORT9 half = full;
    half.Width /= 2;
    half.Height /= 2;
    for (const D3DVIEWPORT9 &vp : {full, half, full, half}) {
        ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
        int w = -1, h = -1, ew, eh;
        Expected(150.0f, 100, 50, &ew, &eh);
        ASSERT_TRUE(space->Render.GetItemScreenExtent(5, L"Character", &w, &h));
        EXPECT_EQ(w, ew) << vp.Width;
        EXPECT_EQ(h, eh) << vp.Height;
    }
}

TEST_F(ItemExtentTest, ReaderReportAndWriterPlaceTheItemByItsExtent) {
    CSS_Space::ApplySpaceXml(nullptr, space,
                             L"<SpaceInfo><Resource SpaceWidth='320' SpaceHeight='240' SpaceScrollX='100' "
                             L"SpaceScrollY='50'><Back Id='1'/><CharacterCluster><Character Id='5' "
                             L"OrgXPosition='300' OrgYPosition='200' OrgZPosition='0'/></CharacterCluster>"
                             L"</Resource></SpaceInfo>");
    int w, h;
    Expected(100.0f, 100, 50, &w, &h);
    ASSERT_NE(w, 0);
    ASSERT_NE(h, 0);
    ASSERT_EQ(space->CharacterItems.GetSize(), 1);
    auto *item = static_cast<CSS_CharacterItem *>(space->CharacterItems[0]);
    // The reader: the script position is the placed position less the extent.
    EXPECT_FLOAT_EQ(item->XPosition, 300.0f - w);
    EXPECT_FLOAT_EQ(item->YPosition, 200.0f - h);
    EXPECT_FLOAT_EQ(item->OrgXPosition, 300.0f);

    // The writer clears the scroll; the report then re-places the item from its script position
    // with no extent, and both the report and the script carry that position.
    control->owner.events.clear();
    std::wstring script;
    CSS_Space::BuildSpaceScript(space, script);
    EXPECT_EQ(space->Render.SpaceScrollX, 0);
    EXPECT_FLOAT_EQ(item->OrgXPosition, 300.0f - w);
    EXPECT_FLOAT_EQ(item->OrgYPosition, 200.0f - h);
    EXPECT_EQ(control->owner.events, (std::vector<std::string>{"SpaceAction"}));
    const std::wstring placed = L"OrgXPosition='" + std::to_wstring(300 - w) + L".000000'  OrgYPosition='" +
                                std::to_wstring(200 - h) + L".000000'";
    EXPECT_NE(script.find(placed), std::wstring::npos) << placed;
}

} // namespace
} // namespace spacetest
