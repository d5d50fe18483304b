// One loaded texture animation file: where it is drawn, its size and loop flag, and its textures.
#pragma once

#include "base/types.h"

#include <string>
#include <vector>

struct IDirect3DTexture9;

struct TextureAnimationData {
    float PositonX = 0.0f;
    float PositonY = 0.0f;
    float PositonZ = 0.0f;
    float Size = 1.0f; // the file's Size / 100
    BYTE Loop = 0;
    BYTE Shared = 0; // the data belongs to an item rather than to the action that loaded it
    // Holders: the action or item that made the data, and each item that shows it. The data goes
    // when the last lets go, so that neither an action nor an item is left holding freed data and
    // data that no item took over does not outlive its action.
    int References = 1;
    std::wstring FileName;
    std::vector<IDirect3DTexture9 *> Textures; // each holds one reference
};

void ReleaseAnimationTextures(TextureAnimationData *data);
// Lets go of one reference; the last frees the textures and the data.
void FreeTextureAnimation(TextureAnimationData *data);
