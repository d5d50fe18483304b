/*
 * Guards the two tables of script words, action methods and event flags, against edits that
 * compile but break their readers. The first tests check that names are unique, that lookups take
 * whole names only, and that a row's position equals its enum number. ColumnsAgree then checks the
 * columns of one row against each other, and the last two tests compare the names under a trait
 * with lists written out here. A new row that carries a listed trait therefore needs its name
 * added to that list as well.
 */
#include "vocab/ActionMethods.h"
#include "vocab/EventFlags.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace {

using namespace sc::vocab;

TEST(VocabularyTest, EveryNameHasOneRow) {
    std::set<std::wstring_view> methods, flags;
    for (const ActionMethod &m : kActionMethods) {
        EXPECT_FALSE(m.name.empty());
        EXPECT_TRUE(methods.insert(m.name).second) << "two rows for a method";
        EXPECT_EQ(FindActionMethod(m.name), &m);
    }
    for (const EventFlagRow &f : kEventFlags) {
        EXPECT_TRUE(flags.insert(f.name).second) << "two rows for a flag";
        // FindEventFlag returns the first match from the top, so for a repeated name the later row
        // would get the earlier row's address.
        EXPECT_EQ(FindEventFlag(f.name), &f);
    }
}

TEST(VocabularyTest, LookupsMatchWholeNamesOnly) {
    // Near misses of ActorJumpUp: cut short, in lower case, with a trailing space and with a
    // letter too many.
    for (std::wstring_view name : {L"", L"ActorJump", L"actorjumpup", L"ActorJumpUp ", L"ActorJumpUpX"}) {
        EXPECT_EQ(FindActionMethod(name), nullptr);
        // With all bits asked for, only the failed name lookup can make this false.
        EXPECT_FALSE(MethodHas(name, ~0u));
        EXPECT_EQ(AxisOf(name), MethodAxis::None);
        EXPECT_EQ(RunnerOf(name), MethodRunner::None);
    }
    EXPECT_EQ(FindEventFlag(L"EVENT_ACTOR_JUMP"), nullptr);
    // EVENT_SHOW is a flag, but its lower-case form is not, since names match in their case.
    EXPECT_FALSE(FlagHas(L"event_show", ~0u));
    EXPECT_TRUE(MethodHas(L"ActorJumpUp", kJumpUp));
    EXPECT_FALSE(MethodHas(L"ActorJumpDown", kJumpUp));
    EXPECT_TRUE(FlagHas(L"ON_MOUSEMOVE_WHEEL_UP", kMouseMove));
    EXPECT_FALSE(FlagHas(L"ON_KEYDOWN", kMouseMove));
    for (std::wstring_view name : {L"", L"ON_STAR", L"on_start", L"ON_START ", L"EVENT_NONE"})
        EXPECT_EQ(FlagOf(name), EventFlag::None);
    EXPECT_STREQ(FlagWord(EventFlag::None), L"");
}

// Row i holds method i, and name and enum map to each other.
TEST(VocabularyTest, MethodEnumFollowsRows) {
    int i = 0;
    for (const ActionMethod &m : kActionMethods) {
        SCOPED_TRACE(std::wstring(m.name));
        // Counting from 0 also shows that the enum has no gap among the rows; a value added
        // without its row in the same place shifts the rows after it and fails here.
        EXPECT_EQ(static_cast<int>(m.method), i++);
        EXPECT_EQ(MethodOf(m.name), m.method);
    }
    for (std::wstring_view name : {L"", L"actorload", L"ActorLoad ", L"ActorLoa"})
        EXPECT_EQ(MethodOf(name), Method::None);
    // The name is spelled with a single c in "Sucess". It is the word itself that is matched, so
    // correcting the spelling in the table would stop this text from resolving.
    EXPECT_EQ(MethodOf(L"SetAttributeOnSucess"), Method::SetAttributeOnSucess);
}

// Row i holds enum value i, and word and enum map to each other both ways.
TEST(VocabularyTest, FlagEnumFollowsRows) {
    int i = 0;
    for (const EventFlagRow &f : kEventFlags) {
        SCOPED_TRACE(std::wstring(f.name));
        EXPECT_EQ(static_cast<int>(f.flag), i++);
        EXPECT_EQ(FlagOf(f.name), f.flag);
        EXPECT_EQ(std::wstring_view(FlagWord(f.flag)), f.name);
    }
    // "FOWARD" is the spelling the table matches, although the enum value says Forward; scripts
    // that hold this word depend on it.
    EXPECT_EQ(FlagOf(L"EVENT_ACTOR_WALK_FOWARD"), EventFlag::ActorWalkForward);
    EXPECT_EQ(FlagOf(L"EVENT_LISTBOX_SELECTION_END_STRING"), EventFlag::ListBoxSelectionEnd);
}

