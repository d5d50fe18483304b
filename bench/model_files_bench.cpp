// The model readers reading a .cha character, a .cha scene and a .ani animation from memory,
// against copying the same bytes; and the same for the files rigwriter exports from three of
// Debian's Assimp test models (written by the build into EXPORTED_MODELS_DIR). A read should stay
// within a small multiple of the copy, which goes into a buffer kept from one copy to the next;
// each exported file also read in turn with its copy, both timed at their best.
#include "BoneAnimationSet.h"
#include "CSR_MeshData.h"
#include "ModelFileReader.h"
#include "render_testing/model_file_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace modelfile;

// A grid of n x n quads with normals, one or two UV sets, split into `groups` face groups.
ChaObject Grid(const std::string &name, int n, bool secondUV, int groups) {
    ChaObject o;
    o.name = name;
    o.hasUV = 1;
    o.hasUV2 = secondUV ? 1 : 0;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            ChaVertex v;
            v.position = {float(x), float(y), std::sin(float(x + y))};
            v.normal = {0, 0, 1};
            v.u = float(x) / n, v.v = float(y) / n, v.u2 = v.v, v.v2 = v.u;
            o.vertices.push_back(v);
        }
    o.subGroups = groups > 1;
    o.groups.assign(static_cast<size_t>(groups), ChaGroup{});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            auto at = [n](int i, int j) { return static_cast<uint16_t>(j * (n + 1) + i); };
            auto &faces = o.groups[static_cast<size_t>((y * n + x) % groups)].faces;
            faces.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
            faces.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    for (int g = 0; g < groups; ++g)
        o.groups[static_cast<size_t>(g)].id = g;
    o.max = {float(n), float(n), 1};
    o.min = {0, 0, -1};
    o.centre = {n / 2.0f, n / 2.0f, 0};
    return o;
}

// A character: one 10,000-vertex object skinned to a chain of 40 bones, two weights a vertex.
std::vector<uint8_t> CharacterCha() {
    ChaFile file;
    file.cameras.resize(1);
    file.lights.resize(2);
    file.materials[0].hasTexture = 1;
    file.materials[0].texture = "skin.png";
    ChaObject o = Grid("Body", 99, false, 1);
    const uint32_t vertices = static_cast<uint32_t>(o.vertices.size());
    constexpr uint32_t kBones = 40;
    for (uint32_t b = 0; b < kBones; ++b) {
        ChaBone bone;
        bone.parent = b == 0 ? 0xFFFF : static_cast<uint16_t>(b - 1);
        bone.bind = {0, float(b), 0};
        bone.inverseBind[13] = -float(b);
        if (b + 1 < kBones)
            bone.children = {b + 1};
        o.bones.push_back(bone);
    }
    for (uint32_t v = 0; v < vertices; ++v) {
        const uint32_t b = v * kBones / vertices;
        o.bones[b].weights.push_back({v, 0.75f});
        o.bones[(b + 1) % kBones].weights.push_back({v, 0.25f});
    }
    file.objects.push_back(o);
    return WriteCha(file);
}

// A scene: 24 unskinned objects of 1,600 vertices with two UV sets and four materials each.
std::vector<uint8_t> SceneCha() {
    ChaFile file;
    file.materials.clear();
    for (int m = 0; m < 5; ++m) {
        ChaMaterial mat;
        mat.name = "material " + std::to_string(m);
        if (m == 0)
            mat.subIds = {1, 2, 3, 4};
        file.materials.push_back(mat);
    }
    for (int i = 0; i < 24; ++i)
        file.objects.push_back(Grid("Part" + std::to_string(i), 39, true, 4));
    return WriteCha(file);
}

// 40 bone tracks of 300 keys.
std::vector<uint8_t> Animation() {
    AniFile a;
    constexpr int kKeys = 300;
    a.root.resize(kKeys);
    for (int b = 0; b < 40; ++b) {
        AniBone bone;
        bone.bind = {0, float(b), 0};
        for (int k = 0; k < kKeys; ++k) {
            const float t = float(k) / kKeys;
            bone.keys.push_back(
                {static_cast<uint32_t>(k * 33), {t, float(b), 0}, std::sin(t), 0, 0, std::cos(t)});
        }
        a.bones.push_back(bone);
    }
    for (int k = 0; k < kKeys; ++k)
        a.root[k] = {float(k), 0, 0};
    return WriteAni(a);
}

