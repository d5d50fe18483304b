// Item animation advance: one clock per mesh object, moved on once per rendered frame; the end
// of an animation repeats it or continues the item's pending event. Also the device objects of
// one item's mesh.
#include "CSR_CharacterRender.h"
#include "vocab/ItemKinds.h"

#include "CSR_MeshData.h"
#include "MeshDeviceShare.h"
#include "MeshServices.h"
#include "Skinning.h"

#include <algorithm>
#include <string_view>

namespace {

// Truncation toward zero that keeps out-of-range values defined.
INT ClockMilliseconds(float ms) {
    if (!(ms == ms))
        return 0;
    if (ms >= 2147483520.0f)
        return 2147483647;
    if (ms <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<INT>(ms);
}

} // namespace

void CSR_CharacterRender::AdvanceItemAnimations(CSR_RenderOwner *owner, float seconds) {
    if (owner && owner->PlayMode)
        PlayClock += seconds;
    else
        PlayClock = 0.0f;
    INT_PTR count = Items.GetSize();
    for (INT_PTR i = 0; i < count; ++i) {
        auto *record = static_cast<CSR_RenderItem *>(Items[i]);
        if (!record->Mesh)
            continue;
        CSR_MeshData *mesh = record->Mesh;
        for (size_t o = 0; o < mesh->Objects.size(); ++o) {
            CSR_MeshObject &object = *mesh->Objects[o];
            if (object.BoneFrameTime <= -1)
                continue;
            object.BoneTime += seconds * 1000.0f;
            object.BoneFrameTime = ClockMilliseconds(object.BoneTime);
            if (object.BoneFrameTime <= static_cast<INT>(object.BoneLastKeyTime))
                continue;
            if (record->PendingEventId == 0) {
                object.BoneFrameTime = 0;
                object.BoneTime = 0.0f;
                continue;
            }
            object.BoneFrameTime = -1;
            if (record->EndMode < 0)
                object.BoneTime = 0.0f;
            if (object.Visible == 0)
                continue;
            const int eventId = record->PendingEventId;
            const int subId = record->PendingSubId;
            const int sourceId = record->PendingSourceId;
            record->PendingEventId = record->PendingSubId = record->PendingSourceId = -1;
            FinishMove(record);
            const std::wstring kind = record->Kind.Word();
            if (RaiseLinkEvent)
                RaiseLinkEvent(owner, kind, record, eventId, subId, sourceId, true);
            // The event may have removed or added items: go on with the next record then.
            if (Items.GetSize() != count || i >= Items.GetSize() || Items[i] != record ||
                record->Mesh != mesh) {
                count = Items.GetSize();
                break;
            }
        }
    }
}

void CSR_CharacterRender::FinishMove(CSR_RenderItem *record) {
    if (!record)
        return;
    if (record->Moving && record->Mesh) {
        for (auto &object : record->Mesh->Objects) {
            object->BasePlacement.Position += record->MoveKey.Position;
            object->Placement.Position += record->MoveKey.Position;
            object->BasePlacement.Rotation += record->MoveKey.Rotation;
            object->Placement.Rotation += record->MoveKey.Rotation;
            object->ObjKeyCount = 0;
            object->ObjKeys.clear();
            // Bones without keys stay shared with the other meshes of the model.
            const CSR_Skin &skin = object->SkinBones;
            if (std::any_of(skin.begin(), skin.end(), [](const CSR_SkinBone &b) { return !b.Keys.empty(); }))
                for (CSR_SkinBone &bone : object->SkinBones)
                    bone.Keys.clear();
        }
    }
    record->Moving = false;
    record->MoveKey.Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    record->MoveKey.Rotation = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

void CSR_CharacterRender::StopItemAnimation(int id, const sc::vocab::ItemKindText &kind) {
    CSR_RenderItem *record = FindWithMesh(id, kind);
    if (!record)
        return;
    for (auto &object : record->Mesh->Objects) {
        object->BoneFrameTime = -1;
        object->CurrentObjKey = -1;
    }
}

HRESULT CSR_CharacterRender::CreateItemBuffers(CSR_RenderItem *item) {
    if (!Owner || !item || !item->Mesh)
        return 0;
    CSR_MeshData *mesh = item->Mesh;
    // Made again only when it changes: the items of one load share the folder.
    constexpr std::wstring_view kResource = L"Resource\\";
    const std::wstring_view sub =
        item->Kind.Kind() == sc::vocab::ItemKind::Back ? L"\\Map\\textures\\" : L"\\Mesh\\textures\\";
    const std::wstring &style = Owner->RenderStyle();
    const std::wstring_view folder = TextureFolder;
    if (folder.size() != kResource.size() + style.size() + sub.size() || !folder.starts_with(kResource) ||
        folder.substr(kResource.size(), style.size()) != style || !folder.ends_with(sub)) {
        TextureFolder.assign(kResource);
        TextureFolder.append(style);
        TextureFolder.append(sub);
    }
    // The meshes of one model share its buffers and textures on the device.
    CreateMeshDeviceObjects(mesh, Device, TextureFolder);
    SetRootOffsets(mesh, -1);
    return 0;
}
