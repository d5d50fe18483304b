// Showing and hiding items and their render items.
#include "space/CSS_BackItem.h"
#include "space/CSS_Space.h"
#include "space/ItemsWithId.h"
#include "events/CtrlDataRow.h"
#include "space/EventKinds.h"
#include "map/BspWorld.h"
#include "render/CSR_MeshData.h"

void CSS_Space::ShowItem(const CtrlDataRow *param, int id, ItemKind kind, bool show, bool raiseEvent) {
    const ItemKind code = param ? param->TargetType.Kind() : kind;
    if (!sc::vocab::KindHas(code, sc::vocab::kSpaceItem))
        return;
    // The kind's own word, equal to the one given: an event a visit raises may let the host
    // replace the record the given one lies in.
    const std::wstring &word = KindName(code);
    VisitItemsWithId(ItemArray(code), ItemsById[static_cast<int>(code)], id, [&](CSS_ObjectItem &found, INT_PTR) {
        CSS_ObjectItem *item = &found;
        // An item that is no space item stays hidden.
        if (!item->SpaceItem)
            show = false;
        item->Show = show ? 1 : 0;
        for (INT_PTR r : Render.RecordsWithId(id)) {
            auto *record = static_cast<CSR_RenderItem *>(Render.Items[r]);
            if (record->Kind.Word() != word)
                continue;
            if (record->World)
                record->World->DrawFlag = show;
            if (record->Mesh) {
                for (auto &object : record->Mesh->Objects) {
                    if (show) {
                        object->BasePlacement.Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
                        object->BasePlacement.Scale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
                        object->BasePlacement.Rotation = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
                    } else if (object->ObjKeyCount && object->CurrentObjKey >= 0 &&
                               static_cast<size_t>(object->CurrentObjKey) < object->ObjKeys.size()) {
                        // A hidden object keeps the pose of its current key.
                        const TransformKey &key = object->ObjKeys[static_cast<size_t>(object->CurrentObjKey)];
                        object->Placement.Position += key.Position + object->BasePlacement.Position;
                        object->Placement.Rotation += key.Rotation + object->BasePlacement.Rotation;
                    }
                    object->Visible = show ? 1 : 0;
                }
            }
            record->Moving = false;
        }
        if (show) {
            Render.SetItemScale(id, word, item->XSize, item->YSize, item->ZSize);
            Render.SetItemTransform(id, word, item->OrgXPosition, item->OrgYPosition, item->OrgZPosition,
                                    item->XSize, item->YSize, item->ZSize, item->XRotate, item->YRotate,
                                    item->ZRotate);
            Render.SetItemRotation(id, word, item->XRotate, item->YRotate, item->ZRotate);
        } else {
            // A hidden item loses its effects; showing it again does not bring them back.
            LoadItemParticle(id, word, L"NONE");
            LoadItemTextureAnimation(id, word, nullptr);
        }
        if (code != ItemKind::Back && PlayMode && raiseEvent)
            RaiseItemEvent(show ? L"EVENT_SHOW" : L"EVENT_HIDE", word, item->Species, id);
        return true;
    });
}
