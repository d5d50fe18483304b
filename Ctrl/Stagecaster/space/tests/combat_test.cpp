// Item transforms, attributes and combat, and carried and worn items, through the space's
// operations and the dispatcher's actions.
#include "MapSpace.h"

#include "base/crt.h"
#include "space/CarriedItem.h"
#include "space/CSS_NPCItem.h"
#include "space/SpeciesInfo.h"

namespace eventtest {
namespace {

// Builds items, species and actions by hand in play mode, so that each test can call a space
// operation directly and read the outcome from the item's fields and the outgoing events.
class ActorRecordsTest : public EventSpaceTest {
protected:
    void SetUp() override {
        EventSpaceTest::SetUp();
        SetPlayFlag(*space, true);
    }
    CSS_ObjectItem *Add(ItemKind kind, int id, const std::wstring &species, const D3DXVECTOR3 &at = {0, 0, 0},
                        float half = 5.0f) {
        CSS_ObjectItem *item = AddSpaceItem(*space, kind, id, species);
        item->Alias = L"item" + std::to_wstring(id);
        // The render record is found by the same kind word and Id as the item, so both must be
        // added with matching values.
        AddActorRender(space->Render, KindWord(kind), id, at, half);
        return item;
    }
    // A species of list 0 Character, 1 NPC, 2 Object with one attribute definition.
    SpeciesInfo *AddSpecies(int list, const std::wstring &alias, int attrId = 1, int lo = 0, int hi = 100) {
        // The defaults give attribute 1 a range of 0 to 100. The returned pointer is the entry in
        // the list, so a test can go on filling in its Function.
        auto *s = new SpeciesInfo;
        s->Alias = alias;
        auto *a = new SpeciesAttr;
        a->Id = attrId;
        a->MinValue = lo;
        a->MaxValue = hi;
        s->Attributes.Add(a);
        space->SpeciesList(list)->Add(s);
        return s;
    }
    static void SetAttr(CSS_ObjectItem *item, int id, int value) {
        auto *a = new ItemAttribute;
        a->Id = id;
        a->Value = value;
        item->Attributes.Add(a);
    }
    // Writes the carrier's entry directly instead of going through ActorGetItem, so no event is
    // raised and the object itself is not touched. The type has to be given here, where a real
    // pick-up takes it from the object's species.
    static void Carry(CSS_ObjectItem *carrier, int objectId, int type, bool worn = true) {
        auto *c = new CarriedItem;
        c->ObjectId = objectId;
        c->FunctionType = type;
        c->Worn = worn ? 1 : 0;
        carrier->CarriedItems.Add(c);
    }
    static std::unique_ptr<CSS_EventAnimation> Action(const std::wstring &method, const std::wstring &style,
                                                      const std::wstring &main = L"", int value = 0) {
        // For the attribute actions MainParam holds the attribute's Id as text and AttrValue the
        // new value or the change; the other actions leave both at their defaults.
        auto a = std::make_unique<CSS_EventAnimation>();
        a->Method = method;
        a->TargetStyle = style;
        a->MainParam = main;
        a->AttrValue = value;
        return a;
    }
    // The flags of the outgoing events, in order, with their source ids.
    std::vector<std::pair<std::wstring, int>> Raised() {
        std::vector<std::pair<std::wstring, int>> out;
        for (INT_PTR i = 0; i < Manager().OutgoingEvents.GetSize(); ++i)
            out.emplace_back(Outgoing(i)->EventFlag, Outgoing(i)->SourceID);
        return out;
    }
    // A definition of the flag for items of the kind and species (so that RaiseItemEvent raises).
    void Define(const std::wstring &flag, const std::wstring &kind, const std::wstring &species) {
        auto *d = new SpaceEvent;
        // Ids count up from 100 with the size of the list, so the first is 100 and the next 101;
        // they stay distinct as long as definitions are only added.
        d->Id = 100 + static_cast<int>(space->Events.GetSize());
        d->Flag = flag;
        d->SourceStyle = kind;
        d->Species = species;
        space->Events.Add(d);
    }
    using Events = std::vector<std::pair<std::wstring, int>>;
};

TEST_F(ActorRecordsTest, PositionRotationAndSizeActionsFollowTheirRules) {
    // Two items share Id 5, which lets the cases below tell an action that changes every match
    // from one that stops at the first.
    CSS_ObjectItem *first = Add(ItemKind::Object, 5, L"Box");
    CSS_ObjectItem *second = Add(ItemKind::Object, 5, L"Box");
    first->OrgXPosition = second->OrgXPosition = 7.0f;
    // Differs from the current 7, so copying the current position into the previous one would show
    // up as 7 instead of 3.
    first->PrevXPosition = 3.0f;

    // A negative X changes nothing, previous position included, but the item is pushed again.
    CSR_MeshObject &object = *space->Render.FindItem(5, L"Object")->Mesh->Objects[0];
    // A marker no item has as its size: only a push of the item's transform can turn the 9 back
    // into 1.
    object.Placement.Scale = D3DXVECTOR3(9, 9, 9);
    auto ignored = Action(L"SetItemPos", L"Object");
    ignored->TransformX = -1.0f;
    ignored->TransformY = 20.0f;
    space->SetItemPos(nullptr, 5, ignored.get(), -1);
    EXPECT_EQ(first->OrgXPosition, 7.0f);
    EXPECT_EQ(first->PrevXPosition, 3.0f);
    EXPECT_EQ(object.Placement.Scale, D3DXVECTOR3(1, 1, 1)) << "the item's own size was pushed again";

    struct Case {
        const wchar_t *method;
        float x, y, z;
        bool both; // every item with the Id changes, not only the first
    } cases[] = {{L"SetItemPos", 30, 40, 50, true},     {L"ChangeItemPos", 1, 1, 1, true},
                 {L"SetItemSize", 50, 60, 70, true},    {L"ChangeItemSize", 10, 10, 10, true},
                 {L"SetItemRotate", 15, 25, 35, false}, {L"ChangeItemRotate", -5, -5, -5, false}};
    // The cases run in order on the same items, so each Change row starts from what the Set row
    // before it left: X goes to 30 and then 31, the size to 50 and then 60.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << sc::WideToUtf8(c.method));
        auto a = Action(c.method, L"Object");
        a->TransformX = c.x;
        a->TransformY = c.y;
        a->TransformZ = c.z;
        const float before1[3] = {first->OrgXPosition, first->XSize, first->XRotate};
        const float before2[3] = {second->OrgXPosition, second->XSize, second->XRotate};
        // Set and Change share one operation for each property, which tells them apart by the
        // action's Method.
        if (std::wstring(c.method).find(L"Pos") != std::wstring::npos)
            space->SetItemPos(nullptr, 5, a.get(), -1);
        else if (std::wstring(c.method).find(L"Size") != std::wstring::npos)
            space->SetItemSize(nullptr, 5, a.get());
        else
            space->SetItemRotate(nullptr, 5, a.get(), -1);
        // Searching backwards from position 0 can only match at the start, so this tests for the
        // prefix "Set".
        const bool set = std::wstring(c.method).rfind(L"Set", 0) == 0;
        const int field = std::wstring(c.method).find(L"Pos") != std::wstring::npos    ? 0
                          : std::wstring(c.method).find(L"Size") != std::wstring::npos ? 1
                                                                                       : 2;
        const float now1[3] = {first->OrgXPosition, first->XSize, first->XRotate};
        const float now2[3] = {second->OrgXPosition, second->XSize, second->XRotate};
        // Only the X component is compared. For the rotation the first item goes to 15 and then
        // 10, while the second keeps its old value in both rows.
        EXPECT_EQ(now1[field], set ? c.x : before1[field] + c.x);
        EXPECT_EQ(now2[field], c.both ? (set ? c.x : before2[field] + c.x) : before2[field]);
    }
    // The Back item and dialogs are not placed by these actions.
    auto *back = new CSS_BackItem;
    // The same Id as the boxes, so a lookup by Id alone would not be what keeps it in place.
    back->Id = 5;
    space->BackItems.Add(back);
    auto onBack = Action(L"ChangeItemPos", L"Back");
    onBack->TransformX = 100.0f;
    space->SetItemPos(nullptr, 5, onBack.get(), -1);
    EXPECT_EQ(back->OrgXPosition, 0.0f);
}

TEST_F(ActorRecordsTest, TheFirstPushAfterLoadingUsesTheScriptPositionThenOrg) {
    CSS_ObjectItem *item = Add(ItemKind::NPC, 3, L"Elf");
    // The script position and the Org position differ, so the resulting z shows which of the two a
    // push used: 10 or 150.
    item->ZPosition = 10.0f;
    item->OrgZPosition = 150.0f;
    item->PositionSet = 1;
    const CSR_MeshObject &object = *space->Render.FindItem(3, L"NPC")->Mesh->Objects[0];
    space->PushItemTransform(3, L"NPC", false);
    EXPECT_EQ(object.Placement.Position.z, 10.0f);
    // The first push clears the flag, and that is what makes the next identical call use
    // OrgZPosition.
    EXPECT_EQ(item->PositionSet, 0);
    // Later pushes (ShowItem's, for one) place the item where the actions put it.
    space->PushItemTransform(3, L"NPC", false);
    EXPECT_EQ(object.Placement.Position.z, 150.0f);
    space->ShowItem(nullptr, 3, sc::vocab::ItemKind::NPC, true, false);
    EXPECT_EQ(object.Placement.Position.z, 150.0f);
}

TEST_F(ActorRecordsTest, AttributeChangesStayInRangeAndRaiseOnlyWhenSomethingChanged) {
    AddSpecies(0, L"Hero", 1, 0, 100);
    CSS_ObjectItem *hero = Add(ItemKind::Character, 2, L"Hero");
    // The rows below run on from this 20: 20 - 30 is clamped to 0, 0 + 250 to 100, then 42 is set,
    // and the row for attribute 7 leaves that 42 alone.
    SetAttr(hero, 1, 20);
    Define(L"EVENT_SET_ATTR", L"Character", L"Hero");
    struct Case {
        const wchar_t *method, *attr;
        int value, expected;
        bool raised;
    } cases[] = {
        {L"ChangeAttribute", L"1", -30, 0, true},   // clamped at MinValue, not -10
        {L"ChangeAttribute", L"1", 250, 100, true}, // and at MaxValue
        {L"SetAttribute", L"1", 42, 42, true},
        {L"SetAttribute", L"7", 5, 42, false}, // no definition for attribute 7: nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // Emptied for each row, so the count below is that row's own and not a running total.
        Manager().ClearQueues();
        auto a = Action(c.method, L"Character", c.attr, c.value);
        space->SetAttribute(2, a.get());
        EXPECT_EQ(hero->FindAttribute(1)->Value, c.expected);
        EXPECT_EQ(Manager().OutgoingEvents.GetSize(), c.raised ? 1 : 0);
    }
    // A defined attribute that the item has no entry for changes nothing and raises nothing.
    static_cast<SpeciesInfo *>(space->SpeciesList(0)->GetAt(0))
        ->Attributes.Add(new SpeciesAttr{3, L"x", 0, 0, 9});
    Manager().ClearQueues();
    auto missing = Action(L"SetAttribute", L"Character", L"3", 4);
    space->SetAttribute(2, missing.get());
    EXPECT_EQ(Manager().OutgoingEvents.GetSize(), 0);

    // The script keeps the clamped value.
    auto drop = Action(L"ChangeAttribute", L"Character", L"1", -300);
    // 42 - 300 would be -258; the clamped 0 is what has to appear in the script built below.
    space->SetAttribute(2, drop.get());
    auto *back = new CSS_BackItem;
    back->Id = 1;
    space->BackItems.Add(back);
    std::wstring script;
    CSS_Space::BuildSpaceScript(space.get(), script);
    EXPECT_NE(script.find(L"<Attr Id='1' Value='0'></Attr>"), std::wstring::npos);
}

// One worn gun, one target in range and a definition naming the attacker. The tests vary the gun,
// the seed or the target's value and leave the rest as set up here.
class CombatTest : public ActorRecordsTest {
protected:
    void SetUp() override {
        ActorRecordsTest::SetUp();
        // The cast relies on an item of kind Character being created as a CSS_CharacterItem.
        hero = static_cast<CSS_CharacterItem *>(Add(ItemKind::Character, 1, L"Hero"));
        SetCurrentCharacter(*space, hero);
        // The target stands 50 away along x, wide enough to lie in the aim.
        orc = Add(ItemKind::NPC, 9, L"Orc", {50, 0, 0}, 60.0f);
        AddSpecies(1, L"Orc", 1, 0, 100);
        // A hit takes 30 off, so 80 becomes 50, well inside the range of 0 to 100 where clamping
        // plays no part.
        SetAttr(orc, 1, 80);
        gun = AddSpecies(2, L"Gun");
        gun->Function.Type = 0;
        gun->Function.GunShot = 200.0f;
        gun->Function.AccuracyParam = 1.0f;
        gun->Function.ChangeValue = -30;
        // Ties the gun to attribute 1 of the species Orc; the list index 1 is NPC, as in
        // AddSpecies.
        gun->Function.ParentList(1)->Add(new ParentAttr{0, 1, L"Orc"});
        Add(ItemKind::Object, 20, L"Gun");
        // The carried entry names object 20, whose species Gun leads to the function set above.
        // The type 0 here has to agree with that function's Type.
        Carry(hero, 20, 0);
        // The attacker is named by this definition, while the target is passed to the attack
        // separately.
        definition.SourceStyle = L"Character";
        definition.SourceId = 1;
        definition.Species = L"Hero";
        // The three flags defined next are those a hit raises; without a definition RaiseItemEvent
        // would raise nothing and the order could not be checked.
        attack = Action(L"DoAttack", L"NPC");
        for (auto [flag, kind, species] :
             {std::tuple{L"EVENT_SET_ATTR", L"NPC", L"Orc"}, std::tuple{L"EVENT_DEFENSE", L"NPC", L"Orc"},
              std::tuple{L"EVENT_ATTACK", L"Character", L"Hero"}})
            Define(flag, kind, species);
    }
    // The random number the next attack draws after seeding.
    static int NextRandom(unsigned seed) {
        // Drawing moves the generator on, so a caller must seed again with the same number before
        // the attack for it to draw the same value, which lies between 0 and 99.
        sc::srand(seed);
        return sc::rand() % 100;
    }

