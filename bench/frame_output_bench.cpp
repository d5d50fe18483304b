// Present and the image save of the back buffer (what `saveimage` does), frame after frame at
// 640 x 480 on the headless device: the allocations (operator new) each makes once warm, which
// should be none, next to its time.
#include "d3dx/d3dx9.h"
#include "d3d9_testing/headless_device.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <unistd.h>

namespace {

std::atomic<long> g_allocations{0};

} // namespace

// GCC sees the counting operator new's malloc paired with the free below through inlining and
// takes it for a mismatch; the pair is this file's own.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept {
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Runs `frame` after two warm-up frames and reports its allocations per frame.
template <class F> void Frames(benchmark::State &state, F frame) {
    sc::test::HeadlessDevice d(640, 480, true);
    if (!d.Get()) {
        state.SkipWithError("no device");
        return;
    }
    for (int i = 0; i < 2; ++i)
        frame(d.Get(), i);
    long allocations = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        d.Get()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | static_cast<D3DCOLOR>(frames), 1.0f, 0);
        const long before = g_allocations.load(std::memory_order_relaxed);
        frame(d.Get(), static_cast<int>(frames));
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        ++frames;
    }
    state.counters["allocations_per_frame"] = frames ? static_cast<double>(allocations) / frames : 0.0;
}

void BM_PresentWarm(benchmark::State &state) {
    Frames(state, [](IDirect3DDevice9 *device, int) { device->Present(nullptr, nullptr, nullptr, nullptr); });
}
BENCHMARK(BM_PresentWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveImageWarm(benchmark::State &state) {
    static const std::wstring file =
        (std::filesystem::temp_directory_path() / ("sc-frame-output-" + std::to_string(::getpid()) + ".bmp"))
            .wstring();
    Frames(state, [](IDirect3DDevice9 *device, int) {
        IDirect3DSurface9 *back = nullptr;
        if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
            D3DXSaveSurfaceToFileW(file.c_str(), D3DXIFF_BMP, back, nullptr, nullptr);
            back->Release();
        }
    });
    std::filesystem::remove(file);
}
BENCHMARK(BM_SaveImageWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
