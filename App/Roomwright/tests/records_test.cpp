/*
 * Tests how the editor's record types copy themselves and which values their constructors set. The
 * copy tests fill a source by hand, give the destination different contents first, assign, and
 * then compare both values and addresses, so a shared pointer or a leftover entry fails. Lists are
 * replaced as a whole and their entries rebuilt as separate objects, while an item's SpaceItem
 * flag stays out of the copy. The last test covers the two list helpers, RecordAt and
 * IndexOfRecord, the first of which the copy tests also use to reach entries.
 */
#include <gtest/gtest.h>

#include "EventRecord.h"
#include "ItemRecord.h"
#include "SpeciesInfo.h"
#include "UndoCommand.h"

using sc::vocab::ItemKind;

namespace {

// Returns a raw pointer that the caller must hand to an owner; the tests put it straight into a
// Ctrls list. Each skin entry gets a Right value that depends on its place, so two skins give 10
// and 20 and a mixed-up order would show.
CtrlRecord *MakeCtrl(int id, int skins) {
    auto *c = new CtrlRecord;
    c->Id = id;
    c->Alias = L"c" + std::to_wstring(id);
    c->Attr.FontName = L"Font" + std::to_wstring(id);
    for (int s = 0; s < skins; ++s) {
        auto *e = new SkinMapEntry;
        e->Id = s;
        e->Right = 10 * (s + 1);
        c->Attr.SkinMap->emplace_back(e);
    }
    return c;
}

} // namespace

// The source has three controls with two skins each, so the copy is checked at three levels:
// control, skin map and skin entry.
TEST(ItemRecordTest, CopyKeepsDestinationSpaceItemAndReplacesControlsDeeply) {
    ItemRecord source;
    source.SpaceItem = false;
    source.Alias = L"Dlg";
    source.XPosition = 12.5f;
    source.Color = 0x112233;
    for (int i = 1; i <= 3; ++i)
        source.Ctrls.emplace_back(MakeCtrl(i, 2));

    // The source holds false, yet the new record reads true: the flag comes from the constructor's
    // default and the copy does not carry it over.
    ItemRecord fresh(source); // built with its constructor, then assigned
    EXPECT_TRUE(fresh.SpaceItem);

    ItemRecord destination;
    // False differs from the constructor's default, so the check after the assignment shows that
    // assigning does not reset the flag either.
    destination.SpaceItem = false;
    // Five old controls with ids 11 to 15 against three in the source: a copy that appended would
    // end with eight, and one that only overwrote the front would keep five.
    for (int i = 1; i <= 5; ++i)
        destination.Ctrls.emplace_back(MakeCtrl(10 + i, 1));
    destination = source;
    EXPECT_FALSE(destination.SpaceItem);
    EXPECT_EQ(destination.Alias, L"Dlg");
    EXPECT_EQ(destination.XPosition, 12.5f);
    EXPECT_EQ(destination.Color, 0x112233u);
    // A fatal check, because the loop below indexes three entries and must not run on a shorter
    // list.
    ASSERT_EQ(std::ssize(destination.Ctrls), 3);
    for (int i = 0; i < 3; ++i) {
        const CtrlRecord *a = source.Ctrls[i].get();
        const CtrlRecord *b = destination.Ctrls[i].get();
        EXPECT_NE(a, b);
        EXPECT_EQ(b->Id, a->Id);
        EXPECT_EQ(b->Attr.FontName, a->Attr.FontName);
        ASSERT_EQ(std::ssize(*b->Attr.SkinMap), 2);
        // The map is itself held by pointer, so a new control alone is not enough; the map and its
        // entries must be separate as well.
        EXPECT_NE(b->Attr.SkinMap.get(), a->Attr.SkinMap.get());
        for (int s = 0; s < 2; ++s) {
            EXPECT_NE(RecordAt(*b->Attr.SkinMap, s), RecordAt(*a->Attr.SkinMap, s));
            EXPECT_EQ(RecordAt(*b->Attr.SkinMap, s)->Right, RecordAt(*a->Attr.SkinMap, s)->Right);
        }
    }
    // Changing the copy leaves the source alone.
    RecordAt(*destination.Ctrls[0]->Attr.SkinMap, 0)->Right = 999;
    // The first skin has s = 0, so its Right is 10 * (0 + 1) = 10 and must still be that after the
    // copy was set to 999.
    EXPECT_EQ(RecordAt(*source.Ctrls[0]->Attr.SkinMap, 0)->Right, 10);
}

