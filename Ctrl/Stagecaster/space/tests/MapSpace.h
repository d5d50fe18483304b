// A space on a small BSP map (a floor of 512 x 512 units at height 0 and a water box) with
// render items made by hand: actors without meshes files, placed where a test needs them.
#pragma once

#include "EventHost.h"

#include "map_testing/BspTestMap.h"
#include "MapMemory.h"
#include "base/strings.h"
#include "space/CSS_BackItem.h"
#include "space/CSS_CharacterItem.h"
#include "space/CSS_NPCItem.h"
#include "map/AreaWorld.h"
#include "map/BspWorld.h"
#include "render/CSR_MeshData.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace eventtest {

// Loads a map file into a new world (null when it does not load).
inline BspWorld *LoadWorld(const std::string &path) {
    auto *world = new BspWorld;
    ConstructBspWorld(*world, nullptr, false);
    if (!LoadBspWorld(*world, sc::Utf8ToWide(path), CString(L""), false)) {
        DestroyBspWorld(*world);
        delete world;
        return nullptr;
    }
    return world;
}

// Gives the renderer a Back render item holding the world; the map stands upright in the scene
// (its z axis up), as a script's Back rotation of -90 degrees about X puts it.
inline CSR_RenderItem *AttachWorld(CSR_CharacterRender &render, BspWorld *world) {
    auto *back = new CSR_RenderItem;
    back->Id = 1;
    back->Kind = L"Back";
    back->Format = MapFormat::BspVer3;
    back->World = world;
    // Placed 100 down the scene's y axis, the map eye stands 40 above the map's origin (map z up).
    world->Placements[0].Position = D3DXVECTOR3(0.0f, -100.0f, 0.0f);
    world->Placements[0].Rotation = D3DXVECTOR3(-1.5707964f, 0.0f, 0.0f);
    render.Items.InsertAt(0, back);
    return back;
}

// A render item with one drawn object of the given half extent at a position.
// A new item of that kind (Character, NPC or Object), Id and species, added to the space.
inline CSS_ObjectItem *AddSpaceItem(CSS_Space &space, ItemKind kind, int id, const std::wstring &species) {
    CSS_ObjectItem *item = kind == ItemKind::Character ? new CSS_CharacterItem
                           : kind == ItemKind::NPC     ? static_cast<CSS_ObjectItem *>(new CSS_NPCItem)
                                                       : new CSS_ObjectItem;
    item->Id = id;
    item->KindCode = static_cast<int>(kind);
    item->Species = species;
    space.ItemArray(kind).Add(item);
    return item;
}

inline CSR_RenderItem *AddActorRender(CSR_CharacterRender &render, const std::wstring &kind, int id,
                                      const D3DXVECTOR3 &at, float half = 5.0f) {
    auto *mesh = new CSR_MeshData;
    auto object = std::make_unique<CSR_MeshObject>();
    object->BoundsMin = D3DXVECTOR3(-half, -half, -half);
    object->BoundsMax = D3DXVECTOR3(half, half, half);
    object->DrawnPosition = at;
    object->Placement.Position = at;
    object->ObjectMatrix = std::make_unique<D3DXMATRIX>();
    D3DXMatrixIdentity(object->ObjectMatrix.get());
    mesh->Objects.push_back(std::move(object));
    return render.SetItem(mesh, 1, id, kind, L"");
}

class MapSpaceTest : public EventSpaceTest {
protected:
    void SetUp() override {
        ReleaseMapArenas();
        CloseAllAreaFiles();
        EventSpaceTest::SetUp();
        path =
            (std::filesystem::temp_directory_path() / ("sc-mapspace-" + std::to_string(::getpid()) + ".bsp"))
                .string();
        std::ofstream(path, std::ios::binary) << BspTestMap().Build();
        world = LoadWorld(path);
        ASSERT_NE(world, nullptr);
        back = AttachWorld(space->Render, world);
    }
    void TearDown() override {
        // The space frees its render items (the Back record with its world) as it goes.
        EventSpaceTest::TearDown();
        std::filesystem::remove(path);
        ReleaseMapArenas();
        CloseAllAreaFiles();
    }

    // A Character item of a species with a render item at a scene position.
    CSS_ObjectItem *AddActor(ItemKind kind, int id, const std::wstring &species, const D3DXVECTOR3 &at) {
        CSS_ObjectItem *item = kind == ItemKind::Character ? new CSS_CharacterItem : new CSS_ObjectItem;
        item->Id = id;
        item->KindCode = static_cast<int>(kind);
        item->Species = species;
        space->ItemArray(kind).Add(item);
        AddActorRender(space->Render, KindWord(kind), id, at);
        return item;
    }
    // Makes the Character the current one and lets it walk (the camera has found ground).
    CSS_CharacterItem *MakeCurrent(int id, const std::wstring &species = L"Hero") {
        auto *c = static_cast<CSS_CharacterItem *>(AddActor(ItemKind::Character, id, species, {0, 0, 0}));
        SetCurrentCharacter(*space, c);
        space->Render.CameraBlocked = 1;
        return c;
    }

    // Moves the map's placement 1 so that the camera target (the character in map space) is at
    // the given map point.
    void PlaceTarget(const D3DXVECTOR3 &mapPoint) {
        TransformKey &p1 = world->Placements[1];
        p1.Position = D3DXVECTOR3(0, 0, 0);
        space->Render.UpdateMapCamera();
        const D3DXVECTOR3 shift = mapPoint - space->Render.MapTarget;
        const D3DXMATRIX r0 = CSR_CharacterRender::PlacementRotation(world->Placements[0]);
        D3DXVECTOR4 v;
        D3DXVec3Transform(&v, &shift, &r0);
        p1.Position = -D3DXVECTOR3(v.x, v.y, v.z);
        space->Render.UpdateMapCamera();
    }

    std::string path;
    BspWorld *world = nullptr;
    CSR_RenderItem *back = nullptr;
};

} // namespace eventtest
