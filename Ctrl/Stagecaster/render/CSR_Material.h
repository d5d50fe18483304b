// One material of a mesh: colours, opacity, shininess, texture names and sub-material ids.
#pragma once

#include "base/cstring.h"
#include "base/types.h"

#include <vector>

// A colour as three components 0-255.
struct MaterialColour {
    SHORT Red = 0;
    SHORT Green = 0;
    SHORT Blue = 0;
};

// Splits a colour packed as 0x00BBGGRR into its three components.
MaterialColour UnpackColour(DWORD packed);

class CSR_Material {
public:
    CString Name = L"default";
    INT HasTexture = 0;
    MaterialColour Ambient;
    MaterialColour Diffuse;
    MaterialColour Specular;
    MaterialColour Colour4;
    FLOAT Opacity = 1.0f;
    BYTE Shininess = 0;
    CString TextureName = L"-NOMAP-";
    CString TextureName2;
    DWORD SubMaterialCount = 0;
    // SubMaterialCount ids followed by one spare 0; empty when the material has none.
    std::vector<DWORD> SubMaterialIds;
};
