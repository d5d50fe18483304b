/*
 * Checks the text buffer, the edit box and its input-method variant by typing, clicking and
 * composing as a user would. EditBoxTest supplies a focused box, and ImeTest adds a keyboard
 * layout and the route by which composition messages sent to the window reach that box. Text,
 * caret and selection are read from the box. The composition, candidate list and indicator are
 * static members shared by all boxes, so tests that change the layout have to put it back. Caret
 * and click positions are valid only after a frame has laid the text out, and some are compared
 * with widths measured by Uniscribe.
 */
#include "ui_fixture.h"

#include "CUICheckBox.h"
#include "CUIIMEEditBox.h"
#include "CUniBuffer.h"
#include "win/clipboard.h"
#include "win/ime.h"
#include "win/module.h"
#include "win/registry.h"

#include <climits>
#include <string>

using sc::uitest::UiTest;

namespace {

// Holds modifier keys down for the life of the object.
class Modifiers {
public:
    // Fills a whole 256-entry key table and sets it at once. The value 0x80 is the bit that marks
    // a key as down, and keys not listed count as released.
    explicit Modifiers(std::initializer_list<int> keys) {
        BYTE state[256] = {};
        for (int k : keys)
            state[k] = 0x80;
        SetKeyboardState(state);
    }
    // Releases all keys instead of restoring an earlier state, so an inner object would also end
    // the modifiers of an outer one.
    ~Modifiers() {
        BYTE state[256] = {};
        SetKeyboardState(state);
    }
};

// Fixture with one dialog that holds a focused input-method edit box. The device objects are made
// in SetUp because layout and drawing need the fonts.
class EditBoxTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        CreateDeviceObjects();
        dialog = NewDialog();
        ASSERT_EQ(dialog->AddIMEEditBox(1, 10, 10, 200, 100, &box), S_OK);
        // Keys and characters go to the focused control, so a test can type at once.
        CUIDialog::RequestFocus(box);
    }
    std::wstring Text() const { return box->GetText(); }
    // Sends the characters one by one, so typing n characters can report n changes.
    void Type(const std::wstring &s) {
        for (wchar_t c : s)
            Char(dialog, c);
    }
    // Lays the box out (as a frame does), so that positions and the caret are current.
    void Draw(const char *name = nullptr) { Frame({dialog}, 0.0f, 0xFF000000, name); }

    CUIDialog *dialog = nullptr;
    CUIIMEEditBox *box = nullptr;
};

TEST(UniBuffer, GrowsByDoublingAndRefusesTextsAtTheLimit) {
    CUniBuffer b(1);
    // A requested size of 1 is already doubled to 2. "abc" needs four units with its terminator,
    // so the next doubling is enough.
    EXPECT_EQ(b.GetBufferSize(), 2);
    EXPECT_TRUE(b.SetText(L"abc"));
    EXPECT_EQ(b.GetBufferSize(), 4);
    CUniBuffer empty(0);
    // Doubling cannot start from zero, so an empty buffer jumps to 256 on its first insertion.
    EXPECT_TRUE(empty.InsertChar(0, L'a'));
    EXPECT_EQ(empty.GetBufferSize(), 256);
    EXPECT_TRUE(b.InsertChar(3, L'd'));
    // The text is four characters long, so index 9 lies past its end and the insertion is refused
    // instead of padded.
    EXPECT_FALSE(b.InsertChar(9, L'x'));
    EXPECT_TRUE(b.InsertString(0, L"01"));
    EXPECT_EQ(std::wstring(b.GetBuffer()), L"01abcd");
    EXPECT_TRUE(b.RemoveChar(0));
    // "1abcd" has five characters, at 0 to 4. Index 5 is the terminator, which must not be
    // removed.
    EXPECT_FALSE(b.RemoveChar(5));
    std::wstring big(0xFFFE, L'a');
    EXPECT_FALSE(b.SetText(big.c_str())) << "0xFFFE units are refused";
    EXPECT_EQ(std::wstring(b.GetBuffer()), L"1abcd");
    // One character fewer, 0xFFFD, is accepted. The capacity then stops at 0xFFFF, where a further
    // doubling would have passed it.
    big.pop_back();
    EXPECT_TRUE(b.SetText(big.c_str()));
    EXPECT_EQ(b.GetBufferSize(), 0xFFFF);
    // InsertChar may go one character further than SetText, to 0xFFFE, which with the terminator
    // fills the 0xFFFF units.
    EXPECT_TRUE(b.InsertChar(0, L'b'));
    EXPECT_FALSE(b.InsertChar(0, L'b')) << "0xFFFE characters: full";
    EXPECT_EQ(b.GetTextSize(), 0xFFFE);
    EXPECT_FALSE(b.SetBufferSize(-1));
}

