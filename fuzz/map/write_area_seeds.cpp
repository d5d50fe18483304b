// Writes the seed corpus of the area-file fuzzer: the small hand-made worlds of the tests and
// small files cut from the tree of a real OpenArena area file. Usage: map_area_fuzz_seeds OUTDIR
#include "map_testing/AreaTestSupport.h"
#include "MapMemory.h"
#include "map_testing/OpenArenaFixture.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace {

void Save(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: map_area_fuzz_seeds OUTDIR\n";
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    fs::create_directories(out);

    AreaFileBuilder rooms = TwoRoomWorld();
    Save(out / "two_rooms_v4.aas", rooms.Build());
    rooms.version = AREA_FILE_VERSION;
    Save(out / "two_rooms_v5.aas", rooms.Build());
    Save(out / "chain_v4.aas", ChainWorld(12).Build());

    // Cuts of a real map's tree (the whole file is far larger than a seed should be).
    oa::StyleTree tree;
    if (tree.Extract("maps/ps37ctf2.aas")) {
        CreateHunk();
        AreaWorld world;
        if (world.LoadAreaFile((tree.BspFolder() + "/maps/ps37ctf2.aas").c_str()) == AREA_LOAD_OK) {
            for (int depth : {5, 8, 11})
                Save(out / ("ps37ctf2_cut" + std::to_string(depth) + ".aas"),
                     CutAreaWorld(world, depth).Build());
        }
        ReleaseHunk();
    } else {
        std::cerr << "map_area_fuzz_seeds: no OpenArena area file found; hand-made seeds only\n";
    }
    return 0;
}
