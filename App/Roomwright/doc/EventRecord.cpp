/*
 * Makes deep copies of an event record: scalar fields are assigned one by one and the three lists
 * are rebuilt from new records, so copy and source own separate objects.
 */
#include "EventRecord.h"

EventRecord &EventRecord::operator=(const EventRecord &other) {
    // Without this check a self-assignment would clear the lists before copying them.
    if (this == &other)
        return *this;
    // A new field of EventRecord has to be added here too, since the copy constructor also uses
    // this operator.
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
    StartConditions.clear();
    SuccessConditions.clear();
    Animations.clear();
    for (const auto &c : other.StartConditions)
        StartConditions.push_back(std::make_unique<ConditionRecord>(*c));
    for (const auto &c : other.SuccessConditions)
        SuccessConditions.push_back(std::make_unique<ConditionRecord>(*c));
    for (const auto &a : other.Animations)
        Animations.push_back(std::make_unique<AnimationRecord>(*a));
    return *this;
}
