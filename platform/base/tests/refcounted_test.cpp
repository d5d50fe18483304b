/*
 * Tests reference counting and interface queries with two small classes. Probe is really destroyed
 * on its last Release and counts that in a global, which the tests using it reset first. Pooled
 * replaces destruction with a counter, so the object outlives a count of zero.
 */
#include "base/refcounted.h"

#include <gtest/gtest.h>

namespace {

// {6C0C8E2A-1D7B-4C5E-9F3A-2B1D4E5F6A7B}
constexpr IID IID_IProbe = {0x6C0C8E2A, 0x1D7B, 0x4C5E, {0x9F, 0x3A, 0x2B, 0x1D, 0x4E, 0x5F, 0x6A, 0x7B}};
constexpr IID IID_IOther = {0x6C0C8E2B, 0x1D7B, 0x4C5E, {0x9F, 0x3A, 0x2B, 0x1D, 0x4E, 0x5F, 0x6A, 0x7B}};

struct IProbe : IUnknown {
    virtual int Value() = 0;
};

int g_destroyed = 0;

class Probe final : public sc::RefCountedUnknown<IProbe> {
public:
    int Value() override { return 7; }

private:
    // Being private, this rules out stack instances and a direct delete by outside code: a Probe
    // is made with new and ends through Release.
    ~Probe() override { ++g_destroyed; }
    bool Matches(REFIID riid) override { return riid == IID_IProbe; }
};

// An object that is recycled rather than deleted on its last Release.
class Pooled final : public sc::RefCounted<IProbe> {
public:
    HRESULT QueryInterface(REFIID, void **object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    int Value() override { return recycled; }
    int recycled = 0;

private:
    void Destroy() override { ++recycled; }
};

} // namespace

TEST(RefCounted, CountsFromOneAndTheLastReleaseDestroys) {
    g_destroyed = 0;
    auto *p = new Probe;
    EXPECT_EQ(p->AddRef(), 2u);
    EXPECT_EQ(p->AddRef(), 3u);
    EXPECT_EQ(p->Release(), 2u);
    EXPECT_EQ(p->Release(), 1u);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
}

TEST(RefCounted, QueryInterfaceAnswersIUnknownAndWhatMatchesWithAReference) {
    g_destroyed = 0;
    auto *p = new Probe;
    // Starts non-null so that the check below proves a failed query clears the pointer.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(p->QueryInterface(IID_IOther, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(p->QueryInterface(IID_IProbe, nullptr), E_POINTER);
    ASSERT_EQ(p->QueryInterface(IID_IProbe, &out), S_OK);
    EXPECT_EQ(static_cast<IProbe *>(out), static_cast<IProbe *>(p));
    EXPECT_EQ(static_cast<IProbe *>(out)->Value(), 7);
    ASSERT_EQ(p->QueryInterface(IID_IUnknown, &out), S_OK);
    // One reference from new plus one for each successful query makes 3; the two failed queries
    // added none.
    EXPECT_EQ(p->Release(), 2u); // the two references the queries added remain
    EXPECT_EQ(p->Release(), 1u);
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
}

TEST(RefCounted, DestroyCanBeTakenOver) {
    Pooled pooled; // lives on the stack: its Destroy only counts
    pooled.AddRef();
    EXPECT_EQ(pooled.Release(), 1u);
    EXPECT_EQ(pooled.recycled, 0);
    EXPECT_EQ(pooled.Release(), 0u);
    // Reading the object after its count reached zero is valid here because Destroy left it alive.
    EXPECT_EQ(pooled.recycled, 1);
}
