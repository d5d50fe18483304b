// 200 Characters walking on the largest OpenArena 0.8.5 map, one tick: the current character's
// walk through the map with its camera, the others' walks with the item collision test between
// all of them; side by side with the same number of bare map traces.
#include "map_testing/OpenArenaFixture.h"
#include "base/strings.h"
#include "space/CSS_BackItem.h"
#include "space/CSS_CharacterItem.h"
#include "space/CSS_Space.h"
#include "space_testing/SpaceTestAccess.h"
#include "events/CSS_EventAnimation.h"
#include "map/BspWorld.h"
#include "map/Collision.h"
#include "map/MapMemory.h"
#include "render/CSR_MeshData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// The ids run from 1 to 200, and the starting grid is 20 columns by 10 rows.
constexpr int kActors = 200;

// The scene both benchmarks share. When the map fails to load, world is null and walk and back are
// never created, so a benchmark has to test world before it touches the rest.
struct WalkingSpace {
    oa::StyleTree tree;
    std::unique_ptr<CSS_Space> space;
    BspWorld *world = nullptr;
    std::unique_ptr<CSS_EventAnimation> walk, back;

    WalkingSpace() {
        std::string name;
        size_t bytes = 0;
        // Keeps the largest map that can be read. The comparison is strict, so the first of two
        // equally large maps wins.
        for (const std::string &map : oa::PackageMaps(oa::kMapPackage)) {
            std::string data;
            if (oa::ReadEntry("maps/" + map + ".bsp", data) && data.size() > bytes) {
                bytes = data.size();
                name = map;
            }
        }
        tree.Extract("maps/" + name + ".bsp");
        tree.Extract("maps/" + name + ".aas");
        space = std::make_unique<CSS_Space>(nullptr, nullptr);
        world = new BspWorld;
        ConstructBspWorld(*world, nullptr, false);
        if (!LoadBspWorld(*world, sc::Utf8ToWide(tree.BspFolder() + "/maps/" + name + ".bsp"), CString(L""),
                          false)) {
            DestroyBspWorld(*world);
            delete world;
            world = nullptr;
            return;
        }
        // The map record and the Back item below carry the same id, 1, and the record points at
        // the world loaded above.
        auto *record = new CSR_RenderItem;
        record->Id = 1;
        record->Kind = L"Back";
        record->Format = MapFormat::BspVer3;
        record->World = world;
        world->Placements[0].Position = D3DXVECTOR3(0.0f, -100.0f, 0.0f);
        // A quarter turn about x, in radians.
        world->Placements[0].Rotation = D3DXVECTOR3(-1.5707964f, 0.0f, 0.0f);
        space->Render.Items.InsertAt(0, record);
        auto *backItem = new CSS_BackItem;
        backItem->Id = 1;
        space->BackItems.Add(backItem);
        // Each actor is a character item and a mesh under the same id, i + 1. Actor i = 45 lands
        // in column 5, row 2, at (100, 0, 40). The boxes are 10 wide and the grid step is 20, so
        // neighbours start with a gap of 10 and no two boxes overlap.
        for (int i = 0; i < kActors; ++i) {
            auto *c = new CSS_CharacterItem;
            c->Id = i + 1;
            c->KindCode = 1;
            c->Species = L"Walker";
            space->CharacterItems.Add(c);
            auto *mesh = new CSR_MeshData;
            auto object = std::make_unique<CSR_MeshObject>();
            object->BoundsMin = D3DXVECTOR3(-5, -5, -5);
            object->BoundsMax = D3DXVECTOR3(5, 5, 5);
            const D3DXVECTOR3 at(static_cast<float>(i % 20) * 20.0f, 0.0f,
                                 static_cast<float>(i / 20) * 20.0f);
            object->DrawnPosition = at;
            object->Placement.Position = at;
            object->ObjectMatrix = std::make_unique<D3DXMATRIX>();
            D3DXMatrixIdentity(object->ObjectMatrix.get());
            mesh->Objects.push_back(std::move(object));
            space->Render.SetItem(mesh, 1, i + 1, L"Character", L"");
        }
        SetCurrentCharacter(*space, static_cast<CSS_CharacterItem *>(space->CharacterItems[0]));
        space->Render.CameraBlocked = 1;
        SetSyncPending(*space, false);
        // Needs the loaded world, whose entity text and placements it reads.
        PlaceEyeAtSpawn();
        walk = std::make_unique<CSS_EventAnimation>();
        walk->Method = L"ActorWalkForward";
        walk->MainParam = L"2";
        walk->TargetStyle = L"Character";
        back = std::make_unique<CSS_EventAnimation>();
        back->Method = L"ActorWalkBack";
        back->MainParam = L"2";
        back->TargetStyle = L"Character";
    }
    // Moves placement 1 so that the eye stands 16 above the map's first deathmatch spawn (a
    // player's origin stands 24 above the floor), where the camera finds ground at once.
    void PlaceEyeAtSpawn() {
        const std::string &text = world->EntityText;
        const size_t spawn = text.find("info_player_deathmatch");
        // The origin may be written before or after the class name, so the search goes back to the
        // brace that opens the entity and looks for the key from there. A failed step passes npos
        // on, and the origin then stays at zero.
        const size_t block = spawn == std::string::npos ? std::string::npos : text.rfind('{', spawn);
        const size_t origin = block == std::string::npos ? std::string::npos : text.find("\"origin\"", block);
        D3DXVECTOR3 at(0, 0, 0);
        // The 8 skips the key with its two quotes. From "origin" "128 -64 24" the scan reads (128,
        // -64, 24), and the line below raises z to 40.
        if (origin != std::string::npos)
            std::sscanf(text.c_str() + origin + 8, " \"%f %f %f", &at.x, &at.y, &at.z);
        at.z += 16.0f;
        TransformKey &p1 = world->Placements[1];
        // Brings MapEye up to date with the current placements before the distance to the spawn is
        // measured from it.
        space->Render.UpdateMapCamera();
        const D3DXVECTOR3 shift = at - space->Render.MapEye;
        const D3DXMATRIX r0 = CSR_CharacterRender::PlacementRotation(world->Placements[0]);
        D3DXVECTOR4 v;
        // The shift is measured in the map's axes, so it is turned by placement 0's rotation
        // before it is applied to placement 1. It is subtracted because moving the map one way
        // moves the eye the other way within it.
        D3DXVec3Transform(&v, &shift, &r0);
        p1.Position -= D3DXVECTOR3(v.x, v.y, v.z);
        space->Render.UpdateMapCamera();
    }
    ~WalkingSpace() {
        // Reset by hand so that the space is gone before the arenas are released; as a member it
        // would be destroyed only after this body.
        space.reset();
        ReleaseMapArenas();
    }
};

