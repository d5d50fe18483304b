/*
 * Checks how a dialog passes mouse and key input to its controls, moves the focus among them and
 * draws them. The focused control is shared by all dialogs through static CUIDialog calls, so
 * several tests check it after each step and read the fixture's events list for what was reported.
 * Whether keyboard input is enabled changes the outcome of the same click or key, above all who
 * holds the focus afterwards. Drawing tests make the device objects first and measure the ink that
 * a rendered frame leaves on a plain background. Others cover positions at the int limits, removal
 * of controls and loss of the device.
 */
#include "ui_fixture.h"

#include "CUIButton.h"
#include "CUIIMEEditBox.h"
#include "CUICheckBox.h"
#include "CUIRadioButton.h"
#include "CUIStatic.h"

#include <climits>
#include <string>

using sc::uitest::UiTest;

namespace {

// Kept outside the probe because the probe has been removed from its dialog by the time the count
// is read.
int g_focusOuts = 0;

// A control that counts its focus-out calls.
class Probe : public CUIButton {
public:
    explicit Probe(CUIDialog *d) : CUIButton(d) {}
    void OnFocusOut() override {
        ++g_focusOuts;
        // The base version still runs, so counting does not change what losing the focus does to
        // the button.
        CUIButton::OnFocusOut();
    }
};

TEST_F(UiTest, BackgroundQuadOnlyWhenACornerHasAlpha) {
    CreateDeviceObjects();
    CUIDialog *d = NewDialog(20, 20, 100, 80);
    // A single colour stands for all four corners.
    d->SetBackgroundColors(0x00FF0000);
    auto px = Frame({d}, 10, 0xFF000000, "background_clear");
    EXPECT_EQ(InkIn(px, RECT{0, 0, kWidth, kHeight}).count, 0) << "alpha 0 in every corner: no quad";
    // Alpha 1 on one corner draws the gradient: opaque red at the top left fading to nothing.
    d->SetBackgroundColors(0xFFFF0000, 0x00FF0000, 0x00FF0000, 0x01FF0000);
    px = Frame({d}, 10, 0xFF000000, "background_gradient");
    // The dialog covers x 20 to 120 and y 20 to 100. The limits below allow the ink to start one
    // pixel early at the left and top.
    sc::uitest::Ink ink = InkIn(px, RECT{0, 0, kWidth, kHeight});
    EXPECT_GT(ink.count, 1000);
    EXPECT_GE(ink.left, 19);
    EXPECT_LE(ink.right, 120);
    EXPECT_GE(ink.top, 19);
    EXPECT_LE(ink.bottom, 100);
    // The shift and mask pick out the red byte. Over black, the red that remains follows the
    // corner's alpha: near full at the top left, near nothing at the bottom right.
    int nearCorner = (At(px, 21, 21) >> 16) & 0xFF, farCorner = (At(px, 118, 98) >> 16) & 0xFF;
    EXPECT_GT(nearCorner, 240);
    EXPECT_LT(farCorner, 16);
    // The low 16 bits are green and blue, which a pure red gradient must leave at zero.
    EXPECT_EQ(At(px, 21, 21) & 0xFFFF, 0u);
    // Minimized with a caption: only the caption bar above the dialog.
    d->EnableCaption(true);
    d->SetCaptionText(L"Title");
    d->SetMinimized(true);
    px = Frame({d}, 10, 0xFF000000, "minimized");
    ink = InkIn(px, RECT{0, 0, kWidth, kHeight});
    EXPECT_GT(ink.count, 100);
    // The caption bar starts at the dialog's y of 20 and is 18 pixels high, so ink below 38 would
    // mean that the minimized body was drawn.
    EXPECT_GE(ink.top, 20);
    EXPECT_LE(ink.bottom, 20 + 18);
    d->EnableCaption(false);
    px = Frame({d});
    EXPECT_EQ(InkIn(px, RECT{0, 0, kWidth, kHeight}).count, 0) << "minimized without caption: nothing";
    // A minimized dialog takes no clicks, even where its body would have been.
    EXPECT_FALSE(Click(d, 30, 30));
}

TEST_F(UiTest, BoundingBoxesNearTheIntLimitsStopAtTheLimits) {
    CUIDialog *d = NewDialog();
    CUIButton *button = nullptr;
    // The right edge would be INT_MAX + 80 and, with the negative height, the bottom INT_MIN - 5.
    // Plain int sums would overflow there, which C++ leaves undefined, so each edge is held at the
    // limit it would pass.
    ASSERT_EQ(d->AddButton(1, L"Go", INT_MAX, INT_MIN, 80, -5, false, &button), S_OK);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->m_rcBoundingBox.left, INT_MAX);
    EXPECT_EQ(button->m_rcBoundingBox.right, INT_MAX);
    EXPECT_EQ(button->m_rcBoundingBox.top, INT_MIN);
    EXPECT_EQ(button->m_rcBoundingBox.bottom, INT_MIN);
    // Back in the normal range the edges are plain sums again, 10 + 30 and 20 + 40: the box is
    // worked out anew and keeps nothing of the held values.
    button->SetLocation(10, 20);
    button->SetSize(30, 40);
    EXPECT_EQ(button->m_rcBoundingBox.right, 40);
    EXPECT_EQ(button->m_rcBoundingBox.bottom, 60);

