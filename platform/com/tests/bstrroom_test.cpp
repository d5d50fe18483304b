#include "com/bstrroom.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Writes the text into the room from its start.
void Write(sc::com::BstrRoom &room, const std::wstring &text) {
    sc::TextAppender w(room, text.size());
    w.Append(text);
}

std::wstring Long(size_t n) {
    std::wstring s(n, L'\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<wchar_t>(L'a' + i % 26);
    return s;
}

} // namespace

// The handed string is the written text as a BSTR of its own (length, terminator, copies);
// freed, its room comes back to be written into again at the same place, and the string handed
// next is the new text.
TEST(BstrRoom, HandsItsRoomAsTheStringAndTakesItBackWhenFreed) {
    sc::com::BstrRoom room(1 << 20);
    const std::wstring text = Long(100000);
    Write(room, text);
    const size_t size = room.Room();
    const wchar_t *storage = room.View().data();
    BSTR s = room.Hand();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, storage) << "the room itself, not a copy";
    EXPECT_EQ(SysStringLen(s), text.size());
    EXPECT_EQ(SysStringByteLen(s), text.size() * sizeof(OLECHAR));
    EXPECT_EQ(s[text.size()], L'\0');
    EXPECT_EQ(std::wstring(s, SysStringLen(s)), text);
    EXPECT_EQ(room.Room(), 0u) << "the room is out with the string";
    EXPECT_EQ(room.Lent(), 1u);
    // A copy is an ordinary string; clearing a variant that holds the lent one frees it.
    VARIANT v, copy;
    VariantInit(&v);
    VariantInit(&copy);
    v.vt = VT_BSTR;
    v.bstrVal = s;
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    EXPECT_NE(copy.bstrVal, s);
    EXPECT_EQ(std::wstring(copy.bstrVal, SysStringLen(copy.bstrVal)), text);
    VariantClear(&v);
    EXPECT_EQ(room.Lent(), 0u);
    EXPECT_EQ(room.Room(), size) << "the room came back";
    VariantClear(&copy);

    Write(room, L"<short/>");
    EXPECT_EQ(room.View().data(), storage);
    BSTR t = room.Hand();
    EXPECT_EQ(std::wstring(t, SysStringLen(t)), L"<short/>");
    EXPECT_EQ(t[8], L'\0');
    // Reallocating a lent string gives an ordinary one and returns the room.
    ASSERT_TRUE(SysReAllocString(&t, L"again"));
    EXPECT_EQ(room.Lent(), 0u);
    EXPECT_EQ(room.Room(), size);
    EXPECT_STREQ(t, L"again");
    SysFreeString(t);
}

// Strings outlive their room, several may be out at once, and a room comes back only when it is
// not larger than the room keeps and none has been made since; a room never written hands an
// empty string.
TEST(BstrRoom, StringsOutliveTheRoomAndOnlyOneRoomIsKept) {
    BSTR first = nullptr, second = nullptr;
    {
        sc::com::BstrRoom room(1 << 20);
        BSTR none = room.Hand();
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(SysStringLen(none), 0u);
        SysFreeString(none);
        Write(room, L"first");
        first = room.Hand();
        Write(room, L"second");
        second = room.Hand();
        EXPECT_EQ(room.Lent(), 2u);
        SysFreeString(first);
        EXPECT_EQ(room.Lent(), 1u);
        const size_t kept = room.Room();
        EXPECT_GT(kept, 0u);
        Write(room, L"third");
        first = room.Hand();
        // The room is empty again: the second string's room comes back.
        SysFreeString(second);
        EXPECT_GT(room.Room(), 0u);
        Write(room, L"fourth");
        second = room.Hand();
        EXPECT_EQ(room.Lent(), 2u);
    }
    // The room is gone: the strings stay whole and are freed as any other.
    EXPECT_EQ(std::wstring(first, SysStringLen(first)), L"third");
    EXPECT_EQ(std::wstring(second, SysStringLen(second)), L"fourth");
    SysFreeString(first);
    SysFreeString(second);

    // A room larger than the limit is not kept when it comes back.
    sc::com::BstrRoom small(1000);
    Write(small, Long(5000));
    BSTR large = small.Hand();
    EXPECT_EQ(SysStringLen(large), 5000u);
    SysFreeString(large);
    EXPECT_EQ(small.Room(), 0u);
    EXPECT_EQ(small.Lent(), 0u);
}

// Each text handed is a string of its own, as SysAllocString would make it; while one is out the
// next goes into another room, and a freed string's room takes the next text at the same place.
// A room larger than the rooms keep is not kept.
TEST(BstrRooms, EachStringOutIsItsOwnAndFreedRoomsAreWrittenAgain) {
    sc::com::BstrRooms rooms(1 << 16);
    struct Case {
        std::wstring text;
    } const cases[] = {{L""}, {L"<FireEvent><Event ID='1'/></FireEvent>"}, {Long(5000)}, {Long(70000)}};
    for (const Case &c : cases) {
        BSTR outer = rooms.Hand(c.text);
        ASSERT_NE(outer, nullptr);
        BSTR inner = rooms.Hand(L"inner");
        ASSERT_NE(inner, nullptr);
        EXPECT_NE(inner, outer);
        EXPECT_EQ(std::wstring(outer, SysStringLen(outer)), c.text);
        EXPECT_EQ(outer[c.text.size()], L'\0');
        EXPECT_EQ(std::wstring(inner, SysStringLen(inner)), L"inner");
        SysFreeString(inner);
        BSTR again = rooms.Hand(L"again");
        EXPECT_EQ(again, inner) << "the freed room is written again";
        EXPECT_EQ(std::wstring(outer, SysStringLen(outer)), c.text) << "the string out is untouched";
        SysFreeString(again);
        SysFreeString(outer);
        BSTR next = rooms.Hand(L"next");
        EXPECT_EQ(std::wstring(next, SysStringLen(next)), L"next");
        if (c.text.size() <= (1u << 16)) {
            EXPECT_EQ(next, outer) << "the first room is taken again";
        }
        SysFreeString(next);
    }
}
