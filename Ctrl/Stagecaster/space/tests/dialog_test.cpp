// In-scene dialogs and controls read from the script into the space and the toolkit.
#include "SpaceFixture.h"

#include "space/FrameworkControl.h"
#include "space/SkinMapEntry.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "ui/CUIButton.h"
#include "ui/CUICheckBox.h"
#include "ui/CUIComboBox.h"
#include "ui/CUIIMEEditBox.h"
#include "ui/CUIListBox.h"
#include "ui/CUIRadioButton.h"
#include "ui/CUISlider.h"
#include "ui/CUIStatic.h"

#include <climits>
#include <string>

namespace spacetest {
namespace {

// Holds one control and the space it made. Tests feed script fragments to Apply and then compare
// two results: the record kept in the space, which is what gets written back, and the toolkit
// object that draws and takes input. The two may differ on purpose, for example in text length or
// for an unknown style.
class DialogTest : public SpaceFixture {
protected:
    void SetUp() override {
        SpaceFixture::SetUp();
        c = Create(L"");
        // Borrowed from the control, so it is valid only as long as the control lives.
        space = c->space;
    }
    // Wraps the fragment in a Resource section with the style "Default", the folder that textures
    // are later checked against. Repeated calls work on the same space, so records with a known Id
    // are updated and not added.
    void Apply(const std::wstring &resource) {
        EXPECT_EQ(CSS_Space::ApplySpaceXml(nullptr, space,
                                           L"<SpaceInfo><Resource StyleAlias='Default'>" + resource +
                                               L"</Resource></SpaceInfo>"),
                  L"SUCCESS!");
    }
    // Takes a position in reading order, not an Id: the first dialog is 0 whatever its Id. Ctrl
    // works the same way within a dialog.
    SpaceDialog *Dialog(int i) { return static_cast<SpaceDialog *>(space->Dialogs.GetAt(i)); }
    SpaceCtrl *Ctrl(int d, int i) { return static_cast<SpaceCtrl *>(Dialog(d)->Controls.GetAt(i)); }

