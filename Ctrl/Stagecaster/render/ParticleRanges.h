// Value ranges of the particle scripts and the random draws from them.
#pragma once

#include "d3dx/d3dx9math.h"

// A scalar range: minimum and maximum as written (the minimum may exceed the maximum).
struct ParticleRange {
    float Min = 0.0f;
    float Max = 0.0f;
};

struct ParticleVectorRange {
    D3DXVECTOR3 Min{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 Max{0.0f, 0.0f, 0.0f};
};

// Red, green, blue and alpha, each a float where 1.0 is full.
struct ParticleColour {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

struct ParticleColourRange {
    ParticleColour Min{0.0f, 0.0f, 0.0f, 0.0f};
    ParticleColour Max{0.0f, 0.0f, 0.0f, 0.0f};
};

// a when a equals b, else a + rand()/32767 x |b - a|: the result lies between a and a + |b - a|,
// also when b is below a.
float RandomInRange(float a, float b);
inline float RandomInRange(const ParticleRange &range) {
    return RandomInRange(range.Min, range.Max);
}
D3DXVECTOR3 RandomVector(const ParticleVectorRange &range);
ParticleColour RandomColor(const ParticleColourRange &range);
