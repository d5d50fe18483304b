// The parsed shader scripts of a map's style, and the shader tables with the built-in images.
#pragma once

#include "MapShader.h"

#include <memory>
#include <vector>

struct IDirect3DDevice9;

struct ShaderManager {
    std::vector<std::unique_ptr<ShaderScriptFile>> Files;
    bool UseScripts = false;
    // The sky shader found last by IsSkyShader (drawing reads it).
    MapShader *SkyShader = nullptr;
    // The shader the drawing bound last.
    MapShader *CurrentShader = nullptr;
};

void ConstructShaderManager(ShaderManager &manager);
// Stores the flag and frees every script; with the flag set also empties the image registry.
void ClearShaderManager(ShaderManager &manager, bool useScripts);
void DestroyShaderManager(ShaderManager &manager);

// Clears the creation list, builds the tables, resets the sun and makes the built-in images.
void InitShaderTables(IDirect3DDevice9 *device);
void CreateBuiltinImages(IDirect3DDevice9 *device);

// Pixels of a built-in image in memory order (4 bytes a texel, rows top to bottom).
enum class BuiltinImage { Default, White, Dlight, Fog };
std::vector<uint8_t> BuiltinImagePixels(BuiltinImage which, int &width, int &height);