    TestControl *c = nullptr;
    CSS_Space *space = nullptr;
};

TEST_F(DialogTest, ADialogIsReadIntoItsRecordAndTheToolkitDialog) {
    Apply(L"<Dialog Id='3' Alias='menu' Caption='Pick one' ColorR='255' ColorG='16' ColorB='300' Alpha='128' "
          L"XPosition='10' YPosition='20' XSize='200' YSize='100'/>");
    ASSERT_EQ(space->Dialogs.GetSize(), 1);
    SpaceDialog *d = Dialog(0);
    EXPECT_EQ(d->Id, 3);
    EXPECT_EQ(d->Alias, L"menu");
    // The script gives no Show, so 1 is the default.
    EXPECT_EQ(d->Show, 1);
    CUIDialog &ui = d->Dialog;
    EXPECT_EQ(ui.m_x, 10);
    EXPECT_EQ(ui.m_y, 20);
    EXPECT_EQ(ui.m_width, 200);
    EXPECT_EQ(ui.m_height, 100);
    EXPECT_TRUE(ui.m_bCaption);
    EXPECT_EQ(std::wstring(ui.m_wszCaption), L"Pick one");
    // Each channel is cut to a byte: 300 gives 0x2C.
    EXPECT_EQ(ui.m_colorTopLeft, 0x80FF102Cu);
    // The layout is alpha, red, green, blue: 128 is 0x80, 255 is 0xFF, 16 is 0x10, and 300 - 256 =
    // 44 is 0x2C. The corners checked match, so the background is flat.
    EXPECT_EQ(ui.m_colorBottomRight, 0x80FF102Cu);
    EXPECT_TRUE(ui.GetVisible());
    EXPECT_TRUE(ui.m_bNonUserEvents);
    EXPECT_TRUE(ui.m_bKeyboardInput);
    // Control events go to the space's control source.
    EXPECT_EQ(ui.m_pCallbackEvent, &GuiEventCallback);
    // The callback is a plain function, so the space has to travel with it as the user context.
    EXPECT_EQ(ui.m_pCallbackEventUserContext, space);
    EXPECT_EQ(ui.GetManager(), &space->DialogResourceManager);
    ASSERT_EQ(space->DialogResourceManager.m_Dialogs.size(), 1u);
    // The manager keeps the address of the toolkit dialog inside the record. The record must
    // therefore stay where it is for as long as it is registered.
    EXPECT_EQ(space->DialogResourceManager.m_Dialogs[0], &ui);
    EXPECT_GE(ui.GetTextureSlot(0), 0);        // the built-in skin
    EXPECT_GT(ui.GetDefaultElementCount(), 0); // the default elements
    EXPECT_EQ(space->Render.SelectedKind, L"Dialog");
    EXPECT_EQ(space->Render.SelectedDialogId, 3);
    // Reading a dialog also selects it. -1 stands for no control selected.
    EXPECT_EQ(space->Render.SelectedId, -1);
}

TEST_F(DialogTest, IdZeroIsIgnoredWithItsControls) {
    // Covers both ways to get no usable Id: an explicit 0 and a missing attribute.
    Apply(L"<Dialog Id='0' XSize='50'><Ctrl Id='1' Style='Button'/></Dialog><Dialog XSize='5'/>");
    EXPECT_EQ(space->Dialogs.GetSize(), 0);
    EXPECT_TRUE(space->DialogResourceManager.m_Dialogs.empty());
}

TEST_F(DialogTest, ReadingAgainUpdatesWithoutDuplicates) {
    Apply(L"<Dialog Id='1' XSize='100'><Ctrl Id='5' Style='Button' Alias='Go'/></Dialog>");
    // Same Ids with a changed size, style and position: the Ids alone decide that this is an
    // update.
    Apply(L"<Dialog Id='1' XSize='150'><Ctrl Id='5' Style='checkbox' Alias='Again' XPosition='7'/></Dialog>");
    ASSERT_EQ(space->Dialogs.GetSize(), 1);
    EXPECT_EQ(space->DialogResourceManager.m_Dialogs.size(), 1u);
    SpaceDialog *d = Dialog(0);
    EXPECT_EQ(d->Dialog.m_width, 150);
    ASSERT_EQ(d->Controls.GetSize(), 1);
    ASSERT_EQ(d->Dialog.GetControlCount(), 1);
    // The second Style does not make a second control: the button takes the new text.
    auto *button = static_cast<CUIButton *>(d->Dialog.GetControl(5, UI_CONTROL_BUTTON));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(std::wstring(button->GetText()), L"Go");
    // The record follows the script although the toolkit control is still a button, so after such
    // an update the record's style does not tell the toolkit type.
    EXPECT_EQ(Ctrl(0, 0)->Style, L"checkbox");
    EXPECT_EQ(button->m_x, 7);
    // The selection follows what was read last, here the control inside the dialog, so its kind
    // and both ids are set.
    EXPECT_EQ(space->Render.SelectedKind, L"Ctrl");
    EXPECT_EQ(space->Render.SelectedDialogId, 1);
    EXPECT_EQ(space->Render.SelectedId, 5);
}

TEST_F(DialogTest, ShowIsComparedExactly) {
    struct Case {
        const wchar_t *show;
        int record;
        bool visible;
    } cases[] = {{L"true", 1, true}, {L"True", 0, false}, {L"TRUE", 0, false}, {L"false", 0, false}};
    for (const Case &k : cases) {
        // Every case starts from a shown dialog. Otherwise a value that was ignored would look
        // like "false" after an earlier case had hidden it.
        Apply(L"<Dialog Id='2' Show='true'/>");
        Apply(std::wstring(L"<Dialog Id='2' Show='") + k.show + L"'/>");
        EXPECT_EQ(Dialog(0)->Show, k.record) << k.show;
        EXPECT_EQ(Dialog(0)->Dialog.GetVisible(), k.visible) << k.show;
    }
    // An empty or absent Show leaves the dialog as it was.
    Apply(L"<Dialog Id='2' Show='false'/>");
    // Starts from hidden, since the default is shown: a value filled in for the empty or absent
    // attribute would make the dialog visible again.
    Apply(L"<Dialog Id='2' Show=''/><Dialog Id='2'/>");
    EXPECT_EQ(Dialog(0)->Show, 0);
    EXPECT_FALSE(Dialog(0)->Dialog.GetVisible());
}

TEST_F(DialogTest, ControlIdsMustBePositiveSlots) {
    // Five controls, of which one is accepted: the missing Id, 0, -3 and 70000 are refused, while
    // 65535, the largest 16-bit value, still fits.
    Apply(L"<Dialog Id='1'><Ctrl Style='button'/><Ctrl Id='0' Style='button'/><Ctrl Id='-3' Style='button'/>"
          L"<Ctrl Id='70000' Style='button'/><Ctrl Id='65535' Style='static'/></Dialog>");
    ASSERT_EQ(Dialog(0)->Controls.GetSize(), 1);
    EXPECT_EQ(Ctrl(0, 0)->Id, 65535);
    EXPECT_EQ(Dialog(0)->Dialog.GetControlCount(), 1);
}

TEST_F(DialogTest, EveryStyleMakesItsControlAndUnknownStylesNone) {
    // The spelling mixes upper and lower case on purpose, as styles are matched without regard to
    // it. "EditBox" makes the IME edit box, not the plain one.
    struct Case {
        const wchar_t *style;
        int type;
    } cases[] = {{L"Button", UI_CONTROL_BUTTON},           {L"checkbox", UI_CONTROL_CHECKBOX},
                 {L"static", UI_CONTROL_STATIC},           {L"slider", UI_CONTROL_SLIDER},
                 {L"radiobutton", UI_CONTROL_RADIOBUTTON}, {L"combobox", UI_CONTROL_COMBOBOX},
                 {L"EditBox", UI_CONTROL_IMEEDITBOX},      {L"listbox", UI_CONTROL_LISTBOX}};
    std::wstring ctrls;
    int id = 1;
    for (const Case &k : cases)
        ctrls += L"<Ctrl Id='" + std::to_wstring(id++) + L"' Style='" + k.style + L"'/>";
    ctrls += L"<Ctrl Id='99' Style='treeview'/>";
    Apply(L"<Dialog Id='1'>" + ctrls + L"</Dialog>");
    CUIDialog &ui = Dialog(0)->Dialog;
    // The unknown style leaves a record but no toolkit control, hence nine against eight. Code
    // that goes from a record to its control has to expect null.
    ASSERT_EQ(Dialog(0)->Controls.GetSize(), 9);
    EXPECT_EQ(ui.GetControlCount(), 8);
    // Ids were handed out in the order of the table, so counting from 1 again pairs each case with
    // its control.
    id = 1;
    for (const Case &k : cases) {
        CUIControl *control = ui.GetControl(id++);
        ASSERT_NE(control, nullptr) << k.style;
        EXPECT_EQ(static_cast<int>(control->GetType()), k.type) << k.style;
    }
    EXPECT_EQ(ui.GetControl(99), nullptr);
    EXPECT_EQ(Ctrl(0, 8)->Style, L"treeview");
}

TEST_F(DialogTest, ControlAttributesReachTheToolkit) {
    Apply(L"<Dialog Id='1'>"
          L"<Ctrl Id='1' Style='button' Alias='OK' XPosition='5' YPosition='6' XSize='70' YSize='20' "
          L"Show='false'>"
          L"<Attr Enable='false' TextColor='255' Align='2' FontName='Courier' FontSize='12' "
          L"Bold='true'/></Ctrl>"
          L"<Ctrl Id='2' Style='checkbox' Alias='Sound'><Attr Checked='false'/></Ctrl>"
          L"<Ctrl Id='3' Style='slider'><Attr Min='10' Max='20'/></Ctrl>"
          L"<Ctrl Id='4' Style='slider'><Attr Min='5' Max='5'/></Ctrl>"
          L"<Ctrl Id='5' Style='editbox'><Attr MultiLine='true' CaretColor='16711680' Space='7' "
          L"Border='3'/></Ctrl>"
          L"<Ctrl Id='6' Style='listbox'><Attr VScroll='true' LeftScroll='true' Border='4' Space='9' "
          L"ScrollBarWidth='12' SelectedTextColor='65280' SelectedBackColor='16711680'/></Ctrl>"
          L"<Ctrl Id='7' Style='radiobutton'/><Ctrl Id='8' Style='radiobutton'/>"
          L"</Dialog>");
    CUIDialog &ui = Dialog(0)->Dialog;

    auto *button = static_cast<CUIButton *>(ui.GetControl(1, UI_CONTROL_BUTTON));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(std::wstring(button->GetText()), L"OK");
    EXPECT_EQ(button->m_x, 5);
    EXPECT_EQ(button->m_y, 6);
    EXPECT_EQ(button->m_width, 70);
    EXPECT_EQ(button->m_height, 20);
    EXPECT_FALSE(button->GetVisible());
    EXPECT_FALSE(button->GetEnabled());
    CUIElement *face = button->GetElement(0);
    ASSERT_NE(face, nullptr);
    // A control's font is kept in the slot numbered by its own Id, which is why the later font
    // checks use the control Ids 1 and 2.
    EXPECT_EQ(face->iFont, 1);
    EXPECT_EQ(face->dwTextFormat, static_cast<DWORD>(DT_CENTER)); // Align 2 over the centred format
    // 0x0000FF (red in the script's layout) as opaque red; no invisible text.
    EXPECT_EQ(face->FontColor.States[UI_STATE_NORMAL], 0xFFFF0000u);
    EXPECT_EQ(face->FontColor.States[UI_STATE_PRESSED], 0xFFFF0000u);
    // TextColor does not reach this state: a disabled control keeps its translucent grey.
    EXPECT_EQ(face->FontColor.States[UI_STATE_DISABLED], 0xC8808080u);
    EXPECT_EQ(face->FontColor.States[UI_STATE_HIDDEN], 0u);
    UIFontNode *font = ui.GetFont(1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(std::wstring(font->strFace), L"Courier");
    EXPECT_EQ(font->nHeight, 12);
    // Bold gives weight 700; control 2 below, without Bold, gets 400.
    EXPECT_EQ(font->nWeight, 700);

    auto *check = static_cast<CUICheckBox *>(ui.GetControl(2, UI_CONTROL_CHECKBOX));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->GetChecked());
    // 0x46 is the key code of F. The script names no hot key, so every check box read this way
    // would have to be told apart by other means than this test.
    EXPECT_EQ(check->GetHotkey(), 0x46u);
    // Control 2 has an Attr without font settings, so slot 2 shows the defaults: Arial, 16, not
    // bold.
    EXPECT_EQ(ui.GetFont(2)->nWeight, 400);
    EXPECT_EQ(std::wstring(ui.GetFont(2)->strFace), L"Arial");
    EXPECT_EQ(ui.GetFont(2)->nHeight, 16);

    auto *slider = static_cast<CUISlider *>(ui.GetControl(3, UI_CONTROL_SLIDER));
    ASSERT_NE(slider, nullptr);
    // The script gives a range but no value, and the slider stands at the lower end.
    EXPECT_EQ(slider->GetValue(), 10);
    auto *flat = static_cast<CUISlider *>(ui.GetControl(4, UI_CONTROL_SLIDER));
    ASSERT_NE(flat, nullptr);
    // An empty range, 5 to 5, is accepted and leaves 5 as the one possible value.
    EXPECT_EQ(flat->GetValue(), 5);

    auto *edit = static_cast<CUIIMEEditBox *>(ui.GetControl(5, UI_CONTROL_IMEEDITBOX));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->m_bMultiLine);
    // The script keeps red in the low byte, the toolkit in the third. 16711680 is 0xFF0000, which
    // is blue in the script's layout and becomes 0xFF0000FF with full alpha.
    EXPECT_EQ(edit->m_CaretColor, 0xFF0000FFu);
    EXPECT_EQ(edit->m_nSpacing, 7);
    EXPECT_EQ(edit->m_nBorder, 3);