TEST_F(EditBoxTest, EnterSendsStringThenChangeAndInsertsALineBreakOrACarriageReturn) {
    box->m_bMultiLine = 1;
    Type(L"ab");
    events.clear();
    Char(dialog, 13);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, static_cast<UINT>(EVENT_EDITBOX_STRING));
    EXPECT_EQ(events[1].code, static_cast<UINT>(EVENT_EDITBOX_CHANGE));
    EXPECT_EQ(Text(), L"ab\n");
    // A single-line box also puts a character into the text on Enter, a carriage return in place
    // of the line feed.
    box->m_bMultiLine = 0;
    events.clear();
    Char(dialog, 13);
    EXPECT_EQ(Text(), L"ab\n\r");
    EXPECT_EQ(Count(EVENT_EDITBOX_STRING), 1);
    // A full multi-line box inserts nothing on Enter and reports no change.
    box->m_bMultiLine = 1;
    box->SetText(L"1\n2\n3\n4\n5\n6\n7\n8");
    Draw();
    // The flag is read after a frame, since it depends on how the lines are laid out in the box.
    ASSERT_TRUE(box->m_bBoxFull);
    events.clear();
    Char(dialog, 13);
    EXPECT_EQ(Text(), L"1\n2\n3\n4\n5\n6\n7\n8");
    // Enter is still announced as a finished string although the full box left its text alone.
    EXPECT_EQ(Count(EVENT_EDITBOX_STRING), 1);
    EXPECT_EQ(Count(EVENT_EDITBOX_CHANGE), 0);
}

TEST_F(EditBoxTest, ClipboardOnlyThroughInsertKeysAndControlCharactersAreNotText) {
    Type(L"hello world");
    // Select "world" with the mouse: press at its start, drag to the end.
    Draw();
    EXPECT_EQ(box->m_nCaret, 11);
    // A selection is whatever lies between m_nSelStart and the caret. With the caret at 11, a
    // start of 6 selects "world".
    box->m_nSelStart = 6;
    {
        Modifiers ctrl{VK_CONTROL};
        // Ctrl+Insert copies the selection, yet the key is returned as unused.
        EXPECT_FALSE(Key(dialog, VK_INSERT));
    }
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(data, nullptr);
    // The handle stays the property of the clipboard, so it is locked, read and unlocked but not
    // freed.
    EXPECT_EQ(std::wstring(static_cast<const wchar_t *>(GlobalLock(data))), L"world");
    GlobalUnlock(data);
    CloseClipboard();
    events.clear();
    for (wchar_t c : {L'\x03', L'\x16', L'\x18', L'\x02', L'\x1B'})
        EXPECT_TRUE(Char(dialog, c));
    EXPECT_EQ(Text(), L"hello world") << "Ctrl+C/V/X and other control characters insert nothing";
    EXPECT_TRUE(events.empty());
    // The caret and the selection start both go to 0, so the paste replaces nothing.
    box->PlaceCaret(0);
    box->m_nSelStart = 0;
    {
        Modifiers shift{VK_SHIFT};
        EXPECT_FALSE(Key(dialog, VK_INSERT));
        // The paste leaves the caret at 5, behind "world". Shift+Left moves it to 4 and takes the
        // selection start along.
        EXPECT_TRUE(Key(dialog, VK_LEFT));
    }
    EXPECT_EQ(Text(), L"worldhello world");
    EXPECT_EQ(box->m_nCaret, 4);
    EXPECT_EQ(box->m_nSelStart, 4) << "Shift+Left does not select";
    // Plain Insert toggles overwrite.
    EXPECT_FALSE(Key(dialog, VK_INSERT));
    // In overwrite mode the X takes the place of the d at index 4, and the length stays the same.
    Char(dialog, L'X');
    EXPECT_EQ(Text(), L"worlXhello world");
    Key(dialog, VK_INSERT);
}

TEST_F(EditBoxTest, KeysMoveTheCaretByCharactersAndWords) {
    Draw();
    Type(L"one two  three");
    // The words begin at 0, 4 and 9 and the text ends at 14. Ctrl+Right from 4 passes both spaces
    // at 7 and 8 to reach 9, while a plain Left from 9 stops at 8 between them. Each step starts
    // where the last one ended.
    struct Step {
        UINT key;
        bool ctrl;
        int caret;
    } steps[] = {{VK_HOME, false, 0}, {VK_RIGHT, true, 4}, {VK_RIGHT, true, 9}, {VK_RIGHT, true, 14},
                 {VK_LEFT, true, 9},  {VK_LEFT, false, 8}, {VK_END, false, 14}, {VK_LEFT, true, 9}};
    for (const Step &s : steps) {
        // The chosen operand has to build mods in place. If a temporary were copied and destroyed,
        // its destructor would release Control before the key press.
        Modifiers mods = s.ctrl ? Modifiers{VK_CONTROL} : Modifiers{};
        EXPECT_TRUE(Key(dialog, s.key));
        EXPECT_EQ(box->m_nCaret, s.caret) << s.key << (s.ctrl ? " with Ctrl" : "");
    }
    events.clear();
    EXPECT_TRUE(Key(dialog, VK_DELETE));
    EXPECT_EQ(Text(), L"one two  hree");
    EXPECT_EQ(Count(EVENT_EDITBOX_CHANGE), 1);
    Key(dialog, VK_END);
    EXPECT_TRUE(Key(dialog, VK_DELETE));
    EXPECT_EQ(Count(EVENT_EDITBOX_CHANGE), 1) << "nothing at the caret: no change";
    Char(dialog, 8);
    EXPECT_EQ(Text(), L"one two  hre");
    EXPECT_EQ(Count(EVENT_EDITBOX_CHANGE), 2);
    Key(dialog, VK_HOME);
    events.clear();
    Char(dialog, 8);
    EXPECT_TRUE(events.empty()) << "Backspace at the start changes nothing";
    // Tab is left unused, while Up and a letter key count as used even though they change nothing
    // here.
    EXPECT_FALSE(Key(dialog, VK_TAB));
    EXPECT_TRUE(Key(dialog, VK_UP));
    EXPECT_TRUE(Key(dialog, 'Q'));
}

