// Matching of raised events (echoed by the host, or handed over on paths that skip it) into
// running events. A control event is matched by the owner against its control's state.
#include "events/CSI_EventManager.h"
#include "vocab/ItemKinds.h"
#include "events/CSI_EventOwner.h"
#include "events/CSS_EventAnimation.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"

namespace {

// The tests a definition must pass to serve a raised event; string tests are exact. `app` is
// whether the event's source is the App, worked out once for the walk over the definitions.
bool Serves(const SpaceEvent &d, const FiredEvent &e, bool app) {
    if (e.SubID > 0 && d.SubId != e.SubID)
        return false;
    if (!app && !e.SourceSpecies.empty()) {
        // A definition serves every item of its species; the item Id is not compared.
        if (!d.SourceStyle.SameWord(e.SourceType))
            return false;
    } else if (d.SourceId != e.SourceID) {
        return false;
    }
    if (app && d.Id != e.ID)
        return false;
    return d.SourceStyle.SameWord(e.SourceType) && d.Flag == e.EventFlag && d.Species == e.SourceSpecies;
}

} // namespace

void CSI_EventManager::RaiseFromFireEvent(const FiredEvent *event) {
    if (!Owner || !event)
        return;
    const FiredEvent &e = *event;
    // A control event is matched against the control's own state; one whose control no longer
    // exists goes on like any other source (and normally matches nothing).
    if (e.SourceType.Is(sc::vocab::ItemKind::Ctrl) && Owner->MatchCtrlEvent(e))
        return;
    CPtrArray &events = Owner->EventDefinitions();
    const bool app = e.SourceType.Is(sc::vocab::ItemKind::App);
    // An App event is served only by a definition of its Id: those are looked up, in order.
    const PositionList withId = app ? DefinitionsWithId(e.ID) : PositionList();
    const INT_PTR count = app ? static_cast<INT_PTR>(withId.size()) : events.GetSize();
    for (INT_PTR n = 0; n < count; ++n) {
        const INT_PTR index = app ? withId[static_cast<size_t>(n)] : n;
        auto *d = static_cast<SpaceEvent *>(events[index]);
        if (!Serves(*d, e, app))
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
                    acting = Owner->FindSceneItem(a->TargetStyle.Word(), e.TargetNode);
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
