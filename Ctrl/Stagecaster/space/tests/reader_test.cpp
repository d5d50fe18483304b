// Reading the ResourceEvent section, texture animation files and FireEvent echoes, and writing the
// event definitions back.
#include "base_testing/scratch_folder.h"
#include "EventHost.h"
#include "events/CSS_EventAnimation.h"
#include "events/EventCondition.h"
#include "events/CSI_EventManager.h"
#include "events/FiredEvent.h"
#include "events/RunningEvent.h"
#include "events/SpaceEvent.h"

#include "space/CSS_NPCItem.h"
#include "space/CSS_Space.h"
#include "space/FireEventText.h"
#include "events/TextureAnimationData.h"
#include "space/XmlReader.h"
#include "base/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each test works on its own CSS_Space, as googletest builds a fresh fixture object for every
// TEST_F. The space is made with two null pointers, so nothing is sent or drawn. Tests feed it XML
// through Apply or ApplyEvents, then look straight into its arrays through Event, Action and
// Start, which hand out pointers still held by the space.
struct ReaderFixture : ::testing::Test {
    CSS_Space space{nullptr, nullptr};

    // The body is pasted into the XML as it stands, so callers must escape it themselves. load
    // starts at -1, so finding 1 shows that ApplySpaceXml has written it. A failed ASSERT_EQ
    // returns from this helper and marks the test failed, but the calling test carries on with its
    // next line.
    void Apply(const std::wstring &body) {
        short load = -1;
        CSS_Space::ApplySpaceXml(&load, &space, L"<SpaceInfo>" + body + L"</SpaceInfo>");
        ASSERT_EQ(load, 1);
    }
    void ApplyEvents(const std::wstring &events) { Apply(L"<ResourceEvent>" + events + L"</ResourceEvent>"); }
    // The index is not checked and the element is cast blindly, so a test asserts the array size
    // first wherever a wrong count would make later reads run off the end. The pointer can be kept
    // over a later ApplyEvents while its key is only updated; once the definition is deleted it
    // must not be used.
    SpaceEvent *Event(INT_PTR i) { return static_cast<SpaceEvent *>(space.Events[i]); }
    // Lists the (Id, SubId) pairs in array order, so comparing the result with a KeyList checks
    // the order of the definitions as well as which ones are present.
    std::vector<std::pair<int, int>> Keys() {
        std::vector<std::pair<int, int>> keys;
        for (INT_PTR i = 0; i < space.Events.GetSize(); ++i)
            keys.emplace_back(Event(i)->Id, Event(i)->SubId);
        return keys;
    }
    static CSS_EventAnimation *Action(SpaceEvent *d, INT_PTR i) {
        return static_cast<CSS_EventAnimation *>(d->Animations[i]);
    }
    static EventCondition *Start(SpaceEvent *d, INT_PTR i) {
        return static_cast<EventCondition *>(d->StartConditions[i]);
    }
    std::wstring Script() {
        std::wstring out;
        CSS_Space::BuildSpaceScript(&space, out);
        return out;
    }
};

using KeyList = std::vector<std::pair<int, int>>;

TEST_F(ReaderFixture, EventKeysUpdateAppendAndDelete) {
    // Id 4 comes after Id 5 here and stays there in the expected keys: definitions keep the order
    // of the document and are not sorted by Id.
    ApplyEvents(L"<Event Id='5' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START' StartTime='120.9'/>"
                L"<Event Id='5' SubId='2' SourceStyle='App'/>"
                L"<Event Id='5' SubId='3' SourceStyle='App'/>"
                L"<Event Id='4' SourceStyle='Character' Radius='2.5'/>");
    EXPECT_EQ(Keys(), (KeyList{{5, 1}, {5, 2}, {5, 3}, {4, 0}})); // no SubId reads as 0
    EXPECT_EQ(Event(0)->StartTime, 120);                          // truncated
    EXPECT_EQ(Event(0)->SourceId, -1);
    EXPECT_FLOAT_EQ(Event(3)->Radius, 2.5f);
    EXPECT_FLOAT_EQ(Event(0)->Radius, -1.0f);

    // A known key updates only what it gives; a new key appends.
    ApplyEvents(L"<Event Id='5' SubId='1' MainParam='m'/><Event Id='6' SubId='1' SourceStyle='NPC'/>");
    EXPECT_EQ(Keys(), (KeyList{{5, 1}, {5, 2}, {5, 3}, {4, 0}, {6, 1}}));
    EXPECT_EQ(Event(0)->MainParam, L"m");
    // The update of (5, 1) gave MainParam alone, so the Flag read in the first section must still
    // be there.
    EXPECT_EQ(Event(0)->Flag, L"ON_START");

    // SubId -n deletes that Id's sub-events n and above.
    ApplyEvents(L"<Event Id='5' SubId='-2'/>");
    // Of Id 5, the sub-events 2 and 3 are at or above 2 and go, while sub-event 1 stays. The
    // definitions of Ids 4 and 6 are untouched, although (4, 0) stood right behind the deleted
    // ones.
    EXPECT_EQ(Keys(), (KeyList{{5, 1}, {4, 0}, {6, 1}}));

    // An explicitly empty SourceStyle with a SourceId deletes; without the attribute a new
    // definition with a SourceId is deleted at once.
    ApplyEvents(
        L"<Event Id='6' SubId='1' SourceStyle='' SourceId='3'/><Event Id='8' SubId='1' SourceId='2'/>");
    EXPECT_EQ(Keys(), (KeyList{{5, 1}, {4, 0}}));
    ApplyEvents(L"<Event Id='5' SubId='1' SourceId='3'/>"); // keeps its SourceStyle: only updated
    EXPECT_EQ(Event(0)->SourceId, 3);
    EXPECT_EQ(Keys(), (KeyList{{5, 1}, {4, 0}}));
}

TEST_F(ReaderFixture, AnIdZeroDefinitionAsksForTheStartEvents) {
    // The section reader alone: the script entry sends the start events (and clears the flag)
    // right after the sections are read.
    auto read = [&](const std::wstring &events) {
        // Loads the wrapped text into a reader of its own and hands it to the space's section
        // reader, without going through ApplySpaceXml. Had the script entry been used, the flag
        // would already be cleared again by the time the test looks at it.
        XmlReader reader;
        std::wstring message;
        ASSERT_EQ(
            reader.Load(L"<SpaceInfo><ResourceEvent>" + events + L"</ResourceEvent></SpaceInfo>", message),
            1);
        space.ReadResourceEvent(reader);
    };
    // Puts the flag into a known cleared state. The first read must leave it so, and when the
    // second read is followed by true, that can have come from nothing but that read.
    space.Play.AppStartSent();
    read(L"<Event Id='3' SubId='1' SourceStyle='App'/>");
    EXPECT_FALSE(space.Play.AppStartPending());
    read(L"<Event Id='0' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'/>");
    EXPECT_TRUE(space.Play.AppStartPending());
}

TEST_F(ReaderFixture, ItemSourcesTakeTheSpeciesOfTheirItem) {
    // The item has to be in NpcItems before the events are applied, because the species is looked
    // up while the definition is being read; the check right after ApplyEvents already expects it.
    auto *npc = new CSS_NPCItem;
    npc->Id = 2;
    npc->Species = L"Guard";
    space.NpcItems.Add(npc);
    ApplyEvents(L"<Event Id='1' SubId='1' SourceStyle='NPC' SourceId='2'/>");
    EXPECT_EQ(Event(0)->Species, L"Guard");
    ApplyEvents(L"<Event Id='1' SubId='1' SourceId='7'/>"); // no NPC 7: the species stays
    EXPECT_EQ(Event(0)->Species, L"Guard");
    // An NPC with Id 2 does exist at this point, so the empty species shows that the lookup goes
    // by the source's kind together with its Id, and not by the Id alone.
    ApplyEvents(L"<Event Id='2' SubId='1' SourceStyle='Character' SourceId='2'/>"); // no Character 2
    EXPECT_TRUE(Event(1)->Species.empty());
}

