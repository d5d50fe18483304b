// The action editor opened from the event panel over a recording engine: the messages of Set,
// the chain of Actions, the command and parameter rules and the variables.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "DialogFixture.h"
#include "TestSupport.h"
#include "ResourcePicker.h"
#include "SpaceProjectFile.h"
#include "base/strings.h"

using sc::vocab::ItemKind;

using namespace rw;

namespace {

// Looks for a fragment anywhere in a message, so a test can pin a few attributes and leave the
// rest open. Where the position matters, the tests compare from the start of the text instead.
bool Has(const std::wstring &text, const std::wstring &part) {
    return text.find(part) != std::wstring::npos;
}

// pugixml reads narrow text here, so the wide message is turned into UTF-8 first. The parse result
// converts to true only when the whole text was read without an error; a tag left open or closed
// in the wrong order gives false.
bool Parses(const std::wstring &xml) {
    pugi::xml_document doc;
    return static_cast<bool>(doc.load_string(sc::WideToUtf8(xml).c_str()));
}

// Drives the editor through its widgets, as a user would, and reads the outcome in three places:
// the working Action held by the editor, the XML messages collected in engine_.resets and the
// message boxes collected in messages_. The helpers take control ids, so a test names a control by
// the number it has in the dialog.
class EffectTest : public DialogFixture {
protected:
    // The base set-up has to run first because every later line uses dlg_. The space starts with
    // an empty SpaceInfo document and one Back item, which is what the first Animation of a new
    // ON_START event targets.
    void SetUp() override {
        DialogFixture::SetUp();
        dlg_->StyleAlias = L"S";
        dlg_->View().ScriptText = L"<SpaceInfo></SpaceInfo>";
        AddSpaceItem(ItemKind::Back, 1, 0, 0);
        dlg_->FillEventList(-1);
        // Cleared last, so that messages caused by building the space are not counted; the tests
        // take resets[0] as the first message of their own Set.
        engine_.resets.clear();
    }
    // The picker hook is set through a free function and not through the dialog, so it would
    // outlive the test that set it and answer for the next one. It is taken out before the base
    // class tears down.
    void TearDown() override {
        SetResourcePickerHook(nullptr);
        DialogFixture::TearDown();
    }
    CEffectDlg &Editor() { return dlg_->ActionEditor(); }
    QListWidget *List(int id) { return Editor().ControlAs<QListWidget>(id); }
    QComboBox *Combo(int id) { return Editor().ControlAs<QComboBox>(id); }
    QLineEdit *Edit(int id) { return Editor().ControlAs<QLineEdit>(id); }
    // Setting the current item from code does not raise itemClicked, so the signal is emitted by
    // hand to reach the click handler. With equal rows the first one found is taken. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    void Choose(QListWidget *list, const QString &text) {
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->setCurrentItem(found[0]);
        emit list->itemClicked(found[0]);
    }
    // Qt raises activated for a choice by the user and not for setCurrentIndex, hence the explicit
    // emit after the index is set. The index comes first because a handler may read the combo's
    // current text.
    void Choose(QComboBox *combo, const QString &text) {
        const int i = combo->findText(text, Qt::MatchExactly);
        ASSERT_GE(i, 0) << text.toStdString();
        combo->setCurrentIndex(i);
        emit combo->activated(i);
    }
    // click() runs the connected handlers before it returns and does nothing on a disabled button.
    // A test that expects a modal dialog must therefore queue its answer before the press.
    void Press(int id) { Editor().ControlAs<QAbstractButton>(id)->click(); }
    // Chooses an event name in the main window's list and presses "Action".
    void OpenEvent(const QString &name) {
        auto *list = dlg_->ControlAs<QListWidget>(IDC_EVENT_LIST);
        for (int i = 0; i < list->count(); ++i) {
            QString text = list->item(i)->text();
            // A name that already has an Action is listed in brackets. With both brackets removed,
            // the same plain name finds the row before and after a Set: "[ON_START]" and
            // "ON_START" both match ON_START.
            text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            if (text == name)
                list->setCurrentRow(i);
        }
        // The press acts on the current row, so the row must be selected before it.
        dlg_->ControlAs<QAbstractButton>(IDC_ACTION_BUTTON)->click();
    }
    QStringList Rows(QListWidget *list) {
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        return rows;
    }
    // The species is used as the alias too, so a Character added as "Hero" is listed as "Hero [
    // Hero ]". The returned pointer is only borrowed; the dialog's item list owns the record.
    ItemRecord *AddCharacter(int id, const wchar_t *species) {
        ItemRecord *item = AddSpaceItem(ItemKind::Character, id, 10, 10, species);
        dlg_->SetItemAlias(*item, species);
        return item;
    }
};

// Compared with the very start of a message, so the order of the attributes, the six decimals and
// the CRLF line ends all count. LinkEvent equals the event's own Id, 1, and the Radius of -1 is
// the value of an event whose distance was not edited.
const wchar_t kStartHead[] =
    L"<SpaceInfo>\r\n<ResourceEvent>\r\n<Event Id='1' SubId='1' SourceStyle='App' SourceId='1' ParentId='-1' "
    L"Flag='ON_START' StartTime='0.000000' LinkEvent='1' MainParam='' SubParam='' Radius='-1.000000'>\r\n";
