/*
 * Keeps the lists of the space being edited together with the lookups derived from them. For each
 * item category a list of records is paired with a multimap by Id and a count per species, and the
 * mutators bring list, indexes and change log up to date in one call. The log lets a view that
 * remembers a revision ask how much of a list's start and end is still as it was. Undo entries
 * that hold a deleted item reserve its Id, and NextSpaceItemId steps past those Ids while the
 * entries last.
 */
#include "SpaceDocument.h"
#include "vocab/ItemKinds.h"
#include "vocab/ActionMethods.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

using sc::vocab::ItemKind;
using sc::vocab::Method;
using sc::vocab::MethodOf;

SpaceDocument::SpaceDocument() {
    // One list for each of the category codes 0 to 4, because ExplorerList uses the code as the
    // index.
    for (int i = 0; i < 5; ++i) {
        ExplorerLists.push_back(std::make_unique<std::vector<std::unique_ptr<ItemRecord>>>());
    }
    for (int i = 0; i < 3; ++i)
        SpeciesSets.push_back(std::make_unique<std::vector<std::unique_ptr<SpeciesInfo>>>());
}

void SpaceDocument::ClearDocumentLists() {
    // Goes through ClearSpaceItems so that the clearing of each category is logged as a change.
    // The undo stack and its reserved Ids are left as they are.
    for (int c = 0; c < kItemCategories; ++c)
        ClearSpaceItems(sc::vocab::KindOfCode(c));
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
    // The record is held by pointer, so later calls return the same one.
    if (AppAttributeSet.empty()) {
        auto *list = new std::vector<std::unique_ptr<SpeciesInfo>>;
        list->push_back(std::make_unique<SpeciesInfo>());
        AppAttributeSet.emplace_back(list);
    }
    return *RecordAt(*AppAttributeSet[0], 0);
}

bool SpaceDocument::HasItemsBesideBack() const {
    for (const ItemKind kind : sc::vocab::kActorKinds)
        for (const auto &item : SpaceItems(kind))
            if (item->SpaceItem)
                return true;
    // A Dialog counts by being in the list, while the actors above count only with SpaceItem set.
    return !SpaceItems(ItemKind::Dialog).empty();
}

size_t SpaceDocument::Checked(ItemKind category) {
    if (!IsItemCategory(category))
        throw std::invalid_argument("item category out of range");
    return static_cast<size_t>(sc::vocab::KindCode(category));
}

void SpaceDocument::Index(IndexedList &indexed, ItemRecord *item) {
    // Inserted after the records of the same Id, which came earlier in the list.
    indexed.byId.emplace(item->Id, item);
    ++indexed.species[item->Species];
}

void SpaceDocument::Unindex(IndexedList &indexed, const ItemRecord *item) {
    // Several records may share an Id, so the entry is found by its pointer; erasing by key would
    // drop the others as well.
    auto [first, last] = indexed.byId.equal_range(item->Id);
    for (auto it = first; it != last; ++it)
        if (it->second == item) {
            indexed.byId.erase(it);
            break;
        }
    // The entry goes when its count reaches 0, because HasSpeciesItem tests only whether the key
    // is there.
    if (auto it = indexed.species.find(item->Species); it != indexed.species.end() && --it->second <= 0)
        indexed.species.erase(it);
}

void SpaceDocument::Reindex(IndexedList &indexed) {
    // Filling the multimap in list order puts records of equal Id back in list order, which
    // FindSpaceItem relies on.
    indexed.byId.clear();
    indexed.species.clear();
    for (const auto &item : indexed.list)
        Index(indexed, item.get());
}

ItemRecord *SpaceDocument::AddSpaceItem(ItemKind category, std::unique_ptr<ItemRecord> item) {
    IndexedList &indexed = spaceItems_[Checked(category)];
    // The pointer is taken before the move. It stays valid when the vector grows, since the record
    // itself does not move.
    ItemRecord *record = item.get();
    if (!record)
        return nullptr;
    indexed.list.push_back(std::move(item));
    Index(indexed, record);
    // Appending to a list of 3 logs first 3 and tail 0: the old records are all still at the
    // front.
    NoteItemsChanged(category, static_cast<int>(indexed.list.size()) - 1, 0);
    return record;
}

std::unique_ptr<ItemRecord> SpaceDocument::RemoveSpaceItem(ItemKind category, const ItemRecord *item) {
    IndexedList &indexed = spaceItems_[Checked(category)];
    const int index = IndexOfRecord(indexed.list, item);
    if (index < 0)
        return nullptr;
    // Moved out before the erase so that the record survives it; Unindex still has to read its Id
    // and Species.
    std::unique_ptr<ItemRecord> removed = std::move(indexed.list[static_cast<size_t>(index)]);
    indexed.list.erase(indexed.list.begin() + index);
    Unindex(indexed, removed.get());
    // The size is the one after the erase. Removing index 1 of 4 leaves 3 records and logs first 1
    // and tail 2.
    NoteItemsChanged(category, index, static_cast<int>(indexed.list.size()) - index);
    return removed;
}

