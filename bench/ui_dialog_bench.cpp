// A dialog of 200 buttons drawn per frame through the toolkit, against the same sprites and
// texts drawn directly through the sprite and the font. The toolkit should stay within 2x.
//
// Each button draws its face and its second layer as scaled sprites and its caption twice (once
// per layer); the direct side draws exactly those sprites and texts with the same transforms.
// Both end a frame by reading the back buffer, which waits for the frame to finish.
//
// Measure in a release build:
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSC_BENCH=ON
//   cmake --build build-release -j3 --target ui_dialog_bench
//   (. scripts/env.sh; build-release/bin/ui_dialog_bench --benchmark_repetitions=5)
#include "CUIButton.h"
#include "CUIDialog.h"
#include "CUIDialogResourceManager.h"
#include "d3d9_testing/headless_device.h"

#include "framework/framework.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480, kControls = 200;

FrameworkState *g_state = nullptr;
FrameworkState *Lookup() {
    return g_state;
}

struct Scene {
    IDirect3D9 *d3d = nullptr;
    IDirect3DDevice9 *device = nullptr;
    FrameworkState state;
    CUIDialogResourceManager manager;
    CUIDialog dialog;

    bool Create() {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d)
            return false;
        static int tag = 0;
        D3DPRESENT_PARAMETERS pp =
            sc::test::WindowedParams(kWidth, kHeight, reinterpret_cast<HWND>(&tag), false);
        if (d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                              D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) != D3D_OK)
            return false;
        state.Device = device;
        g_state = &state;
        FWSetStateLookup(Lookup);
        dialog.Init(&manager);
        manager.RegisterDialog(&dialog);
        dialog.SetDefaultTexture();
        dialog.InitDefaultElements();
        dialog.SetSize(kWidth, kHeight);
        for (int i = 0; i < kControls; ++i)
            dialog.AddButton(i + 1, (L"Button " + std::to_wstring(i)).c_str(), (i % 10) * 64, (i / 10) * 24,
                             60, 20);
        return manager.OnCreateDevice(device) == S_OK && manager.OnResetDevice() == S_OK;
    }
    ~Scene() {
        dialog.RemoveAllControls();
        manager.UnregisterDialog(&dialog);
        manager.OnLostDevice();
        manager.OnDestroyDevice();
        FWSetStateLookup(nullptr);
        g_state = nullptr;
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
    void Finish() {
        IDirect3DSurface9 *bb = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
        D3DLOCKED_RECT lr;
        RECT one{0, 0, 1, 1};
        if (bb->LockRect(&lr, &one, D3DLOCK_READONLY) == D3D_OK) {
            benchmark::DoNotOptimize(*static_cast<DWORD *>(lr.pBits));
            bb->UnlockRect();
        }
        bb->Release();
    }
};

void Toolkit(benchmark::State &state) {
    Scene scene;
    if (!scene.Create()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        scene.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        scene.device->BeginScene();
        scene.dialog.OnRender(0.016f);
        scene.device->EndScene();
        scene.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(Toolkit)->Unit(benchmark::kMillisecond);

void Direct(benchmark::State &state) {
    Scene scene;
    if (!scene.Create()) {
        state.SkipWithError("no device");
        return;
    }
    ID3DXSprite *sprite = scene.manager.m_pSprite;
    IDirect3DTexture9 *skin = scene.dialog.GetTexture(0)->pTexture;
    ID3DXFont *font = scene.dialog.GetFont(0)->pFont;
    const RECT face{0, 0, 136, 54}, layer{136, 0, 252, 54};
    std::vector<std::wstring> captions;
    for (int i = 0; i < kControls; ++i)
        captions.push_back(L"Button " + std::to_wstring(i));
    for (auto _ : state) {
        scene.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        scene.device->BeginScene();
        sprite->Begin(D3DXSPRITE_ALPHABLEND);
        for (int i = 0; i < kControls; ++i) {
            RECT rc{(i % 10) * 64, (i / 10) * 24, (i % 10) * 64 + 60, (i / 10) * 24 + 20};
            for (const RECT *src : {&face, &layer}) {
                float sx = 60.0f / RectWidth(*src), sy = 20.0f / RectHeight(*src);
                D3DXMATRIX m;
                D3DXMatrixScaling(&m, sx, sy, 1.0f);
                sprite->SetTransform(&m);
                D3DXVECTOR3 pos(rc.left / sx, rc.top / sy, 0);
                sprite->Draw(skin, src, nullptr, &pos, 0x96FFFFFF);
                D3DXMATRIX identity;
                D3DXMatrixIdentity(&identity);
                sprite->SetTransform(&identity);
                font->DrawTextW(sprite, captions[static_cast<size_t>(i)].c_str(), -1, &rc,
                                DT_CENTER | DT_VCENTER, 0xFFFFFFFF);
            }
        }
        sprite->End();
        scene.device->EndScene();
        scene.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(Direct)->Unit(benchmark::kMillisecond);

} // namespace