// Written between the Event tag and its first Animation even when the user added no condition: one
// line with Flag -1 and one with Flag -2. Conditions added by the user carry the Flags 1 and 2
// instead.
const wchar_t kClosingConditions[] =
    L"<Condition Flag='-1' Id='1' SourceAttr='' SourceAttrID='0' SourceFlag='' SourceValue='0' TargetAttr='' "
    L"TargetAttrID='0' TargetFlag='' TargetValue='0'></Condition>\r\n"
    L"<Condition Flag='-2' Id='1' SourceAttr='' SourceAttrID='0' SourceFlag='' SourceValue='0' TargetAttr='' "
    L"TargetAttrID='0' TargetFlag='' TargetValue='0'></Condition>\r\n";

} // namespace

// Follows one new event from the list through the editor to the engine and back to the main
// window. Set sends one message for each Action and then a cut, whose SubId is the negative of the
// first number after the chain.
TEST_F(EffectTest, ANewStartEventIsSetAsOneActionAndItsCut) {
    OpenEvent(QStringLiteral("ON_START"));
    ASSERT_TRUE(Editor().isVisible());
    SaveShot(Editor(), QStringLiteral("action.png"));
    EXPECT_EQ(Editor().windowTitle(), QStringLiteral("Action [ON_START]"));
    EXPECT_EQ(Editor().ControlAs<QLabel>(1192)->text(), QStringLiteral("App"));
    EXPECT_FALSE(dlg_->Control(IDC_EXECUTE)->isEnabled());
    EXPECT_FALSE(dlg_->Control(IDC_RESOURCE_BUTTON)->isEnabled());
    ASSERT_NE(Editor().Working(), nullptr);
    // A new Action is not empty: it opens with one Animation that already has a target and a
    // command, so Set can be pressed at once.
    ASSERT_EQ(std::ssize(Editor().Working()->Animations), 1);
    EXPECT_EQ(Editor().Working()->Animations[0]->TargetStyle.Word(), L"Back");
    EXPECT_EQ(Editor().Working()->Animations[0]->Method, L"LoadItemAnimation");
    // The command list depends on the kind of the target: 20 rows for the Back, while the tests
    // below find 29 for a Character and 12 for a button control.
    EXPECT_EQ(List(1016)->count(), 20);
    EXPECT_EQ(Rows(List(1287)), QStringList{QStringLiteral("Action 1")});
    // The event is not in the document yet: its own line ends the NextAction list, selected.
    EXPECT_EQ(List(1215)->currentItem()->text(),
              QStringLiteral("[App] Item1 (ON_START)").replace("Item1", ""));
    Press(1075);
    // Two messages for a chain of one Action: the Action itself and the cut.
    ASSERT_EQ(engine_.resets.size(), 2u);
    const std::wstring &first = engine_.resets[0];
    // rfind with position 0 can match only at the very beginning, so a result of 0 means "starts
    // with". The text stops after TargetStyle, which leaves the Animation's further attributes
    // free.
    EXPECT_EQ(first.rfind(std::wstring(kStartHead) + kClosingConditions +
                              L"<Animation Method='LoadItemAnimation' "
                              L"TargetStyle='Back' ",
                          0),
              0u)
        << sc::WideToUtf8(first);
    EXPECT_TRUE(Has(first, L"AnimationId='1' ParamType='GetCurrentNode'"));
    // With no variables the cluster is still written, holding a single placeholder with Id -1 and
    // empty texts.
    EXPECT_TRUE(Has(first, L"</Event>\r\n</ResourceEvent>\r\n<VariableCluster>\r\n<Variable Id='-1' Alias='' "
                           L"SourceId='-1' ParentId='-1' TargetType='' Species='' AniUrl=''></Variable>"
                           L"</VariableCluster></SpaceInfo>\r\n"));
    // The chain has one Action, so the cut carries SubId -2, which is -(1 + 1). Its Flag and
    // SourceStyle are empty and its LinkEvent is -1.
    EXPECT_TRUE(Has(engine_.resets[1], L"<Event Id='1' SubId='-2' SourceStyle='' SourceId='-1' ParentId='-1' "
                                       L"Flag='' StartTime='0.000000' LinkEvent='-1' "));
    for (const std::wstring &r : engine_.resets)
        EXPECT_TRUE(Parses(r));
    EXPECT_EQ(dlg_->ControlAs<QListWidget>(IDC_EVENT_LIST)->item(0)->text(), QStringLiteral("[ON_START]"));
    // The cut goes to the engine only; the stored list holds just the one real Action.
    ASSERT_EQ(std::ssize(dlg_->EventList), 1);
    EXPECT_TRUE(messages_.empty());
    // Close gives the main window its controls back and drops the working Action.
    Press(1077);
    EXPECT_FALSE(Editor().isVisible());
    EXPECT_TRUE(dlg_->Control(IDC_EXECUTE)->isEnabled());
    // Close leaves no working Action behind, unlike Cancel, which keeps it.
    EXPECT_EQ(Editor().Working(), nullptr);
}

