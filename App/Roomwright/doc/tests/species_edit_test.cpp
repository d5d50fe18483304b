/*
 * These tests pin down how a species' own attributes are added, listed and removed, and how its
 * parent entries follow the species lists. Small in-memory species stand in for a loaded project.
 * SyncParentAttrLists creates the entries, and the lookup and choice functions then read or change
 * them, so the last test syncs first and builds each later step on the state the earlier ones
 * left.
 */
#include <gtest/gtest.h>

#include "SpeciesAttributeEdit.h"

using namespace rw;

namespace {

// Returns a raw owning pointer, which the caller must hand to a unique_ptr at once, as Sets does
// by emplacing it into a list. An empty attrs list gives a species without attributes.
SpeciesInfo *Species(const std::wstring &alias,
                     std::initializer_list<std::pair<int, const wchar_t *>> attrs) {
    auto *s = new SpeciesInfo;
    s->Alias = alias;
    for (const auto &a : attrs) {
        auto *attr = new SpeciesAttr;
        attr->Id = a.first;
        attr->Alias = a.second;
        s->Attrs.emplace_back(attr);
    }
    return s;
}

// Character species "Hero" (attributes 1 "HP", 2 "MP") and "Ghost" (none); NPC "Guard" (4 "Rage").
struct Sets {
    // The index of a list is the parent kind used throughout: 0 characters, 1 NPCs, 2 objects.
    // List 2 exists but stays empty, which the kind 2 case below relies on.
    SpeciesLists lists;
    Sets() {
        for (int i = 0; i < 3; ++i)
            lists.push_back(std::make_unique<std::vector<std::unique_ptr<SpeciesInfo>>>());
        lists[0]->emplace_back(Species(L"Hero", {{1, L"HP"}, {2, L"MP"}}));
        lists[0]->emplace_back(Species(L"Ghost", {}));
        lists[1]->emplace_back(Species(L"Guard", {{4, L"Rage"}}));
    }
};

} // namespace

TEST(SpeciesEditTest, AddAndRemoveAttributes) {
    SpeciesInfo info;
    // The first add to an empty species returns 0, and the new attribute is found at Attrs[0].
    EXPECT_EQ(AddDefaultAttribute(info), 0);
    const SpeciesAttr &added = *info.Attrs[0];
    EXPECT_EQ(added.Id, -1);
    EXPECT_EQ(added.Alias, L"Default");
    EXPECT_EQ(added.InitValue, -1);
    EXPECT_EQ(added.MinValue, -1);
    EXPECT_EQ(added.MaxValue, -1);

    // A blank alias is planted here so that AttributeAliases has something to replace with
    // "Default".
    info.Attrs[0]->Alias = L"";
    AddDefaultAttribute(info);
    info.Attrs[1]->Alias = L"Speed";
    EXPECT_EQ(AttributeAliases(info), (std::vector<std::wstring>{L"Default", L"Speed"}));
    EXPECT_EQ(info.Attrs[0]->Alias, L"Default"); // the record itself is mended

    // Distinct ids show which attribute was really removed, because RemoveAttribute reports the id
    // through its out parameter.
    info.Attrs[0]->Id = 7;
    info.Attrs[1]->Id = 9;
    int id = 0, selection = -5;
    // With two attributes the valid indexes are 0 and 1, so 2 and -1 lie just outside either end
    // and are refused.
    EXPECT_FALSE(RemoveAttribute(info, 2, id, selection));
    EXPECT_FALSE(RemoveAttribute(info, -1, id, selection));
    ASSERT_TRUE(RemoveAttribute(info, 1, id, selection));
    EXPECT_EQ(id, 9);
    EXPECT_EQ(selection, 0);
    // Removing the last attribute still reports selection 0, although the list is empty
    // afterwards.
    ASSERT_TRUE(RemoveAttribute(info, 0, id, selection));
    EXPECT_EQ(id, 7);
    EXPECT_EQ(selection, 0);
    EXPECT_TRUE(info.Attrs.empty());
}

TEST(SpeciesEditTest, SyncAddsOneEntryPerMissingParentSpecies) {
    Sets sets;
    SpeciesInfo item;
    // Hero already has an entry with a chosen attribute. Syncing must neither duplicate it nor
    // reset its AttrID of 2.
    auto *known = new ParentAttrEntry;
    known->Type = 0;
    known->AttrID = 2;
    known->Species = L"Hero";
    item.ObjectFunctionAttr.ParentAttrs[0]->emplace_back(known);
    SyncParentAttrLists(item, sets.lists);
    SyncParentAttrLists(item, sets.lists); // a second pass adds nothing
    const auto &characters = *item.ObjectFunctionAttr.ParentAttrs[0];
    const auto &npcs = *item.ObjectFunctionAttr.ParentAttrs[1];
    // Hero's entry is kept in front and Ghost's is appended with AttrID -1, meaning no attribute
    // is chosen. Type repeats the index of the list the species came from.
    ASSERT_EQ(std::ssize(characters), 2);
    EXPECT_EQ(characters[0]->AttrID, 2);
    EXPECT_EQ(characters[1]->Species, L"Ghost");
    EXPECT_EQ(characters[1]->AttrID, -1);
    EXPECT_EQ(characters[1]->Type, 0);
    ASSERT_EQ(std::ssize(npcs), 1);
    EXPECT_EQ(npcs[0]->Species, L"Guard");
    EXPECT_EQ(npcs[0]->Type, 1);

    // The App's set (a single list) gives no entries and reads nothing past it.
    SpeciesLists app;
    app.push_back(std::make_unique<std::vector<std::unique_ptr<SpeciesInfo>>>());
    app[0]->push_back(std::make_unique<SpeciesInfo>());
    SpeciesInfo other;
    SyncParentAttrLists(other, app);
    // The one species in list 0 gives one character entry.
    EXPECT_EQ(std::ssize(*other.ObjectFunctionAttr.ParentAttrs[0]), 1);
}