    CSS_CharacterItem *hero = nullptr;
    CSS_ObjectItem *orc = nullptr;
    SpeciesInfo *gun = nullptr;
    SpaceEvent definition;
    std::unique_ptr<CSS_EventAnimation> attack;
};

TEST_F(CombatTest, TheHitTestComparesTheChanceWithTheRandomNumber) {
    // LINEAR 1.0 from 50 units: a chance of 50, a hit only below it. SQUARE 2.0: 100 - 4 x 50 < 0.
    int hits = 0, misses = 0;
    // Each seed is tried with both accuracy types, which makes 80 attacks, 40 of them of the type
    // that cannot hit at this distance.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        for (int type : {0, 1}) {
            gun->Function.AccuracyType = type;
            gun->Function.AccuracyParam = type == 0 ? 1.0f : 2.0f;
            // A hit lowers the value to 50, so it is put back before each attack.
            orc->FindAttribute(1)->Value = 80;
            const int r = NextRandom(seed);
            // Rewinds the generator that NextRandom has just advanced, so the attack meets the
            // predicted r.
            sc::srand(seed);
            const bool hit = space->ApplyAttack(&definition, L"NPC", L"Orc", 9);
            const bool expected = type == 0 && r < 50;
            EXPECT_EQ(hit, expected) << "seed " << seed << " type " << type << " r " << r;
            EXPECT_EQ(orc->FindAttribute(1)->Value, expected ? 50 : 80);
            (hit ? hits : misses) += 1;
        }
    }
    EXPECT_GT(hits, 0);
    // The SQUARE attacks alone account for 40 misses, so more than 40 proves that LINEAR missed at
    // least once too.
    EXPECT_GT(misses, 40);
    // Beyond the range nothing hits, whatever the number.
    gun->Function.AccuracyType = 0;
    gun->Function.AccuracyParam = 1.0f;
    // The target stands 50 away, just outside this range, although the chance at that distance
    // would still be 50.
    gun->Function.GunShot = 40.0f;
    sc::srand(1);
    EXPECT_FALSE(space->ApplyAttack(&definition, L"NPC", L"Orc", 9));
    // Without a worn attack item neither.
    gun->Function.GunShot = 200.0f;
    // The range is back at 200, and the gun is still carried as the hero's only entry; it is just
    // no longer worn.
    static_cast<CarriedItem *>(hero->CarriedItems[0])->Worn = 0;
    EXPECT_FALSE(space->ApplyAttack(&definition, L"NPC", L"Orc", 9));
}