void SpaceDocument::ReplaceSpaceItem(ItemKind category, ItemRecord &item, const ItemRecord &from) {
    IndexedList &indexed = spaceItems_[Checked(category)];
    if (&item == &from)
        return;
    const int id = item.Id;
    // A record that is not in the list is still copied over, but neither the indexes nor the log
    // change.
    bool listed = false;
    for (auto [it, last] = indexed.byId.equal_range(id); it != last; ++it)
        listed = listed || it->second == &item;
    // Compared now because the assignment below overwrites the old values.
    const bool shownAsBefore =
        item.Id == from.Id && item.Alias == from.Alias && item.SpaceItem == from.SpaceItem;
    // Has to come before the copy, since the index entries are looked up by the old Id and
    // Species.
    if (listed)
        Unindex(indexed, &item);
    item = from;
    if (listed) {
        // A record that keeps its Id keeps its place among the records of that Id; one that
        // takes another Id may come before others of it, so the list is indexed again.
        if (item.Id == id && indexed.byId.count(id) == 0)
            Index(indexed, &item);
        else
            Reindex(indexed);
    }
    // The item combo lists Ids, aliases and SpaceItem only: a record that shows the same is
    // no change of the list for it.
    if (listed && !shownAsBefore) {
        const int index = IndexOfRecord(indexed.list, &item);
        // The replaced record belongs to neither end: index 1 of 4 logs first 1 and tail 2.
        NoteItemsChanged(category, index, static_cast<int>(indexed.list.size()) - index - 1);
    }
}

void SpaceDocument::SetItemAlias(ItemRecord &item, const std::wstring &alias) {
    if (item.Alias == alias)
        return;
    item.Alias = alias;
    // None with two zeros makes UnchangedEnds report no unchanged records for any category.
    NoteItemsChanged(ItemKind::None, 0, 0);
}

void SpaceDocument::ClearSpaceItems(ItemKind category) {
    IndexedList &indexed = spaceItems_[Checked(category)];
    indexed.list.clear();
    indexed.byId.clear();
    indexed.species.clear();
    NoteItemsChanged(category, 0, 0);
}

void SpaceDocument::NoteItemsChanged(ItemKind category, int first, int tail) {
    // Revisions in the log follow each other without gaps, which UnchangedEnds needs to tell
    // whether one has been dropped.
    changes_.push_back({++itemsRevision_, category, first, tail});
    if (changes_.size() > kKeptChanges)
        changes_.pop_front();
}

bool SpaceDocument::UnchangedEnds(ItemKind category, uint64_t revision, int &first, int &tail) const {
    const int size = static_cast<int>(SpaceItems(category).size());
    // Starts with the whole list as unchanged at both ends and narrows each end to the smallest
    // value logged since. With no change for the category, both equal the size and the two ends
    // overlap.
    first = size;
    tail = size;
    if (revision > itemsRevision_)
        return false;
    if (revision == itemsRevision_)
        return true;
    // The oldest change kept must be no later than revision + 1. After 40 changes the log holds 9
    // to 40, so a caller at revision 8 gets an answer and one at 7 does not.
    if (changes_.empty() || changes_.front().revision > revision + 1)
        return false;
    for (const ItemsChange &change : changes_)
        if (change.revision > revision &&
            (change.category == category || change.category == ItemKind::None)) {
            first = std::min(first, change.first);
            tail = std::min(tail, change.tail);
        }
    return true;
}

ItemRecord *SpaceDocument::FindSpaceItem(ItemKind category, int id) const {
    const IndexedList &indexed = spaceItems_[Checked(category)];
    // The first of the records of that Id is the one earliest in the list.
    const auto it = indexed.byId.lower_bound(id);
    return it != indexed.byId.end() && it->first == id ? it->second : nullptr;
}

int SpaceDocument::NextSpaceItemId(ItemKind category) const {
    const IndexedList &indexed = spaceItems_[Checked(category)];
    if (indexed.list.empty())
        return 1;
    // The multimap is sorted, so its last key is the largest Id. With Ids 1 and 4 listed and 6
    // reserved, the result is 7.
    int largest = std::max(1, indexed.byId.rbegin()->first);
    // The reserved Ids are those of the kind the list's records carry.
    if (const auto it = reservedIds_.find(indexed.list.back()->Category);
        it != reservedIds_.end() && !it->second.empty())
        largest = std::max(largest, *it->second.rbegin());
    return largest + 1;
}

bool SpaceDocument::HasSpeciesItem(ItemKind category, const std::wstring &species) const {
    const IndexedList &indexed = spaceItems_[Checked(category)];
    return indexed.species.count(species) != 0;
}

namespace {

// Used for both pushing and erasing, so that an Id is released under the same condition as it was
// reserved.
bool ReservesId(const UndoCommand &entry) {
    return MethodOf(entry.Command) == Method::DeleteItem && entry.Item;
}

} // namespace

void SpaceDocument::PushUndoEntry(std::unique_ptr<UndoCommand> entry) {
    if (!entry)
        return;
    // Must run before the move below, which leaves `entry` empty.
    if (ReservesId(*entry))
        reservedIds_[entry->Item->Category].insert(entry->Item->Id);
    undoStack_.push_back(std::move(entry));
}

void SpaceDocument::EraseUndoEntry(int index) {
    const UndoCommand &entry = *RecordAt(undoStack_, index);
    // Released before the erase at the end, because `entry` refers to an object that the erase
    // destroys. `index` must be a valid place in the stack.
    if (ReservesId(entry)) {
        auto it = reservedIds_.find(entry.Item->Category);
        if (it != reservedIds_.end()) {
            // Erases one occurrence only: an Id held by two entries stays reserved until both are
            // gone.
            if (auto id = it->second.find(entry.Item->Id); id != it->second.end())
                it->second.erase(id);
            if (it->second.empty())
                reservedIds_.erase(it);
        }
    }
    undoStack_.erase(undoStack_.begin() + index);
}

void SpaceDocument::ClearUndoStack() {
    undoStack_.clear();
    reservedIds_.clear();
}

int NextExplorerId(const std::vector<std::unique_ptr<ItemRecord>> &list) {
    // Starting at 0 gives 1 for an empty list. Gaps are not filled: Ids 1, 2 and 5 give 6.
    int largest = 0;
    for (const auto &item : list)
        largest = std::max(largest, item->Id);
    return largest + 1;
}
