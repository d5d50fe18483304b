// The space being edited as the editor keeps it: the item explorer's entries, the items of the
// space, the event Actions, the variables, the species and the App's attribute set.
#pragma once

#include "EventRecord.h"
#include "ItemRecord.h"
#include "RecordList.h"
#include "SpeciesInfo.h"
#include "UndoCommand.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>

class SpaceDocument {
public:
    SpaceDocument();
    virtual ~SpaceDocument() = default;
    SpaceDocument(const SpaceDocument &) = delete;
    SpaceDocument &operator=(const SpaceDocument &) = delete;

    std::vector<std::unique_ptr<std::vector<std::unique_ptr<ItemRecord>>>>
        ExplorerLists; // by the code of the Category, Back to Dialog
    std::vector<std::unique_ptr<EventRecord>> EventList;
    std::vector<std::unique_ptr<VariableRecord>> VariableList;
    SpeciesLists SpeciesSets; // 0 Character, 1 NPC, 2 Object species
    SpeciesLists AppAttributeSet;

    using ItemList = std::vector<std::unique_ptr<ItemRecord>>;
    using UndoList = std::vector<std::unique_ptr<UndoCommand>>;
    static constexpr int kItemCategories = 5; // Back, Character, NPC, Object, Dialog

    // The explorer entries of one item category.
    ItemList &ExplorerList(sc::vocab::ItemKind category) { return *ExplorerLists[Checked(category)]; }
    const ItemList &ExplorerList(sc::vocab::ItemKind category) const {
        return *ExplorerLists[Checked(category)];
    }

    // The items of the space of one category (Back, Character, NPC, Object, Dialog), in the order they were
    // added. The list changes only through the mutators below, which keep the Id and species indexes and the
    // item-combo revision in step with it. Its records may be edited in place, except for their
    // Id, Species and Alias, which change through ReplaceSpaceItem and SetItemAlias.
    const ItemList &SpaceItems(sc::vocab::ItemKind category) const {
        return spaceItems_[Checked(category)].list;
    }
    // Appends the record to the list of `category` and returns it.
    ItemRecord *AddSpaceItem(sc::vocab::ItemKind category, std::unique_ptr<ItemRecord> item);
    // Takes the record out of the list of `category`; null when it is not in it.
    std::unique_ptr<ItemRecord> RemoveSpaceItem(sc::vocab::ItemKind category, const ItemRecord *item);
    // Copies `from` over the listed record `item` of `category`.
    void ReplaceSpaceItem(sc::vocab::ItemKind category, ItemRecord &item, const ItemRecord &from);
    void SetItemAlias(ItemRecord &item, const std::wstring &alias);
    void ClearSpaceItems(sc::vocab::ItemKind category);
    // The first record of the list of `category` with that Id, or null.
    ItemRecord *FindSpaceItem(sc::vocab::ItemKind category, int id) const;
    // The Id for a new item of `category`: one past the largest Id in its list (1 for an empty
    // list); the Ids of items deleted with an undo entry of the same kind stay reserved.
    int NextSpaceItemId(sc::vocab::ItemKind category) const;
    // Whether the list of `category` holds any record (a hidden species entry included) of the
    // species.
    bool HasSpeciesItem(sc::vocab::ItemKind category, const std::wstring &species) const;

    // The undo stack, the last entry on top.
    const UndoList &UndoStack() const { return undoStack_; }
    void PushUndoEntry(std::unique_ptr<UndoCommand> entry);
    // Drops the entry at `index`.
    void EraseUndoEntry(int index);
    void ClearUndoStack();

    // Counts the changes of the space item lists that the item combo shows: an item added,
    // removed or replaced, or its alias changed. The mutators above count them, so that a list
    // left as it was is not read again on every edit.
    uint64_t ItemsRevision() const { return itemsRevision_; }
    // What of the list of `category` is as it was at `revision`: its first `first` records and
    // its last `tail` records are the ones it held then, and they show the same Id, alias and
    // SpaceItem. False when the changes since then are no longer known.
    bool UnchangedEnds(sc::vocab::ItemKind category, uint64_t revision, int &first, int &tail) const;

    // Deletes every space item, event Action, variable and species; the explorer, the App
    // attribute set and the names stay.
    void ClearDocumentLists();
    // Deletes the explorer entries of categories 0 to 3; the Dialog template stays.
    void ClearExplorerLists();
    // The App's one attribute set, created on first need.
    SpeciesInfo &AppAttributes();
    // Whether any Character, NPC or Object placed in the space, or any Dialog, exists.
    bool HasItemsBesideBack() const;

private:
    struct IndexedList {
        ItemList list;
        // Each Id's records in list order, so the first one is the one a walk would find.
        std::multimap<int, ItemRecord *> byId;
        std::map<std::wstring, int> species; // records per species
    };
    static size_t Checked(sc::vocab::ItemKind category);
    void Index(IndexedList &indexed, ItemRecord *item);
    void Unindex(IndexedList &indexed, const ItemRecord *item);
    void Reindex(IndexedList &indexed);
    // Counts a change of the list of `category` (None for any list) that left its first `first`
    // and last `tail` records as they were.
    void NoteItemsChanged(sc::vocab::ItemKind category, int first, int tail);

    std::array<IndexedList, kItemCategories> spaceItems_;
    UndoList undoStack_;
    // The Ids of the items the stack's DeleteItem entries hold, by the category of the item.
    std::map<ItemCategory, std::multiset<int>> reservedIds_;
    uint64_t itemsRevision_ = 0;
    struct ItemsChange {
        uint64_t revision;
        sc::vocab::ItemKind category;
        int first;
        int tail;
    };
    static constexpr size_t kKeptChanges = 32;
    std::deque<ItemsChange> changes_; // the last kKeptChanges changes, the latest last
};

// The Id for a new explorer entry: one past the largest in the list.
int NextExplorerId(const std::vector<std::unique_ptr<ItemRecord>> &list);
