// The copy-on-write arrays of mesh data: copies share their elements until one is changed, and
// changing them behaves as on a vector.
#include "SharedArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<int> Values(const SharedArray<int> &a) {
    return std::vector<int>(a.begin(), a.end());
}

} // namespace

TEST(SharedArray, CopiesShareUntilOneIsChanged) {
    SharedArray<int> a = {1, 2, 3};
    SharedArray<int> b = a;
    EXPECT_TRUE(a.SameAs(b));
    EXPECT_TRUE(a.IsShared());
    b.Edit()[0] = 9;
    EXPECT_FALSE(a.SameAs(b));
    EXPECT_FALSE(a.IsShared());
    EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Values(b), (std::vector<int>{9, 2, 3}));
    // The holder left alone changes its elements where they are.
    const int *where = a.data();
    a.Edit()[1] = 5;
    EXPECT_EQ(a.data(), where);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 5, 3}));
    // A copy that grows does not grow the elements of the one it shares them with.
    SharedArray<int> c = a;
    c.push_back(4);
    EXPECT_EQ(Values(a), (std::vector<int>{1, 5, 3}));
    EXPECT_EQ(Values(c), (std::vector<int>{1, 5, 3, 4}));
    // Reserving room takes elements of the array's own too.
    SharedArray<int> d = a;
    d.reserve(1);
    EXPECT_FALSE(d.SameAs(a));
    EXPECT_EQ(Values(d), Values(a));
    // Shrinking or emptying a copy leaves the count of the one it shared the elements with.
    SharedArray<int> e = a, f = a;
    e.resize(1);
    f.Edit().clear();
    EXPECT_EQ(Values(a), (std::vector<int>{1, 5, 3}));
    EXPECT_EQ(Values(e), (std::vector<int>{1}));
    EXPECT_TRUE(f.empty());
    // A holder is one pointer pair.
    EXPECT_EQ(sizeof(SharedArray<int>), sizeof(std::shared_ptr<int>));
}

// An array without elements is no array until it is changed, and then one of its own: a copy of
// it made before is no longer the same array.
TEST(SharedArray, EmptyArraysAndTheirEdits) {
    SharedArray<int> a, b;
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_TRUE(a.SameAs(b));
    a.Edit();
    EXPECT_TRUE(a.empty());
    EXPECT_FALSE(a.SameAs(b));
    a.clear();
    EXPECT_TRUE(a.SameAs(b));
    a = std::vector<int>{};
    EXPECT_TRUE(a.SameAs(b));
    a = std::vector<int>{7};
    EXPECT_TRUE(a == std::vector<int>{7});
    EXPECT_FALSE(a == std::vector<int>{});
    EXPECT_FALSE(a == (std::vector<int>{7, 7}));
}

