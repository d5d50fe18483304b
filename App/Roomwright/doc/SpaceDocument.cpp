#include "SpaceDocument.h"

#include <algorithm>

SpaceDocument::SpaceDocument() {
    for (int i = 0; i < 5; ++i) {
        ExplorerLists.Add(new OwnedList<ItemRecord>);
        SpaceItemLists.Add(new OwnedList<ItemRecord>);
    }
    for (int i = 0; i < 3; ++i)
        SpeciesSets.Add(new OwnedList<SpeciesInfo>);
}

void SpaceDocument::ClearDocumentLists() {
    for (OwnedList<ItemRecord> *list : SpaceItemLists)
        list->RemoveAll();
    EventList.RemoveAll();
    VariableList.RemoveAll();
    for (OwnedList<SpeciesInfo> *set : SpeciesSets)
        set->RemoveAll();
}

void SpaceDocument::ClearExplorerLists() {
    for (int c = 0; c < 4; ++c)
        ExplorerLists[c]->RemoveAll();
}

SpeciesInfo &SpaceDocument::AppAttributes() {
    if (AppAttributeSet.IsEmpty()) {
        auto *list = new OwnedList<SpeciesInfo>;
        list->Add(new SpeciesInfo);
        AppAttributeSet.Add(list);
    }
    return *AppAttributeSet[0]->GetAt(0);
}

bool SpaceDocument::HasItemsBesideBack() const {
    for (int k = 1; k <= 3; ++k)
        for (const ItemRecord *item : *SpaceItemLists[k])
            if (item->SpaceItem)
                return true;
    return !SpaceItemLists[4]->IsEmpty();
}

int NextItemId(const OwnedList<ItemRecord> &list, const OwnedList<UndoCommand> &undo) {
    if (list.IsEmpty())
        return 1;
    int largest = 1;
    for (const ItemRecord *item : list)
        largest = std::max(largest, item->Id);
    const int category = list.Last()->Category;
    for (const UndoCommand *entry : undo)
        if (entry->Command == L"DeleteItem" && entry->Item && entry->Item->Category == category)
            largest = std::max(largest, entry->Item->Id);
    return largest + 1;
}

int NextExplorerId(const OwnedList<ItemRecord> &list) {
    int largest = 0;
    for (const ItemRecord *item : list)
        largest = std::max(largest, item->Id);
    return largest + 1;
}

ItemRecord *FindItem(const OwnedList<ItemRecord> &list, int id) {
    for (ItemRecord *item : list)
        if (item->Id == id)
            return item;
    return nullptr;
}
