// Actors on OpenArena 0.8.5 maps with their area files: the movement probe finds jump pads and
// lava, a pad queues its ride of delayed moves, lava removes the character, and walking into
// the map's walls never takes the eye into solid.
#include "MapSpace.h"

#include "base/strings.h"

#include "map_testing/OpenArenaFixture.h"
#include "space/CSS_BackItem.h"
#include "map/AreaWorld.h"
#include "map/Collision.h"
#include "map/MapShader.h"

namespace eventtest {
namespace {

// Loads OpenArena maps with their area files into an event space and checks which events and
// queued moves come of standing or walking somewhere. Load keeps the map in `world` and attaches
// it to the renderer, so it must come before Place, which shifts that map under the camera.
// MakeCurrent supplies the character and Define the event definitions that may be raised. The
// tests then call RaiseContentsEvents directly or walk through SetItemPos, and read the result
// from the event manager's queues with Flags and DelayedMoves. Those queues keep their entries
// between steps, so a test clears them before the step it wants to judge.
class OpenArenaMovesTest : public EventSpaceTest {
protected:
    // Maps and area files left from an earlier test are dropped before the space is built. The
    // space then gets a Back item with Id 1.
    void SetUp() override {
        ReleaseMapArenas();
        CloseAllAreaFiles();
        EventSpaceTest::SetUp();
        auto *backItem = new CSS_BackItem;
        backItem->Id = 1;
        space->BackItems.Add(backItem);
    }
    // Runs in the opposite order to SetUp's start: the space goes first, because the map was
    // attached to its renderer, and the map memory after it.
    void TearDown() override {
        EventSpaceTest::TearDown();
        ReleaseMapArenas();
        CloseAllAreaFiles();
    }
    // Loads the map with its area file as the space's background; false when it does not load.
    bool Load(const std::string &name) {
        if (!tree.Extract("maps/" + name + ".bsp") || !tree.Extract("maps/" + name + ".aas"))
            return false;
        // A test may load several maps in turn. The former map and its Back render items must go
        // before the next one is attached.
        if (world) {
            space->Render.FreeBspMap();
            // Runs from the end because RemoveAt moves the later items down; going forwards would
            // skip the item after a removed one.
            for (INT_PTR i = space->Render.Items.GetSize() - 1; i >= 0; --i) {
                auto *r = static_cast<CSR_RenderItem *>(space->Render.Items[i]);
                if (r->Kind.Word() == L"Back") {
                    space->Render.Items.RemoveAt(i);
                    delete r;
                }
            }
        }
        world = LoadWorld(tree.BspFolder() + "/maps/" + name + ".bsp");
        // `world` is already replaced here, so after a false return it is null or a map that was
        // not attached. Callers have to check the result before they place anything.
        if (!world || !world->Area.Usable())
            return false;
        AttachWorld(space->Render, world);
        return true;
    }
    // Adds the character's item and its render item under the same id and makes it current. The
    // space's list holds the new item, so the returned pointer must not be used once the character
    // is removed. CameraBlocked is 1 while walking is possible and drops to 0 during a ride.
    CSS_CharacterItem *MakeCurrent(int id) {
        auto *c = new CSS_CharacterItem;
        c->Id = id;
        c->KindCode = 1;
        c->Species = L"Hero";
        space->CharacterItems.Add(c);
        AddActorRender(space->Render, L"Character", id, {0, 0, 0});
        SetCurrentCharacter(*space, c);
        space->Render.CameraBlocked = 1;
        SetSyncPending(*space, false);
        return c;
    }
    // Moves placement 1 so that the renderer's point `which` (MapTarget or MapEye) is at p.
    void Place(const D3DXVECTOR3 &p, bool eye) {
        // The map is moved, not the camera, hence the subtraction. Without rotation, a point at x
        // = 2 that should be at x = 12 gives a shift of 10, and the placement's x falls by 10.
        // With rotation, the shift is first turned by placement 0. The camera is updated before,
        // to measure from the current point, and again after, so that later reads see the new one.
        TransformKey &p1 = world->Placements[1];
        space->Render.UpdateMapCamera();
        const D3DXVECTOR3 shift = p - (eye ? space->Render.MapEye : space->Render.MapTarget);
        const D3DXMATRIX r0 = CSR_CharacterRender::PlacementRotation(world->Placements[0]);
        D3DXVECTOR4 v;
        D3DXVec3Transform(&v, &shift, &r0);
        p1.Position -= D3DXVECTOR3(v.x, v.y, v.z);
        space->Render.UpdateMapCamera();
    }
    // The id comes from the list's size before the add: on an empty list the first two definitions
    // get 60 and 61. Style and species are those of the character from MakeCurrent.
    void Define(const std::wstring &flag) {
        auto *d = new SpaceEvent;
        d->Id = 60 + static_cast<int>(space->Events.GetSize());
        d->Flag = flag;
        d->SourceStyle = L"Character";
        d->Species = L"Hero";
        space->Events.Add(d);
    }
    // Copies the flags in queue order without emptying the queue, so tests can compare the order
    // as well.
    std::vector<std::wstring> Flags() {
        std::vector<std::wstring> out;
        for (INT_PTR i = 0; i < Manager().OutgoingEvents.GetSize(); ++i)
            out.push_back(Outgoing(i)->EventFlag);
        return out;
    }
    static D3DXVECTOR3 Centre(const AreaWorld &a, int area) {
        const float *c = a.areas.data[area].center;
        return D3DXVECTOR3(c[0], c[1], c[2]);
    }
    // The first area whose contents have `bits` and whose first reachable area has (or lacks,
    // for want false) `destBits`; 0 when the map has none.
    static int FindArea(const AreaWorld &a, int bits, int destBits, bool want) {
        // Starts at 1 because 0 is the answer for "none". Both arrays bound the index, as both are
        // read with it.
        for (int i = 1; i < a.areaSettings.count && i < a.areas.count; ++i) {
            const AreaSettings &s = a.areaSettings.data[i];
            if (!(s.contents & bits) || s.numReachableAreas <= 0)
                continue;
            // Just the first reachability is looked at, and a destination outside the settings
            // array, or area 0, rules the area out.
            const int to = a.reachability.data[s.firstReachableArea].areaNum;
            if (to <= 0 || to >= a.areaSettings.count)
                continue;
            // With destBits 0 and want false this half is true for every destination. The second
            // half drops areas whose centre belongs to another area, since the tests place the
            // character at that centre.
            if (((a.areaSettings.data[to].contents & destBits) != 0) == want &&
                FindPointArea(a, a.areas.data[i].center) == i)
                return i;
        }
        return 0;
    }
    // Adds up the true conditions. For a pad's ride, SubId 0 marks the steps and SubId 1 the final
    // one.
    int DelayedMoves(int subId) {
        int n = 0;
        for (INT_PTR i = 0; i < Manager().TimedEvents.GetSize(); ++i)
            n += Timed(i)->DelayedMove && Timed(i)->SubId == subId;
        return n;
    }

