/*
 * Keeps a pool of particles and takes them from emission through timed events to drawing.
 * FinishEvents must run once the events are in place and before particles are made, as it sorts
 * them, links the fades and sizes the flags that RunEvents uses. RestoreDeviceObjects then makes
 * the pool, without which Update does nothing. Update ages the live particles, runs their due
 * events and emits new ones, and Render copies the live ones into a vertex buffer. Each particle's
 * EventCursor is an index into the sorted Events, so changing that list makes the cursors of live
 * particles meaningless.
 */
#include "CParticleEventSequence.h"

#include "CParticleEvent.h"
#include "TransformKey.h"
#include "d3d9/d3d9.h"
#include "d3dx/d3dx9.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <exception>
#include <new>
#include <typeinfo>

CParticleEventSequence::~CParticleEventSequence() {
    Reset();
}

// Deletes the owned events and pool and clears the pointers, so it can be called again, as the
// destructor does. Device stays set.
void CParticleEventSequence::Reset() {
    EmitCarry = 0.0f;
    EmittedCount = 0;
    Loops = -1;
    Gravity = ParticleVectorRange{};
    EmitRadius = ParticleVectorRange{};
    NumParticles = 100;
    for (CParticleEvent *event : Events)
        delete event;
    Events.clear();
    Applied.clear();
    delete Pool;
    Pool = nullptr;
    if (Texture) {
        Texture->Release();
        Texture = nullptr;
    }
}

void CParticleEventSequence::RestoreDeviceObjects(IDirect3DDevice9 *device) {
    // Stored without AddRef, so the caller must keep the device alive. It has to be set before
    // SetTexture below, which loads nothing without a device.
    Device = device;
    // A count that is not positive, or a pool that cannot be had, leaves the sequence idle.
    if (NumParticles != 0) {
        // The old pool goes first, with its live particles, and the null pointer stands if the new
        // one cannot be made.
        delete Pool;
        Pool = nullptr;
        if (NumParticles > 0) {
            try {
                Pool = new CRecyclingArrayDyn<CParticle>(NumParticles);
            } catch (const std::bad_alloc &) {
                Pool = nullptr;
            } catch (const std::length_error &) {
                Pool = nullptr;
            }
        }
    }
    SetTexture(TextureFile);
    for (CParticleEvent *event : Events)
        event->RestoreDeviceObjects(device);
}

// TextureFile is kept, so RestoreDeviceObjects can load the same texture again.
void CParticleEventSequence::InvalidateDeviceObjects() {
    delete Pool;
    Pool = nullptr;
    if (Texture) {
        Texture->Release();
        Texture = nullptr;
    }
    for (CParticleEvent *event : Events)
        event->InvalidateDeviceObjects();
}

void CParticleEventSequence::SetTexture(const std::wstring &path) {
    // Stored before the device check, so a path given early is loaded once RestoreDeviceObjects
    // runs.
    TextureFile = path;
    if (!Device)
        return;
    if (Texture) {
        Texture->Release();
        Texture = nullptr;
    }
    if (path.empty())
        return;
    IDirect3DTexture9 *texture = nullptr;
    // A failed load leaves Texture null; Render then draws with no texture bound.
    if (FAILED(D3DXCreateTextureFromFileExW(Device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                            D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                            D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture)))
        texture = nullptr;
    Texture = texture;
}

void CParticleEventSequence::KillParticles() {
    // Gives the sequence its whole Loops budget back, so Update can emit again.
    EmittedCount = 0;
    if (!Pool)
        return;
    for (int i = 0; i < Pool->Capacity; ++i)
        Pool->Get(i).EventCursor = -1;
    Pool->DeleteAll();
}

// Times are drawn once here, not per particle, so all particles share one schedule. The sort must
// come before the linking, which looks only at later entries; being stable, it keeps events with
// equal times in their listed order.
void CParticleEventSequence::FinishEvents() {
    for (CParticleEvent *event : Events)
        event->ActualTime = RandomInRange(event->TimeRange);
    std::stable_sort(Events.begin(), Events.end(), [](const CParticleEvent *a, const CParticleEvent *b) {
        return a->ActualTime < b->ActualTime;
    });
    for (size_t i = 0; i < Events.size(); ++i) {
        Events[i]->NextFade = nullptr;
        const CParticleEvent &current = *Events[i];
        for (size_t j = i + 1; j < Events.size(); ++j) {
            const CParticleEvent &later = *Events[j];
            // The nearest later fading event of the same class wins, and events that do not fade
            // are passed over. With SIZE at 0, SIZE at 1 and a fading SIZE at 3, the first two
            // both link to the third.
            if (later.Fade && typeid(later) == typeid(current)) {
                Events[i]->NextFade = Events[j];
                break;
            }
        }
    }
    Applied.assign(Events.size(), 0);
}