WalkingSpace &Space() {
    // Built on the first call, ahead of that benchmark's timing loop, and reused by every later
    // run.
    static WalkingSpace s;
    return s;
}

// One tick of walking: every actor takes a step (forward on even ticks, back on odd ones, so the
// group stays where it is).
void BM_WalkTick(benchmark::State &state) {
    WalkingSpace &w = Space();
    if (!w.world) {
        state.SkipWithError("the map did not load");
        return;
    }
    bool forward = true;
    for (auto _ : state) {
        CSS_EventAnimation *a = forward ? w.walk.get() : w.back.get();
        // Starts at 1 because the items' ids do.
        for (int i = 1; i <= kActors; ++i)
            w.space->SetItemPos(nullptr, i, a, -1);
        // Emptied every tick so that one iteration leaves no queued events to the next.
        w.space->EventManager.ClearQueues();
        forward = !forward;
    }
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_WalkTick)->Unit(benchmark::kMicrosecond);

// The same number of bare traces of a 2-unit step from the camera's eye.
void BM_BareTraces(benchmark::State &state) {
    WalkingSpace &w = Space();
    if (!w.world) {
        state.SkipWithError("the map did not load");
        return;
    }
    const D3DXVECTOR3 eye = w.space->Render.MapEye;
    for (auto _ : state) {
        for (int i = 0; i < kActors; ++i) {
            // The x offset repeats every 20 traces, so the 200 traces share 20 starting points.
            const float start[3] = {eye.x + static_cast<float>(i % 20), eye.y, eye.z};
            const float end[3] = {start[0], start[1] - 2.0f, start[2]};
            float out[3];
            benchmark::DoNotOptimize(BspTraceMove(*w.world, start, end, out, 0.5f));
        }
    }
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_BareTraces)->Unit(benchmark::kMicrosecond);

} // namespace
