/*
 * Deep copies of species records, needed because their lists hold unique_ptr elements that cannot
 * be copied by default. The copy constructors assign through these operators, so a field added to
 * either struct must be added here too, or copies keep its default.
 */
#include "SpeciesInfo.h"

SpeciesInfo theEditSpecies;

// Lists 0 and 1 exist from the start, for Character and NPC entries.
ObjectFunctionAttr::ObjectFunctionAttr() {
    ParentAttrs.push_back(std::make_unique<std::vector<std::unique_ptr<ParentAttrEntry>>>());
    ParentAttrs.push_back(std::make_unique<std::vector<std::unique_ptr<ParentAttrEntry>>>());
}

ObjectFunctionAttr &ObjectFunctionAttr::operator=(const ObjectFunctionAttr &other) {
    // Without this check, self-assignment would clear the very list it is about to copy.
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
    ParentAttrs.clear();
    for (const auto &source : other.ParentAttrs) {
        auto *list = new std::vector<std::unique_ptr<ParentAttrEntry>>;
        for (const auto &entry : *source)
            list->push_back(std::make_unique<ParentAttrEntry>(*entry));
        ParentAttrs.emplace_back(list);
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
    Attrs.clear();
    for (const auto &attr : other.Attrs)
        Attrs.push_back(std::make_unique<SpeciesAttr>(*attr));
    return *this;
}
