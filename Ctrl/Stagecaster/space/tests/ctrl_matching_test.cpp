// Control events and the state of the in-scene controls: matching an echoed control event, the
// control's value row as a parameter record, "SetVariableData", the conditions on control rows
// and the dialog Show actions.
#include "EventHost.h"

#include "space/CSS_ObjectItem.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "space/SpaceVariable.h"
#include "events/CSS_EventAnimation.h"
#include "events/CtrlDataRow.h"
#include "events/EventCondition.h"
#include "ui/CUICheckBox.h"
#include "ui/CUIComboBox.h"
#include "ui/CUIListBox.h"

namespace eventtest {
namespace {

// Dialog 1 with one control of each kind that raises events.
const wchar_t kControls[] =
    L"<Resource><Dialog Id='1' XSize='300' YSize='200'>"
    L"<Ctrl Id='1' Style='button' Alias='Go'/><Ctrl Id='2' Style='checkbox'/>"
    L"<Ctrl Id='3' Style='slider'/><Ctrl Id='4' Style='radiobutton'/><Ctrl Id='5' Style='combobox'/>"
    L"<Ctrl Id='6' Style='editbox'/><Ctrl Id='7' Style='listbox'/></Dialog>"
    L"<CharacterCluster><Character Id='9' Species='hero'/></CharacterCluster></Resource>";

// Each test loads the controls with its own definitions, gives controls value rows, hands an event
// back through Echo and reads which definitions were queued. The state of a control, its rows
// included, decides the outcome, so the order of adding rows, selecting and echoing matters.
class CtrlMatchingTest : public EventSpaceTest {
protected:
    // Looked up on each call and not kept, so the helpers still work after a test clears the space
    // and loads it again.
    SpaceDialog *Dialog() { return space->FindDialog(1); }
    SpaceCtrl *Ctrl(int id) { return Dialog()->FindControl(id); }
    // The cast is unchecked: T has to be the toolkit class that belongs to the type constant
    // passed with it.
    template <class T> T *Toolkit(int id, UINT type) {
        return static_cast<T *>(Dialog()->Dialog.GetControl(id, type));
    }
    // Appends a row to the control's data. Rows pair with list and combo entries by position, so
    // the first call serves entry 0 and the second entry 1. The pointer is returned so that a test
    // can alter the row in place.
    CtrlDataRow *AddRow(int id, const std::wstring &mainParam, const std::wstring &targetType = L"Character",
                        int attrId = -1) {
        auto *row = new CtrlDataRow;
        row->TargetType = targetType;
        row->MainParam = mainParam;
        row->SubParam = L"hero";
        row->AttrID = attrId;
        Ctrl(id)->Data.Add(row);
        return row;
    }
    // The control event as the host hands it back.
    void Echo(int control, const wchar_t *flag, int animation = -1) {
        // The event is a local passed by address, so the pointer is valid only during the call.
        FiredEvent e;
        e.SourceType = L"Ctrl";
        e.SourceID = control;
        e.ParentId = 1;
        e.EventFlag = flag;
        e.Animation = animation;
        e.TargetNode = -1;
        Manager().RaiseFromFireEvent(&e);
    }
    static std::wstring Definition(int id, int control, const wchar_t *flag, const std::wstring &actions) {
        return L"<Event Id='" + std::to_wstring(id) + L"' SubId='1' SourceStyle='Ctrl' SourceId='" +
               std::to_wstring(control) + L"' ParentId='1' Flag='" + flag + L"'>" + actions + L"</Event>";
    }
    // Reads the ids before the queues are cleared, and clears them so that the next call reports
    // only what was started after this one.
    std::vector<int> Queued() {
        std::vector<int> ids;
        for (INT_PTR i = 0; i < Manager().ActiveEvents.GetSize(); ++i)
            ids.push_back(Active(i)->EventId);
        Manager().ClearQueues();
        return ids;
    }
};

const wchar_t kPlain[] = L"<Animation AnimationId='1' TargetStyle='App' Method='ShowFrameTime'/>";
// Unlike the plain action, this one asks for an item, so the item named by the control's row
// decides whether its definition can serve.
const wchar_t kNeedsItem[] =
    L"<Animation AnimationId='1' TargetStyle='Character' Method='ShowItem' ParamType='SpaceItem'/>";

TEST_F(CtrlMatchingTest, EachControlKindServesItsFlagsByItsState) {
    Apply(kControls, Definition(11, 1, L"EVENT_BUTTON_CLICKED", kPlain) +
                         Definition(12, 2, L"EVENT_CHECKBOX_CHANGED_STRING", kPlain) +
                         Definition(13, 3, L"EVENT_SLIDER_VALUE_CHANGED_STRING", kPlain) +
                         Definition(14, 4, L"EVENT_RADIOBUTTON_CHANGED_STRING", kPlain) +
                         Definition(15, 5, L"EVENT_COMBOBOX_SELECTION_CHANGED_STRING", kPlain) +
                         Definition(16, 6, L"EVENT_EDITBOX_STRING_STRING", kPlain) +
                         Definition(17, 6, L"EVENT_EDITBOX_CHANGE_STRING", kPlain) +
                         Definition(18, 7, L"EVENT_LISTBOX_SELECTION_STRING", kPlain));
    // All eight must be taken, or the empty results below would prove nothing. Two of them share
    // control 6 and differ only in their flag.
    ASSERT_EQ(space->Events.GetSize(), 8);
    // Without rows: the button, check box, radio button and edit box serve; the slider, combo
    // and list box need a row of their state.
    const struct {
        int control;
        const wchar_t *flag;
        std::vector<int> ids;
    } bare[] = {{1, L"EVENT_BUTTON_CLICKED", {11}},
                {2, L"EVENT_CHECKBOX_CHANGED_STRING", {12}},
                {3, L"EVENT_SLIDER_VALUE_CHANGED_STRING", {}},
                {4, L"EVENT_RADIOBUTTON_CHANGED_STRING", {14}},
                {5, L"EVENT_COMBOBOX_SELECTION_CHANGED_STRING", {}},
                {6, L"EVENT_EDITBOX_STRING_STRING", {16}},
                {6, L"EVENT_EDITBOX_CHANGE_STRING", {17}},
                {7, L"EVENT_LISTBOX_SELECTION_STRING", {}},
                // A flag of another kind, or of no definition, serves nothing.
                {1, L"EVENT_CHECKBOX_CHANGED_STRING", {}},
                {7, L"EVENT_LISTBOX_ITEM_DBLCLK_STRING", {}}};
    // One event is echoed at a time and the queue is emptied in between, so a definition that
    // serves wrongly shows up in its own case and not in the next.
    for (const auto &c : bare) {
        SCOPED_TRACE(testing::Message() << "control " << c.control);
        Echo(c.control, c.flag);
        EXPECT_EQ(Queued(), c.ids);
    }
    // With rows: a slider with a row serves; a list box and a combo box serve once an entry with
    // a row is selected.
    AddRow(3, L"1");
    // For a slider the mere presence of a row is enough; its position is not touched here.
    Echo(3, L"EVENT_SLIDER_VALUE_CHANGED_STRING");
    EXPECT_EQ(Queued(), std::vector<int>{13});
    auto *list = Toolkit<CUIListBox>(7, UI_CONTROL_LISTBOX);
    list->AddItem(L"a");
    list->AddItem(L"b");
    // One row for two entries: entry 0 has a row and entry 1 has none, which the two selections
    // below rely on.
    AddRow(7, L"9");
    list->SelectItem(1); // the second entry has no row
    Echo(7, L"EVENT_LISTBOX_SELECTION_STRING");
    EXPECT_TRUE(Queued().empty());
    list->SelectItem(0);
    Echo(7, L"EVENT_LISTBOX_SELECTION_STRING");
    EXPECT_EQ(Queued(), std::vector<int>{18});
    auto *combo = Toolkit<CUIComboBox>(5, UI_CONTROL_COMBOBOX);
    combo->AddItem(L"x", nullptr); // the first entry is selected
    Echo(5, L"EVENT_COMBOBOX_SELECTION_CHANGED_STRING");
    EXPECT_TRUE(Queued().empty());
    // The selection stays on entry 0. Only the new row at position 0 turns the refusal above into
    // a match.
    AddRow(5, L"9");
    Echo(5, L"EVENT_COMBOBOX_SELECTION_CHANGED_STRING");
    EXPECT_EQ(Queued(), std::vector<int>{15});
}

TEST_F(CtrlMatchingTest, ARowThatNamesNoItemKeepsActionsThatNeedOneFromServing) {
    // Both definitions have the same control and flag, so only the need for an item can tell them
    // apart.
    Apply(kControls, Definition(21, 1, L"EVENT_BUTTON_CLICKED", kNeedsItem) +
                         Definition(22, 1, L"EVENT_BUTTON_CLICKED", kPlain));
    AddRow(1, L"-1");
    Echo(1, L"EVENT_BUTTON_CLICKED");
    // With -1 in the row, 21 is passed over and the search goes on to 22.
    EXPECT_EQ(Queued(), std::vector<int>{22});
    // The data array holds untyped pointers, hence the cast. The same row is changed, so the
    // control still has exactly one.
    static_cast<CtrlDataRow *>(Ctrl(1)->Data[0])->MainParam = L"9";
    Echo(1, L"EVENT_BUTTON_CLICKED");
    // 22 still fits the control and flag, yet only 21 is queued: one echoed event starts one
    // definition.
    EXPECT_EQ(Queued(), std::vector<int>{21});
}

TEST_F(CtrlMatchingTest, AMatchedControlEventStartsAtItsActionWithTheRowsItem) {
    Apply(kControls, Definition(31, 7, L"EVENT_LISTBOX_SELECTION_STRING",
                                L"<Animation AnimationId='1' TargetStyle='Character' Method='ShowItem' "
                                L"ParamSource='ControllItem'/>"
                                L"<Animation AnimationId='2' TargetStyle='App' Method='ShowFrameTime'/>"));
    auto *list = Toolkit<CUIListBox>(7, UI_CONTROL_LISTBOX);
    list->AddItem(L"hero");
    // Replaces the "hero" that AddRow puts in, so the species found on the action at the end can
    // only have come from this row.
    AddRow(7, L"9")->SubParam = L"Bo";
    list->SelectItem(0);
    FiredEvent e;
    e.SourceType = L"Ctrl";
    e.SourceID = 7;
    e.ParentId = 1;
    e.EventFlag = L"EVENT_LISTBOX_SELECTION_STRING";
    // This is an AnimationId, which counts from 1 in the script, while the running event holds a
    // position from 0: Animation 2 becomes AnimationIndex 1.
    e.Animation = 2;
    e.AloneAnimation = 1;
    // Names the Character with Id 9 from the controls script, which the acting item is resolved
    // to.
    e.TargetNode = 9;
    Manager().RaiseFromFireEvent(&e);
    ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
    RunningEvent *r = Active(0);
    EXPECT_EQ(r->EventId, 31);
    EXPECT_EQ(r->AnimationIndex, 1);
    // The 1 set on the fired event is not carried over; the run goes on with -1.
    EXPECT_EQ(r->AloneAnimation, -1);
    EXPECT_EQ(r->TargetNode, 9);
    EXPECT_EQ(r->SourceType, L"Ctrl");
    EXPECT_EQ(r->SourceId, 7);
    // The row's kind and the target node give the acting item; the list's row gives the
    // species to the action that reads the control (the one tested when the definition was taken).
    ASSERT_NE(r->ActingItem, nullptr);
    EXPECT_EQ(r->ActingItem->Id, 9);
    // Read from the definition in the space, not from the running event: matching writes the row's
    // species into the shared definition.
    auto *first = static_cast<CSS_EventAnimation *>(space->FindEvent(31, 1)->Animations[0]);
    EXPECT_EQ(first->SubParam, L"Bo");
}

TEST_F(CtrlMatchingTest, AControlsValueRowIsTheParameterAndFillsVariables) {
    Apply(kControls, Definition(41, 2, L"EVENT_CHECKBOX_CHANGED_STRING",
                                L"<Animation AnimationId='1' TargetStyle='Character' Method='ShowItem' "
                                L"ParamSource='ControllItem'/>") +
                         L"<Variable Id='5' Alias='picked'/>");
    ASSERT_NE(space->FindVariable(5), nullptr);
    SpaceEvent *d = space->FindEvent(41, 1);
    auto *action = static_cast<CSS_EventAnimation *>(d->Animations[0]);
    CtrlDataRow row;
    // A checked check box gives its first row; unchecked, none.
    AddRow(2, L"9", L"Character", 3);
    // The check box has not been touched yet, so this also relies on its being checked from the
    // start.
    EXPECT_TRUE(space->GetParamValue(d, action, row));
    EXPECT_EQ(row.MainParam, L"9");
    EXPECT_EQ(row.AttrID, 3);
    // The row stays on the control. Only the check mark changes, so the failure below comes from
    // the state and not from missing data.
    Toolkit<CUICheckBox>(2, UI_CONTROL_CHECKBOX)->SetChecked(false);
    EXPECT_FALSE(space->GetParamValue(d, action, row));

    // "SetVariableData" copies the combo box's selected row into the variable.
    auto *combo = Toolkit<CUIComboBox>(5, UI_CONTROL_COMBOBOX);
    combo->AddItem(L"first", nullptr);
    combo->AddItem(L"second", nullptr);
    AddRow(5, L"1", L"NPC");
    // Second row, so it belongs to entry 1. Each value differs from the first row's, which shows a
    // copy from the wrong position.
    CtrlDataRow *chosen = AddRow(5, L"2", L"Object", 7);
    chosen->BoneAniParam = L"walk.ani";
    // Sets the index directly, which is all the lookup of the selected row needs.
    combo->m_iSelected = 1;
    // The action stands alone and is applied directly, without a definition or the event queues.
    CSS_EventAnimation set;
    set.Method = L"SetVariableData";
    set.ParentId = 1;
    // The control and the variable both have Id 5. They are separate id spaces: the control is
    // found through dialog 1, the variable in the space.
    set.TargetId = 5;
    set.VariableId = 5;
    space->ApplySetVariableData(&set);
    const SpaceVariable *v = space->FindVariable(5);
    EXPECT_EQ(v->TargetType.Word(), L"Object");
    EXPECT_EQ(v->MainParam, L"2");
    // The row's SubParam, which AddRow set to "hero", ends up as the variable's species.
    EXPECT_EQ(v->Species, L"hero");
    EXPECT_EQ(v->AniUrl, L"walk.ani");
    // The number comes from the row's AttrID, 7, not from its MainParam, 2.
    EXPECT_EQ(v->Value, 7);
}

TEST_F(CtrlMatchingTest, ControlConditionsCompareTheAttributesThatTheRowsName) {
    Apply(kControls, Definition(51, 7, L"EVENT_LISTBOX_SELECTION_STRING",
                                L"<Animation AnimationId='1' TargetStyle='Character' Method='ShowItem' "
                                L"ParamSource='ControllItem'/>"));
    SpaceEvent *d = space->FindEvent(51, 1);
    // The 4 links the parts of this test: the row names attribute 4, and the item's attribute with
    // that Id holds the value compared. The condition itself names no attribute.
    AddRow(7, L"9", L"Character", 4);
    CSS_ObjectItem *hero = space->FindItem(ItemKind::Character, 9);
    ASSERT_NE(hero, nullptr);
    auto *attr = new ItemAttribute;
    attr->Id = 4;
    attr->Value = 10;
    hero->Attributes.Add(attr);
    auto *condition = new EventCondition;
    condition->SourceFlag = L">=";
    condition->SourceValue = 10;
    // The array gets the pointer, so the loop below changes operator and reference in place and
    // the definition sees it.
    d->StartConditions.Add(condition);
    const struct {
        const wchar_t *op;
        int reference;
        bool passes;
    } cases[] = {{L">=", 10, true}, {L">", 10, false}, {L"=", 10, true}, {L"=", 11, false}, {L"<", 20, true}};
    // The item's value is the left operand: 10 < 20 passes, while the reverse, 20 < 10, would not.
    for (const auto &c : cases) {
        condition->SourceFlag = c.op;
        condition->SourceValue = c.reference;
        // Set back to true for each case, so that a failed comparison cannot carry over into the
        // next one.
        bool result = true;
        space->CheckCtrlConditions(result, d->StartConditions, d, hero);
        EXPECT_EQ(result, c.passes) << c.op << " " << c.reference;
    }
}

TEST_F(CtrlMatchingTest, HideAndShowDialogSetItsShowFlagAndVisibility) {
    Apply(kControls,
          L"<Event Id='61' SubId='1' SourceStyle='App' SourceId='1' ParentId='-1' Flag='ON_KEYDOWN'>"
          L"<Animation AnimationId='1' TargetStyle='Dialog' TargetId='1' Method='HideDialog'/></Event>"
          L"<Event Id='62' SubId='1' SourceStyle='App' SourceId='1' ParentId='-1' Flag='ON_KEYDOWN'>"
          L"<Animation AnimationId='1' TargetStyle='Dialog' TargetId='1' Method='ShowDialog'/>"
          L"</Event>");
    SetPlayFlag(*space, true);
    // Hiding comes first, because the dialog starts out shown and a first ShowDialog would change
    // nothing.
    for (int id : {61, 62}) {
        FiredEvent e;
        // Both definitions have the same source, parent and flag, so the ID is what picks one.
        e.ID = id;
        e.SubID = 1;
        e.SourceType = L"App";
        e.SourceID = 1;
        e.ParentId = -1;
        e.EventFlag = L"ON_KEYDOWN";
        Manager().RaiseFromFireEvent(&e);
        Tick();
        const bool shown = id == 62;
        EXPECT_EQ(Dialog()->Show, shown ? 1 : 0);
        EXPECT_EQ(Dialog()->Dialog.GetVisible(), shown);
    }
}

TEST_F(CtrlMatchingTest, AControlEventThatLinksToItselfGoesOnPastItsControlActionAtOnce) {
    // The button's click hides the check box, then the item part goes on as the link event.
    for (int link : {81, 0}) {
        SCOPED_TRACE(testing::Message() << "LinkEvent " << link);
        // The second pass loads the same Ids again, so the first pass's definition and hidden
        // check box have to go first.
        space->ClearSpace(true);
        Apply(kControls,
              L"<Event Id='81' SubId='1' SourceStyle='Ctrl' SourceId='1' ParentId='1' "
              L"Flag='EVENT_BUTTON_CLICKED' LinkEvent='" +
                  std::to_wstring(link) +
                  L"'><Animation AnimationId='1' TargetStyle='Ctrl' TargetId='2' ParentId='1' "
                  L"Method='HideCtrl'/>"
                  L"<Animation AnimationId='2' TargetStyle='App' Method='ShowFrameTime'/></Event>");
        SetPlayFlag(*space, true);
        // Starts from off, so that the flag read at the end shows whether this pass reached the
        // second action.
        space->SetFrameTimeShown(false);
        Echo(1, L"EVENT_BUTTON_CLICKED");
        ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
        Tick(3);
        EXPECT_FALSE(Dialog()->Dialog.GetControl(2)->GetVisible());
        // Linked to itself it is matched again at once (the control's state decides) and starts
        // at the next action; any other link goes through the host, which does not answer here.
        EXPECT_EQ(space->FrameTimeShown(), link != 0);
    }
}

} // namespace
} // namespace eventtest
