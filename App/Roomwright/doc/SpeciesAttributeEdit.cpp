/*
 * Edits one species in memory: its own attributes, and its links to attributes of Character and
 * NPC species. A link is stored as a species alias plus an attribute Id, while the lists on screen
 * work with positions, so the functions here translate between the two. SyncParentAttrLists has to
 * run before ParentAttributePosition or ChooseParentAttribute, because both give up when the
 * species has no entry yet.
 */
#include "SpeciesAttributeEdit.h"

namespace rw {

int AddDefaultAttribute(SpeciesInfo &info) {
    info.Attrs.push_back(std::make_unique<SpeciesAttr>());
    return static_cast<int>(info.Attrs.size()) - 1;
}

std::vector<std::wstring> AttributeAliases(SpeciesInfo &info) {
    std::vector<std::wstring> aliases;
    for (const auto &attr : info.Attrs) {
        if (attr->Alias.empty())
            attr->Alias = L"Default";
        aliases.push_back(attr->Alias);
    }
    return aliases;
}

bool RemoveAttribute(SpeciesInfo &info, int index, int &removedId, int &selection) {
    if (index < 0 || index >= std::ssize(info.Attrs))
        return false;
    // The Id must be read before the erase, which destroys the record that holds it.
    removedId = info.Attrs[index]->Id;
    info.Attrs.erase(info.Attrs.begin() + index);
    selection = index > 0 ? index - 1 : 0;
    return true;
}

namespace {
// Adds empty inner lists until index `kind` exists, so kind 1 on an empty outer list adds two.
// `kind` must not be negative; the result stays owned by `info`.
std::vector<std::unique_ptr<ParentAttrEntry>> *ParentList(SpeciesInfo &info, int kind) {
    auto &lists = info.ObjectFunctionAttr.ParentAttrs;
    while (std::ssize(lists) <= kind)
        lists.push_back(std::make_unique<std::vector<std::unique_ptr<ParentAttrEntry>>>());
    return lists[kind].get();
}
} // namespace

void SyncParentAttrLists(SpeciesInfo &info, const SpeciesLists &sets) {
    for (int kind = 0; kind < 2 && kind < std::ssize(sets); ++kind) {
        for (const auto &species : *sets[kind]) {
            // An entry that exists is left alone, so an attribute chosen earlier survives another
            // sync.
            if (FindParentEntry(info, kind, species->Alias))
                continue;
            auto *entry = new ParentAttrEntry;
            entry->Type = kind;
            // The struct's default AttrID is 1, which is a possible attribute Id, so "no
            // attribute" has to be set explicitly.
            entry->AttrID = -1;
            entry->Species = species->Alias;
            ParentList(info, kind)->emplace_back(entry);
        }
    }
}

const SpeciesInfo *SpeciesAt(const SpeciesLists *sets, int kind, int position) {
    if (!sets || kind < 0 || kind >= std::ssize(*sets))
        return nullptr;
    const std::vector<std::unique_ptr<SpeciesInfo>> &list = *(*sets)[kind];
    if (position < 0 || position >= std::ssize(list))
        return nullptr;
    return list[position].get();
}

ParentAttrEntry *FindParentEntry(SpeciesInfo &info, int kind, const std::wstring &species) {
    if (kind < 0 || kind >= std::ssize(info.ObjectFunctionAttr.ParentAttrs))
        return nullptr;
    for (const auto &entry : *info.ObjectFunctionAttr.ParentAttrs[kind])
        if (entry->Species == species)
            return entry.get();
    return nullptr;
}

ParentListTexts FillParentLists(const SpeciesLists *sets, int kind, int speciesPosition, int attrPosition) {
    ParentListTexts texts;
    if (!sets || kind < 0 || kind >= std::ssize(*sets) || (*sets)[kind]->empty())
        return texts;
    for (const auto &species : *(*sets)[kind])
        texts.Species.push_back(species->Alias);
    texts.SpeciesSelection = speciesPosition;
    if (const SpeciesInfo *species = SpeciesAt(sets, kind, speciesPosition))
        for (const auto &attr : species->Attrs)
            texts.Attributes.push_back(attr->Alias);
    texts.Attributes.push_back(L"NONE");
    // With three attributes the list has four texts, and position -1 selects index 3, the "NONE"
    // row.
    texts.AttributeSelection =
        attrPosition < 0 ? static_cast<int>(texts.Attributes.size()) - 1 : attrPosition;
    return texts;
}

bool ParentAttributePosition(SpeciesInfo &info, const SpeciesInfo &parent, int kind, int &position) {
    const ParentAttrEntry *entry = FindParentEntry(info, kind, parent.Alias);
    if (!entry)
        return false;
    position = -1;
    // Attributes that have not been numbered carry Id -1 as well, so a search for -1 could land on
    // one of them instead of "NONE".
    if (entry->AttrID > 0)
        for (int i = 0; i < std::ssize(parent.Attrs); ++i)
            if (parent.Attrs[i]->Id == entry->AttrID) {
                position = i;
                break;
            }
    return true;
}

void ChooseParentAttribute(SpeciesInfo &info, const SpeciesInfo &parent, int kind, int attrPosition) {
    ParentAttrEntry *entry = FindParentEntry(info, kind, parent.Alias);
    if (!entry)
        return;
    // The "NONE" row sits at index Attrs.size(), just outside the range, and therefore stores -1.
    entry->AttrID =
        attrPosition >= 0 && attrPosition < std::ssize(parent.Attrs) ? parent.Attrs[attrPosition]->Id : -1;
}

} // namespace rw
