#include "SpeciesAttributeEdit.h"

namespace rw {

int AddDefaultAttribute(SpeciesInfo &info) {
    return info.Attrs.Add(new SpeciesAttr);
}

std::vector<std::wstring> AttributeAliases(SpeciesInfo &info) {
    std::vector<std::wstring> aliases;
    for (SpeciesAttr *attr : info.Attrs) {
        if (attr->Alias.empty())
            attr->Alias = L"Default";
        aliases.push_back(attr->Alias);
    }
    return aliases;
}

bool RemoveAttribute(SpeciesInfo &info, int index, int &removedId, int &selection) {
    if (index < 0 || index >= info.Attrs.GetSize())
        return false;
    removedId = info.Attrs[index]->Id;
    info.Attrs.DeleteAt(index);
    selection = index > 0 ? index - 1 : 0;
    return true;
}

namespace {
OwnedList<ParentAttrEntry> *ParentList(SpeciesInfo &info, int kind) {
    auto &lists = info.ObjectFunctionAttr.ParentAttrs;
    while (lists.GetSize() <= kind)
        lists.Add(new OwnedList<ParentAttrEntry>);
    return lists[kind];
}
} // namespace

void SyncParentAttrLists(SpeciesInfo &info, const SpeciesLists &sets) {
    for (int kind = 0; kind < 2 && kind < sets.GetSize(); ++kind) {
        for (const SpeciesInfo *species : *sets[kind]) {
            if (FindParentEntry(info, kind, species->Alias))
                continue;
            auto *entry = new ParentAttrEntry;
            entry->Type = kind;
            entry->AttrID = -1;
            entry->Species = species->Alias;
            ParentList(info, kind)->Add(entry);
        }
    }
}

const SpeciesInfo *SpeciesAt(const SpeciesLists *sets, int kind, int position) {
    if (!sets || kind < 0 || kind >= sets->GetSize())
        return nullptr;
    const OwnedList<SpeciesInfo> &list = *(*sets)[kind];
    if (position < 0 || position >= list.GetSize())
        return nullptr;
    return list[position];
}

ParentAttrEntry *FindParentEntry(SpeciesInfo &info, int kind, const std::wstring &species) {
    if (kind < 0 || kind >= info.ObjectFunctionAttr.ParentAttrs.GetSize())
        return nullptr;
    for (ParentAttrEntry *entry : *info.ObjectFunctionAttr.ParentAttrs[kind])
        if (entry->Species == species)
            return entry;
    return nullptr;
}

ParentListTexts FillParentLists(const SpeciesLists *sets, int kind, int speciesPosition, int attrPosition) {
    ParentListTexts texts;
    if (!sets || kind < 0 || kind >= sets->GetSize() || (*sets)[kind]->IsEmpty())
        return texts;
    for (const SpeciesInfo *species : *(*sets)[kind])
        texts.Species.push_back(species->Alias);
    texts.SpeciesSelection = speciesPosition;
    if (const SpeciesInfo *species = SpeciesAt(sets, kind, speciesPosition))
        for (const SpeciesAttr *attr : species->Attrs)
            texts.Attributes.push_back(attr->Alias);
    texts.Attributes.push_back(L"NONE");
    texts.AttributeSelection =
        attrPosition < 0 ? static_cast<int>(texts.Attributes.size()) - 1 : attrPosition;
    return texts;
}

bool ParentAttributePosition(SpeciesInfo &info, const SpeciesInfo &parent, int kind, int &position) {
    const ParentAttrEntry *entry = FindParentEntry(info, kind, parent.Alias);
    if (!entry)
        return false;
    position = -1;
    if (entry->AttrID > 0)
        for (int i = 0; i < parent.Attrs.GetSize(); ++i)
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
    entry->AttrID =
        attrPosition >= 0 && attrPosition < parent.Attrs.GetSize() ? parent.Attrs[attrPosition]->Id : -1;
}

} // namespace rw
