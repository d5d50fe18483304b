// 10,000 live particles per frame: updated (age, movement, colour, velocity and size steps,
// gravity) and drawn as point sprites in batches of 500 through one dynamic buffer. The particle
// system (an emitter with one sequence) should stay within 2x of a plain loop over an array of
// the same particles that does the same arithmetic and fills and draws the same buffer.
//
// Both sides use the same device, states and buffer and end each frame by reading one pixel,
// which waits for the frame; times are wall-clock.
//
// Measure in a release build:
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSC_BENCH=ON
//   cmake --build build-release -j3 --target particle_bench
//   (. scripts/env.sh; build-release/bin/particle_bench --benchmark_repetitions=5)
#include "CParticleEmitter.h"
#include "CParticleEventSequence.h"
#include "d3d9/d3d9.h"
#include "d3d9_testing/headless_device.h"
#include "d3dx/d3dx9.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Two benchmarks time the same frame done two ways. Each makes its own device, starts from
// particles built by the same seeding function, then repeats clear, update, draw and a one-pixel
// read-back. The emitter gets its particles through its sequence's pool and its settings from a
// script string; the plain version repeats those settings by hand as render states and constants.
// A change to the step, gravity, blending or particle count on one side has to be made on the
// other, or the two times no longer compare.
constexpr int kParticles = 10000, kBatch = 500, kWidth = 320, kHeight = 240;
// The step is fixed and not measured, so both sides do the same arithmetic however long a frame
// takes.
constexpr float kStep = 1.0f / 60.0f;

// Returns the device and hands the Direct3D object back through d3d; the caller releases the
// device first, then d3d. The result is null when either cannot be created, so callers test it
// before use.
IDirect3DDevice9 *MakeDevice(IDirect3D9 *&d3d) {
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return nullptr;
    D3DPRESENT_PARAMETERS pp = sc::test::WindowedParams(kWidth, kHeight, nullptr);
    IDirect3DDevice9 *device = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &device);
    if (device) {
        // With an identity view the camera sits at the origin looking along +z. At z = 100 a 60
        // degree field of view reaches about 57.7 up and down, so the seeded rows from -50 to 49
        // start inside the picture.
        D3DXMATRIX view, projection;
        D3DXMatrixIdentity(&view);
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }
    return device;
}

// The particle at index i: spread in front of the camera, drifting, fading, shrinking.
CParticle Seed(int i) {
    CParticle p;
    // Far beyond any age reached in steps of 1/60 s, so that the particle count stays constant
    // through the run.
    p.Lifetime = 1.0e9f;
    // A grid of 100 by 100: i = 250 gives column 50 and row 2, so the position is (0, -48, 100).
    p.Position =
        D3DXVECTOR3(static_cast<float>(i % 100) - 50.0f, static_cast<float>(i / 100) - 50.0f, 100.0f);
    p.Velocity = D3DXVECTOR3(0.1f, 0.2f, 0.0f);
    p.VelocityStep = D3DXVECTOR3(0.0f, -0.01f, 0.0f);
    p.ColourStep = ParticleColour{-0.001f, 0.0f, 0.001f, -0.001f};
    p.Size = 2.0f;
    p.SizeStep = -0.0001f;
    return p;
}

// Float render states travel as the bit pattern in a DWORD. A cast would convert the value
// instead: 500.0f has to arrive as 0x43FA0000, not as 500.
DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

void Finish(IDirect3DDevice9 *device) {
    IDirect3DSurface9 *bb = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    D3DLOCKED_RECT lr{};
    RECT one{0, 0, 1, 1};
    // Locking makes the device complete the drawing first. A failed lock skips the read, but the
    // surface reference is still released below.
    if (bb && bb->LockRect(&lr, &one, D3DLOCK_READONLY) == D3D_OK) {
        benchmark::DoNotOptimize(*static_cast<const uint32_t *>(lr.pBits));
        bb->UnlockRect();
    }
    if (bb)
        bb->Release();
}

void ParticleSystem(benchmark::State &state) {
    IDirect3D9 *d3d = nullptr;
    IDirect3DDevice9 *device = MakeDevice(d3d);
    if (!device) {
        state.SkipWithError("no EGL display");
        return;
    }
    {
        // The emitter lives in an inner block so that it is destroyed before the device it was
        // given is released.
        CParticleEmitter emitter(L"style");
        emitter.Compile(L"ParticleSystem \"b\" 1 { EventSequence \"s\" { NumParticles = 10000 EmitRate = 0 "
                        L"Gravity = XYZ(0, -0.5, 0) SourceBlendMode = D3DBLEND_SRCALPHA DestBlendMode = "
                        L"D3DBLEND_ONE } }");
        emitter.RestoreDeviceObjects(device);
        CParticleEventSequence &sequence = *emitter.Sequences[0];
        // Fills the pool directly, with EmitRate at 0 in the script. The count must agree with
        // NumParticles there, which is a separate literal.
        for (int i = 0; i < kParticles; ++i)
            *sequence.Pool->New() = Seed(i);
        emitter.Start();
        for (auto _ : state) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            emitter.Update(kStep);
            emitter.Render(true);
            Finish(device);
        }
        state.counters["draws"] = emitter.LastDrawCount;
    }
    device->Release();
    d3d->Release();
}

