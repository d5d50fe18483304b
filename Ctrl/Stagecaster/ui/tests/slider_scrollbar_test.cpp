/*
 * Drives a slider and a scroll bar through messages, direct handler calls and property changes,
 * then checks the value or position they end up with. The slider tests mostly go through the
 * dialog's MsgProc, and the callback installed by NewDialog logs each notification in the
 * fixture's event list. The scroll bar tests call the bar's own handlers and set the framework
 * clock by hand. Several steps rely on the value, position or event count left by the step before,
 * so statements within a test cannot be reordered freely.
 */
#include "ui_fixture.h"

#include "CUIScrollBar.h"
#include "CUISlider.h"

#include <climits>

using sc::uitest::UiTest;

namespace {

TEST_F(UiTest, SliderStartsAtZeroAndClampsIntoItsRange) {
    CUIDialog *d = NewDialog();
    CUISlider *slider;
    ASSERT_EQ(d->AddSlider(1, 10, 10, 100, 20, &slider), S_OK);
    EXPECT_EQ(slider->GetValue(), 0);
    int lo, hi;
    slider->GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    // The value 0 now lies below the range and is pulled up to 10, without an event because
    // non-user events are still off.
    slider->SetRange(10, 20);
    EXPECT_EQ(slider->GetValue(), 10);
    EXPECT_TRUE(events.empty()) << "a program change is not a user event";
    // From here program changes are reported too: the next range moves the value from 10 to 15 and
    // logs one event.
    d->EnableNonUserEvents(true);
    slider->SetRange(15, 20);
    EXPECT_EQ(Count(EVENT_SLIDER_VALUE_CHANGED), 1);
    slider->SetValue(15);
    EXPECT_EQ(Count(EVENT_SLIDER_VALUE_CHANGED), 1) << "unchanged value: no event";
    slider->SetValue(99);
    EXPECT_EQ(slider->GetValue(), 20);
}

// Up, right and page up raise the value; down, left and page down lower it. A page moves 100 in a
// range of 1000, but 10 in a range of 50, where a tenth would be only 5. Steps past an end stop
// there, as 5 less 10 gives 0.
TEST_F(UiTest, SliderKeysStepByOneOrByATenthOfTheRange) {
    struct Case {
        int max;
        UINT key;
        int start, expected;
    } cases[] = {{50, VK_PRIOR, 20, 30}, {1000, VK_PRIOR, 20, 120}, {1000, VK_NEXT, 500, 400},
                 {50, VK_NEXT, 5, 0},    {50, VK_HOME, 30, 0},      {50, VK_END, 3, 50},
                 {50, VK_LEFT, 3, 2},    {50, VK_DOWN, 3, 2},       {50, VK_RIGHT, 3, 4},
                 {50, VK_UP, 50, 50}};
    CUIDialog *d = NewDialog();
    CUISlider *slider;
    d->AddSlider(1, 10, 10, 100, 20, &slider);
    // The keys are sent to the dialog, so the slider needs the focus to receive them.
    CUIDialog::RequestFocus(slider);
    for (const Case &c : cases) {
        // The range is set first because SetValue clamps into the range in force.
        slider->SetRange(0, c.max);
        slider->SetValue(c.start);
        EXPECT_TRUE(Key(d, c.key)) << c.key;
        EXPECT_EQ(slider->GetValue(), c.expected) << c.max << " key " << c.key;
    }
    EXPECT_FALSE(Key(d, 'Q'));
}

TEST_F(UiTest, SliderDragFollowsThePointerAndAlwaysReportsTheRelease) {
    CUIDialog *d = NewDialog();
    CUISlider *slider;
    d->AddSlider(1, 10, 10, 100, 20, &slider);
    // Value 0: the button is centred on the slider's left edge.
    EXPECT_EQ(slider->m_rcButton.left, 0);
    EXPECT_EQ(slider->m_rcButton.right, 20);
    // The press is 2 pixels right of the button's centre at x 10, and the drag keeps that offset:
    // the pointer at 62 puts the centre at 60, 50 of the 100 pixels along, so the value is 50.
    EXPECT_TRUE(Mouse(d, WM_LBUTTONDOWN, 12, 20));
    EXPECT_TRUE(Mouse(d, WM_MOUSEMOVE, 62, 20));
    EXPECT_EQ(slider->GetValue(), 50);
    EXPECT_EQ(slider->m_rcButton.left, 50);
    EXPECT_TRUE(Mouse(d, WM_LBUTTONUP, 62, 20));
    events.clear();
    EXPECT_TRUE(Mouse(d, WM_LBUTTONDOWN, 62, 20));
    EXPECT_TRUE(Mouse(d, WM_LBUTTONUP, 62, 20));
    EXPECT_EQ(Count(EVENT_SLIDER_VALUE_CHANGED), 1) << "release without movement still reports";
    // A click on the track beside the button steps by one toward it.
    events.clear();
    Click(d, 100, 20);
    EXPECT_EQ(slider->GetValue(), 51);
    // The signed wheel delta travels in the high word. -240 is two notches of 120, and turning
    // down raises the value by one for each.
    d->MsgProc(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), MAKELPARAM(62, 20));
    EXPECT_EQ(slider->GetValue(), 53);
}

