/*
 * Checks how the renderer keeps, finds, places, measures and picks its scene items, and how a
 * timed frame sequence chooses and draws a frame. Items go in, get replaced and go out through
 * SetItem, and FindItem looks them up by Id and kind. Several tests also read or rearrange the
 * shared Items list directly, so look-ups must cope with changes that did not pass through
 * SetItem. The RenderFixture tests run without a device and empty the list after each test. The
 * drawing and picking tests borrow the device of DeviceTest and must hand it back with nothing of
 * theirs still bound.
 */
#include "CAnimSequence.h"
#include "CSR_CharacterRender.h"
#include "CSR_MeshData.h"
#include "d3d9_testing/device_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The caller owns the returned mesh until SetItem accepts it. After a non-null result the tests no
// longer free it; after a null result for a new mesh they must delete it themselves. The objects
// are default-made, so tests that need bounds or placements fill them in afterwards.
CSR_MeshData *MeshWithObjects(int count) {
    auto *mesh = new CSR_MeshData;
    for (int i = 0; i < count; ++i)
        mesh->Objects.push_back(std::make_unique<CSR_MeshObject>());
    return mesh;
}

// The tolerance is absolute, which suits the small values compared here: the components come out
// of float trigonometry and division and need not be exact to the last bit.
void ExpectVec(const D3DXVECTOR3 &v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

// Each test gets its own renderer, so no record or remembered look-up carries over from one test
// to the next.
struct RenderFixture : ::testing::Test {
    // Both arguments are null, so these tests cover the bookkeeping and the arithmetic without
    // drawing.
    CSR_CharacterRender render{nullptr, nullptr};
    void TearDown() override {
        // Index 0 is taken anew on each round because a removal shifts the rest down. The loop
        // ends only if each call really takes a record out, so a test must leave behind only kinds
        // that SetItem can remove.
        while (!render.Items.IsEmpty()) {
            auto *item = static_cast<CSR_RenderItem *>(render.Items[0]);
            render.SetItem(nullptr, 0, item->Id, item->Kind.Word(), L"");
        }
    }
};

} // namespace