// Keys in any order within one section: each key's first definition is updated, new keys are
// appended in document order, and keys deleted in between may be made again.
TEST_F(ReaderFixture, EventKeysInAnyOrderUpdateTheFirstDefinitionOfTheirKey) {
    // One section with the result it must give. keys and flags run in parallel: flags[i] is the
    // Flag of the definition keys[i]. Within a case each Flag letter is used once, so a wrong
    // letter tells which element was stored into the wrong definition.
    struct Case {
        const char *name;
        std::wstring events;
        KeyList keys;
        std::vector<std::wstring> flags; // each definition's Flag, in array order
    };
    // In "deleted then made again", (4,1) a, (4,2) b and (7,1) c are made first. SubId -2 then
    // removes (4,2); the next (4,2) is new and lands behind (7,1) with d. (7,1) becomes e, (1,1)
    // is appended with f, and (4,1) becomes g in its old first place. Elements without a
    // SourceStyle stay in these cases because they give no SourceId either.
    const Case cases[] = {
        {"ascending",
         L"<Event Id='1' SubId='1' Flag='a'/><Event Id='2' SubId='1' Flag='b'/><Event Id='2' SubId='2' "
         L"Flag='c'/>",
         {{1, 1}, {2, 1}, {2, 2}},
         {L"a", L"b", L"c"}},
        {"descending with repeats",
         L"<Event Id='9' SubId='2' Flag='a'/><Event Id='9' SubId='1' Flag='b'/><Event Id='3' SubId='1' "
         L"Flag='c'/>"
         L"<Event Id='9' SubId='2' Flag='d'/><Event Id='3' SubId='1' Flag='e'/>",
         {{9, 2}, {9, 1}, {3, 1}},
         {L"d", L"b", L"e"}},
        {"deleted then made again",
         L"<Event Id='4' SubId='1' Flag='a'/><Event Id='4' SubId='2' Flag='b'/><Event Id='7' SubId='1' "
         L"Flag='c'/>"
         L"<Event Id='4' SubId='-2'/><Event Id='4' SubId='2' Flag='d'/><Event Id='7' SubId='1' Flag='e'/>"
         L"<Event Id='1' SubId='1' Flag='f'/><Event Id='4' SubId='1' Flag='g'/>",
         {{4, 1}, {7, 1}, {4, 2}, {1, 1}},
         {L"g", L"e", L"d", L"f"}},
        {"removed by an empty style",
         L"<Event Id='5' SubId='1' SourceStyle='App' Flag='a'/><Event Id='2' SubId='1' Flag='b'/>"
         L"<Event Id='5' SubId='1' SourceStyle='' SourceId='1'/><Event Id='5' SubId='1' Flag='c'/>",
         {{2, 1}, {5, 1}},
         {L"b", L"c"}},
    };
    for (const Case &c : cases) {
        // Adds the case's name to any failure below it, since the same checks run for every case.
        SCOPED_TRACE(c.name);
        // The cases share the fixture's one space. Without emptying the list, a key such as (2,
        // 1), which occurs in the first and the last case, would be found and updated in its old
        // place instead of being appended.
        FreeSpaceEvents(space.Events);
        ApplyEvents(c.events);
        EXPECT_EQ(Keys(), c.keys);
        std::vector<std::wstring> flags;
        for (INT_PTR i = 0; i < space.Events.GetSize(); ++i)
            flags.push_back(Event(i)->Flag);
        EXPECT_EQ(flags, c.flags);
    }
}

TEST_F(ReaderFixture, ItemSourcesTakeTheFirstItemOfTheirIdInAnyOrder) {
    // Id 5 occurs twice, first as Guard and later as Thief, and the Ids are not in ascending
    // order. A lookup that took the last match, or that relied on sorted Ids, would give a
    // different species.
    const std::pair<int, const wchar_t *> npcs[] = {
        {5, L"Guard"}, {2, L"Cook"}, {5, L"Thief"}, {1, L"Smith"}};
    for (auto [id, species] : npcs) {
        auto *npc = new CSS_NPCItem;
        npc->Id = id;
        npc->Species = species;
        space.NpcItems.Add(npc);
    }
    ApplyEvents(L"<Event Id='1' SubId='1' SourceStyle='NPC' SourceId='5'/>"
                L"<Event Id='2' SubId='1' SourceStyle='NPC' SourceId='1'/>"
                L"<Event Id='3' SubId='1' SourceStyle='NPC' SourceId='2'/>"
                L"<Event Id='4' SubId='1' SourceStyle='NPC' SourceId='3'/>"
                L"<Event Id='5' SubId='1' SourceStyle='Object' SourceId='5'/>");
    // SourceId 5 gives Guard and not Thief, 1 gives Smith and 2 gives Cook. No NPC has Id 3, and
    // the last definition asks for an Object with Id 5 where only NPCs were added, so both end
    // with an empty species.
    const wchar_t *expected[] = {L"Guard", L"Smith", L"Cook", L"", L""};
    // Fatal, because the loop below indexes five definitions without checking.
    ASSERT_EQ(space.Events.GetSize(), 5);
    for (INT_PTR i = 0; i < 5; ++i)
        EXPECT_EQ(Event(i)->Species, expected[i]) << i;
}

TEST_F(ReaderFixture, ConditionKeysAndDeletes) {
    // Flag picks the list: three children with Flag 1 become start conditions and the one with
    // Flag 2 a success condition. Flag 0, a missing Flag and an element without attributes add
    // nothing, which leaves the counts of 3 and 1 below.
    ApplyEvents(L"<Event Id='1' SubId='1' SourceStyle='App'>"
                L"<Condition Flag='1' Id='1' SourceAttrID='3' SourceFlag='&gt;=' SourceValue='10'/>"
                L"<Condition Flag='1' Id='2'/><Condition Flag='1' Id='3'/><Condition Flag='2' Id='1'/>"
                L"<Condition Flag='0' Id='4'/><Condition Id='5'/><Other/></Event>");
    // Kept for the rest of the test. That is sound because the second section names the same key
    // (1, 1), which updates this definition in place instead of making another.
    SpaceEvent *d = Event(0);
    ASSERT_EQ(d->StartConditions.GetSize(), 3);
    ASSERT_EQ(d->SuccessConditions.GetSize(), 1);
    EXPECT_EQ(Start(d, 0)->SourceFlag, L">=");
    EXPECT_EQ(Start(d, 0)->SourceAttrID, 3);
    EXPECT_EQ(Start(d, 0)->SourceValue, 10);
    EXPECT_EQ(Start(d, 1)->SourceFlag, L"<"); // default comparison
    EXPECT_TRUE(d->Animations.IsEmpty());

    // Condition 1 is already in the start list, so its value goes from 10 to 11 and no second
    // condition is added. A negative Flag deletes from the list its positive value names: -1 with
    // Id 2 cuts the start list from condition 2 on, which takes condition 3 along, and -2 looks in
    // the success list.
    ApplyEvents(L"<Event Id='1' SubId='1'><Condition Flag='1' Id='1' SourceValue='11'/>"
                L"<Condition Flag='-1' Id='2'/><Condition Flag='-2' Id='9'/></Event>");
    ASSERT_EQ(d->StartConditions.GetSize(), 1); // from Id 2 to the end
    EXPECT_EQ(Start(d, 0)->SourceValue, 11);
    EXPECT_EQ(d->SuccessConditions.GetSize(), 1); // no Id 9: nothing changes
}