// Each change of the elements against the same change of a vector, from the same start.
TEST(SharedArray, ChangesActAsOnAVector) {
    struct Case {
        const char *name;
        std::function<void(SharedArray<int>::Elements)> array;
        std::function<void(std::vector<int> &)> vector;
    };
    const Case cases[] = {
        {"push past the room",
         [](auto e) {
             for (int i = 0; i < 40; ++i)
                 e.push_back(i);
         },
         [](auto &v) {
             for (int i = 0; i < 40; ++i)
                 v.push_back(i);
         }},
        {"push an own element while growing",
         [](auto e) {
             for (int i = 0; i < 20; ++i)
                 e.push_back(e[0]);
         },
         [](auto &v) {
             for (int i = 0; i < 20; ++i)
                 v.push_back(v[0]);
         }},
        {"emplace",
         [](auto e) {
             e.emplace_back(5);
             e.emplace_back();
         },
         [](auto &v) {
             v.emplace_back(5);
             v.emplace_back();
         }},
        {"resize larger, zero", [](auto e) { e.resize(9); }, [](auto &v) { v.resize(9); }},
        {"resize larger with a value", [](auto e) { e.resize(7, -1); }, [](auto &v) { v.resize(7, -1); }},
        {"resize smaller", [](auto e) { e.resize(1); }, [](auto &v) { v.resize(1); }},
        {"assign a count", [](auto e) { e.assign(4, 8); }, [](auto &v) { v.assign(4, 8); }},
        {"assign a range",
         [](auto e) {
             const int r[] = {4, 5};
             e.assign(r, r + 2);
         },
         [](auto &v) {
             const int r[] = {4, 5};
             v.assign(r, r + 2);
         }},
        {"insert at the end",
         [](auto e) {
             e.insert(e.end(), {7, 8, 9});
         },
         [](auto &v) {
             v.insert(v.end(), {7, 8, 9});
         }},
        {"insert in the middle",
         [](auto e) {
             e.insert(e.begin() + 1, {7, 8});
         },
         [](auto &v) {
             v.insert(v.begin() + 1, {7, 8});
         }},
        {"insert at the start",
         [](auto e) {
             const std::vector<int> r(30, 6);
             e.insert(e.begin(), r.begin(), r.end());
         },
         [](auto &v) {
             const std::vector<int> r(30, 6);
             v.insert(v.begin(), r.begin(), r.end());
         }},
        {"clear, then push",
         [](auto e) {
             e.clear();
             e.push_back(3);
         },
         [](auto &v) {
             v.clear();
             v.push_back(3);
         }},
        {"change in place",
         [](auto e) {
             for (int &x : e)
                 x *= 10;
             e.back() = 1;
             e.front() = 2;
         },
         [](auto &v) {
             for (int &x : v)
                 x *= 10;
             v.back() = 1;
             v.front() = 2;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SharedArray<int> a = {1, 2, 3};
        const SharedArray<int> before = a; // shared: the change takes a copy of its own
        std::vector<int> v = {1, 2, 3};
        c.array(a.Edit());
        c.vector(v);
        EXPECT_EQ(Values(a), v);
        EXPECT_EQ(a.size(), v.size());
        EXPECT_EQ(Values(before), (std::vector<int>{1, 2, 3}));
    }
}

// Elements made without values are the ones the caller writes, kept in order as the array grows
// past its room; the room reserved past them may be written without touching them.
TEST(SharedArray, ElementsMadeWithoutValues) {
    SharedArray<int> a;
    a.reserve(5);
    auto e = a.Edit();
    EXPECT_EQ(e.capacity(), 5u);
    int *first = e.AppendUninitialized(3);
    for (int i = 0; i < 3; ++i)
        first[i] = 10 + i;
    first[3] = -1; // the room past them
    EXPECT_EQ(Values(a), (std::vector<int>{10, 11, 12}));
    int *more = e.AppendUninitialized(6); // past the room: the elements move
    for (int i = 0; i < 6; ++i)
        more[i] = 20 + i;
    EXPECT_EQ(Values(a), (std::vector<int>{10, 11, 12, 20, 21, 22, 23, 24, 25}));
    EXPECT_GE(e.capacity(), 9u);
}

// Arrays given their room from one block lie in it, and each is still an array of its own: not
// shared while no copy of it is, copied on change once one is, however the others in the block
// are held; they outlive the block's maker, and one that does not fit gets room of its own.
TEST(SharedArray, ArraysMadeInOneBlock) {
    SharedArray<int> a, b, c;
    SharedArray<double> d;
    {
        ArrayBlock block(1000 * sizeof(int) + 3 * ArrayBlock::kArrayOverhead);
        a.ReserveIn(block, 500);
        b.ReserveIn(block, 500);
        d.ReserveIn(block, 1000); // more than is left
    }
    const auto *bytesA = reinterpret_cast<const char *>(a.Edit().data());
    const auto *bytesB = reinterpret_cast<const char *>(b.Edit().data());
    EXPECT_LT(bytesA, bytesB);
    EXPECT_LE(bytesB + 500 * sizeof(int), bytesA + 1000 * sizeof(int) + 3 * ArrayBlock::kArrayOverhead);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d.Edit().data()) % alignof(double), 0u);
    EXPECT_EQ(a.Edit().capacity(), 500u);
    EXPECT_EQ(d.Edit().capacity(), 1000u);
    for (int i = 0; i < 500; ++i) {
        a.push_back(i);
        b.push_back(-i);
    }
    d.assign(1000, 0.5);
    EXPECT_FALSE(a.IsShared());
    EXPECT_FALSE(b.IsShared());
    // A copy of one array shares it alone; a change of the original leaves the copy as it was,
    // and the array left alone in the block changes where it is.
    c = a;
    EXPECT_TRUE(a.IsShared());
    EXPECT_FALSE(b.IsShared());
    a.Edit()[0] = 77;
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(a[0], 77);
    b.Edit()[1] = 5;
    EXPECT_EQ(reinterpret_cast<const char *>(b.data()), bytesB);
    // Grown past its room, an array moves out with its elements; the others keep theirs.
    b.push_back(1000);
    EXPECT_EQ(b.size(), 501u);
    EXPECT_EQ(b[1], 5);
    EXPECT_EQ(b[2], -2);
    EXPECT_EQ(b[500], 1000);
    a.clear();
    b.clear();
    EXPECT_EQ(c[499], 499); // the block stays while the copy lives
    EXPECT_EQ(d[999], 0.5);
}

namespace {

template <size_t N> struct Record { unsigned char bytes[N]; };

// Elements of `Record<N>` lie at multiples of `align`, in a heap block of their own and in one
// block made for several arrays; the arrays made in one block follow each other there, within the
// overhead counted for each (up to 32-byte alignment, where it covers the padding too).
template <size_t N> void ExpectAligned(size_t align) {
    SCOPED_TRACE(N);
    auto at = [](const SharedArray<Record<N>> &a) { return reinterpret_cast<uintptr_t>(a.data()); };
    SharedArray<Record<N>> own;
    own.reserve(3);
    EXPECT_EQ(at(own) % align, 0u);
    const size_t n = 5;
    SharedArray<Record<N>> first, second, third;
    {
        ArrayBlock block(3 * n * N + 3 * ArrayBlock::kArrayOverhead);
        first.ReserveIn(block, n);
        second.ReserveIn(block, n);
        third.ReserveIn(block, n);
    }
    for (const SharedArray<Record<N>> *a : {&first, &second, &third})
        EXPECT_EQ(at(*a) % align, 0u);
    if (align <= 32) {
        EXPECT_GT(at(second), at(first));
        EXPECT_LE(at(second) - at(first), n * N + ArrayBlock::kArrayOverhead);
        EXPECT_GT(at(third), at(second));
        EXPECT_LE(at(third) - at(second), n * N + ArrayBlock::kArrayOverhead);
    }
    // Their counts are their own.
    first.Edit().AppendUninitialized(n)[n - 1].bytes[0] = 1;
    second.Edit().AppendUninitialized(2);
    EXPECT_EQ(first.size(), n);
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(third.size(), 0u);
    EXPECT_EQ(first[n - 1].bytes[0], 1);
}

} // namespace

