// The fields of a FireEvent message's Event element and its transform child, read in one place
// for both readers of the message (the script document and the direct read of the host's echo).
#pragma once

#include "events/FiredEvent.h"

// `values` reads the attributes of the element it is on: Has(name), Int(name) and Real(name)
// (0 when absent), Text(name) (empty when absent), IsTrue(name) (exactly "true"), and
// ForFirstChild(f), which runs f on the first child element, if any, and returns to the Event.
// False, with the event partly filled, when the Event has no ID.
template <class Values> bool ReadFiredEventFields(Values &values, FiredEvent &event) {
    if (!values.Has(L"ID"))
        return false;
    // In the order the engine writes them, which is the order the look-ups search in.
    event.ID = values.Int(L"ID");
    event.SubID = values.Int(L"SubID");
    event.SourceType = values.Text(L"SourceType");
    event.SourceID = values.Int(L"SourceID");
    event.SourceSpecies = values.Text(L"SourceSpecies");
    event.ParentId = values.Int(L"ParentId");
    event.EventFlag = values.Text(L"EventFlag");
    event.MainParam = values.Text(L"MainParam");
    event.SubParam = values.Text(L"SubParam");
    event.Animation = values.Int(L"Animation");
    event.TargetNode = values.Int(L"TargetNode");
    event.AloneAnimation = values.IsTrue(L"AloneAnimation") ? 1 : 0;
    event.SelfEvent = values.IsTrue(L"SelfEvent") ? 1 : 0;
    event.FirstEvent = values.IsTrue(L"FirstEvent") ? 1 : 0;
    event.Delta = values.Int(L"Delta");
    event.SensorType = values.Text(L"SensorType");
    event.SensorID = values.Int(L"SensorID");
    event.IsCurrentCharacter = 0;
    // The first child element is the transform (written Tranform; its name is not tested).
    values.ForFirstChild([&] {
        EventTransform &t = event.Transform;
        t.XPosition = values.Real(L"XPosition");
        t.YPosition = values.Real(L"YPosition");
        t.ZPosition = values.Real(L"ZPosition");
        t.XSize = values.Real(L"XSize");
        t.YSize = values.Real(L"YSize");
        t.ZSize = values.Real(L"ZSize");
        t.XRotate = values.Real(L"XRotate");
        t.YRotate = values.Real(L"YRotate");
        t.ZRotate = values.Real(L"ZRotate");
        t.XActorPos = values.Real(L"XActorPos");
        t.YActorPos = values.Real(L"YActorPos");
        t.ZActorPos = values.Real(L"ZActorPos");
        event.HasTransform = 1;
        event.AloneAnimation = 1; // an event with a transform runs only the action it names
    });
    return true;
}