// A child is a condition and an action as far as its attributes make it either, whatever its
// name; the conditions and the actions each keep their document order.
TEST_F(ReaderFixture, ChildrenAreReadAsConditionsAndActionsInDocumentOrder) {
    // The first child has AnimationId 5 and also Flag 2 with Id 8, so it gives an action and a
    // success condition. The third gives start condition 4 and action 6. The last, named Other,
    // still gives start condition 9. Five children thus become four conditions and three actions.
    ApplyEvents(L"<Event Id='1' SubId='1' SourceStyle='App'>"
                L"<Animation AnimationId='5' TargetStyle='Back' Method='ShowItem' Flag='2' Id='8'/>"
                L"<Condition Flag='1' Id='3' SourceValue='30'/>"
                L"<Condition Flag='1' Id='4' AnimationId='6' TargetStyle='NPC' Method='HideItem'/>"
                L"<Animation AnimationId='7' TargetStyle='Object' Method='LoadItem'/>"
                L"<Other Flag='1' Id='9' SourceValue='90'/></Event>");
    SpaceEvent *d = Event(0);
    auto conditionIds = [](const CPtrArray &list) {
        std::vector<int> ids;
        for (INT_PTR i = 0; i < list.GetSize(); ++i)
            ids.push_back(static_cast<EventCondition *>(list[i])->Id);
        return ids;
    };
    // Reads the definition's array afresh at each call, so the same lambda serves before and after
    // the second section.
    auto actionIds = [&] {
        std::vector<int> ids;
        for (INT_PTR i = 0; i < d->Animations.GetSize(); ++i)
            ids.push_back(Action(d, i)->AnimationId);
        return ids;
    };
    EXPECT_EQ(conditionIds(d->StartConditions), (std::vector<int>{3, 4, 9}));
    EXPECT_EQ(conditionIds(d->SuccessConditions), (std::vector<int>{8}));
    EXPECT_EQ(actionIds(), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(Start(d, 2)->SourceValue, 90);

    // Deleting children mixed with new ones: each list changes as its own children say.
    ApplyEvents(L"<Event Id='1' SubId='1'><Condition Flag='-1' Id='4'/>"
                L"<Animation AnimationId='6' TargetStyle=''/><Condition Flag='1' Id='10'/>"
                L"<Animation AnimationId='11' TargetStyle='Back' Method='ShowItem'/></Event>");
    // The two kinds of deletion differ. The condition delete cuts from its match to the end, so 3,
    // 4, 9 shrinks to 3 before 10 is appended. The action delete takes out the one action it
    // names, so 5, 6, 7 becomes 5, 7 and then gains 11.
    EXPECT_EQ(conditionIds(d->StartConditions), (std::vector<int>{3, 10}));
    EXPECT_EQ(actionIds(), (std::vector<int>{5, 7, 11}));
}

TEST_F(ReaderFixture, AnimationKeysAndDeletes) {
    // The third Animation has no AnimationId and so makes no action, in spite of its TargetStyle
    // and Method. That is why two actions are expected from three elements.
    ApplyEvents(
        L"<Event Id='7' SubId='1' SourceStyle='App'>"
        L"<Animation AnimationId='3' TargetStyle='Character' Method='LoadItem' SizeX='50' SkinLeft='4.8' "
        L"SelectType='true' TextureUrl=''/>"
        L"<Animation AnimationId='0' TargetStyle='Back' Method='ShowItem'/>"
        L"<Animation TargetStyle='Back' Method='NoKey'/></Event>");
    SpaceEvent *d = Event(0);
    ASSERT_EQ(d->Animations.GetSize(), 2);
    CSS_EventAnimation *a = Action(d, 0);
    EXPECT_EQ(a->TargetId, 7); // a new action aims at its event's Id
    EXPECT_EQ(a->Method, L"LoadItem");
    EXPECT_FLOAT_EQ(a->SizeX, 50.0f);
    // SizeY is not in the text, so this is the value a new action starts with. SizeX, given as 50,
    // is stored without touching it.
    EXPECT_FLOAT_EQ(a->SizeY, 100.0f);
    // 4.8 goes into an integer field and loses its fraction; rounding would have given 5.
    EXPECT_EQ(a->SkinLeft, 4);
    EXPECT_EQ(a->SelectType, 1);
    EXPECT_EQ(a->TextureAnimation, nullptr); // an empty TextureUrl loads nothing
    EXPECT_EQ(Action(d, 1)->AnimationId, 0);

    // AnimationId 0 is matched as -1, so it appends again; a TargetStyle with a Method updates.
    ApplyEvents(L"<Event Id='7' SubId='1'><Animation AnimationId='0' TargetStyle='Back' Method='ShowItem'/>"
                L"<Animation AnimationId='3' TargetStyle='NPC' TargetId='12'/></Event>");
    // Two actions were there. The one with AnimationId 0 was appended a second time, while the one
    // with AnimationId 3 was found and changed in its place at index 0, which makes three.
    ASSERT_EQ(d->Animations.GetSize(), 3);
    EXPECT_EQ(Action(d, 0)->TargetStyle.Word(), L"NPC");
    EXPECT_EQ(Action(d, 0)->TargetStyle.Kind(), ItemKind::NPC); // resolved as the record is read again
    EXPECT_EQ(Action(d, 0)->TargetId, 12);
    // The update named a TargetStyle but had no Method attribute, so the Method from the first
    // section stays.
    EXPECT_EQ(Action(d, 0)->Method, L"LoadItem");

    // An empty TargetStyle with a Method changes nothing; without or with an empty Method deletes.
    ApplyEvents(
        L"<Event Id='7' SubId='1'><Animation AnimationId='3' TargetStyle='' Method='LoadItem'/></Event>");
    EXPECT_EQ(d->Animations.GetSize(), 3);
    ApplyEvents(L"<Event Id='7' SubId='1'><Animation AnimationId='3' TargetStyle='' Method=''/></Event>");
    // The same element as before except that Method is now empty, and action 3 goes. The two
    // actions with AnimationId 0 remain.
    EXPECT_EQ(d->Animations.GetSize(), 2);
    ApplyEvents(L"<Event Id='7' SubId='1'><Animation AnimationId='9' TargetStyle=''/></Event>");
    // No action has AnimationId 9, so there is nothing to delete, and an element in the deleting
    // form does not make a new action either.
    EXPECT_EQ(d->Animations.GetSize(), 2);
}

// The attributes read before the action is known are stored into that action, whatever order they
// come in; those absent keep the action's values, and an action with neither TargetStyle nor
// Method is deleted.
TEST_F(ReaderFixture, ActionHeadAttributesUpdateTheirOwnActionInAnyOrder) {
    // In both actions AnimationId comes after most of the other attributes, so Method,
    // TargetStyle, TargetId, ParentId and Alias are read while it is not yet known which action
    // they belong to. They have to be held until the key is read, without one action's values
    // showing up in the other.
    ApplyEvents(L"<Event Id='7' SubId='1' SourceStyle='App'>"
                L"<Animation Method='LoadItem' TargetStyle='Character' TargetId='4' ParentId='5' Alias='a' "
                L"AnimationId='1' MainParam='m'/>"
                L"<Animation Method='ShowItem' TargetStyle='Back' TargetId='8' ParentId='9' Alias='b' "
                L"AnimationId='2'/></Event>");
    SpaceEvent *d = Event(0);
    ASSERT_EQ(d->Animations.GetSize(), 2);
    struct Want {
        const wchar_t *method, *style;
        int targetId, parentId;
        const wchar_t *alias, *mainParam;
    };
    // Compares all the fields named in Want, including those a section did not mention. A value
    // stored into the wrong field or the wrong action therefore fails here, not just a missing
    // update.
    auto expect = [&](INT_PTR i, const Want &w) {
        CSS_EventAnimation *a = Action(d, i);
        EXPECT_EQ(a->Method, w.method) << i;
        EXPECT_EQ(a->TargetStyle.Word(), w.style) << i;
        EXPECT_EQ(a->TargetId, w.targetId) << i;
        EXPECT_EQ(a->ParentId, w.parentId) << i;
        EXPECT_EQ(a->Alias, w.alias) << i;
        EXPECT_EQ(a->MainParam, w.mainParam) << i;
    };
    expect(0, {L"LoadItem", L"Character", 4, 5, L"a", L"m"});
    expect(1, {L"ShowItem", L"Back", 8, 9, L"b", L""});

    // Out of order and partly absent: the second action alone changes, each field from its own name.
    ApplyEvents(L"<Event Id='7' SubId='1'><Animation AnimationId='2' Alias='c' TargetStyle='NPC' "
                L"ParentId='11'/></Event>");
    expect(0, {L"LoadItem", L"Character", 4, 5, L"a", L"m"});
    // Alias, TargetStyle and ParentId are replaced by c, NPC and 11. Method and TargetId were
    // absent and keep ShowItem and 8.
    expect(1, {L"ShowItem", L"NPC", 8, 11, L"c", L""});
    ApplyEvents(L"<Event Id='7' SubId='1'><Animation TargetId='12' Method='Hide' AnimationId='1' "
                L"TargetStyle='Back' MainParam=''/></Event>");
    // Absent and empty are different things here: MainParam was given as an empty string and
    // replaces m, while ParentId and Alias were not given and keep 5 and a.
    expect(0, {L"Hide", L"Back", 12, 5, L"a", L""});

    // An empty TargetStyle with no Method at all deletes, also after the other head attributes.
    ApplyEvents(L"<Event Id='7' SubId='1'><Animation TargetStyle='' TargetId='3' ParentId='3' Alias='x' "
                L"AnimationId='1'/></Event>");
    // Action 1 is gone, so action 2 has moved from index 1 to index 0.
    ASSERT_EQ(d->Animations.GetSize(), 1);
    // The TargetId, ParentId and Alias read for the deleted action must be dropped with it. If
    // they were stored into the action that took its place, 3, 3 and x would turn up here.
    expect(0, {L"ShowItem", L"NPC", 8, 11, L"c", L""});
}

TEST_F(ReaderFixture, NodeAnswersClearTheRequestAndQueueTheChosenItem) {
    // These settings show up in the queued transform further down. TransformX 10 comes out as
    // XPosition 5 with the XScale of 2, and ZActorPos takes 3, the third value of MapOffset.
    space.Render.XScale = 2.0f;
    space.Render.MapOffset = {1.0f, 2.0f, 3.0f};
    // The first answer has GetID 0, meaning that no item was chosen: it must end the request and
    // queue nothing. It also creates the definition and the action that the second answer refers
    // to by key alone.
    SetNodeRequestPending(space, true);
    ApplyEvents(
        L"<Event Id='4' SubId='2' SourceStyle='Character' SourceId='5' Flag='ON_KEYDOWN' ParentId='-1'>"
        L"<Animation AnimationId='6' TargetStyle='Character' Method='ActorLoad' GetID='0'/></Event>");
    EXPECT_FALSE(space.IsNodeRequestPending());
    EXPECT_TRUE(space.EventManager.OutgoingEvents.IsEmpty());

    // The first answer cleared the flag, so it is set again; otherwise the check after the second
    // answer would pass without that answer doing anything.
    SetNodeRequestPending(space, true);
    ApplyEvents(L"<Event Id='4' SubId='2'><Animation AnimationId='6' TargetStyle='Character' TransformX='10' "
                L"TransformY='4' TransformZ='5' SizeX='50' RotateY='90' GetID='12'/></Event>");
    EXPECT_FALSE(space.IsNodeRequestPending());
    ASSERT_EQ(space.EventManager.OutgoingEvents.GetSize(), 1);
    // The second section gives nothing of the event but its key, so the Character type, ParentId
    // -1 and ON_KEYDOWN in the queued event come from the definition stored by the first. The
    // definition's own SourceId is 5, but the event carries the chosen 12.
    auto *e = static_cast<FiredEvent *>(space.EventManager.OutgoingEvents[0]);
    EXPECT_EQ(e->ID, 4);
    EXPECT_EQ(e->SubID, 2);
    EXPECT_EQ(e->SourceType, L"Character");
    EXPECT_EQ(e->SourceID, 12); // the source kind is the target kind: the chosen item
    EXPECT_EQ(e->ParentId, -1);
    EXPECT_EQ(e->EventFlag, L"ON_KEYDOWN");
    EXPECT_EQ(e->Animation, 6);
    EXPECT_EQ(e->TargetNode, 12);
    EXPECT_EQ(e->AloneAnimation, 1);
    EXPECT_EQ(e->HasTransform, 1);
    EXPECT_FLOAT_EQ(e->Transform.XPosition, 5.0f);
    EXPECT_FLOAT_EQ(e->Transform.YPosition, 4.0f);
    EXPECT_FLOAT_EQ(e->Transform.ZPosition, 5.0f);
    EXPECT_FLOAT_EQ(e->Transform.XSize, 50.0f);
    EXPECT_FLOAT_EQ(e->Transform.YRotate, 90.0f);
    EXPECT_FLOAT_EQ(e->Transform.ZActorPos, 3.0f);
    EXPECT_EQ(e->SubID, 2);
}

TEST_F(ReaderFixture, FireEventEchoesAreParsedAsTheHostSentThem) {
    // expected counts for the cases with parsed set to true; for the others it is left empty and
    // never compared.
    struct Case {
        const wchar_t *text;
        bool parsed;
        FiredEvent expected;
    };
    FiredEvent plain;
    plain.ID = 3;
    plain.SubID = 1;
    plain.SourceType = L"Character";
    plain.SourceID = 2;
    plain.EventFlag = L"EVENT_COLLISION";
    plain.SensorID = 0; // absent integers read as 0
    // This event is expected with AloneAnimation 1 although its text says 'false', because it
    // carries a Tranform child. Within that child, YSize and XActorPos are the only attributes
    // given.
    FiredEvent withTransform = plain;
    withTransform.AloneAnimation = 1;
    withTransform.HasTransform = 1;
    withTransform.Transform = EventTransform{};
    withTransform.Transform.XSize = 0.0f; // absent sizes read as 0, not 100
    withTransform.Transform.YSize = 50.0f;
    withTransform.Transform.ZSize = 0.0f;
    withTransform.Transform.XActorPos = 1.5f;
    // The matching text has SelfEvent='TRUE' and FirstEvent='true'. Just FirstEvent is set here
    // and SelfEvent stays as in plain: the upper-case word does not count as true.
    FiredEvent flags = plain;
    flags.MainParam = L"it's <a>";
    flags.FirstEvent = 1;
    // The first text holds a second Event with ID 9, and the expected result is still the first
    // one. The last two name no event: one spells the key Id instead of ID, and the other has a
    // ResourceEvent section in front of the FireEvent.
    const Case cases[] = {
        {L"<FireEvent><Event ID='3' SubID='1' SourceType='Character' SourceID='2' "
         L"EventFlag='EVENT_COLLISION'/>"
         L"<Event ID='9' SubID='1' SourceType='App'/></FireEvent>",
         true, plain},
        {L"<FireEvent><Event ID='3' SubID='1' SourceType='Character' SourceID='2' "
         L"EventFlag='EVENT_COLLISION' "
         L"AloneAnimation='false'><Tranform YSize='50' XActorPos='1.5'/></Event></FireEvent>",
         true, withTransform},
        {L"<FireEvent><Event ID='3' SubID='1' SourceType='Character' SourceID='2' "
         L"EventFlag='EVENT_COLLISION' "
         L"MainParam='it&apos;s &lt;a&gt;' SelfEvent='TRUE' FirstEvent='true'/></FireEvent>",
         true, flags},
        {L"<FireEvent><Event Id='3' SourceType='App'/></FireEvent>", false, {}},
        {L"<ResourceEvent><Event Id='1' SubId='1'/></ResourceEvent><FireEvent><Event ID='3' "
         L"SourceType='App'/>"
         L"</FireEvent>",
         false,
         {}},
    };
    for (const Case &c : cases) {
        XmlReader reader;
        std::wstring message;
        ASSERT_EQ(reader.Load(L"<SpaceInfo>" + std::wstring(c.text) + L"</SpaceInfo>", message), 1)
            << message;
        FiredEvent got;
        EXPECT_EQ(CSS_Space::ParseFireEvent(reader, got), c.parsed) << c.text;
        // When parsing fails, the test makes no claim about what is left in got.
        if (c.parsed) {
            EXPECT_TRUE(got == c.expected) << c.text;
        }
    }
}

// The event a text names through its document, as the script entry reads it.
bool ParseDocument(const std::wstring &text, FiredEvent &event) {
    XmlReader reader;
    std::wstring message;
    // These have to be EXPECT checks: a fatal ASSERT expands to a plain return, which googletest
    // allows only in functions returning void, and this one returns bool.
    EXPECT_EQ(reader.Load(text, message), 1) << message;
    EXPECT_EQ(message, L"SUCCESS!");
    return reader.HasDocument() && CSS_Space::ParseFireEvent(reader, event);
}

// Reads `text` with the direct reader into `direct` and checks that the document reader reads the
// same event.
void ExpectReadersAgree(const std::wstring &text, FiredEvent &direct) {
    // Failure messages are written to a narrow stream, so the wide text is turned into UTF-8 for
    // them.
    const std::string shown = sc::WideToUtf8(text);
    FireEventText echo;
    ASSERT_TRUE(echo.Read(text)) << shown;
    FiredEvent fromDocument;
    ASSERT_TRUE(ParseDocument(text, fromDocument)) << shown;
    ASSERT_TRUE(echo.Parse(direct)) << shown;
    EXPECT_TRUE(direct == fromDocument) << shown;
}

TEST(FireEventText, EchoesOfTheWrittenShapeReadAsTheirDocument) {
    // Ends inside the open Event tag, after a space, so every text built on it has to add further
    // attributes or close the tag.
    const std::wstring head = L"<FireEvent><Event ID='3' SubID='1' SourceType='Character' SourceID='2' ";
    struct Case {
        std::wstring text;
        bool direct; // read without a document
    };
    // direct says which reader takes the text, not whether it names an event: the entries without
    // an ID are read directly and yield none. The five named entities, either kind of quote and
    // unknown attribute names are accepted. Number references, other entities, a repeated
    // attribute, Id beside ID, a second Event and blanks in unusual places are all refused, which
    // sends the text to the document reader. The first two entries are read again by index after
    // the loop.
    const Case cases[] = {
        {head + L"SourceSpecies='Hero' SourceAlias='it&apos;s' ParentId='-1' EventFlag='EVENT_COLLISION' "
                L"MainParam='&lt;a&gt; &amp; &quot;b&quot;' SubParam='' Animation='6' TargetNode='12' "
                L"AloneAnimation='false' SelfEvent='true' FirstEvent='true' Delta='40' SensorType='Object' "
                L"SensorID='7'></Event></FireEvent>",
         true},
        {head + L"EventFlag='ON_KEYDOWN'><Tranform XPosition='1.500000' YPosition='-2' ZSize='50.25' "
                L"XActorPos='1e3'></Tranform></Event></FireEvent>",
         true},
        {head + L"FirstEvent=\"true\" MainParam=\"Zo\u00eb's > 2 \u2713 \U0001D11E\" "
                L"SubParam=\"a\"/></FireEvent>",
         true},
        {L"<FireEvent><Event ID='3'><Tranform/></Event></FireEvent>", true},
        {L"<FireEvent><Event ID=' 12abc' SubID='x' Delta='-0x10' SelfEvent='True' "
         L"SensorID='+5'/></FireEvent>",
         true},
        {L"<FireEvent><Event ID='3' FirstEvent='&#116;rue'/></FireEvent>", false},
        {L"<FireEvent><Event ID='4' Animation='" + std::wstring(80, L'9') +
             L"' Delta='00000000000000000000000000000"
             L"000000000000000000000000000000000000000000000000042'/></FireEvent>",
         true},
        {L"<FireEvent><Event SubID='1' SourceType='App'/></FireEvent>", true}, // no ID: names no event
        {L"<FireEvent><Event/></FireEvent>", true},
        {L"<FireEvent><Event ID='3' Ic='1' Ad='2'><Tranform Id='2' XSize='5'/></Event></FireEvent>", true},
        // Every other text is left to the document reader.
        {L"<FireEvent><Event Id='3' ID='3' SourceType='App'/></FireEvent>", false},
        {L"<FireEvent><Event ID='3' SourceType='App' Id='3'/></FireEvent>", false},
        {head + L"/><Event ID='9'/></FireEvent>", false},
        {head + L"/></FireEvent>\n", false},
        {L" " + head + L"/></FireEvent>", false},
        {head + L"MainParam='a\tb'/></FireEvent>", false},
        {head + L"MainParam='&#65;'/></FireEvent>", false},
        {head + L"SubID='2'/></FireEvent>", false},
        {L"<FireEvent><Event ID = '3'/></FireEvent>", false},
        {L"<FireEvent><Event ID='3' /></FireEvent>", false},
        {L"<FireEvent><Event ID='3'SubID='1'/></FireEvent>", false},
        {L"<FireEvent><Event ID='3'><Tranform/><Tranform XSize='5'/></Event></FireEvent>", false},
        {L"<FireEvent><Event ID='3'><Other XSize='5'/></Event></FireEvent>", false},
        {L"<FireEvent><Event ID='3'> </Event></FireEvent>", false},
        {L"<FireEvent Kind='x'><Event ID='3'/></FireEvent>", false},
        {L"<FireEvent><Events ID='3'/></FireEvent>", false},
        {L"<FireEvent><Event ID='3' MainParam='&nbsp;'/></FireEvent>", false},
        {L"<FireEvent><Event ID='3' MainParam='a<b'/></FireEvent>", false},
        {L"<FireEvent><Event ID='3' MainParam='a/></FireEvent>", false},
        {L"<FireEvent><Event ID='3'/></FireEvent><FireEvent/>", false},
    };
    for (const Case &c : cases) {
        const std::string shown = sc::WideToUtf8(c.text);
        FireEventText echo;
        ASSERT_EQ(echo.Read(c.text), c.direct) << shown;
        // A refused text leaves nothing in echo to compare; that it was refused is the whole
        // check.
        if (!c.direct)
            continue;
        FiredEvent fromDocument, direct;
        const bool named = ParseDocument(c.text, fromDocument);
        // Both readers must agree on whether there is an event at all. For the entries without an
        // ID, named is false and Parse has to fail as well.
        EXPECT_EQ(echo.Parse(direct), named) << shown;
        // Checked also when neither reader found an event, so a failing Parse must leave the event
        // in the same state as the document reader does.
        EXPECT_TRUE(direct == fromDocument) << shown;
    }
    // The values arrive decoded and converted.
    FireEventText echo;
    ASSERT_TRUE(echo.Read(cases[0].text));
    FiredEvent e;
    ASSERT_TRUE(echo.Parse(e));
    EXPECT_EQ(e.MainParam, L"<a> & \"b\"");
    EXPECT_EQ(e.ParentId, -1);
    EXPECT_EQ(e.SensorType, L"Object");
    EXPECT_EQ(e.FirstEvent, 1);
    EXPECT_EQ(e.HasTransform, 0);
    // echo and e are used again on purpose of the check that follows: nothing of the first text
    // may be left, so HasTransform has to turn from 0 to 1 and the sizes must come from this text.
    ASSERT_TRUE(echo.Read(cases[1].text));
    ASSERT_TRUE(echo.Parse(e));
    EXPECT_EQ(e.HasTransform, 1);
    EXPECT_EQ(e.AloneAnimation, 1);
    EXPECT_FLOAT_EQ(e.Transform.XPosition, 1.5f);
    EXPECT_FLOAT_EQ(e.Transform.XActorPos, 1000.0f);
    // The Tranform gives ZSize but not XSize, and an absent size reads as 0.
    EXPECT_FLOAT_EQ(e.Transform.XSize, 0.0f);
}

// The reader walks names and values several characters at a time up to the '<' of the closing
// tag: a message cut anywhere is refused without a read past its end (each cut lies in a block of
// exactly its size), and names and values of every length, ending at every place in such a
// walk, read as their document reads them.
TEST(FireEventText, CutMessagesAreRefusedAndEveryLengthReadsAsItsDocument) {
    // Mixes what the walk has to stop at or pass over: a letter beyond ASCII, an entity, an
    // apostrophe within double quotes and the character 0x7f. The y after \x7f is not a hex digit,
    // so the escape ends before it.
    const std::wstring whole =
        L"<FireEvent><Event ID='3' SourceType='Obj\u00e9ct' MainParam='a&amp;b' "
        L"SubParam=\"it's\" SensorType='x\x7fy'><Tranform XSize='2.5'/></Event></FireEvent>";
    {
        FireEventText echo;
        // The uncut text must be accepted first; otherwise the refusals below would prove nothing
        // about the cuts.
        ASSERT_TRUE(echo.Read(whole));
    }
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        // The block has exactly cut characters and no terminator, so a read past the view also
        // leaves the allocation, where a memory checker can notice it. A cut of 0 still allocates
        // one character but passes an empty view.
        std::unique_ptr<wchar_t[]> block(new wchar_t[cut ? cut : 1]);
        std::copy(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut), block.get());
        FireEventText echo;
        EXPECT_FALSE(echo.Read(std::wstring_view(block.get(), cut))) << cut;
    }
    // Growing the value one character at a time moves its closing quote, and whatever follows,
    // through the positions of a walk that takes several characters at once.
    for (size_t length = 1; length <= 9; ++length) {
        const std::wstring value(length, L'v');
        // The run of v ends at a closing quote in the first text and at an entity in the second.
        // In the third, an unknown attribute name grows along with it, and the same letters stand
        // as SensorID, where both readers must make the same number of something that is not one.
        for (const std::wstring &text :
             {L"<FireEvent><Event ID='5' MainParam='" + value + L"' SubParam=''/></FireEvent>",
              L"<FireEvent><Event ID='5' SourceType=\"" + value + L"&lt;\"/></FireEvent>",
              L"<FireEvent><Event ID='5' " + std::wstring(length, L'Q') + L"='1' SensorID='" + value +
                  L"'/></FireEvent>"}) {
            FiredEvent direct;
            // Without this wrapper a fatal failure inside the helper would end the helper alone,
            // and the loop would go on with the next text.
            ASSERT_NO_FATAL_FAILURE(ExpectReadersAgree(text, direct));
        }
        // A control or a name character other than an ASCII letter, wherever it falls, is left
        // to the document reader.
        for (const std::wstring &text :
             {L"<FireEvent><Event ID='5' MainParam='" + value + L"\x1f'/></FireEvent>",
              L"<FireEvent><Event ID='5' Main" + std::wstring(length, L'P') + L"\u00e9='1'/></FireEvent>",
              L"<FireEvent><Event ID='5' Main" + std::wstring(length, L'P') + L"1='1'/></FireEvent>"}) {
            FireEventText echo;
            EXPECT_FALSE(echo.Read(text)) << sc::WideToUtf8(text);
        }
    }
}

