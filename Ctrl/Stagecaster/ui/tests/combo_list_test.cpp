/*
 * Drives combo boxes and list boxes through a dialog and checks their selection, open state,
 * reported events and drawn pixels. Input enters through the fixture's Click, Mouse and Key
 * helpers or straight through MsgProc. Results come back through the controls' getters and fields,
 * through the fixture's events list, which Count filters by code, and through the pixels that
 * Frame returns. The events list keeps growing, so a test clears it before the step it measures.
 * Where a test needs text heights, page sizes or row rectangles, it makes the device objects and
 * renders a frame first.
 */
#include "ui_fixture.h"

#include "CUIComboBox.h"
#include "CUIListBox.h"

using sc::uitest::UiTest;

namespace {

TEST_F(UiTest, ComboBoxSelectsItsFirstItemAndKeepsTheSelectionInRange) {
    CUIDialog *d = NewDialog();
    CUIComboBox *combo;
    ASSERT_EQ(d->AddComboBox(1, 10, 10, 120, 24, &combo), S_OK);
    EXPECT_EQ(combo->GetSelectedIndex(), -1);
    EXPECT_EQ(combo->AddItem(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(combo->AddItem(L"one", nullptr), S_OK);
    EXPECT_EQ(combo->GetSelectedIndex(), 0) << "the first item added is selected";
    EXPECT_TRUE(events.empty()) << "reported only with non-user events";
    // From here changes made by the program are reported too. The two items added next move no
    // selection, so the single event counted below comes from SetSelectedByData.
    d->EnableNonUserEvents(true);
    int data = 7;
    combo->AddItem(L"two", nullptr);
    combo->AddItem(L"three", &data);
    EXPECT_EQ(combo->GetSelectedIndex(), 0);
    EXPECT_EQ(combo->FindItem(L"three"), 2);
    EXPECT_EQ(combo->FindItem(L"thre"), -1);
    EXPECT_EQ(combo->FindItem(nullptr), -1);
    // The search goes by the data pointer: &data was attached to "three", at index 2. The address
    // of events belongs to no item, so that later call fails.
    EXPECT_EQ(combo->SetSelectedByData(&data), S_OK);
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
    EXPECT_EQ(Count(EVENT_COMBOBOX_SELECTION_CHANGED), 1);
    EXPECT_EQ(combo->SetSelectedByData(&events), E_FAIL);
    // With three items and index 2 selected, the removal leaves indexes 0 and 1, so the selection
    // falls back to 1.
    combo->RemoveItem(2);
    EXPECT_EQ(combo->GetSelectedIndex(), 1) << "removing the selected last item selects the new last";
    combo->RemoveItem(5);
    combo->RemoveItem(-1);
    EXPECT_EQ(combo->GetNumItems(), 2) << "invalid indexes are ignored";
    // An overlong text is cut, not refused: of 300 characters 255 are kept. The item lands at
    // index 2 because two items are left.
    std::wstring longText(300, L'z');
    combo->AddItem(longText.c_str(), nullptr);
    EXPECT_EQ(std::wstring(combo->GetItem(2)->strText).size(), 255u);
    combo->RemoveAllItems();
    EXPECT_EQ(combo->GetSelectedIndex(), -1);
    EXPECT_EQ(combo->GetNumItems(), 0);
    // An emptied combo box leaves the end of its bar's range at 1, not 0, so that end cannot be
    // read as the number of items.
    EXPECT_EQ(combo->m_ScrollBar.m_nEnd, 1);
}

TEST_F(UiTest, ComboBoxOpensOnAClickAndAClickOnARowSelectsReportsAndCloses) {
    CreateDeviceObjects();
    CUIDialog *d = NewDialog();
    CUIComboBox *combo;
    d->AddComboBox(1, 10, 10, 120, 24, &combo);
    for (const wchar_t *t : {L"red", L"green", L"blue", L"cyan"})
        combo->AddItem(t, nullptr);
    EXPECT_TRUE(Click(d, 50, 20));
    EXPECT_TRUE(combo->IsOpened());
    EXPECT_EQ(CUIDialog::GetFocusedControl(), combo);
    // The elapsed time of zero gives a colour blend no time to run, so the highlight can pass the
    // next check only if it starts at its full colour.
    Frame({d}, 0.0f, 0xFF000000, "combo_open");
    // The highlight shows at its full normal colour from the first frame.
    CUIElement *highlight = combo->GetElement(3);
    EXPECT_EQ(highlight->TextureColor.CurrentColor(), highlight->TextureColor.States[UI_STATE_NORMAL]);
    UIComboBoxItem *row = combo->GetItem(2);
    ASSERT_TRUE(row->bVisible);
    // Row rectangles are in dialog coordinates. The press below adds the dialog's position,
    // because mouse messages carry window coordinates.
    POINT at{(row->rcActive.left + row->rcActive.right) / 2, (row->rcActive.top + row->rcActive.bottom) / 2};
    events.clear();
    EXPECT_TRUE(Mouse(d, WM_LBUTTONDOWN, at.x + d->m_x, at.y + d->m_y));
    // The row is chosen by the press itself: selection, closing and event are all checked before
    // the button is released.
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
    EXPECT_FALSE(combo->IsOpened());
    EXPECT_EQ(Count(EVENT_COMBOBOX_SELECTION_CHANGED), 1);
    EXPECT_EQ(CUIDialog::GetFocusedControl(), nullptr) << "no keyboard input: focus cleared";
    Mouse(d, WM_LBUTTONUP, at.x, at.y);
    // Open, then a click elsewhere restores the focused row and closes.
    Click(d, 50, 20);
    ASSERT_TRUE(combo->IsOpened());
    // The hover comes before the outside press so that the close has a focused row to put back to
    // 2, the selected one.
    Mouse(d, WM_MOUSEMOVE, at.x, at.y - 20);
    events.clear();
    Mouse(d, WM_LBUTTONDOWN, 250, 180);
    EXPECT_FALSE(combo->IsOpened());
    EXPECT_EQ(combo->GetSelectedIndex(), 2);
    EXPECT_EQ(combo->m_iFocused, 2);
    // Closing by a click elsewhere reports a selection change even though the selected index is
    // still 2.
    EXPECT_EQ(Count(EVENT_COMBOBOX_SELECTION_CHANGED), 1);
}

TEST_F(UiTest, ComboBoxKeysAndWheelReportEveryChange) {
    CUIDialog *d = NewDialog();
    CUIComboBox *combo;
    d->AddComboBox(1, 10, 10, 120, 24, &combo);
    for (const wchar_t *t : {L"a", L"b", L"c"})
        combo->AddItem(t, nullptr);
    d->EnableKeyboardInput(true);
    CUIDialog::RequestFocus(combo);
    // Each row starts from the state the previous one left, so the order matters. Down at the last
    // item changes and reports nothing. Return closes the open list without an event, while
    // closing it with F4 reports one.
    struct Step {
        UINT key;
        int selected;
        bool opened;
        int events;
    } steps[] = {{VK_DOWN, 1, false, 1}, {VK_F4, 1, true, 0},  {VK_DOWN, 2, true, 1},
                 {VK_DOWN, 2, true, 0},  {VK_UP, 1, true, 1},  {VK_RETURN, 1, false, 0},
                 {VK_F4, 1, true, 0},    {VK_F4, 1, false, 1}, {VK_LEFT, 0, false, 1}};
    for (const Step &s : steps) {
        events.clear();
        EXPECT_TRUE(Key(d, s.key)) << s.key;
        EXPECT_EQ(combo->GetSelectedIndex(), s.selected) << s.key;
        EXPECT_EQ(combo->IsOpened(), s.opened) << s.key;
        EXPECT_EQ(Count(EVENT_COMBOBOX_SELECTION_CHANGED), s.events) << s.key;
    }
    events.clear();
    d->MsgProc(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(50, 20));
    EXPECT_EQ(combo->GetSelectedIndex(), 0) << "the wheel at the first item changes nothing";
    EXPECT_TRUE(events.empty());
    // The cast keeps the low 16 bits, 0xFF88 for -120, and GET_WHEEL_DELTA_WPARAM turns them back
    // into -120 through short. A negative delta moves to the next item, here from 0 to 1.
    d->MsgProc(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(50, 20));
    EXPECT_EQ(combo->GetSelectedIndex(), 1);
    EXPECT_EQ(Count(EVENT_COMBOBOX_SELECTION_CHANGED), 1);
    // The hotkey moves to the next item, wrapping.
    combo->SetHotkey('C');
    CUIDialog::ClearFocus();
    // With three items and index 1 selected, the first press goes to 2 and the second wraps to 0.
    // The focus was cleared first, so the final check shows that the hotkey also focuses the combo
    // box.
    Key(d, 'C');
    Key(d, 'C');
    EXPECT_EQ(combo->GetSelectedIndex(), 0);
    EXPECT_EQ(CUIDialog::GetFocusedControl(), combo);
    combo->OnFocusOut();
    EXPECT_FALSE(combo->IsOpened());
}

TEST_F(UiTest, ListBoxSelectionByProgramKeysAndClicks) {
    CreateDeviceObjects();
    CUIDialog *d = NewDialog();
    CUIListBox *list;
    ASSERT_EQ(d->AddListBox(1, 10, 10, 150, 120, &list), S_OK);
    ASSERT_EQ(list->m_Elements.size(), 3u);
    ASSERT_EQ(list->m_ScrollBar.m_Elements.size(), 4u) << "the embedded bar gets the scroll bar elements";
    // Four elements could still be the wrong four, so one texture region is compared with the
    // dialog's default for scroll bars.
    EXPECT_TRUE(EqualRect(&list->m_ScrollBar.GetElement(3)->rcTexture,
                          &d->GetDefaultElement(UI_CONTROL_SCROLLBAR, 3)->rcTexture));
    for (int i = 0; i < 20; ++i)
        list->AddItem((L"item " + std::to_wstring(i)).c_str());
    EXPECT_EQ(list->GetSelectedIndex(), -1) << "adding selects nothing";
    EXPECT_TRUE(events.empty());
    list->SelectItem(3);
    list->SelectItem(3);
    EXPECT_EQ(Count(EVENT_LISTBOX_SELECTION), 2) << "selecting the selected item still reports";
    // An index past the end is held at the last item: 99 becomes 19 in a list of 20.
    list->SelectItem(99);
    EXPECT_EQ(list->GetSelectedIndex(), 19);
    // Index 3 is the starting point that the key table below counts from.
    list->SelectItem(3);
    Frame({d}, 10.0f, 0xFF000000, "listbox");
    ASSERT_GT(list->m_nTextHeight, 0);
    // Page Down moves by one row less than a page, so from 3 with a page of 6 it would reach 8.
    // Requiring more than two rows keeps that step larger than a single Down.
    int page = list->m_ScrollBar.GetPageSize();
    ASSERT_GT(page, 2);

    CUIDialog::RequestFocus(list);
    events.clear();
    // Space reports the selected item as double-clicked and leaves the selection where it is.
    EXPECT_TRUE(Key(d, VK_SPACE));
    EXPECT_EQ(Count(EVENT_LISTBOX_ITEM_DBLCLK), 1);
    EXPECT_EQ(list->GetSelectedIndex(), 3);
    struct Step {
        UINT key;
        int selected;
    } steps[] = {{VK_DOWN, 4}, {VK_UP, 3}, {VK_NEXT, 3 + page - 1}, {VK_HOME, 0}, {VK_UP, 0}, {VK_END, 19}};
    for (const Step &s : steps) {
        EXPECT_TRUE(Key(d, s.key));
        EXPECT_EQ(list->GetSelectedIndex(), s.selected) << s.key;
    }
    // A click on the second visible row.
    Frame({d});
    // The End key may have scrolled the list, so the expected index is counted from the first
    // visible row. The y below is one and a half text heights under the text's top, the middle of
    // the second visible row.
    int first = list->m_ScrollBar.GetTrackPos();
    int y = list->m_rcText.top + list->m_nTextHeight + list->m_nTextHeight / 2 + d->m_y;
    events.clear();
    EXPECT_TRUE(Mouse(d, WM_LBUTTONDOWN, 40, y, MK_LBUTTON));
    EXPECT_EQ(list->GetSelectedIndex(), first + 1);
    // The release is returned as unused, yet it is what reports the end of the selection.
    EXPECT_FALSE(Mouse(d, WM_LBUTTONUP, 40, y));
    EXPECT_EQ(Count(EVENT_LISTBOX_SELECTION), 1);
    EXPECT_EQ(Count(EVENT_LISTBOX_SELECTION_END), 1);
    EXPECT_TRUE(Mouse(d, WM_LBUTTONDBLCLK, 40, y));
    EXPECT_EQ(Count(EVENT_LISTBOX_ITEM_DBLCLK), 1);
    Mouse(d, WM_LBUTTONUP, 40, y);

    events.clear();
    // Two calls give one event: index 19 is removed and reported, while 40 is out of range and
    // ignored, leaving 19 items.
    list->RemoveItem(19);
    list->RemoveItem(40);
    EXPECT_EQ(list->GetSize(), 19);
    EXPECT_EQ(Count(EVENT_LISTBOX_SELECTION), 1);
    list->SelectItem(18);
    list->RemoveItem(18);
    EXPECT_EQ(list->GetSelectedIndex(), 17);
    // The index outlives the items, so it cannot tell whether something is selected.
    // GetSelectedItem can, since it gives null here.
    list->RemoveAllItems();
    EXPECT_EQ(list->GetSelectedIndex(), 17) << "RemoveAllItems keeps the index";
    EXPECT_EQ(list->GetSelectedItem(), nullptr);
}

TEST_F(UiTest, ListBoxMultipleSelectionWithControlAndShift) {
    CreateDeviceObjects();
    CUIDialog *d = NewDialog();
    CUIListBox *list;
    d->AddListBox(1, 0, 0, 150, 160, &list);
    list->SetStyle(UI_LISTBOX_MULTISELECTION);
    for (int i = 0; i < 6; ++i)
        list->AddItem(L"row");
    Frame({d});
    // Two pixels into the row. The dialog's position is not added, so this works only while the
    // dialog stands at the window's origin.
    auto rowY = [&](int row) { return list->m_rcText.top + row * list->m_nTextHeight + 2; };
    auto selected = [&]() {
        std::vector<int> out;
        // Passing -1 starts the search. Each call returns the next selected index after the one
        // given, and -1 ends the walk.
        for (int i = list->GetSelectedIndex(-1); i != -1; i = list->GetSelectedIndex(i))
            out.push_back(i);
        return out;
    };
    auto click = [&](int row, WPARAM keys) {
        Mouse(d, WM_LBUTTONDOWN, 20, rowY(row), MK_LBUTTON | keys);
        // The release carries the modifier keys without MK_LBUTTON, since the button is already up
        // by then.
        Mouse(d, WM_LBUTTONUP, 20, rowY(row), keys);
    };
    // The plain click on 1 becomes the start of the Shift range, so Shift on 4 selects 1 to 4.
    // Control on 2 takes out that row alone, and a plain click on 5 replaces the whole selection.
    click(1, 0);
    EXPECT_EQ(selected(), (std::vector<int>{1}));
    click(4, MK_SHIFT);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3, 4}));
    click(2, MK_CONTROL);
    EXPECT_EQ(selected(), (std::vector<int>{1, 3, 4}));
    click(5, 0);
    EXPECT_EQ(selected(), (std::vector<int>{5}));
    EXPECT_EQ(list->GetSelectedItem(), list->GetItem(5));
}

