// The space being edited as the editor keeps it: the item explorer's entries, the items of the
// space, the event Actions, the variables, the species and the App's attribute set.
#pragma once

#include "EventRecord.h"
#include "ItemRecord.h"
#include "RecordList.h"
#include "SpeciesInfo.h"
#include "UndoCommand.h"

#include <cstdint>

class SpaceDocument {
public:
    SpaceDocument();
    virtual ~SpaceDocument() = default;
    SpaceDocument(const SpaceDocument &) = delete;
    SpaceDocument &operator=(const SpaceDocument &) = delete;

    std::vector<std::unique_ptr<std::vector<std::unique_ptr<ItemRecord>>>>
        ExplorerLists; // by Category 0 to 4
    std::vector<std::unique_ptr<std::vector<std::unique_ptr<ItemRecord>>>>
        SpaceItemLists; // by Category 0 to 4
    std::vector<std::unique_ptr<EventRecord>> EventList;
    std::vector<std::unique_ptr<VariableRecord>> VariableList;
    SpeciesLists SpeciesSets; // 0 Character, 1 NPC, 2 Object species
    SpeciesLists AppAttributeSet;
    // Counts the changes of the space item lists that the item combo shows: an item added,
    // removed or replaced, or its alias or SpaceItem changed. Whoever makes such a change calls
    // NoteItemsChanged, so that a list left as it was is not read again on every edit.
    uint64_t ItemsRevision() const { return itemsRevision_; }
    void NoteItemsChanged() { ++itemsRevision_; }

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
    uint64_t itemsRevision_ = 0;
};

// The Id for a new item of `list`: one past the largest Id in it (1 for an empty list); the
// Ids of items deleted with an undo entry of the same kind stay reserved.
int NextItemId(const std::vector<std::unique_ptr<ItemRecord>> &list,
               const std::vector<std::unique_ptr<UndoCommand>> &undo);
// The Id for a new explorer entry: one past the largest in the list.
int NextExplorerId(const std::vector<std::unique_ptr<ItemRecord>> &list);
// The record of `list` with that Id, or null.
ItemRecord *FindItem(const std::vector<std::unique_ptr<ItemRecord>> &list, int id);
