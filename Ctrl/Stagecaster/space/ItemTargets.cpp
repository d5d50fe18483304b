// Item look-ups of the dispatcher: whether an event's source still exists, and the item an
// event acts on.
#include "space/CSS_ObjectItem.h"
#include "space/CSS_Space.h"
#include "space/EventKinds.h"

bool CSS_Space::ItemExists(const std::wstring &kind, int id) {
    ItemKind k;
    if (id == -1 || !ActorKindFromWord(kind, k))
        return true;
    return FindItem(k, id) != nullptr;
}

void CSS_Space::SetItemTarget(const std::wstring &kind, int id, CSS_ObjectItem *acting) {
    ItemKind k;
    if (!ActorKindFromWord(kind, k))
        return;
    if (CSS_ObjectItem *item = FindItem(k, id))
        item->SetTargetItem(acting);
}
