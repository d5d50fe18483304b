// Walking the surfaces the view marked: the same surfaces, in the same order, as testing each
// surface's mark in turn.
#include "BspWorld.h"
#include "MapTestSupport.h"
#include "WorldDrawing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class VisibleSurfacesTest : public MapStateTest {
protected:
    void SetUp() override {
        MapStateTest::SetUp();
        ConstructBspWorld(world, nullptr, false);
    }
    void TearDown() override {
        DestroyBspWorld(world);
        MapStateTest::TearDown();
    }
    BspWorld world;
};

// Each surface's mark read on its own, as the drawing read them one by one.
std::vector<size_t> MarkedOneByOne(const BspWorld &world) {
    std::vector<size_t> out;
    for (size_t s = 0; s < world.Surfaces.size(); ++s) {
        const size_t word = s >> 5;
        if (!world.VisibilityOn ||
            (word < world.SurfaceDrawnBits.size() && (world.SurfaceDrawnBits[word] >> (s & 31) & 1u)))
            out.push_back(s);
    }
    return out;
}

std::vector<size_t> Walked(const BspWorld &world) {
    std::vector<size_t> out;
    for (size_t s = NextVisibleSurface(world, 0); s < world.Surfaces.size(); s = NextVisibleSurface(world, s + 1))
        out.push_back(s);
    return out;
}

TEST_F(VisibleSurfacesTest, WalksTheMarkedSurfacesInOrder) {
    struct Case {
        const char *what;
        size_t surfaces;
        std::vector<uint32_t> bits;
        bool visibilityOn;
    } cases[] = {
        {"no surface", 0, {}, true},
        {"none marked", 40, {0, 0}, true},
        {"all marked", 64, {~0u, ~0u}, true},
        {"the first and the last of a word", 64, {0x80000001u, 0x80000001u}, true},
        {"marks past the surfaces", 40, {0, 0xFFFFF000u}, true},
        {"marks only in a later word", 100, {0, 0, 0, 0x5u}, true},
        {"fewer words than the surfaces need", 100, {0x00010000u}, true},
        {"marks that every surface lacks", 10, {}, true},
        {"visibility off", 70, {0x1u}, false},
        {"visibility off without marks", 5, {}, false},
        {"scattered", 96, {0x12345678u, 0x9ABCDEF0u, 0x0F0F0F0Fu}, true},
    };
    for (const Case &c : cases) {
        world.Surfaces.assign(c.surfaces, BspSurface{});
        world.SurfaceDrawnBits = c.bits;
        world.VisibilityOn = c.visibilityOn;
        const std::vector<size_t> marked = MarkedOneByOne(world);
        EXPECT_EQ(Walked(world), marked) << c.what;
        // From each surface on (and past the last), the first marked one at or after it.
        for (size_t s = 0; s <= c.surfaces + 7; ++s) {
            size_t expected = c.surfaces;
            for (size_t m : marked)
                if (m >= s) {
                    expected = m;
                    break;
                }
            EXPECT_EQ(NextVisibleSurface(world, s), expected) << c.what << " from " << s;
        }
    }
}

} // namespace
