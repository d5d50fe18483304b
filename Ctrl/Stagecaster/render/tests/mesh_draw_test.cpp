// The three mesh draws on a headless device: which objects draw, what a hidden object or item
// still updates, the ramp of each render method, and the wireframe of the selected item.
#include "CSR_CharacterRender.h"
#include "CSR_MeshData.h"
#include "MeshServices.h"
#include "d3d9_testing/device_fixture.h"

#include <gtest/gtest.h>

namespace {

// Opaque blue in ARGB order; the grey square differs from it, so one pixel tells whether anything
// was drawn.
constexpr D3DCOLOR kClear = 0xFF0000FF;

class MeshDraw : public sc::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The renderer is constructed without a device, so it gets the fixture's one here, once
        // the base class has set it up.
        render_.Device = device_;
        render_.WindowWidth = kWidth;
        render_.WindowHeight = kHeight;
        render_.SetupCamera();
        // The three ramps have the same colour on purpose: the tests tell them apart by pointer,
        // never by what is drawn.
        flat_ = SolidTexture(0xFFFFFFFF);
        soft_ = SolidTexture(0xFFFFFFFF);
        band_ = SolidTexture(0xFFFFFFFF);
        render_.FlatRamp = flat_;
        render_.SoftRamp = soft_;
        render_.BandRamp = band_;
    }
    void TearDown() override {
        // Setting a null mesh removes the item, so taking the first one each time empties the
        // list. This comes first, while the device that made the items' buffers is still there.
        while (!render_.Items.IsEmpty()) {
            auto *item = static_cast<CSR_RenderItem *>(render_.Items[0]);
            render_.SetItem(nullptr, 0, item->Id, item->Kind.Word(), L"");
        }
        UnbindDeviceObjects();
        // The ramps are the fixture's, lent to the renderer: it must not release them again.
        render_.FlatRamp = render_.SoftRamp = render_.BandRamp = nullptr;
        flat_->Release();
        soft_->Release();
        band_->Release();
        // The renderer is a member and is destroyed only after this method, so it must not keep a
        // pointer to a device that the base class is about to give up.
        render_.Device = nullptr;
        DeviceTest::TearDown();
    }

    // A square of 80 units about its node at the origin, faces of both windings, one grey
    // emissive material, with its buffers.
    CSR_RenderItem *Square(const std::wstring &kind, int id, int drawKind = 1) {
        // Nothing here deletes the mesh: the raw pointer is handed to SetItem at the end.
        auto *mesh = new CSR_MeshData;
        auto material = std::make_unique<CSR_Material>();
        material->Colour4 = {200, 200, 200};
        mesh->Materials.push_back(std::move(material));
        auto object = std::make_unique<CSR_MeshObject>();
        object->VertexCount = 4;
        object->Positions = {{-40, -40, 0}, {40, -40, 0}, {40, 40, 0}, {-40, 40, 0}};
        object->Normals.assign(4, D3DXVECTOR3(0, 0, -1));
        object->DrawKind = drawKind;
        auto group = std::make_unique<CSR_FaceGroup>();
        // The same two triangles are listed in both windings, so one pair faces the viewer
        // whatever the cull mode is. All four share the diagonal from corner 0 to corner 2.
        const WORD corners[4][3] = {{0, 1, 2}, {0, 2, 3}, {2, 1, 0}, {3, 2, 0}};
        for (const auto &f : corners) {
            MeshFace face{};
            std::copy(std::begin(f), std::end(f), face.Corners);
            group->Faces.push_back(face);
        }
        object->FaceGroups.push_back(std::move(*group));
        mesh->Objects.push_back(std::move(object));
        mesh->DrawOrder = {0};
        // The result is the index of the first buffer added, 0 for a fresh mesh, and the index
        // buffers are then numbered from the same 0.
        const HRESULT first = CreateMeshVertexBuffers(mesh, device_, mesh->VertexBuffers);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(CreateMeshIndexBuffers(mesh, device_, mesh->IndexBuffers, 0), 0);
        // One entry for the one material. It is null, so a draw has to bind its fallback texture.
        mesh->Textures.push_back(nullptr);
        return render_.SetItem(mesh, id, id, kind, L"square");
    }

    // Depth is reset to the far end as well, so an earlier draw cannot hide the next one.
    void Clear() { device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0); }
    // A point inside the square, off its edges and its diagonal.
    bool CentreDrawn() { return (Pixel(kWidth / 2 + 8, kHeight / 2) & 0xFFFFFF) != (kClear & 0xFFFFFF); }
    // GetTexture adds a reference, which is given back at once. The returned pointer is therefore
    // only for comparing and must not be released by the caller.
    IDirect3DBaseTexture9 *Stage(DWORD stage) {
        IDirect3DBaseTexture9 *t = nullptr;
        device_->GetTexture(stage, &t);
        if (t)
            t->Release();
        return t;
    }

    CSR_CharacterRender render_{nullptr, nullptr};
    IDirect3DTexture9 *flat_ = nullptr, *soft_ = nullptr, *band_ = nullptr;
};

} // namespace

