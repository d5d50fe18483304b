// Movies in a space: the frame pump's state machine from the request to the end of the movie.
#include "SpaceFixture.h"

#include "dshow_testing/movie_media.h"
#include "base/clock.h"
#include "base/frame.h"
#include "space/CSS_ObjectItem.h"
#include "framework/sound.h"

#include <filesystem>
#include "base/strings.h"

#include <set>

namespace spacetest {
namespace {

namespace fs = std::filesystem;

// Drives CSS_Space::PumpFrame by hand to follow a movie from the request to the release of its
// graph. Request() suspends the space for a file, and each Pump() moves the clock and runs one
// frame; the stage goes to 1, then 2, and is -1 once the movie is over. The movies are made once
// for the suite in a temporary folder. Each test works inside that folder under a manual clock,
// and both process-wide settings are put back afterwards.
class MovieTest : public SpaceFixture {
protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        root_ = fs::temp_directory_path() / ("sc-space-movie-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "Resource" / "Sample" / "Movie");
        ASSERT_TRUE(sc::dshow::testing::MakeMovie(root_ / "Resource" / "Sample" / "Movie" / "pattern.avi",
                                                  0.8, true, true, 160, 120));
        ASSERT_TRUE(sc::dshow::testing::MakeMovie(root_ / "Resource" / "Sample" / "Movie" / "tune.avi", 0.5,
                                                  false, true));
        // A playable movie outside Resource\Sample, so a refusal is due to its place and not to
        // its content.
        ASSERT_TRUE(sc::dshow::testing::MakeMovie(root_ / "outside.avi", 0.5, true, false));
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }
    void SetUp() override {
        SpaceFixture::SetUp();
        old_ = fs::current_path();
        // The requested paths are relative and resolve against this folder.
        fs::current_path(root_);
        sc::SetManualClock(true);
        control_ = Create(L"<SpaceInfo><Resource StyleAlias='Sample'></Resource></SpaceInfo>");
        space_ = control_->space;
    }
    // The directory is changed back before the suite deletes root_, since some systems refuse to
    // remove a process's current directory.
    void TearDown() override {
        SpaceFixture::TearDown();
        fs::current_path(old_);
        sc::SetManualClock(false); // the tests that run after these keep the process clock
    }
    // What the LoadIMovie action asks for.
    void Request(const std::wstring &file) {
        space_->SuspendForMovie(file);
    }
    void Pump() {
        MakeCurrent(control_);
        // The clock moves before the frame, so the frame sees the new time, and the reading
        // depends on the number of pumps rather than on the machine's speed.
        sc::AdvanceManualClock(100);
        CSS_Space::PumpFrame(space_, 50.0f, 1);
    }
    // Pumps until the movie is over; the number of pumps, or -1.
    int PumpToTheEnd(int limit) {
        // Counting from 1 makes the result the number of frames used: a movie that is over after
        // the first one returns 1.
        for (int i = 1; i <= limit; ++i) {
            Pump();
            if (!space_->IsMoviePlaying() && space_->MovieStage() == -1)
                return i;
        }
        return -1;
    }

    static fs::path root_;
    fs::path old_;
    TestControl *control_ = nullptr;
    CSS_Space *space_ = nullptr;
};
fs::path MovieTest::root_;

TEST_F(MovieTest, AMovieIsShownInTheRenderWindowAndTheSpaceResumesAtItsEnd) {
    SetVolume(*space_, 50);
    Request(L"Resource\\Sample\\Movie\\pattern.avi");
    Pump();
    EXPECT_EQ(space_->MovieStage(), 1);
    EXPECT_TRUE(space_->IsMoviePlaying());
    EXPECT_EQ(space_->Play.Started(), 1);
    EXPECT_TRUE(FWIsRenderingPaused());
    Pump();
    EXPECT_EQ(space_->MovieStage(), 2);
    EXPECT_TRUE(space_->MovieUrl().empty());
    EXPECT_EQ(space_->MoviePlayback().State, 2);
    EXPECT_FALSE(space_->MoviePlayback().AudioOnly);
    // DirectShow volumes run from -10000 for silence to 0 for full, so a space volume of 50
    // becomes -5000.
    EXPECT_EQ(space_->MoviePlayback().Volume, -5000) << "the movie plays at the space's volume";
    Pump();
    Pump();
    sc::FrameImage frame;
    ASSERT_TRUE(sc::GetLastFrame(space_->SceneWindow(), frame));
    // A plain background would hold only a few colours, so more than 20 distinct ones show that
    // video reaches the window.
    std::set<uint32_t> colours(frame.pixels.begin(), frame.pixels.end());
    EXPECT_GT(colours.size(), 20u) << "the test pattern is in the window's frame";

    int pumps = PumpToTheEnd(40);
    EXPECT_GT(pumps, 0);
    EXPECT_FALSE(space_->IsSuspended());
    EXPECT_EQ(space_->MoviePlayback().State, 3);
    EXPECT_EQ(space_->MoviePlayback().Graph, nullptr);
    EXPECT_FALSE(FWIsRenderingPaused());
    EXPECT_FALSE(FWIsTimePaused());
}

TEST_F(MovieTest, ASoundOnlyFilePlaysWithoutVideo) {
    Request(L"Resource\\Sample\\Movie\\tune.avi");
    Pump();
    Pump();
    EXPECT_EQ(space_->MoviePlayback().State, 2);
    EXPECT_TRUE(space_->MoviePlayback().AudioOnly);
    // Without a video stream there is no frame stepping interface to hold.
    EXPECT_EQ(space_->MoviePlayback().FrameStep, nullptr);
    EXPECT_GT(PumpToTheEnd(40), 0);
    EXPECT_FALSE(space_->IsSuspended());
}

TEST_F(MovieTest, FilesThatCannotPlayOrLieOutsideTheStyleEndAtOnce) {
    // The third path begins inside the style's folder, but its two parent steps lead back to the
    // same outside.avi.
    for (const wchar_t *file : {L"Resource\\Sample\\Movie\\missing.avi", L"outside.avi",
                                L"Resource\\Sample\\..\\..\\outside.avi"}) {
        Request(file);
        Pump();
        Pump();
        EXPECT_EQ(space_->MoviePlayback().State, 3);
        // Exactly one more frame finishes the failed movie. The next file goes to the same space,
        // so a failure has to leave it ready for another request.
        EXPECT_EQ(PumpToTheEnd(2), 1) << sc::WideToUtf8(file);
        EXPECT_FALSE(space_->IsSuspended());
    }
}

TEST_F(MovieTest, LeavingPlayModeStopsTheMovieAndTheSounds) {
    SetPlayFlag(*space_, true);
    Request(L"Resource\\Sample\\Movie\\pattern.avi");
    Pump();
    Pump();
    ASSERT_EQ(space_->MoviePlayback().State, 2);
    // No pump follows, so the state, the graph, the stage and the paused rendering all have to be
    // put right within this call.
    CSS_Space::SetPlayMode(space_, false);
    EXPECT_EQ(space_->MoviePlayback().State, 3);
    EXPECT_EQ(space_->MoviePlayback().Graph, nullptr);
    EXPECT_FALSE(space_->IsMoviePlaying());
    EXPECT_EQ(space_->MovieStage(), -1);
    EXPECT_FALSE(space_->IsSuspended());
    EXPECT_FALSE(FWIsRenderingPaused());
}

} // namespace
} // namespace spacetest
