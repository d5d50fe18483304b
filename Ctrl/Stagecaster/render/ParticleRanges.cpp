/*
 * Draws uniformly between two bounds; vectors and colours make a separate draw for each component,
 * so their components vary independently of one another.
 */
#include "ParticleRanges.h"

#include "base/crt.h"

#include <cmath>

float RandomInRange(float a, float b) {
    // Equal bounds return before the generator is called, so a fixed component does not advance
    // the random sequence.
    if (a == b)
        return a;
    // The platform's generator yields 0..32767, so the draw stays inside the range.
    return a + (static_cast<float>(sc::rand()) / static_cast<float>(RAND_MAX)) * std::fabs(b - a);
}

D3DXVECTOR3 RandomVector(const ParticleVectorRange &range) {
    return D3DXVECTOR3(RandomInRange(range.Min.x, range.Max.x), RandomInRange(range.Min.y, range.Max.y),
                       RandomInRange(range.Min.z, range.Max.z));
}

ParticleColour RandomColor(const ParticleColourRange &range) {
    return ParticleColour{RandomInRange(range.Min.r, range.Max.r), RandomInRange(range.Min.g, range.Max.g),
                          RandomInRange(range.Min.b, range.Max.b), RandomInRange(range.Min.a, range.Max.a)};
}