    auto *list = static_cast<CUIListBox *>(ui.GetControl(6, UI_CONTROL_LISTBOX));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->m_bSBShow);
    // VScroll shows the bar, but AutoVScroll is a separate setting and stays off when it is not
    // given.
    EXPECT_FALSE(list->m_bSBAuto);
    EXPECT_TRUE(list->m_bSBLeft);
    EXPECT_EQ(list->m_nBorder, 4);
    // Space goes to a different member depending on the control: the spacing of an edit box, the
    // margin of a list box.
    EXPECT_EQ(list->m_nMargin, 9);
    EXPECT_EQ(list->m_nSBWidth, 12);
    ASSERT_NE(list->GetElement(1), nullptr);
    // Element 1 draws the selected entry. Its text colour goes to the font colour and its
    // background to the tint of the texture.
    EXPECT_EQ(list->GetElement(1)->FontColor.States[UI_STATE_NORMAL], 0xFF00FF00u);
    EXPECT_EQ(list->GetElement(1)->TextureColor.States[UI_STATE_NORMAL], 0xFF0000FFu);

    // Checked by default, each clearing the rest of its group: the last one read stays checked.
    auto *first = static_cast<CUIRadioButton *>(ui.GetControl(7, UI_CONTROL_RADIOBUTTON));
    auto *second = static_cast<CUIRadioButton *>(ui.GetControl(8, UI_CONTROL_RADIOBUTTON));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(first->GetChecked());
    EXPECT_TRUE(second->GetChecked());
}