TEST_F(UiTest, SliderWithAnEmptyRangeKeepsItsValueWithoutDividing) {
    CUIDialog *d = NewDialog();
    CUISlider *slider;
    d->AddSlider(1, 10, 10, 100, 20, &slider);
    slider->SetRange(5, 5);
    EXPECT_EQ(slider->GetValue(), 5);
    EXPECT_EQ(slider->ValueFromPosition(80), 5);
    Mouse(d, WM_LBUTTONDOWN, 10, 20);
    Mouse(d, WM_MOUSEMOVE, 90, 20);
    Mouse(d, WM_LBUTTONUP, 90, 20);
    EXPECT_EQ(slider->GetValue(), 5);
    // With the maximum below the minimum, the value settles on the minimum.
    slider->SetRange(7, 3);
    EXPECT_EQ(slider->GetValue(), 7);
    // A width of zero leaves no pixels to spread the range over, so the result has to come without
    // a division by the width.
    slider->SetSize(0, 20);
    EXPECT_EQ(slider->ValueFromPosition(80), 7);
}

// A range, a place and a size from the script may each be at the int limits.
TEST_F(UiTest, SliderAtTheIntLimitsStepsAndDragsWithoutOverflowing) {
    CUIDialog *d = NewDialog();
    CUISlider *slider;
    // The slider covers INT_MIN up to INT_MIN + INT_MAX, which is -1, so x = -1 already maps to
    // the maximum.
    ASSERT_EQ(d->AddSlider(1, INT_MIN, 0, INT_MAX, 20, &slider), S_OK);
    slider->SetRange(INT_MIN, INT_MAX);
    EXPECT_EQ(slider->ValueFromPosition(INT_MIN), INT_MIN + 1); // min + 0.5, cut toward zero
    EXPECT_EQ(slider->ValueFromPosition(-1), INT_MAX);
    EXPECT_EQ(slider->ValueFromPosition(INT_MAX), INT_MAX);
    // The span from INT_MIN to INT_MAX is 4294967295, too large for an int; a tenth of it, cut to
    // a whole number, is the page step 429496729. Steps that would leave the int range stay at the
    // limit.
    struct Case {
        int start;
        UINT key;
        int expected;
    } cases[] = {{INT_MAX, VK_UP, INT_MAX},   {INT_MAX, VK_PRIOR, INT_MAX},
                 {INT_MIN, VK_DOWN, INT_MIN}, {INT_MIN, VK_NEXT, INT_MIN},
                 {0, VK_PRIOR, 429496729},    {0, VK_NEXT, -429496729}};
    for (const Case &c : cases) {
        slider->SetValue(c.start);
        EXPECT_TRUE(slider->HandleKeyboard(WM_KEYDOWN, c.key, 0));
        EXPECT_EQ(slider->GetValue(), c.expected) << c.start << " key " << c.key;
    }
    slider->SetValue(0);
    // The handler is called directly because MAKELPARAM keeps only 16 bits of each coordinate.
    EXPECT_TRUE(slider->HandleMouse(WM_LBUTTONDOWN, POINT{INT_MIN + 1, 5}, 0, 0));
    EXPECT_EQ(slider->GetValue(), -1); // a step toward the press, left of the button
    EXPECT_TRUE(slider->HandleMouse(WM_MOUSEMOVE, POINT{INT_MAX, 5}, 0, 0));
    EXPECT_TRUE(slider->HandleMouse(WM_LBUTTONUP, POINT{INT_MAX, 5}, 0, 0));
    slider->SetValue(INT_MAX);
    EXPECT_TRUE(slider->HandleMouse(WM_MOUSEWHEEL, POINT{0, 5}, MAKEWPARAM(0, static_cast<WORD>(-240)), 0));
    EXPECT_EQ(slider->GetValue(), INT_MAX);
}