TEST_F(RenderFixture, ConstructionDefaults) {
    // The position has length 100 and leans 15 degrees from the Y axis towards negative Z: 100 *
    // cos 15 = 96.5926 and 100 * sin 15 = 25.8819.
    ExpectVec(render.LightPosition, 0.0f, 96.592575f, -25.881929f);
    ExpectVec(render.LightTarget, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(render.Camera.Near, 0.01f);
    EXPECT_FLOAT_EQ(render.Camera.Far, 1536.0f);
    EXPECT_EQ(render.Embedded, 1);
    EXPECT_EQ(render.RenderMethod, -1);
    EXPECT_EQ(render.ShadowMethod, -1);
    EXPECT_FLOAT_EQ(render.PlayClock, -1.0f);
    EXPECT_TRUE(render.Items.IsEmpty());
}

// Records made and removed in a long random order (Ids shared between kinds, removals from
// anywhere, look-ups in between that keep the index and the hints of the last finds): every
// look-up answers what a walk of all records finds.
TEST_F(RenderFixture, LookUpsAfterRandomAddsAndRemovalsAnswerAsAWalk) {
    const std::wstring kinds[] = {L"Character", L"NPC", L"Back"};
    // The fixed seed makes a failure come back at the same step, which the messages below print.
    std::mt19937 random(3);
    // Gives 0 to n - 1. The plain remainder is used because the output of mt19937 is fixed by the
    // standard, while that of the standard distributions may differ between libraries.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The reference answer: the first record in list order whose Id and kind both match, or null.
    // It keeps no state between calls, so it cannot go stale as an index can.
    auto walk = [&](int id, const std::wstring &kind) -> CSR_RenderItem * {
        for (INT_PTR i = 0; i < render.Items.GetSize(); ++i) {
            auto *item = static_cast<CSR_RenderItem *>(render.Items[i]);
            if (item->Id == id && item->Kind.Word() == kind)
                return item;
        }
        return nullptr;
    };
    for (int step = 0; step < 1500; ++step) {
        const int id = pick(40);
        const std::wstring &kind = kinds[pick(3)];
        // Three steps in five add or replace, two in five remove. With 40 Ids and 3 kinds there
        // are only 120 possible keys, so 1500 steps also bring many replacements and removals of
        // records that are not there.
        if (pick(5) < 3)
            render.SetItem(MeshWithObjects(1), id, id, kind, L"r");
        else
            render.SetItem(nullptr, 0, id, kind, L"");
        for (int look = 0; look < 3; ++look) {
            // Reaches 40, an Id that is never added (those stop at 39), so some look-ups miss for
            // certain.
            const int other = pick(41);
            const std::wstring &otherKind = kinds[pick(3)];
            ASSERT_EQ(render.FindItem(other, otherKind), walk(other, otherKind)) << "step " << step;
        }
        // The positions of the records with this Id under whichever kind, in rising order. The
        // vectors are compared element by element, so RecordsWithId must return the same order
        // too.
        std::vector<INT_PTR> plain;
        for (INT_PTR i = 0; i < render.Items.GetSize(); ++i)
            if (static_cast<CSR_RenderItem *>(render.Items[i])->Id == id)
                plain.push_back(i);
        ASSERT_EQ(render.RecordsWithId(id), plain) << "step " << step;
    }
}

// The key is the pair of kind and Id: the same pair replaces, a different kind with the same Id
// makes a second record.
TEST_F(RenderFixture, SetItemKeysOnKindAndIdAndReplacesTheMesh) {
    CSR_MeshData *first = MeshWithObjects(1);
    CSR_MeshData *second = MeshWithObjects(2);
    ASSERT_NE(render.SetItem(first, 5, 5, L"NPC", L"a"), nullptr);
    CSR_RenderItem *again = render.SetItem(second, 5, 5, L"NPC", L"b");
    // The second call used the same pair, so the count stays at 1 while mesh and name are those of
    // the later call.
    ASSERT_EQ(render.Items.GetSize(), 1);
    EXPECT_EQ(again->Mesh, second);
    EXPECT_EQ(again->Name, L"b");

    render.SetItem(MeshWithObjects(1), 5, 5, L"Character", L"c");
    EXPECT_EQ(render.Items.GetSize(), 2);
    EXPECT_EQ(render.FindItem(5, L"npc"), nullptr); // kinds compare exactly
    EXPECT_NE(render.FindItem(5, L"NPC"), nullptr);

    CSR_MeshData *stray = MeshWithObjects(1);
    EXPECT_EQ(render.SetItem(stray, 1, 1, L"Dialog", L"x"), nullptr); // unknown kind: caller keeps the mesh
    delete stray;
    render.SetItem(nullptr, 0, 9, L"NPC", L""); // removing a missing record changes nothing
    EXPECT_EQ(render.Items.GetSize(), 2);

    // A Back record gets its map format from SetItem itself; nothing here sets it. The count rises
    // to 3, and the removal below brings it back to 2.
    CSR_RenderItem *back = render.SetItem(MeshWithObjects(1), 1, 1, L"Back", L"bg");
    EXPECT_EQ(back->Format, MapFormat::NormalVer1);
    // Only the NPC goes; the Character with the same Id 5 stays, as the count shows.
    render.SetItem(nullptr, 0, 5, L"NPC", L"");
    EXPECT_EQ(render.Items.GetSize(), 2);
    EXPECT_EQ(render.FindItem(5, L"NPC"), nullptr);
}

// Whatever FindItem remembers about a place is only a hint. These steps move, change, remove and
// insert records behind its back, and each time the answer must match the list as it stands.
TEST_F(RenderFixture, LookUpsFollowRecordsThatMoveOrChangeKind) {
    CSR_RenderItem *a = render.SetItem(MeshWithObjects(1), 1, 1, L"Character", L"a");
    CSR_RenderItem *b = render.SetItem(MeshWithObjects(1), 2, 2, L"Character", L"b");
    CSR_RenderItem *c = render.SetItem(MeshWithObjects(1), 2, 2, L"NPC", L"c");
    for (int round = 0; round < 2; ++round) { // the second round finds the remembered places
        EXPECT_EQ(render.FindItem(2, L"Character"), b);
        EXPECT_EQ(render.FindItem(2, L"NPC"), c);
        EXPECT_EQ(render.FindItem(1, L"Character"), a);
    }
    // The records swap places: each look-up still finds its own.
    render.Items.SetAt(0, c);
    // Until this second write c is in the list twice and a not at all, so no look-up may come
    // between the two.
    render.Items.SetAt(2, a);
    // Asked twice on purpose: the first call meets a remembered place that is out of date, the
    // second uses whatever the first one left behind.
    EXPECT_EQ(render.FindItem(1, L"Character"), a);
    EXPECT_EQ(render.FindItem(1, L"Character"), a);
    EXPECT_EQ(render.FindItem(2, L"NPC"), c);
    // A record whose kind changes in place is no longer found under the old kind.
    b->Kind = L"Object";
    EXPECT_EQ(render.FindItem(2, L"Character"), nullptr);
    // The new kind is found although only the field was written and SetItem was not called.
    EXPECT_EQ(render.FindItem(2, L"Object"), b);
    // Put back so that b can be found as a Character again after the removal below.
    b->Kind = L"Character";
    // The last record found is removed: the next look-up of it finds nothing.
    render.SetItem(nullptr, 0, 1, L"Character", L"");
    EXPECT_EQ(render.FindItem(1, L"Character"), nullptr);
    EXPECT_EQ(render.FindItem(2, L"Character"), b);
    // Dialog is a kind that SetItem refuses; asking for it is still allowed and finds nothing.
    EXPECT_EQ(render.FindItem(3, L"Dialog"), nullptr);
    // A pass in the records' order, then again after a record went in before them all.
    for (int round = 0; round < 2; ++round) {
        // Going through the list in order gives each look-up a target one place after the previous
        // one.
        for (INT_PTR i = 0; i < render.Items.GetSize(); ++i) {
            auto *r = static_cast<CSR_RenderItem *>(render.Items[i]);
            EXPECT_EQ(render.FindItem(r->Id, r->Kind.Word()), r) << i;
        }
        // Goes into the list directly, so each later record moves up by one without any notice.
        // TearDown removes these records along with the others.
        auto *first = new CSR_RenderItem;
        first->Id = 10 + round;
        first->Kind = L"Object";
        render.Items.InsertAt(0, first);
    }
    // Round 0 put Id 10 in front and round 1 put Id 11 before that, so 11 stands at 0 and 10 at 1.
    EXPECT_EQ(render.FindItem(11, L"Object"), render.Items[0]);
    EXPECT_EQ(render.FindItem(10, L"Object"), render.Items[1]);
}

TEST_F(RenderFixture, TransformsActOnEveryObjectAndKeepTwoLevelsOfHistory) {
    // The design size is set before SetupCamera. The first placement below, 400 and 300, is
    // exactly half of 800 and 600 and must therefore land on x = y = 0.
    render.SpaceWidth = 800;
    render.SpaceHeight = 600;
    render.SetupCamera();
    render.SetItem(MeshWithObjects(2), 1, 1, L"Character", L"c");
    TransformKey *first = render.SetItemTransform(1, L"Character", 400, 300, 0, 100, 100, 100, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    // A copy, because the calls that follow may change the key behind the pointer before its
    // position is checked.
    const TransformKey afterFirst = *first;
    // Scales are percentages and angles degrees: 200, 50, 100 become 2, 0.5, 1 and 90 becomes
    // 1.570796 radians. The depth of 10 is kept as it is.
    render.SetItemTransform(1, L"Character", 100, 100, 10, 200, 50, 100, 90, 0, 0);
    // After two calls the current placement is the second and the previous one is the first, with
    // the zero start behind it. Restoring moves only the previous placement back to that start;
    // the current one stays at the second.
    render.RestoreItemTransform(1, L"Character");
    // Looks at the second object, since a call that reached only the first would otherwise go
    // unnoticed.
    CSR_MeshObject &obj = *render.FindItem(1, L"Character")->Mesh->Objects[1];
    // Previous goes back one step: the placement before the first call (all zero).
    ExpectVec(obj.PreviousPlacement.Position, 0.0f, 0.0f, 0.0f);
    ExpectVec(obj.Placement.Scale, 2.0f, 0.5f, 1.0f);
    EXPECT_NEAR(obj.Placement.Rotation.x, 1.5707960f, 1e-5f);
    EXPECT_NEAR(obj.Placement.Position.z, 10.0f, 1e-4f);
    // The centre of the design size maps to the centre of the view.
    EXPECT_NEAR(afterFirst.Position.x, 0.0f, 1e-3f);
    EXPECT_NEAR(afterFirst.Position.y, 0.0f, 1e-3f);

    // Changes the scale alone, again in percent, so 100 returns each axis to 1.
    render.SetItemScale(1, L"Character", 100, 100, 100);
    ExpectVec(obj.Placement.Scale, 1.0f, 1.0f, 1.0f);
    render.SetItemRotation(1, L"Character", 180, 0, 0);
    EXPECT_NEAR(obj.Placement.Rotation.x, 3.1415920f, 1e-6f);
    render.RotateItem(1, L"Character", 90, 0, 0, true); // locked: nothing turns
    EXPECT_NEAR(obj.Placement.Rotation.x, 3.1415920f, 1e-6f);
}

// For a Back a null result does not mean failure: the position is still applied, as given and
// without mapping from the design size. The scale of 50 is ignored and no history is kept.
TEST_F(RenderFixture, BackTransformOnlyMovesAndReturnsNull) {
    render.SetItem(MeshWithObjects(1), 1, 1, L"Back", L"bg");
    EXPECT_EQ(render.SetItemTransform(1, L"Back", 1, 2, 3, 50, 50, 50, 10, 0, 0), nullptr);
    CSR_MeshObject &obj = *render.FindItem(1, L"Back")->Mesh->Objects[0];
    ExpectVec(obj.Placement.Position, 1, 2, 3);
    ExpectVec(obj.Placement.Scale, 1, 1, 1);
    ExpectVec(obj.PreviousPlacement.Position, 0, 0, 0);
}

// Two different marks tell the cases apart: -100000 for an item that does not exist, -1000 for one
// that exists but has not been drawn. The outputs start at 0, so the checks also prove that they
// were written.
TEST_F(RenderFixture, QueriesOfMissingAndUndrawnItems) {
    int x = 0, y = 0;
    render.GetItemScreenPos(3, L"Object", &x, &y);
    EXPECT_EQ(x, -100000);
    EXPECT_EQ(y, -100000);
    render.SetItem(MeshWithObjects(1), 3, 3, L"Object", L"o");
    render.GetItemScreenPos(3, L"Object", &x, &y);
    EXPECT_EQ(x, -1000);
    EXPECT_EQ(y, -1000);
    D3DXVECTOR3 v;
    // Only the results are checked; v is never given a value here and must not be read after a
    // false.
    EXPECT_FALSE(render.GetItemPosition(4, L"Object", &v));
    EXPECT_FALSE(render.GetItemSize(4, L"Object", &v));
    EXPECT_FALSE(render.GetItemScreenExtent(4, L"Object", &x, &y));
}

TEST_F(RenderFixture, ItemSizeUsesTheObjectKeyScaleOnlyInsideTheKeyRange) {
    render.SetItem(MeshWithObjects(1), 3, 3, L"Object", L"o");
    CSR_MeshObject &obj = *render.FindItem(3, L"Object")->Mesh->Objects[0];
    obj.BoundsMin = D3DXVECTOR3(-1, -2, -3);
    obj.BoundsMax = D3DXVECTOR3(1, 2, 3);
    obj.Placement.Scale = D3DXVECTOR3(2, 2, 2);
    obj.ObjKeys.resize(3);
    // The count is a field of its own beside the array, so the two are set together.
    obj.ObjKeyCount = 3;
    for (auto &k : obj.ObjKeys.Edit())
        k.Scale = D3DXVECTOR3(10, 10, 10);
    // The bounds are 2 wide and the placement doubles that to 4; a key scale of 10 makes it 40.
    // Only keys 1 and 2 apply. Key 0 does not count, and 3 equals the number of keys, so reading
    // it would go past the array.
    struct Case {
        int key;
        float x;
    } cases[] = {{-1, 4}, {0, 4}, {1, 40}, {2, 40}, {3, 4}};
    for (const Case &c : cases) {
        obj.CurrentObjKey = c.key;
        D3DXVECTOR3 size;
        ASSERT_TRUE(render.GetItemSize(3, L"Object", &size));
        EXPECT_FLOAT_EQ(size.x, c.x) << "key " << c.key;
    }
}

// The test asks whether ends of the second box lie inside the first, so the order of the arguments
// matters.
TEST(ItemsOverlap, IdenticalBoxesOverlapAndAnEnclosedBoxDoesNot) {
    CSR_MeshData a, b;
    a.Objects.push_back(std::make_unique<CSR_MeshObject>());
    b.Objects.push_back(std::make_unique<CSR_MeshObject>());
    a.Objects[0]->BoundsMin = b.Objects[0]->BoundsMin = D3DXVECTOR3(-1, -1, -1);
    a.Objects[0]->BoundsMax = b.Objects[0]->BoundsMax = D3DXVECTOR3(1, 1, 1);
    // Ends that lie exactly on the other box's faces count as inside.
    EXPECT_TRUE(CSR_CharacterRender::ItemsOverlap(&a, &b));
    // b encloses a: no end of b lies inside a on any axis.
    b.Objects[0]->BoundsMin = D3DXVECTOR3(-5, -5, -5);
    b.Objects[0]->BoundsMax = D3DXVECTOR3(5, 5, 5);
    EXPECT_FALSE(CSR_CharacterRender::ItemsOverlap(&a, &b));
    // The other way round, the ends -1 and 1 of a lie between -5 and 5, so the same two boxes now
    // overlap.
    EXPECT_TRUE(CSR_CharacterRender::ItemsOverlap(&b, &a));
}

TEST(AnimSequence, FrameAtTimeWalksTheDurations) {
    // The frames are pushed directly because AddFrame appends nothing when there is no device.
    CAnimSequence seq(nullptr);
    for (int i = 0; i < 3; ++i)
        seq.Frames.push_back(new CAnimFrame(nullptr, 50.0f));
    // A frame's end time still belongs to it: 50 gives frame 0 and 50.5 gives frame 1. Past the
    // total of 150 the result is 3, the number of frames, so a caller must check it before using
    // it as an index.
    struct Case {
        float time;
        size_t frame;
    } cases[] = {{0, 0}, {50, 0}, {50.5f, 1}, {100, 1}, {101, 2}, {150, 2}, {151, 3}};
    CTimer timer;
    for (const Case &c : cases) {
        timer.Time = c.time;
        EXPECT_EQ(seq.FrameAtTime(timer), c.frame) << c.time;
    }
}

TEST(AnimSequence, WithoutDeviceNothingIsDrawn) {
    CAnimSequence seq(nullptr);
    CTimer timer;
    EXPECT_FALSE(seq.Render(timer, true));
    EXPECT_EQ(seq.QuadBuffer, nullptr);
    seq.AddFrame(nullptr, 50.0f); // no quad buffer: frames are not appended
    EXPECT_TRUE(seq.Frames.empty());
}

namespace {
class AnimSequenceDraw : public sc::test::DeviceTest {};
} // namespace

TEST_F(AnimSequenceDraw, NegativeTimeDrawsNothingAndTheSameSequenceDrawsAtTimeZero) {
    constexpr D3DCOLOR kClear = 0xFF000040;
    IDirect3DTexture9 *white = SolidTexture(0xFFFFFFFF);
    {
        // The sequence lives in an inner block so that it is gone before the texture is released.
        CAnimSequence seq(device_);
        ASSERT_NE(seq.QuadBuffer, nullptr);
        // Both frames are white, so the pixel check holds whichever is shown: time 0 falls in the
        // first and 75 in the second.
        seq.AddFrame(white, 50.0f);
        seq.AddFrame(white, 50.0f);
        ASSERT_EQ(seq.Frames.size(), 2u);
        // With identity transforms the quad of side 20 covers the whole target.
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        device_->SetTransform(D3DTS_WORLD, &identity);
        device_->SetTransform(D3DTS_PROJECTION, &identity);
        D3DXMATRIX marker;
        // A view that drawing would not produce by chance: _41 holds the x shift of 7, and finding
        // it later shows that the view was left alone.
        D3DXMatrixTranslation(&marker, 7.0f, 0.0f, 0.0f);

        const struct {
            float time;
            bool goesOn, drawn;
        } cases[] = {{-1.0f, false, false}, {-0.001f, false, false}, {0.0f, true, true}, {75.0f, true, true}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.time);
            // Set again for each case, because a case that draws changes the view and the culling
            // and would spoil the starting point of the next.
            device_->SetTransform(D3DTS_VIEW, &marker);
            device_->SetRenderState(D3DRS_LIGHTING, TRUE);
            device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
            ASSERT_EQ(device_->BeginScene(), D3D_OK);
            CTimer timer;
            timer.Time = c.time;
            EXPECT_EQ(seq.Render(timer, true), c.goesOn);
            device_->EndScene();
            // Render only reads the timer; moving it on is left to the caller.
            EXPECT_FLOAT_EQ(timer.Time, c.time);
            // A sequence that did not run leaves the device as it was: view, states, pixels.
            D3DXMATRIX view;
            device_->GetTransform(D3DTS_VIEW, &view);
            EXPECT_EQ(view._41 == 7.0f, !c.drawn);
            DWORD cull = 0;
            device_->GetRenderState(D3DRS_CULLMODE, &cull);
            EXPECT_EQ(cull, c.drawn ? DWORD(D3DCULL_CCW) : DWORD(D3DCULL_NONE));
            // The mask drops the alpha byte, so only the colour decides: white if the quad was
            // drawn, 0x000040 if the clear is still there.
            EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2) & 0xFFFFFF, c.drawn ? 0xFFFFFFu : (kClear & 0xFFFFFF));
        }
        // The device holds references to bound textures and vertex buffers. Unbinding them lets
        // the texture and the sequence's buffer really go away.
        for (DWORD stage = 0; stage < 3; ++stage)
            device_->SetTexture(stage, nullptr);
        device_->SetStreamSource(0, nullptr, 0, 0);
    }
    white->Release();
}

