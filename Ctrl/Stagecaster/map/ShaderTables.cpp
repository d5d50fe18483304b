/*
 * Fills one shared set of lookup tables and reads fog density from its square-root ramp.
 * BuildShaderTables has to run before FogFactor, which would otherwise read zeros and return no
 * fog. Both reach the same static object through GetShaderTables.
 */
#include "ShaderTables.h"

#include <cmath>

ShaderTables &GetShaderTables() {
    static ShaderTables tables;
    return tables;
}

namespace {

// The C run-time's generator (seed × 214013 + 2531011, bits 16-30), so that the noise tables
// have the pattern the shaders were authored against.
struct RuntimeRand {
    uint32_t seed;
    int next() {
        seed = seed * 214013u + 2531011u;
        return static_cast<int>((seed >> 16) & 0x7FFF);
    }
};

} // namespace

void BuildShaderTables() {
    ShaderTables &t = GetShaderTables();
    for (int i = 0; i < FUNCTABLE_SIZE; ++i) {
        // Dividing by 1023 makes the last entry land on 360 degrees.
        t.SinTable[i] = static_cast<float>(std::sin((i * 360.0f / (FUNCTABLE_SIZE - 1)) * (M_PI / 180.0)));
        t.SquareTable[i] = i < FUNCTABLE_SIZE / 2 ? 1.0f : -1.0f;
        t.SawToothTable[i] = static_cast<float>(i) / FUNCTABLE_SIZE;
        t.InverseSawToothTable[i] = 1.0f - t.SawToothTable[i];
        if (i < FUNCTABLE_SIZE / 2) {
            if (i < FUNCTABLE_SIZE / 4)
                t.TriangleTable[i] = static_cast<float>(i) / (FUNCTABLE_SIZE / 4);
            else
                t.TriangleTable[i] = 1.0f - t.TriangleTable[i - FUNCTABLE_SIZE / 4];
        } else {
            // Negates the first half, where entries 0-255 rise from 0 and 256-511 fall from 1.
            t.TriangleTable[i] = -t.TriangleTable[i - FUNCTABLE_SIZE / 2];
        }
    }
    for (int i = 0; i < 256; ++i)
        t.SqrtTable[i] = static_cast<float>(std::pow(i / 255.0, 0.5));
    RuntimeRand rng{1001};
    for (int i = 0; i < NOISE_SIZE; ++i) {
        // Two draws per entry, in this order; splitting the loop would change both tables.
        t.NoiseTable[i] = static_cast<float>(rng.next()) / 32767.0f * 2.0f - 1.0f;
        t.NoisePerm[i] = static_cast<int32_t>(static_cast<float>(rng.next()) / 32767.0f * 255.0f);
    }
}

float FogFactor(float s, float t) {
    s -= 1.0f / 512;
    if (s < 0)
        return 0;
    if (t < 1.0f / 32)
        return 0;
    // At t = 0.5 this halves s.
    if (t < 31.0f / 32)
        s *= (t - 1.0f / 32) / (30.0f / 32);
    s *= 8;
    // Keeps the table index within 255.
    if (s > 1.0f)
        s = 1.0f;
    return GetShaderTables().SqrtTable[static_cast<int>(s * 255)];
}