TEST_F(CombatTest, AHitRaisesTheTargetsChangeThenTheAttackThenTheDefence) {
    // The chance at this distance is 50, so the search stops at the first seed whose draw is a
    // hit. The search has used that draw up, hence the new srand before the attack.
    unsigned seed = 1;
    while (NextRandom(seed) >= 50)
        ++seed;
    sc::srand(seed);
    space->ResolveAttack(orc, &definition, attack.get());
    // The attack event comes from the hero, Id 1; the two around it come from the orc, Id 9.
    EXPECT_EQ(Raised(), (Events{{L"EVENT_SET_ATTR", 9}, {L"EVENT_ATTACK", 1}, {L"EVENT_DEFENSE", 9}}));
    // A miss raises nothing at all.
    while (NextRandom(seed) < 50)
        ++seed;
    // Removes the three events of the hit, so the empty list below speaks for the miss alone.
    Manager().ClearQueues();
    sc::srand(seed);
    space->ResolveAttack(orc, &definition, attack.get());
    EXPECT_TRUE(Raised().empty());
}

// The gun takes 30 and the worn shield gives 25 on the same attribute. Both have to be added up
// before the range is applied.
TEST_F(CombatTest, ABonusOnTheHitAttributeIsOneChangeClampedOnce) {
    SpeciesInfo *shield = AddSpecies(2, L"Shield");
    shield->Function.Type = 1;
    shield->Function.ChangeValue = 25;
    shield->Function.ParentList(1)->Add(new ParentAttr{1, 1, L"Orc"});
    Add(ItemKind::Object, 21, L"Shield");
    // Worn by default, and of type 1, so it sits beside the gun of type 0 instead of replacing it.
    Carry(hero, 21, 1);
    unsigned seed = 1;
    while (NextRandom(seed) >= 50)
        ++seed;
    // Starting near the minimum is what makes the order visible: from 80 both ways of counting
    // would give 75.
    orc->FindAttribute(1)->Value = 10;
    sc::srand(seed);
    // An assertion, because after a miss the value would still be 10 and the check below would
    // mislead.
    ASSERT_TRUE(space->ApplyAttack(&definition, L"NPC", L"Orc", 9));
    // 10 - 30 + 25 in one step; clamping after the weapon alone would have given 0 + 25.
    EXPECT_EQ(orc->FindAttribute(1)->Value, 5);
}