TEST_F(DialogTest, LongTextsAreKeptWhole) {
    const std::wstring text(300, L'x');
    Apply(L"<Dialog Id='1'><Ctrl Id='1' Style='static' Alias='" + text + L"'/></Dialog>");
    EXPECT_EQ(Ctrl(0, 0)->Alias, text); // the record keeps all of it for writing back
    auto *label = static_cast<CUIStatic *>(Dialog(0)->Dialog.GetControl(1, UI_CONTROL_STATIC));
    ASSERT_NE(label, nullptr);
    // The toolkit's copy is cut to 259 of the 300 characters, so writing the script from it would
    // lose text.
    EXPECT_EQ(std::wstring(label->GetText()), text.substr(0, 259)); // what the control can show
}

TEST_F(DialogTest, TexturesComeFromTheStyleFolderOnly) {
    // Forward slashes, lower case and a subfolder are accepted. Refused are a path that climbs out
    // with "..", an absolute path and the folder of another style.
    struct Case {
        const wchar_t *file;
        bool loaded;
    } cases[] = {{L"Resource\\Default\\skin.png", true},
                 {L"resource/default/ui/skin.png", true},
                 {L"Resource\\Default\\..\\..\\skin.png", false},
                 {L"..\\skin.png", false},
                 {L"/etc/skin.png", false},
                 {L"Resource\\Other\\skin.png", false}};
    int id = 1;
    std::wstring ctrls;
    for (const Case &k : cases)
        ctrls += L"<Ctrl Id='" + std::to_wstring(id++) + L"' Style='button'><Attr Texture='" + k.file +
                 L"'/></Ctrl>";
    Apply(L"<Dialog Id='1'>" + ctrls + L"</Dialog>");
    CUIDialog &ui = Dialog(0)->Dialog;
    id = 1;
    for (const Case &k : cases) {
        // The texture slot has the number of the control's Id, and it stays empty when the path
        // was refused.
        UITextureNode *node = ui.GetTexture(id++);
        EXPECT_EQ(node != nullptr, k.loaded) << k.file;
        if (node) {
            // The name is kept as the script wrote it, with its own slashes and case, not in the
            // form used for the check.
            EXPECT_EQ(std::wstring(node->strFilename), k.file);
        }
    }
}