TEST_F(EffectTest, KeyEventsNeedAKeyAndListTheirKey) {
    // Switched on first, so that the check after the refusal can tell whether the main window's
    // buttons were left as they were.
    dlg_->EnableControl(IDC_RESOURCE_BUTTON, true);
    OpenEvent(QStringLiteral("ON_KEYDOWN"));
    // With no key chosen the editor does not open; the refusal is one message, and the main window
    // stays in use.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], L"Select KeyValue!");
    EXPECT_FALSE(Editor().isVisible());
    EXPECT_TRUE(dlg_->Control(IDC_RESOURCE_BUTTON)->isEnabled());
    dlg_->SetComboSelection(IDC_KEY_COMBO, 1); // "A"
    dlg_->SetComboSelection(IDC_MODIFIER_COMBO, 1);
    OpenEvent(QStringLiteral("ON_KEYDOWN"));
    ASSERT_TRUE(Editor().isVisible());
    // Modifier row 1 is Alt. It is shown as "Alt+" before the key in this list, but the document
    // stores it apart from the key: MainParam='A' and SubParam='true'.
    EXPECT_EQ(List(1215)->currentItem()->text(), QStringLiteral("[App]  (ON_KEYDOWN : Alt+A)"));
    Press(1075);
    EXPECT_TRUE(Has(engine_.resets[0], L"Flag='ON_KEYDOWN' StartTime='0.000000' LinkEvent='1' MainParam='A' "
                                       L"SubParam='true'"));
    // The bracket follows the key combos.
    dlg_->FillEventList(-1);
    EXPECT_EQ(dlg_->ControlAs<QListWidget>(IDC_EVENT_LIST)->item(1)->text(), QStringLiteral("[ON_KEYDOWN]"));
    // The stored Action is for Alt+A. With the modifier off, the combos ask for plain A, which no
    // Action has, so the name loses its brackets although the Action is still stored.
    dlg_->SetComboSelection(IDC_MODIFIER_COMBO, 0);
    dlg_->OnSelchangeKey();
    EXPECT_EQ(dlg_->ControlAs<QListWidget>(IDC_EVENT_LIST)->item(1)->text(), QStringLiteral("ON_KEYDOWN"));
}

// Two checks stand before the editor opens: a row must be current, and an event of an item needs a
// selected item. The message count grows by one each time, which shows that each attempt stops at
// its first failed check.
TEST_F(EffectTest, NothingChosenOrNoObjectGivesItsMessage) {
    auto *list = dlg_->ControlAs<QListWidget>(IDC_EVENT_LIST);
    // Row -1 clears the current row, which leaves OnAction with no event name to work on.
    list->setCurrentRow(-1);
    dlg_->OnAction();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], L"Select a event before apply action!");
    // Lists the events of an item while nothing is selected in the space, so the name can be
    // chosen but has no source.
    dlg_->FillEventList(1);
    OpenEvent(QStringLiteral("EVENT_COLLISION"));
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[1], L"Select a object before apply action!");
    EXPECT_FALSE(Editor().isVisible());
}

// Starts from a stored chain with a gap, SubIds 1, 3 and 4, and checks that opening closes the gap
// and that removing an Action keeps the numbers consecutive.
TEST_F(EffectTest, AStoredChainOpensRenumberedAndRemovingSendsTheCut) {
    for (int sub : {1, 3, 4}) {
        auto *e = new EventRecord;
        e->Id = 5;
        e->SubId = sub;
        e->SourceStyle = L"App";
        e->SourceId = 1;
        e->Flag = L"ON_START";
        e->Animations.push_back(std::make_unique<AnimationRecord>());
        e->Animations[0]->TargetStyle = L"Back";
        // The list takes over the raw pointer and deletes the record later; the test must not.
        dlg_->EventList.emplace_back(e);
    }
    dlg_->FillEventList(-1);
    OpenEvent(QStringLiteral("ON_START"));
    EXPECT_EQ(Rows(List(1287)), (QStringList{QStringLiteral("Action 1"), QStringLiteral("Action 2"),
                                             QStringLiteral("Action 3")}));
    // The SubIds follow the position in the chain, not the stored numbers: 1, 3, 4 become 1, 2, 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Editor().Chain()[i]->SubId, i + 1);
    Press(1075); // the document now holds 1, 2, 3 and the old 4 is gone
    List(1287)->setCurrentRow(1);
    emit List(1287)->itemClicked(List(1287)->item(1));
    // CurrentAction counts from 0 while the rows are named from 1, so "Action 2" is index 1.
    EXPECT_EQ(Editor().CurrentAction(), 1);
    engine_.resets.clear();
    Press(1202); // remove Action 2 (Set runs first)
    EXPECT_EQ(Rows(List(1287)), (QStringList{QStringLiteral("Action 1"), QStringLiteral("Action 2")}));
    // Removing runs a Set of its own, so its messages are dropped here and only those of the next
    // Set are counted.
    engine_.resets.clear();
    Press(1075);
    // Two Actions are left, which gives SubIds 1 and 2 and then the cut with -(2 + 1) = -3. The
    // cut is what tells the engine that the former third Action is no longer part of the chain.
    ASSERT_EQ(engine_.resets.size(), 3u);
    EXPECT_TRUE(Has(engine_.resets[0], L"<Event Id='5' SubId='1' "));
    EXPECT_TRUE(Has(engine_.resets[1], L"<Event Id='5' SubId='2' "));
    EXPECT_TRUE(Has(engine_.resets[2], L"<Event Id='5' SubId='-3' "));
    // The former third Action must be gone from the document as well as from the messages.
    for (const auto &e : dlg_->EventList)
        EXPECT_LT(e->SubId, 3);
    // "+" on Action 1 of two adds Action 3.
    List(1287)->setCurrentRow(0);
    emit List(1287)->itemClicked(List(1287)->item(0));
    Press(1199);
    EXPECT_EQ(Rows(List(1287)).last(), QStringLiteral("Action 3"));
    // The new Action goes to the end of the chain although the first one was current, and it
    // becomes the current one: index 2 of three.
    EXPECT_EQ(Editor().CurrentAction(), 2);
}

