// One live particle of an event sequence's pool.
#pragma once

#include "ParticleRanges.h"

#include <cstdint>

class CParticle {
public:
    virtual ~CParticle() = default;

    // Ages the particle by dt seconds. False when its lifetime is over: it is dead and nothing
    // else changes. Otherwise it moves by its velocity before this update and steps its colour,
    // velocity and size.
    bool Update(float dt) {
        Age += dt;
        EventTimer += dt;
        if (Lifetime <= Age)
            return false;
        Position += dt * Velocity;
        Colour.r += dt * ColourStep.r;
        Colour.g += dt * ColourStep.g;
        Colour.b += dt * ColourStep.b;
        Colour.a += dt * ColourStep.a;
        Velocity += dt * VelocityStep;
        Size += dt * SizeStep;
        return true;
    }

    int32_t EventCursor = -1; // index into the sequence's events; -1 when none
    float Size = 1.0f;
    float SizeStep = 0.0f;
    float Lifetime = 1.0f;
    float Age = 0.0f;
    float EventTimer = 0.0f;
    ParticleColour Colour{1.0f, 1.0f, 1.0f, 1.0f};
    ParticleColour ColourStep{0.0f, 0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 Position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 Velocity{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 VelocityStep{0.0f, 0.0f, 0.0f};
};