// The columns agree with each other: a fault in one row shows as a broken rule here.
TEST(VocabularyTest, ColumnsAgree) {
    for (const ActionMethod &m : kActionMethods) {
        SCOPED_TRACE(std::wstring(m.name));
        // True when the method has at least one of the three traits, so a method that only turns
        // counts as a move too.
        const bool move = m.Has(kWalk | kTurn | kJump);
        // These three compare two truths, so they hold both ways: the runner without its trait
        // fails, and so does the trait without its runner.
        EXPECT_EQ(m.runner == MethodRunner::Move, move);
        EXPECT_EQ(m.runner == MethodRunner::Transform, m.Has(kTransform));
        EXPECT_EQ(m.runner == MethodRunner::Carry, m.Has(kCarry));
        EXPECT_EQ(m.axis != MethodAxis::None, m.Has(kTransform) || move);
        // Checked one way only, because a transform that is no turn may have the rotation axis as
        // well.
        if (m.Has(kTurn)) {
            EXPECT_EQ(m.axis, MethodAxis::Rotation);
        }
        if (m.Has(kWalk | kJump)) {
            EXPECT_EQ(m.axis, MethodAxis::Position);
        }
        if (m.Has(kJumpUp)) {
            EXPECT_TRUE(m.Has(kJump));
        }
        if (m.Has(kOnSuccess)) {
            EXPECT_TRUE(m.Has(kAttribute));
        }
        // Moves and acting on the current character belong to actors; transforms, searches and
        // loads to items.
        if (move || m.Has(kCurrentCharacter)) {
            EXPECT_TRUE(m.OfferedFor(kForActor));
        }
        // The mask matches on any one of its traits, so a method that only loads is held to this
        // as much as a transform.
        if (m.Has(kTransform | kSearched | kLoad | kDelete)) {
            EXPECT_TRUE(m.TakesCurrentNode());
        }
    }
    for (const EventFlagRow &f : kEventFlags) {
        SCOPED_TRACE(std::wstring(f.name));
        // Every flag is raised for exactly one of: the space, an item, a click on an item, a control.
        EXPECT_EQ(f.Has(kGlobalEvent) + f.Has(kActorEvent) + f.Has(kClickEvent) + f.Has(kControlEvent), 1);
        // The reverse does not hold: EV_ACTOR_TOUCHCLUSTERPORTAL is an actor event with none of
        // these three traits.
        if (f.Has(kReraised | kCarryEvent | kMoveEvent)) {
            EXPECT_TRUE(f.Has(kActorEvent));
        }
        // Turns are move events that place nothing, so this too runs one way only.
        if (f.Has(kPlaceEvent)) {
            EXPECT_TRUE(f.Has(kMoveEvent));
        }
        // ON_START and ON_KEYDOWN are global without being mouse moves.
        if (f.Has(kMouseMove)) {
            EXPECT_TRUE(f.Has(kGlobalEvent));
        }
    }
}

// The sets the engine sorts by, as it has always sorted them.
TEST(VocabularyTest, TraitsHoldTheirMethods) {
    // The trait may join several bits: the kWalk | kJump case expects the methods that have either
    // one. A method can stand in several cases, as SetItemPos does under both kTransform and
    // kSearched.
    struct Case {
        std::uint32_t trait;
        std::set<std::wstring_view> methods;
    } cases[] = {
        {kLoad, {L"LoadItem", L"ActorLoad"}},
        {kDelete, {L"DeleteItem", L"ActorDelete"}},
        {kTransform,
         {L"SetItemPos", L"ChangeItemPos", L"SetItemRotate", L"ChangeItemRotate", L"SetItemSize",
          L"ChangeItemSize"}},
        {kSearched,
         {L"SetItemPos", L"ChangeItemPos", L"SetItemRotate", L"ChangeItemRotate", L"SetItemSize",
          L"ChangeItemSize", L"LoadItemAnimation", L"ShowItem", L"HideItem", L"SetAttribute",
          L"ChangeAttribute", L"SetAttributeOnSucess", L"ChangeAttributeOnSucess", L"DoAttack", L"DoDefense",
          L"ActorGetItem", L"ActorReleaseItem", L"ActorWearItem", L"ActorTakeoffItem"}},
        {kCurrentCharacter,
         {L"ActorTurnLeft", L"ActorTurnRight", L"ActorTurnUp", L"ActorTurnDown", L"ActorWalkForward",
          L"ActorWalkBack", L"ActorWalkLeft", L"ActorWalkRight", L"ActorDelete", L"SetAttribute",
          L"ChangeAttribute", L"SetAttributeOnSucess", L"ChangeAttributeOnSucess", L"DoAttack", L"DoDefense",
          L"ActorJumpUp", L"ActorJumpDown"}},
        {kWalk | kJump,
         {L"ActorWalkForward", L"ActorWalkBack", L"ActorWalkLeft", L"ActorWalkRight", L"ActorJumpUp",
          L"ActorJumpDown"}},
    };
    for (const Case &c : cases) {
        // Gathered from the table and compared whole, so a missing name and an extra one both
        // fail. Being sets, they ignore the order of the rows.
        std::set<std::wstring_view> found;
        for (const ActionMethod &m : kActionMethods)
            if (m.Has(c.trait))
                found.insert(m.name);
        EXPECT_EQ(found, c.methods) << c.trait;
    }
}

