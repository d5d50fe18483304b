// The Flash control's stand-in in a container's site: SWF movies with video streams play into its
// window on the host's clock; files the media layer cannot play leave it uninitialised.
#include "flash/flash.h"

#include "base/clock.h"
#include "base/frame.h"
#include "com/container.h"
#include "win/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FlashPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("sc-flash-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        sc::flash::RegisterClasses();
        sc::SetManualClock(true);
    }
    void TearDown() override {
        site_.Destroy();
        sc::SetManualClock(false);
        fs::remove_all(dir_);
    }
    // An SWF file made by ffmpeg: a moving test pattern and, when asked, a tone.
    fs::path MakeSwf(const std::string &name, double seconds, bool video, bool audio) {
        fs::path file = dir_ / name;
        std::string command = "ffmpeg -loglevel error -y";
        const std::string d = std::to_string(seconds);
        if (video)
            command += " -f lavfi -i testsrc=size=160x120:rate=10:duration=" + d;
        if (audio)
            command += " -f lavfi -i sine=frequency=440:sample_rate=22050:duration=" + d;
        command += video ? " -c:v flv1" : "";
        command += audio ? " -c:a libmp3lame" : ""; // the SWF writer takes MP3 sound only
        command += " '" + file.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return file;
    }
    void Create() {
        ASSERT_EQ(site_.Create(L"{D27CDB6E-AE6D-11CF-96B8-444553540000}", nullptr, RECT{0, 0, 320, 200}), S_OK);
        site_.Show(true);
    }
    void Load(const std::wstring &path) {
        ASSERT_EQ(site_.CallMethod(DISPID_FLASH_LOADMOVIE, nullptr, 0, path), S_OK);
    }
    long ReadyState() {
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(site_.Invoke(DISPID_READYSTATE, DISPATCH_PROPERTYGET, nullptr, &v), S_OK);
        EXPECT_EQ(v.vt, VT_I4);
        return v.lVal;
    }
    // The last frame the control's window presented after `ms` more of the host's time.
    sc::FrameImage After(int ms) {
        sc::win::AdvanceTime(static_cast<uint64_t>(ms));
        sc::win::PumpMessages();
        sc::FrameImage frame;
        EXPECT_TRUE(site_.GetLastFrame(frame));
        return frame;
    }

    fs::path dir_;
    sc::com::ControlSite site_;
};

TEST_F(FlashPlayerTest, PlaysASwfVideoInItsWindowAndStartsItAgainAtTheEnd) {
    const fs::path movie = MakeSwf("x.swf", 2.0, true, true);
    Create();
    EXPECT_EQ(ReadyState(), READYSTATE_UNINITIALIZED) << "nothing loaded yet";
    Load(movie.wstring());
    EXPECT_EQ(ReadyState(), READYSTATE_COMPLETE);

    sc::FrameImage first = After(100);
    ASSERT_EQ(first.width, 320);
    ASSERT_EQ(first.height, 200);
    // 160 by 120 fitted into 320 by 200: 267 by 200, centred, with black bars left and right.
    EXPECT_EQ(first.pixels[100 * 320 + 10] & 0xFFFFFFu, 0u) << "the bar";
    EXPECT_NE(first.pixels[100 * 320 + 160] & 0xFFFFFFu, 0u) << "the picture";
    sc::FrameImage later = After(700);
    EXPECT_NE(first.pixels, later.pixels) << "the frames change while it plays";
    // Past its end (2 s) the movie plays from the start again.
    sc::FrameImage looped = After(2000);
    EXPECT_EQ(ReadyState(), READYSTATE_COMPLETE);
    sc::FrameImage again = After(700);
    EXPECT_NE(looped.pixels, again.pixels) << "still playing after the end";
}

TEST_F(FlashPlayerTest, WhatTheMediaLayerCannotPlayLeavesItUninitialised) {
    // A Flash movie of vector frames only (a header, one ShowFrame tag, End): no stream to play.
    const std::string vector("FWS\x06\x11\x00\x00\x00\x00\x00\x0C\x01\x00\x40\x00\x00\x00", 17);
    std::ofstream(dir_ / "vector.swf", std::ios::binary) << vector;
    std::ofstream(dir_ / "text.swf") << "not a movie";
    const fs::path sound = MakeSwf("sound.swf", 0.5, false, true);
    const fs::path movie = MakeSwf("x.swf", 1.0, true, false);
    Create();
    for (const fs::path &bad : {dir_ / "vector.swf", dir_ / "text.swf", sound, dir_ / "missing.swf"}) {
        Load(bad.wstring());
        EXPECT_EQ(ReadyState(), READYSTATE_UNINITIALIZED) << bad;
        sc::win::AdvanceTime(200);
    }
    // A good movie after the bad ones still plays; loading a bad one stops it.
    Load(movie.wstring());
    EXPECT_EQ(ReadyState(), READYSTATE_COMPLETE);
    ASSERT_EQ(site_.CallMethod(DISPID_FLASH_LOADMOVIE, nullptr, 1, movie.wstring()), S_OK);
    EXPECT_EQ(ReadyState(), READYSTATE_COMPLETE) << "another level leaves level 0 alone";
    Load((dir_ / "text.swf").wstring());
    EXPECT_EQ(ReadyState(), READYSTATE_UNINITIALIZED);
    sc::win::AdvanceTime(500);
}

} // namespace
