/*
 * Names map formats and tears down render records. Both other teardown functions go through
 * DestroyRenderItem, which frees the mesh but not the record; only DeleteRenderItem frees that
 * too.
 */
#include "CSR_RenderItem.h"

#include "CSR_MeshData.h"
#include "map/BspWorld.h"

const wchar_t *MapFormatWord(MapFormat format) {
    switch (format) {
    case MapFormat::BspVer3:
        return L"BSP_VER3";
    case MapFormat::NormalVer1:
        return L"NORMAL_VER1";
    case MapFormat::None:
        break;
    }
    return L"";
}

void DestroyRenderItem(CSR_RenderItem *item) {
    if (!item)
        return;
    if (item->Mesh) {
        item->Mesh->ReleaseDeviceObjects();
        delete item->Mesh;
        // Nulled so that a second call does not free the mesh again.
        item->Mesh = nullptr;
    }
    item->Kind.clear();
    item->Name.clear();
}

void DestroyBackRenderItem(CSR_RenderItem *item) {
    if (!item)
        return;
    if (item->World) {
        ClearBspWorld(*item->World);
        DestroyBspWorld(*item->World);
        delete item->World;
        item->World = nullptr;
    }
    // Reset with the world gone, so the record no longer claims a background.
    item->Format = MapFormat::None;
    DestroyRenderItem(item);
}

void DeleteRenderItem(CSR_RenderItem *item) {
    DestroyRenderItem(item);
    delete item;
}
