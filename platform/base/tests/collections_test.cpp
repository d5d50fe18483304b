/*
 * Checks the pointer array, the string array and the linked list through their public calls: order
 * after edits, exceptions for bad indexes and positions, and the counters that record changes. P
 * turns small integers into pointers and Items turns an array back into integers, so contents
 * compare as number lists. These made-up pointers are only stored and compared, never
 * dereferenced.
 */
#include "base/collections.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
std::vector<intptr_t> Items(const CPtrArray &a) {
    std::vector<intptr_t> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        v.push_back(reinterpret_cast<intptr_t>(a.GetAt(i)));
    return v;
}
void *P(intptr_t v) {
    return reinterpret_cast<void *>(v);
}
} // namespace

TEST(PtrArray, RemoveAtKeepsTheOrder) {
    CPtrArray a;
    for (intptr_t i = 1; i <= 6; ++i)
        EXPECT_EQ(a.Add(P(i)), i - 1);
    a.RemoveAt(1);
    EXPECT_EQ(Items(a), (std::vector<intptr_t>{1, 3, 4, 5, 6}));
    // Index and count refer to the array as the first removal left it, so this takes out 4 and 5.
    a.RemoveAt(2, 2);
    EXPECT_EQ(Items(a), (std::vector<intptr_t>{1, 3, 6}));
    // A count of zero is valid and removes nothing.
    a.RemoveAt(2, 0);
    EXPECT_EQ(a.GetSize(), 3);
}

TEST(PtrArray, IndexesOutOfRangeThrow) {
    CPtrArray a;
    a.Add(P(1));
    a.Add(P(2));
    // The calls capture the same array and run in turn on it, so the one check at the end shows
    // whether a refused call altered it. RemoveAt(1, 2) starts inside the array but would end past
    // its two elements.
    struct Case {
        const char *what;
        std::function<void()> call;
    } cases[] = {
        {"GetAt(2)", [&] { a.GetAt(2); }},
        {"GetAt(-1)", [&] { a.GetAt(-1); }},
        {"SetAt(5)", [&] { a.SetAt(5, nullptr); }},
        {"operator[](2)", [&] { a[2]; }},
        {"ElementAt(2)", [&] { a.ElementAt(2) = nullptr; }},
        {"RemoveAt(2)", [&] { a.RemoveAt(2); }},
        {"RemoveAt(1, 2)", [&] { a.RemoveAt(1, 2); }},
        {"RemoveAt(-1)", [&] { a.RemoveAt(-1); }},
        {"InsertAt(-1)", [&] { a.InsertAt(-1, static_cast<void *>(nullptr)); }},
        {"SetSize(-1)", [&] { a.SetSize(-1); }},
    };
    for (auto &c : cases)
        EXPECT_THROW(c.call(), CInvalidArgException) << c.what;
    EXPECT_EQ(Items(a), (std::vector<intptr_t>{1, 2})) << "a failed call changed the array";
}

TEST(PtrArray, InsertGrowAndAppend) {
    CPtrArray a;
    a.Add(P(1));
    a.Add(P(4));
    a.InsertAt(1, P(2), 2);
    EXPECT_EQ(Items(a), (std::vector<intptr_t>{1, 2, 2, 4}));
    // Growing from four elements to seven leaves indexes 4 and 5 as null, which Items shows as 0.
    a.SetAtGrow(6, P(7));
    EXPECT_EQ(Items(a), (std::vector<intptr_t>{1, 2, 2, 4, 0, 0, 7}));
    // Inserting the array into itself doubles 7 elements to 14. A size of 8 would mean that &a had
    // been stored as a single pointer.
    a.InsertAt(0, &a);
    EXPECT_EQ(a.GetSize(), 14);
    CPtrArray b;
    b.Add(P(9));
    // Append returns the index of the first element added, which is the old size.
    EXPECT_EQ(b.Append(a), 1);
    EXPECT_EQ(b.GetSize(), 15);
    EXPECT_EQ(b.GetUpperBound(), 14);
}