TEST(SharedArray, ElementsStartAtTheirAlignment) {
    ExpectAligned<4>(4);
    ExpectAligned<12>(4);
    ExpectAligned<16>(16);
    ExpectAligned<32>(32);
    ExpectAligned<64>(64);
    ExpectAligned<128>(64);
}

// Lists of records that are not plain bytes share likewise: each change is made on a list of the
// changer's own, and the others keep theirs as they were.
TEST(SharedList, CopiesShareUntilOneIsChanged) {
    using Names = std::vector<std::string>;
    SharedList<std::string> a = Names{"eye", "target"};
    SharedList<std::string> b = a, c = a;
    EXPECT_TRUE(a.SameAs(b));
    EXPECT_EQ(a.size(), 2u);
    struct Step {
        const char *name;
        std::function<void()> change;
        Names a, b, c;
    };
    const Step steps[] = {
        {"one record of a copy changed",
         [&] { b.Edit()[0] = "up"; },
         {"eye", "target"},
         {"up", "target"},
         {"eye", "target"}},
        {"a record added to the first",
         [&] { a.Edit().push_back("far"); },
         {"eye", "target", "far"},
         {"up", "target"},
         {"eye", "target"}},
        {"the last emptied", [&] { c.Edit().clear(); }, {"eye", "target", "far"}, {"up", "target"}, {}},
        {"a list given anew", [&] { b = Names{"near"}; }, {"eye", "target", "far"}, {"near"}, {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(Names(a.begin(), a.end()), step.a);
        EXPECT_EQ(Names(b.begin(), b.end()), step.b);
        EXPECT_EQ(Names(c.begin(), c.end()), step.c);
        EXPECT_FALSE(a.SameAs(b));
    }
    // The holder left alone changes its records where they are.
    const std::string *where = &a[0];
    a.Edit()[1] = "aim";
    EXPECT_EQ(&a[0], where);
    EXPECT_EQ(a[1], "aim");
    SharedList<std::string> none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.begin(), none.end());
    none.Edit().push_back("x");
    EXPECT_EQ(none.size(), 1u);
}

// A list made at a size holds its records in the block it is made in, until it grows past that
// room; it shares and copies as any other, and room asked for never drops a record.
TEST(SharedList, ListsMadeAtASizeGrowShareAndCopyAsOthers) {
    using Names = std::vector<std::string>;
    SharedList<std::string> a;
    a.reserve(3);
    EXPECT_TRUE(a.empty());
    const std::string long1(40, 'x'), long2(50, 'y'); // past the small-string room: heap text
    a.Edit().push_back(long1);
    const std::string *first = &a[0];
    a.Edit().push_back("target");
    a.Edit().push_back(long2);
    EXPECT_EQ(&a[0], first); // the three fit the room made
    SharedList<std::string> b = a;
    EXPECT_TRUE(b.SameAs(a));
    b.Edit()[1] = "up";
    EXPECT_EQ(Names(a.begin(), a.end()), (Names{long1, "target", long2}));
    EXPECT_EQ(Names(b.begin(), b.end()), (Names{long1, "up", long2}));
    // Past the room: the records move to the heap, the room is given back, and taken again by
    // a list that shrinks back into it.
    for (int i = 0; i < 20; ++i)
        a.Edit().push_back(std::to_string(i) + long1);
    EXPECT_EQ(a.size(), 23u);
    EXPECT_EQ(a[22], "19" + long1);
    EXPECT_EQ(a[2], long2);
    a.Edit().resize(2);
    a.Edit().shrink_to_fit();
    EXPECT_EQ(Names(a.begin(), a.end()), (Names{long1, "target"}));
    // Room asked for while shared: the holder takes a copy of its own, records and all.
    SharedList<std::string> c = b;
    c.reserve(8);
    EXPECT_FALSE(c.SameAs(b));
    EXPECT_EQ(Names(c.begin(), c.end()), (Names{long1, "up", long2}));
    c = Names{"near", long2};
    EXPECT_EQ(Names(c.begin(), c.end()), (Names{"near", long2}));
    EXPECT_EQ(Names(b.begin(), b.end()), (Names{long1, "up", long2}));
    // A list with records grows where it is.
    b.reserve(10);
    EXPECT_EQ(Names(b.begin(), b.end()), (Names{long1, "up", long2}));
    SharedList<std::string> none;
    none.reserve(0);
    EXPECT_TRUE(none.empty());
}