// Goes through the rules that change what the user chose or typed before it is stored. The same
// Animation record is watched throughout, since each choice writes into it.
TEST_F(EffectTest, CommandsFollowTheirRules) {
    AddCharacter(2, L"Woman");
    OpenEvent(QStringLiteral("ON_START"));
    // A Character target: the table of Character commands.
    Choose(List(1025), QStringLiteral("Character"));
    EXPECT_EQ(List(1016)->count(), 29);
    AnimationRecord *a = Editor().Animation();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->TargetStyle.Word(), L"Character");
    Choose(List(1016), QStringLiteral("ActorTurnLeft"));
    EXPECT_EQ(a->Method, L"ActorTurnLeft");
    EXPECT_EQ(Editor().ControlAs<QLabel>(1279)->text(), QStringLiteral("Angle"));
    Edit(1203)->clear();
    // The keys arrive one at a time, so the field's handler sees "-" before any digit. For an
    // angle the sign is dropped, and both the field and the record end with 30.
    QTest::keyClicks(Edit(1203), QStringLiteral("-30"));
    EXPECT_EQ(Edit(1203)->text(), QStringLiteral("30"));
    EXPECT_EQ(a->MainParam, L"30");
    // A walk or jump step is kept as written, with its sign.
    for (const char *method : {"ActorWalkForward", "ActorWalkBack", "ActorJumpUp", "ActorJumpDown"}) {
        // Adds the command's name to a failure inside the loop, which would otherwise not tell
        // which of the four rounds failed.
        SCOPED_TRACE(method);
        Choose(List(1016), QString::fromLatin1(method));
        EXPECT_EQ(Editor().ControlAs<QLabel>(1279)->text(), QStringLiteral("Step"));
        Edit(1203)->clear();
        QTest::keyClicks(Edit(1203), QStringLiteral("-20"));
        EXPECT_EQ(Edit(1203)->text(), QStringLiteral("-20"));
        EXPECT_EQ(a->MainParam, L"-20");
    }
    Choose(List(1016), QStringLiteral("SetAttribute"));
    EXPECT_EQ(Editor().ControlAs<QLabel>(1276)->text(), QStringLiteral("AttrValue"));
    Edit(1248)->clear();
    // The value is stored as a whole number with the fraction cut off and not rounded: 12.9 gives
    // 12.
    QTest::keyClicks(Edit(1248), QStringLiteral("12.9"));
    EXPECT_EQ(a->AttrValue, 12);
    // "All Species" falls back to the first species for ShowItem.
    Choose(List(1016), QStringLiteral("ShowItem"));
    Choose(List(1251), QStringLiteral("ExplorerItem"));
    // The explorer list needs at least one species before the target lists are filled, because
    // "All Species" is replaced by the first entry. With only "Woman" in it, SubParam becomes
    // Woman.
    dlg_->ExplorerLists[1]->push_back(std::make_unique<ItemRecord>());
    dlg_->ExplorerLists[1]->back()->Alias = L"Woman";
    a->TargetType = L"Character";
    // The records were changed directly and not through the widgets, so the lists have to be
    // filled again to show them.
    Editor().FillTargetLists(-1);
    Choose(Combo(1246), QStringLiteral("All Species"));
    EXPECT_EQ(a->SubParam, L"Woman");
    // LoadItem takes ExplorerItem when SpaceItem is chosen.
    Choose(List(1016), QStringLiteral("LoadItem"));
    Choose(List(1251), QStringLiteral("SpaceItem"));
    // The record is checked and not the list: SpaceItem was clicked, but ExplorerItem is what gets
    // stored.
    EXPECT_EQ(a->ParamSource, L"ExplorerItem");
}

// Once LoadSpace is chosen, neither another Action nor another Animation can follow. Each attempt
// gives its own message and leaves the counts at one.
TEST_F(EffectTest, LoadSpaceEndsTheChain) {
    OpenEvent(QStringLiteral("ON_START"));
    Choose(List(1016), QStringLiteral("LoadSpace"));
    EXPECT_EQ(Editor().Animation()->Method, L"LoadSpace");
    EXPECT_TRUE(Editor().LoadSpaceFlag());
    Press(1199);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], L"Can't add 'Action' after 'LoadSpace'");
    EXPECT_EQ(List(1287)->count(), 1);
    Press(1196);
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[1], L"Can't add 'Animation' after 'LoadSpace'");
    EXPECT_EQ(std::ssize(Editor().Working()->Animations), 1);
}

// The event is raised by an item, so its first Animation is bound to that item: the target is
// filled in from the source and the lists that would change it are locked. Animations added later
// are free.
TEST_F(EffectTest, TheFirstAnimationOfAnActorEventActsOnTheSource) {
    ItemRecord *hero = AddCharacter(2, L"Woman");
    // The order matters: the selection gives the event its source, the panel shows it, and the
    // event list is filled for it before a name is chosen.
    dlg_->SetSelection(ItemKind::Character, hero, nullptr);
    dlg_->ShowItemPanel();
    dlg_->FillEventList(1);
    OpenEvent(QStringLiteral("EVENT_COLLISION"));
    ASSERT_TRUE(Editor().isVisible());
    EXPECT_EQ(Editor().ControlAs<QLabel>(1192)->text(), QStringLiteral("Character"));
    AnimationRecord *a = Editor().Animation();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->TargetStyle.Word(), L"Character");
    // 2 is the Id of the selected Character itself.
    EXPECT_EQ(a->TargetId, 2);
    EXPECT_EQ(a->ParamSource, L"ExplorerItem");
    EXPECT_FALSE(List(1025)->isEnabled());
    EXPECT_FALSE(List(1251)->isEnabled());
    Choose(List(1016), QStringLiteral("LoadItem"));
    // LoadItem is turned into LoadItemAnimation for this first Animation, which acts on an item
    // that is already there.
    EXPECT_EQ(a->Method, L"LoadItemAnimation");
    // The first Animation cannot be removed.
    Press(1196);
    ASSERT_EQ(std::ssize(Editor().Working()->Animations), 2);
    // Adding moved on to the new Animation, so the first one is selected again. Its removal is
    // refused without changing the count, while the second one can be removed.
    Editor().SetAnimationRow(0);
    Press(1197);
    EXPECT_EQ(std::ssize(Editor().Working()->Animations), 2);
    Editor().SetAnimationRow(1);
    EXPECT_TRUE(List(1025)->isEnabled());
    Press(1197);
    EXPECT_EQ(std::ssize(Editor().Working()->Animations), 1);
}

