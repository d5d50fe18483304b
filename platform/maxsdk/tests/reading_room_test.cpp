// The address space a scene's reading may take.
#include "../src/reading_room.h"
#include "base_testing/scratch_folder.h"

#include <maxsdk/scene.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressChecks = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressChecks = true;
#else
constexpr bool kAddressChecks = false;
#endif
#else
constexpr bool kAddressChecks = false;
#endif

constexpr long kMegabyte = 1024; // ru_maxrss counts kilobytes

// A text X mesh of three vertices that declares 344444444: the scene library sets aside 4 GB
// for them before it finds the data short.
const std::string kHugeX = "xof 0303txt 0032\nMesh Tri {\n 344444444;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n"
                           " 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n}\n";

std::string Write(const std::string &name, const std::string &bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
    return (std::filesystem::current_path() / name).string();
}

// How a child that read `path` with the scene library alone (none of the checks before it),
// within the room, ended: its exit status (0: the library gave up for want of memory, 3: it read
// the file, 4: it failed otherwise; the address checks end it themselves, with status 1, when
// they cannot have the memory) and the most memory it held.
struct Outcome {
    int status = -1;
    long peakKilobytes = 0;
};

Outcome ReadWithTheLibraryInARoom(const std::string &path) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        sc::maxsdk::ReadingRoom room;
        Assimp::Importer importer;
        const aiScene *scene = importer.ReadFile(path, 0);
        const bool unheld = std::string(importer.GetErrorString()).find("bad_alloc") != std::string::npos;
        _exit(scene ? 3 : unheld ? 0 : 4);
    }
    Outcome out;
    rusage usage{};
    wait4(child, &out.status, 0, &usage);
    out.peakKilobytes = usage.ru_maxrss;
    return out;
}

} // namespace

// In the room, the library's allocation for a huge declaration fails instead of taking the
// memory; the limit is what the process holds and the room more, and it is put back after.
TEST(ReadingRoom, AHugeDeclarationFailsInsteadOfTakingTheMemory) {
    sc::testing::ScratchFolder folder;
    folder.Enter("reading-room-test-");
    const Outcome huge = ReadWithTheLibraryInARoom(Write("huge.x", kHugeX));
    ASSERT_TRUE(WIFEXITED(huge.status)) << huge.status;
    if (kAddressChecks) {
        EXPECT_TRUE(WEXITSTATUS(huge.status) == 0 || WEXITSTATUS(huge.status) == 1)
            << WEXITSTATUS(huge.status);
    } else {
        EXPECT_EQ(WEXITSTATUS(huge.status), 0);
    }
    EXPECT_LT(huge.peakKilobytes, 512 * kMegabyte);

    rlimit before{}, inside{}, after{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    {
        sc::maxsdk::ReadingRoom room;
        ASSERT_EQ(getrlimit(RLIMIT_AS, &inside), 0);
    }
    ASSERT_EQ(getrlimit(RLIMIT_AS, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
    ASSERT_NE(inside.rlim_cur, RLIM_INFINITY);
    EXPECT_GT(inside.rlim_cur, sc::maxsdk::kReadingRoom);
    EXPECT_EQ(inside.rlim_max, before.rlim_max);
}

// A scene is read within the room: a huge declaration no check catches (an OFF file's vertex
// count) is refused with a reason without taking the memory, and the largest of the library's
// test models reads.
TEST(ReadingRoom, ScenesAreReadWithinIt) {
    sc::testing::ScratchFolder folder;
    folder.Enter("reading-room-test-");
    const std::string off = Write("huge.off", "OFF\n300000000 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    std::string error;
    EXPECT_FALSE(sc::maxsdk::LoadScene(off, &error));
    // The address checks end the child themselves when they cannot have the memory.
    EXPECT_EQ(error, kAddressChecks
                         ? "the file is damaged: the scene reader stopped on it"
                         : "the file is damaged: reading it takes more than the 2048 MB a scene may");
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 512 * kMegabyte);

    const std::string largest = "/usr/share/assimp/models/BLEND/SuzanneSubdiv_252.blend";
    if (!std::filesystem::exists(largest))
        GTEST_SKIP() << "assimp-testmodels missing";
    EXPECT_TRUE(sc::maxsdk::LoadScene(largest, &error)) << error;
}