TEST(FireEventText, TheEnginesOwnEchoesAreReadWithoutADocument) {
    // Declared before the space that holds a pointer to it, so it is destroyed after the space.
    eventtest::EchoHost host; // keeps each text sent
    CSS_Space space(&host, nullptr);
    FiredEvent plain;
    plain.ID = 7;
    plain.SubID = 2;
    plain.SourceType = L"App";
    plain.SourceID = 1;
    plain.EventFlag = L"ON_KEYDOWN";
    plain.MainParam = L"VK_SPACE";
    plain.Animation = -1;
    plain.TargetNode = -1;
    plain.FirstEvent = 1;
    // Puts the characters that need escaping, both kinds of quote included, and characters beyond
    // ASCII into the fields. U+1D11E takes two units where wchar_t has 16 bits, so a writer or
    // reader that treated them singly would show up here.
    FiredEvent awkward = plain;
    awkward.SourceType = L"Char'acter";
    awkward.EventFlag = L"<&>\"'";
    awkward.MainParam = L"Zo\u00eb \u2713 \U0001D11E";
    awkward.SubParam = L"a b";
    awkward.SensorType = L"Object";
    awkward.Delta = -40;
    FiredEvent moved = plain;
    moved.HasTransform = 1;
    moved.AloneAnimation = 1;
    // 1.5 and -250.125 are exact in binary and have few decimals, so writing them as text and
    // reading them back can be compared for equality at the end.
    moved.Transform.XPosition = 1.5f;
    moved.Transform.ZActorPos = -250.125f;
    // The order of this list fixes the message numbers used below: 0 is plain, 1 is awkward and 2
    // is moved.
    for (const FiredEvent *sent : {&plain, &awkward, &moved})
        space.SendFireEvent(sent);
    ASSERT_EQ(host.messages.size(), 3u);
    for (size_t i = 0; i < host.messages.size(); ++i) {
        const std::wstring &text = host.messages[i];
        FiredEvent direct;
        ASSERT_NO_FATAL_FAILURE(ExpectReadersAgree(text, direct));
        EXPECT_EQ(direct.SourceType, i == 1 ? awkward.SourceType : L"App");
        EXPECT_EQ(direct.EventFlag, i == 1 ? awkward.EventFlag : L"ON_KEYDOWN");
        EXPECT_EQ(direct.MainParam, i == 1 ? awkward.MainParam : L"VK_SPACE");
        EXPECT_EQ(direct.SelfEvent, 1); // the message says so
        EXPECT_EQ(direct.HasTransform, i == 2 ? 1 : 0);
    }
    FiredEvent back;
    FireEventText echo;
    ASSERT_TRUE(echo.Read(host.messages[2]));
    ASSERT_TRUE(echo.Parse(back));
    EXPECT_TRUE(back.Transform == moved.Transform);
}