    // The input-method box's indicator and a far dialog's caption and points reach the limits
    // the same way.
    CUIIMEEditBox *ime = nullptr;
    ASSERT_EQ(d->AddIMEEditBox(2, INT_MAX - 10, 0, 200, 24, &ime), S_OK);
    ASSERT_NE(ime, nullptr);
    EXPECT_EQ(ime->m_rcBoundingBox.right, INT_MAX);
    CUIDialog *far = NewDialog(INT_MAX - 10, INT_MAX - 5, 100, 80);
    far->EnableCaption(true);
    EXPECT_FALSE(Click(far, 5, 5)) << "a point left of the dialog is not on it";
}

// Dialogs placed at the far corners draw their caption, background, controls and texts off the
// screen: every screen position stays at the int limits instead of running past them.
TEST_F(UiTest, DialogsAtTheIntLimitsDrawNothingOnScreen) {
    CreateDeviceObjects();
    // The first dialog runs past the upper limit on both axes, the second starts at the lower
    // limit on both, the third mixes the two, and the last is far away in y alone while its x is
    // on the screen.
    const struct {
        int x, y;
    } corners[] = {{INT_MAX - 10, INT_MAX - 5}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {0, INT_MAX - 1}};
    for (const auto &corner : corners) {
        CUIDialog *d = NewDialog(corner.x, corner.y, 100, 80);
        d->EnableCaption(true);
        d->SetCaptionText(L"Far");
        // An opaque background makes a position that wrapped back onto the screen show up as ink.
        d->SetBackgroundColors(0xFFFF0000);
        ASSERT_EQ(d->AddButton(1, L"Go", 0, 0, 80, 20, false), S_OK);
        ASSERT_EQ(d->AddStatic(2, L"Text", 0, 30, 80, 20), S_OK);
        ASSERT_EQ(d->AddCheckBox(3, L"Box", 0, 50, 80, 20), S_OK);
        const auto px = Frame({d}, 10, 0xFF000000, "far_dialog");
        EXPECT_EQ(InkIn(px, RECT{0, 0, kWidth, kHeight}).count, 0) << corner.x << ", " << corner.y;
    }
}

