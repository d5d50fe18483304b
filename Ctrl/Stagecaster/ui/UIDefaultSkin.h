// The built-in skin: a 256 x 256 A8R8G8B8 DDS image made once in memory, holding the regions the
// default element table addresses (button faces and layers, check and radio boxes and marks,
// combo box parts, edit frame, list area, slider, scroll bar parts).
#pragma once

#include "base/types.h"

#include <vector>

constexpr UINT kUIDefaultSkinSize = 256;
constexpr size_t kUIDefaultSkinBytes = 128 + kUIDefaultSkinSize * kUIDefaultSkinSize * 4; // 0x40080

// The whole DDS file (header and pixels).
const std::vector<BYTE> &UIDefaultSkinDDS();
// The pixel of the image at (x, y), ARGB.
DWORD UIDefaultSkinPixel(UINT x, UINT y);