TEST_F(ActorRecordsTest, PickingUpWearingAndDroppingItems) {
    CSS_ObjectItem *hero = Add(ItemKind::Character, 1, L"Hero");
    // Ring and amulet are two objects of one species, so they share function type 3 and compete to
    // be worn; the sword has type 0.
    CSS_ObjectItem *ring = Add(ItemKind::Object, 30, L"Ring");
    CSS_ObjectItem *amulet = Add(ItemKind::Object, 31, L"Ring");
    CSS_ObjectItem *sword = Add(ItemKind::Object, 32, L"Sword");
    AddSpecies(2, L"Ring")->Function.Type = 3;
    AddSpecies(2, L"Sword")->Function.Type = 0;
    // Every flag is defined for both species, so an event absent from the lists below was not
    // raised, rather than dropped for want of a definition.
    for (const wchar_t *flag :
         {L"EVENT_ACTOR_GET_ITEM", L"EVENT_ACTOR_RELEASE_ITEM", L"EVENT_ACTOR_WEAR_ITEM",
          L"EVENT_ACTOR_TAKEOFF_ITEM", L"EVENT_SHOW", L"EVENT_HIDE"}) {
        Define(flag, L"Object", L"Ring");
        Define(flag, L"Object", L"Sword");
    }
    auto get = Action(L"ActorGetItem", L"Object");
    auto wrongKind = Action(L"ActorGetItem", L"NPC");
    // Refused because the action's TargetStyle is not Object; the next call is refused because
    // there is nobody to carry the item. Neither may leave an entry behind.
    EXPECT_FALSE(space->ActorGetItem(30, wrongKind.get(), nullptr, hero));
    EXPECT_FALSE(space->ActorGetItem(30, get.get(), nullptr, nullptr));
    EXPECT_TRUE(hero->CarriedItems.IsEmpty());

    EXPECT_TRUE(space->ActorGetItem(30, get.get(), nullptr, hero));
    EXPECT_EQ(ring->Carrier(), hero);
    EXPECT_EQ(ring->Show, 0) << "a carried item is hidden";
    Manager().ClearQueues();
    // Picking it up again drops it first and keeps one entry.
    EXPECT_TRUE(space->ActorGetItem(30, get.get(), nullptr, hero));
    // The drop inside a second pick-up raises no EVENT_SHOW, unlike the plain drop further down,
    // which raises it before the release.
    EXPECT_EQ(
        Raised(),
        (Events{{L"EVENT_ACTOR_RELEASE_ITEM", 30}, {L"EVENT_ACTOR_GET_ITEM", 30}, {L"EVENT_HIDE", 30}}));
    EXPECT_EQ(hero->CarriedItems.GetSize(), 1);
    // A weapon is not carried twice either.
    space->ActorGetItem(32, get.get(), nullptr, hero);
    space->ActorGetItem(32, get.get(), nullptr, hero);
    // One entry for the ring and one for the sword, after two pick-ups of each.
    EXPECT_EQ(hero->CarriedItems.GetSize(), 2);

    // Wearing the second accessory takes the first off; taking it off puts the first back on.
    space->ActorGetItem(31, get.get(), nullptr, hero);
    Manager().ClearQueues();
    auto wear = Action(L"ActorWearItem", L"Object");
    // The last argument chooses between putting on (true) and taking off (false). The ring was
    // already worn without any call to ActorWearItem, which is why its take-off is raised here.
    space->ActorWearItem(wear.get(), 31, nullptr, true);
    EXPECT_EQ(Raised(), (Events{{L"EVENT_ACTOR_WEAR_ITEM", 31}, {L"EVENT_ACTOR_TAKEOFF_ITEM", 30}}));
    // Entries stand in the order of picking up, ring, sword, amulet, so index 0 is the ring.
    EXPECT_EQ(static_cast<CarriedItem *>(hero->CarriedItems[0])->Worn, 0);
    Manager().ClearQueues();
    space->ActorWearItem(wear.get(), 31, nullptr, false);
    EXPECT_EQ(Raised(), (Events{{L"EVENT_ACTOR_TAKEOFF_ITEM", 31}, {L"EVENT_ACTOR_WEAR_ITEM", 30}}));

    // Dropping shows the item again; one nobody carries raises nothing.
    Manager().ClearQueues();
    auto release = Action(L"ActorReleaseItem", L"Object");
    EXPECT_TRUE(space->ActorReleaseItem(30, release.get(), nullptr));
    EXPECT_EQ(ring->Carrier(), nullptr);
    EXPECT_EQ(ring->Show, 1);
    EXPECT_EQ(Raised(), (Events{{L"EVENT_SHOW", 30}, {L"EVENT_ACTOR_RELEASE_ITEM", 30}}));
    Manager().ClearQueues();
    // The result is true even though nobody carries the ring now, so it does not tell whether
    // anything was dropped; only the events do.
    EXPECT_TRUE(space->ActorReleaseItem(30, release.get(), nullptr));
    EXPECT_TRUE(Raised().empty());

    // A carrier that leaves the space leaves no pointer behind.
    ASSERT_EQ(amulet->Carrier(), hero);
    space->RemoveItem(sc::vocab::ItemKind::Character, 1);
    EXPECT_EQ(amulet->Carrier(), nullptr);
    EXPECT_EQ(sword->Carrier(), nullptr);
}