// An event raised by a control can have conditions in its success group but not in its start
// group. Both the working Action and the message are checked.
TEST_F(EffectTest, AControlsStartGroupTakesNoConditions) {
    ItemRecord *dialog = AddSpaceItem(ItemKind::Dialog, 3, 0, 0);
    auto *button = new CtrlRecord;
    button->Type = 2;
    button->Id = 6;
    button->Alias = L"OK";
    // The dialog item owns the control from here on; button stays usable as a borrowed pointer for
    // the selection.
    dialog->Ctrls.emplace_back(button);
    dlg_->SetSelection(ItemKind::Ctrl, dialog, button);
    dlg_->ShowItemPanel();
    dlg_->FillEventList(dlg_->GetSelectedKind());
    OpenEvent(QStringLiteral("EVENT_BUTTON_CLICKED"));
    ASSERT_TRUE(Editor().isVisible());
    EXPECT_EQ(Editor().ControlAs<QLabel>(1193)->text(), QStringLiteral("OK"));
    EXPECT_FALSE(Editor().Control(1273)->isEnabled());
    // The start group stays empty after the press, so nothing is added for a control's event.
    Press(1271);
    EXPECT_TRUE(Editor().Working()->StartConditions.empty());
    // The success group of a Back target takes them.
    Press(1272);
    EXPECT_EQ(std::ssize(Editor().Working()->SuccessConditions), 1);
    Press(1075);
    ASSERT_FALSE(engine_.resets.empty());
    // A control is found by two numbers: SourceId 6 is the button's own Id, and ParentId 3 is the
    // dialog that holds it.
    EXPECT_TRUE(
        Has(engine_.resets[0], L"SourceStyle='Ctrl' SourceId='6' ParentId='3' Flag='EVENT_BUTTON_CLICKED'"));
    EXPECT_TRUE(Has(engine_.resets[0], L"<Condition Flag='2' Id='1' "));
    // The quote directly before the 1 keeps this from matching the closing line with Flag='-1',
    // which is present in every such message.
    EXPECT_FALSE(Has(engine_.resets[0], L"<Condition Flag='1' "));
    EXPECT_EQ(dlg_->ControlAs<QListWidget>(IDC_EVENT_LIST)->item(8)->text(),
              QStringLiteral("[EVENT_BUTTON_CLICKED]"));
}

// Cancel hides the editor but keeps the working Action, so its edited values are still there when
// the next event is opened. That event must start from the defaults.
TEST_F(EffectTest, CancelDoesNotCarryTheLinkTimeAndDistanceToTheNextEvent) {
    OpenEvent(QStringLiteral("ON_START"));
    Edit(1316)->clear();
    QTest::keyClicks(Edit(1316), QStringLiteral("5"));
    Edit(1302)->clear();
    QTest::keyClicks(Edit(1302), QStringLiteral("40"));
    EXPECT_FLOAT_EQ(Editor().Working()->StartTime, 5.0f);
    Editor().reject();
    EXPECT_FALSE(Editor().isVisible());
    EXPECT_TRUE(dlg_->Control(IDC_EXECUTE)->isEnabled());
    ASSERT_NE(Editor().Working(), nullptr); // kept by Cancel
    // A key has to be chosen, or ON_KEYDOWN would be refused and the old working Action would be
    // the one examined below.
    dlg_->SetComboSelection(IDC_KEY_COMBO, 2);
    OpenEvent(QStringLiteral("ON_KEYDOWN"));
    // The defaults of a new event: start time 0, distance -1 and a link to its own Id. None of
    // them may come from the cancelled ON_START event.
    EXPECT_FLOAT_EQ(Editor().Working()->StartTime, 0.0f);
    EXPECT_FLOAT_EQ(Editor().Working()->Radius, -1.0f);
    EXPECT_EQ(Editor().Working()->LinkEvent, Editor().Working()->Id);
}