TEST_F(DialogTest, SkinEntriesReskinAndRestoreTheElement) {
    // Four entries: Id 0 is a real element, -1 and a missing Id are invalid, and 12 is a valid
    // number that the button has no element for.
    const std::wstring on =
        L"<Dialog Id='1'><Ctrl Id='4' Style='button'><Attr>"
        L"<SkinMap Id='0' Left='1' Top='2' Right='30' Bottom='40'/><SkinMap Id='-1' Left='9'/>"
        L"<SkinMap Left='9'/><SkinMap Id='12' Left='3'/></Attr></Ctrl></Dialog>";
    Apply(on);
    auto *button = static_cast<CUIButton *>(Dialog(0)->Dialog.GetControl(4, UI_CONTROL_BUTTON));
    ASSERT_NE(button, nullptr);
    SpaceCtrl *record = Ctrl(0, 0);
    ASSERT_EQ(record->Attr.SkinMap.GetSize(), 2); // without Id, and Id -1, are skipped
    auto *entry = static_cast<SkinMapEntry *>(record->Attr.SkinMap.GetAt(0));
    // Applying the entry first stores the element's former look here, which is what
    // UseFlag='false' later brings back.
    ASSERT_NE(entry->Saved, nullptr);
    // A copy by value, so the comparison at the end does not depend on what becomes of the entry's
    // own saved element.
    const CUIElement before = *entry->Saved;
    CUIElement *face = button->GetElement(0);
    // The texture number is the control's Id, 4, the same slot rule as for fonts.
    EXPECT_EQ(face->iTexture, 4);
    EXPECT_EQ(face->rcTexture.left, 1);
    EXPECT_EQ(face->rcTexture.bottom, 40);
    // Opaque white as tint leaves the texture's own colours unchanged.
    EXPECT_EQ(face->TextureColor.States[UI_STATE_NORMAL], 0xFFFFFFFFu);
    // An Id past the control's elements selects nothing.
    EXPECT_EQ(static_cast<SkinMapEntry *>(record->Attr.SkinMap.GetAt(1))->Saved, nullptr);

    // The entry is found again by its Id. Neither the control's Style nor the rectangle has to be
    // repeated to switch it off.
    Apply(L"<Dialog Id='1'><Ctrl Id='4'><Attr><SkinMap Id='0' UseFlag='false'/></Attr></Ctrl></Dialog>");
    face = button->GetElement(0);
    EXPECT_EQ(face->iTexture, before.iTexture);
    EXPECT_EQ(face->rcTexture.left, before.rcTexture.left);
    EXPECT_EQ(face->rcTexture.bottom, before.rcTexture.bottom);
}