TEST(FireEventText, TheScriptEntryQueuesAnEchoAsItsDocumentWould) {
    // Three definitions: one for the start, sub-event (4, 1) with action 1, and sub-event (4, 2)
    // with a StartTime of 100. The echoes below refer to the two of Id 4.
    const wchar_t kScript[] =
        L"<SpaceInfo><ResourceEvent>"
        L"<Event Id='2' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_START'/>"
        L"<Event Id='4' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN' MainParam='VK_SPACE'>"
        L"<Animation AnimationId='1' TargetStyle='App' Method='ToggleMyself'/></Event>"
        L"<Event Id='4' SubId='2' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN' StartTime='100'/>"
        L"</ResourceEvent></SpaceInfo>";
    // In order: sub-event 1, which has no delay; sub-event 2, whose StartTime of 100 puts it among
    // the timed events; SubID 0 with Animation 1 and a Tranform; an empty SourceType; and no ID at
    // all.
    const std::wstring echoes[] = {
        L"<FireEvent><Event ID='4' SubID='1' SourceType='App' SourceID='1' EventFlag='ON_KEYDOWN' "
        L"Delta='9' SensorType='S' SensorID='3' FirstEvent='true'></Event></FireEvent>",
        L"<FireEvent><Event ID='4' SubID='2' SourceType='App' SourceID='1' "
        L"EventFlag='ON_KEYDOWN'/></FireEvent>",
        L"<FireEvent><Event ID='4' SubID='0' SourceType='App' SourceID='1' EventFlag='ON_KEYDOWN' "
        L"Animation='1'><Tranform XPosition='3'/></Event></FireEvent>",
        L"<FireEvent><Event ID='4' SourceType='' EventFlag='ON_KEYDOWN'/></FireEvent>",
        L"<FireEvent><Event SourceType='App' EventFlag='ON_KEYDOWN'/></FireEvent>",
    };
    // The same text with a line end after it goes through its document.
    CSS_Space direct(nullptr, nullptr), document(nullptr, nullptr);
    // Both spaces get the same definitions, so a difference found later can only stem from the way
    // the echoes were read. Null is passed for the load result, which is not looked at here.
    for (CSS_Space *space : {&direct, &document})
        CSS_Space::ApplySpaceXml(nullptr, space, kScript);
    for (const std::wstring &text : echoes) {
        FireEventText echo;
        // Makes sure the text is one the direct reader accepts; if it were refused, both spaces
        // would go through the document and the comparison would say nothing.
        ASSERT_TRUE(echo.Read(text));
        short directLoad = -1, documentLoad = -1;
        EXPECT_EQ(CSS_Space::ApplySpaceXml(&directLoad, &direct, text), L"SUCCESS!");
        EXPECT_EQ(CSS_Space::ApplySpaceXml(&documentLoad, &document, text + L"\n"), L"SUCCESS!");
        EXPECT_EQ(directLoad, 1);
        EXPECT_EQ(documentLoad, 1);
        EXPECT_EQ(direct.ScriptText, text);
    }
    ASSERT_EQ(direct.Events.GetSize(), 3);
    ASSERT_EQ(direct.Events.GetSize(), document.Events.GetSize());
    // Takes its lists as auto, so the one lambda serves both the active and the timed events.
    // Equal sizes are asserted first because the loop indexes both lists with the same i.
    const auto same = [](const auto &got, const auto &expected) {
        ASSERT_EQ(got.GetSize(), expected.GetSize());
        for (INT_PTR i = 0; i < got.GetSize(); ++i) {
            auto *a = static_cast<const RunningEvent *>(got[i]);
            auto *b = static_cast<const RunningEvent *>(expected[i]);
            EXPECT_EQ(a->EventId, b->EventId);
            EXPECT_EQ(a->SubId, b->SubId);
            EXPECT_EQ(a->SourceType, b->SourceType);
            EXPECT_EQ(a->AnimationIndex, b->AnimationIndex);
            EXPECT_EQ(a->AloneAnimation, b->AloneAnimation);
            EXPECT_EQ(a->Delta, b->Delta);
            EXPECT_EQ(a->SensorType, b->SensorType);
            EXPECT_EQ(a->SensorId, b->SensorId);
            EXPECT_EQ(a->FirstEvent, b->FirstEvent);
            EXPECT_EQ(a->HasTransform, b->HasTransform);
            EXPECT_TRUE(a->Transform == b->Transform);
        }
    };
    same(direct.EventManager.ActiveEvents, document.EventManager.ActiveEvents);
    same(direct.EventManager.TimedEvents, document.EventManager.TimedEvents);
    // Two sub-events served at once, one delayed; the last two echoes name nothing that runs.
    EXPECT_EQ(direct.EventManager.ActiveEvents.GetSize(), 2);
    EXPECT_EQ(direct.EventManager.TimedEvents.GetSize(), 1);
}

