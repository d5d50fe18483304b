/*
 * Tests SpaceDocument: how new Ids are chosen, what the clearing calls keep, and whether its
 * lookups stay right while items and undo entries change. Fixed cases with known numbers come
 * first. Then a long random run edits one document and compares its answers with helpers that walk
 * the lists from start to end. The last test covers kinds that have no list and records the
 * document does not hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

#include "SpaceDocument.h"

using sc::vocab::ItemKind;

namespace {

ItemRecord *Add(std::vector<std::unique_ptr<ItemRecord>> &list, ItemKind category, int id,
                bool spaceItem = true) {
    // Works on a bare list such as an explorer list; the list owns the record and the caller gets
    // a plain pointer to it.
    auto *item = new ItemRecord;
    item->Category = category;
    item->Id = id;
    item->SpaceItem = spaceItem;
    list.emplace_back(item);
    return item;
}

ItemRecord *AddItem(SpaceDocument &doc, ItemKind category, int id, bool spaceItem = true,
                    const wchar_t *species = L"") {
    // Goes through AddSpaceItem, so that the document's lookups and revision take notice of the
    // new record.
    auto item = std::make_unique<ItemRecord>();
    item->Category = category;
    item->Id = id;
    item->SpaceItem = spaceItem;
    item->Species = species;
    return doc.AddSpaceItem(category, std::move(item));
}

void PushDeleted(SpaceDocument &doc, ItemKind category, int id, const wchar_t *command = L"DeleteItem") {
    // The entry carries just a command, a kind and an Id. Passing another command than
    // "DeleteItem" makes an entry that must not reserve its Id.
    auto entry = std::make_unique<UndoCommand>();
    entry->Command = command;
    entry->Item = std::make_unique<ItemRecord>();
    entry->Item->Category = category;
    entry->Item->Id = id;
    doc.PushUndoEntry(std::move(entry));
}

} // namespace

TEST(SpaceDocumentTest, NextItemIdKeepsDeletedIdsOfTheSameKindReserved) {
    SpaceDocument doc;
    EXPECT_EQ(doc.NextSpaceItemId(ItemKind::Character), 1);
    PushDeleted(doc, ItemKind::Character, 7);
    EXPECT_EQ(doc.NextSpaceItemId(ItemKind::Character), 1); // an empty list does not consult the stack
    AddItem(doc, ItemKind::Character, 1);
    AddItem(doc, ItemKind::Character, 3);
    // The list holds 1 and 3, but the deleted 7 is larger, so the next Id is 8.
    EXPECT_EQ(doc.NextSpaceItemId(ItemKind::Character), 8);
    PushDeleted(doc, ItemKind::NPC, 20);
    PushDeleted(doc, ItemKind::Character, 30, L"SetItem");
    // Neither the deleted NPC 20 nor the Character 30 of a "SetItem" entry counts, so the answer
    // is still 8.
    EXPECT_EQ(doc.NextSpaceItemId(ItemKind::Character), 8);
    // The largest Id counts, not the last one, so a list 5, 2 gives 6 and never collides.
    AddItem(doc, ItemKind::Object, 5);
    AddItem(doc, ItemKind::Object, 2);
    EXPECT_EQ(doc.NextSpaceItemId(ItemKind::Object), 6);
    // An entry taken off the stack no longer reserves its Id.
    doc.EraseUndoEntry(0);
    // Entry 0 was the deletion of Character 7; without it the largest Id is the 3 in the list,
    // giving 4.
    EXPECT_EQ(doc.NextSpaceItemId(ItemKind::Character), 4);
    doc.ClearUndoStack();
    EXPECT_EQ(doc.NextSpaceItemId(ItemKind::NPC), 1);
}

TEST(SpaceDocumentTest, ExplorerIdsArePastTheLargest) {
    std::vector<std::unique_ptr<ItemRecord>> list;
    EXPECT_EQ(NextExplorerId(list), 1);
    Add(list, ItemKind::Character, 1);
    Add(list, ItemKind::Character, 2);
    list.erase(list.begin() + 0); // one record left, Id 2: "count + 1" would give 2 again
    EXPECT_EQ(NextExplorerId(list), 3);
}

TEST(SpaceDocumentTest, ClearingKeepsExplorerAndHiddenEntriesDoNotCount) {
    SpaceDocument doc;
    Add(*doc.ExplorerLists[1], ItemKind::Character, 1);
    Add(*doc.ExplorerLists[4], ItemKind::Dialog, 0);
    AddItem(doc, ItemKind::Back, 1);
    // This record has SpaceItem false, so together with the Back item it still leaves the document
    // counted as having nothing besides Back.
    AddItem(doc, ItemKind::Character, 1, false);
    EXPECT_FALSE(doc.HasItemsBesideBack());
    AddItem(doc, ItemKind::Character, 2);
    EXPECT_TRUE(doc.HasItemsBesideBack());
    doc.EventList.push_back(std::make_unique<EventRecord>());
    doc.SpeciesSets[0]->push_back(std::make_unique<SpeciesInfo>());
    doc.ClearDocumentLists();
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(doc.SpaceItems(sc::vocab::KindOfCode(k)).empty());
    EXPECT_TRUE(doc.EventList.empty());
    EXPECT_TRUE(doc.SpeciesSets[0]->empty());
    EXPECT_EQ(std::ssize(*doc.ExplorerLists[1]), 1);
    // Explorer list 4, which holds the dialog, survives this call as well; list 1 does not.
    doc.ClearExplorerLists();
    EXPECT_TRUE(doc.ExplorerLists[1]->empty());
    EXPECT_EQ(std::ssize(*doc.ExplorerLists[4]), 1);
    AddItem(doc, ItemKind::Dialog, 1);
    EXPECT_TRUE(doc.HasItemsBesideBack());
}

namespace {

// What the document's indexes stand for, found by walking its lists.
const ItemRecord *WalkFind(const SpaceDocument &doc, ItemKind category, int id) {
    // The first record in list order wins, which matters because the random run puts the same Id
    // into a list more than once.
    for (const auto &item : doc.SpaceItems(category))
        if (item->Id == id)
            return item.get();
    return nullptr;
}

int WalkNextId(const SpaceDocument &doc, ItemKind category) {
    const SpaceDocument::ItemList &list = doc.SpaceItems(category);
    if (list.empty())
        return 1;
    // Starting at 1 makes the result at least 2 for a list that is not empty.
    int largest = 1;
    for (const auto &item : list)
        largest = std::max(largest, item->Id);
    for (const auto &entry : doc.UndoStack())
        if (entry->Command == L"DeleteItem" && entry->Item && entry->Item->Category == list.back()->Category)
            largest = std::max(largest, entry->Item->Id);
    return largest + 1;
}

// What the item combo shows of each record of a list.
struct Shown {
    // Compared as an address and never followed, so it may outlive the record it points to.
    const ItemRecord *record;
    int id;
    std::wstring alias;
    bool spaceItem;
    bool operator==(const Shown &) const = default;
};

std::vector<Shown> ShownOf(const SpaceDocument &doc, ItemKind category) {
    std::vector<Shown> rows;
    // The rows are copies, so later edits to the records cannot change a saved picture of the
    // list.
    for (const auto &item : doc.SpaceItems(category))
        rows.push_back({item.get(), item->Id, item->Alias, item->SpaceItem});
    return rows;
}

bool WalkHasSpecies(const SpaceDocument &doc, ItemKind category, const std::wstring &species) {
    // Hidden records count too, and an empty species matches the records that have none.
    for (const auto &item : doc.SpaceItems(category))
        if (item->Species == species)
            return true;
    return false;
}

} // namespace

// Random adds, removals, replacements (some giving a record another Id, species or kind),
// alias edits, clears and undo-stack pushes and drops, with Ids repeating within a list: after
// each one the Id lookup, the next Id and the species check answer as a walk of the lists does,
// the item revision moves exactly when a list changed what the item combo shows of it, and the
// ends the document calls unchanged since an earlier revision are the records shown then.
TEST(SpaceDocumentTest, IndexesAnswerAsAWalkAfterAnyMixOfEdits) {
    SpaceDocument doc;
    // The fixed seed makes a build repeat the same steps, so the step number in a failure leads
    // back to the same edit.
    std::mt19937 random(50);
    // Gives 0 .. n - 1. n must not be 0, which is why the cases below check for an empty list
    // before picking from it.
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::vector<std::wstring> species = {L"", L"Woman", L"Man", L"Duck"};
    const std::vector<const wchar_t *> commands = {L"DeleteItem", L"SetItem", L"AddItem", L"MoveItem"};
    uint64_t seenRevision = doc.ItemsRevision();
    std::vector<std::vector<Shown>> seen(SpaceDocument::kItemCategories);
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // About one step in six takes a new baseline, so the edits between it and a check vary in
        // number. Until the first one, `seen` holds empty lists, which match the new document.
        if (pick(6) == 0) {
            seenRevision = doc.ItemsRevision();
            for (int c = 0; c < SpaceDocument::kItemCategories; ++c)
                seen[static_cast<size_t>(c)] = ShownOf(doc, sc::vocab::KindOfCode(c));
        }
        const ItemKind category = sc::vocab::KindOfCode(pick(SpaceDocument::kItemCategories));
        const SpaceDocument::ItemList &list = doc.SpaceItems(category);
        const uint64_t revision = doc.ItemsRevision();
        bool changed = true;
        // Of ten draws, three add, one removes, one replaces, one sets an alias, one may clear,
        // two push an undo entry and one drops undo entries.
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
            // Only twelve Ids are in use, so repeats within a list are common.
            AddItem(doc, category, 1 + pick(12), pick(4) != 0, species[static_cast<size_t>(pick(4))].c_str());
            break;
        case 3:
            if (list.empty()) {
                changed = false;
                break;
            }
            EXPECT_NE(doc.RemoveSpaceItem(category, list[static_cast<size_t>(pick(std::ssize(list)))].get()),
                      nullptr);
            break;
        case 4: {
            if (list.empty()) {
                changed = false;
                break;
            }
            ItemRecord &target = *list[static_cast<size_t>(pick(std::ssize(list)))];
            // From another record of any list, or a copy of itself with another Id or species.
            const SpaceDocument::ItemList &other =
                doc.SpaceItems(sc::vocab::KindOfCode(pick(SpaceDocument::kItemCategories)));
            // `from` is a separate copy, so the changes below do not touch the record it came
            // from. Taken from another list, it can also bring a different kind.
            ItemRecord from(other.empty() || pick(2) ? target
                                                     : *other[static_cast<size_t>(pick(std::ssize(other)))]);
            if (pick(2))
                from.Id = 1 + pick(12);
            if (pick(2))
                from.Species = species[static_cast<size_t>(pick(4))];
            // Worked out before the call, since the target is overwritten by it. A new species or
            // kind alone does not count, because the combo shows neither.
            changed =
                from.Id != target.Id || from.Alias != target.Alias || from.SpaceItem != target.SpaceItem;
            doc.ReplaceSpaceItem(category, target, from);
            break;
        }
        case 5:
            if (list.empty()) {
                changed = false;
                break;
            }
            {
                ItemRecord &target = *list[static_cast<size_t>(pick(std::ssize(list)))];
                // Half the time the alias is set to what it already is, which must leave the
                // revision where it was.
                const std::wstring alias = pick(2) ? target.Alias : L"A" + std::to_wstring(step);
                changed = alias != target.Alias;
                doc.SetItemAlias(target, alias);
                EXPECT_EQ(target.Alias, alias);
            }
            break;
        case 6:
            // A clear counts as a change here even if the list was already empty.
            if (pick(8) == 0)
                doc.ClearSpaceItems(category);
            else
                changed = false;
            break;
        case 7:
        case 8:
            // These Ids reach 14, past the 12 an item can have, so a deletion can decide the next
            // Id. Pushing one leaves the item revision alone.
            PushDeleted(doc, category, 1 + pick(14), commands[static_cast<size_t>(pick(4))]);
            changed = false;
            break;
        default:
            changed = false;
            if (doc.UndoStack().empty())
                break;
            if (pick(20) == 0)
                doc.ClearUndoStack();
            else
                doc.EraseUndoEntry(pick(std::ssize(doc.UndoStack())));
            break;
        }
        // Both directions are checked: a missed step would leave the combo out of date, and a
        // needless one would refresh it for nothing.
        if (changed)
            EXPECT_GT(doc.ItemsRevision(), revision);
        else
            EXPECT_EQ(doc.ItemsRevision(), revision);
        for (int code = 0; code < SpaceDocument::kItemCategories; ++code) {
            SCOPED_TRACE(code);
            const ItemKind c = sc::vocab::KindOfCode(code);
            ASSERT_EQ(doc.NextSpaceItemId(c), WalkNextId(doc, c));
            // Items only get Ids 1 .. 12, so 0 and 13 also test the lookup of an Id that is not
            // there.
            for (int id = 0; id <= 13; ++id)
                ASSERT_EQ(doc.FindSpaceItem(c, id), WalkFind(doc, c, id)) << "Id " << id;
            for (const std::wstring &s : species)
                ASSERT_EQ(doc.HasSpeciesItem(c, s), WalkHasSpecies(doc, c, s));
            int first = -1;
            int tail = -1;
            // On false the document claims nothing about the ends, so there is nothing to compare.
            if (!doc.UnchangedEnds(c, seenRevision, first, tail))
                continue;
            const std::vector<Shown> now = ShownOf(doc, c);
            const std::vector<Shown> &then = seen[static_cast<size_t>(code)];
            const int common = static_cast<int>(std::min(now.size(), then.size()));
            // The two ends may overlap or exceed the shorter list, so they are cut to fit. With 5
            // records now, 4 then, first 4 and tail 3, `common` is 4, first stays 4 and tail
            // becomes 0. This also keeps std::equal within both lists.
            first = std::min(first, common);
            tail = std::min(tail, common - first);
            ASSERT_GE(first, 0);
            ASSERT_GE(tail, 0);
            ASSERT_TRUE(std::equal(now.begin(), now.begin() + first, then.begin()));
            ASSERT_TRUE(std::equal(now.end() - tail, now.end(), then.end() - tail));
        }
    }
}

TEST(SpaceDocumentTest, ACategoryOutsideTheListsIsRefused) {
    SpaceDocument doc;
    // Three named kinds without an item list and one value outside the named ones; each must throw
    // instead of reaching some other list.
    for (ItemKind category : {ItemKind::None, ItemKind::Ctrl, ItemKind::App, static_cast<ItemKind>(99)}) {
        EXPECT_THROW(doc.SpaceItems(category), std::invalid_argument);
        EXPECT_THROW(doc.AddSpaceItem(category, std::make_unique<ItemRecord>()), std::invalid_argument);
        EXPECT_THROW(doc.FindSpaceItem(category, 1), std::invalid_argument);
    }
    // A record that is not in the list is neither taken out nor indexed by a replacement.
    ItemRecord stranger;
    stranger.Id = 4;
    EXPECT_EQ(doc.RemoveSpaceItem(ItemKind::Character, &stranger), nullptr);
    ItemRecord from;
    from.Id = 5;
    doc.ReplaceSpaceItem(ItemKind::Character, stranger, from);
    // The stranger does take over the new values; it is only the lookup that must not learn of Id
    // 5.
    EXPECT_EQ(stranger.Id, 5);
    EXPECT_EQ(doc.FindSpaceItem(ItemKind::Character, 5), nullptr);
}