TEST_F(EditBoxTest, ClicksPlaceTheCaretOnACharacterAndMissRightOfTheLineEnd) {
    box->m_bMultiLine = 1;
    box->SetText(L"abcdef\nxy");
    Draw();
    // Holds the left edge of each character of "abcdef" as an offset from the text's left: x[0] is
    // 0 and x[6] is the end of the line.
    std::vector<int> x = {0};
    {
        // Positions as the box's font draws them.
        UIFontNode *font = dialog->GetFont(box->GetElement(0)->iFont);
        // Measured with the box's own font, so the clicks land on the intended characters whatever
        // their widths. The analysis has to be freed after the last position is read.
        SCRIPT_STRING_ANALYSIS a = nullptr;
        ASSERT_EQ(ScriptStringAnalyse(font->pFont->GetDC(), L"abcdef", 6, 0, -1, 0, 0, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, &a),
                  S_OK);
        for (int i = 1; i <= 6; ++i) {
            int px = 0;
            ScriptStringCPtoX(a, i, FALSE, &px);
            x.push_back(px);
        }
        ScriptStringFree(&a);
    }
    int left = dialog->m_x + box->m_rcText.left, top = dialog->m_y + box->m_rcText.top;
    // The middle of the character at index 2. The caret goes in front of the character that was
    // hit, so it becomes 2.
    Click(dialog, left + (x[2] + x[3]) / 2, top + 3);
    EXPECT_EQ(box->m_nCaret, 2);
    EXPECT_EQ(box->m_nSelStart, 2);
    Click(dialog, left + x[6] + 20, top + 3);
    EXPECT_EQ(box->m_nCaret, 2) << "right of the line's end: no hit";
    int lineHeight = box->m_nCaretY >= 0 ? 0 : 0;
    (void)lineHeight;
    Click(dialog, left + 2, top + 16 + 3);
    // The second line lies 16 pixels lower and begins at index 7, after six letters and the line
    // feed.
    EXPECT_EQ(box->m_nCaret, 7) << "first character of the second line";
    // A drag selects from the press to the pointer.
    Mouse(dialog, WM_LBUTTONDOWN, left + (x[0] + x[1]) / 2, top + 3, MK_LBUTTON);
    // One pixel into the character at index 4, so the drag selects 0 to 4, "abcd".
    Mouse(dialog, WM_MOUSEMOVE, left + x[4] + 1, top + 3, MK_LBUTTON);
    Mouse(dialog, WM_LBUTTONUP, left + x[4] + 1, top + 3);
    EXPECT_EQ(box->m_nSelStart, 0);
    EXPECT_EQ(box->m_nCaret, 4);
    // Typing replaces the selection: "abcd" gives way to Z, which leaves "Zef" on the first line.
    Char(dialog, L'Z');
    EXPECT_EQ(Text(), L"Zef\nxy");
}

TEST_F(EditBoxTest, ControlArrowsStopAtTheWordsOfMixedTextAndTheCaretIsDrawnThere) {
    // Green is used for nothing else in the frame, so an exactly green pixel can only belong to
    // the caret.
    box->m_CaretColor = 0xFF00FF00;
    box->SetTextColor(0xFFFFFFFF);
    // "ab ", an Arabic word, " ", two kanji, " cd": stops at a, the Arabic word, each kanji and c.
    const std::wstring text = L"ab \u0644\u0628\u0646 \u65E5\u672C cd";
    // The column the caret is drawn in (its left pixel), or -1.
    auto caretColumn = [&]() {
        // The blink starts over, so that the caret is in its visible phase when the frame is
        // drawn.
        box->ResetCaretBlink();
        auto px = Frame({dialog}, 0.0f, 0xFF000000);
        const int y = dialog->m_y + box->m_rcText.top + 4;
        for (int x = 0; x < static_cast<int>(kWidth); ++x)
            if (At(px, x, y) == 0xFF00FF00u)
                return x;
        return -1;
    };
    // Where the caret stands at the end of the prefix before each stop; before the Arabic word's
    // first letter (right to left) that is the end of the word.
    std::vector<int> expected;
    // The lengths follow the order of the stops below. Stop 3 is measured with a prefix of 6,
    // because the right end of the Arabic word, where its first letter begins, is as far right as
    // the text up to the word's end.
    for (int prefix : {10, 8, 7, 6, 0}) {
        box->SetText(text.substr(0, static_cast<size_t>(prefix)).c_str());
        expected.push_back(caretColumn());
    }
    box->SetText(text.c_str());
    struct Step {
        UINT key;
        int caret;
    } steps[] = {{VK_LEFT, 10}, {VK_LEFT, 8}, {VK_LEFT, 7}, {VK_LEFT, 3}, {VK_LEFT, 0}};
    std::vector<int> drawn;
    for (const Step &s : steps) {
        {
            // The extra scope releases Control before the caret's frame is drawn.
            Modifiers ctrl{VK_CONTROL};
            Key(dialog, s.key);
        }
        EXPECT_EQ(box->m_nCaret, s.caret);
        drawn.push_back(caretColumn());
    }
    EXPECT_EQ(drawn, expected);
    // On the screen each stop lies left of the one before, although the Arabic word itself runs
    // the other way.
    for (size_t i = 1; i < drawn.size(); ++i)
        EXPECT_LT(drawn[i], drawn[i - 1]);
    // The Arabic word's stop is its first letter's leading edge: the word's right end.
    EXPECT_GT(drawn[3] - drawn[4], 25);
    // Going right gives the same word starts in turn. The last stop is 12, the end of the text,
    // because no word follows "cd".
    for (int next : {3, 7, 8, 10, 12}) {
        Modifiers ctrl{VK_CONTROL};
        Key(dialog, VK_RIGHT);
        EXPECT_EQ(box->m_nCaret, next);
    }
}

