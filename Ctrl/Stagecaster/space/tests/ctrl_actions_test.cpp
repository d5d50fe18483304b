// The actions on the in-scene dialogs and their controls, run by the tick: filling, editing,
// selecting, removing and resetting entries, control images, showing, hiding, enabling,
// disabling and deleting controls, deleting dialogs, and the link on to the item actions.
#include "EventHost.h"

#include "base/strings.h"
#include "space/CSS_CharacterItem.h"
#include "space/SkinMapEntry.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "events/CtrlDataRow.h"
#include "ui/CUICheckBox.h"
#include "ui/CUIComboBox.h"
#include "ui/CUIEditBox.h"
#include "ui/CUIListBox.h"
#include "ui/CUIRadioButton.h"
#include "ui/CUISlider.h"
#include "ui/CUIStatic.h"

#include <string>
#include <vector>

namespace eventtest {
namespace {

// Dialog 1 with one control of each kind (Ids 1 to 8); the source of the events is the edit box.
const wchar_t kDialog[] =
    L"<Resource><Dialog Id='1' XSize='300' YSize='300'>"
    L"<Ctrl Id='1' Style='editbox'/><Ctrl Id='2' Style='checkbox' Alias='Sound'/>"
    L"<Ctrl Id='3' Style='radiobutton'/><Ctrl Id='4' Style='listbox'/>"
    L"<Ctrl Id='5' Style='combobox'/><Ctrl Id='6' Style='slider'><Attr Min='10' Max='20'/>"
    L"</Ctrl><Ctrl Id='7' Style='static' Alias='label'/><Ctrl Id='8' Style='button'/>"
    L"</Dialog></Resource>";

class CtrlActionsTest : public EventSpaceTest {
protected:
    void SetUp() override {
        EventSpaceTest::SetUp();
        Apply(kDialog, L"");
    }
    // One definition of the App source 1 whose actions are aimed at controls of dialog 1.
    static std::wstring Event(int id, const std::wstring &actions, const std::wstring &flag = L"ON_KEYDOWN") {
        return L"<Event Id='" + std::to_wstring(id) + L"' SubId='1' SourceStyle='App' SourceId='1' Flag='" +
               flag + L"'>" + actions + L"</Event>";
    }
    static std::wstring Action(int number, const std::wstring &method, int control,
                               const std::wstring &extra = L"", const std::wstring &style = L"Ctrl",
                               int dialog = 1) {
        return L"<Animation AnimationId='" + std::to_wstring(number) + L"' TargetStyle='" + style +
               L"' Method='" + method + L"' TargetId='" + std::to_wstring(control) + L"' ParentId='" +
               std::to_wstring(dialog) + L"'" + extra + L"/>";
    }
    // The key-down event of App source 1 that raises definition `id`.
    static FiredEvent KeyDown(int id) {
        FiredEvent e;
        e.ID = id;
        e.SubID = 1;
        e.SourceType = L"App";
        e.SourceID = 1;
        e.EventFlag = L"ON_KEYDOWN";
        return e;
    }
    // An action whose value is its own MainParam.
    static std::wstring Given(const std::wstring &value) {
        return L" ParamType='SpaceItem' MainParam='" + value + L"'";
    }
    // Defines the event, raises it and runs one tick.
    void Run(const std::wstring &actions, const std::wstring &flag = L"ON_KEYDOWN") {
        static int next = 100;
        const int id = next++;
        Apply(L"", Event(id, actions, flag));
        FiredEvent e;
        e.ID = id;
        e.SubID = 1;
        e.SourceType = L"App";
        e.SourceID = 1;
        e.EventFlag = flag;
        e.SelfEvent = 1;
        Manager().RaiseFromFireEvent(&e);
        ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
        Tick();
    }

