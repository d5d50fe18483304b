// Process-wide tables of the shader code: wave tables, the square-root ramp, the noise tables,
// the sun direction and the identity light.
#pragma once

#include <cstdint>

constexpr int FUNCTABLE_SIZE = 1024;
constexpr int FUNCTABLE_MASK = FUNCTABLE_SIZE - 1;
constexpr int NOISE_SIZE = 256;

struct ShaderTables {
    float SinTable[FUNCTABLE_SIZE] = {};
    float SquareTable[FUNCTABLE_SIZE] = {};
    float TriangleTable[FUNCTABLE_SIZE] = {};
    float SawToothTable[FUNCTABLE_SIZE] = {};
    float InverseSawToothTable[FUNCTABLE_SIZE] = {};
    float SqrtTable[256] = {};
    float NoiseTable[NOISE_SIZE] = {};
    int32_t NoisePerm[NOISE_SIZE] = {};
    float SunDirection[3] = {};
    float IdentityLight = 1.0f;
    int32_t IdentityLightByte = 255;
};

ShaderTables &GetShaderTables();

// Fills the wave, square-root and noise tables.
void BuildShaderTables();
// Fog density ramp of the "*fog" image; needs the square-root table.
float FogFactor(float s, float t);
