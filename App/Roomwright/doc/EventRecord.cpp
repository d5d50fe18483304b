#include "EventRecord.h"

EventRecord &EventRecord::operator=(const EventRecord &other) {
    if (this == &other)
        return *this;
    Id = other.Id;
    SubId = other.SubId;
    SourceStyle = other.SourceStyle;
    SourceId = other.SourceId;
    Flag = other.Flag;
    MainParam = other.MainParam;
    SubParam = other.SubParam;
    ParentId = other.ParentId;
    StartTime = other.StartTime;
    LinkEvent = other.LinkEvent;
    Radius = other.Radius;
    SentAnimationCount = other.SentAnimationCount;
    StartConditions.RemoveAll();
    SuccessConditions.RemoveAll();
    Animations.RemoveAll();
    for (const ConditionRecord *c : other.StartConditions)
        StartConditions.Add(new ConditionRecord(*c));
    for (const ConditionRecord *c : other.SuccessConditions)
        SuccessConditions.Add(new ConditionRecord(*c));
    for (const AnimationRecord *a : other.Animations)
        Animations.Add(new AnimationRecord(*a));
    return *this;
}