// The bar belongs to the fixture and is only initialised by the dialog, not added to it, so tests
// pass it mouse input and render it themselves.
class ScrollBarTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        dialog = NewDialog();
        bar = std::make_unique<CUIScrollBar>(dialog);
        ASSERT_EQ(dialog->InitControl(bar.get()), S_OK);
        bar->SetLocation(0, 0);
        bar->SetSize(16, 200);
    }
    void TearDown() override {
        // The bar was built with a pointer to the dialog, so it goes before the base class
        // destroys the dialogs.
        bar.reset();
        UiTest::TearDown();
    }
    // Rendering is what advances the repeat of a held arrow. The elapsed time is zero, so only the
    // clock set here drives it.
    void RenderAt(double time) {
        state_->Time = time;
        bar->Render(device_, 0.0f);
    }
    CUIDialog *dialog = nullptr;
    std::unique_ptr<CUIScrollBar> bar;
};

TEST_F(ScrollBarTest, ThumbSizeAndPositionFollowThePage) {
    EXPECT_EQ(bar->m_rcUpButton.bottom, 16);
    EXPECT_EQ(bar->m_rcDownButton.top, 184);
    EXPECT_EQ(RectHeight(bar->m_rcTrack), 168);
    bar->SetTrackRange(3);
    bar->SetPageSize(5);
    EXPECT_FALSE(bar->m_bShowThumb) << "end 3 and page 5: no thumb";
    EXPECT_EQ(RectHeight(bar->m_rcThumb), 0);
    // The long elapsed time lets the element colours settle on the disabled state, which is
    // compared exactly.
    bar->Render(device_, 10.0f);
    for (UINT i = 0; i < 4; ++i) {
        CUIElement *e = bar->GetElement(i);
        EXPECT_EQ(e->TextureColor.CurrentColor(), e->TextureColor.States[UI_STATE_DISABLED]) << i;
    }
    // The thumb takes the page's share of the track: 168 * 10 / 100 = 16.8, cut to 16.
    bar->SetTrackRange(100);
    bar->SetPageSize(10);
    EXPECT_TRUE(bar->m_bShowThumb);
    EXPECT_EQ(RectHeight(bar->m_rcThumb), 16);
    bar->SetTrackRange(10000);
    bar->SetPageSize(1);
    EXPECT_EQ(RectHeight(bar->m_rcThumb), 8) << "never shorter than 8 pixels";
    // The last position is the end less the page, 10000 - 1 = 9999.
    bar->SetTrackPos(99999);
    EXPECT_EQ(bar->GetTrackPos(), 9999);
    EXPECT_EQ(bar->m_rcThumb.bottom, bar->m_rcTrack.bottom);
    bar->ShowItem(5);
    EXPECT_EQ(bar->GetTrackPos(), 5);
    // An item below the page is scrolled in as its last line: 30 - 10 + 1 = 21. Item 5 above lay
    // before the page and became its first line.
    bar->SetPageSize(10);
    bar->ShowItem(30);
    EXPECT_EQ(bar->GetTrackPos(), 21);
}

TEST_F(ScrollBarTest, HeldArrowRepeatsAfterAThirdOfASecondThenEveryTwentiethWhileOnIt) {
    bar->SetTrackRange(100);
    bar->SetPageSize(10);
    state_->Time = 1.0;
    EXPECT_TRUE(bar->HandleMouse(WM_LBUTTONDOWN, POINT{8, 190}, 0, 0));
    EXPECT_EQ(bar->GetTrackPos(), 1) << "once on the press";
    // The first repeat is due at 1.333. Later ones count from the render that last stepped, not
    // from a fixed schedule: 1.40 steps, 1.44 is only 0.04 later and does not, 1.46 does.
    struct Step {
        double time;
        int position;
    } steps[] = {{1.2, 1}, {1.34, 2}, {1.36, 2}, {1.40, 3}, {1.44, 3}, {1.46, 4}, {1.52, 5}};
    for (const Step &s : steps) {
        RenderAt(s.time);
        EXPECT_EQ(bar->GetTrackPos(), s.position) << s.time;
    }
    bar->HandleMouse(WM_MOUSEMOVE, POINT{8, 100}, 0, 0);
    RenderAt(2.0);
    EXPECT_EQ(bar->GetTrackPos(), 5) << "only while the pointer stays on the arrow";
    bar->HandleMouse(WM_LBUTTONUP, POINT{8, 100}, 0, 0);
    EXPECT_EQ(bar->m_Arrow, CUIScrollBar::CLEAR);
    // Returning to the arrow after the release must not resume the repeat.
    bar->HandleMouse(WM_MOUSEMOVE, POINT{8, 190}, 0, 0);
    RenderAt(3.0);
    EXPECT_EQ(bar->GetTrackPos(), 5);
    // Up arrow and page clicks on the track.
    EXPECT_TRUE(bar->HandleMouse(WM_LBUTTONDOWN, POINT{8, 4}, 0, 0));
    EXPECT_EQ(bar->GetTrackPos(), 4);
    bar->HandleMouse(WM_LBUTTONUP, POINT{8, 4}, 0, 0);
    // A click below the thumb moves by the page less one, 4 + 9 = 13, so one line stays in view.
    EXPECT_TRUE(bar->HandleMouse(WM_LBUTTONDOWN, POINT{8, 180}, 0, 0));
    EXPECT_EQ(bar->GetTrackPos(), 13);
    bar->HandleMouse(WM_LBUTTONUP, POINT{8, 180}, 0, 0);
}

