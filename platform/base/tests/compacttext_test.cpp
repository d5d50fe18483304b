#include "base/compacttext.h"

#include <gtest/gtest.h>

#include <string>

// Every text comes back character for character, kept in the narrowest width that holds its
// largest character; a character at the edge of a width, a NUL and a value no narrow form holds
// (a negative wchar_t, a lone surrogate) included.
TEST(CompactText, KeepsEveryTextExactlyInItsNarrowestWidth) {
    const struct {
        std::wstring text;
        int width;
    } cases[] = {
        {L"", 1},
        {L"<SpaceInfo Alias='x'/>\r\n", 1},
        {std::wstring(L"a\0b", 3), 1},
        {L"caf\u00e9 \u00ff", 1},
        {L"\u0100", 2},
        {L"Ente \u65e5\u672c \uffff", 2},
        {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x", 2},
        {L"\U00010000", 4},
        {L"smile \U0001F600 end", 4},
        {std::wstring(1, static_cast<wchar_t>(-1)) + L"a", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "case of " << c.text.size() << " characters, width " << c.width);
        sc::CompactText kept(c.text);
        EXPECT_EQ(kept.Width(), c.width);
        EXPECT_EQ(kept.size(), c.text.size());
        EXPECT_EQ(kept.empty(), c.text.empty());
        EXPECT_EQ(kept.Text(), c.text);
        EXPECT_TRUE(kept == c.text);
        for (size_t i = 0; i < c.text.size(); ++i)
            EXPECT_EQ(kept.at(i), c.text[i]);
        // A text that differs in its last character or its length is not the same.
        if (!c.text.empty()) {
            std::wstring other = c.text;
            other.back() = static_cast<wchar_t>(other.back() ^ 1);
            EXPECT_FALSE(kept == other);
            EXPECT_FALSE(kept == std::wstring_view(c.text).substr(0, c.text.size() - 1));
        }
        EXPECT_FALSE(kept == c.text + L"x");
        sc::CompactText copy = kept;
        EXPECT_TRUE(copy == kept);
        EXPECT_EQ(copy.Text(), c.text);
    }
}

// A text assigned over another replaces it whole, in the width of the new text; clear empties.
// Every assignment and clearing counts as a change, the same text given again too.
TEST(CompactText, AssignmentReplacesTheTextAndItsWidth) {
    sc::CompactText kept(L"wide \U0001F600");
    ASSERT_EQ(kept.Width(), 4);
    const uint64_t changes = kept.Changes();
    kept = std::wstring_view(L"narrow");
    EXPECT_EQ(kept.Changes(), changes + 1);
    kept = std::wstring_view(L"narrow");
    EXPECT_EQ(kept.Changes(), changes + 2);
    kept = std::wstring_view(L"narrow");
    EXPECT_EQ(kept.Width(), 1);
    EXPECT_EQ(kept.Text(), L"narrow");
    EXPECT_FALSE(kept == sc::CompactText(L"wide \U0001F600"));
    kept = std::wstring_view(L"\u4e2d");
    EXPECT_EQ(kept.Width(), 2);
    EXPECT_TRUE(kept == L"\u4e2d");
    const uint64_t before = kept.Changes();
    kept.clear();
    EXPECT_EQ(kept.Changes(), before + 1);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(kept.Text(), L"");
    EXPECT_TRUE(kept == L"");
}

// Texts given one after another, each read back exactly whatever came before it: shorter and
// longer ones, of every width, written over the room of the one before or in a new one.
TEST(CompactText, EachTextGivenOverAnotherReadsBackExactly) {
    const std::wstring texts[] = {
        std::wstring(300, L'a'),
        std::wstring(200, L'b'),            // within the room, narrow
        std::wstring(100, L'\u4e2d'),       // the same bytes, twice as wide
        std::wstring(60, L'\U0001F600'),    // wider still, fewer characters
        std::wstring(80, L'c') + L"\u00e9", // narrow again
        std::wstring(10, L'd'),             // far smaller: a room of its own
        std::wstring(60, L'h'),             // larger than that room
        std::wstring(5000, L'e'),           // larger
        std::wstring(2600, L'f') + std::wstring(1, L'\U0001F600'),
        L"",
        std::wstring(3, L'g'),
    };
    sc::CompactText kept;
    for (const std::wstring &text : texts) {
        kept = std::wstring_view(text);
        EXPECT_EQ(kept.size(), text.size());
        EXPECT_EQ(kept.Text(), text);
        EXPECT_TRUE(kept == text);
        if (!text.empty()) {
            EXPECT_EQ(kept.at(text.size() - 1), text.back());
        }
        const sc::CompactText copy(kept);
        EXPECT_TRUE(copy == kept);
        EXPECT_EQ(copy.Text(), text);
    }
}

// A text set again in the room of a narrow one is narrowed as it is read: each character is kept
// exactly, up to U+00FF, and one wider character anywhere (in the middle of a run or at its
// end, or a wchar_t beyond any code point) gives the text its wider width whole.
TEST(CompactText, ATextSetAgainInANarrowRoomKeepsItsWidthWhereverItsWideCharacterIs) {
    constexpr size_t kLength = 37; // two runs of 16 and a tail
    std::wstring narrow(kLength, L'x');
    for (size_t i = 0; i < kLength; ++i)
        narrow[i] = static_cast<wchar_t>(0x20 + (i * 7) % 0xE0); // up to U+00FF
    sc::CompactText kept;
    kept = std::wstring_view(narrow);
    ASSERT_EQ(kept.Width(), 1);
    const struct {
        wchar_t c;
        int width;
    } wider[] = {{L'\u0100', 2}, {L'\uFFFF', 2}, {L'\U0001F600', 4}, {static_cast<wchar_t>(-1), 4}};
    for (const auto &w : wider) {
        for (size_t at = 0; at < kLength; ++at) {
            std::wstring text = narrow;
            text[at] = w.c;
            kept = std::wstring_view(text);
            EXPECT_EQ(kept.Width(), w.width) << at;
            EXPECT_EQ(kept.Text(), text) << at;
            // And narrow again over what that one left.
            std::wstring again = narrow;
            again[at] = L'\u00ff';
            kept = std::wstring_view(again);
            EXPECT_EQ(kept.Width(), 1) << at;
            EXPECT_EQ(kept.Text(), again) << at;
        }
    }
}