TEST_F(UiTest, TabCyclesFocusThroughRegisteredDialogsOnlyWithKeyboardInput) {
    CUIDialog *a = NewDialog(0, 0, 128, 192), *b = NewDialog(128, 0, 128, 192);
    CUIButton *a1, *a2, *b1;
    a->AddButton(1, L"a1", 0, 0, 50, 20, false, &a1);
    a->AddButton(2, L"a2", 0, 30, 50, 20, false, &a2);
    b->AddButton(1, L"b1", 0, 0, 50, 20, false, &b1);
    EXPECT_FALSE(Key(a, VK_TAB)) << "keyboard input off";
    EXPECT_EQ(CUIDialog::GetFocusedControl(), nullptr);
    a->EnableKeyboardInput(true);
    b->EnableKeyboardInput(true);
    EXPECT_FALSE(Key(a, VK_RIGHT)) << "arrows need a focused control";
    // The third Tab is sent to a but moves on into b, so the fourth has to go to b, which now
    // holds the focus. Leaving the last control of the last dialog gives no focus, and the next
    // Tab starts again at a1.
    struct Step {
        CUIDialog *to;
        CUIControl *expected;
    } steps[] = {{a, a1}, {a, a2}, {a, b1}, {b, nullptr}, {a, a1}};
    for (const Step &s : steps) {
        EXPECT_TRUE(Key(s.to, VK_TAB));
        EXPECT_EQ(CUIDialog::GetFocusedControl(), s.expected);
    }
    EXPECT_FALSE(Key(b, VK_TAB)) << "the focused control's dialog handles it";
    // With a control focused, Down moves on like Tab and Up moves back.
    EXPECT_TRUE(Key(a, VK_DOWN));
    EXPECT_EQ(CUIDialog::GetFocusedControl(), a2);
    EXPECT_TRUE(Key(a, VK_UP));
    EXPECT_EQ(CUIDialog::GetFocusedControl(), a1);
    EXPECT_TRUE(a1->m_bHasFocus);
    EXPECT_FALSE(a2->m_bHasFocus);
    // Backward from the first control of the first dialog wraps: no focus.
    EXPECT_TRUE(Key(a, VK_LEFT));
    EXPECT_EQ(CUIDialog::GetFocusedControl(), nullptr);
    EXPECT_FALSE(a1->m_bHasFocus);
}

TEST_F(UiTest, ClickOnEmptySpaceDropsTheFocusAClickOnAStaticDoesNot) {
    CUIDialog *d = NewDialog();
    CUIButton *button;
    CUIStatic *label;
    d->AddButton(1, L"b", 10, 10, 60, 20, false, &button);
    d->AddStatic(2, L"label", 10, 50, 60, 20, &label);
    d->EnableKeyboardInput(true);
    EXPECT_TRUE(Click(d, 20, 20));
    EXPECT_EQ(CUIDialog::GetFocusedControl(), button) << "kept with keyboard input on";
    EXPECT_FALSE(Click(d, 20, 60)) << "a static does not use the click";
    EXPECT_EQ(CUIDialog::GetFocusedControl(), button);
    // The press on empty space is returned as unused although it takes the focus away from the
    // button.
    EXPECT_FALSE(Mouse(d, WM_LBUTTONDOWN, 200, 150));
    EXPECT_EQ(CUIDialog::GetFocusedControl(), nullptr);
    EXPECT_FALSE(button->m_bHasFocus);
}

TEST_F(UiTest, MouseOverFollowsThePointerOverEnabledVisibleControls) {
    // The dialog stands at (10, 10), so the button covers x 20 to 80 and y 20 to 40 in the window.
    // The point (30, 30) is on it, while (5, 5) is outside the dialog altogether.
    CUIDialog *d = NewDialog(10, 10);
    CUIButton *button;
    d->AddButton(1, L"b", 10, 10, 60, 20, false, &button);
    Mouse(d, WM_MOUSEMOVE, 30, 30);
    EXPECT_TRUE(button->m_bMouseOver);
    EXPECT_EQ(d->m_pControlMouseOver, button);
    Mouse(d, WM_MOUSEMOVE, 5, 5);
    EXPECT_FALSE(button->m_bMouseOver);
    button->SetEnabled(false);
    Mouse(d, WM_MOUSEMOVE, 30, 30);
    EXPECT_FALSE(button->m_bMouseOver) << "disabled controls are not hit";
    // GetControlAtPoint takes dialog coordinates, so (20, 20) is the same place as (30, 30) in the
    // mouse messages.
    EXPECT_EQ(d->GetControlAtPoint(POINT{20, 20}), nullptr);
}