TEST(RecordDefaultsTest, ConstructorValues) {
    ItemRecord item;
    EXPECT_EQ(item.XPosition, -1.0f);
    EXPECT_EQ(item.ZSize, 100.0f);
    EXPECT_EQ(item.Color, 0x808080u);
    EXPECT_EQ(item.Alpha, 255);
    EXPECT_TRUE(item.Show);
    EXPECT_TRUE(item.SpaceItem);

    AnimationRecord animation;
    EXPECT_EQ(animation.ParamSource, L"SpaceItem");
    for (const std::wstring *s :
         {&animation.Method, &animation.ParamType, &animation.MainParam, &animation.SubParam,
          &animation.BoneAniParam, &animation.MediaUrl, &animation.CharacterAniUrl, &animation.BoneAniAlias,
          &animation.ObjectAniUrl, &animation.TransformAniAlias, &animation.ParticleUrl,
          &animation.TextureUrl})
        EXPECT_TRUE(s->empty());
    // These fields pair a text with an item kind; an empty text has to read as the kind None.
    for (const ItemKindText *t : {&animation.TargetStyle, &animation.TargetType}) {
        EXPECT_TRUE(t->empty());
        EXPECT_EQ(t->Kind(), sc::vocab::ItemKind::None);
    }
    EXPECT_EQ(animation.AttrID, -1);

    ConditionRecord condition;
    EXPECT_EQ(condition.SourceFlag, L"<");
    EXPECT_EQ(condition.TargetFlag, L"<");

    CtrlAttr attr;
    EXPECT_EQ(attr.FontName, L"Arial");
    EXPECT_EQ(attr.CaretColor, 0xFFFFFF);
    EXPECT_EQ(attr.SelectedBackColor, 0x00FF00);
    EXPECT_EQ(attr.Max, 100);
    // The constructor creates the map even though it is empty. MakeCtrl relies on this when it
    // appends without allocating one.
    ASSERT_NE(attr.SkinMap, nullptr);
    EXPECT_EQ(std::ssize(*attr.SkinMap), 0);

    SpeciesInfo species;
    EXPECT_EQ(species.AliasTagInfo.FontColor, 0x969696);
    EXPECT_EQ(species.AliasTagInfo.YSize, 25);
    // Both parent lists exist from construction, which is why the next test can index 0 and 1
    // straight away.
    EXPECT_EQ(std::ssize(species.ObjectFunctionAttr.ParentAttrs), 2);
}

// The source fills only parent list 1 and the destination only list 0, so the copy has to empty
// one and fill the other without swapping them.
TEST(SpeciesInfoTest, CopyRebuildsBothParentAttributeLists) {
    SpeciesInfo source;
    source.Alias = L"Sword";
    source.SensorRadius = 3.5f;
    source.AliasTagInfo.FontName = L"Tahoma";
    source.ObjectFunctionAttr.Type = 2;
    auto *entry = new ParentAttrEntry;
    entry->Type = 1;
    entry->Species = L"Orc";
    source.ObjectFunctionAttr.ParentAttrs[1]->emplace_back(entry);
    auto *attr = new SpeciesAttr;
    attr->Id = 4;
    source.Attrs.emplace_back(attr);

    SpeciesInfo destination;
    destination.ObjectFunctionAttr.ParentAttrs[0]->push_back(std::make_unique<ParentAttrEntry>());
    destination.Attrs.push_back(std::make_unique<SpeciesAttr>());
    destination.Attrs.push_back(std::make_unique<SpeciesAttr>());
    destination = source;
    ASSERT_EQ(std::ssize(destination.ObjectFunctionAttr.ParentAttrs), 2);
    EXPECT_EQ(std::ssize(*destination.ObjectFunctionAttr.ParentAttrs[0]), 0);
    ASSERT_EQ(std::ssize(*destination.ObjectFunctionAttr.ParentAttrs[1]), 1);
    // The raw pointer entry still refers to the source's object, which the source list owns, so it
    // can serve for the address comparison.
    EXPECT_NE(RecordAt(*destination.ObjectFunctionAttr.ParentAttrs[1], 0), entry);
    EXPECT_EQ(RecordAt(*destination.ObjectFunctionAttr.ParentAttrs[1], 0)->Species, L"Orc");
    ASSERT_EQ(std::ssize(destination.Attrs), 1);
    EXPECT_EQ(destination.Attrs[0]->Id, 4);
    EXPECT_NE(destination.Attrs[0].get(), attr);
    EXPECT_EQ(destination.Alias, L"Sword");
    EXPECT_EQ(destination.SensorRadius, 3.5f);
    EXPECT_EQ(destination.AliasTagInfo.FontName, L"Tahoma");
    EXPECT_EQ(destination.ObjectFunctionAttr.Type, 2);
}

