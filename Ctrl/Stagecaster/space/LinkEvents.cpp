// Link events: when an item action ends, the definition it belonged to continues, either with
// itself (without the host) or with the definition it links to (through the host).
#include "space/CSS_ObjectItem.h"
#include "space/CSS_Space.h"
#include "events/CSI_EventManager.h"
#include "space/EventKinds.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"
#include "render/CSR_RenderItem.h"
#include "vocab/EventFlags.h"

using sc::vocab::EventFlag;
using sc::vocab::FlagOf;

namespace {

SpaceEvent *FindDefinitionById(const CPtrArray &events, int id, int subId, bool anySub) {
    for (INT_PTR i = 0; i < events.GetSize(); ++i) {
        auto *d = static_cast<SpaceEvent *>(events[i]);
        if (d->Id == id && (anySub || d->SubId == subId))
            return d;
    }
    return nullptr;
}

void SetPendingLink(CSR_RenderItem &render, int eventId, int subId, int animationId) {
    render.PendingEventId = eventId;
    render.PendingSubId = subId;
    render.PendingSourceId = animationId;
}

} // namespace

bool CSS_Space::RaiseLinkEvent(const std::wstring &kind, CSR_RenderItem *render, int eventId, int subId,
                               int animationId, bool alone) {
    if (eventId == -1 || subId == -1 || animationId == -1)
        return true;

    // The kept entry of the item whose action ended gives the linked item and its source.
    CSS_ObjectItem *linked = nullptr;
    int keptSourceId = -1;
    if (render) {
        SetPendingLink(*render, -1, -1, -1);
        // The render item's space item holds the same link: raised now, it is no longer pending,
        // so a device reset does not raise it a second time.
        ItemKind code;
        if (ActorKindFromWord(kind, code))
            if (CSS_ObjectItem *item = FindItem(code, render->Id); item && item->PendingEventId == eventId &&
                                                                   item->PendingSubId == subId &&
                                                                   item->PendingAnimationId == animationId)
                item->PendingEventId = item->PendingSubId = item->PendingAnimationId = -1;
        CPtrArray &kept = EventManager.KeptEvents;
        for (INT_PTR i = 0; i < kept.GetSize(); ++i) {
            auto *entry = static_cast<RunningEvent *>(kept[i]);
            if (entry->EventId != eventId || entry->SubId != subId || !entry->ActingItem ||
                entry->ActingItem->Id != render->Id)
                continue;
            linked = entry->ActingItem;
            linked->SensorRaised = 0;
            linked->CollisionRaised = 0;
            linked->PendingEventId = linked->PendingSubId = linked->PendingAnimationId = -1;
            keptSourceId = entry->SourceId;
            kept.RemoveAt(i);
            DeleteRunningEvent(entry);
            break;
        }
    }

    SpaceEvent *finished = FindDefinitionById(Events, eventId, subId, false);
    if (!finished)
        return true;
    // LinkEvent 0, the value of a definition that names no link, links to nothing.
    SpaceEvent *next =
        finished->LinkEvent != 0 ? FindDefinitionById(Events, finished->LinkEvent, 0, true) : nullptr;
    if (next) {
        FiredEvent e;
        e.ID = next->Id;
        e.SubID = next->SubId;
        e.SourceType = next->SourceStyle;
        e.SourceID = next->SourceId;
        e.ParentId = next->ParentId;
        e.EventFlag = next->Flag;
        if (linked)
            e.TargetNode = linked->Id;
        if (render) {
            SetPendingLink(*render, next->Id, next->SubId, animationId);
            ItemKind k;
            if (ActorKindOf(next->SourceStyle, k)) {
                e.SourceID = keptSourceId;
                CPtrArray &items = ItemArray(k);
                for (INT_PTR i = 0; i < items.GetSize(); ++i) {
                    auto *item = static_cast<CSS_ObjectItem *>(items[i]);
                    if (item->Id != render->Id)
                        continue;
                    e.SourceSpecies = item->Species;
                    item->PendingEventId = render->PendingEventId;
                    item->PendingSubId = render->PendingSubId;
                    item->PendingAnimationId = render->PendingSourceId;
                }
            }
        }
        if (finished->Id == finished->LinkEvent) {
            // The definition continues itself at the action named, without the host.
            e.Animation = animationId;
            e.TargetNode = linked ? linked->Id : -1;
            e.AloneAnimation = alone;
            EventManager.RaiseFromFireEvent(&e);
        } else {
            e.SubID = -1;
            e.Animation = -1;
            e.TargetNode = -1;
            e.AloneAnimation = alone;
            e.FirstEvent = 1;
            for (INT_PTR i = 0; i < Events.GetSize(); ++i) {
                auto *d = static_cast<SpaceEvent *>(Events[i]);
                if (d->Id == finished->LinkEvent && FlagOf(d->Flag) == EventFlag::ActorIdleTime) {
                    e.AloneAnimation = 0;
                    if (linked)
                        e.TargetNode = linked->Id;
                    break;
                }
            }
            EventManager.AddOutgoing(new FiredEvent(e));
        }
    }
    // The end of an item's deletion event removes the item.
    if (FlagOf(finished->Flag) == EventFlag::ActorDelete && linked && linked->KindCode >= 1 &&
        linked->KindCode <= 3)
        RemoveItem(static_cast<ItemKind>(linked->KindCode), linked->Id);
    return true;
}