// The buffer the baseline copies `source` into, kept from one copy to the next. The library's
// copy of a block this size moves it with string instructions, which on some processors run
// many times slower when the destination lies a few bytes past the source modulo a page: where
// the allocator happens to put the two buffers would decide the baseline. This one starts at the
// source's offset within a page, and its pages are touched once before any copy is timed.
class KeptCopy {
public:
    explicit KeptCopy(const std::vector<uint8_t> &source) : source_(source) {
        constexpr size_t kPage = 4096;
        const size_t offset = reinterpret_cast<uintptr_t>(source.data()) % kPage;
        const size_t bytes = (offset + source.size() + kPage - 1) / kPage * kPage;
        block_.reset(static_cast<uint8_t *>(std::aligned_alloc(kPage, std::max(bytes, kPage))));
        at_ = block_.get() + offset;
        Copy();
    }
    void Copy() {
        std::memcpy(at_, source_.data(), source_.size());
        benchmark::DoNotOptimize(at_);
        benchmark::ClobberMemory();
    }

private:
    struct Free {
        void operator()(uint8_t *p) const { std::free(p); }
    };
    const std::vector<uint8_t> &source_;
    std::unique_ptr<uint8_t, Free> block_;
    uint8_t *at_ = nullptr;
};

void Bytes(benchmark::State &state, const std::vector<uint8_t> &file) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

template <std::vector<uint8_t> (*Make)()> void ReadCha(benchmark::State &state) {
    const std::vector<uint8_t> file = Make();
    ModelFileReader reader;
    for (auto _ : state) {
        CSR_MeshData mesh;
        reader.Attach(file.data(), file.size());
        if (!ReadChaContents(&mesh, &reader))
            state.SkipWithError("the file does not read");
        benchmark::DoNotOptimize(mesh.Objects.data());
    }
    Bytes(state, file);
}

void ReadAni(benchmark::State &state) {
    const std::vector<uint8_t> file = Animation();
    ModelFileReader reader;
    for (auto _ : state) {
        BoneAnimationSet set;
        reader.Attach(file.data(), file.size());
        if (!ReadAniContents(&set, &reader))
            state.SkipWithError("the file does not read");
        benchmark::DoNotOptimize(set.Bones.data());
    }
    Bytes(state, file);
}

// The baseline: the file's bytes copied into a buffer kept from one copy to the next.
template <std::vector<uint8_t> (*Make)()> void CopyFile(benchmark::State &state) {
    const std::vector<uint8_t> file = Make();
    KeptCopy copy(file);
    for (auto _ : state)
        copy.Copy();
    Bytes(state, file);
}