TEST_F(DialogTest, FullScreenScalesDialogsControlsAndFonts) {
    // The full-screen size is twice the window size set below on both axes: 2048 / 1024 and 1536 /
    // 768 both give 2.
    Apply(L"<FullScreen XSize='2048' YSize='1536'/><Dialog Id='1' XPosition='5' YPosition='6' XSize='200' "
          L"YSize='100'><Ctrl Id='3' Style='button' XPosition='10' YPosition='20' XSize='100' YSize='30'/>"
          L"</Dialog>");
    space->Render.Embedded = 0;
    space->Render.WindowWidth = 1024;
    space->Render.WindowHeight = 768;
    // Changing the window fields alone does nothing to the dialogs; this call works out the scale
    // and applies it.
    CSS_Space::ScaleDialogs(space);
    EXPECT_FLOAT_EQ(space->Render.FullScreenScaleX, 2.0f);
    EXPECT_FLOAT_EQ(space->Render.FullScreenScaleY, 2.0f);
    CUIDialog &ui = Dialog(0)->Dialog;
    EXPECT_EQ(ui.m_x, 10);
    EXPECT_EQ(ui.m_y, 12);
    EXPECT_EQ(ui.m_width, 400);
    EXPECT_EQ(ui.m_height, 200);
    CUIControl *button = ui.GetControl(3);
    ASSERT_NE(button, nullptr);
    // Control positions are relative to the dialog and are scaled as well, 10 to 20, together with
    // their sizes.
    EXPECT_EQ(button->m_x, 20);
    EXPECT_EQ(button->m_y, 40);
    EXPECT_EQ(button->m_width, 200);
    EXPECT_EQ(button->m_height, 60);
    // The default height 16 is doubled, so text keeps its proportion to the control.
    EXPECT_EQ(ui.GetFont(3)->nHeight, 32);

    // Embedded again: the design sizes, and no full-screen scale.
    space->Render.Embedded = 1;
    CSS_Space::ScaleDialogs(space);
    // When embedded the scale reads 0, not 1, so it must not be used as a factor without checking.
    EXPECT_EQ(space->Render.FullScreenScaleX, 0.0f);
    // Back to exactly the script's size: scaling starts from the design values, so repeated
    // switching does not add up.
    EXPECT_EQ(button->m_width, 100);
    EXPECT_EQ(ui.GetFont(3)->nHeight, 16);
    EXPECT_EQ(ui.m_width, 200);
}

TEST_F(DialogTest, ScaledSizesBeyondIntAreHeldAtTheLimits) {
    Apply(L"<FullScreen XSize='2147483647' YSize='1'/><Dialog Id='1' XPosition='2147483647' "
          L"YPosition='-2147483648' XSize='3' YSize='2147483647'/>");
    CUIDialog &ui = Dialog(0)->Dialog;
    // Embedded: the design values as they are, the largest ones included.
    EXPECT_EQ(ui.m_x, INT_MAX);
    EXPECT_EQ(ui.m_y, INT_MIN);
    EXPECT_EQ(ui.m_width, 3);
    EXPECT_EQ(ui.m_height, INT_MAX);

    // A full-screen size far above the window's scales past int: held at the limit.
    space->Render.Embedded = 0;
    // Gives two extreme factors: 2147483647 / 1 across and 1 / 4 down.
    space->Render.WindowWidth = 1;
    space->Render.WindowHeight = 4;
    CSS_Space::ScaleDialogs(space);
    EXPECT_EQ(ui.m_x, INT_MAX);
    // 3 times 2147483647 is 6442450941, far beyond int, so the width stops at INT_MAX.
    EXPECT_EQ(ui.m_width, INT_MAX);
    // The factor 1/4 brings the y position back into range, so it is exact here and not held:
    // -536870912.
    EXPECT_EQ(ui.m_y, INT_MIN / 4);
    // 2147483647 / 4 is 536870911.75, and the expected value is the next whole number up, not the
    // truncated one.
    EXPECT_EQ(ui.m_height, 536870912);
}