// kActorEvent and kReraised are too long to list by name, so they are checked by count at the end.
TEST(VocabularyTest, FlagTraitsHoldTheirFlags) {
    struct Case {
        std::uint32_t trait;
        std::set<std::wstring_view> flags;
    } cases[] = {
        {kMoveEvent,
         {L"EVENT_ACTOR_WALK_FOWARD", L"EVENT_ACTOR_WALK_BACK", L"EVENT_ACTOR_TURN_RIGHT",
          L"EVENT_ACTOR_TURN_LEFT", L"EVENT_ACTOR_TURN_UP", L"EVENT_ACTOR_TURN_DOWN", L"EVENT_ACTOR_JUMP_UP",
          L"EVENT_ACTOR_JUMP_DOWN"}},
        {kPlaceEvent,
         {L"EVENT_ACTOR_WALK_FOWARD", L"EVENT_ACTOR_WALK_BACK", L"EVENT_ACTOR_JUMP_UP",
          L"EVENT_ACTOR_JUMP_DOWN"}},
        {kCarryEvent,
         {L"EVENT_ACTOR_GET_ITEM", L"EVENT_ACTOR_RELEASE_ITEM", L"EVENT_ACTOR_WEAR_ITEM",
          L"EVENT_ACTOR_TAKEOFF_ITEM"}},
        {kGlobalEvent,
         {L"ON_START", L"ON_KEYDOWN", L"ON_MOUSEMOVE_LEFT", L"ON_MOUSEMOVE_RIGHT", L"ON_MOUSEMOVE_UP",
          L"ON_MOUSEMOVE_DOWN", L"ON_MOUSEMOVE_WHEEL_UP", L"ON_MOUSEMOVE_WHEEL_DOWN"}},
        {kClickEvent,
         {L"EVENT_LBUTTONDBLCLK", L"EVENT_LBUTTONDOWN", L"EVENT_LBUTTONUP", L"EVENT_RBUTTONDBLCLK",
          L"EVENT_RBUTTONDOWN", L"EVENT_RBUTTONUP"}},
        {kControlEvent,
         {L"EVENT_BUTTON_CLICKED", L"EVENT_CHECKBOX_CHANGED_STRING", L"EVENT_RADIOBUTTON_CHANGED_STRING",
          L"EVENT_SLIDER_VALUE_CHANGED_STRING", L"EVENT_COMBOBOX_SELECTION_CHANGED_STRING",
          L"EVENT_EDITBOX_STRING_STRING", L"EVENT_EDITBOX_CHANGE_STRING", L"EVENT_LISTBOX_ITEM_DBLCLK_STRING",
          L"EVENT_LISTBOX_SELECTION_STRING", L"EVENT_LISTBOX_SELECTION_END_STRING"}},
    };
    for (const Case &c : cases) {
        std::set<std::wstring_view> found;
        for (const EventFlagRow &f : kEventFlags)
            if (f.Has(c.trait))
                found.insert(f.name);
        EXPECT_EQ(found, c.flags) << c.trait;
    }
    // Has gives a bool, which adds as 0 or 1, so the sums are the numbers of rows with the trait.
    int actor = 0, reraised = 0;
    for (const EventFlagRow &f : kEventFlags) {
        actor += f.Has(kActorEvent);
        reraised += f.Has(kReraised);
    }
    // The two counts differ by one, the cluster portal flag, which the last check names. Adding an
    // item event changes both numbers.
    EXPECT_EQ(actor, 31);
    EXPECT_EQ(reraised, 30);
    EXPECT_FALSE(FlagHas(L"EV_ACTOR_TOUCHCLUSTERPORTAL", kReraised));
}

} // namespace