TEST_F(ScrollBarTest, DraggingTheThumbMovesThePositionAndAZeroTravelKeepsIt) {
    bar->SetTrackRange(100);
    bar->SetPageSize(10);
    POINT grab{8, bar->m_rcThumb.top + 2};
    EXPECT_TRUE(bar->HandleMouse(WM_LBUTTONDOWN, grab, 0, 0));
    EXPECT_TRUE(bar->m_bDrag);
    EXPECT_TRUE(bar->HandleMouse(WM_MOUSEMOVE, POINT{8, 500}, 0, 0));
    EXPECT_EQ(bar->GetTrackPos(), 90);
    // The thumb can travel 168 - 16 = 152 pixels over positions 0 to 90, so 76 pixels from the
    // grab point give 45.
    bar->HandleMouse(WM_MOUSEMOVE, POINT{8, grab.y + 76}, 0, 0);
    EXPECT_EQ(bar->GetTrackPos(), 45);
    bar->HandleMouse(WM_LBUTTONUP, grab, 0, 0);
    EXPECT_FALSE(bar->m_bDrag);
    // A track too short for any travel: the position stays.
    bar->SetSize(16, 40);
    bar->SetTrackRange(1000);
    bar->SetPageSize(1);
    bar->SetTrackPos(3);
    // Two 16-pixel arrows leave 8 of the 40 pixels, the minimum thumb height. Travel is then zero
    // and cannot serve as a divisor.
    ASSERT_LE(RectHeight(bar->m_rcTrack), RectHeight(bar->m_rcThumb));
    bar->HandleMouse(WM_LBUTTONDOWN, POINT{8, bar->m_rcThumb.top}, 0, 0);
    bar->HandleMouse(WM_MOUSEMOVE, POINT{8, 30}, 0, 0);
    EXPECT_EQ(bar->GetTrackPos(), 3);
    bar->HandleMouse(WM_LBUTTONUP, POINT{8, 30}, 0, 0);
}

TEST_F(ScrollBarTest, ATrackAsTallAsTheIntRangeDragsToItsEndsAndMiddleWithoutOverflowing) {
    bar->SetLocation(0, INT_MIN);
    bar->SetSize(16, INT_MAX);
    bar->SetTrackRange(100);
    bar->SetPageSize(10);
    const int height = RectHeight(bar->m_rcThumb);
    const int maxThumb = RectHeight(bar->m_rcTrack) - height;
    // Ensures the travel is large enough that multiplying it by the 90 positions exceeds an int.
    ASSERT_GT(maxThumb, INT_MAX / 2);
    POINT grab{8, bar->m_rcThumb.top + 2};
    ASSERT_TRUE(bar->HandleMouse(WM_LBUTTONDOWN, grab, 0, 0));
    // The pointer jumps between the int limits in one move, a distance no int can hold. Half the
    // travel from the grab point must still give exactly 45.
    struct Case {
        int y;
        int position;
    } cases[] = {{INT_MAX, 90}, {INT_MIN, 0}, {grab.y + maxThumb / 2, 45}, {grab.y + maxThumb, 90}};
    for (const Case &c : cases) {
        EXPECT_TRUE(bar->HandleMouse(WM_MOUSEMOVE, POINT{8, c.y}, 0, 0));
        EXPECT_EQ(bar->GetTrackPos(), c.position) << c.y;
        // A drag shifts the thumb without resizing it, even when the pointer is far outside the
        // track.
        EXPECT_EQ(RectHeight(bar->m_rcThumb), height) << c.y;
        EXPECT_GE(bar->m_rcThumb.top, bar->m_rcTrack.top) << c.y;
        EXPECT_LE(bar->m_rcThumb.bottom, bar->m_rcTrack.bottom) << c.y;
    }
    bar->HandleMouse(WM_LBUTTONUP, grab, 0, 0);
}

} // namespace