TEST_F(UiTest, ButtonClicksFromMouseAndSpace) {
    CUIDialog *d = NewDialog();
    CUIButton *button;
    d->AddButton(5, L"go", 10, 10, 60, 20, false, &button);
    // Both cases press inside the button. They differ in the release, which alone decides whether
    // a click is reported.
    struct Case {
        const char *name;
        POINT down, up;
        int clicks;
    } cases[] = {{"inside", {20, 20}, {25, 22}, 1}, {"released outside", {20, 20}, {150, 150}, 0}};
    for (const Case &c : cases) {
        events.clear();
        EXPECT_TRUE(Mouse(d, WM_LBUTTONDOWN, c.down.x, c.down.y)) << c.name;
        EXPECT_TRUE(button->m_bPressed);
        EXPECT_EQ(GetCapture(), window_) << "captured to the render window";
        EXPECT_TRUE(Mouse(d, WM_LBUTTONUP, c.up.x, c.up.y)) << c.name;
        EXPECT_FALSE(button->m_bPressed);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(Count(EVENT_BUTTON_CLICKED), c.clicks) << c.name;
        EXPECT_EQ(CUIDialog::GetFocusedControl(), nullptr) << "no keyboard input: focus cleared on release";
    }
    ASSERT_EQ(Count(EVENT_BUTTON_CLICKED), 0);
    events.clear();
    // With keyboard input on, the button keeps the focus after the click, and Space needs that
    // focus to reach it.
    d->EnableKeyboardInput(true);
    Click(d, 20, 20);
    ASSERT_EQ(CUIDialog::GetFocusedControl(), button);
    events.clear();
    EXPECT_TRUE(Key(d, VK_SPACE, true));
    EXPECT_EQ(Count(EVENT_BUTTON_CLICKED), 0);
    EXPECT_TRUE(Key(d, VK_SPACE, false));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, static_cast<UINT>(EVENT_BUTTON_CLICKED));
    EXPECT_EQ(events[0].id, 5);
    EXPECT_EQ(events[0].control, button);
    EXPECT_TRUE(Key(d, VK_SPACE, false)) << "space up is used";
    EXPECT_EQ(events.size(), 1u) << "but clicks only after a press";
    // The button has no hotkey here, so a letter key is left unused.
    EXPECT_FALSE(Key(d, 'A'));
    button->SetEnabled(false);
    EXPECT_FALSE(Click(d, 20, 20));
}

