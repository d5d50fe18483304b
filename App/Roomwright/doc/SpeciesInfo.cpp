#include "SpeciesInfo.h"

SpeciesInfo theEditSpecies;

ObjectFunctionAttr::ObjectFunctionAttr() {
    ParentAttrs.Add(new OwnedList<ParentAttrEntry>);
    ParentAttrs.Add(new OwnedList<ParentAttrEntry>);
}

ObjectFunctionAttr &ObjectFunctionAttr::operator=(const ObjectFunctionAttr &other) {
    if (this == &other)
        return *this;
    Type = other.Type;
    GunShot = other.GunShot;
    AccuracyType = other.AccuracyType;
    AccuracyParam = other.AccuracyParam;
    BuckType = other.BuckType;
    BuckParam = other.BuckParam;
    ChangeValue = other.ChangeValue;
    MultiPlayer = other.MultiPlayer;
    ParentAttrs.RemoveAll();
    for (const OwnedList<ParentAttrEntry> *source : other.ParentAttrs) {
        auto *list = new OwnedList<ParentAttrEntry>;
        for (const ParentAttrEntry *entry : *source)
            list->Add(new ParentAttrEntry(*entry));
        ParentAttrs.Add(list);
    }
    return *this;
}

SpeciesInfo &SpeciesInfo::operator=(const SpeciesInfo &other) {
    if (this == &other)
        return *this;
    Alias = other.Alias;
    SensorRadius = other.SensorRadius;
    AliasTagInfo = other.AliasTagInfo;
    ObjectFunctionAttr = other.ObjectFunctionAttr;
    Attrs.RemoveAll();
    for (const SpeciesAttr *attr : other.Attrs)
        Attrs.Add(new SpeciesAttr(*attr));
    return *this;
}