TEST_F(EditBoxTest, CaretIsDrawnWhereTheTextEndsAndLongLinesScrollByCharacters) {
    box->m_CaretColor = 0xFF00FF00;
    box->SetTextColor(0xFFFFFFFF);
    Type(L"abc");
    box->ResetCaretBlink();
    auto px = Frame({dialog}, 0.0f, 0xFF000000, "editbox_caret");
    UIFontNode *font = dialog->GetFont(box->GetElement(0)->iFont);
    SCRIPT_STRING_ANALYSIS a = nullptr;
    ScriptStringAnalyse(font->pFont->GetDC(), L"abc", 3, 0, -1, 0, 0, nullptr, nullptr, nullptr, nullptr,
                        nullptr, &a);
    int width = 0;
    ScriptStringCPtoX(a, 3, FALSE, &width);
    ScriptStringFree(&a);
    // The stored caret position equals the width Uniscribe gives for "abc".
    EXPECT_EQ(box->m_nCaretX, width);
    // The caret is two pixels wide and begins one pixel left of its position: both pixels are
    // green, and the one two further on is not.
    int caretLeft = dialog->m_x + box->m_rcText.left + width - 1;
    int y = dialog->m_y + box->m_rcText.top + 4;
    EXPECT_EQ(At(px, caretLeft, y), 0xFF00FF00u);
    EXPECT_EQ(At(px, caretLeft + 1, y), 0xFF00FF00u);
    EXPECT_NE(At(px, caretLeft + 3, y), 0xFF00FF00u);
    // A line wider than the box: the caret at its end scrolls every line by whole characters.
    box->SetText(L"the quick brown fox jumps over the lazy dog again and again");
    Draw("editbox_scrolled");
    EXPECT_GT(box->m_nFirstVisible, 0);
    // Scrolling has to bring the caret back inside the text rectangle. A first visible character
    // above 0 alone would not show that.
    EXPECT_LE(box->m_nCaretX, RectWidth(box->m_rcText));
    Key(dialog, VK_HOME);
    EXPECT_EQ(box->m_nFirstVisible, 0);
}

TEST_F(EditBoxTest, EnglishLayoutWithoutCompositionShowsNoIndicator) {
    sc::win::SetKeyboardLayout(reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04090409)), false, false);
    // The input-method state is static and follows the layout only when told, so the language
    // change is passed on by hand.
    CUIIMEEditBox::StaticMsgProc(WM_INPUTLANGCHANGE, 0, 0);
    CUIIMEEditBox::CheckToggleState();
    EXPECT_EQ(CUIIMEEditBox::s_ImeState, CUIIMEEditBox::IMEUI_STATE_OFF);
    // The indicator's text is kept up to date even while nothing is drawn, so the pixels below
    // have to be checked separately.
    EXPECT_EQ(std::wstring(CUIIMEEditBox::s_wszIndicator), L"En");
    auto px = Frame({dialog}, 10.0f, 0xFF000000, "ime_english");
    // An indicator of no width would make the check for no ink pass without proving anything.
    ASSERT_GT(box->m_nIndicatorWidth, 0);
    RECT indicator = box->m_rcIndicator;
    // The rectangle is in dialog coordinates and is moved to window coordinates before pixels are
    // read.
    OffsetRect(&indicator, dialog->m_x, dialog->m_y);
    EXPECT_EQ(InkIn(px, indicator).count, 0);
    // A Japanese input method that is open shows its symbol there.
    sc::win::SetKeyboardLayout(reinterpret_cast<HKL>(static_cast<uintptr_t>(0xE0010411)), true, true);
    CUIIMEEditBox::StaticMsgProc(WM_INPUTLANGCHANGE, 0, 0);
    EXPECT_EQ(CUIIMEEditBox::s_ImeState, CUIIMEEditBox::IMEUI_STATE_ON);
    EXPECT_EQ(std::wstring(CUIIMEEditBox::s_wszIndicator), L"\u3042");
    px = Frame({dialog}, 10.0f, 0xFF000000, "ime_japanese");
    EXPECT_GT(InkIn(px, indicator).count, 20);
    // The layout is shared by the whole process and outlives the box, so the English one is put
    // back.
    sc::win::SetKeyboardLayout(reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04090409)), false, false);
    CUIIMEEditBox::StaticMsgProc(WM_INPUTLANGCHANGE, 0, 0);
}

