// One sequence of a particle effect: a pool of particles emitted at a rate, aged, moved under
// gravity and changed by the sequence's timed events, drawn as point sprites with its texture
// and blend modes.
#pragma once

#include "CParticle.h"
#include "CRecyclingArrayDyn.h"
#include "ParticleRanges.h"

#include <cstdint>
#include <string>
#include <vector>

class CParticleEvent;
struct IDirect3DDevice9;
struct IDirect3DTexture9;
struct IDirect3DVertexBuffer9;
struct TransformKey;

// The point vertex of the particles: position, point size and colour (FVF 0x62).
struct ParticlePointVertex {
    float x, y, z;
    float size;
    uint32_t colour; // 0xAARRGGBB
};
constexpr uint32_t kParticlePointFvf = 0x62; // D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE

// A colour channel as a byte: 255 at 1 and above, 0 at 0 and below, else rounded.
inline uint32_t ParticleChannelByte(float c) {
    if (c >= 1.0f)
        return 255;
    if (c <= 0.0f)
        return 0;
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

inline uint32_t PackParticleColour(const ParticleColour &c) {
    return (ParticleChannelByte(c.a) << 24) | (ParticleChannelByte(c.r) << 16) |
           (ParticleChannelByte(c.g) << 8) | ParticleChannelByte(c.b);
}

class CParticleEventSequence {
public:
    CParticleEventSequence() = default;
    virtual ~CParticleEventSequence();
    CParticleEventSequence(const CParticleEventSequence &) = delete;
    CParticleEventSequence &operator=(const CParticleEventSequence &) = delete;

    // Back to a new sequence's counters and defaults: no events, no pool, no texture.
    void Reset();
    // Makes the pool of NumParticles particles and loads the texture on the device.
    void RestoreDeviceObjects(IDirect3DDevice9 *device);
    // Drops the pool (and so every live particle) and the texture.
    void InvalidateDeviceObjects();
    void SetTexture(const std::wstring &path);

    // Ages and moves the live particles, runs their due events, then emits new ones around the
    // emitter's position.
    void Update(float dt, const D3DXVECTOR3 &emitterPosition);
    void CreateNewParticle(const D3DXVECTOR3 &emitterPosition);
    // Applies the particle's due events from its cursor on.
    void RunEvents(CParticle &particle);
    // Draws the live particles in batches of at most bufferSize points through the buffer.
    // Returns the number of draw calls made.
    int Render(IDirect3DVertexBuffer9 *buffer, const D3DXVECTOR3 &anchor, int bufferSize,
               const TransformKey *rotationSource);
    // After compiling: event times drawn, events sorted by time, fade partners linked.
    void FinishEvents();
    // Frees every particle (a sequence without a pool is passed over).
    void KillParticles();

    std::vector<CParticleEvent *> Events;          // owned, sorted by ActualTime
    CRecyclingArrayDyn<CParticle> *Pool = nullptr; // owned; null until device objects are made
    ParticleRange Lifetime;
    ParticleRange EmitRate;
    int32_t Loops = -1;
    ParticleVectorRange SpawnDir;
    ParticleVectorRange EmitRadius;
    ParticleVectorRange Gravity;
    std::wstring TextureFile;
    IDirect3DTexture9 *Texture = nullptr;
    IDirect3DDevice9 *Device = nullptr;
    int32_t NumParticles = 100;
    int32_t DestBlend = 0; // D3DBLEND values; 0 until the script sets them
    int32_t SrcBlend = 0;
    int32_t EmittedCount = 0;
    std::wstring Name;
    float EmitCarry = 0.0f;

private:
    // The events applied in the current pass once the event clock has jumped (one per event).
    std::vector<uint8_t> Applied;
};