TEST_F(UiTest, CheckBoxAndRadioButtonsChangeByInputAndReportIt) {
    CUIDialog *d = NewDialog();
    CUICheckBox *check;
    CUIRadioButton *r1, *r2, *other;
    d->AddCheckBox(1, L"check", 10, 10, 100, 20, true, 'F', &check);
    d->AddRadioButton(2, 1, L"one", 10, 40, 100, 20, &r1);
    d->AddRadioButton(3, 1, L"two", 10, 70, 100, 20, &r2);
    d->AddRadioButton(4, 2, L"other", 10, 100, 100, 20, &other);
    EXPECT_TRUE(events.empty()) << "program changes are not reported without non-user events";
    EXPECT_TRUE(check->GetChecked());
    EXPECT_TRUE(Click(d, 15, 15));
    EXPECT_FALSE(check->GetChecked());
    EXPECT_EQ(Count(EVENT_CHECKBOX_CHANGED), 1);
    EXPECT_TRUE(Key(d, 'F')) << "hotkey";
    EXPECT_TRUE(check->GetChecked());
    EXPECT_EQ(Count(EVENT_CHECKBOX_CHANGED), 2);

    // Checked by the program to show later that clicks in group 1 leave group 2 alone.
    other->SetChecked(true);
    events.clear();
    Click(d, 15, 45);
    EXPECT_TRUE(r1->GetChecked());
    Click(d, 15, 75);
    // Checking the second button clears the first through their shared group number, 1. The two
    // clicks give two events, one for each button clicked.
    EXPECT_FALSE(r1->GetChecked());
    EXPECT_TRUE(r2->GetChecked());
    EXPECT_TRUE(other->GetChecked()) << "another group is untouched";
    EXPECT_EQ(Count(EVENT_RADIOBUTTON_CHANGED), 2) << "group clearing is not a user event";
    // The click changes nothing on a button already checked but is still reported, which takes the
    // count from 2 to 3.
    Click(d, 15, 75);
    EXPECT_TRUE(r2->GetChecked()) << "a click on a checked radio keeps it checked";
    EXPECT_EQ(Count(EVENT_RADIOBUTTON_CHANGED), 3);
    d->EnableNonUserEvents(true);
    events.clear();
    r1->SetChecked(true);
    EXPECT_FALSE(r2->GetChecked());
    EXPECT_EQ(Count(EVENT_RADIOBUTTON_CHANGED), 3) << "r2 and r3 cleared, r1 checked";
}