// Covers the life of the variables: refused without an alias, added and numbered, deleted,
// replaced by those of another project and finally reset.
TEST_F(EffectTest, VariablesAreAddedNumberedAndLockedWhileLinked) {
    dlg_->ExplorerLists[1]->push_back(std::make_unique<ItemRecord>());
    dlg_->ExplorerLists[1]->back()->Alias = L"Woman";
    dlg_->ExplorerLists[1]->back()->Category = ItemKind::Character;
    OpenEvent(QStringLiteral("ON_START"));
    Choose(List(1025), QStringLiteral("Character"));
    Choose(List(1016), QStringLiteral("ShowItem"));
    Choose(List(1251), QStringLiteral("ExplorerItem"));
    AnimationRecord *a = Editor().Animation();
    a->TargetType = L"Character";
    Editor().FillTargetLists(-1);
    Choose(Combo(1246), QStringLiteral("Woman"));
    EXPECT_TRUE(Editor().Control(1305)->isEnabled());
    // The alias dialog is modal, so the press does not return until it is closed. The zero timer
    // is queued first and fires inside the dialog's own event loop, where it types the alias and
    // confirms. The alias is captured by value for that delayed call.
    const auto addVariable = [this](const QString &alias) {
        QTimer::singleShot(0, [this, alias] {
            Editor().AliasDialog().Edit()->setText(alias);
            Editor().AliasDialog().OnOK();
        });
        Press(1305);
    };
    // Cancel in "Variable Add" gives "Alias Empty!".
    QTimer::singleShot(0, [this] { Editor().AliasDialog().OnCancel(); });
    Press(1305);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], L"Alias Empty!");
    engine_.resets.clear();
    addVariable(QStringLiteral("Tom & Jerry"));
    ASSERT_EQ(std::ssize(dlg_->VariableList), 1);
    EXPECT_EQ(dlg_->VariableList[0]->Id, 1);
    EXPECT_EQ(dlg_->VariableList[0]->Species, L"Woman");
    ASSERT_FALSE(engine_.resets.empty()); // Set ran and sent the variables
    // The ampersand is escaped in the message, so the alias "Tom & Jerry" is written as "Tom &amp;
    // Jerry", while the list keeps the plain text.
    EXPECT_TRUE(Has(engine_.resets[0], L"<Variable Id='1' Alias='Tom &amp; Jerry' "));
    EXPECT_TRUE(Parses(engine_.resets[0]));
    addVariable(QStringLiteral("B"));
    addVariable(QStringLiteral("C"));
    Choose(List(1283), QStringLiteral("B"));
    Press(1304);
    ASSERT_EQ(std::ssize(dlg_->VariableList), 2);
    addVariable(QStringLiteral("D"));
    // The variables had Ids 1, 2 and 3, and B with Id 2 was deleted. D gets 4: neither the free 2
    // nor the count plus one, which would be 3 and already belongs to C.
    EXPECT_EQ(dlg_->VariableList.back()->Id, 4);

    // Variables of another project: Add and Delete stay disabled until ResetVar.
    QDir().mkpath(QStringLiteral("Resource/S/lib"));
    std::vector<std::unique_ptr<ItemRecord>> empty[4];
    // The writer takes pointers to the four lists, so they are named variables that live through
    // the call; all are empty because only the variables of this project are needed.
    const std::vector<std::unique_ptr<ItemRecord>> *sections[4] = {&empty[0], &empty[1], &empty[2],
                                                                   &empty[3]};
    ASSERT_TRUE(WriteSpaceProjectFile(L"Resource\\S\\lib\\other.spa", L"other", L"S.tmpl", L"", sections,
                                      L"<SpaceInfo><VariableCluster><Variable Id='7' Alias='Far'></Variable>"
                                      L"</VariableCluster></SpaceInfo>"));
    // Stands in for the picker dialog: it gives back a bare file name and accepts only a request
    // of kind 3. The folder in the stored path, Resource\S\lib, is added by the caller.
    SetResourcePickerHook([](int kind, const std::wstring &, std::wstring &chosen) {
        chosen = L"other.spa";
        return kind == 3;
    });
    Press(1300);
    EXPECT_TRUE(dlg_->UsesProjectVariables);
    EXPECT_EQ(dlg_->VariableProjectPath, L"Resource\\S\\lib\\other.spa");
    // The linked variables replace the three of this project and are not added to them, so one is
    // left.
    ASSERT_EQ(std::ssize(dlg_->VariableList), 1);
    EXPECT_EQ(dlg_->VariableList[0]->Alias, L"Far");
    EXPECT_FALSE(Editor().Control(1305)->isEnabled());
    EXPECT_FALSE(Editor().Control(1304)->isEnabled());
    // The answer has to be set before the press, since the confirmation is asked and answered
    // while the button's handler runs.
    answer_ = kIdYes;
    Press(1301);
    EXPECT_EQ(messages_.back(), L"Total variable will deleted. Are you sure ?");
    EXPECT_FALSE(dlg_->UsesProjectVariables);
    EXPECT_TRUE(dlg_->VariableList.empty());
    EXPECT_TRUE(dlg_->VariableProjectPath.empty());
    // The target lists are filled once more before the check, now without the link to the other
    // project, and Add can be used again.
    Editor().FillTargetLists(-1);
    EXPECT_TRUE(Editor().Control(1305)->isEnabled());
}

// Conditions belong to the Action and not to one of its Animations, so a value typed while the
// second Animation is shown must still reach them.
TEST_F(EffectTest, ConditionValuesAreStoredWhicheverAnimationIsShown) {
    ItemRecord *hero = AddCharacter(2, L"Woman");
    dlg_->SetSelection(ItemKind::Character, hero, nullptr);
    dlg_->ShowItemPanel();
    dlg_->FillEventList(1);
    OpenEvent(QStringLiteral("EVENT_LBUTTONDOWN"));
    ASSERT_TRUE(Editor().isVisible());
    Press(1271);
    Press(1271);
    ASSERT_EQ(std::ssize(Editor().Working()->StartConditions), 2);
    Press(1196);
    Editor().SetAnimationRow(1);
    Edit(1125)->clear();
    QTest::keyClicks(Edit(1125), QStringLiteral("5"));
    // The condition added last is the current one, so the 5 goes to index 1 of the two.
    EXPECT_EQ(Editor().Working()->StartConditions[1]->SourceValue, 5);
    // Removing the last of the start conditions selects the one before it.
    Press(1153);
    EXPECT_EQ(std::ssize(Editor().Working()->StartConditions), 1);
    EXPECT_EQ(Combo(1273)->currentText(), QStringLiteral("Number 1"));
}