// The same particles in a plain array, the same arithmetic, the same buffer and draws.
void PlainLoop(benchmark::State &state) {
    IDirect3D9 *d3d = nullptr;
    IDirect3DDevice9 *device = MakeDevice(d3d);
    if (!device) {
        state.SkipWithError("no EGL display");
        return;
    }
    std::vector<CParticle> particles;
    for (int i = 0; i < kParticles; ++i)
        particles.push_back(Seed(i));
    IDirect3DVertexBuffer9 *vb = nullptr;
    device->CreateVertexBuffer(kBatch * sizeof(ParticlePointVertex),
                               D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_POINTS, kParticlePointFvf,
                               D3DPOOL_DEFAULT, &vb, nullptr);
    const D3DXVECTOR3 gravity(0.0f, -0.5f, 0.0f);
    int draws = 0;
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        for (CParticle &p : particles) {
            // Position moves with the velocity from before this frame's changes. In the first
            // frame y grows by 0.2 / 60, and only then does the y velocity fall by (0.01 + 0.5) /
            // 60 = 0.0085 to 0.1915.
            p.Age += kStep;
            p.EventTimer += kStep;
            p.Position += kStep * p.Velocity;
            p.Colour.r += kStep * p.ColourStep.r;
            p.Colour.g += kStep * p.ColourStep.g;
            p.Colour.b += kStep * p.ColourStep.b;
            p.Colour.a += kStep * p.ColourStep.a;
            p.Velocity += kStep * p.VelocityStep;
            p.Size += kStep * p.SizeStep;
            p.Velocity += kStep * gravity;
        }
        device->BeginScene();
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        device->SetRenderState(D3DRS_POINTSIZE_MIN, Bits(0.0f));
        device->SetRenderState(D3DRS_POINTSIZE_MAX, Bits(500.0f));
        // With A and B at 0 and C at 1, the size on screen is viewport height * size / distance:
        // 240 * 2 / 100 = 4.8 pixels for a particle straight ahead.
        device->SetRenderState(D3DRS_POINTSCALE_A, Bits(0.0f));
        device->SetRenderState(D3DRS_POINTSCALE_B, Bits(0.0f));
        device->SetRenderState(D3DRS_POINTSCALE_C, Bits(1.0f));
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetStreamSource(0, vb, 0, sizeof(ParticlePointVertex));
        device->SetFVF(kParticlePointFvf);
        D3DXMATRIX view, inverse;
        device->GetTransform(D3DTS_VIEW, &view);
        // The view is the identity here, so the transform below leaves positions unchanged, but
        // its cost is part of the measured frame.
        D3DXMatrixInverse(&inverse, nullptr, &view);
        draws = 0;
        // Batches are always full, so kParticles must stay a multiple of kBatch or the last one
        // would index past the array. 10000 / 500 gives 20 draws.
        for (int first = 0; first < kParticles; first += kBatch) {
            void *locked = nullptr;
            // Discarding lets the driver supply fresh memory for a refill, so it need not wait for
            // the previous batch, which may still be drawing. This needs the dynamic usage set at
            // creation.
            vb->Lock(0, kBatch * sizeof(ParticlePointVertex), &locked, D3DLOCK_DISCARD);
            auto *v = static_cast<ParticlePointVertex *>(locked);
            for (int i = first; i < first + kBatch; ++i) {
                const CParticle &p = particles[static_cast<size_t>(i)];
                D3DXVECTOR4 w;
                D3DXVec3Transform(&w, &p.Position, &inverse);
                *v++ = ParticlePointVertex{w.x, w.y, w.z, p.Size, PackParticleColour(p.Colour)};
            }
            vb->Unlock();
            device->DrawPrimitive(D3DPT_POINTLIST, 0, kBatch);
            ++draws;
        }
        device->EndScene();
        // Unbinds the buffer so that the device keeps no reference to it when it is released after
        // the loop.
        device->SetStreamSource(0, nullptr, 0, 0);
        Finish(device);
    }
    state.counters["draws"] = draws;
    vb->Release();
    device->Release();
    d3d->Release();
}

} // namespace

// Real time is used because waiting for the GPU hardly shows in processor time.
BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ParticleSystem)->Unit(benchmark::kMillisecond)->UseRealTime();