// Every change moves the array's count of changes; only adding at the end leaves its count of
// rewrites; reading moves neither; each array object, copies included, has its own serial.
TEST(PtrArray, CountsItsChanges) {
    struct Case {
        const char *what;
        std::function<void(CPtrArray &)> change;
        bool onlyAdds;
    };
    CPtrArray other;
    other.Add(P(9));
    const Case cases[] = {
        {"Add", [](CPtrArray &a) { a.Add(P(5)); }, true},
        {"Append", [&](CPtrArray &a) { a.Append(other); }, true},
        {"SetAt", [](CPtrArray &a) { a.SetAt(0, P(7)); }, false},
        {"ElementAt", [](CPtrArray &a) { a.ElementAt(1) = P(7); }, false},
        {"GetData", [](CPtrArray &a) { a.GetData()[0] = P(7); }, false},
        {"SetAtGrow", [](CPtrArray &a) { a.SetAtGrow(5, P(7)); }, false},
        {"SetSize", [](CPtrArray &a) { a.SetSize(1); }, false},
        {"InsertAt", [](CPtrArray &a) { a.InsertAt(1, P(7)); }, false},
        {"InsertAt array", [&](CPtrArray &a) { a.InsertAt(0, &other); }, false},
        {"RemoveAt", [](CPtrArray &a) { a.RemoveAt(0); }, false},
        {"RemoveAll", [](CPtrArray &a) { a.RemoveAll(); }, false},
        {"Copy", [&](CPtrArray &a) { a.Copy(other); }, false},
        {"assigned", [&](CPtrArray &a) { a = other; }, false},
        {"moved from", [](CPtrArray &a) { CPtrArray taken(std::move(a)); }, false},
        {"moved into", [](CPtrArray &a) { a = CPtrArray(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CPtrArray a;
        a.Add(P(1));
        a.Add(P(2));
        // Read after the two Adds, so that the comparisons below measure the case's own change
        // alone.
        const uint64_t serial = a.Serial(), changes = a.Changes(), rewrites = a.Rewrites();
        c.change(a);
        // The serial belongs to the object and not to its contents, so even assignment and moves
        // leave it alone.
        EXPECT_EQ(a.Serial(), serial);
        EXPECT_GT(a.Changes(), changes);
        // Rewrites is no separate tally: after a rewriting change it equals Changes, and later
        // additions leave it behind. A reader that remembers Changes can thus tell additions from
        // rewrites.
        if (c.onlyAdds)
            EXPECT_EQ(a.Rewrites(), rewrites);
        else
            EXPECT_EQ(a.Rewrites(), a.Changes());
    }
    CPtrArray a;
    a.Add(P(1));
    // Selects the const GetData, which must not count as a change; the non-const one does, as the
    // table above expects.
    const CPtrArray &read = a;
    const uint64_t changes = a.Changes();
    EXPECT_EQ(read[0], P(1));
    EXPECT_EQ(a.GetAt(0), P(1));
    EXPECT_EQ(read.GetData()[0], P(1));
    EXPECT_EQ(a[0], P(1));
    EXPECT_EQ(a.Changes(), changes);
    const CPtrArray copy(a);
    EXPECT_NE(copy.Serial(), a.Serial());
    EXPECT_EQ(Items(copy), Items(a));
}

TEST(StringArray, BehavesLikeThePointerArray) {
    CStringArray a;
    a.Add(L"a");
    a.Add(CString(L"b"));
    a.InsertAt(1, L"x");
    EXPECT_EQ(a[1], L"x");
    a.RemoveAt(0);
    EXPECT_EQ(a.GetAt(0), L"x");
    EXPECT_EQ(a.GetAt(1), L"b");
    EXPECT_THROW(a.GetAt(2), CInvalidArgException);
    // With two elements the range 1 to 5 runs past the end, and the call throws without removing
    // the part that exists.
    EXPECT_THROW(a.RemoveAt(1, 5), CInvalidArgException);
    // Grows the array from two to four, leaving an empty string at index 2.
    a.SetAtGrow(3, L"d");
    EXPECT_EQ(a.GetSize(), 4);
    EXPECT_TRUE(a[2].IsEmpty());
}

TEST(PtrList, LinksInBothDirections) {
    CPtrList l;
    // An empty list throws instead of returning null, which could also be a stored element.
    EXPECT_THROW(l.GetHead(), CInvalidArgException);
    EXPECT_THROW(l.RemoveTail(), CInvalidArgException);
    l.AddTail(P(2));
    l.AddHead(P(1));
    // This position must stay valid while neighbours are inserted on both sides of it.
    POSITION three = l.AddTail(P(3));
    l.InsertBefore(three, P(25));
    l.InsertAfter(three, P(4));
    std::vector<intptr_t> forward, backward;
    // GetNext returns the element at p and moves p on, to null after the last one, which ends the
    // loop.
    for (POSITION p = l.GetHeadPosition(); p;)
        forward.push_back(reinterpret_cast<intptr_t>(l.GetNext(p)));
    for (POSITION p = l.GetTailPosition(); p;)
        backward.push_back(reinterpret_cast<intptr_t>(l.GetPrev(p)));
    EXPECT_EQ(forward, (std::vector<intptr_t>{1, 2, 25, 3, 4}));
    EXPECT_EQ(backward, (std::vector<intptr_t>{4, 3, 25, 2, 1}));
    // FindIndex counts from zero, so 25, third in forward order, is at 2. With five elements,
    // index 5 is the first one out of range and gives null.
    EXPECT_EQ(l.Find(P(25)), l.FindIndex(2));
    EXPECT_EQ(l.Find(P(99)), nullptr);
    EXPECT_EQ(l.FindIndex(5), nullptr);
    l.RemoveAt(l.Find(P(25)));
    EXPECT_EQ(l.RemoveHead(), P(1));
    EXPECT_EQ(l.RemoveTail(), P(4));
    EXPECT_EQ(l.GetCount(), 2);
    EXPECT_EQ(l.GetHead(), P(2));
    EXPECT_EQ(l.GetTail(), P(3));
    // GetNext changes the position it is given, so it needs a variable and cannot take nullptr
    // directly.
    POSITION none = nullptr;
    EXPECT_THROW(l.GetNext(none), CInvalidArgException);
    EXPECT_THROW(l.RemoveAt(nullptr), CInvalidArgException);
}
