// The shading ramps of the render styles, held in the engine as bitmap resources 201 (flat),
// 205 (soft) and 210 (banded): 24-bit images whose rows are all the same.
#pragma once

#include <cstdint>
#include <vector>

struct IDirect3DDevice9;
struct IDirect3DTexture9;

constexpr int RAMP_FLAT = 201;
constexpr int RAMP_SOFT = 205;
constexpr int RAMP_BAND = 210;

struct RampTexel {
    uint8_t r, g, b;
};

// Width and height of a ramp resource; 0 x 0 for any other number.
void RampSize(int resource, int &width, int &height);
// The colour of column x of a ramp (black outside it).
RampTexel RampColour(int resource, int x);
// The ramp as a BMP file (24 bits a pixel, bottom-up rows); empty for an unknown resource.
std::vector<uint8_t> RampBitmap(int resource);
// A managed A8R8G8B8 texture from the ramp's bitmap, filtered with mirroring, texels of exactly
// black made transparent; null when it cannot be made.
IDirect3DTexture9 *CreateRampTexture(IDirect3DDevice9 *device, int resource);
