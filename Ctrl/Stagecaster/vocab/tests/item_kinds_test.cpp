/*
 * Holds the kind table to the promises its lookups rest on. FindItemKind uses the enum value as an
 * index and SpeciesIndex subtracts Character's number, so a row or enum value moved out of order
 * would compile and still give wrong answers. The tests go from the rows, to words and codes of no
 * kind, to the actor kinds, and last to ItemKindText, which stores a word beside the kind resolved
 * from it. They share no state and can run in any order.
 */
#include "vocab/ItemKinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

using namespace sc::vocab;

// Each row sits at its kind's number, so a kind's row is found by its code; every word and
// element names one kind only.
TEST(ItemKindsTest, RowsStandAtTheirKind) {
    std::set<std::wstring_view> words, elements;
    for (int at = 0; at < kItemKindCount; ++at) {
        const ItemKindRow &row = kItemKinds[at];
        SCOPED_TRACE(std::wstring(row.word));
        EXPECT_EQ(KindCode(row.kind), at);
        // The address is compared, not the fields, so the lookup must return the table's own row
        // and not its neighbour.
        EXPECT_EQ(FindItemKind(row.kind), &row);
        EXPECT_EQ(KindOfCode(at), row.kind);
        EXPECT_EQ(KindOfWord(row.word), row.kind);
        EXPECT_EQ(std::wstring_view(KindWord(row.kind)), row.word);
        EXPECT_TRUE(words.insert(row.word).second);
        // Back, Dialog and Ctrl have neither element and App has no species. Without the skip, the
        // second empty text would count as a duplicate.
        for (std::wstring_view e : {row.cluster, row.species})
            if (!e.empty()) {
                EXPECT_TRUE(elements.insert(e).second);
            }
    }
}

TEST(ItemKindsTest, UnknownWordsAndCodesAreNoKind) {
    for (std::wstring_view word : {L"", L"npc", L"NPC ", L"Characte", L"Characters", L"BACK", L"NONE"}) {
        EXPECT_EQ(KindOfWord(word), ItemKind::None) << std::wstring(word);
    }
    // -1 is None's own number, and kItemKindCount, 7 with the present rows, is the first code past
    // App.
    for (int code : {-2, -1, kItemKindCount, 100}) {
        EXPECT_EQ(KindOfCode(code), ItemKind::None) << code;
    }
    EXPECT_EQ(FindItemKind(ItemKind::None), nullptr);
    EXPECT_EQ(FindItemKind(static_cast<ItemKind>(kItemKindCount)), nullptr);
    EXPECT_STREQ(KindWord(ItemKind::None), L"");
    EXPECT_STREQ(ClusterElement(ItemKind::None), L"");
    // ~0u asks for all trait bits at once, so the false comes from the missing row and not from
    // the choice of bits.
    EXPECT_FALSE(KindHas(ItemKind::None, ~0u));
    EXPECT_EQ(SpeciesIndex(ItemKind::None), -1);
    EXPECT_EQ(ActorKindAt(-1), ItemKind::None);
    EXPECT_EQ(ActorKindAt(3), ItemKind::None);
}

// The kinds that act are those with species, kept in the lists 0 to 2 in their order; the space's
// items are the Back and the actors.
TEST(ItemKindsTest, ActorsHaveSpeciesInTheirOrder) {
    int index = 0;
    for (ItemKind kind : kActorKinds) {
        SCOPED_TRACE(KindCode(kind));
        EXPECT_TRUE(IsActorKind(kind));
        EXPECT_EQ(SpeciesIndex(kind), index);
        EXPECT_EQ(ActorKindAt(index), kind);
        EXPECT_NE(std::wstring_view(SpeciesElement(kind)), L"");
        EXPECT_NE(std::wstring_view(ClusterElement(kind)), L"");
        ++index;
    }
    std::set<ItemKind> spaceItems(std::begin(kSpaceItemKinds), std::end(kSpaceItemKinds));
    for (const ItemKindRow &row : kItemKinds) {
        SCOPED_TRACE(std::wstring(row.word));
        EXPECT_EQ(row.Has(kSpaceItem), spaceItems.count(row.kind) == 1);
        // The rule is on species and not on clusters, because App has a cluster element although
        // it does not act.
        EXPECT_EQ(row.species.empty(), !row.Has(kActs));
        if (row.Has(kActs)) {
            EXPECT_TRUE(row.Has(kSpaceItem));
        } else {
            EXPECT_EQ(SpeciesIndex(row.kind), -1);
        }
    }
    EXPECT_EQ(kSpaceItemKinds[0], ItemKind::Back);
    EXPECT_EQ(std::wstring_view(SpeciesElement(ItemKind::NPC)), L"NpcSpecies");
    EXPECT_EQ(std::wstring_view(ClusterElement(ItemKind::App)), L"AppCluster");
}

// A kind text keeps the word byte for byte and the kind it names; every way of setting it (from a
// word, from a kind, by clearing) leaves the two in step.
TEST(ItemKindsTest, KindTextKeepsItsWordAndItsKindInStep) {
    struct Case {
        std::wstring word;
        ItemKind kind;
    };
    // The last word is given its length, 6, so that the null and the x after it are kept. Built
    // from the bare literal it would end at "Ctrl" and name a kind.
    const Case cases[] = {{L"NPC", ItemKind::NPC},   {L"Back", ItemKind::Back},
                          {L"App", ItemKind::App},   {L"npc", ItemKind::None},
                          {L"NPC ", ItemKind::None}, {L"", ItemKind::None},
                          {L"Apps", ItemKind::None}, {std::wstring(L"Ctrl\0x", 6), ItemKind::None}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        ItemKindText text = c.word;
        EXPECT_EQ(text.Word(), c.word);
        EXPECT_EQ(text.Kind(), c.kind);
        EXPECT_EQ(text.empty(), c.word.empty());
        // Starts as a real kind, so the assignment has to replace both the word and the kind; a
        // stale Character would show below.
        ItemKindText other(L"Character");
        other = text;
        EXPECT_EQ(other.Kind(), c.kind);
        EXPECT_TRUE(other.SameWord(text));
        other.clear();
        EXPECT_EQ(other.Kind(), ItemKind::None);
        EXPECT_TRUE(other.Word().empty());
    }
    for (const ItemKindRow &row : kItemKinds) {
        const ItemKindText text(row.kind);
        EXPECT_EQ(text.Word(), row.word);
        EXPECT_TRUE(text.Is(row.kind));
        EXPECT_EQ(text.Has(kActs), row.Has(kActs));
    }
    for (const ItemKindRow &row : kItemKinds) {
        EXPECT_EQ(TextOfKind(row.kind).Word(), row.word);
        EXPECT_TRUE(TextOfKind(row.kind).Is(row.kind));
    }
    // None and the number 7 both read the extra element at the end of the array, which stays
    // default-made.
    EXPECT_TRUE(TextOfKind(ItemKind::None).empty());
    EXPECT_TRUE(TextOfKind(static_cast<ItemKind>(kItemKindCount)).Is(ItemKind::None));
    EXPECT_TRUE(ItemKindText(ItemKind::None).Word().empty());
    EXPECT_FALSE(ItemKindText(L"Object").SameWord(ItemKindText(L"object")));
}

} // namespace