TEST_F(EditBoxTest, HotkeysDoNotFireWhileAnEditBoxHasTheFocus) {
    CUICheckBox *check = nullptr;
    ASSERT_EQ(dialog->AddCheckBox(2, L"check", 10, 150, 100, 20, true, 'F', &check), S_OK);
    ASSERT_EQ(CUIDialog::GetFocusedControl(), box);
    events.clear();
    // The key press and the character are separate messages: the box uses up the first, and the
    // second inserts the letter.
    EXPECT_TRUE(Key(dialog, 'F'));
    Char(dialog, L'f');
    EXPECT_TRUE(check->GetChecked()) << "the F key goes to the edit box";
    EXPECT_EQ(Count(EVENT_CHECKBOX_CHANGED), 0);
    EXPECT_EQ(Text(), L"f");
    // With no control focused, the same key reaches the check box as its hotkey.
    CUIDialog::ClearFocus();
    EXPECT_TRUE(Key(dialog, 'F'));
    EXPECT_FALSE(check->GetChecked());
    EXPECT_EQ(Count(EVENT_CHECKBOX_CHANGED), 1);
}

// Adds input-method tests to the edit box fixture: messages sent to the window are routed to the
// dialog, and the shared layout state is put back afterwards.
class ImeTest : public EditBoxTest {
protected:
    void SetUp() override {
        EditBoxTest::SetUp();
        // Set after the base SetUp, which creates the dialog. Without this route the compositions
        // sent to the window would not reach the box.
        sc::uitest::RoutedDialog() = dialog;
    }
    void TearDown() override {
        sc::win::SetKeyboardLayout(reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04090409)), false, false);
        CUIIMEEditBox::StaticMsgProc(WM_INPUTLANGCHANGE, 0, 0);
        // A test may install a handler that refers to its own local variables, and those are gone
        // by now. It has to be removed before the base teardown can cause another cancel.
        sc::win::SetCompositionCancelHandler(nullptr);
        EditBoxTest::TearDown();
    }
    void UseLayout(uintptr_t hkl) {
        sc::win::SetKeyboardLayout(reinterpret_cast<HKL>(hkl), true, true);
        // Goes through the window, as a real change of layout would, so it relies on the routing
        // made in SetUp.
        SendMessageW(window_, WM_INPUTLANGCHANGE, 0, 0);
    }
};

TEST_F(ImeTest, CommittedJapaneseIsTypedAtTheCaretOneChangePerCharacter) {
    UseLayout(0xE0010411);
    // This layout holds the composition back until it is committed, unlike the Korean one tested
    // next.
    EXPECT_FALSE(CUIIMEEditBox::s_bInsertOnType);
    Type(L"ab");
    box->PlaceCaret(1);
    box->m_nSelStart = 1;
    events.clear();
    sc::win::StartComposition(window_);
    EXPECT_TRUE(CUIEditBox::s_bHideCaret);
    sc::win::UpdateComposition(window_, L"\u306B\u307B\u3093", 3, {});
    EXPECT_EQ(Text(), L"ab") << "a composition is drawn, not typed";
    EXPECT_EQ(std::wstring(CUIIMEEditBox::s_CompString.GetBuffer()), L"\u306B\u307B\u3093");
    sc::win::CommitComposition(window_, L"\u65E5\u672C");
    sc::win::EndComposition(window_);
    // The two committed characters go in at index 1, between a and b. Each is reported on its own,
    // and the caret ends at 3.
    EXPECT_EQ(Text(), L"a\u65E5\u672Cb");
    EXPECT_EQ(Count(EVENT_EDITBOX_CHANGE), 2);
    EXPECT_EQ(box->m_nCaret, 3);
    EXPECT_FALSE(CUIEditBox::s_bHideCaret);
    EXPECT_EQ(CUIIMEEditBox::s_CompString.GetTextSize(), 0);
    EXPECT_EQ(sc::uitest::WindowKeyDowns(), 0);
}

TEST_F(ImeTest, KoreanSyllablesAreInTheTextAtOnceAndReplacedWhileComposing) {
    UseLayout(0xE0020412);
    ASSERT_TRUE(CUIIMEEditBox::s_bInsertOnType);
    Type(L"x");
    sc::win::StartComposition(window_);
    // Each update takes the previous form of the syllable out of the text and puts the new one in,
    // so the length stays 2 throughout.
    sc::win::UpdateComposition(window_, L"\u314E", 1, {});
    EXPECT_EQ(Text(), L"x\u314E");
    sc::win::UpdateComposition(window_, L"\uD558", 1, {});
    EXPECT_EQ(Text(), L"x\uD558") << "replaced, not appended";
    sc::win::UpdateComposition(window_, L"\uD55C", 1, {});
    EXPECT_EQ(Text(), L"x\uD55C");
    EXPECT_EQ(box->m_nCaret, 2);
    // The commit brings the syllable that is already in the text, so a second copy would show that
    // the composed one was not replaced.
    sc::win::CommitComposition(window_, L"\uD55C");
    sc::win::EndComposition(window_);
    EXPECT_EQ(Text(), L"x\uD55C");
    Type(L"y");
    EXPECT_EQ(Text(), L"x\uD55Cy");
    EXPECT_EQ(sc::uitest::WindowKeyDowns(), 0) << "the box's own key presses never reach the window";
}

