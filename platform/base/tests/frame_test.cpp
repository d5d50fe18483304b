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