// Buttons, check boxes and radio buttons share one press: captured on the press, released on
// the release, acting only when released over the control or by Space after a Space press.
TEST_F(UiTest, PressAndReleaseActOnlyOverTheControl) {
    CUIDialog *d = NewDialog();
    CUIButton *button;
    CUICheckBox *check;
    CUIRadioButton *radio;
    d->AddButton(1, L"b", 10, 10, 100, 20, false, &button);
    d->AddCheckBox(2, L"check", 10, 40, 100, 20, false, 0, &check);
    d->AddRadioButton(3, 1, L"one", 10, 70, 100, 20, &radio);
    // Each y is the middle of its 20-pixel control. keepsFocus tells what follows a release inside
    // with keyboard input off: the plain button gives the focus up, the check box and the radio
    // button keep it.
    struct Case {
        const char *name;
        CUIButton *control;
        int y;
        UINT event;
        bool keepsFocus;
    } cases[] = {{"button", button, 20, EVENT_BUTTON_CLICKED, false},
                 {"check box", check, 50, EVENT_CHECKBOX_CHANGED, true},
                 {"radio button", radio, 80, EVENT_RADIOBUTTON_CHANGED, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass ends with keyboard input on, so it is turned off again for the mouse half of
        // the next.
        d->EnableKeyboardInput(false);
        events.clear();
        EXPECT_TRUE(Mouse(d, WM_LBUTTONDOWN, 20, c.y));
        EXPECT_TRUE(c.control->m_bPressed);
        EXPECT_EQ(GetCapture(), window_);
        EXPECT_EQ(CUIDialog::GetFocusedControl(), c.control) << "the press takes the focus";
        EXPECT_TRUE(Mouse(d, WM_LBUTTONUP, 300, 300)) << "the release outside is still used";
        EXPECT_FALSE(c.control->m_bPressed);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(Count(c.event), 0) << "released outside";
        // The release outside already ended the press, so a second release finds nothing to
        // finish, even over the control.
        EXPECT_FALSE(Mouse(d, WM_LBUTTONUP, 20, c.y)) << "a release without a press is not used";

        EXPECT_TRUE(Mouse(d, WM_LBUTTONDBLCLK, 20, c.y)) << "a double click presses too";
        EXPECT_TRUE(Mouse(d, WM_LBUTTONUP, 22, c.y + 2));
        EXPECT_EQ(Count(c.event), 1) << "released inside";
        EXPECT_EQ(CUIDialog::GetFocusedControl() == c.control, c.keepsFocus);

        // Focus is requested outright because the plain button dropped it after the mouse release.
        d->EnableKeyboardInput(true);
        CUIDialog::RequestFocus(c.control);
        events.clear();
        EXPECT_TRUE(Key(d, VK_SPACE, true));
        EXPECT_EQ(Count(c.event), 0) << "Space acts on its release";
        EXPECT_TRUE(Key(d, VK_SPACE, false));
        EXPECT_EQ(Count(c.event), 1);
        // The dialog still counts this key as used, so the number of events, not the return value,
        // shows that nothing happened.
        EXPECT_TRUE(Key(d, VK_SPACE, false));
        EXPECT_EQ(Count(c.event), 1) << "a Space release without a press does nothing";
        // Disabling the control makes it refuse both the press and Space. It is enabled again
        // before the next control takes its turn.
        c.control->SetEnabled(false);
        EXPECT_FALSE(Mouse(d, WM_LBUTTONDOWN, 20, c.y));
        EXPECT_FALSE(Key(d, VK_SPACE, true));
        c.control->SetEnabled(true);
    }
}

TEST_F(UiTest, HotkeyFocusesTheControlWhenTheDialogCyclesFocus) {
    CUIDialog *d = NewDialog();
    CUIButton *button;
    d->AddButton(1, L"b", 10, 10, 60, 20, false, &button);
    button->SetHotkey('B');
    // The hotkey clicks the button in both modes. It also moves the focus there only when keyboard
    // input is on.
    EXPECT_TRUE(Key(d, 'B'));
    EXPECT_EQ(Count(EVENT_BUTTON_CLICKED), 1);
    EXPECT_EQ(CUIDialog::GetFocusedControl(), nullptr);
    d->EnableKeyboardInput(true);
    EXPECT_TRUE(Key(d, 'B'));
    EXPECT_EQ(CUIDialog::GetFocusedControl(), button);
}

TEST_F(UiTest, StaticTextKeepsAtMost259Characters) {
    CUIDialog *d = NewDialog();
    CUIStatic *label;
    d->AddStatic(1, nullptr, 0, 0, 10, 10, &label);
    std::wstring text(300, L'x');
    // The marker sits at index 258, the last of the 259 characters kept, so finding it shows
    // exactly where the cut falls.
    text[258] = L'y';
    label->SetText(text.c_str());
    EXPECT_EQ(std::wstring(label->GetText()).size(), 259u);
    EXPECT_EQ(label->GetText()[258], L'y');
    // A null text empties the label instead of leaving the old text.
    label->SetText(nullptr);
    EXPECT_EQ(label->GetText()[0], 0);
    // The caption has a smaller limit than a static text: 255 characters of the same 300.
    d->SetCaptionText(text.c_str());
    EXPECT_EQ(std::wstring(d->m_wszCaption).size(), 255u);
}

TEST_F(UiTest, ButtonFaceMovesWithItsState) {
    CreateDeviceObjects();
    CUIDialog *d = NewDialog();
    CUIButton *button;
    d->AddButton(1, L"", 60, 60, 80, 40, false, &button);
    RECT all{0, 0, kWidth, kHeight};
    // Each frame runs for 10 seconds of elapsed time, so colour blends have settled, and the
    // result is the box around everything that is not background.
    auto box = [&](const char *name) { return InkIn(Frame({d}, 10, 0xFF000000, name), all); };
    sc::uitest::Ink normal = box("button_normal");
    ASSERT_GT(normal.count, 1000);
    EXPECT_EQ(normal.left, 60);
    EXPECT_EQ(normal.top, 60);
    button->OnMouseEnter();
    sc::uitest::Ink over = box("button_over");
    EXPECT_EQ(over.left - normal.left, -1);
    EXPECT_EQ(over.top - normal.top, -2);
    // The pointer leaves before the pressed flag is set by hand, so the offset for mouse-over does
    // not mix with the one for pressed.
    button->OnMouseLeave();
    button->m_bPressed = true;
    sc::uitest::Ink pressed = box("button_pressed");
    EXPECT_EQ(pressed.left - normal.left, 1);
    EXPECT_EQ(pressed.top - normal.top, 2);
    // The right edge moves by 1 just as the left does, so the pressed face is shifted and not made
    // narrower.
    EXPECT_EQ(pressed.right - normal.right, 1);
}

TEST_F(UiTest, RemovingControlsKeepsFocusOrderAndTellsTheFocusedControl) {
    CUIDialog *d = NewDialog();
    d->EnableKeyboardInput(true);
    for (int id = 1; id <= 4; ++id)
        d->AddButton(id, L"b", 10, id * 30, 60, 20, false);
    // Controls 1, 3 and 4 now have to carry the indexes 0, 1 and 2, since m_Index must match the
    // position in the dialog. Removing the unknown ID 99 does nothing.
    d->RemoveControl(2);
    d->RemoveControl(99);
    ASSERT_EQ(d->GetControlCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d->GetControlByIndex(i)->m_Index, static_cast<UINT>(i));
    // Cycling uses the current positions: 1, 3, 4, then round the one-dialog ring to 1.
    CUIDialog::RequestFocus(d->GetControl(1));
    for (int id : {3, 4, 1}) {
        EXPECT_TRUE(Key(d, VK_TAB));
        EXPECT_EQ(CUIDialog::GetFocusedControl(), d->GetControl(id)) << id;
    }
}

TEST_F(UiTest, RemoveAllControlsTellsTheFocusedControl) {
    CUIDialog *d = NewDialog();
    auto *probe = new Probe(d);
    ASSERT_EQ(d->InitControl(probe), S_OK);
    // The probe is entered in the dialog's list by hand, because the dialog's Add methods create
    // their own control types. RemoveAllControls finds it through this list.
    d->m_Controls.push_back(probe);
    CUIDialog::RequestFocus(probe);
    ASSERT_TRUE(probe->m_bHasFocus);
    // Set to zero after the focus request, so that only calls made by the removal are counted.
    g_focusOuts = 0;
    d->RemoveAllControls();
    EXPECT_EQ(g_focusOuts, 1);
    EXPECT_EQ(CUIDialog::GetFocusedControl(), nullptr);
    EXPECT_EQ(d->GetControlCount(), 0);
}

TEST_F(UiTest, DialogsStayDrawableAcrossDeviceLossAndReset) {
    CreateDeviceObjects();
    CUIDialog *d = NewDialog();
    d->SetBackgroundColors(0xFF204060);
    d->AddButton(1, L"OK", 20, 20, 80, 30);
    d->AddStatic(2, L"Hello", 20, 60, 120, 20);
    RECT all{0, 0, kWidth, kHeight};
    // The dialog's own background is passed as the colour to leave out, so the count covers the
    // button and the text.
    sc::uitest::Ink before = InkIn(Frame({d}), all, 0xFF204060);
    ASSERT_GT(before.count, 500);
    // Losing the device frees the state block. The reset has to make everything needed for drawing
    // again, which the equal ink count checks.
    manager_.OnLostDevice();
    EXPECT_EQ(manager_.m_pStateBlock, nullptr);
    ASSERT_EQ(manager_.OnResetDevice(), S_OK);
    sc::uitest::Ink after = InkIn(Frame({d}), all, 0xFF204060);
    EXPECT_EQ(after.count, before.count);
    // A full teardown goes through loss and then destruction. Afterwards the device objects are
    // made from nothing, and the same dialog, whose controls were not touched, must draw as
    // before.
    manager_.OnLostDevice();
    manager_.OnDestroyDevice();
    EXPECT_EQ(d->OnRender(0), S_OK) << "no device: nothing drawn";
    CreateDeviceObjects();
    sc::uitest::Ink again = InkIn(Frame({d}), all, 0xFF204060);
    EXPECT_EQ(again.count, before.count);
}

} // namespace
