#include "base/frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(Frame, KeepsLastFramePerWindowAndHandsItToTheSink) {
    int windowA = 0, windowB = 0;
    int calls = 0;
    sc::SetFrameSink([&](void *w, const sc::FrameImage &f) {
        ++calls;
        EXPECT_EQ(w, &windowA);
        EXPECT_EQ(f.width, 2);
    });
    // Two rows of two pixels with a padded pitch of 12 bytes.
    const uint32_t rows[] = {0xFF0000FF, 0xFF00FF00, 0xDEADBEEF, 0xFFFF0000, 0xFFFFFFFF, 0xDEADBEEF};
    sc::PresentFrame(&windowA, rows, 2, 2, 12);
    sc::SetFrameSink(nullptr);
    EXPECT_EQ(calls, 1);

    sc::FrameImage f;
    ASSERT_TRUE(sc::GetLastFrame(&windowA, f));
    EXPECT_EQ(f.pixels, (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}));
    EXPECT_FALSE(sc::GetLastFrame(&windowB, f));
    sc::ForgetFrames(&windowA);
    EXPECT_FALSE(sc::GetLastFrame(&windowA, f));
}

TEST(Frame, IgnoresFramesWithBadGeometry) {
    int window = 0;
    const uint32_t px[4] = {};
    sc::PresentFrame(&window, px, 2, 2, 4); // pitch shorter than a row
    sc::PresentFrame(&window, nullptr, 2, 2, 8);
    sc::FrameImage f;
    EXPECT_FALSE(sc::GetLastFrame(&window, f));
}

// The drawing clock counts every frame presented and the time from the first scene begun since
// the last present to the end of the next one, the sink's work included.
TEST(Frame, DrawingClockTimesFromTheFirstSceneBegunToThePresent) {
    int window = 0;
    const uint32_t px[4] = {};
    sc::PresentFrame(&window, px, 2, 2, 8); // no frame is being drawn before the test
    const sc::DrawingTime start = sc::GetDrawingTime();

    sc::PresentFrame(&window, px, 2, 2, 8);
    sc::DrawingTime now = sc::GetDrawingTime();
    EXPECT_EQ(now.frames, start.frames + 1);
    EXPECT_EQ(now.seconds, start.seconds) << "a present without a scene begun adds no time";

    sc::NoteSceneBegun();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    sc::NoteSceneBegun(); // a later scene of the same frame does not restart it
    sc::SetFrameSink([](void *, const sc::FrameImage &) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    sc::PresentFrame(&window, px, 2, 2, 8);
    sc::SetFrameSink(nullptr);
    now = sc::GetDrawingTime();
    EXPECT_EQ(now.frames, start.frames + 2);
    EXPECT_GE(now.seconds - start.seconds, 0.004);
    sc::ForgetFrames(&window);
}

// A frame filled in place is stored as written and handed to the sink, each present writing over
// the one before (also at a new size); a frame without pixels is never filled or stored.
TEST(Frame, FilledFrameIsStoredAsWrittenAndHandedToTheSink) {
    int window = 0;
    struct Fill {
        uint32_t base;
        int count;
    };
    auto fill = [](uint32_t *pixels, void *context) {
        auto &f = *static_cast<Fill *>(context);
        for (int i = 0; i < f.count; ++i)
            pixels[i] = f.base + static_cast<uint32_t>(i);
    };
    std::vector<uint32_t> seen;
    sc::SetFrameSink([&](void *w, const sc::FrameImage &f) {
        EXPECT_EQ(w, &window);
        seen = f.pixels;
    });
    const struct {
        int width, height;
        uint32_t base;
    } cases[] = {{2, 2, 0x10}, {3, 1, 0x20}, {1, 5, 0x30}};
    for (const auto &c : cases) {
        Fill f{c.base, c.width * c.height};
        sc::PresentFrameFilled(&window, c.width, c.height, fill, &f);
        std::vector<uint32_t> expected;
        for (int i = 0; i < f.count; ++i)
            expected.push_back(c.base + static_cast<uint32_t>(i));
        sc::FrameImage stored;
        ASSERT_TRUE(sc::GetLastFrame(&window, stored));
        EXPECT_EQ(stored.width, c.width);
        EXPECT_EQ(stored.height, c.height);
        EXPECT_EQ(stored.pixels, expected);
        EXPECT_EQ(seen, expected);
    }
    sc::SetFrameSink(nullptr);
    int other = 0;
    bool filled = false;
    auto mark = [](uint32_t *, void *context) { *static_cast<bool *>(context) = true; };
    sc::PresentFrameFilled(&other, 0, 4, mark, &filled);
    sc::PresentFrameFilled(&other, 4, -1, mark, &filled);
    sc::PresentFrameFilled(&other, 2, 2, nullptr, nullptr);
    EXPECT_FALSE(filled);
    sc::FrameImage none;
    EXPECT_FALSE(sc::GetLastFrame(&other, none));
    sc::ForgetFrames(&window);
}