    oa::StyleTree tree;
    // The map loaded last, null before the first Load. Place and the tests use it without a null
    // check.
    BspWorld *world = nullptr;
};

TEST_F(OpenArenaMovesTest, AJumpPadQueuesItsRideAndAPadLeadingToAPadHasNoFinalStep) {
    bool chained = false, plain = false;
    for (const std::string &name : oa::PackageMaps(oa::kMapPackage)) {
        if (chained && plain)
            break;
        ASSERT_TRUE(Load(name)) << name;
        const AreaWorld &a = world->Area;
        // The plain case must come first, as the chained case changes the area data of the loaded
        // map.
        for (bool toPad : {false, true}) {
            if ((toPad && chained) || (!toPad && plain))
                continue;
            // Both cases start from a pad whose destination is neither pad nor teleporter, so the
            // change below is what makes the difference between them.
            const int pad =
                FindArea(a, AREACONTENTS_JUMPPAD, AREACONTENTS_JUMPPAD | AREACONTENTS_TELEPORTER, false);
            if (!pad)
                continue;
            if (toPad) {
                // Make the pad's destination a pad itself, as maps with chained pads have it.
                const AreaSettings &s = a.areaSettings.data[pad];
                const int to = a.reachability.data[s.firstReachableArea].areaNum;
                world->Area.areaSettings.data[to].contents |= AREACONTENTS_JUMPPAD;
            }
            SCOPED_TRACE(name + (toPad ? " pad to pad" : " pad"));
            Manager().ClearQueues();
            FreeSpaceEvents(space->Events);
            Define(L"EV_ACTOR_TOUCHJUMPPAD");
            CSS_CharacterItem *hero =
                space->CurrentCharacterItem() ? space->CurrentCharacterItem() : MakeCurrent(2);
            // A character reused from the pass before still has the code of the last pad. Clearing
            // it makes this pad count as newly entered.
            hero->ContentsCode = 0;
            space->Render.CameraBlocked = 1;
            space->Render.CameraMoved = 0;
            Place(Centre(a, pad), false);
            const D3DXVECTOR3 from = world->Placements[1].Position;
            space->RaiseContentsEvents(false);
            ASSERT_EQ(hero->ContentsCode, 128);
            EXPECT_EQ(Flags(), std::vector<std::wstring>{L"EV_ACTOR_TOUCHJUMPPAD"});
            EXPECT_EQ(space->Render.CameraBlocked, 0) << "walking stops during the ride";
            EXPECT_EQ(space->Render.CameraMoved, 1);
            EXPECT_EQ(DelayedMoves(0), 50);
            // A ride that ends on another pad gets no final step, so its count is 0.
            EXPECT_EQ(DelayedMoves(1), toPad ? 0 : 1);
            // The steps fall due five per timer tick and carry the map towards the destination.
            for (int tick = 0; tick < 10; ++tick)
                Manager().AdvanceTimedEvents(50.0f);
            // Ten ticks of five steps use up the 50 queued moves.
            EXPECT_NE(world->Placements[1].Position, from);
            (toPad ? chained : plain) = true;
            // The final step needs an eleventh tick, and it is what sets CameraBlocked back to 1.
            if (!toPad) {
                Manager().AdvanceTimedEvents(50.0f);
                EXPECT_EQ(DelayedMoves(0) + DelayedMoves(1), 0) << "the final step ends the ride";
                EXPECT_EQ(space->Render.CameraBlocked, 1);
            }
            // A chained ride has no final step to restore walking, so the state for the next pass
            // is set by hand.
            SetCurrentCharacter(*space, hero);
            space->Render.CameraBlocked = 1;
        }
    }
    // Without these two checks the test would pass with nothing tested if no map had a pad.
    EXPECT_TRUE(plain) << "no map has a jump pad";
    EXPECT_TRUE(chained) << "no map has a pad whose destination is a pad";
}

TEST_F(OpenArenaMovesTest, LiquidsRaiseTheirEventOnEntryAndLavaRemovesTheCharacter) {
    ASSERT_TRUE(Load("hydronex2"));
    const AreaWorld &a = world->Area;
    D3DXVECTOR3 wet, dry;
    bool foundWet = false, foundDry = false;
    for (int i = 1; i < a.areaSettings.count && i < a.areas.count && !(foundWet && foundDry); ++i) {
        const AreaRecord &r = a.areas.data[i];
        // Water may fill just part of an area's height, so the column through the centre is tried
        // from the bottom up. From 0 to 10 it tests 0, 4 and 8, and stops at the first hit.
        for (float z = r.mins[2]; z <= r.maxs[2] && !foundWet; z += 4.0f) {
            const float p[3] = {r.center[0], r.center[1], z};
            int32_t kind = 0;
            // The area's flag alone does not tell that this point is wet; CheckLiquid must confirm
            // it and name water as the kind.
            if ((a.areaSettings.data[i].contents & AREACONTENTS_WATER) && CheckLiquid(a, p, world, &kind) &&
                kind == LIQUID_WATER) {
                wet = D3DXVECTOR3(p[0], p[1], p[2]);
                foundWet = true;
            }
        }
        int32_t kind = 0;
        if (!foundDry && a.areaSettings.data[i].contents == 0 && !CheckLiquid(a, r.center, world, &kind) &&
            FindPointArea(a, r.center) == i) {
            dry = D3DXVECTOR3(r.center[0], r.center[1], r.center[2]);
            foundDry = true;
        }
    }
    ASSERT_TRUE(foundWet && foundDry);
    Define(L"EV_ACTOR_ENTERWATER");
    Define(L"EV_ACTOR_ENTERGROUND");
    CSS_CharacterItem *hero = MakeCurrent(4);
    // Each place is visited twice: the first visit raises the entry event, the second, with no
    // change of contents, raises nothing.
    const struct {
        D3DXVECTOR3 at;
        std::vector<std::wstring> raised;
    } walk[] = {{wet, {L"EV_ACTOR_ENTERWATER"}}, {wet, {}}, {dry, {L"EV_ACTOR_ENTERGROUND"}}, {dry, {}}};
    for (const auto &w : walk) {
        Manager().ClearQueues();
        Place(w.at, false);
        space->RaiseContentsEvents(false);
        EXPECT_EQ(Flags(), w.raised);
    }
    // Character 4 goes so that the lava passes start with a fresh current character.
    space->RemoveItem(sc::vocab::ItemKind::Character, hero->Id);

    // The same pool as lava.
    for (int i = 0; i < static_cast<int>(world->Brushes.size()); ++i)
        if (world->Brushes[i].Contents & CONTENTS_WATER)
            world->Brushes[i].Contents = (world->Brushes[i].Contents & ~CONTENTS_WATER) | CONTENTS_LAVA;
    // The brushes were changed, not the positions, so the point found as water now lies in lava.
    const D3DXVECTOR3 inLava = wet;
    for (bool defined : {true, false}) {
        SCOPED_TRACE(defined ? "with a deletion event" : "without");
        Manager().ClearQueues();
        // Each pass must know its own definitions alone, since the presence of EVENT_ACTOR_DELETE
        // decides what lava does.
        FreeSpaceEvents(space->Events);
        Define(L"EV_ACTOR_ENTERLAVA");
        if (defined)
            Define(L"EVENT_ACTOR_DELETE");
        CSS_CharacterItem *hero = MakeCurrent(3);
        Place(inLava, false);
        space->RaiseContentsEvents(false);
        // With a deletion event defined, the character stays and the event is queued after the
        // entry. Id 3 is free again for the second pass because this branch removes the character
        // itself.
        if (defined) {
            EXPECT_EQ(Flags(), (std::vector<std::wstring>{L"EV_ACTOR_ENTERLAVA", L"EVENT_ACTOR_DELETE"}));
            EXPECT_EQ(space->CurrentCharacterItem(), hero);
            // Staying in the lava raises nothing more.
            Manager().ClearQueues();
            space->RaiseContentsEvents(false);
            EXPECT_TRUE(Flags().empty());
            space->RemoveItem(sc::vocab::ItemKind::Character, 3);
        } else {
            EXPECT_EQ(Flags(), std::vector<std::wstring>{L"EV_ACTOR_ENTERLAVA"});
            // `hero` may point to a freed item here, so the checks go by the current character and
            // by id.
            EXPECT_EQ(space->CurrentCharacterItem(), nullptr) << "removed at once";
            EXPECT_EQ(space->FindItem(ItemKind::Character, 3), nullptr);
        }
    }
}

TEST_F(OpenArenaMovesTest, WalkingIntoTheWallsNeverEndsInsideSolid) {
    ASSERT_TRUE(Load("oa_koth2"));
    const AreaWorld &a = world->Area;
    MakeCurrent(2);
    Define(L"EVENT_MAP_COLLISION");
    auto walk = std::make_unique<CSS_EventAnimation>();
    walk->Method = L"ActorWalkForward";
    walk->MainParam = L"8";
    walk->TargetStyle = L"Character";
    auto turn = std::make_unique<CSS_EventAnimation>();
    turn->Method = L"ActorTurnLeft";
    turn->MainParam = L"37";
    turn->TargetStyle = L"Character";
    int stops = 0, walks = 0;
    // From the centres of several grounded areas, in several directions.
    for (int area = 1, starts = 0; area < a.areas.count && starts < 6; area += a.areas.count / 7) {
        const D3DXVECTOR3 c = Centre(a, area);
        const float probe[3] = {c.x, c.y, c.z};
        // A centre that lies in another area or in solid is no valid start. It is skipped without
        // counting towards the six.
        if (FindPointArea(a, probe) != area || (PointContents(probe, world) & CONTENTS_SOLID))
            continue;
        ++starts;
        // Places the eye, not the target, because the eye is what the check below follows.
        Place(c, true);
        for (int step = 0; step < 100; ++step) {
            Manager().ClearQueues();
            // Turns at steps 0, 25, 50 and 75, which gives four directions from each start. Place
            // leaves the rotation alone, so the heading carries on into the next start.
            if (step % 25 == 0)
                space->SetItemRotate(nullptr, 2, turn.get(), -1);
            space->SetItemPos(nullptr, 2, walk.get(), -1);
            ++walks;
            // The walk moves the map's placement; without this update MapEye could still be the
            // point from before the step.
            space->Render.UpdateMapCamera();
            const D3DXVECTOR3 eye = space->Render.MapEye;
            ASSERT_EQ(PointContents(&eye.x, world) & CONTENTS_SOLID, 0)
                << "area " << area << " step " << step << " at " << eye.x << " " << eye.y << " " << eye.z;
            for (const std::wstring &f : Flags())
                stops += f == L"EVENT_MAP_COLLISION";
        }
    }
    // One start gives 100 walks, so more than 300 needs at least four usable starts.
    EXPECT_GT(walks, 300);
    EXPECT_GT(stops, 0) << "some walks met a wall";
}

} // namespace
} // namespace eventtest

