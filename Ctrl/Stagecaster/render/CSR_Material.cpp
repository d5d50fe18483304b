/*
 * Reads red from the lowest byte: 0x00102030 gives Red 48, Green 32, Blue 16.
 */
#include "CSR_Material.h"

MaterialColour UnpackColour(DWORD packed) {
    MaterialColour c;
    c.Red = static_cast<SHORT>(packed & 0xFF);
    c.Green = static_cast<SHORT>((packed >> 8) & 0xFF);
    c.Blue = static_cast<SHORT>((packed >> 16) & 0xFF);
    return c;
}