TEST_F(ReaderFixture, TextureAnimationFilesAreReadAsUtf16) {
    sc::testing::ScratchFolder scratch;
    const std::filesystem::path dir = scratch.Enter("texanim");
    std::filesystem::create_directories(dir / "Resource" / "Sample" / "Texture");
    // Starts with the byte order mark U+FEFF. Of its two items one names an image that does not
    // exist and the other names no file at all.
    const std::u16string text = u"\uFEFF<TextureAnimation PositonX='1.5' PositonY='2' Size='50' Loop='true'>"
                                u"<TextureItem FileUrl='Texture\\Img\\missing.png'/><TextureItem/>"
                                u"</TextureAnimation>";
    const std::filesystem::path file = dir / "Resource" / "Sample" / "Texture" / "anim.xml";
    {
        // Binary mode keeps the stream from changing bytes that happen to look like line ends.
        // Each unit is written low byte first, so the mark goes out as FF FE and the file is
        // little-endian UTF-16.
        std::ofstream out(file, std::ios::binary);
        for (char16_t u : text) {
            out.put(static_cast<char>(u & 0xFF));
            out.put(static_cast<char>(u >> 8));
        }
    }
    const std::wstring path = L"Resource\\Sample\\Texture\\anim.xml";
    TextureAnimationData data;
    EXPECT_FALSE(space.LoadTextureAnimation(path, &data)); // no style yet
    EXPECT_TRUE(data.FileName.empty());
    SetStyleAlias(space, L"Sample");
    // The same file named outside the style's folder is not read.
    for (const std::wstring &outside :
         {file.wstring(), std::wstring(L"Resource\\Other\\..\\Sample\\Texture\\anim.xml"),
          std::wstring(L"Resource\\Sample\\..\\Sample\\Texture\\anim.xml")}) {
        // All three names lead to the file just written, yet they are refused: the full path, and
        // two that get there through "..". The file must not even be read, so data keeps its
        // initial values.
        EXPECT_FALSE(space.LoadTextureAnimation(outside, &data)) << sc::WideToUtf8(outside);
        EXPECT_TRUE(data.FileName.empty());
        EXPECT_FLOAT_EQ(data.PositonX, 0.0f);
    }
    // No image loads (the file is missing and this space has no device), so the action would
    // keep no texture animation; the file's settings are read all the same.
    EXPECT_FALSE(space.LoadTextureAnimation(path, &data));
    EXPECT_FLOAT_EQ(data.PositonX, 1.5f);
    EXPECT_FLOAT_EQ(data.PositonY, 2.0f);
    // The file gives Size as a percentage: 50 is stored as 0.5.
    EXPECT_FLOAT_EQ(data.Size, 0.5f);
    EXPECT_EQ(data.Loop, 1);
    EXPECT_EQ(data.FileName, path);
    EXPECT_FALSE(space.LoadTextureAnimation(L"Resource\\Sample\\Texture\\none.xml", &data));

    ApplyEvents(L"<Event Id='1' SubId='1' SourceStyle='App'><Animation AnimationId='1' TargetStyle='Back' "
                L"Method='LoadTextureAnimation' TextureUrl='" +
                path + L"'/></Event>");
    // The action itself stays and remembers its TextureUrl; it just has no texture animation,
    // because the load reported failure.
    EXPECT_EQ(Action(Event(0), 0)->TextureAnimation, nullptr);
    EXPECT_EQ(Action(Event(0), 0)->TextureUrl, path);
}