// A point is taken into the coordinates of a dialog at the int limits without overflowing, and
// still finds the control under it.
TEST_F(DialogTest, PointsFindControlsOfDialogsAtTheIntLimits) {
    struct Case {
        const wchar_t *dialog;
        // The points sit where plain int arithmetic breaks. With the dialog at INT_MIN, x = 0 is
        // 2147483648 pixels from its left edge, one more than an int holds. With the dialog at
        // INT_MAX, its right edge is beyond int.
        POINT onControl, offControl; // onControl below the caption, if any
    } cases[] = {
        {L"XPosition='-2147483648' YPosition='0'", {INT_MIN + 5, 5}, {0, 5}},
        {L"XPosition='0' YPosition='-2147483648'", {5, INT_MIN + 5}, {5, 0}},
        {L"XPosition='-2147483648' YPosition='-2147483648'", {INT_MIN + 5, INT_MIN + 5}, {INT_MAX, INT_MAX}},
        {L"XPosition='2147483647' YPosition='2147483647'", {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}},
        {L"XPosition='0' YPosition='0' Caption='c'", {5, 5}, {5, INT_MIN}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.dialog)));
        // Without this the next case would update the same dialog, and an attribute it leaves out,
        // such as Caption, could keep its old value.
        space->ClearSpace(true);
        Apply(std::wstring(L"<Dialog Id='1' XSize='2147483647' YSize='2147483647' ") + c.dialog +
              L"><Ctrl Id='4' Style='button' XPosition='0' YPosition='0' XSize='10' YSize='10'/></Dialog>");
        SpaceDialog *d = Dialog(0);
        CUIControl *control = d->Dialog.GetControl(4);
        ASSERT_NE(control, nullptr);
        POINT on = c.onControl;
        // Controls start below the caption bar, so the point moves down by its height. Only the
        // last case has a caption.
        if (d->Dialog.m_bCaption)
            on.y += d->Dialog.m_nCaptionHeight;
        EXPECT_EQ(d->ControlAtPoint(on), control);
        // The points off the control are also off the dialog, which the ContainsPoint checks below
        // confirm.
        EXPECT_EQ(d->ControlAtPoint(c.offControl), nullptr);
        EXPECT_TRUE(d->ContainsPoint(on));
        EXPECT_FALSE(d->ContainsPoint(c.offControl));
    }
}

TEST_F(DialogTest, ClearingTheSpaceFreesTheDialogs) {
    Apply(L"<Dialog Id='1'><Ctrl Id='1' Style='editbox'/></Dialog><Dialog Id='2'/>");
    ASSERT_EQ(space->Dialogs.GetSize(), 2);
    // The focused control is held statically for all dialogs, outside the space. Clearing has to
    // reset it, or it would point to a freed control.
    CUIDialog::RequestFocus(Dialog(0)->Dialog.GetControl(1));
    ASSERT_NE(CUIDialog::GetFocusedControl(), nullptr);
    space->ClearSpace(true);
    EXPECT_EQ(space->Dialogs.GetSize(), 0);
    EXPECT_TRUE(space->DialogResourceManager.m_Dialogs.empty());
    EXPECT_EQ(CUIDialog::GetFocusedControl(), nullptr);
    // Read again after clearing.
    Apply(L"<Dialog Id='1'/>");
    // The emptied space can be filled again, and an Id used before the clearing is accepted as
    // new.
    EXPECT_EQ(space->Dialogs.GetSize(), 1);
}