TEST_F(ImeTest, FocusLossCancelsTheCompositionAndInsertsNothing) {
    UseLayout(0xE0010411);
    HWND cancelled = nullptr;
    // Records the window whose composition is cancelled, to show that the host hears of it too and
    // not just the box.
    sc::win::SetCompositionCancelHandler([&](HWND w) { cancelled = w; });
    Type(L"a");
    sc::win::StartComposition(window_);
    sc::win::UpdateComposition(window_, L"\u306B\u307B", 2, {});
    ASSERT_TRUE(sc::win::InputMethodEnabled(window_));
    CUIDialog::ClearFocus();
    EXPECT_EQ(cancelled, window_) << "the host's input method is told";
    // The window's composition, the shared composition text and the hidden caret all have to be
    // reset, or the next box to get the focus would inherit them.
    EXPECT_FALSE(sc::win::GetCompositionState().composing);
    EXPECT_EQ(CUIIMEEditBox::s_CompString.GetTextSize(), 0);
    EXPECT_FALSE(CUIEditBox::s_bHideCaret);
    EXPECT_EQ(Text(), L"a");
    EXPECT_FALSE(sc::win::InputMethodEnabled(window_)) << "no input context without a focused box";
    CUIDialog::RequestFocus(box);
    EXPECT_TRUE(sc::win::InputMethodEnabled(window_));
}

TEST_F(ImeTest, CompositionIsDrawnAtTheCaretAndWrapsAtTheRightEdge) {
    UseLayout(0xE0010411);
    box->m_CaretColor = 0xFF0000FF;
    // Fourteen letters move the caret well to the right, so the composition starts in the middle
    // of a line.
    Type(L"abcdefghijklmn");
    Draw();
    int caretX = box->m_nCaretX;
    sc::win::StartComposition(window_);
    sc::win::UpdateComposition(window_, L"\u306B\u307B\u3093\u3054", 4, {});
    auto px = Frame({dialog}, 10.0f, 0xFF000000, "ime_composition");
    RECT text = box->m_rcText;
    OffsetRect(&text, dialog->m_x, dialog->m_y);
    // The composition's background starts at the caret on the caret's line.
    EXPECT_EQ(CUIIMEEditBox::s_ptCompString.x, box->m_rcText.left + box->m_nCaretX);
    EXPECT_EQ(CUIIMEEditBox::s_ptCompString.y, box->m_rcText.top + box->m_nCaretY);
    // The low byte is blue, the caret colour chosen above, which is painted behind the
    // composition.
    EXPECT_EQ(At(px, text.left + box->m_nCaretX + 1, text.top + 2) & 0xFF, 0xFFu) << "caret colour behind it";
    (void)caretX;
    // A composition wider than the box continues at the left, one line lower each time.
    sc::win::UpdateComposition(window_, std::wstring(80, L'w'), 80, {});
    px = Frame({dialog}, 10.0f, 0xFF000000, "ime_composition_wrapped");
    EXPECT_LE(box->m_nCaretX, RectWidth(box->m_rcText)) << "a composition wider than the box ends the layout";
    int lineHeight = box->m_nCaretY >= 0 ? 16 : 16;
    int top = text.top + box->m_nCaretY;
    // A strip of 20 pixels at the text's left edge, one line below the caret's line and one pixel
    // in from that line's top and bottom.
    sc::uitest::Ink second =
        InkIn(px, RECT{text.left, top + lineHeight + 1, text.left + 20, top + 2 * lineHeight - 1});
    EXPECT_GT(second.count, 30) << "the second piece starts at the text's left";
    EXPECT_EQ(At(px, text.left + 1, top + lineHeight + 2) & 0xFF, 0xFFu) << "in the caret colour";
    // Looks two pixels right of the text area over four lines, so a piece that was not wrapped
    // would be seen.
    for (int y = top; y < top + 4 * lineHeight; ++y)
        EXPECT_NE(At(px, text.right + 2, y), 0xFF0000FFu) << "no piece passes the right edge, row " << y;
    sc::win::EndComposition(window_);
}

