// The renderer's record of one drawable scene item: the Back map or mesh, or a Character, NPC or
// Object with its mesh.
#pragma once

#include "TransformKey.h"
#include "d3dx/d3dx9math.h"
#include "vocab/ItemKinds.h"

#include <string>

class CSR_MeshData;
struct BspWorld;

struct CSR_RenderItem {
    int Id = 0;
    // The event to continue when the item's current action ends; PendingEventId 0 repeats the
    // item's bone animation.
    int PendingEventId = -1;
    int PendingSubId = -1;
    int PendingSourceId = -1;
    int EndMode = 0;
    sc::vocab::ItemKindText Kind; // "Back", "Character", "NPC" or "Object", resolved as it is set
    std::wstring Name;
    int Tag = 0;
    int Visible = 1;
    CSR_MeshData *Mesh = nullptr; // owned; null for a BSP Back item
    // Where the item's particle emitter sits: the first object's node point in the camera's frame
    // as the last draw placed it (object transform and map matrix included), so that particles
    // drawn there cover the item. EmitterAnchorDrawn is false until the object is drawn.
    D3DXVECTOR3 EmitterAnchor{0.0f, 0.0f, 0.0f};
    bool EmitterAnchorDrawn = false;
    int ScreenX = -1000;
    int ScreenY = -1000;
    bool Moving = false;
    TransformKey MoveKey;
    D3DXMATRIX DrawView;
    // Back records only.
    std::wstring Format;       // "BSP_VER3", "NORMAL_VER1", or empty after a failed map load
    BspWorld *World = nullptr; // owned

    CSR_RenderItem() { D3DXMatrixIdentity(&DrawView); }
};

// Destroys the record's mesh and strings without freeing the record.
void DestroyRenderItem(CSR_RenderItem *item);
// For a Back record: clears and frees its world, then destroys format, mesh and strings.
void DestroyBackRenderItem(CSR_RenderItem *item);
// For a Character, NPC or Object record: destroys its mesh and strings and frees the record.
void DeleteRenderItem(CSR_RenderItem *item);
