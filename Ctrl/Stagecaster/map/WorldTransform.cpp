/*
 * Composes the map's matrices from the positions and rotations of two placements, leaving scale
 * out. In the row-vector convention of D3DX the leftmost factor acts first, so each product reads
 * in the order in which a point is moved and turned.
 */
#include "WorldTransform.h"

#include "BspWorld.h"
#include "TransformKey.h"

D3DXMATRIX BuildYawPitchMatrix(const TransformKey &key) {
    D3DXMATRIX t, y, x;
    D3DXMatrixTranslation(&t, key.Position.x, key.Position.y, key.Position.z);
    D3DXMatrixRotationY(&y, key.Rotation.y);
    D3DXMatrixRotationX(&x, key.Rotation.x);
    // Moving first makes the turns pivot on the point that lands at the origin: with position (-5,
    // 0, 0), point (5, 0, 0) stays there at any yaw.
    return t * y * x;
}

D3DXMATRIX BuildPlacementMatrix(const TransformKey &a, const TransformKey &b) {
    D3DXMATRIX ax, ay, az, at, bt, by, bx;
    D3DXMatrixRotationX(&ax, a.Rotation.x);
    D3DXMatrixRotationY(&ay, a.Rotation.y);
    D3DXMatrixRotationZ(&az, a.Rotation.z);
    D3DXMatrixTranslation(&at, a.Position.x, a.Position.y, a.Position.z);
    D3DXMatrixTranslation(&bt, b.Position.x, b.Position.y, b.Position.z);
    D3DXMatrixRotationY(&by, b.Rotation.y);
    D3DXMatrixRotationX(&bx, b.Rotation.x);
    return ax * ay * az * at * bt * by * bx;
}

void ApplyWorldTransform(BspWorld &world) {
    TransformKey neutral{};
    neutral.Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    neutral.Scale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    neutral.Rotation = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    world.Matrices[0] = BuildYawPitchMatrix(world.Placements[1]);
    world.Matrices[2] = BuildPlacementMatrix(world.Placements[0], world.Placements[1]);
    world.Matrices[1] = BuildPlacementMatrix(world.Placements[0], neutral);
}
