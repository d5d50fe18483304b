// The map's world transform: the three matrices a map keeps for the renderer, made from its
// placements 0 (where the map stands in the scene) and 1 (how the walking character moved it).
#pragma once

#include "d3dx/d3dx9math.h"

struct BspWorld;
struct TransformKey;

// Translation by the key's position, then its yaw (y) and pitch (x).
D3DXMATRIX BuildYawPitchMatrix(const TransformKey &key);
// A's rotation X, Y, Z and position, then B's position, yaw and pitch; no scale.
D3DXMATRIX BuildPlacementMatrix(const TransformKey &a, const TransformKey &b);
// Matrix 0 := yaw-pitch of placement 1; matrix 2 := placements 0 and 1; matrix 1 := placement 0.
void ApplyWorldTransform(BspWorld &world);
