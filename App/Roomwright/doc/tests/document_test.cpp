#include <gtest/gtest.h>

#include "SpaceDocument.h"

namespace {

ItemRecord *Add(std::vector<std::unique_ptr<ItemRecord>> &list, int category, int id, bool spaceItem = true) {
    auto *item = new ItemRecord;
    item->Category = category;
    item->Id = id;
    item->SpaceItem = spaceItem;
    list.emplace_back(item);
    return item;
}

void PushDeleted(std::vector<std::unique_ptr<UndoCommand>> &undo, int category, int id,
                 const wchar_t *command = L"DeleteItem") {
    auto *entry = new UndoCommand;
    entry->Command = command;
    entry->Item = std::make_unique<ItemRecord>();
    entry->Item->Category = category;
    entry->Item->Id = id;
    undo.emplace_back(entry);
}

} // namespace

TEST(SpaceDocumentTest, NextItemIdKeepsDeletedIdsOfTheSameKindReserved) {
    std::vector<std::unique_ptr<ItemRecord>> characters;
    std::vector<std::unique_ptr<UndoCommand>> undo;
    EXPECT_EQ(NextItemId(characters, undo), 1);
    PushDeleted(undo, 1, 7);
    EXPECT_EQ(NextItemId(characters, undo), 1); // an empty list does not consult the stack
    Add(characters, 1, 1);
    Add(characters, 1, 3);
    EXPECT_EQ(NextItemId(characters, undo), 8);
    PushDeleted(undo, 2, 20);
    PushDeleted(undo, 1, 30, L"SetItem");
    EXPECT_EQ(NextItemId(characters, undo), 8);
    // The largest Id counts, not the last one, so a list 5, 2 gives 6 and never collides.
    std::vector<std::unique_ptr<ItemRecord>> npcs;
    Add(npcs, 2, 5);
    Add(npcs, 2, 2);
    EXPECT_EQ(NextItemId(npcs, std::vector<std::unique_ptr<UndoCommand>>()), 6);
}

TEST(SpaceDocumentTest, ExplorerIdsArePastTheLargest) {
    std::vector<std::unique_ptr<ItemRecord>> list;
    EXPECT_EQ(NextExplorerId(list), 1);
    Add(list, 1, 1);
    Add(list, 1, 2);
    list.erase(list.begin() + 0); // one record left, Id 2: "count + 1" would give 2 again
    EXPECT_EQ(NextExplorerId(list), 3);
}

TEST(SpaceDocumentTest, ClearingKeepsExplorerAndHiddenEntriesDoNotCount) {
    SpaceDocument doc;
    Add(*doc.ExplorerLists[1], 1, 1);
    Add(*doc.ExplorerLists[4], 4, 0);
    Add(*doc.SpaceItemLists[0], 0, 1);
    Add(*doc.SpaceItemLists[1], 1, 1, false);
    EXPECT_FALSE(doc.HasItemsBesideBack());
    Add(*doc.SpaceItemLists[1], 1, 2);
    EXPECT_TRUE(doc.HasItemsBesideBack());
    doc.EventList.push_back(std::make_unique<EventRecord>());
    doc.SpeciesSets[0]->push_back(std::make_unique<SpeciesInfo>());
    doc.ClearDocumentLists();
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(doc.SpaceItemLists[k]->empty());
    EXPECT_TRUE(doc.EventList.empty());
    EXPECT_TRUE(doc.SpeciesSets[0]->empty());
    EXPECT_EQ(std::ssize(*doc.ExplorerLists[1]), 1);
    doc.ClearExplorerLists();
    EXPECT_TRUE(doc.ExplorerLists[1]->empty());
    EXPECT_EQ(std::ssize(*doc.ExplorerLists[4]), 1);
    Add(*doc.SpaceItemLists[4], 4, 1);
    EXPECT_TRUE(doc.HasItemsBesideBack());
}