TEST(EventRecordTest, CopyReplacesListsInOrder) {
    EventRecord source;
    source.Id = 7;
    source.SubId = 2;
    source.Flag = L"ON_KEYDOWN";
    source.Radius = 4.0f;
    source.SentAnimationCount = 3;
    for (int i = 0; i < 3; ++i) {
        auto *a = new AnimationRecord;
        a->AnimationId = i;
        source.Animations.emplace_back(a);
    }
    auto *c = new ConditionRecord;
    c->Id = 9;
    source.SuccessConditions.emplace_back(c);

    EventRecord destination;
    // The source has no start conditions, so this one must be gone after the assignment: an empty
    // source list clears the destination's.
    destination.StartConditions.push_back(std::make_unique<ConditionRecord>());
    destination.Animations.push_back(std::make_unique<AnimationRecord>());
    destination = source;
    EXPECT_EQ(destination.Id, 7);
    EXPECT_EQ(destination.Flag, L"ON_KEYDOWN");
    EXPECT_EQ(destination.Radius, 4.0f);
    EXPECT_EQ(destination.SentAnimationCount, 3);
    EXPECT_EQ(std::ssize(destination.StartConditions), 0);
    ASSERT_EQ(std::ssize(destination.SuccessConditions), 1);
    EXPECT_EQ(destination.SuccessConditions[0]->Id, 9);
    ASSERT_EQ(std::ssize(destination.Animations), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(destination.Animations[i]->AnimationId, i);
        // Comparing the two unique_ptrs compares the addresses they hold, so equal ids must sit in
        // different objects.
        EXPECT_NE(destination.Animations[i], source.Animations[i]);
    }
}

TEST(UndoCommandTest, CopyMakesFreshSnapshotsAndDropsMissingOnes) {
    UndoCommand source;
    source.Command = L"SetItem";
    source.Item = std::make_unique<ItemRecord>();
    source.Item->Id = 5;
    source.Item->SpaceItem = false;
    source.Camera = std::make_unique<CameraSnapshot>();
    source.Camera->YRotate = 45.0f;

    UndoCommand destination;
    // The source has no control snapshot, so this one must be dropped by the assignment and not
    // kept from before.
    destination.Ctrl = std::make_unique<CtrlRecord>();
    destination = source;
    EXPECT_EQ(destination.Command, L"SetItem");
    ASSERT_NE(destination.Item, nullptr);
    EXPECT_NE(destination.Item.get(), source.Item.get());
    EXPECT_EQ(destination.Item->Id, 5);
    // The snapshot is a freshly constructed record with the source copied in.
    EXPECT_TRUE(destination.Item->SpaceItem);
    EXPECT_EQ(destination.Ctrl, nullptr);
    ASSERT_NE(destination.Camera, nullptr);
    EXPECT_EQ(destination.Camera->YRotate, 45.0f);
}

TEST(RecordListTest, CheckedAccessThrowsInvalidArgumentOutsideTheList) {
    std::vector<std::unique_ptr<int>> list;
    list.push_back(std::make_unique<int>(3));
    list.push_back(std::make_unique<int>(5));
    EXPECT_EQ(RecordAt(list, 0), list[0].get());
    EXPECT_EQ(*RecordAt(list, 1), 5);
    // The index equal to the size, 2 here, is the first one out of range. The next line covers -1,
    // the value IndexOfRecord gives for a record it does not find.
    EXPECT_THROW(RecordAt(list, 2), std::invalid_argument);
    EXPECT_THROW(RecordAt(list, -1), std::invalid_argument);
    // A record is found by identity, not by an equal value.
    int equal = 5;
    // The local variable equal also holds 5, like the second entry, but lies at another address,
    // so it is reported as -1.
    EXPECT_EQ(IndexOfRecord(list, list[1].get()), 1);
    EXPECT_EQ(IndexOfRecord(list, &equal), -1);
}
