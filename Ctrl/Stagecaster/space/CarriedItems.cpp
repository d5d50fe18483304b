// Carried and worn items: Characters and NPCs pick up Object items, wear and take off
// accessories one at a time, and drop them again. A carried item is hidden while carried.
#include "space/CSS_ObjectItem.h"
#include "space/EventKinds.h"
#include "space/CSS_Space.h"
#include "space/CarriedItem.h"
#include "space/SpeciesInfo.h"
#include "events/CSS_EventAnimation.h"
#include "events/CtrlDataRow.h"
#include "vocab/ParamSources.h"

namespace {

// Keeps three things in step when an Object is picked up or dropped: the entry in the carrier's
// CarriedItems, the object's carrier pointer, and its visibility. ActorGetItem sets all three,
// ActorReleaseItem undoes them, and ActorWearItem changes just the Worn flags. Release and wear
// are not told who carries the object, so they search the Character and NPC lists through
// FindEntry, by object and accessory type. The entries are owned by the carrier's list, and
// RemoveEntry frees them. Each change is reported through RaiseItemEvent.
constexpr int kAccessory = 3;

// The kind a carried-item action aims at: the parameter record's for rows and variables.
ItemKind CarriedKind(const CSS_EventAnimation *action, const CtrlDataRow *param) {
    // The record decides only when both pointers are present and the action's ParamSource says the
    // parameter comes from a record. Otherwise the action's own target counts.
    if (param && action && (sc::vocab::SourceHas(action->ParamSource, sc::vocab::kFromRecord)))
        return param->TargetType.Kind();
    // A missing action gives None, which fails the callers' test for Object, so they stop.
    return action ? action->TargetStyle.Kind() : ItemKind::None;
}

// The position of the carrier's first entry for the object (of the type, or of any type for -2).
INT_PTR FindEntry(const CSS_ObjectItem &carrier, int objectId, int type) {
    // The wildcard is -2 because -1 is already a real stored type, that of an object whose species
    // is unknown.
    for (INT_PTR i = 0; i < carrier.CarriedItems.GetSize(); ++i) {
        auto *c = static_cast<const CarriedItem *>(carrier.CarriedItems[i]);
        if (c->ObjectId == objectId && (type == -2 || c->FunctionType == type))
            return i;
    }
    return -1;
}

// The array holds untyped pointers, so the entry is deleted first and its slot removed after.
// Later entries move down by one, which makes positions found earlier stale.
void RemoveEntry(CSS_ObjectItem &carrier, INT_PTR at) {
    delete static_cast<CarriedItem *>(carrier.CarriedItems[at]);
    carrier.CarriedItems.RemoveAt(at);
}

} // namespace

bool CSS_Space::ActorGetItem(int objectId, const CSS_EventAnimation *action, const CtrlDataRow *param,
                             CSS_ObjectItem *actor) {
    // False means the action was not meant for this method. Once the target is an Object and there
    // is an actor, the answer is true even if nothing is picked up.
    if (!actor || CarriedKind(action, param) != ItemKind::Object)
        return false;
    CSS_ObjectItem *object = FindItem(ItemKind::Object, objectId);
    if (!object)
        return true;
    const SpeciesInfo *species = FindSpecies(2, object->Species);
    // The code is used as an ItemKind just below to choose the list, so other codes must stop
    // here.
    if (actor->KindCode != 1 && actor->KindCode != 2)
        return true;
    CPtrArray &list = ItemArray(static_cast<ItemKind>(actor->KindCode));
    // Picking up an accessory again drops it first, so that it is carried once.
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        auto *holder = static_cast<CSS_ObjectItem *>(list[i]);
        if (holder->Id != actor->Id)
            continue;
        const INT_PTR at = FindEntry(*holder, objectId, kAccessory);
        if (at < 0)
            continue;
        // The release is raised while the entry still stands. ActorReleaseItem does it the other
        // way round and raises it after the removal.
        RaiseItemEvent(L"EVENT_ACTOR_RELEASE_ITEM", sc::vocab::TextOfKind(ItemKind::Object), object->Species,
                       object->Id);
        RemoveEntry(*holder, at);
        object->SetCarrier(nullptr);
    }
    // The loop removes one entry per matching holder, so a second accessory entry for the object
    // would still be found here, and nothing is added.
    if (FindEntry(*actor, objectId, kAccessory) >= 0)
        return true;
    // An item it already carries under another function is not carried twice.
    if (FindEntry(*actor, objectId, -2) >= 0)
        return true;
    auto *entry = new CarriedItem;
    entry->ObjectId = objectId;
    // With an unknown species the type is -1, which lookups by kAccessory do not match.
    entry->FunctionType = species ? species->Function.Type : -1;
    entry->Worn = 1;
    // A copy, so the entry keeps the alias the object had when it was picked up.
    entry->Alias = object->Alias;
    actor->CarriedItems.Add(entry);
    object->SetCarrier(actor);
    RaiseItemEvent(L"EVENT_ACTOR_GET_ITEM", sc::vocab::TextOfKind(ItemKind::Object), object->Species,
                   object->Id);
    ShowItem(nullptr, objectId, ItemKind::Object, false, true);
    return true;
}