TEST_F(MeshDraw, EachDrawTakesOnlyItsKindOfObject) {
    struct Case {
        const wchar_t *kind;
        int drawKind;
        bool drawn;
    };
    // Characters and objects draw only DrawKind 1, while the back mesh draws only DrawKind 0. The
    // first and last kinds also check that the other's number is refused.
    for (const Case &c : {Case{L"Character", 1, true}, Case{L"Character", 2, false},
                          Case{L"Character", 0, false}, Case{L"Object", 1, true}, Case{L"Object", 2, false},
                          Case{L"Back", 0, true}, Case{L"Back", 1, false}}) {
        CSR_RenderItem *item = Square(c.kind, 7, c.drawKind);
        ASSERT_NE(item, nullptr);
        Clear();
        if (std::wstring(c.kind) == L"Character")
            render_.DrawCharacter(item, 0, 1, nullptr);
        else if (std::wstring(c.kind) == L"Object")
            render_.DrawObject(item, nullptr);
        else
            render_.DrawBackMesh(item);
        EXPECT_EQ(CentreDrawn(), c.drawn) << c.kind << " DrawKind " << c.drawKind;
        render_.SetItem(nullptr, 0, 7, c.kind, L"");
    }
}

TEST_F(MeshDraw, HiddenObjectsAndItemsStillTakeTheirPositions) {
    CSR_RenderItem *item = Square(L"Character", 1);
    CSR_MeshObject &object = *item->Mesh->Objects[0];
    object.Placement.Position = D3DXVECTOR3(3.0f, 0.0f, 0.0f);
    // Round 0 shows everything, round 1 hides the object and round 2 hides the item. Only the
    // first may reach the screen, but the position checks hold in all three.
    for (int hide = 0; hide < 3; ++hide) {
        object.Visible = hide == 1 ? 0 : 1;
        item->Visible = hide == 2 ? 0 : 1;
        // Both results are set to values this draw does not produce, so a position left over from
        // the previous round cannot pass. The node is at the origin, so the placement alone gives
        // x = 3.
        object.DrawnPosition = D3DXVECTOR3(0, 0, 0);
        item->ScreenX = item->ScreenY = -1000;
        Clear();
        render_.DrawCharacter(item, 0, 1, nullptr);
        EXPECT_EQ(CentreDrawn(), hide == 0) << hide;
        EXPECT_FLOAT_EQ(object.DrawnPosition.x, 3.0f) << hide;
        EXPECT_EQ(object.CurrentObjKey, -1);
        EXPECT_NE(item->ScreenX, -1000) << hide;
        EXPECT_TRUE(item->Mesh->ViewMatrix);
        EXPECT_TRUE(object.ObjectMatrix);
    }
    // The draw flag of the main character's own draw.
    Clear();
    render_.DrawCharacter(item, 0, 0, nullptr);
    EXPECT_FALSE(CentreDrawn());
}

