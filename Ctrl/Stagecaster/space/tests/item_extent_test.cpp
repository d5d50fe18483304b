// Screen extents of a placed item on a space with a device: the pixels the scene scroll amounts
// to at the item's depth, and how the item reader, the item report and the writer use them.
#include "SpaceFixture.h"

#include "space/CSS_CharacterItem.h"
#include "render/CSR_MeshData.h"

#include <cmath>
#include <string>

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