TEST_F(ActorRecordsTest, ASensedItemIsPickedUpByTheItemThatCameNear) {
    CSS_ObjectItem *hero = Add(ItemKind::Character, 1, L"Hero");
    CSS_ObjectItem *ring = Add(ItemKind::Object, 30, L"Ring");
    AddSpecies(2, L"Ring")->Function.Type = 3;
    // The ring is both the source of the event and the target of its action. Nothing in the script
    // names who picks it up; that comes from the sensor fields of the fired event.
    Apply(
        L"<SpaceInfo><ResourceEvent><Event Id='12' SubId='1' SourceStyle='Object' SourceId='30' "
        L"Species='Ring' Flag='EVENT_SENSOR_RADIUS'><Animation AnimationId='1' TargetStyle='Object' "
        L"TargetId='30' ParamSource='SpaceItem' Method='ActorGetItem'/></Event></ResourceEvent></SpaceInfo>");
    FiredEvent e;
    // ID, SubID and Animation repeat the 12, 1 and 1 of the script above, which is how the fired
    // event leads to its ActorGetItem action.
    e.ID = 12;
    e.SubID = 1;
    e.SourceType = L"Object";
    e.SourceID = 30;
    e.SourceSpecies = L"Ring"; // the message to the host fills it from the item
    e.EventFlag = L"EVENT_SENSOR_RADIUS";
    e.Animation = 1;
    e.TargetNode = 30;
    // Names the item that came near, Character 1, and so the one that becomes the carrier.
    e.SensorType = L"Character";
    e.SensorID = 1;
    e.SelfEvent = 1;
    Manager().RaiseFromFireEvent(&e);
    // Raising only makes the event active; the action itself is carried out by the tick that
    // follows.
    ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
    space->EventManager.EventTick(50.0f);
    ASSERT_EQ(hero->CarriedItems.GetSize(), 1);
    EXPECT_EQ(static_cast<CarriedItem *>(hero->CarriedItems[0])->ObjectId, 30);
    // The 3 comes from the species Ring, since neither the event nor the action gives a type.
    EXPECT_EQ(static_cast<CarriedItem *>(hero->CarriedItems[0])->FunctionType, 3);
    EXPECT_EQ(ring->Carrier(), hero);
    EXPECT_EQ(ring->Show, 0);
}

} // namespace
} // namespace eventtest