// Input of both writing tests. The condition Ids 7 and 4 are not positions, so their renumbering
// shows. The second condition and the second action leave most attributes out, so the written text
// reveals their defaults. Escaped quotes and angle brackets test both directions.
const wchar_t kEventsScript[] =
    L"<SpaceInfo><Resource StyleAlias='Sample'><Back Id='1' MapType='BSP_VER3' FileUrl='a.bsp'/></Resource>"
    L"<ResourceEvent>"
    L"<Event Id='3' SubId='1' SourceStyle='Character' SourceId='2' ParentId='-1' Flag='ON_KEYDOWN' "
    L"MainParam='it&apos;s' SubParam='a&lt;b' StartTime='120' LinkEvent='3' Radius='40'>"
    L"<Condition Flag='1' Id='7' SourceAttr='HP' SourceAttrID='1' SourceFlag='&lt;=' SourceValue='5' "
    L"TargetAttr='' TargetAttrID='-1' TargetFlag='NONE' TargetValue='-1'/>"
    L"<Condition Flag='2' Id='4' SourceFlag='=' SourceValue='1'/>"
    L"<Animation AnimationId='2' Method='Say&apos;Hi' TargetStyle='Dialog' TargetId='4' ParentId='3' "
    L"ParamType='GetCurrentNode' ParamSource='ControllItem' MainParam='&quot;q&quot;' SubParam='s' "
    L"BoneAniParam='b' CharacterAniUrl='walk.ani' ObjectAniUrl='o.obj' TransformX='1.5' TransformY='2' "
    L"TransformZ='3' AttrID='2' AttrValue='-4' MediaUrl='m.wav' ParticleUrl='p.par' VariableId='5' "
    L"TargetType='NPC' SelectType='true' SkinLeft='1' SkinTop='2' SkinRight='3' SkinBottom='4'/>"
    L"<Animation AnimationId='-1' Method='ShowItem' TargetStyle='Back'/>"
    L"</Event>"
    L"<Event Id='9' SubId='2' SourceStyle='App' SourceId='-1' Flag='ON_START'/>"
    L"</ResourceEvent></SpaceInfo>";