TEST_F(UiTest, ListBoxWithoutItsBarUsesTheBarsWidthAndStillScrollsThere) {
    CreateDeviceObjects();
    CUIDialog *d = NewDialog();
    CUIListBox *list;
    d->AddListBox(1, 0, 0, 150, 100, &list);
    for (int i = 0; i < 30; ++i)
        list->AddItem(L"row");
    list->m_bSBShow = false;
    list->SelectItem(0);
    Frame({d}, 10.0f, 0xFF000000, "listbox_nobar");
    EXPECT_GT(list->GetItem(0)->rcActive.right, list->m_rcText.right) << "rows reach under the hidden bar";
    // A press on the hidden bar's down arrow scrolls.
    Mouse(d, WM_LBUTTONDOWN, 150 - 8, 100 - 4);
    Mouse(d, WM_LBUTTONUP, 150 - 8, 100 - 4);
    EXPECT_EQ(list->m_ScrollBar.GetTrackPos(), 1);
    // One wheel notch down over the rows moves three rows, from 1 to 4, with the bar still hidden.
    d->MsgProc(window_, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(40, 40));
    EXPECT_EQ(list->m_ScrollBar.GetTrackPos(), 4);
}

TEST_F(UiTest, ItemImagesShowTheirRegionOnlyWithAnImageTexture) {
    CreateDeviceObjects();
    CUIDialog *d = NewDialog();
    CUIListBox *list;
    d->AddListBox(1, 0, 0, 200, 120, &list);
    // The texts are empty so that a sampled pixel can show only a row's image or the cleared
    // background.
    list->AddItem(L"");
    list->AddItem(L"");
    list->AddItem(L"");
    // Row 0: the opaque white list area of the skin; row 1: the inside of the slider track (one
    // grey); row 2: no image region set.
    list->GetItem(0)->rcImage = RECT{100, 130, 140, 150};
    list->GetItem(1)->rcImage = RECT{10, 206, 80, 209};
    list->m_bSBShow = false;
    CUIElement *main = list->GetElement(0);
    main->TextureColor.States[UI_STATE_NORMAL] = 0; // no list background, so rows show alone
    auto rowColour = [&](const std::vector<D3DCOLOR> &px, int row) {
        int y = list->m_rcText.top + row * list->m_nTextHeight + list->m_nTextHeight / 2;
        return At(px, list->m_rcText.left + 20, y);
    };
    auto px = Frame({d}, 10.0f, 0xFF000000, "list_no_images");
    EXPECT_EQ(rowColour(px, 0), 0xFF000000u) << "no image texture: no images";
    // Giving element 2 a texture is what turns the images on. The regions set above are positions
    // in the skin, texture 0.
    list->GetElement(2)->iTexture = 0;
    px = Frame({d}, 10.0f, 0xFF000000, "list_images");
    EXPECT_EQ(rowColour(px, 0), 0xFFFFFFFFu);
    EXPECT_EQ(rowColour(px, 1), 0xFFB8C0CCu);
    EXPECT_EQ(rowColour(px, 2), 0xFF000000u) << "an empty image region draws nothing";

    CUIComboBox *combo;
    d->AddComboBox(2, 10, 150, 150, 30, &combo);
    combo->AddItem(L"", nullptr);
    combo->GetItem(0)->rcImage = RECT{10, 206, 80, 209};
    // Both states of the main box are made transparent, or its face would colour the sampled pixel
    // instead of the image.
    combo->GetElement(0)->TextureColor.States[UI_STATE_NORMAL] = 0;
    combo->GetElement(0)->TextureColor.States[UI_STATE_MOUSEOVER] = 0;
    px = Frame({d}, 10.0f, 0xFF000000, "combo_no_image");
    POINT inText{(combo->m_rcText.left + combo->m_rcText.right) / 2,
                 (combo->m_rcText.top + combo->m_rcText.bottom) / 2};
    EXPECT_EQ(At(px, inText.x, inText.y), 0xFF000000u);
    // Element 4 does for the combo box what element 2 did for the list: without a texture the
    // item's image region is not drawn.
    combo->GetElement(4)->iTexture = 0;
    px = Frame({d}, 10.0f, 0xFF000000, "combo_image");
    EXPECT_EQ(At(px, inText.x, inText.y), 0xFFB8C0CCu) << "the selected item's image fills the main box";
}

} // namespace
