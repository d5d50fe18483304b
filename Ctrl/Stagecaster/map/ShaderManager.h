// The parsed shader scripts of a map's style, and the shader tables with the built-in images.
#pragma once

#include "MapShader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct IDirect3DDevice9;

// One file of a style's scripts folder as a load found it: its path, and its bytes when it could
// be read.
struct ScriptSource {
    std::wstring Path;
    bool Readable = false;
    std::string Bytes;
};

// What a style's parsed scripts were made from: the scripts folder (absolute), its files in the
// order they were parsed, and the sun direction the scripts left.
struct StyleScriptSources {
    std::string Folder;
    std::vector<ScriptSource> Files;
    float SunDirection[3] = {};
};

struct ShaderManager {
    std::vector<std::unique_ptr<ShaderScriptFile>> Files;
    bool UseScripts = false;
    // The sky shader found last by IsSkyShader (drawing reads it).
    MapShader *SkyShader = nullptr;
    // The shader the drawing bound last.
    MapShader *CurrentShader = nullptr;
    // What Files were parsed from, and the image registry's content number their records had then,
    // so that they can be kept for the next load of the style (ShaderScriptCache.h); null for
    // scripts put here any other way.
    std::unique_ptr<StyleScriptSources> Sources;
    uint64_t ImagesContent = 0;
};

void ConstructShaderManager(ShaderManager &manager);
// Stores the flag and gives back or frees every script; with the flag set also empties the image
// registry.
void ClearShaderManager(ShaderManager &manager, bool useScripts);
void DestroyShaderManager(ShaderManager &manager);

// Clears the creation list, builds the tables, resets the sun and makes the built-in images.
void InitShaderTables(IDirect3DDevice9 *device);
void CreateBuiltinImages(IDirect3DDevice9 *device);

// Pixels of a built-in image in memory order (4 bytes a texel, rows top to bottom).
enum class BuiltinImage { Default, White, Dlight, Fog };
std::vector<uint8_t> BuiltinImagePixels(BuiltinImage which, int &width, int &height);