// The command of an earlier Action is fixed once others follow it, but its other values can still
// be edited and must last when the user moves away and back.
TEST_F(EffectTest, OnlyTheLastActionsCommandsChangeAndEditsSurviveMovingBetweenActions) {
    OpenEvent(QStringLiteral("ON_START"));
    Press(1199);
    Press(1199);
    ASSERT_EQ(List(1287)->count(), 3);
    // Action 1 of three: a command choice is not stored.
    List(1287)->setCurrentRow(0);
    emit List(1287)->itemClicked(List(1287)->item(0));
    // A copy and not a reference, so that it keeps the old command if the record changes.
    const std::wstring before = Editor().Animation()->Method;
    Choose(List(1016), QStringLiteral("ToggleMiniMe"));
    EXPECT_EQ(Editor().Animation()->Method, before);
    // Its start time is kept across a change of Action.
    Edit(1316)->clear();
    QTest::keyClicks(Edit(1316), QStringLiteral("2.5"));
    List(1287)->setCurrentRow(1);
    emit List(1287)->itemClicked(List(1287)->item(1));
    List(1287)->setCurrentRow(0);
    emit List(1287)->itemClicked(List(1287)->item(0));
    // Both the record and the field are checked: the time must be stored, and it must be shown
    // again when the Action comes back.
    EXPECT_FLOAT_EQ(Editor().Working()->StartTime, 2.5f);
    EXPECT_EQ(Edit(1316)->text(), QStringLiteral("2.5"));
}

// Checks two limits on commands: an Action holds at most one of the two attribute commands tied to
// success, and the image command does not apply to a button.
TEST_F(EffectTest, OneSuccessAttributeCommandPerActionAndImagesOnlyOnImageControls) {
    AddCharacter(2, L"Woman");
    OpenEvent(QStringLiteral("ON_START"));
    Choose(List(1025), QStringLiteral("Character"));
    Choose(List(1016), QStringLiteral("SetAttributeOnSucess"));
    EXPECT_EQ(Editor().Animation()->Method, L"SetAttributeOnSucess");
    Press(1196);
    // The new Animation must be the current one, or the choices below would change the first.
    ASSERT_EQ(Combo(1195)->currentIndex(), 1);
    Choose(List(1025), QStringLiteral("Character"));
    Choose(List(1016), QStringLiteral("ChangeAttributeOnSucess"));
    // The first Animation already holds SetAttributeOnSucess, so the second command of that group
    // is not taken and the Animation is left with LoadItem.
    EXPECT_EQ(Editor().Animation()->Method, L"LoadItem");
    // Animation "-" with one Animation does nothing.
    Editor().SetAnimationRow(1);
    Press(1197);
    ASSERT_EQ(std::ssize(Editor().Working()->Animations), 1);
    Press(1197);
    EXPECT_EQ(std::ssize(Editor().Working()->Animations), 1);

    // A button control takes no skin image: SetImageInfo becomes ShowCtrl.
    ItemRecord *dialog = AddSpaceItem(ItemKind::Dialog, 5, 0, 0);
    auto *button = new CtrlRecord;
    button->Type = 2;
    button->Id = 9;
    button->Alias = L"Go";
    dialog->Ctrls.emplace_back(button);
    // The target is narrowed in three steps, from the kind to the item to the control, and each
    // list depends on the choice before it. "Item5" is the alias the item was given when it was
    // added with Id 5.
    Choose(List(1025), QStringLiteral("Dialog"));
    Choose(List(1021), QStringLiteral("Item5"));
    Choose(List(1024), QStringLiteral("Go"));
    AnimationRecord *a = Editor().Animation();
    // Choosing a control changes the target's style from Dialog to Ctrl; the dialog's Id moves to
    // ParentId.
    EXPECT_EQ(a->TargetStyle.Word(), L"Ctrl");
    EXPECT_EQ(a->TargetId, 9);
    EXPECT_EQ(a->ParentId, 5);
    EXPECT_EQ(List(1016)->count(), 12);
    Choose(List(1016), QStringLiteral("SetImageInfo"));
    EXPECT_EQ(a->Method, L"ShowCtrl");
}

// Each case fails a different check and gives its own message, and none of them may leave a
// variable behind.
TEST_F(EffectTest, AddToVariableChecksTheKindAndTheTarget) {
    dlg_->ExplorerLists[1]->push_back(std::make_unique<ItemRecord>());
    dlg_->ExplorerLists[1]->back()->Alias = L"Woman";
    OpenEvent(QStringLiteral("ON_START"));
    // Calls the handler directly and not through the button, so the checks are reached even when
    // the button is disabled.
    const auto add = [this](const QString &alias) {
        QTimer::singleShot(0, [this, alias] {
            Editor().AliasDialog().Edit()->setText(alias);
            Editor().AliasDialog().OnOK();
        });
        Editor().OnAddToVariable();
    };
    Combo(1247)->setCurrentIndex(2); // "Object"
    add(QStringLiteral("V"));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], L"Item Empty!");
    // A Character species chosen while the Animation targets the Back.
    Combo(1247)->setCurrentIndex(0);
    // The species are put into the combo by hand, because the Animation still targets the Back and
    // this mismatch is what the check has to find.
    Editor().ControlAs<QComboBox>(1246)->clear();
    Editor().ControlAs<QComboBox>(1246)->addItems({QStringLiteral("Woman"), QStringLiteral("All Species")});
    Combo(1246)->setCurrentIndex(0);
    add(QStringLiteral("V"));
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[1], L"Select ItemType!");
    // "All Species" names no single species, so a variable cannot be made from it.
    Combo(1246)->setCurrentIndex(1);
    add(QStringLiteral("V"));
    ASSERT_EQ(messages_.size(), 3u);
    EXPECT_EQ(messages_[2], L"Species not Selected!");
    EXPECT_TRUE(dlg_->VariableList.empty());
}