TEST_F(MeshDraw, EachRenderMethodBindsItsRamp) {
    CSR_RenderItem *item = Square(L"Object", 1);
    struct Case {
        int method;
        IDirect3DTexture9 *ramp;
    };
    for (const Case &c : {Case{1, band_}, Case{-1, flat_}, Case{2, flat_}, Case{0, soft_}}) {
        render_.RenderMethod = static_cast<int16_t>(c.method);
        // Stage 2 is emptied before each draw, because -1 and 2 both expect the flat ramp and a
        // binding left from the round before would pass unnoticed.
        device_->SetTexture(2, nullptr);
        render_.DrawObject(item, nullptr);
        EXPECT_EQ(Stage(2), c.ramp) << "method " << c.method;
        EXPECT_EQ(Stage(0), flat_) << "a null texture entry binds the fallback";
        EXPECT_EQ(Stage(3), flat_) << "no shadow texture";
    }
    render_.RenderMethod = 5; // binds no textures
    device_->SetTexture(2, nullptr);
    render_.DrawObject(item, nullptr);
    EXPECT_EQ(Stage(2), nullptr);
}

TEST_F(MeshDraw, TheSelectedItemIsDrawnInWireframeThenSolidAgain) {
    CSR_RenderItem *item = Square(L"NPC", 4);
    Clear();
    render_.DrawCharacter(item, 0, 1, nullptr);
    ASSERT_TRUE(CentreDrawn());
    // The item counts as selected when its kind and id match these two fields. The probed pixel is
    // inside the square and off the diagonal, so wireframe leaves it in the clear colour.
    render_.SelectedKind = L"NPC";
    render_.SelectedId = 4;
    Clear();
    render_.DrawCharacter(item, 0, 1, nullptr);
    EXPECT_FALSE(CentreDrawn()); // only the edges of the square
    DWORD fill = 0;
    // The fill mode is device state and outlasts the draw; left at wireframe, it would affect
    // whatever is drawn next.
    device_->GetRenderState(D3DRS_FILLMODE, &fill);
    EXPECT_EQ(fill, static_cast<DWORD>(D3DFILL_SOLID));
    // The selection itself is kept, so the solid square below comes from this flag alone.
    render_.SuppressSelection = true;
    Clear();
    render_.DrawCharacter(item, 0, 1, nullptr);
    EXPECT_TRUE(CentreDrawn());
}

TEST_F(MeshDraw, BrokenGroupsAreSkippedNotThrown) {
    CSR_RenderItem *item = Square(L"Object", 2);
    CSR_FaceGroup &group = item->Mesh->Objects[0]->FaceGroups.Edit()[0];
    for (int fault = 0; fault < 2; ++fault) {
        // One fault per round: first material 5 where only 0 exists, then index buffer 9 where
        // only 0 exists. The other field goes back to a valid 0 each time.
        group.DrawMaterialId = fault == 0 ? 5 : 0;
        group.IndexBufferIndex = fault == 1 ? 9 : 0;
        Clear();
        render_.DrawObject(item, nullptr);
        EXPECT_FALSE(CentreDrawn()) << fault;
    }
    item->Mesh->DrawOrder = {3}; // no such object
    render_.DrawObject(item, nullptr);
}

TEST_F(MeshDraw, TheMiniViewDrawsNothingInTheShadowPassAndLeavesNoSceneOpen) {
    CSR_RenderItem *item = Square(L"Character", 1);
    render_.InShadowPass = 1;
    render_.DrawCharacter(item, 1, 1, nullptr);
    render_.InShadowPass = 0;
    // Direct3D refuses BeginScene while a scene is already open, so success here shows that the
    // skipped mini view left none open. The EndScene balances this call.
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
}