// Walks from the cursor while events are due, and moves to another place when an event changes the
// particle's clock. Take events at 0, 1 and 2, the last setting the clock to 1, with cursor 2 and
// clock 2.1: index 2 runs, the walk resumes at index 1 and runs it, then stops at index 2 because
// 2 > 1.
void CParticleEventSequence::RunEvents(CParticle &particle) {
    const int count = static_cast<int>(Events.size());
    // A cursor of -1 marks a freed particle and is read as the start of the list.
    int i = std::max(particle.EventCursor, 0);
    const int start = i;
    bool jumped = false;
    while (i < count) {
        CParticleEvent *event = Events[static_cast<size_t>(i)];
        if (event->ActualTime > particle.EventTimer)
            break;
        if (jumped && Applied[static_cast<size_t>(i)]) {
            // Each event runs once per pass, so an event clock set back to its own time ends.
            ++i;
            continue;
        }
        const float before = particle.EventTimer;
        event->Apply(particle);
        if (jumped)
            Applied[static_cast<size_t>(i)] = 1;
        if (particle.EventTimer != before) {
            if (!jumped) {
                jumped = true;
                // Flags are cleared at the first jump only. The events already run in this pass
                // are marked, and later jumps keep the marks, so the walk must end.
                std::fill(Applied.begin(), Applied.end(), 0);
                for (int k = start; k <= i; ++k)
                    Applied[static_cast<size_t>(k)] = 1;
            }
            const float t = particle.EventTimer;
            int j = 0;
            while (j < count && Events[static_cast<size_t>(j)]->ActualTime < t)
                ++j;
            // Events at exactly t run again; after a jump to 0 the walk goes on with the second.
            i = t > 0.0f ? j : j + 1;
            continue;
        }
        ++i;
    }
    // A cursor equal to the event count means no event is left, and Update then skips the call.
    particle.EventCursor = i;
}

void CParticleEventSequence::CreateNewParticle(const D3DXVECTOR3 &emitterPosition) {
    if (!Pool)
        return;
    CParticle *p = Pool->New();
    p->Lifetime = RandomInRange(Lifetime);
    p->Position = RandomVector(EmitRadius) + emitterPosition;
    size_t i = 0;
    // Events at time 0 run at birth, and the cursor is set past them so that Update does not run
    // them a second time.
    while (i < Events.size() && Events[i]->ActualTime == 0.0f) {
        Events[i]->Apply(*p);
        ++i;
    }
    p->EventCursor = static_cast<int32_t>(i);
    ++EmittedCount;
}

void CParticleEventSequence::Update(float dt, const D3DXVECTOR3 &emitterPosition) {
    if (!Pool)
        return;
    // Equal bounds need no random draw; otherwise each particle gets its own gravity every frame.
    const bool gravityVaries = Gravity.Min != Gravity.Max;
    const D3DXVECTOR3 fixedGravity = Gravity.Min;
    for (int i = 0; i < Pool->Capacity; ++i) {
        if (!Pool->IsAlive(i))
            continue;
        CParticle &p = Pool->Get(i);
        if (p.Update(dt)) {
            const D3DXVECTOR3 g = gravityVaries ? RandomVector(Gravity) : fixedGravity;
            // Added before the events run, so a VELOCITY event that does not fade overwrites it.
            p.Velocity += dt * g;
            if (p.EventCursor < static_cast<int32_t>(Events.size()))
                RunEvents(p);
        } else {
            p.EventCursor = -1;
            Pool->Delete(i);
        }
    }

    // Emission follows the ageing loop, so new particles are not aged by this frame's dt.
    const float rate = RandomInRange(EmitRate);
    const float d = dt * rate;
    // Counts far beyond the pool are cut to what a frame could ever emit.
    const float limit = 2147483647.0f;
    float whole = std::trunc(d);
    int n = std::fabs(whole) < limit ? static_cast<int>(whole) : 0;
    // The fraction is saved for later frames. A rate of 24 at dt 0.0625 gives 1.5: frame one emits
    // 1 and carries 0.5, frame two emits 1 and carries 1.0, which is not above 1, and frame three
    // reaches 1.5, emits 2 and keeps 0.5.
    EmitCarry += d - whole;
    if (EmitCarry > 1.0f && EmitCarry < limit) {
        const float k = std::trunc(EmitCarry);
        EmitCarry -= k;
        n += static_cast<int>(k);
    }
    // A positive Loops caps the total emitted; zero or less sets no cap. With Loops 2, 100
    // particles and 195 emitted, an n of 10 is cut to 5. The product is 64-bit so that it cannot
    // overflow.
    if (Loops > 0) {
        const long long budget = static_cast<long long>(Loops) * NumParticles;
        if (static_cast<long long>(n) + EmittedCount > budget)
            n = static_cast<int>(std::max(0LL, budget - EmittedCount));
    }
    try {
        for (int k = 0; k < n; ++k) {
            // A full pool ends the emission; the rest of n is dropped, not carried over, and does
            // not count against the budget.
            if (Pool->UsedCount >= Pool->Capacity)
                break;
            CreateNewParticle(emitterPosition);
        }
    } catch (const std::exception &) {
        // A failed creation ends this frame's emission.
    }
}