TEST_F(ImeTest, ACompositionInABoxAtTheIntLimitsStaysInsideTheBoxsText) {
    UseLayout(0xE0010411);
    struct Case {
        // The first box runs past the upper limit. The second starts at the lower limit with the
        // largest size. The third has edges near the upper limit and its corner just outside the
        // screen. The last is extreme in x alone.
        int x, y, width, height;
    } cases[] = {{INT_MAX - 40, INT_MAX - 40, 200, 100},
                 {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                 {-20, -20, INT_MAX, INT_MAX},
                 {INT_MIN, 0, 200, 100}};
    for (const Case &c : cases) {
        box->SetLocation(c.x, c.y);
        box->SetSize(c.width, c.height);
        Type(L"abc");
        Draw();
        sc::win::StartComposition(window_);
        sc::win::UpdateComposition(window_, std::wstring(40, L'w'), 40, {});
        Draw();
        // Where the composition starts: never wrapped to the other end of the range.
        EXPECT_GE(CUIIMEEditBox::s_ptCompString.x, box->m_rcText.left) << c.x << "," << c.y;
        EXPECT_GE(CUIIMEEditBox::s_ptCompString.y, box->m_rcText.top) << c.x << "," << c.y;
        sc::win::EndComposition(window_);
    }
}

TEST_F(ImeTest, CandidateListsOfTheInputMethodAreKeptPageBySelection) {
    auto candidates = [] {
        std::vector<std::wstring> c;
        // The number of strings gathered so far is also the next index, so the loop ends once it
        // has all dwCount entries.
        for (const CUIIMEEditBox::CandList &l = CUIIMEEditBox::s_CandList; c.size() < l.dwCount;)
            c.emplace_back(l.awszCandidate[c.size()]);
        return c;
    };
    std::vector<std::wstring> sent;
    // Twelve candidates with different first characters, so that a page starting at the wrong
    // place is noticed.
    for (int i = 0; i < 12; ++i)
        sent.push_back(std::wstring(1, static_cast<wchar_t>(0x65E5 + i)) + L"\u672C");
    const CUIIMEEditBox::CandList &list = CUIIMEEditBox::s_CandList;

    // Japanese: pages follow from the page size; the selection is counted from the page start.
    UseLayout(0xE0010411);
    sc::win::StartComposition(window_);
    sc::win::UpdateComposition(window_, L"\u306B\u307B\u3093", 3, {});
    sc::win::ShowCandidates(window_, sent, 1, 9);
    EXPECT_TRUE(list.bShowWindow);
    EXPECT_EQ(candidates(), std::vector<std::wstring>(sent.begin(), sent.begin() + 9));
    EXPECT_EQ(list.dwSelection, 1u);
    EXPECT_EQ(list.dwPageSize, 9u);
    EXPECT_TRUE(list.HoriCand.empty()) << "Japanese candidates stand one under another";
    // Candidate 10 with nine to a page lies on the second page, which starts at 9 and holds the
    // remaining three. The stored selection is 10 - 9 = 1.
    sc::win::ShowCandidates(window_, sent, 10, 9);
    EXPECT_EQ(candidates(), std::vector<std::wstring>(sent.begin() + 9, sent.end()));
    EXPECT_EQ(list.dwSelection, 1u);
    // Pages of more than ten candidates keep ten.
    sc::win::ShowCandidates(window_, sent, 0, 12);
    // The page size itself is lowered to 10, not just the number of strings copied.
    EXPECT_EQ(list.dwPageSize, 10u);
    EXPECT_EQ(candidates().size(), 10u);
    sc::win::CloseCandidates(window_);
    EXPECT_FALSE(list.bShowWindow);
    EXPECT_EQ(list.dwCount, 0u);
    EXPECT_EQ(Text(), L"") << "candidates type nothing";
    sc::win::EndComposition(window_);

    // Korean: no selection, and the candidates as one line.
    UseLayout(0xE0020412);
    sc::win::StartComposition(window_);
    sc::win::ShowCandidates(window_, {L"\u97D3", L"\u6C57"}, 1, 9);
    // The selection sent was 1, but it is stored as -1, which stands for none. In the single line
    // each candidate is followed by a space.
    EXPECT_EQ(list.dwSelection, static_cast<DWORD>(-1));
    EXPECT_EQ(list.HoriCand, L"\u97D3 \u6C57 ");
    // Losing the focus closes the list through the input method.
    CUIDialog::ClearFocus();
    EXPECT_FALSE(list.bShowWindow);
    EXPECT_EQ(list.dwCount, 0u);
}

TEST_F(ImeTest, AReadingStringComesFromTheInputMethodsOwnEntryPoint) {
    // A traditional Chinese phonetic layout whose input method has a version and a reading string.
    sc::win::SetInputMethodVersion(0x00050001, 0x00020003);
    UseLayout(0xE0080404);
    EXPECT_EQ(sc::win::ModuleLoadCount(sc::win::kHostImeFile), 1) << "the input method's file is loaded";
    EXPECT_FALSE(sc::win::GetCompositionState().readingWindowShown) << "and its own reading window hidden";
    // The version 0x00050001 gives the top two bytes, 05 and 01, and the layout's language 0x0404
    // the low word. Part 1 is the second version number unchanged, and other parts give 0.
    EXPECT_EQ(CUIIMEEditBox::GetImeId(0), 0x05010000u | 0x0404u);
    EXPECT_EQ(CUIIMEEditBox::GetImeId(1), 0x00020003u);
    EXPECT_EQ(CUIIMEEditBox::GetImeId(2), 0u);
    EXPECT_FALSE(CUIIMEEditBox::s_bHorizontalReading) << "no keyboard mapping: vertical";

    sc::win::StartComposition(window_);
    // Three reading characters with the error at position 2. In vertical form the position also
    // becomes the selected entry.
    sc::win::SetReadingString(window_, L"\u3105\u3106\u3107", 2);
    const CUIIMEEditBox::CandList &list = CUIIMEEditBox::s_CandList;
    EXPECT_TRUE(CUIIMEEditBox::s_bShowReadingWindow);
    ASSERT_EQ(list.dwCount, 3u) << "one entry per reading character";
    EXPECT_EQ(std::wstring(list.awszCandidate[0]), L"\u3105");
    EXPECT_EQ(std::wstring(list.awszCandidate[2]), L"\u3107");
    EXPECT_EQ(list.nReadingError, 2);
    EXPECT_EQ(list.dwSelection, 2u);
    // While candidates are shown the reading is not read; closing them keeps the reading.
    sc::win::ShowCandidates(window_, {L"\u4E00", L"\u4E8C"}, 0, 9);
    // The one-character reading must not overwrite the two candidates on show, so the count stays
    // at 2.
    sc::win::SetReadingString(window_, L"\u3108", -1);
    EXPECT_EQ(list.dwCount, 2u);
    sc::win::CloseCandidates(window_);
    EXPECT_EQ(list.dwCount, 2u) << "a reading window is shown";
    sc::win::EndComposition(window_);
    EXPECT_FALSE(CUIIMEEditBox::s_bShowReadingWindow);

    // A keyboard mapping of 0x22 makes the reading horizontal for version 5.1: one string.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"software\\microsoft\\windows\\currentversion\\MSTCIPH", &key),
              ERROR_SUCCESS);
    DWORD mapping = 0x22;
    RegSetValueExW(key, L"Keyboard Mapping", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&mapping), sizeof mapping);
    RegCloseKey(key);
    // The layout has not changed, so the orientation is worked out again by hand to pick up the
    // new registry value.
    CUIIMEEditBox::GetReadingWindowOrientation(CUIIMEEditBox::GetImeId());
    EXPECT_TRUE(CUIIMEEditBox::s_bHorizontalReading);
    sc::win::StartComposition(window_);
    sc::win::SetReadingString(window_, L"\u3105\u3106", 0);
    // In horizontal form the reading is kept as one string, and the error position 0 becomes a
    // marked stretch that starts at 0 and is one character long.
    EXPECT_EQ(CUIIMEEditBox::s_wszReadingString, L"\u3105\u3106");
    EXPECT_EQ(list.nFirstSelected, 0);
    EXPECT_EQ(list.nHoriSelectedLen, 1);
    sc::win::EndComposition(window_);
    // The mapping is deleted so that it cannot change the orientation in later tests.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"software\\microsoft\\windows\\currentversion\\MSTCIPH");

    // Another phonetic layout reads horizontally whatever the mapping.
    UseLayout(0xE0090404);
    EXPECT_TRUE(CUIIMEEditBox::s_bHorizontalReading);
    // The input methods of other layouts have no id, and their reading is not read.
    sc::win::SetInputMethodVersion(0, 0);
    UseLayout(0xE0010411);
    EXPECT_EQ(CUIIMEEditBox::GetImeId(), 0u);
    sc::win::StartComposition(window_);
    sc::win::SetReadingString(window_, L"\u3105", -1);
    // An id of 0 means the input method is not asked for a reading, so the string just set opens
    // no window.
    EXPECT_FALSE(CUIIMEEditBox::s_bShowReadingWindow);
    sc::win::EndComposition(window_);
}

