// Matching of raised events into running events, and the start-up path that sends the App's
// ON_START events to the host.
#include "control/CSS_ObjectItem.h"
#include "control/CSS_Space.h"
#include "events/CSI_EventManager.h"
#include "events/CSS_EventAnimation.h"
#include "events/EventKinds.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"

CSS_ObjectItem *CSI_EventManager::FindSceneItem(const std::wstring &kind, int id) const {
    ItemKind k;
    if (!Owner || !ItemKindFromWord(kind, k))
        return nullptr;
    return Owner->FindItem(k, id);
}

namespace {

// The tests a definition must pass to serve a raised event; string tests are exact.
bool Serves(const SpaceEvent &d, const FiredEvent &e) {
    if (e.SubID > 0 && d.SubId != e.SubID)
        return false;
    const bool app = e.SourceType == L"App";
    if (!app && !e.SourceSpecies.empty()) {
        // A definition serves every item of its species; the item Id is not compared.
        if (d.SourceStyle != e.SourceType)
            return false;
    } else if (d.SourceId != e.SourceID) {
        return false;
    }
    if (app && d.Id != e.ID)
        return false;
    return d.SourceStyle == e.SourceType && d.Flag == e.EventFlag && d.Species == e.SourceSpecies;
}

} // namespace

void CSI_EventManager::RaiseFromFireEvent(const FiredEvent *event) {
    if (!Owner || !event)
        return;
    const FiredEvent &e = *event;
    // Control events are matched against the control's own state once the space holds in-scene
    // dialogs; until then they are matched like any other source (and normally match nothing).
    CPtrArray &events = Owner->Events;
    for (INT_PTR index = 0; index < events.GetSize(); ++index) {
        auto *d = static_cast<SpaceEvent *>(events[index]);
        if (!Serves(*d, e))
            continue;

        // The action to start at, and the item it is aimed at when it targets the host's node.
        int start = 0;
        CSS_ObjectItem *acting = nullptr;
        if (e.Animation > 0) {
            for (INT_PTR i = 0; i < d->Animations.GetSize(); ++i) {
                auto *a = static_cast<CSS_EventAnimation *>(d->Animations[i]);
                if (a->AnimationId != e.Animation)
                    continue;
                start = static_cast<int>(i);
                if (a->ParamType == L"GetCurrentNode")
                    acting = FindSceneItem(a->TargetStyle, e.TargetNode);
                break;
            }
        }

        auto *r = new RunningEvent;
        BindDefinition(r, static_cast<int>(index));
        r->AnimationIndex = start;
        if (e.AloneAnimation) {
            r->AloneAnimation = -1;
            r->TargetNode = e.TargetNode;
        } else {
            r->AloneAnimation = 0;
            r->TargetNode = -1;
        }
        r->EventId = d->Id;
        r->SubId = d->SubId;
        r->Alias = d->Alias;
        r->ParentId = e.ParentId;
        r->ActingItem = acting;
        r->SourceId = e.SourceID;
        r->SourceSpecies = e.SourceSpecies;
        r->SourceType = e.SourceType;
        r->SelfEvent = e.SelfEvent;
        r->FirstEvent = e.FirstEvent;
        r->IsCurrentCharacter = e.IsCurrentCharacter;
        r->Elapsed = 0.0f;
        r->Delta = e.Delta;
        r->HasTransform = e.HasTransform;
        r->Transform = e.Transform;
        r->SensorType = e.SensorType;
        r->SensorId = e.SensorID;

        // A delayed definition waits, unless the event names a later action to start at.
        if (d->StartTime > 0 && start == 0)
            AddTimed(r);
        else
            AddActive(r);
        return;
    }
    // Nothing serves the event: it is dropped, and the host is not told.
}

void CSI_EventManager::StartAppEvents() {
    if (!Owner || !Owner->AppStartPending)
        return;
    CSS_Space &space = *Owner;
    Hold = true;
    bool sent = false;
    // The host answers each send at once, so each start event is matched before the next is
    // sent; the array is read again after every send, since the answer may change it.
    for (INT_PTR i = 0; i < space.Events.GetSize(); ++i) {
        space.AppStartPending = false;
        auto *d = static_cast<SpaceEvent *>(space.Events[i]);
        if (d->SourceStyle != L"App" || d->Flag != L"ON_START")
            continue;
        FiredEvent e;
        e.ID = d->Id;
        e.SubID = d->SubId;
        e.SourceType = L"App";
        e.SourceID = d->SourceId;
        e.ParentId = d->ParentId;
        e.EventFlag = d->Flag;
        e.MainParam = d->MainParam;
        e.SubParam = d->SubParam;
        e.Animation = -1;
        e.TargetNode = -1;
        e.FirstEvent = 1;
        e.AloneAnimation = 0;
        e.SelfEvent = 1;
        sent = true;
        space.SendFireEvent(&e);
    }
    Hold = false;
    if (!space.PlayMode || !sent)
        space.PlayStarted = 1;
}