// A pasted copy keeps the alias and species of the item it was copied from, so the target list
// shows both as the same "alias [ species ]" line; the rows stand for the items in their order,
// so the second line targets the copy.
TEST_F(EffectTest, APastedCopyIsListedUnderItsOriginalsAliasAndItsRowTargetsTheCopy) {
    ItemRecord *hero = AddCharacter(1, L"Hero");
    dlg_->SetSelection(ItemKind::Character, hero, nullptr);
    dlg_->OnCopy();
    dlg_->OnPaste();
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Character)), 2);
    ItemRecord *copy = dlg_->SpaceItems(ItemKind::Character).back().get();
    EXPECT_EQ(copy->Alias, L"Hero");
    EXPECT_EQ(copy->Species, L"Hero");
    // The copy needs an Id of its own; with equal Ids the check of the rows below could not tell
    // the two items apart.
    ASSERT_NE(copy->Id, hero->Id);

    OpenEvent(QStringLiteral("ON_START"));
    Choose(List(1025), QStringLiteral("Character"));
    EXPECT_EQ(Rows(List(1021)),
              (QStringList{QStringLiteral("Hero [ Hero ]"), QStringLiteral("Hero [ Hero ]")}));
    // Rows are chosen by number, since a search by text would find the first of the two equal
    // lines each time. Starting with row 1 and going back to row 0 shows that the target follows
    // the click in both directions.
    for (int row : {1, 0}) {
        List(1021)->setCurrentRow(row);
        emit List(1021)->itemClicked(List(1021)->item(row));
        EXPECT_EQ(Editor().Animation()->TargetId, row == 0 ? hero->Id : copy->Id) << row;
    }
}

// A name of the selected item's list is bracketed for an Action (SubId 1) of its own flag from
// an item of the kind and species shown, for an Action of a global flag from any source, or
// for a key Action of the chosen key and modifier.
TEST_F(EffectTest, EventNamesAreBracketedForTheActionsThatRaiseThem) {
    ItemRecord *woman = AddCharacter(2, L"Woman");
    AddCharacter(3, L"Man");
    AddCharacter(4, L"Woman");
    // The defaults describe the plain case, the first Action of a chain without a key, so each
    // call below spells out only what makes its event different.
    const auto event = [this](const wchar_t *style, int source, const wchar_t *flag, int subId = 1,
                              const wchar_t *key = L"", const wchar_t *alt = L"false") {
        auto e = std::make_unique<EventRecord>();
        e->SourceStyle = style;
        e->SourceId = source;
        e->Flag = flag;
        e->SubId = subId;
        e->MainParam = key;
        e->SubParam = alt;
        dlg_->EventList.push_back(std::move(e));
    };
    event(L"Character", 3, L"EVENT_ATTACK");            // another species
    event(L"Character", 4, L"EVENT_DEFENSE");           // the same species, another item
    event(L"Character", 2, L"EVENT_DEFINE", 2);         // not the first Action of its chain
    event(L"NPC", 2, L"EVENT_SHOW");                    // another kind with the same Id
    event(L"App", -1, L"ON_MOUSEMOVE_UP");              // a global flag
    event(L"App", -1, L"EVENT_HIDE");                   // an item flag from the App
    event(L"App", -1, L"ON_KEYDOWN", 1, L"A", L"true"); // Alt+A
    dlg_->SetSelection(ItemKind::Character, woman, nullptr);
    // Fills the list anew before reading it, so that each call reflects the current events and key
    // combos. The names come in the order of the list, not in the order in which the events were
    // added.
    const auto bracketed = [this] {
        dlg_->FillEventList(1);
        QStringList names;
        auto *list = dlg_->ControlAs<QListWidget>(IDC_EVENT_LIST);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(QLatin1Char('[')))
                names << list->item(i)->text();
        return names;
    };
    // Two of the seven events qualify: the global flag and the one from item 4, which shares the
    // kind and species of the selected item 2. The key event is left out because no key is chosen
    // yet.
    EXPECT_EQ(bracketed(), (QStringList{"[ON_MOUSEMOVE_UP]", "[EVENT_DEFENSE]"}));
    dlg_->SetComboSelection(IDC_KEY_COMBO, 1); // "A"
    dlg_->SetComboSelection(IDC_MODIFIER_COMBO, 1);
    EXPECT_EQ(bracketed(), (QStringList{"[ON_KEYDOWN]", "[ON_MOUSEMOVE_UP]", "[EVENT_DEFENSE]"}));
    dlg_->SetComboSelection(IDC_MODIFIER_COMBO, 0);
    // The key is still A, but the stored Action asks for Alt, so the key alone is not enough for
    // the brackets.
    EXPECT_EQ(bracketed(), (QStringList{"[ON_MOUSEMOVE_UP]", "[EVENT_DEFENSE]"}));
}