TEST_F(ImeTest, TheLibrariesAreLoadedByTheFirstBoxAndUnloadedWithTheResourceManager) {
    EXPECT_EQ(sc::win::ModuleLoadCount("imm32.dll"), 1);
    EXPECT_EQ(sc::win::ModuleLoadCount("version.dll"), 1);
    CUIIMEEditBox *second = nullptr;
    ASSERT_EQ(dialog->AddIMEEditBox(2, 10, 120, 200, 30, &second), S_OK);
    EXPECT_EQ(sc::win::ModuleLoadCount("imm32.dll"), 1) << "once per module";
    UseLayout(0xE0010411);
    // The file is already loaded once here. Switching to the same layout again has to release the
    // old load, or the count would grow by one.
    const int imeLoads = sc::win::ModuleLoadCount(sc::win::kHostImeFile);
    UseLayout(0xE0010411);
    EXPECT_EQ(sc::win::ModuleLoadCount(sc::win::kHostImeFile), imeLoads) << "the old input method is let go";
    {
        // Destroying any resource manager unloads the shared libraries, even though the fixture's
        // own manager is still alive.
        CUIDialogResourceManager other;
    }
    EXPECT_EQ(sc::win::ModuleLoadCount("imm32.dll"), 0);
    EXPECT_EQ(sc::win::ModuleLoadCount("version.dll"), 0);
    EXPECT_EQ(sc::win::ModuleLoadCount(sc::win::kHostImeFile), 0);
    // The statically linked functions go on answering: compositions still reach the box.
    sc::win::CommitComposition(window_, L"\u65E5");
    sc::win::EndComposition(window_);
    EXPECT_EQ(Text(), L"\u65E5");
}

TEST_F(EditBoxTest, AtTheBufferLimitTypingChangesNothingAndReportsNothing) {
    std::wstring full(0xFFFE - 1, L'a');
    // Fills the buffer directly with 0xFFFD characters, the most SetText accepts, so that one
    // typed character brings it to the limit.
    ASSERT_TRUE(box->m_Buffer.SetText(full.c_str()));
    box->PlaceCaret(0);
    box->m_nSelStart = 0;
    Char(dialog, L'b');
    ASSERT_EQ(box->GetTextLength(), 0xFFFE);
    events.clear();
    Char(dialog, L'c');
    EXPECT_EQ(box->GetTextLength(), 0xFFFE);
    // The b went in at index 0, so an a at index 1 shows that the c was not inserted at the caret.
    EXPECT_EQ(box->GetText()[1], L'a');
    EXPECT_TRUE(events.empty()) << "nothing was inserted, so no change is reported";
}

TEST_F(ImeTest, RemovingAllControlsEndsTheCompositionOfTheFocusedBox) {
    UseLayout(0xE0010411);
    sc::win::StartComposition(window_);
    sc::win::UpdateComposition(window_, L"\u306B", 1, {});
    ASSERT_EQ(CUIIMEEditBox::s_CompString.GetTextSize(), 1);
    // The box is removed while its composition is still open. What is checked below is static or
    // belongs to the window, so it can be read without the box.
    dialog->RemoveAllControls();
    EXPECT_EQ(CUIIMEEditBox::s_CompString.GetTextSize(), 0);
    EXPECT_FALSE(sc::win::GetCompositionState().composing);
    EXPECT_FALSE(CUIEditBox::s_bHideCaret);
    EXPECT_FALSE(sc::win::InputMethodEnabled(window_));
}

} // namespace
