#include "base/format.h"
#include "base/textappender.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Pieces of every kind and length, crossing the buffer's boundary many times; `want` gets what
// plain appends to a string give.
void WritePieces(sc::TextAppender &w, std::wstring &want) {
    for (int i = 0; i < 3000; ++i) {
        const std::wstring piece(static_cast<size_t>(i * 37 % 700), static_cast<wchar_t>(L'a' + i % 26));
        w.Append(piece);
        want += piece;
        w.Literal(L"<x a='");
        want += L"<x a='";
        w.Decimal(i - 1500);
        want += std::to_wstring(i - 1500);
        w.Char(L'|');
        want += L'|';
        w.Fixed(i / 8.0);
        want += sc::Format(L"%f", i / 8.0);
        if (i % 500 == 0) {
            // Longer than the buffer: handed to the string directly, in order.
            const std::wstring longer(sc::TextAppender::kChunk * 2 + 3, L'z');
            w.Append(longer);
            want += longer;
        }
    }
    // Room and Advance write in place.
    wchar_t *at = w.Room(3);
    *at++ = L'e';
    *at++ = L'n';
    w.Advance(at);
    want += L"en";
}

} // namespace

// The pieces give the text that plain appends to a string give; the text already in the string
// is kept.
TEST(TextAppender, GivesWhatPlainAppendsGive) {
    std::wstring got = L"before|", want = L"before|";
    {
        sc::TextAppender w(got);
        WritePieces(w, want);
    }
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

// Counting keeps no text and adds the length of that text to the count.
TEST(TextAppender, CountsWhatItWouldWrite) {
    size_t count = 7;
    std::wstring want;
    {
        sc::TextAppender w(count);
        WritePieces(w, want);
    }
    EXPECT_EQ(count, 7 + want.size());
}

TEST(TextAppender, FlushHandsOverWhatIsBuffered) {
    std::wstring out;
    sc::TextAppender w(out);
    w.Literal(L"abc");
    EXPECT_TRUE(out.empty());
    w.Flush();
    EXPECT_EQ(out, L"abc");
    w.Flush();
    EXPECT_EQ(out, L"abc");
}

TEST(TextAppender, PrintedTextEndsAtANullCharacter) {
    EXPECT_EQ(sc::AsPrinted(std::wstring(L"ab\0cd", 5)), L"ab");
    EXPECT_EQ(sc::AsPrinted(L"abc"), L"abc");
    EXPECT_EQ(sc::AsPrinted(std::wstring(L"ab\0cd", 5)), sc::Format(L"%s", std::wstring(L"ab\0cd", 5)));
}

// A TextBuffer's room grows as the text needs and stays for the next writing, which starts the
// text again from the beginning; Trim gives back a room larger than its limit.
TEST(TextAppender, WritesIntoAKeptRoom) {
    sc::TextBuffer buffer;
    std::wstring want;
    {
        sc::TextAppender w(buffer);
        for (int i = 0; i < 5000; ++i) {
            const std::wstring piece(static_cast<size_t>(i * 53 % 900), static_cast<wchar_t>(L'a' + i % 26));
            w.Append(piece);
            want += piece;
            w.Literal(L"' Id='");
            want += L"' Id='";
            w.Decimal(i);
            want += std::to_wstring(i);
            w.Fixed(i / 4.0);
            want += sc::Format(L"%f", i / 4.0);
            if (i % 1000 == 0) {
                const std::wstring longer(sc::TextAppender::kChunk * 3 + 1, L'q');
                w.Append(longer);
                want += longer;
            }
        }
    }
    ASSERT_EQ(buffer.Length(), want.size());
    EXPECT_TRUE(buffer.View() == want);
    const size_t room = buffer.Room();
    const wchar_t *storage = buffer.View().data();
    EXPECT_GE(room, want.size());
    {
        sc::TextAppender w(buffer);
        w.Literal(L"<short/>");
    }
    EXPECT_EQ(buffer.View(), L"<short/>");
    EXPECT_EQ(buffer.LastLength(), 8u);
    EXPECT_EQ(buffer.Room(), room);
    EXPECT_EQ(buffer.View().data(), storage);
    buffer.Trim(room);
    EXPECT_EQ(buffer.Room(), room);
    buffer.Trim(room - 1);
    EXPECT_EQ(buffer.Room(), 0u);
    EXPECT_TRUE(buffer.View().empty());
    // The length of the text written last outlasts the room.
    EXPECT_EQ(buffer.LastLength(), 8u);
    {
        sc::TextAppender w(buffer);
        w.Char(L'x');
    }
    EXPECT_EQ(buffer.View(), L"x");
    EXPECT_EQ(buffer.LastLength(), 1u);
}