TEST(SpeciesEditTest, ParentListsEndWithNoneAndFollowTheEntries) {
    Sets sets;
    SpeciesInfo item;
    SyncParentAttrLists(item, sets.lists);

    const struct {
        int kind, species, attr;
        std::vector<std::wstring> speciesTexts, attrTexts;
        int speciesSel, attrSel;
    } cases[] = {
        {0, 0, 1, {L"Hero", L"Ghost"}, {L"HP", L"MP", L"NONE"}, 0, 1},
        {0, 0, -1, {L"Hero", L"Ghost"}, {L"HP", L"MP", L"NONE"}, 0, 2},
        {0, 1, -1, {L"Hero", L"Ghost"}, {L"NONE"}, 1, 0},
        {1, 0, 0, {L"Guard"}, {L"Rage", L"NONE"}, 0, 0},
        {2, 0, 0, {}, {}, -1, -1}, // no Object parents
    };
    for (const auto &c : cases) {
        const ParentListTexts t = FillParentLists(&sets.lists, c.kind, c.species, c.attr);
        EXPECT_EQ(t.Species, c.speciesTexts) << c.kind << c.species;
        EXPECT_EQ(t.Attributes, c.attrTexts) << c.kind << c.species;
        EXPECT_EQ(t.SpeciesSelection, c.speciesSel);
        EXPECT_EQ(t.AttributeSelection, c.attrSel);
    }
    SpeciesLists none;
    for (int i = 0; i < 3; ++i)
        none.push_back(std::make_unique<std::vector<std::unique_ptr<SpeciesInfo>>>());
    EXPECT_TRUE(FillParentLists(&none, 0, 0, 0).Species.empty());
    EXPECT_TRUE(FillParentLists(&none, 0, 0, 0).Attributes.empty());
    EXPECT_TRUE(FillParentLists(nullptr, 0, 0, 0).Attributes.empty());

    const SpeciesInfo &hero = *(*sets.lists[0])[0];
    // Starting at 5 shows that the call writes the position itself, even when the answer is -1.
    int position = 5;
    ASSERT_TRUE(ParentAttributePosition(item, hero, 0, position));
    EXPECT_EQ(position, -1); // AttrID -1 shows "NONE"
    // The choice goes in as a position but is stored as an id: position 1 of Hero is "MP", whose
    // id is 2.
    ChooseParentAttribute(item, hero, 0, 1);
    EXPECT_EQ(FindParentEntry(item, 0, L"Hero")->AttrID, 2);
    ASSERT_TRUE(ParentAttributePosition(item, hero, 0, position));
    EXPECT_EQ(position, 1);
    // Position 2 is one past Hero's two attributes, where "NONE" stands, and is stored as -1.
    ChooseParentAttribute(item, hero, 0, 2); // "NONE"
    EXPECT_EQ(FindParentEntry(item, 0, L"Hero")->AttrID, -1);
    FindParentEntry(item, 0, L"Hero")->AttrID = 0;
    ASSERT_TRUE(ParentAttributePosition(item, hero, 0, position));
    EXPECT_EQ(position, -1); // AttrID 0 shows "NONE" too
    // Id 33 belongs to none of Hero's attributes and falls back to -1 like an unset one.
    FindParentEntry(item, 0, L"Hero")->AttrID = 33;
    ASSERT_TRUE(ParentAttributePosition(item, hero, 0, position));
    EXPECT_EQ(position, -1);

    SpeciesInfo stranger;
    stranger.Alias = L"Stranger";
    EXPECT_FALSE(ParentAttributePosition(item, stranger, 0, position));
    ChooseParentAttribute(item, stranger, 0, 0); // no entry: nothing changes
    EXPECT_EQ(std::ssize(*item.ObjectFunctionAttr.ParentAttrs[0]), 2);
    EXPECT_EQ(SpeciesAt(&sets.lists, 1, 0)->Alias, L"Guard");
    // A position past the end of a list and a kind past the last list both give null.
    EXPECT_EQ(SpeciesAt(&sets.lists, 1, 1), nullptr);
    EXPECT_EQ(SpeciesAt(&sets.lists, 5, 0), nullptr);
}