    SpaceDialog *Dialog(int i = 0) { return static_cast<SpaceDialog *>(space->Dialogs[i]); }
    SpaceCtrl *Record(int id, int dialog = 0) { return Dialog(dialog)->FindControl(id); }
    template <class T> T *Control(int id, UINT type, int dialog = 0) {
        return static_cast<T *>(Dialog(dialog)->Dialog.GetControl(id, type));
    }
    CUIEditBox *Edit() { return Control<CUIEditBox>(1, UI_CONTROL_IMEEDITBOX); }
    CUICheckBox *Check() { return Control<CUICheckBox>(2, UI_CONTROL_CHECKBOX); }
    CUIRadioButton *Radio() { return Control<CUIRadioButton>(3, UI_CONTROL_RADIOBUTTON); }
    CUIListBox *List() { return Control<CUIListBox>(4, UI_CONTROL_LISTBOX); }
    CUIComboBox *Combo() { return Control<CUIComboBox>(5, UI_CONTROL_COMBOBOX); }
    CUISlider *Slider() { return Control<CUISlider>(6, UI_CONTROL_SLIDER); }
    CUIStatic *Label() { return Control<CUIStatic>(7, UI_CONTROL_STATIC); }

    // The MainParam of each data row of a control.
    std::vector<std::wstring> Rows(int id) {
        std::vector<std::wstring> out;
        const CPtrArray &data = Record(id)->Data;
        for (INT_PTR i = 0; i < data.GetSize(); ++i)
            out.push_back(static_cast<CtrlDataRow *>(data[i])->MainParam);
        return out;
    }
    std::vector<std::wstring> ListTexts() {
        std::vector<std::wstring> out;
        for (int i = 0; i < List()->GetSize(); ++i)
            out.push_back(List()->GetItem(i)->strText);
        return out;
    }
    std::vector<std::wstring> ComboTexts() {
        std::vector<std::wstring> out;
        for (int i = 0; i < Combo()->GetNumItems(); ++i)
            out.push_back(Combo()->GetItem(i)->strText);
        return out;
    }
    // Fills the list and the combo box with entries of those texts (rows named "row0", "row1" ...).
    void Fill(int control, const std::vector<std::wstring> &texts) {
        std::wstring actions;
        for (size_t n = 0; n < texts.size(); ++n)
            actions +=
                Action(static_cast<int>(n) + 1, L"AddData", control,
                       Given(texts[n]) + L" TargetType='NPC' SubParam='row" + std::to_wstring(n) + L"'");
        Run(actions);
    }
};

using Strings = std::vector<std::wstring>;

TEST_F(CtrlActionsTest, OutsidePlayModeOnlyDeleteEnableAndDisableAct) {
    Edit()->SetText(L"typed");
    const std::wstring actions =
        Action(1, L"DisableCtrl", 8) + Action(2, L"DeleteCtrl", 6) + Action(3, L"AddData", 2, Given(L"7")) +
        Action(4, L"EditCaption", 7, Given(L"new")) + Action(5, L"HideCtrl", 4) + Action(6, L"AddData", 4) +
        Action(7, L"SetStatus", 2, Given(L"0")) + Action(8, L"RemoveCell", 1) + Action(9, L"EnableCtrl", 3);
    Radio()->SetEnabled(false);
    Run(actions);
    EXPECT_FALSE(Control<CUIControl>(8, UI_CONTROL_BUTTON)->GetEnabled());
    EXPECT_EQ(Record(6), nullptr);
    EXPECT_EQ(Dialog()->Dialog.GetControl(6), nullptr);
    EXPECT_TRUE(Radio()->GetEnabled());
    // Nothing else changed.
    EXPECT_EQ(Record(2)->Data.GetSize(), 0);
    EXPECT_EQ(std::wstring(Label()->GetText()), L"label");
    EXPECT_TRUE(List()->GetVisible());
    EXPECT_EQ(List()->GetSize(), 0);
    EXPECT_TRUE(Check()->GetChecked());
    EXPECT_EQ(std::wstring(Edit()->GetText()), L"typed");

    // In play mode the same actions all act (the slider is gone, the button already disabled).
    SetPlayFlag(*space, true);
    Run(actions);
    EXPECT_EQ(Record(2)->Data.GetSize(), 1);
    EXPECT_EQ(std::wstring(Label()->GetText()), L"new");
    EXPECT_FALSE(List()->GetVisible());
    EXPECT_EQ(ListTexts(), Strings{L"typed"}); // the value of the source control, the edit box
    EXPECT_FALSE(Check()->GetChecked());
    EXPECT_EQ(std::wstring(Edit()->GetText()), L"");
}

TEST_F(CtrlActionsTest, AddDataOnACheckBoxOrRadioButtonKeepsOneRow) {
    SetPlayFlag(*space, true);
    Check()->SetChecked(false);
    for (int control : {2, 3}) {
        SCOPED_TRACE(control);
        for (const wchar_t *value : {L"4", L"9", L"12"})
            Run(Action(1, L"AddData", control,
                       Given(value) +
                           L" TargetType='Character' SubParam='hero' BoneAniParam='walk' AttrID='3'"));
        ASSERT_EQ(Record(control)->Data.GetSize(), 1);
        const auto *row = static_cast<CtrlDataRow *>(Record(control)->Data[0]);
        EXPECT_EQ(row->Text, L"");
        EXPECT_EQ(row->TargetType.Word(), L"Character");
        EXPECT_EQ(row->MainParam, L"12");
        EXPECT_EQ(row->SubParam, L"hero");
        EXPECT_EQ(row->BoneAniParam, L"walk");
        EXPECT_EQ(row->AttrID, 3);
    }
    // Each keeps its state: the check box stays unchecked, the radio button checked.
    EXPECT_FALSE(Check()->GetChecked());
    EXPECT_TRUE(Radio()->GetChecked());
}

TEST_F(CtrlActionsTest, ListEntriesAreSelectedEditedAndRemovedWithTheirRows) {
    SetPlayFlag(*space, true);
    Fill(4, {L"a", L"b", L"c"});
    EXPECT_EQ(ListTexts(), (Strings{L"a", L"b", L"c"}));
    EXPECT_EQ(Rows(4), (Strings{L"a", L"b", L"c"}));

    // Nothing selected: RemoveCell and EditCaption change nothing.
    ASSERT_EQ(List()->GetSelectedIndex(), -1);
    Run(Action(1, L"RemoveCell", 4) + Action(2, L"EditCaption", 4, Given(L"x")));
    EXPECT_EQ(ListTexts(), (Strings{L"a", L"b", L"c"}));
    EXPECT_EQ(Rows(4).size(), 3u);

    // -1 selects the last entry.
    Run(Action(1, L"SetCurrentCell", 4, L" MainParam='-1'"));
    EXPECT_EQ(List()->GetSelectedIndex(), 2);
    Run(Action(1, L"SetCurrentCell", 4, L" MainParam='1'"));
    EXPECT_EQ(List()->GetSelectedIndex(), 1);
    Run(Action(1, L"EditCaption", 4, Given(std::wstring(300, L'y'))));
    EXPECT_EQ(std::wstring(List()->GetItem(1)->strText), std::wstring(255, L'y'));
    Run(Action(1, L"RemoveCell", 4));
    EXPECT_EQ(ListTexts(), (Strings{L"a", L"c"}));
    EXPECT_EQ(Rows(4), (Strings{L"a", L"c"}));

    Run(Action(1, L"ResetContents", 4));
    EXPECT_EQ(List()->GetSize(), 0);
    EXPECT_EQ(Record(4)->Data.GetSize(), 0);
}

TEST_F(CtrlActionsTest, ComboEntriesAreRemovedByPositionNotByText) {
    SetPlayFlag(*space, true);
    Fill(5, {L"x", L"y", L"x"});
    ASSERT_EQ(ComboTexts(), (Strings{L"x", L"y", L"x"}));
    // The combo box selects its first entry when it gets one: clear that to test "nothing".
    Combo()->m_iSelected = -1;
    Run(Action(1, L"RemoveCell", 5));
    EXPECT_EQ(ComboTexts().size(), 3u);

    Run(Action(1, L"SetCurrentCell", 5, L" MainParam='-1'"));
    EXPECT_EQ(Combo()->GetSelectedIndex(), 2);
    EXPECT_EQ(Combo()->m_iFocused, 2);
    Run(Action(1, L"SetCurrentCell", 5, L" MainParam='7'")); // past the entries: kept
    EXPECT_EQ(Combo()->GetSelectedIndex(), 2);
    Run(Action(1, L"RemoveCell", 5));
    EXPECT_EQ(ComboTexts(), (Strings{L"x", L"y"}));
    // The third entry's row went with it, not the first one's.
    ASSERT_EQ(Record(5)->Data.GetSize(), 2);
    EXPECT_EQ(static_cast<CtrlDataRow *>(Record(5)->Data[0])->SubParam, L"row0");
    EXPECT_EQ(static_cast<CtrlDataRow *>(Record(5)->Data[1])->SubParam, L"row1");

    Run(Action(1, L"SetCurrentCell", 5, L" MainParam='0'") + Action(2, L"EditCaption", 5, Given(L"z")));
    EXPECT_EQ(ComboTexts(), (Strings{L"z", L"y"}));
    Run(Action(1, L"ResetContents", 5));
    EXPECT_EQ(Combo()->GetNumItems(), 0);
    EXPECT_EQ(Record(5)->Data.GetSize(), 0);
}

TEST_F(CtrlActionsTest, StatusValuesAndResets) {
    SetPlayFlag(*space, true);
    struct Case {
        const wchar_t *actions;
        bool checked, radio;
        int slider;
    } cases[] = {
        {L"SetStatus:0", false, false, 10}, {L"SetStatus:5", true, true, 10},
        {L"SetStatus:15", true, true, 15},  {L"SetStatus:99", true, true, 20},
        {L"SetStatus:-4", true, true, 10},  {L"RemoveCell:17", true, true, 10},
    };
    for (const Case &k : cases) {
        const std::wstring entry = k.actions;
        const std::wstring method = entry.substr(0, entry.find(L':'));
        const std::wstring value = entry.substr(entry.find(L':') + 1);
        SCOPED_TRACE(testing::Message() << sc::WideToUtf8(entry));
        Check()->SetChecked(true);
        Radio()->SetChecked(true);
        Slider()->SetValue(17);
        if (method == L"RemoveCell") {
            Run(Action(1, L"RemoveCell", 6));
        } else {
            Run(Action(1, method, 2, Given(value)) + Action(2, method, 3, Given(value)) +
                Action(3, method, 6, Given(value)));
        }
        EXPECT_EQ(Check()->GetChecked(), k.checked);
        EXPECT_EQ(Radio()->GetChecked(), k.radio);
        EXPECT_EQ(Slider()->GetValue(), k.slider);
    }
    // A slider whose minimum is below 1 resets to 0; the edit box empties.
    Slider()->SetRange(-5, 8);
    Slider()->SetValue(6);
    Edit()->SetText(L"abc");
    Run(Action(1, L"ResetContents", 6) + Action(2, L"ResetContents", 1));
    EXPECT_EQ(Slider()->GetValue(), 0);
    EXPECT_EQ(std::wstring(Edit()->GetText()), L"");
}

TEST_F(CtrlActionsTest, CaptionsTakeTheSourceValueOrTheCurrentCharacter) {
    SetPlayFlag(*space, true);
    Edit()->SetText(L"from the box");
    Run(Action(1, L"EditCaption", 7) + Action(2, L"EditCaption", 2) + Action(3, L"EditCaption", 8));
    EXPECT_EQ(std::wstring(Label()->GetText()), L"from the box");
    EXPECT_EQ(std::wstring(Check()->GetText()), L"from the box");
    EXPECT_EQ(std::wstring(Control<CUIStatic>(8, UI_CONTROL_BUTTON)->GetText()), L"from the box");

    // An attribute event shows the current character's Alias (AttrID -1) or its attribute.
    Apply(L"<SpaceInfo><Resource><CharacterCluster><Character Id='4' Alias='Hero'><Attr Id='2' Value='77'/>"
          L"</Character></CharacterCluster></Resource></SpaceInfo>");
    SetCurrentCharacter(*space, static_cast<CSS_CharacterItem *>(space->FindItem(ItemKind::Character, 4)));
    ASSERT_NE(space->CurrentCharacterItem(), nullptr);
    Run(Action(1, L"EditCaption", 7, L" AttrID='-1'"), L"EVENT_SET_ATTR");
    EXPECT_EQ(std::wstring(Label()->GetText()), L"Hero");
    Run(Action(1, L"EditCaption", 7, L" AttrID='2'"), L"EVENT_SET_ATTR");
    EXPECT_EQ(std::wstring(Label()->GetText()), L"77");
    // Without a current character the static keeps its text.
    SetCurrentCharacter(*space, nullptr);
    Run(Action(1, L"EditCaption", 7, L" AttrID='-1'"), L"EVENT_SET_ATTR");
    EXPECT_EQ(std::wstring(Label()->GetText()), L"77");
}

TEST_F(CtrlActionsTest, ImagesOfStaticsAndSelectedEntries) {
    Apply(
        L"<SpaceInfo><Resource><Dialog Id='1'><Ctrl Id='4'><Attr><SkinMap Id='6' Left='1' Top='2' Right='3' "
        L"Bottom='4'/><SkinMap Id='6' Left='5' Top='6' Right='7' Bottom='8'/></Attr></Ctrl>"
        L"<Ctrl Id='9' Style='static'><Attr><SkinMap Id='0' "
        L"UseFlag='false'/></Attr></Ctrl></Dialog></Resource>"
        L"</SpaceInfo>");
    SetPlayFlag(*space, true);
    Fill(4, {L"a", L"b"});
    // A new entry takes the rectangle of the last skin entry for element 6.
    EXPECT_EQ(List()->GetItem(1)->rcImage.left, 5);
    EXPECT_EQ(List()->GetItem(1)->rcImage.bottom, 8);

    const std::wstring skin = L" SkinLeft='10' SkinTop='20' SkinRight='30' SkinBottom='40'";
    Run(Action(1, L"SetImageInfo", 4, skin)); // nothing selected: unchanged
    EXPECT_EQ(List()->GetItem(0)->rcImage.left, 5);
    List()->SelectItem(0);
    Run(Action(1, L"SetImageInfo", 4, skin, L"Dialog") + Action(2, L"SetImageInfo", 9, skin) +
        Action(3, L"SetImageInfo", 7, skin));
    EXPECT_EQ(List()->GetItem(0)->rcImage.left, 10);
    EXPECT_EQ(List()->GetItem(0)->rcImage.bottom, 40);
    // The static's skin entry takes the rectangle and its element the image; a static without
    // a skin entry shows it on its own element.
    auto *entry = static_cast<SkinMapEntry *>(Record(9)->Attr.SkinMap[0]);
    EXPECT_EQ(entry->Right, 30);
    for (int id : {9, 7}) {
        CUIElement *element = Control<CUIStatic>(id, UI_CONTROL_STATIC)->GetElement(0);
        EXPECT_EQ(element->iTexture, id);
        EXPECT_EQ(element->rcTexture.top, 20);
        EXPECT_EQ(element->TextureColor.States[UI_STATE_NORMAL], 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(element->TextureColor.Current.a, 1.0f);
    }
}

TEST_F(CtrlActionsTest, ShowAndHideReachTheControlFromEitherDispatcher) {
    SetPlayFlag(*space, true);
    Run(Action(1, L"HideCtrl", 4) + Action(2, L"HideCtrl", 42) + Action(3, L"HideCtrl", 5, L"", L"Dialog"));
    EXPECT_FALSE(List()->GetVisible());
    // The control dispatcher takes only "Ctrl" targets; the item dispatcher's row, reached when
    // the action is the first, takes any.
    EXPECT_TRUE(Combo()->GetVisible());
    Run(Action(1, L"HideCtrl", 5, L"", L"Dialog"));
    EXPECT_FALSE(Combo()->GetVisible());
    Run(Action(1, L"ShowCtrl", 4));
    EXPECT_TRUE(List()->GetVisible());
}

TEST_F(CtrlActionsTest, AnItemActionAfterAControlActionGoesOnAsTheLinkEvent) {
    SetPlayFlag(*space, true);
    Apply(L"", Event(50, Action(1, L"SetStatus", 2, Given(L"0")) + Action(2, L"SetStatus", 3, Given(L"0")) +
                             L"<Animation AnimationId='7' TargetStyle='Character' Method='LoadItem'/>"));
    FiredEvent e;
    e.ID = 50;
    e.SubID = 1;
    e.SourceType = L"App";
    e.SourceID = 1;
    e.EventFlag = L"ON_KEYDOWN";
    Manager().RaiseFromFireEvent(&e);
    ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
    bool nextSub = false, continueFlag = false;
    EventLinkRequest link;
    space->DispatchCtrlAction(Active(0), nextSub, continueFlag, link);
    EXPECT_FALSE(Check()->GetChecked());
    EXPECT_FALSE(Radio()->GetChecked());
    EXPECT_TRUE(continueFlag);
    EXPECT_EQ(link.Kind, L"Character");
    EXPECT_EQ(link.EventId, 50);
    EXPECT_EQ(link.SubId, 1);
    EXPECT_EQ(link.AnimationId, 7);
    EXPECT_EQ(link.RenderItem, nullptr);
    EXPECT_FALSE(nextSub);

    // Suspended (a movie plays) or in edit mode there is no link; the last control action
    // raises the next sub-event.
    struct Case {
        bool suspended, play;
        int eventId;
    } cases[] = {{true, true, -1}, {false, false, -1}, {false, true, 50}};
    for (const Case &k : cases) {
        SetSuspended(*space, k.suspended);
        SetPlayFlag(*space, k.play);
        EventLinkRequest other;
        space->DispatchCtrlAction(Active(0), nextSub, continueFlag, other);
        EXPECT_EQ(other.EventId, k.eventId) << k.suspended << k.play;
    }
    Apply(L"", Event(51, Action(1, L"SetStatus", 2, Given(L"1"))));
    e.ID = 51;
    Manager().ClearQueues();
    Manager().RaiseFromFireEvent(&e);
    nextSub = false;
    EventLinkRequest none;
    space->DispatchCtrlAction(Active(0), nextSub, continueFlag, none);
    EXPECT_TRUE(nextSub);
    EXPECT_EQ(none.EventId, -1);
}

TEST_F(CtrlActionsTest, TheTickRunsTheActionsAfterAControlActionThroughTheLink) {
    SetPlayFlag(*space, true);
    // A definition that links to itself continues at once at the action named.
    Apply(L"", L"<Event Id='60' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN' LinkEvent='60'>" +
                   Action(1, L"SetStatus", 2, Given(L"0")) +
                   L"<Animation AnimationId='2' TargetStyle='App' Method='ShowFrameTime'/></Event>");
    const FiredEvent e = KeyDown(60);
    Manager().RaiseFromFireEvent(&e);
    Tick();
    EXPECT_FALSE(Check()->GetChecked());
    EXPECT_TRUE(space->FrameTimeShown());
}

// A definition that continues itself at an action it has already run would queue itself again
// for ever: the tick runs a bounded number of such entries and leaves the chain to the next
// tick, sending what was raised meanwhile. Chains that end run through in one tick.
TEST_F(CtrlActionsTest, ADefinitionThatContinuesItselfForEverDoesNotHoldTheTick) {
    SetPlayFlag(*space, true);
    struct Case {
        const wchar_t *following; // the AnimationId of the App action after the control action
        bool endless;
    } cases[] = {{L"2", false}, {L"1", false}, {L"0", true}, {L"*2", true}};
    int id = 70;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.following);
        ++id;
        space->SetFrameTimeShown(false);
        Apply(L"", L"<Event Id='" + std::to_wstring(id) + L"' SubId='1' SourceStyle='App' SourceId='1' " +
                       L"Flag='ON_KEYDOWN' LinkEvent='" + std::to_wstring(id) + L"'>" +
                       Action(1, L"SetStatus", 2, Given(L"1")) + L"<Animation AnimationId='" + c.following +
                       L"' TargetStyle='App' Method='ShowFrameTime'/></Event>");
        const FiredEvent e = KeyDown(id);
        Manager().RaiseFromFireEvent(&e);
        space->EventManager.AddOutgoing(new FiredEvent(e));
        Tick();
        EXPECT_TRUE(Check()->GetChecked());
        // What was raised is sent either way.
        EXPECT_TRUE(Manager().OutgoingEvents.IsEmpty());
        EXPECT_FALSE(host.Starting(L"<FireEvent>").empty());
        if (c.endless) {
            EXPECT_FALSE(space->FrameTimeShown());
            ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
            EXPECT_EQ(Active(0)->EventId, id);
            // The next tick goes on with the chain, and ends again.
            const size_t sent = host.messages.size();
            Tick();
            EXPECT_EQ(Manager().ActiveEvents.GetSize(), 1);
            EXPECT_EQ(host.messages.size(), sent);
            // A fresh space for the next case.
            space->ClearSpace(true);
            Apply(kDialog, L"");
            SetPlayFlag(*space, true);
        } else {
            EXPECT_TRUE(space->FrameTimeShown());
            EXPECT_TRUE(Manager().ActiveEvents.IsEmpty());
        }
    }
}

TEST_F(CtrlActionsTest, ReadingAgainAddsNoEntryTwice) {
    SetPlayFlag(*space, true);
    Fill(4, {L"a", L"b"});
    Fill(5, {L"c"});
    // Rows with a text make entries when read; rows that already have their entry make none.
    auto *row = new CtrlDataRow;
    row->Text = L"from a row";
    Record(4)->Data.Add(row);
    for (int i = 0; i < 3; ++i)
        Apply(kDialog, L"");
    EXPECT_EQ(ListTexts(), (Strings{L"a", L"b", L"from a row"}));
    EXPECT_EQ(ComboTexts(), Strings{L"c"});
    EXPECT_EQ(Record(4)->Data.GetSize(), 3);
}

TEST_F(CtrlActionsTest, MultiSelectionIsTheListStyle) {
    Apply(L"<SpaceInfo><Resource><Dialog Id='1'><Ctrl Id='4'><Attr MultiSelect='true'/></Ctrl></Dialog>"
          L"</Resource></SpaceInfo>");
    EXPECT_EQ(List()->GetStyle() & UI_LISTBOX_MULTISELECTION, static_cast<DWORD>(UI_LISTBOX_MULTISELECTION));
    // The first selected entry is the value and the entry that RemoveCell removes.
    SetPlayFlag(*space, true);
    Fill(4, {L"a", L"b", L"c"});
    List()->GetItem(1)->bSelected = true;
    List()->GetItem(2)->bSelected = true;
    Run(Action(1, L"RemoveCell", 4));
    EXPECT_EQ(ListTexts(), (Strings{L"a", L"c"}));
    EXPECT_EQ(Rows(4), (Strings{L"a", L"c"}));
    Apply(L"<SpaceInfo><Resource><Dialog Id='1'><Ctrl Id='4'><Attr MultiSelect='false'/></Ctrl></Dialog>"
          L"</Resource></SpaceInfo>");
    EXPECT_EQ(List()->GetStyle() & UI_LISTBOX_MULTISELECTION, 0u);
}

// ---- Dialog and control operations

TEST_F(CtrlActionsTest, DeletingADialogOrAControl) {
    Apply(L"<SpaceInfo><Resource><Dialog Id='2'/></Resource></SpaceInfo>");
    space->Render.SelectedKind = L"Back";
    space->Render.SelectedDialogId = 5;
    space->Render.SelectedId = 1;
    space->DeleteDialog(3); // no such dialog: nothing, not even the selection
    EXPECT_EQ(space->Dialogs.GetSize(), 2);
    EXPECT_EQ(space->Render.SelectedKind, L"Back");
    EXPECT_EQ(space->Render.SelectedDialogId, 5);
    EXPECT_EQ(space->Render.SelectedId, 1);
    space->DeleteCtrl(42, 1); // no such control
    EXPECT_EQ(space->Render.SelectedKind, L"Back");
    EXPECT_EQ(Dialog()->Controls.GetSize(), 8);

    space->DeleteCtrl(4, 1);
    EXPECT_EQ(Dialog()->Controls.GetSize(), 7);
    EXPECT_EQ(Record(4), nullptr);
    EXPECT_EQ(Dialog()->Dialog.GetControl(4), nullptr);
    EXPECT_EQ(space->Render.SelectedKind, L"Dialog");
    EXPECT_EQ(space->Render.SelectedDialogId, 1);
    EXPECT_EQ(space->Render.SelectedId, -1);

    // Through the dispatcher, in edit mode too (the action numbered -1 runs there).
    Run(L"<Animation AnimationId='-1' TargetStyle='Dialog' Method='DeleteDialog' TargetId='1'/>");
    ASSERT_EQ(space->Dialogs.GetSize(), 1);
    EXPECT_EQ(Dialog()->Id, 2);
    EXPECT_EQ(space->DialogResourceManager.m_Dialogs.size(), 1u);
    EXPECT_EQ(space->Render.SelectedKind, L"");
    EXPECT_EQ(space->Render.SelectedDialogId, -1);
    EXPECT_EQ(space->Render.SelectedId, -1);
}

TEST_F(CtrlActionsTest, DialogsSharingAnIdAllTakeTheControlActions) {
    // A second dialog read under another Id, then given the first one's Id.
    Apply(L"<SpaceInfo><Resource><Dialog Id='2'><Ctrl Id='4' Style='listbox'/><Ctrl Id='8' Style='button'/>"
          L"</Dialog></Resource></SpaceInfo>");
    Dialog(1)->Id = 1;
    space->ShowCtrl(4, 1, false);
    space->EnableCtrl(8, 1, false);
    for (int d : {0, 1}) {
        EXPECT_FALSE(Control<CUIListBox>(4, UI_CONTROL_LISTBOX, d)->GetVisible()) << d;
        EXPECT_FALSE(Control<CUIControl>(8, UI_CONTROL_BUTTON, d)->GetEnabled()) << d;
    }
    Run(Action(1, L"DeleteCtrl", 4) + Action(2, L"EnableCtrl", 8));
    for (int d : {0, 1}) {
        EXPECT_EQ(Record(4, d), nullptr) << d;
        EXPECT_TRUE(Control<CUIControl>(8, UI_CONTROL_BUTTON, d)->GetEnabled()) << d;
    }
    SpaceDialog *second = Dialog(1);
    space->DeleteDialog(1);
    ASSERT_EQ(space->Dialogs.GetSize(), 1);
    EXPECT_EQ(Dialog(), second);
}

} // namespace
} // namespace eventtest
