// Item transforms: the position, rotation and size actions, pushing an item's stored transform
// to the renderer, and the per-frame question which items are in view.
#include "space/CSS_CharacterItem.h"
#include "space/CSS_ObjectItem.h"
#include "space/CSS_Space.h"
#include "space/ItemsWithId.h"
#include "events/CSS_EventAnimation.h"
#include "events/CtrlDataRow.h"
#include "space/EventKinds.h"
#include "vocab/ActionMethods.h"

#include <string_view>

using sc::vocab::Method;
using sc::vocab::MethodOf;

using namespace std::literals;

void CSS_Space::PushItemTransform(int id, const std::wstring &word, bool miniMe) {
    ItemKind code;
    if (!ActorKindFromWord(word, code))
        return;
    // The word names the kind whole, so the kind's text is the same word.
    const sc::vocab::ItemKindText &kind = sc::vocab::TextOfKind(code);
    VisitItemsWithId(
        ItemArray(code), ItemsById[static_cast<int>(code)], id, [&](CSS_ObjectItem &found, INT_PTR at) {
            CSS_ObjectItem *item = &found;
            if (miniMe) {
                Render.SetItemScale(id, kind, MiniMeXSize, MiniMeYSize, MiniMeZSize);
                Render.SetItemTransform(id, kind, MiniMeX, MiniMeY, MiniMeZ, MiniMeXSize, MiniMeYSize,
                                        MiniMeZSize, 0.0f, 0.0f, 0.0f);
                Render.SetItemRotation(id, kind, 0.0f, 0.0f, 0.0f);
            }
            Render.SetItemScale(id, kind, item->XSize, item->YSize, item->ZSize);
            // A non-zero PositionSet makes this push use X/Y/ZPosition. The flag is cleared below,
            // so the next push goes back to the Org position unless it has been set again.
            const bool fresh = item->PositionSet != 0;
            Render.SetItemTransform(id, kind, fresh ? item->XPosition : item->OrgXPosition,
                                    fresh ? item->YPosition : item->OrgYPosition,
                                    fresh ? item->ZPosition : item->OrgZPosition, item->XSize, item->YSize,
                                    item->ZSize, item->XRotate, item->YRotate, item->ZRotate);
            Render.SetItemRotation(id, kind, item->XRotate, item->YRotate, item->ZRotate);
            item->PositionSet = 0;
            // Keyed by the place in the array, not by Id, so two items sharing an Id are marked
            // separately.
            PositionsCopied[static_cast<int>(code)].Changed(at);
            return true;
        });
}

namespace {

// The kind an action aims at: the parameter record's, else the action's own.
const sc::vocab::ItemKindText &ActionKind(const CtrlDataRow *param, const CSS_EventAnimation *action) {
    // The reference points into the record or the action and is good only as long as that lives.
    // Callers therefore copy it or change over to the kind's own text. With no record, action must
    // not be null.
    return param ? param->TargetType : action->TargetStyle;
}

// Sends the Org position whatever PositionSet says, unlike PushItemTransform.
void PushPlacement(CSR_CharacterRender &render, const CSS_ObjectItem &item,
                   const sc::vocab::ItemKindText &kind) {
    render.SetItemScale(item.Id, kind, item.XSize, item.YSize, item.ZSize);
    render.SetItemTransform(item.Id, kind, item.OrgXPosition, item.OrgYPosition, item.OrgZPosition,
                            item.XSize, item.YSize, item.ZSize, item.XRotate, item.YRotate, item.ZRotate);
    render.SetItemRotation(item.Id, kind, item.XRotate, item.YRotate, item.ZRotate);
}

} // namespace

