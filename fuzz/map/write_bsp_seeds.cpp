// Writes the seed corpora of the BSP and shader-script fuzzers: the tests' hand-made map in a few
// shapes, and small shader scripts of the OpenArena style.
#include "map_testing/BspTestMap.h"
#include "map_testing/OpenArenaFixture.h"

#include <filesystem>
#include <fstream>

namespace {

// Fills two directories, maps under the first argument and shader scripts under the second, with
// Write storing one byte string per file. The map variants are copies of one BspTestMap, so
// changes made to it before copying, such as dropping the lightmaps, carry over to all of them.
// The scripts are one literal plus small ones read from the archives that are found.
void Write(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    std::filesystem::path bsp = argv[1], scripts = argv[2];
    std::filesystem::create_directories(bsp);
    std::filesystem::create_directories(scripts);

    // Without the 48 KB lightmap the seeds stay small enough for the mutator.
    BspTestMap map;
    map.lightmaps.clear();
    // The lightmaps are gone, so no surface may keep an index into them.
    for (BspSurface &s : map.surfaces)
        s.LightmapNum = -1;
    Write(bsp / "room.bsp", map.Build());
    BspTestMap novis = map;
    novis.visibility.clear();
    novis.entities = "{ \"classname\" \"worldspawn\" }";
    Write(bsp / "novis.bsp", novis.Build());
    BspTestMap curved = map;
    curved.AddPatch(5, 3, 24, 2);
    curved.models[0].NumSurfaces = 2;
    Write(bsp / "curved.bsp", curved.Build());

    Write(scripts / "synthetic.shader",
          "textures/a/b\n{\n\tqer_editorimage x.tga\n\tsurfaceparm nolightmap\n\tcull none\n"
          "\tdeformVertexes wave 100 sin 0 2 0 1\n\t{\n\t\tmap $lightmap\n\t\trgbGen identity\n\t}\n"
          "\t{\n\t\tanimMap 4 a.tga b.tga\n\t\tblendfunc GL_DST_COLOR GL_ZERO\n\t\ttcMod scroll 0.1 0\n"
          "\t\ttcMod turb 0 0.1 0 1\n\t\talphaGen const 0.5\n\t\tdepthwrite\n\t}\n}\n"
          "textures/skies/s\n{\n\tskyparms env/s 512 -\n\tq3map_sun 1 1 1 100 45 60\n\tfogparms ( 1 0 0 ) "
          "300\n}\n");
    int written = 0;
    for (const std::string &archive : oa::AllArchives()) {
        for (const std::string &entry : oa::ListEntries(archive, "scripts/", ".shader")) {
            std::string bytes;
            // The limit of 12 holds across all archives, and testing it first avoids reading
            // further entries once it is reached.
            if (written < 12 && oa::ReadEntry(entry, bytes) && bytes.size() < 4096) {
                // Only the file name is kept, so a later script of the same name replaces the
                // earlier one.
                Write(scripts / std::filesystem::path(entry).filename(), bytes);
                ++written;
            }
        }
    }
    return 0;
}