namespace {
class PickDraw : public sc::test::DeviceTest {};

// The hit test of a click as the item picking defines it: each object's world position, its box
// of twice the scaled bounds around it, projected with the device's viewport and matrices.
bool ReferencePick(const CSR_CharacterRender &render, IDirect3DDevice9 *device, const CSR_MeshData &mesh,
                   POINT point) {
    D3DVIEWPORT9 viewport;
    D3DXMATRIX proj, view, world;
    device->GetViewport(&viewport);
    device->GetTransform(D3DTS_PROJECTION, &proj);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_WORLD, &world);
    for (const auto &obj : mesh.Objects) {
        D3DXVECTOR3 p;
        // The device's world matrix is still applied to this position by the projection below.
        render.GetObjectWorldPosition(obj.get(), &p);
        const D3DXVECTOR3 ext = obj->BoundsMax - obj->BoundsMin;
        // The full scaled size is used as the half size, which makes the box twice as large. For
        // the first object below: 4 - (-2) = 6 wide, times 1.5 is 9, so the box reaches 9 to
        // either side.
        const D3DXVECTOR3 e(ext.x * obj->Placement.Scale.x, ext.y * obj->Placement.Scale.y,
                            ext.z * obj->Placement.Scale.z);
        const D3DXVECTOR3 lo = p - e, hi = p + e;
        // Only the two opposite corners are projected, not all eight. Screen y grows downwards, so
        // the upper corner gives the top of the rectangle and the lower one the bottom.
        D3DXVECTOR3 slo, shi;
        D3DXVec3Project(&slo, &lo, &viewport, &proj, &view, &world);
        D3DXVec3Project(&shi, &hi, &viewport, &proj, &view, &world);
        // The boxes lie before the camera: their points project well inside the integers.
        RECT r{static_cast<LONG>(slo.x), static_cast<LONG>(shi.y), static_cast<LONG>(shi.x),
               static_cast<LONG>(slo.y)};
        // PtInRect counts the left and top edges as inside and the right and bottom edges as
        // outside, and a rectangle with swapped sides contains nothing.
        if (PtInRect(&r, point))
            return true;
    }
    return false;
}
} // namespace

