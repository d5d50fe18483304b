// The render window's messages in play mode reach the in-scene dialogs: presses, hot keys,
// typed characters and page keys act on the controls, and their events are raised for the host.
#include "EventHost.h"

#include "space/SpaceDialog.h"
#include "ui/CUICheckBox.h"
#include "ui/CUIEditBox.h"
#include "ui/CUISlider.h"
#include "win/messages.h"

namespace eventtest {
namespace {

// Dialog 1 at (10, 10): a check box (hot key F), a static, a multi-line edit box and a slider
// from 10 to 20, each control with a definition of its event.
const wchar_t kDialog[] =
    L"<Resource><Dialog Id='1' XPosition='10' YPosition='10' XSize='300' YSize='200'>"
    L"<Ctrl Id='2' Alias='Fly' Style='CheckBox' XPosition='10' YPosition='10' XSize='80' YSize='20'/>"
    L"<Ctrl Id='3' Alias='Label' Style='Static' XPosition='10' YPosition='40' XSize='80' YSize='20'/>"
    L"<Ctrl Id='4' Style='EditBox' XPosition='10' YPosition='70' XSize='200' YSize='60'>"
    L"<Attr MultiLine='true'/></Ctrl>"
    L"<Ctrl Id='5' Style='Slider' XPosition='10' YPosition='140' XSize='200' YSize='20'>"
    L"<Attr Min='10' Max='20'/></Ctrl></Dialog></Resource>";

std::wstring Definitions() {
    std::wstring out;
    const std::pair<int, const wchar_t *> flags[] = {{2, L"EVENT_CHECKBOX_CHANGED_STRING"},
                                                     {4, L"EVENT_EDITBOX_CHANGE_STRING"},
                                                     {4, L"EVENT_EDITBOX_STRING_STRING"},
                                                     {5, L"EVENT_SLIDER_VALUE_CHANGED_STRING"}};
    int id = 7;
    for (const auto &[control, flag] : flags)
        out += L"<Event Id='" + std::to_wstring(id++) + L"' SubId='1' SourceStyle='Ctrl' SourceId='" +
               std::to_wstring(control) + L"' ParentId='1' Flag='" + flag +
               L"'><Animation AnimationId='1' TargetStyle='App' Method='ShowFrameTime'/></Event>";
    return out;
}

class DialogInputTest : public EventSpaceTest {
protected:
    void SetUp() override {
        EventSpaceTest::SetUp();
        Apply(kDialog, Definitions());
        ASSERT_NE(space->FindDialog(1), nullptr);
        SetPlayFlag(*space, true);
        space->Play.TakeInput();
        Manager().ClearQueues();
        // The dialogs' events go to the current space, as the control makes it.
        SetLoaded(*space, true);
        SpaceRegistry.Add(space.get());
        CurrentControlWindow = space->HostWindow();
    }
    void TearDown() override {
        for (INT_PTR i = 0; i < SpaceRegistry.GetSize(); ++i)
            if (SpaceRegistry[i] == space.get())
                SpaceRegistry.RemoveAt(i);
        EventSpaceTest::TearDown();
    }
    void Send(UINT message, WPARAM wParam, LPARAM lParam = 0) {
        space->MouseEventSource(nullptr, message, wParam, lParam, nullptr);
    }
    void Click(int x, int y) {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        Send(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    void Type(const std::wstring &text) {
        for (wchar_t c : text)
            Send(WM_CHAR, c);
    }
    // The flags of the control events raised since the last call (the pointer events left out).
    std::vector<std::wstring> Raised() {
        std::vector<std::wstring> flags;
        for (INT_PTR i = 0; i < Manager().OutgoingEvents.GetSize(); ++i)
            if (Outgoing(i)->ID != 0)
                flags.push_back(Outgoing(i)->EventFlag);
        Manager().ClearQueues();
        return flags;
    }
    template <class T> T *Toolkit(int id, UINT type) {
        return static_cast<T *>(space->FindDialog(1)->Dialog.GetControl(id, type));
    }
    std::wstring EditText() {
        auto *edit = Toolkit<CUIEditBox>(4, UI_CONTROL_IMEEDITBOX);
        return std::wstring(edit->GetText());
    }
};

using Flags = std::vector<std::wstring>;

TEST_F(DialogInputTest, TheHotKeyTogglesTheCheckBoxOnlyForTheDialogThatTookThePress) {
    auto *box = Toolkit<CUICheckBox>(2, UI_CONTROL_CHECKBOX);
    ASSERT_TRUE(box->GetChecked());
    // Before any press on its controls the dialog takes no keys.
    Send(WM_KEYDOWN, 'F');
    EXPECT_TRUE(Raised().empty());
    EXPECT_TRUE(box->GetChecked());
    // A press on the static gives the dialog the keys: F unchecks the box and raises its event.
    Click(30, 60);
    EXPECT_TRUE(space->FindDialog(1)->KeyboardTarget);
    Raised();
    Send(WM_KEYDOWN, 'F');
    EXPECT_EQ(Raised(), Flags{L"EVENT_CHECKBOX_CHANGED_STRING"});
    EXPECT_FALSE(box->GetChecked());
    // A press beside the dialog takes the keys away again.
    Click(315, 225);
    Send(WM_KEYDOWN, 'F');
    EXPECT_TRUE(Raised().empty());
    EXPECT_FALSE(box->GetChecked());
}

TEST_F(DialogInputTest, AFocusedEditBoxTakesTheTypedKeysAndEnterAddsALine) {
    auto *box = Toolkit<CUICheckBox>(2, UI_CONTROL_CHECKBOX);
    Click(50, 100);
    Raised();
    // F is typed, not the check box's hot key.
    Send(WM_KEYDOWN, 'F');
    Type(L"F");
    EXPECT_EQ(Raised(), Flags{L"EVENT_EDITBOX_CHANGE_STRING"});
    EXPECT_TRUE(box->GetChecked());
    EXPECT_EQ(EditText(), L"F");
    Send(WM_CHAR, 8); // backspace
    EXPECT_EQ(Raised(), Flags{L"EVENT_EDITBOX_CHANGE_STRING"});
    // "ab" and Enter in the multi-line box: two changes, the string, and the change of the line.
    Type(L"ab");
    Send(WM_KEYDOWN, VK_RETURN);
    Send(WM_CHAR, VK_RETURN);
    EXPECT_EQ(Raised(), (Flags{L"EVENT_EDITBOX_CHANGE_STRING", L"EVENT_EDITBOX_CHANGE_STRING",
                               L"EVENT_EDITBOX_STRING_STRING", L"EVENT_EDITBOX_CHANGE_STRING"}));
    EXPECT_EQ(EditText(), L"ab\n");
}

TEST_F(DialogInputTest, PageUpMovesTheFocusedSliderAPageAndAnEmptyRangeStaysPut) {
    auto *slider = Toolkit<CUISlider>(5, UI_CONTROL_SLIDER);
    EXPECT_EQ(slider->GetValue(), 10);
    // A press on the slider's button focuses it without moving it.
    Click(25, 160);
    EXPECT_EQ(slider->GetValue(), 10);
    Raised();
    Send(WM_KEYDOWN, VK_PRIOR);
    EXPECT_EQ(slider->GetValue(), 20);
    EXPECT_EQ(Raised(), Flags{L"EVENT_SLIDER_VALUE_CHANGED_STRING"});
    // From 5 to 5 nothing moves, whatever the key or the press.
    Apply(L"<SpaceInfo><Resource><Dialog Id='1'><Ctrl Id='5'><Attr Min='5' Max='5'/></Ctrl></Dialog>"
          L"</Resource></SpaceInfo>");
    EXPECT_EQ(slider->GetValue(), 5);
    Raised();
    for (UINT key : {VK_PRIOR, VK_NEXT, VK_HOME, VK_END, VK_RIGHT})
        Send(WM_KEYDOWN, key);
    EXPECT_EQ(slider->GetValue(), 5);
    EXPECT_EQ(Raised(), Flags{});
    // A press on the track moves nothing either (its release reports the value, as every release
    // of the slider does).
    Click(200, 160);
    EXPECT_EQ(slider->GetValue(), 5);
}

TEST_F(DialogInputTest, PicksFollowTheDialogsWhereFullScreenPutsThem) {
    std::wstring kind;
    int id = 0, parent = 0;
    const struct {
        POINT at;
        const wchar_t *kind;
        int id, parent;
    } embedded[] = {{{30, 60}, L"Ctrl", 3, 1}, {{300, 200}, L"Dialog", 1, -1}, {{5, 5}, L"", -1, -1}};
    for (const auto &c : embedded) {
        space->PickAt(c.at, kind, id, parent);
        EXPECT_EQ(kind, c.kind) << c.at.x << "," << c.at.y;
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(parent, c.parent);
    }
    // Full screen at twice the window's size: the static at (20, 50) in the window is at (40, 100).
    space->Render.Embedded = 0;
    space->Render.WindowWidth = 1024;
    space->Render.WindowHeight = 768;
    SetFullScreenSize(*space, 2048, 1536);
    CSS_Space::ScaleDialogs(space.get());
    space->PickAt(POINT{30, 60}, kind, id, parent);
    EXPECT_EQ(kind, L"Dialog");
    space->PickAt(POINT{60, 110}, kind, id, parent);
    EXPECT_EQ(kind, L"Ctrl");
    EXPECT_EQ(id, 3);
    // A press there gives the dialog the keys.
    Click(60, 110);
    EXPECT_TRUE(space->FindDialog(1)->KeyboardTarget);
}

} // namespace
} // namespace eventtest