// Works in two parts: step moves, pushes and walks one item, and the loop at the end picks which
// array positions to step. Both work on the live array, because a walk may remove items from it.
void CSS_Space::SetItemPos(const CtrlDataRow *param, int id, CSS_EventAnimation *action, int amount) {
    if (!action)
        return;
    const std::wstring &m = action->Method;
    const Method method = MethodOf(m);
    // Only the first background is looked at, and methods that neither walk nor jump skip the
    // test.
    if (sc::vocab::MethodHas(m, sc::vocab::kWalk | sc::vocab::kJump)) {
        // Actors walk only through a shown background.
        if (BackItems.IsEmpty() || !static_cast<CSS_ObjectItem *>(BackItems[0])->Show)
            return;
    }
    ItemKind code;
    if (!ActorKindOf(ActionKind(param, action), code))
        return;
    // The kind's own text: the action's may go with what the walk does.
    const sc::vocab::ItemKindText &kind = sc::vocab::TextOfKind(code);
    CPtrArray &items = ItemArray(code);
    // One item with that Id after the other; false when the walk removed the item.
    auto step = [&](INT_PTR i) {
        auto *item = static_cast<CSS_ObjectItem *>(items[i]);
        // Marked before the walk, since afterwards position i may hold another item or none.
        PositionsCopied[static_cast<int>(code)].Changed(i);
        if (method == Method::SetItemPos) {
            // A negative X or Y leaves the item where it is, previous position included.
            if (action->TransformX >= 0.0f && action->TransformY >= 0.0f) {
                // Z is not tested: 0, 0, -5 is applied and puts Z at -5, while -1, 0, 5 changes
                // nothing. The push and the walk below follow in both cases.
                item->PrevXPosition = action->TransformX;
                item->PrevYPosition = action->TransformY;
                item->PrevZPosition = action->TransformZ;
                item->OrgXPosition = action->TransformX;
                item->OrgYPosition = action->TransformY;
                item->OrgZPosition = action->TransformZ;
            }
        } else {
            // The previous position is taken from X/Y/ZPosition, but a change moves the Org
            // position. Here a negative value is a plain offset: Org X 10 with -3 gives 7.
            item->PrevXPosition = item->XPosition;
            item->PrevYPosition = item->YPosition;
            item->PrevZPosition = item->ZPosition;
            if (method == Method::ChangeItemPos) {
                item->OrgXPosition += action->TransformX;
                item->OrgYPosition += action->TransformY;
                item->OrgZPosition += action->TransformZ;
            }
        }
        PushPlacement(Render, *item, kind);
        if (method == Method::ActorWalkLeft || method == Method::ActorWalkRight) {
            // A side step: a quarter turn, a walk forward, and the turn back.
            ActorTurn(item, action, -1, 1);
            ActorWalk(item, action, amount);
            // A walk that dropped the actor out of the map removed it.
            if (i >= items.GetSize() || items[i] != item)
                return false;
            ActorTurn(item, action, -1, -1);
        } else {
            ActorWalk(item, action, amount);
            // Compares the pointer without following it, so the test holds even if the walk
            // deleted the item. The size is checked first to keep the read inside the array.
            if (i >= items.GetSize() || items[i] != item)
                return false;
        }
        return true;
    };
    ItemPositions &index = ItemsById[static_cast<int>(code)];
    // The positions stay valid while the index is not built again.
    const PositionList at = index.Find(items, id);
    // Taken after Find, which may build the index itself; any later difference comes from a step.
    const uint64_t built = index.Builds();
    for (size_t n = 0; n < at.size(); ++n) {
        const INT_PTR position = at[n];
        // A removed item ends the whole action, so later items with the same Id are not stepped.
        if (!step(position))
            return;
        // Matches alone is not enough: a look-up during the step may have built the index anew,
        // which then fits the array while the list in hand is still the old one. With positions 2,
        // 5 and 9 and a change during the step at 2, the 5 and 9 are dropped and the scan reads
        // each item from 3 on. It covers the rest, so the loop must not resume.
        if (!index.Matches(items) || index.Builds() != built) {
            // The step changed the items: go on through them one by one.
            for (INT_PTR i = position + 1; i < items.GetSize(); ++i)
                if (static_cast<CSS_ObjectItem *>(items[i])->Id == id && !step(i))
                    return;
            return;
        }
    }
}