// An exported file's bytes; empty when the build could not export it.
std::vector<uint8_t> Exported(const char *name) {
#if defined(EXPORTED_MODELS_DIR)
    std::ifstream in(std::string(EXPORTED_MODELS_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#else
    (void)name;
    return {};
#endif
}

void ReadExportedCha(benchmark::State &state, const char *name) {
    const std::vector<uint8_t> file = Exported(name);
    if (file.empty()) {
        state.SkipWithError("the file was not exported (rigwriter or the Assimp test models missing)");
        return;
    }
    ModelFileReader reader;
    for (auto _ : state) {
        CSR_MeshData mesh;
        reader.Attach(file.data(), file.size());
        if (!ReadChaContents(&mesh, &reader))
            state.SkipWithError("the file does not read");
        benchmark::DoNotOptimize(mesh.Objects.data());
    }
    Bytes(state, file);
}

void ReadExportedAni(benchmark::State &state, const char *name) {
    const std::vector<uint8_t> file = Exported(name);
    if (file.empty()) {
        state.SkipWithError("the file was not exported (rigwriter or the Assimp test models missing)");
        return;
    }
    ModelFileReader reader;
    for (auto _ : state) {
        BoneAnimationSet set;
        reader.Attach(file.data(), file.size());
        if (!ReadAniContents(&set, &reader))
            state.SkipWithError("the file does not read");
        benchmark::DoNotOptimize(set.Bones.data());
    }
    Bytes(state, file);
}

void CopyExported(benchmark::State &state, const char *name) {
    const std::vector<uint8_t> file = Exported(name);
    if (file.empty()) {
        state.SkipWithError("the file was not exported (rigwriter or the Assimp test models missing)");
        return;
    }
    KeptCopy copy(file);
    for (auto _ : state)
        copy.Copy();
    Bytes(state, file);
}

// The shortest of `repeats` timed calls of `operation`, in microseconds: the calls before it
// leave the caches and the heap as the next one finds them, and the shortest is the one the
// machine's other work did not stretch.
template <typename Operation> double Shortest(int repeats, Operation &&operation) {
    double best = 0;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        operation();
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        if (i == 0 || us < best)
            best = us;
    }
    return best;
}

// One read of an exported file (.cha or .ani by its name) against the plain copy of its bytes into
// a kept buffer, in turn: each iteration times 16 reads and 16 copies and keeps the shortest of
// each, the first read having made the heap blocks its output takes. The counters are the
// medians of those over the iterations (read_us, copy_us) and their ratio, which should stay
// within 3.
void ReadAgainstCopy(benchmark::State &state, const char *name) {
    const std::vector<uint8_t> file = Exported(name);
    if (file.empty()) {
        state.SkipWithError("the file was not exported (rigwriter or the Assimp test models missing)");
        return;
    }
    const bool cha = std::string(name).ends_with(".cha");
    KeptCopy copy(file);
    ModelFileReader reader;
    bool read = true;
    auto readOnce = [&] {
        reader.Attach(file.data(), file.size());
        if (cha) {
            CSR_MeshData mesh;
            read = ReadChaContents(&mesh, &reader) && read;
            benchmark::DoNotOptimize(mesh.Objects.data());
        } else {
            BoneAnimationSet set;
            read = ReadAniContents(&set, &reader) && read;
            benchmark::DoNotOptimize(set.Bones.data());
        }
    };
    constexpr int kRepeats = 16;
    std::vector<double> reads, copies;
    for (auto _ : state) {
        reads.push_back(Shortest(kRepeats, readOnce));
        copies.push_back(Shortest(kRepeats, [&] { copy.Copy(); }));
    }
    if (!read) {
        state.SkipWithError("the file does not read");
        return;
    }
    auto median = [](std::vector<double> &v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double r = median(reads), c = median(copies);
    state.counters["read_us"] = r;
    state.counters["copy_us"] = c;
    state.counters["ratio"] = c > 0 ? r / c : 0.0;
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

BENCHMARK_TEMPLATE(ReadCha, CharacterCha)->Name("ReadCha/character")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(CopyFile, CharacterCha)->Name("CopyFile/character")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(ReadCha, SceneCha)->Name("ReadCha/scene")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(CopyFile, SceneCha)->Name("CopyFile/scene")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadAni)->Name("ReadAni")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(CopyFile, Animation)->Name("CopyFile/animation")->Unit(benchmark::kMicrosecond);

// Each exported file read, then copied.
BENCHMARK_CAPTURE(ReadExportedCha, BCN_Epileptic_cha, "BCN_Epileptic.cha")->Name("ReadCha/BCN_Epileptic.cha")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CopyExported, BCN_Epileptic_cha, "BCN_Epileptic.cha")->Name("CopyFile/BCN_Epileptic.cha")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadExportedAni, BCN_Epileptic_ani, "BCN_Epileptic.ani")->Name("ReadAni/BCN_Epileptic.ani")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CopyExported, BCN_Epileptic_ani, "BCN_Epileptic.ani")->Name("CopyFile/BCN_Epileptic.ani")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadExportedCha, Testwuson_cha, "Testwuson.cha")->Name("ReadCha/Testwuson.cha")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CopyExported, Testwuson_cha, "Testwuson.cha")->Name("CopyFile/Testwuson.cha")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadExportedAni, Testwuson_ani, "Testwuson.ani")->Name("ReadAni/Testwuson.ani")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CopyExported, Testwuson_ani, "Testwuson.ani")->Name("CopyFile/Testwuson.ani")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadExportedCha, animation_with_skeleton_cha, "animation_with_skeleton.cha")->Name("ReadCha/animation_with_skeleton.cha")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CopyExported, animation_with_skeleton_cha, "animation_with_skeleton.cha")->Name("CopyFile/animation_with_skeleton.cha")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadExportedAni, animation_with_skeleton_ani, "animation_with_skeleton.ani")->Name("ReadAni/animation_with_skeleton.ani")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CopyExported, animation_with_skeleton_ani, "animation_with_skeleton.ani")->Name("CopyFile/animation_with_skeleton.ani")->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(ReadAgainstCopy, BCN_Epileptic_cha, "BCN_Epileptic.cha")->Name("ReadAgainstCopy/BCN_Epileptic.cha")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadAgainstCopy, BCN_Epileptic_ani, "BCN_Epileptic.ani")->Name("ReadAgainstCopy/BCN_Epileptic.ani")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadAgainstCopy, Testwuson_cha, "Testwuson.cha")->Name("ReadAgainstCopy/Testwuson.cha")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadAgainstCopy, Testwuson_ani, "Testwuson.ani")->Name("ReadAgainstCopy/Testwuson.ani")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadAgainstCopy, animation_with_skeleton_cha, "animation_with_skeleton.cha")->Name("ReadAgainstCopy/animation_with_skeleton.cha")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadAgainstCopy, animation_with_skeleton_ani, "animation_with_skeleton.ani")->Name("ReadAgainstCopy/animation_with_skeleton.ani")->Unit(benchmark::kMicrosecond);

} // namespace
