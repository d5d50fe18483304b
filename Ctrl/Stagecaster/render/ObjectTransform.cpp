// The per-draw object transform: places a mesh object in the frame of the view, turning it about
// its node point, and keeps the result as the object's ObjectMatrix.
#include "CSR_CharacterRender.h"
#include "CSR_MeshObject.h"
#include "MeshServices.h"
#include "Skinning.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Every mesh object is turned by this angle about X: the f32 0x40490FD8, a little below pi.
float HalfTurn() {
    const uint32_t bits = 0x40490FD8u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

D3DXMATRIX RotationX(float a) {
    D3DXMATRIX m;
    D3DXMatrixRotationX(&m, a);
    return m;
}
D3DXMATRIX RotationY(float a) {
    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, a);
    return m;
}
D3DXMATRIX RotationZ(float a) {
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, a);
    return m;
}
D3DXMATRIX RotationAxis(const D3DXVECTOR3 &axis, float angle) {
    D3DXMATRIX m;
    D3DXMatrixRotationAxis(&m, &axis, angle);
    return m;
}
D3DXMATRIX FromQuaternion(const D3DXQUATERNION &q) {
    D3DXMATRIX m;
    QuatToMatrix(q, &m);
    return m;
}

} // namespace

D3DXVECTOR3 TransformPosition(const D3DXVECTOR3 &point, const D3DXMATRIX &matrix) {
    D3DXVECTOR3 out;
    TransformPoint(&out, matrix, point);
    return out;
}

INT ComputeObjectMatrix(CSR_CharacterRender *render, D3DXMATRIX *view, CSR_MeshObject *object) {
    // The key in force: the first whose time is not before the clock, else the last.
    INT k = -1;
    const size_t keys = std::min<size_t>(object->ObjKeyCount, object->ObjKeys.size());
    if (keys != 0 && object->BoneFrameTime != -1) {
        k = static_cast<INT>(keys - 1);
        const DWORD clock = static_cast<DWORD>(object->BoneFrameTime);
        for (size_t i = 0; i < keys; ++i)
            if (object->ObjKeys[i].Frame >= clock) {
                k = static_cast<INT>(i);
                break;
            }
    }
    const TransformKey *key = k >= 0 ? &object->ObjKeys[static_cast<size_t>(k)] : nullptr;
    const TransformKey &placement = object->Placement;

    D3DXVECTOR3 s = placement.Scale;
    if (key)
        s = D3DXVECTOR3(s.x * key->Scale.x, s.y * key->Scale.y, s.z * key->Scale.z);
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, s.x, s.y, s.z);
    D3DXVECTOR3 t = placement.Position;
    if (key)
        t += key->Position;

    D3DXVECTOR3 c = object->NodePosition;
    if (render) {
        if (object->SkinBones.empty())
            c.y -= 0.5f * (object->BoundsMax.y - object->BoundsMin.y);
        c.y -= 1.0f;
        c = TransformPosition(c, render->LightRotation);
    }
    const D3DXVECTOR3 e = TransformPosition(c, *view);
    t.z += (1.0f - s.z) * e.z;
    m = m * Translation(t.x, t.y, t.z);
    const D3DXMATRIX viewed = *view * m;
    const D3DXVECTOR3 d = TransformPosition(c, viewed);
    m = m * Translation(-d.x, -d.y, -d.z);

    // Undo the view's rotation, turn, and restore it.
    D3DXQUATERNION q;
    D3DXQuaternionRotationMatrix(&q, view);
    D3DXVECTOR3 axis(0.0f, 0.0f, 0.0f);
    float angle = 0.0f;
    D3DXQuaternionToAxisAngle(&q, &axis, &angle);
    m = m * RotationAxis(axis, -angle);
    const D3DXVECTOR3 &r = placement.Rotation;
    if (r.x != 0.0f)
        m = m * RotationX(r.x);
    m = m * RotationX(HalfTurn());
    if (r.y != 0.0f)
        m = m * RotationY(r.y);
    if (r.z != 0.0f)
        m = m * RotationZ(r.z);
    if (placement.Quaternion.w != 0.0f)
        m = m * FromQuaternion(placement.Quaternion);
    if (key)
        m = m * RotationX(key->Rotation.x) * RotationY(key->Rotation.y) * RotationZ(key->Rotation.z) *
            FromQuaternion(key->Quaternion);
    m = m * RotationAxis(axis, angle) * Translation(d.x, d.y, d.z);

    // Root motion of a character on a map: the body stays over its placement.
    if (render && render->GetMapPlacement1()) {
        const D3DXVECTOR3 offset = object->RootOffset - object->RootStartOffset;
        const D3DXVECTOR3 rs(offset.x * s.x, offset.y * s.y, offset.z * s.z);
        const D3DXVECTOR3 turned = TransformPosition(rs, RotationX(1.570796f));
        m = m * Translation(0.0f, -turned.y, 0.0f) * Translation(0.0f, 0.0f, -turned.z) *
            Translation(rs.x, 0.0f, 0.0f) * Translation(0.0f, 0.0f, -(rs.z - rs.y));
    }
    if (!object->ObjectMatrix)
        object->ObjectMatrix = std::make_unique<D3DXMATRIX>();
    *object->ObjectMatrix = m;
    *view = *view * m;
    return k;
}
