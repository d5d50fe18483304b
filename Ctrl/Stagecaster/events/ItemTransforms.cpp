// Pushing an item's stored transform to the renderer.
#include "control/CSS_ObjectItem.h"
#include "control/CSS_Space.h"
#include "events/EventKinds.h"

// Looks the item up by id in the array of its kind and hands its scale, transform and rotation to
// the renderer. A word that names no actor kind, or an id the array does not hold, pushes nothing.
void CSS_Space::PushItemTransform(int id, const std::wstring &kind, bool miniMe) {
    ItemKind code;
    if (!ActorKindFromWord(kind, code))
        return;
    CPtrArray &items = ItemArray(code);
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        auto *item = static_cast<CSS_ObjectItem *>(items[i]);
        if (item->Id != id)
            continue;
        if (miniMe) {
            Render.SetItemScale(id, kind, MiniMeXSize, MiniMeYSize, MiniMeZSize);
            Render.SetItemTransform(id, kind, MiniMeX, MiniMeY, MiniMeZ, MiniMeXSize, MiniMeYSize,
                                    MiniMeZSize, 0.0f, 0.0f, 0.0f);
            Render.SetItemRotation(id, kind, 0.0f, 0.0f, 0.0f);
        }
        Render.SetItemScale(id, kind, item->XSize, item->YSize, item->ZSize);
        // A non-zero PositionSet picks XPosition, zero picks OrgXPosition: with 5 and 2 stored, a
        // set mark pushes 5 and a cleared one 2.
        const bool fresh = item->PositionSet != 0;
        Render.SetItemTransform(id, kind, fresh ? item->XPosition : item->OrgXPosition,
                                fresh ? item->YPosition : item->OrgYPosition,
                                fresh ? item->ZPosition : item->OrgZPosition, item->XSize, item->YSize,
                                item->ZSize, item->XRotate, item->YRotate, item->ZRotate);
        Render.SetItemRotation(id, kind, item->XRotate, item->YRotate, item->ZRotate);
        // The mark serves one push: unless it is set again, the next push goes back to the Org
        // position.
        item->PositionSet = 0;
    }
}