// Turns only the one item FindItem gives, where the position and size actions reach each item with
// the Id. ActorTurn runs at the end for every method, also after a rotation has been set or
// changed here.
void CSS_Space::SetItemRotate(const CtrlDataRow *param, int id, CSS_EventAnimation *action, int amount) {
    if (!action)
        return;
    const sc::vocab::ItemKindText kind = ActionKind(param, action);
    ItemKind code;
    if (!ActorKindOf(kind, code))
        return;
    CSS_ObjectItem *item = FindItem(code, id);
    if (!item)
        return;
    const Method method = MethodOf(action->Method);
    if (method == Method::SetItemRotate && action->TransformX >= 0.0f && action->TransformY >= 0.0f) {
        item->XRotate = action->TransformX;
        item->YRotate = action->TransformY;
        item->ZRotate = action->TransformZ;
        Render.SetItemRotation(id, kind, item->XRotate, item->YRotate, item->ZRotate);
    } else if (method == Method::ChangeItemRotate) {
        // The sum is stored as it comes, with no wrap at a full turn: 350 plus 20 is kept as 370.
        item->XRotate += action->TransformX;
        item->YRotate += action->TransformY;
        item->ZRotate += action->TransformZ;
        Render.SetItemRotation(id, kind, item->XRotate, item->YRotate, item->ZRotate);
    }
    ActorTurn(item, action, amount, 1);
}

void CSS_Space::SetItemSize(const CtrlDataRow *param, int id, const CSS_EventAnimation *action) {
    if (!action)
        return;
    const sc::vocab::ItemKindText kind = ActionKind(param, action);
    ItemKind code;
    if (!ActorKindOf(kind, code))
        return;
    const Method method = MethodOf(action->Method);
    // Walks the list without the index, reading each item's Id.
    VisitItemsWithId(ItemArray(code), id, [&](CSS_ObjectItem &found, INT_PTR) {
        CSS_ObjectItem *item = &found;
        if (method == Method::SetItemSize && action->TransformX >= 0.0f &&
            action->TransformY >= 0.0f) {
            item->XSize = action->TransformX;
            item->YSize = action->TransformY;
            item->ZSize = action->TransformZ;
        } else if (method == Method::ChangeItemSize) {
            // Sizes are added, not multiplied: 1 with 0.5 gives 1.5, and with -0.5 gives 0.5.
            item->XSize += action->TransformX;
            item->YSize += action->TransformY;
            item->ZSize += action->TransformZ;
        }
        // Pushed even when neither branch applied, which sends the stored values again.
        PushPlacement(Render, *item, kind);
        return true;
    });
}

// Stores each item's answer in InView but returns only that of the last item visited, in the order
// characters, NPCs, objects. If the last object is out of view the result is false even with all
// others in view; with no items it is true.
bool CSS_Space::SyncItemTransforms() {
    bool last = true;
    const int current = CurrentCharacter ? CurrentCharacter->Id : -1;
    for (ItemKind code : {ItemKind::Character, ItemKind::NPC, ItemKind::Object}) {
        CPtrArray &items = ItemArray(code);
        const sc::vocab::ItemKindText &kind = sc::vocab::TextOfKind(code);
        for (INT_PTR i = 0; i < items.GetSize(); ++i) {
            auto *item = static_cast<CSS_ObjectItem *>(items[i]);
            // Only characters are given the current Id; the other kinds get -1, so an NPC with the
            // same number is not taken for the current character.
            last = Render.UpdateItemVisibility(PlayMode, kind, item->Id,
                                               code == ItemKind::Character ? current : -1);
            item->InView = last ? 1 : 0;
        }
    }
    return last;
}