// A click hits an item exactly where the picking's definition says, for objects placed with and
// without an object matrix, under a turned view; and an item is measurable exactly when its
// record has a mesh with an object.
TEST_F(PickDraw, PickingHitsWhereTheDefinitionSaysAndMeasurableItemsHaveObjects) {
    // This renderer is the test's own, not the fixture's, so the test also has to empty it and
    // detach the device at the end.
    CSR_CharacterRender render{nullptr, nullptr};
    render.Device = device_;
    D3DXMATRIX view, proj, world;
    const D3DXVECTOR3 eye(30.0f, 20.0f, -120.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 1.2f, 4.0f / 3.0f, 0.1f, 1000.0f);
    // A world matrix other than the identity, so that leaving it out of the picking would shift
    // the hits.
    D3DXMatrixTranslation(&world, 2.0f, -1.0f, 0.0f);
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetTransform(D3DTS_PROJECTION, &proj);
    device_->SetTransform(D3DTS_WORLD, &world);

    CSR_MeshData *mesh = MeshWithObjects(2);
    CSR_MeshObject &plain = *mesh->Objects[0];
    plain.NodePosition = D3DXVECTOR3(-20.0f, 5.0f, 10.0f);
    plain.Placement.Position = D3DXVECTOR3(3.0f, -2.0f, 4.0f);
    plain.Placement.Scale = D3DXVECTOR3(1.5f, 0.5f, 1.0f);
    plain.BoundsMin = D3DXVECTOR3(-2.0f, -3.0f, -1.0f);
    plain.BoundsMax = D3DXVECTOR3(4.0f, 6.0f, 2.0f);
    CSR_MeshObject &matrixed = *mesh->Objects[1];
    matrixed.NodePosition = D3DXVECTOR3(15.0f, -10.0f, 5.0f);
    matrixed.ObjectMatrix = std::make_unique<D3DXMATRIX>();
    D3DXMatrixRotationYawPitchRoll(matrixed.ObjectMatrix.get(), 0.4f, 0.2f, 0.1f);
    // Set after the rotation call, which writes the whole matrix and would put this shift back to
    // 0.
    matrixed.ObjectMatrix->_41 = 5.0f;
    matrixed.BoundsMin = D3DXVECTOR3(-3.0f, -3.0f, -3.0f);
    matrixed.BoundsMax = D3DXVECTOR3(3.0f, 3.0f, 3.0f);
    render.SetItem(mesh, 1, 1, L"Object", L"o");

    int hits = 0, tested = 0;
    // Every third pixel in both directions keeps the run short and still crosses the edges of the
    // boxes.
    for (LONG y = 0; y < static_cast<LONG>(height_); y += 3)
        for (LONG x = 0; x < static_cast<LONG>(width_); x += 3) {
            const POINT p{x, y};
            const bool hit = render.PickItem(mesh, p);
            EXPECT_EQ(hit, ReferencePick(render, device_, *mesh, p)) << x << ", " << y;
            hits += hit ? 1 : 0;
            ++tested;
        }
    // Two tests that both said no everywhere, or yes everywhere, would also agree; these bounds
    // rule that out.
    EXPECT_GT(hits, 0);
    EXPECT_LT(hits, tested);

    int w = 0, h = 0;
    struct Case {
        int id;
        const wchar_t *kind;
    };
    // A record whose mesh has no objects. With it the cases cover an item with objects, an empty
    // one, a missing Id, and a known Id under the wrong kind.
    render.SetItem(MeshWithObjects(0), 2, 2, L"Object", L"empty");
    for (const Case &c : {Case{1, L"Object"}, Case{2, L"Object"}, Case{3, L"Object"}, Case{1, L"NPC"}})
        EXPECT_EQ(render.HasItemObjects(c.id, c.kind), render.GetItemScreenExtent(c.id, c.kind, &w, &h))
            << c.id;
    EXPECT_TRUE(render.HasItemObjects(1, L"Object"));
    EXPECT_FALSE(render.HasItemObjects(2, L"Object"));
    while (!render.Items.IsEmpty()) {
        auto *item = static_cast<CSR_RenderItem *>(render.Items[0]);
        render.SetItem(nullptr, 0, item->Id, item->Kind.Word(), L"");
    }
    // The device belongs to the fixture, so the renderer's destructor runs without one.
    render.Device = nullptr;
}