int CParticleEventSequence::Render(IDirect3DVertexBuffer9 *buffer, const D3DXVECTOR3 &anchor, int bufferSize,
                                   const TransformKey *rotationSource) {
    if (!Device || !buffer || bufferSize <= 0)
        return 0;
    IDirect3DDevice9 *device = Device;
    // The texture stages and the vertex format set below belong to the fixed-function pipeline.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    D3DXMATRIX rotation;
    if (rotationSource) {
        D3DXMATRIX rx, ry, rz;
        D3DXMatrixRotationX(&rx, rotationSource->Rotation.x);
        D3DXMatrixRotationY(&ry, rotationSource->Rotation.y);
        D3DXMatrixRotationZ(&rz, rotationSource->Rotation.z);
        // D3DX multiplies row vectors, so x is applied first, then y, then z.
        rotation = rx * ry * rz;
    }
    // Float render states are passed as raw bits in a DWORD; a plain cast would convert the number
    // instead.
    auto bits = [](float f) {
        DWORD d;
        std::memcpy(&d, &f, 4);
        return d;
    };
    // Without lighting, the vertex colour is used as the diffuse colour.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    device->SetRenderState(D3DRS_POINTSIZE_MIN, bits(0.0f));
    device->SetRenderState(D3DRS_POINTSIZE_MAX, bits(500.0f));
    // These factors make the size on screen fall with distance: viewport height * size / distance.
    // A size of 0.1 at distance 5 in a 600-pixel-high view gives 12 pixels.
    device->SetRenderState(D3DRS_POINTSCALE_A, bits(0.0f));
    device->SetRenderState(D3DRS_POINTSCALE_B, bits(0.0f));
    device->SetRenderState(D3DRS_POINTSCALE_C, bits(1.0f));
    for (DWORD stage = 0; stage < 3; ++stage)
        device->SetTexture(stage, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    for (DWORD stage = 2; stage < 5; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Blend modes the script never set take the device's own defaults.
    device->SetRenderState(D3DRS_SRCBLEND, SrcBlend ? static_cast<DWORD>(SrcBlend) : D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, DestBlend ? static_cast<DWORD>(DestBlend) : D3DBLEND_ZERO);
    device->SetStreamSource(0, buffer, 0, sizeof(ParticlePointVertex));
    device->SetFVF(kParticlePointFvf);
    device->SetTexture(0, Texture);

    const UINT bytes = static_cast<UINT>(bufferSize) * sizeof(ParticlePointVertex);
    void *locked = nullptr;
    // Discarding gives fresh memory while the device may still read the last batch. The buffer
    // must be dynamic and hold at least bufferSize vertices.
    if (FAILED(buffer->Lock(0, bytes, &locked, D3DLOCK_DISCARD)) || !locked)
        return 0;
    D3DXMATRIX view, inverse;
    device->GetTransform(D3DTS_VIEW, &view);
    // The device applies the view transform again when drawing, which cancels this inverse. With
    // an identity world transform, position plus anchor is thus a place in camera space.
    D3DXMatrixInverse(&inverse, nullptr, &view);
    auto *vertices = static_cast<ParticlePointVertex *>(locked);
    int filled = 0;
    int draws = 0;
    bool failed = false;
    if (Pool) {
        for (int i = 0; i < Pool->Capacity && !failed; ++i) {
            if (!Pool->IsAlive(i))
                continue;
            const CParticle &p = Pool->Get(i);
            D3DXVECTOR3 at = p.Position;
            // Turning before the anchor is added rotates around the particles' own origin, not
            // around the anchor.
            if (rotationSource) {
                D3DXVECTOR4 r;
                D3DXVec3Transform(&r, &at, &rotation);
                at = D3DXVECTOR3(r.x, r.y, r.z);
            }
            at += anchor;
            D3DXVECTOR4 w;
            D3DXVec3Transform(&w, &at, &inverse);
            vertices[filled++] = ParticlePointVertex{w.x, w.y, w.z, p.Size, PackParticleColour(p.Colour)};
            if (filled == bufferSize) {
                buffer->Unlock();
                // Cleared so that a failed draw or lock does not lead to a second Unlock after the
                // loop.
                locked = nullptr;
                if (FAILED(device->DrawPrimitive(D3DPT_POINTLIST, 0, static_cast<UINT>(filled)))) {
                    failed = true;
                    break;
                }
                ++draws;
                filled = 0;
                if (FAILED(buffer->Lock(0, bytes, &locked, D3DLOCK_DISCARD)) || !locked) {
                    failed = true;
                    break;
                }
                vertices = static_cast<ParticlePointVertex *>(locked);
            }
        }
    }
    if (locked)
        buffer->Unlock();
    // Draws the last, partly filled batch. With bufferSize 100, 250 live particles take two draws
    // in the loop and one here; 200 take two and leave nothing here.
    if (!failed && filled > 0 &&
        SUCCEEDED(device->DrawPrimitive(D3DPT_POINTLIST, 0, static_cast<UINT>(filled))))
        ++draws;
    // Lighting is switched on whatever it was before; the blend, cull and point sprite states stay
    // as set above.
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // The device keeps no hold on the shared buffer or the texture after the draw.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetTexture(0, nullptr);
    return draws;
}