TEST_F(DialogTest, DialogsAndControlsAreWrittenBackAndReadAgain) {
    // Control 1 sets its attributes away from the defaults, and controls 2 to 8 are nearly bare so
    // that defaults are written. Control 9 has no style, dialog 3 is empty, and the texts contain
    // characters that need escaping.
    const std::wstring script =
        L"<Back Id='1'/><Dialog Id='2' Alias='it&apos;s' Caption='A &amp; B' XPosition='10' YPosition='11' "
        L"XSize='200' YSize='100' Show='false' ColorR='1' ColorG='2' ColorB='3' Alpha='4'>"
        L"<Ctrl Id='1' Style='Button' Alias='&lt;Go&gt;' XPosition='20' YPosition='21' XSize='80' YSize='30'>"
        L"<Attr Texture='Resource\\Default\\skin.png' Enable='false' Checked='false' Min='3' Max='9' "
        L"Border='4' "
        L"ScrollBarWidth='11' TextColor='255' CaretColor='7' SelectedTextColor='8' SelectedBackColor='9' "
        L"Space='5' "
        L"FontName='Courier' FontSize='12' Bold='true' MultiLine='true' MultiSelect='true' VScroll='true' "
        L"AutoVScroll='true' Align='1' LeftScroll='true'>"
        L"<SkinMap Id='0' UseFlag='false' Top='1' Left='2' Bottom='3' Right='4'/></Attr></Ctrl>"
        L"<Ctrl Id='2' Style='checkbox'/><Ctrl Id='3' Style='slider' Show='false'/><Ctrl Id='4' "
        L"Style='radiobutton'/>"
        L"<Ctrl Id='5' Style='combobox'/><Ctrl Id='6' Style='editbox'/><Ctrl Id='7' Style='listbox'/>"
        L"<Ctrl Id='8' Style='static'/><Ctrl Id='9'/></Dialog><Dialog Id='3'/>";
    Apply(script);
    std::wstring written;
    CSS_Space::BuildSpaceScript(space, written);
    // Compared character by character, so the order of attributes and the line breaks count.
    // "Button" comes back as "button", and control 2 shows the written defaults.
    const std::wstring first =
        L"<Dialog Id='2' Alias='it&apos;s' XPosition='10' YPosition='11' XSize='200' YSize='100' "
        L"Show='false' "
        L"ColorR='1' ColorG='2' ColorB='3' Alpha='4' Caption='A &amp; B'>\r\n"
        L"<Ctrl Id='1' Style='button' Alias='&lt;Go&gt;' XPosition='20' YPosition='21' XSize='80' YSize='30' "
        L"Show='true'>\r\n"
        L"<Attr Texture='Resource\\Default\\skin.png' Enable='false' Checked='false' Min='3' Max='9' "
        L"Border='4' "
        L"ScrollBarWidth='11' TextColor='255' CaretColor='7' SelectedTextColor='8' SelectedBackColor='9' "
        L"Space='5' "
        L"FontName='Courier' FontSize='12' Bold='true' MultiLine='true' MultiSelect='true' VScroll='true' "
        L"AutoVScroll='true' Align='1' LeftScroll='true'>\r\n"
        L"<SkinMap Id='0' UseFlag='false' Top='1' Left='2' Bottom='3' Right='4'></SkinMap>\r\n"
        L"</Attr></Ctrl>"
        L"<Ctrl Id='2' Style='checkbox' Alias='' XPosition='-1' YPosition='-1' XSize='100' YSize='100' "
        L"Show='true'>\r\n"
        L"<Attr Texture='' Enable='true' Checked='true' Min='0' Max='100' Border='1' ScrollBarWidth='20' "
        L"TextColor='0' CaretColor='16777215' SelectedTextColor='0' SelectedBackColor='65280' Space='2' "
        L"FontName='Arial' FontSize='16' Bold='false' MultiLine='false' MultiSelect='false' VScroll='false' "
        L"AutoVScroll='false' Align='0' LeftScroll='false'>\r\n"
        L"</Attr></Ctrl>";
    // Only the position of the dialog is searched for, so what the writer puts before it does not
    // matter.
    const size_t at = written.find(L"<Dialog Id='2'");
    ASSERT_NE(at, std::wstring::npos) << written;
    EXPECT_EQ(written.substr(at, first.size()), first);
    // The control without a style is left out; its dialog and the empty dialog are there.
    EXPECT_EQ(written.find(L"<Ctrl Id='9'"), std::wstring::npos);
    // Dialog 3 has no Caption, and none is written, unlike the empty Alias. The closing Resource
    // tag shows that dialogs end the section.
    const std::wstring last =
        L"<Dialog Id='3' Alias='' XPosition='0' YPosition='0' XSize='0' YSize='0' "
        L"Show='true' ColorR='128' ColorG='128' ColorB='128' Alpha='255'>\r\n</Dialog>\r\n"
        L"</Resource>\r\n";
    EXPECT_NE(written.find(L"</Ctrl></Dialog>\r\n" + last), std::wstring::npos) << written;

    // Read into a fresh space, the same records come back, and the same Resource section.
    TestControl *other = Create(L"");
    EXPECT_EQ(CSS_Space::ApplySpaceXml(nullptr, other->space, written), L"SUCCESS!");
    std::wstring again;
    CSS_Space::BuildSpaceScript(other->space, again);
    // Cuts the text before the closing tag, so that only the Resource section and what precedes it
    // is compared.
    const auto resource = [](const std::wstring &text) { return text.substr(0, text.find(L"</Resource>")); };
    // Writing what was read from written text changes nothing more, so repeated saving is stable.
    EXPECT_EQ(resource(again), resource(written));
    ASSERT_EQ(other->space->Dialogs.GetSize(), 2);
    auto *d = static_cast<SpaceDialog *>(other->space->Dialogs.GetAt(0));
    EXPECT_EQ(d->Alias, L"it's");
    EXPECT_EQ(d->Caption, L"A & B");
    // Eight records, not nine: control 9 was never written, so the reread dialog has as many
    // records as toolkit controls.
    EXPECT_EQ(d->Controls.GetSize(), 8);
    EXPECT_EQ(d->Dialog.GetControlCount(), 8);
    auto *button = static_cast<SpaceCtrl *>(d->Controls.GetAt(0));
    EXPECT_EQ(button->Alias, L"<Go>");
    EXPECT_EQ(button->Attr.FontName, L"Courier");
    EXPECT_TRUE(button->Attr.LeftScroll);
    // The entry was switched off with UseFlag='false' and still survives, so its rectangle is not
    // lost by saving.
    ASSERT_EQ(button->Attr.SkinMap.GetSize(), 1);
    EXPECT_EQ(static_cast<SkinMapEntry *>(button->Attr.SkinMap.GetAt(0))->Right, 4);
}

} // namespace
} // namespace spacetest
