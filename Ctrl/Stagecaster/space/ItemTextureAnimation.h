// An item's texture animation: building its frame sequence and drawing it over the item.
#pragma once

#include "d3dx/d3dx9math.h"

class CSS_ObjectItem;
struct IDirect3DDevice9;
struct TextureAnimationData;
struct TransformKey;

// Replaces the item's sequence with one frame of 50 ms per texture of the data; nothing when the
// data is null or holds no textures.
void BuildAnimSequence(IDirect3DDevice9 *device, CSS_ObjectItem *item, const TextureAnimationData *data);
// Draws the item's sequence at the offset; a sequence that has finished is deleted and the
// item's TextureUrl emptied.
void DrawItemTextureAnimation(const TransformKey *placement, IDirect3DDevice9 *device, CSS_ObjectItem *item,
                              const D3DXVECTOR3 &offset, bool shown);
// Device lost: releases the animation's textures and the sequence's device objects.
void StopItemTextureAnimation(CSS_ObjectItem *item);
