#include "SpaceDocument.h"
#include "vocab/ItemKinds.h"
#include "vocab/ActionMethods.h"

#include <algorithm>

using sc::vocab::Method;
using sc::vocab::MethodOf;

SpaceDocument::SpaceDocument() {
    for (int i = 0; i < 5; ++i) {
        ExplorerLists.push_back(std::make_unique<std::vector<std::unique_ptr<ItemRecord>>>());
        SpaceItemLists.push_back(std::make_unique<std::vector<std::unique_ptr<ItemRecord>>>());
    }
    for (int i = 0; i < 3; ++i)
        SpeciesSets.push_back(std::make_unique<std::vector<std::unique_ptr<SpeciesInfo>>>());
}

void SpaceDocument::ClearDocumentLists() {
    NoteItemsChanged();
    for (const auto &list : SpaceItemLists)
        list->clear();
    EventList.clear();
    VariableList.clear();
    for (const auto &set : SpeciesSets)
        set->clear();
}

void SpaceDocument::ClearExplorerLists() {
    for (int c = 0; c < 4; ++c)
        ExplorerLists[c]->clear();
}

SpeciesInfo &SpaceDocument::AppAttributes() {
    if (AppAttributeSet.empty()) {
        auto *list = new std::vector<std::unique_ptr<SpeciesInfo>>;
        list->push_back(std::make_unique<SpeciesInfo>());
        AppAttributeSet.emplace_back(list);
    }
    return *RecordAt(*AppAttributeSet[0], 0);
}

bool SpaceDocument::HasItemsBesideBack() const {
    for (int k = 1; k <= 3; ++k)
        for (const auto &item : *SpaceItemLists[k])
            if (item->SpaceItem)
                return true;
    return !SpaceItemLists[sc::vocab::KindCode(sc::vocab::ItemKind::Dialog)]->empty();
}

int NextItemId(const std::vector<std::unique_ptr<ItemRecord>> &list,
               const std::vector<std::unique_ptr<UndoCommand>> &undo) {
    if (list.empty())
        return 1;
    int largest = 1;
    for (const auto &item : list)
        largest = std::max(largest, item->Id);
    const int category = list.back()->Category;
    for (const auto &entry : undo)
        if (MethodOf(entry->Command) == Method::DeleteItem && entry->Item &&
            entry->Item->Category == category)
            largest = std::max(largest, entry->Item->Id);
    return largest + 1;
}

int NextExplorerId(const std::vector<std::unique_ptr<ItemRecord>> &list) {
    int largest = 0;
    for (const auto &item : list)
        largest = std::max(largest, item->Id);
    return largest + 1;
}

ItemRecord *FindItem(const std::vector<std::unique_ptr<ItemRecord>> &list, int id) {
    for (const auto &item : list)
        if (item->Id == id)
            return item.get();
    return nullptr;
}