namespace eventtest {
namespace {

// Play reaches the map's pads, teleporters and liquids: the current character walked onto a jump
// pad is thrown and onto a teleporter moved (their touch raised, the ride carries the map a long
// way), walked into water raises the entry, and into lava the entry and its removal. The walks go
// the way a key's walk action goes, with the camera settling after each.
TEST_F(OpenArenaMovesTest, WalkingOntoPadsTeleportersAndLiquidsRaisesTheirEvents) {
    auto walk = std::make_unique<CSS_EventAnimation>();
    walk->Method = L"ActorWalkForward";
    walk->MainParam = L"-1";
    walk->TargetStyle = L"Character";
    struct Case {
        std::vector<std::string> maps; // the first that loads with such an area is played
        int contents;                  // the area contents to stand in
        const wchar_t *raised;
        bool ride; // a pad's or teleporter's ride carries the character away
        bool lava; // the map's water made lava: the character goes
    };
    const Case cases[] = {
        {{"oa_minia"}, AREACONTENTS_JUMPPAD, L"EV_ACTOR_TOUCHJUMPPAD", true, false},
        {{"oa_koth2", "ctf_inyard", "ctf_compromise", "blitzkrieg3", "hydronex2", "am_underworks2"},
         AREACONTENTS_TELEPORTER,
         L"EV_ACTOR_TOUCHTELEPORTER",
         true,
         false},
        {{"hydronex2"}, AREACONTENTS_WATER, L"EV_ACTOR_ENTERWATER", false, false},
        {{"hydronex2"}, AREACONTENTS_WATER, L"EV_ACTOR_ENTERLAVA", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(sc::WideToUtf8(c.raised));
        int area = 0;
        // Load replaces the map before, so the loop stops with the chosen map still in `world`. A
        // map without such an area leaves 0 and the next is tried.
        for (const std::string &map : c.maps)
            if (Load(map) && (area = FindArea(world->Area, c.contents, 0, false)) > 0)
                break;
        ASSERT_GT(area, 0) << "a map has such an area";
        const AreaWorld &a = world->Area;
        if (c.lava)
            for (auto &brush : world->Brushes)
                if (brush.Contents & CONTENTS_WATER)
                    brush.Contents = (brush.Contents & ~CONTENTS_WATER) | CONTENTS_LAVA;
        Manager().ClearQueues();
        FreeSpaceEvents(space->Events);
        // This is the sole definition, so the lava case has no EVENT_ACTOR_DELETE and the
        // character is removed at once.
        Define(c.raised);
        CSS_CharacterItem *hero =
            space->CurrentCharacterItem() ? space->CurrentCharacterItem() : MakeCurrent(2);
        hero->ContentsCode = 0;
        space->Render.CameraBlocked = 1;
        space->Render.CameraMoved = 0;
        Place(Centre(a, area), false);
        // Taken after Place, so that the distance measured later covers the walk and the ride but
        // not the placing.
        const D3DXVECTOR3 from = world->Placements[1].Position;
        // RaiseContentsEvents is not called here: the walk action itself has to lead to the
        // contents check.
        space->SetItemPos(nullptr, hero->Id, walk.get(), -1);
        const std::vector<std::wstring> flags = Flags();
        EXPECT_NE(std::find(flags.begin(), flags.end(), std::wstring(c.raised)), flags.end());
        if (c.lava) {
            EXPECT_EQ(space->CurrentCharacterItem(), nullptr) << "lava removes the character";
            // The character is gone, so `hero` must not be used any further in this case.
            continue;
        }
        ASSERT_EQ(space->CurrentCharacterItem(), hero) << "the character stays";
        if (c.ride) {
            // A pad's ride takes eleven ticks, ten for its steps and one for the final step; the
            // twelfth is spare.
            for (int tick = 0; tick < 12; ++tick)
                Manager().AdvanceTimedEvents(50.0f);
            // The map moves opposite to the character, so the length of the shift is compared and
            // not its direction.
            const D3DXVECTOR3 moved = world->Placements[1].Position - from;
            EXPECT_GT(D3DXVec3Length(&moved), 64.0f) << "the ride carries the character";
            EXPECT_EQ(space->Render.CameraBlocked, 1) << "walking goes on after the ride";
        }
    }
}

} // namespace
} // namespace eventtest
