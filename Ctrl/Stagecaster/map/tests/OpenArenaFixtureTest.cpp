/*
 * Checks the fixture against the installed packages: that archives and maps are found, that area
 * files exist for the maps, and that a style tree unpacks, writes and cleans up after itself. The
 * tests need the real Debian packages and fail when these are absent.
 */
#include "map_testing/OpenArenaFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(OpenArenaFixture, FindsTheMapPackageAndItsMaps) {
    ASSERT_FALSE(oa::PackageArchives(oa::kMapPackage).empty()) << "openarena-085-data is not installed";
    ASSERT_FALSE(oa::PackageArchives(oa::kDataPackage).empty()) << "openarena-data is not installed";
    const auto maps = oa::PackageMaps(oa::kMapPackage);
    EXPECT_GE(maps.size(), 10u);
    // The list holds bare names, without the folder or the extension.
    EXPECT_NE(std::find(maps.begin(), maps.end(), "oa_koth2"), maps.end());
}

// The game's own maps keep their area files in another package's archive: every map of both
// map packages but islandctf, which ships without one, has its .aas file among the archives.
TEST(OpenArenaFixture, EveryMapOfTheGameAndItsPatchHasItsAreaFile) {
    for (const char *package : {oa::kMapPackage, oa::kGameMapPackage}) {
        const auto maps = oa::PackageMaps(package);
        EXPECT_GE(maps.size(), 10u) << package;
        std::vector<std::string> missing;
        for (const std::string &map : maps)
            if (!oa::HasEntry("maps/" + map + ".aas"))
                missing.push_back(map);
        // This compares pointers, not text; it works because the loop takes its value from the
        // same constant. Collecting the missing names first lets one failure show them all.
        EXPECT_EQ(missing, package == oa::kMapPackage ? std::vector<std::string>{}
                                                      : std::vector<std::string>{"islandctf"})
            << package;
    }
}

TEST(OpenArenaFixture, UnpacksIntoAPrivateStyleTreeAndRestoresTheDirectory) {
    const fs::path before = fs::current_path();
    std::string root;
    {
        // The inner scope ends the tree's life before the last two checks, which look at what its
        // destructor did.
        oa::StyleTree tree("mystyle");
        root = tree.Root();
        ASSERT_FALSE(root.empty());
        EXPECT_EQ(fs::current_path(), fs::path(root));
        ASSERT_TRUE(tree.Extract("maps/oa_koth2.aas"));
        EXPECT_FALSE(tree.Extract("maps/no_such_map.aas"));
        // A relative path suffices because the tree's root is now the current directory.
        const fs::path aas = "Resource/mystyle/Map/bsp/maps/oa_koth2.aas";
        ASSERT_TRUE(fs::is_regular_file(aas));
        std::ifstream in(aas, std::ios::binary);
        char ident[4] = {};
        in.read(ident, 4);
        // The first four bytes show that real content was unpacked, not just a file of that name.
        EXPECT_EQ(std::string(ident, 4), "EAAS");
        EXPECT_GT(tree.ExtractAll("scripts/", ".shader"), 5);
        EXPECT_TRUE(fs::is_directory("Resource/mystyle/Map/bsp/scripts"));
        ASSERT_TRUE(tree.Write("maps/own.aas", "xyz"));
        EXPECT_EQ(fs::file_size("Resource/mystyle/Map/bsp/maps/own.aas"), 3u);
    }
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_FALSE(fs::exists(root)) << "the temporary tree is removed";
}

} // namespace