TEST_F(ReaderFixture, EventsAreWrittenExactlyAfterTheGeneratedStartDefinitions) {
    short load = 0;
    CSS_Space::ApplySpaceXml(&load, &space, kEventsScript);
    const std::wstring script = Script();
    // The generated definition comes first and takes Id 10, one above the highest Id, 9.
    // Conditions are numbered from 1 within each list, so 7 and 4 both become 1. StartTime is held
    // as a whole number but written with six decimals, and the second action's TargetId 3 is its
    // event's Id. The spacing, such as the two blanks before TransformY, is part of the match.
    const std::wstring expected =
        L"<ResourceEvent>\r\n"
        L"<Event Id='10' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START' "
        L"ParamType='APP_VARIABLE'>\r\n<Animation Method='LoadItem' TargetStyle='Back' TargetId='1' "
        L"ParentId='-1' "
        L"Alias='' AnimationId='-1' MainParam='' SubParam=''>\r\n</Animation>\r\n</Event>\r\n"
        L"<Event Id='3' SubId='1' SourceStyle='Character' SourceId='2' ParentId='-1' Flag='ON_KEYDOWN' "
        L"MainParam='it&apos;s' SubParam='a&lt;b' StartTime='120.000000' LinkEvent='3' "
        L"Radius='40.000000'>\r\n"
        L"<Condition Flag='1' Id='1' SourceAttr='HP' SourceAttrID='1' SourceFlag='&lt;=' SourceValue='5' "
        L"TargetAttr='' TargetAttrID='-1' TargetFlag='NONE' TargetValue='-1'></Condition>\r\n"
        L"<Condition Flag='2' Id='1' SourceAttr='' SourceAttrID='-1' SourceFlag='=' SourceValue='1' "
        L"TargetAttr='' TargetAttrID='-1' TargetFlag='&lt;' TargetValue='-1'></Condition>\r\n"
        L"<Animation Method='Say&apos;Hi' TargetStyle='Dialog' TargetId='4' ParentId='3' AnimationId='2' "
        L"ParamType='GetCurrentNode' ParamSource='ControllItem' MainParam='&quot;q&quot;' SubParam='s' "
        L"BoneAniParam='b' CharacterAniUrl='walk.ani' ObjectAniUrl='o.obj' TransformX='1.500000'  "
        L"TransformY='2.000000' TransformZ='3.000000' AttrID='2' AttrValue='-4' MediaUrl='m.wav' "
        L"ParticleUrl='p.par' TextureUrl='' VariableId='5' TargetType='NPC' SelectType='true' SkinLeft='1' "
        L"SkinTop='2' SkinRight='3' SkinBottom='4'></Animation>"
        L"<Animation Method='ShowItem' TargetStyle='Back' TargetId='3' ParentId='-1' AnimationId='-1' "
        L"ParamType='' ParamSource='' MainParam='' SubParam='' BoneAniParam='' CharacterAniUrl='' "
        L"ObjectAniUrl='' TransformX='0.000000'  TransformY='0.000000' TransformZ='0.000000' AttrID='-1' "
        L"AttrValue='0' MediaUrl='' ParticleUrl='' TextureUrl='' VariableId='-1' TargetType='' SelectType='' "
        L"SkinLeft='0' SkinTop='0' SkinRight='0' SkinBottom='0'></Animation>"
        L"</Event>"
        L"<Event Id='9' SubId='2' SourceStyle='App' SourceId='-1' ParentId='0' Flag='ON_START' MainParam='' "
        L"SubParam='' StartTime='0.000000' LinkEvent='0' Radius='-1.000000'>\r\n</Event>"
        L"</ResourceEvent>\r\n";
    // Searches for the section within the script, so the text around it may change without failing
    // this test.
    EXPECT_NE(script.find(expected), std::wstring::npos) << std::string(script.begin(), script.end());
}

TEST_F(ReaderFixture, WrittenEventsReadBackIntoTheSameScript) {
    short load = 0;
    CSS_Space::ApplySpaceXml(&load, &space, kEventsScript);
    const std::wstring first = Script();

    // A second, empty space, so whatever it holds after reading can only have come from the
    // written script.
    CSS_Space copy{nullptr, nullptr};
    CSS_Space::ApplySpaceXml(&load, &copy, first);
    ASSERT_EQ(load, 1);
    std::wstring second;
    CSS_Space::BuildSpaceScript(&copy, second);
    // The copy also holds the first script's generated definition (Id 10), so its own
    // generated one takes Id 11; everything else reads back as it was written.
    ASSERT_EQ(copy.Events.GetSize(), 3);
    // The first script wrote its generated definition ahead of the others, so it is read back as
    // element 0, as an ordinary definition.
    auto *generated = static_cast<SpaceEvent *>(copy.Events[0]);
    EXPECT_EQ(generated->Id, 10);
    EXPECT_EQ(generated->SourceId, -1);
    auto *d = static_cast<SpaceEvent *>(copy.Events[1]);
    EXPECT_EQ(d->MainParam, L"it's");
    EXPECT_EQ(d->StartTime, 120);
    ASSERT_EQ(d->Animations.GetSize(), 2);
    EXPECT_EQ(Action(d, 0)->Method, L"Say'Hi");
    EXPECT_EQ(Action(d, 0)->MainParam, L"\"q\"");
    EXPECT_EQ(Start(d, 0)->Id, 1); // renumbered by position
    const size_t from = first.find(L"<Event Id='3'");
    const size_t to = first.find(L"</ResourceEvent>");
    // Guards the substr below, which would throw if from were npos.
    ASSERT_NE(from, std::wstring::npos);
    // The compared piece starts at the event with Id 3 and so leaves out the generated
    // definitions, which differ between the two scripts. From there to the end of the section, the
    // second script must repeat the first character by character.
    EXPECT_NE(second.find(first.substr(from, to - from)), std::wstring::npos);
}

} // namespace