bool CSS_Space::ActorReleaseItem(int objectId, const CSS_EventAnimation *action, const CtrlDataRow *param) {
    if (CarriedKind(action, param) != ItemKind::Object)
        return false;
    CSS_ObjectItem *object = FindItem(ItemKind::Object, objectId);
    if (!object)
        return true;
    // No carrier is passed in, so both kinds are searched and every holder with an accessory entry
    // for the object gives it up.
    for (ItemKind kind : {ItemKind::Character, ItemKind::NPC}) {
        CPtrArray &list = ItemArray(kind);
        for (INT_PTR i = 0; i < list.GetSize(); ++i) {
            auto *holder = static_cast<CSS_ObjectItem *>(list[i]);
            const INT_PTR at = FindEntry(*holder, objectId, kAccessory);
            if (at < 0)
                continue;
            // The loop runs over holders, not entries, so removing one here does not disturb it.
            RemoveEntry(*holder, at);
            object->SetCarrier(nullptr);
            ShowItem(nullptr, objectId, ItemKind::Object, true, true);
            RaiseItemEvent(L"EVENT_ACTOR_RELEASE_ITEM", sc::vocab::TextOfKind(ItemKind::Object),
                           object->Species, object->Id);
        }
    }
    return true;
}

void CSS_Space::ActorWearItem(const CSS_EventAnimation *action, int objectId, const CtrlDataRow *param,
                              bool wear) {
    if (CarriedKind(action, param) != ItemKind::Object)
        return;
    CSS_ObjectItem *object = FindItem(ItemKind::Object, objectId);
    if (!object)
        return;
    // The species is looked up by Id. If the object is gone, the event is still raised, with an
    // empty species.
    auto raiseFor = [&](const wchar_t *flag, int id) {
        CSS_ObjectItem *other = FindItem(ItemKind::Object, id);
        RaiseItemEvent(flag, sc::vocab::TextOfKind(ItemKind::Object), other ? other->Species : std::wstring(),
                       id);
    };
    for (ItemKind kind : {ItemKind::Character, ItemKind::NPC}) {
        CPtrArray &list = ItemArray(kind);
        for (INT_PTR i = 0; i < list.GetSize(); ++i) {
            auto *holder = static_cast<CSS_ObjectItem *>(list[i]);
            const INT_PTR at = FindEntry(*holder, objectId, kAccessory);
            if (at < 0)
                continue;
            auto *entry = static_cast<CarriedItem *>(holder->CarriedItems[at]);
            entry->Worn = wear ? 1 : 0;
            if (wear) {
                // One accessory is worn at a time.
                raiseFor(L"EVENT_ACTOR_WEAR_ITEM", objectId);
                // With A worn and B carried, wearing B raises wear for B, then takeoff for A and
                // clears A's flag.
                for (INT_PTR j = 0; j < holder->CarriedItems.GetSize(); ++j) {
                    auto *other = static_cast<CarriedItem *>(holder->CarriedItems[j]);
                    // Entries of another type, or already off, are passed over, so no takeoff is
                    // raised for something that was not worn.
                    if (j == at || other->FunctionType != entry->FunctionType || !other->Worn)
                        continue;
                    raiseFor(L"EVENT_ACTOR_TAKEOFF_ITEM", other->ObjectId);
                    other->Worn = 0;
                }
            } else {
                raiseFor(L"EVENT_ACTOR_TAKEOFF_ITEM", objectId);
                // Taking one off puts on the first other entry of the same type. With A worn and B
                // and C carried, taking off A wears B and leaves C alone. If A is the only one,
                // nothing takes its place.
                for (INT_PTR j = 0; j < holder->CarriedItems.GetSize(); ++j) {
                    auto *other = static_cast<CarriedItem *>(holder->CarriedItems[j]);
                    if (j == at || other->FunctionType != entry->FunctionType)
                        continue;
                    // An entry that is already worn raises no second wear event.
                    if (!other->Worn)
                        raiseFor(L"EVENT_ACTOR_WEAR_ITEM", other->ObjectId);
                    other->Worn = 1;
                    break;
                }
            }
        }
    }
}
