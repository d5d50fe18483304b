// Loading the largest OpenArena 0.8.5 map: without textures (no device), with the style's shader
// scripts, with every texture and lightmap made on a headless device, and the floors of only
// reading the same bytes from disk and of only decoding the image files the load makes textures
// of, side by side.
#include "BspWorld.h"
#include "MapEntity.h"
#include "MapMemory.h"
#include "OpenArenaFixture.h"
#include "image.h"

#include <base/path.h>
#include <base/strings.h>
#include <d3d9/d3d9.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

struct LargestMap {
    oa::StyleTree tree;
    std::string name;
    std::wstring path;
    uintmax_t bytes = 0;

    LargestMap() {
        std::string largest;
        for (const std::string &map : oa::PackageMaps(oa::kMapPackage)) {
            std::string data;
            if (oa::ReadEntry("maps/" + map + ".bsp", data) && data.size() > bytes) {
                bytes = data.size();
                name = map;
                largest.swap(data);
            }
        }
        tree.Extract("maps/" + name + ".bsp");
        tree.Extract("maps/" + name + ".aas");
        tree.ExtractAll("scripts/", ".shader");
        tree.ExtractImages(oa::MapImageStems(largest));
        path = sc::Utf8ToWide(tree.BspFolder() + "/maps/" + name + ".bsp");
    }
};

LargestMap &Map() {
    static LargestMap map;
    return map;
}

// A headless device for the loads with textures; null when no EGL display is available.
class HeadlessDevice {
public:
    HeadlessDevice() {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d_)
            return;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.hDeviceWindow = reinterpret_cast<HWND>(&tag_);
        if (FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_)))
            device_ = nullptr;
    }
    ~HeadlessDevice() {
        if (device_)
            device_->Release();
        if (d3d_)
            d3d_->Release();
    }
    IDirect3DDevice9 *Get() const { return device_; }

private:
    int tag_ = 0;
    IDirect3D9 *d3d_ = nullptr;
    IDirect3DDevice9 *device_ = nullptr;
};

void LoadMap(benchmark::State &state, bool scripts, IDirect3DDevice9 *device = nullptr) {
    LargestMap &map = Map();
    for (auto _ : state) {
        BspWorld world;
        ConstructBspWorld(world, device, scripts);
        bool ok = LoadBspWorld(world, map.path, CString(L"oa"), scripts);
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError("the map did not load");
        DestroyBspWorld(world);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * map.bytes));
    state.SetLabel(map.name);
}

void BM_LoadLargestMap(benchmark::State &state) {
    LoadMap(state, false);
}
void BM_LoadLargestMapWithShaderScripts(benchmark::State &state) {
    LoadMap(state, true);
}
void BM_LoadLargestMapWithTextures(benchmark::State &state) {
    HeadlessDevice device;
    if (!device.Get()) {
        state.SkipWithError("no headless device");
        return;
    }
    LoadMap(state, true, device.Get());
}

// The floor: the file's bytes read into memory once.
void BM_ReadLargestMapBytes(benchmark::State &state) {
    LargestMap &map = Map();
    std::string native = sc::WideToUtf8(map.path);
    std::vector<char> buffer(map.bytes);
    for (auto _ : state) {
        FILE *f = std::fopen(native.c_str(), "rb");
        size_t n = f ? std::fread(buffer.data(), 1, buffer.size(), f) : 0;
        if (f)
            std::fclose(f);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * map.bytes));
    state.SetLabel(map.name);
}

// The image files one load with a device makes textures of: the shader records' own images and
// those of the scripts they name (empty without a headless device).
std::vector<std::string> LoadedImageFiles() {
    std::set<std::string> files;
    HeadlessDevice device;
    if (!device.Get())
        return {};
    LargestMap &map = Map();
    BspWorld world;
    ConstructBspWorld(world, device.Get(), true);
    if (LoadBspWorld(world, map.path, CString(L"oa"), true)) {
        for (size_t i = 0; i < world.Shaders.size(); ++i)
            if (world.ShaderTextures.GetAt(static_cast<INT_PTR>(i))) {
                CString file =
                    FindMapImage(world, CString(sc::LowBytesToWide(RecordName(world.Shaders[i].Shader))));
                files.insert(sc::ResolvePath(file.str()));
            }
        ImageRegistry &reg = GetImageRegistry();
        for (ImageRecord *image : reg.Slots)
            if (image && image->Texture && image->Name[0] != '*') {
                CString file = FindShaderImageFile(world, image->Name);
                if (!file.IsEmpty())
                    files.insert(sc::ResolvePath(file.str()));
            }
    }
    DestroyBspWorld(world);
    return {files.begin(), files.end()};
}

// The floor of the load with textures: reading and decoding those image files, no device.
void BM_DecodeLargestMapImages(benchmark::State &state) {
    static const std::vector<std::string> files = LoadedImageFiles();
    if (files.empty()) {
        state.SkipWithError("no headless device");
        return;
    }
    std::vector<uint8_t> data;
    for (auto _ : state) {
        for (const std::string &path : files) {
            FILE *f = std::fopen(path.c_str(), "rb");
            if (!f)
                continue;
            std::fseek(f, 0, SEEK_END);
            data.resize(static_cast<size_t>(std::ftell(f)));
            std::fseek(f, 0, SEEK_SET);
            size_t n = std::fread(data.data(), 1, data.size(), f);
            std::fclose(f);
            sc::d3dx::Image image;
            benchmark::DoNotOptimize(sc::d3dx::DecodeImage(data.data(), n, image));
        }
    }
    state.counters["images"] = static_cast<double>(files.size());
    state.SetLabel(Map().name);
}

BENCHMARK(BM_ReadLargestMapBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargestMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargestMapWithShaderScripts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLargestMapImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargestMapWithTextures)->Unit(benchmark::kMillisecond);
// The load without a device again, after the loads with one in the same process.
BENCHMARK(BM_LoadLargestMap)->Name("BM_LoadLargestMapAfterDeviceLoads")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargestMapWithShaderScripts)
    ->Name("BM_LoadLargestMapWithShaderScriptsAfterDeviceLoads")
    ->Unit(benchmark::kMillisecond);

} // namespace
