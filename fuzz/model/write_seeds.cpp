// Writes the seed corpus of the model reader fuzzers: small valid files of each kind made by the
// tests' fixture writer. Usage: model_fuzz_seeds OUTDIR (makes OUTDIR/cha, OUTDIR/ani, OUTDIR/obj).
#include "render_testing/model_file_writer.h"

#include <filesystem>
#include <fstream>
#include <iostream>

using namespace modelfile;
namespace fs = std::filesystem;

namespace {

// Builds model fixtures in memory, turns them into bytes with WriteCha, WriteAni and WriteObj, and
// stores each through Save. Save does not create folders, so main makes the three subfolders
// before the first call.
void Save(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: model_fuzz_seeds OUTDIR\n";
        return 2;
    }
    const fs::path out = argv[1];
    for (const char *kind : {"cha", "ani", "obj"})
        fs::create_directories(out / kind);

    ChaFile quad;
    quad.objects.push_back(QuadObject());
    Save(out / "cha" / "quad.cha", WriteCha(quad));

    ChaFile rich;
    rich.cameras.push_back({});
    rich.lights.push_back({1, {1, 2, 3}, {4, 5, 6}, 0x00112233, 1, 0.5f, 0.6f});
    rich.materials.resize(3);
    rich.materials[0].hasTexture = 1;
    rich.materials[0].texture = "skin.png";
    rich.materials[0].subIds = {1, 2};
    ChaObject grouped = QuadObject();
    grouped.hasUV2 = 1;
    grouped.subGroups = true;
    // The first group is empty, and the second holds two triangles that share the edge 0-2.
    grouped.groups = {ChaGroup{-1, {}}, ChaGroup{-1, {{0, 1, 2}, {0, 2, 3}}}};
    ChaObject skinned = QuadObject();
    ChaBone root;
    // Children and parent are positions in skinned.bones, so the order root, a, b set below must
    // match them.
    root.children = {1, 2};
    // Index 1 is split between root and a, 0.5 each, while 0, 2 and 3 belong to one bone at 1.0,
    // so every index sums to 1.
    root.weights = {{0, 1.0f}, {1, 0.5f}};
    ChaBone a;
    a.parent = 0;
    a.weights = {{1, 0.5f}, {2, 1.0f}};
    ChaBone b;
    b.parent = 0;
    b.weights = {{3, 1.0f}};
    skinned.bones = {root, a, b};
    rich.objects = {grouped, skinned};
    Save(out / "cha" / "rich.cha", WriteCha(rich));

    Save(out / "ani" / "two_bones.ani", WriteAni(TwoBoneAni({0, 40, 80})));
    AniFile empty;
    Save(out / "ani" / "no_bones.ani", WriteAni(empty));

    ObjFile obj;
    // The second and third keys leave out trailing members, which take their defaults.
    obj.keys = {{0, {1, 2, 3}, 0.1f, 0.2f, 0.3f, 0.9f, {2, 2, 2}}, {33, {4, 5, 6}}, {66}};
    Save(out / "obj" / "three_keys.obj", WriteObj(obj));
    return 0;
}
