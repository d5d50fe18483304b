// Map-following moves and camera collision: on a BSP map the world slides under the character,
// the camera target is dropped onto the ground and pushed out of walls, generated moves follow
// the ground, and items behind map geometry are hidden.
#include "CSR_CharacterRender.h"
#include "vocab/ItemKinds.h"

#include "CSR_MeshData.h"
#include "d3d9/d3d9.h"
#include "map/BspWorld.h"
#include "map/Collision.h"
#include "map/WorldTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// v x M with w = 1, keeping x, y and z without division by w.
D3DXVECTOR3 Mul(const D3DXVECTOR3 &v, const D3DXMATRIX &m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, &v, &m);
    return D3DXVECTOR3(r.x, r.y, r.z);
}

// The inverse of m, or the identity. The last few are kept: a walk inverts the same placement
// and view matrices again and again (the same bytes give the same inverse).
D3DXMATRIX Inverse(const D3DXMATRIX &m) {
    struct Kept {
        D3DXMATRIX In, Out;
        bool Used = false;
    };
    thread_local Kept kept[4];
    thread_local unsigned next = 0;
    for (const Kept &k : kept)
        if (k.Used && std::memcmp(&k.In, &m, sizeof m) == 0)
            return k.Out;
    D3DXMATRIX inv;
    if (!D3DXMatrixInverse(&inv, nullptr, &m))
        D3DXMatrixIdentity(&inv);
    Kept &k = kept[next++ % 4];
    k.In = m;
    k.Out = inv;
    k.Used = true;
    return inv;
}

bool Trace(BspWorld &world, const D3DXVECTOR3 &from, const D3DXVECTOR3 &to, D3DXVECTOR3 *hit, float radius) {
    float out[3];
    const bool stopped = BspTraceMove(world, &from.x, &to.x, out, radius);
    *hit = D3DXVECTOR3(out[0], out[1], out[2]);
    return stopped;
}

// The first object of the item that the object transform has drawn at least once.
CSR_MeshObject *FirstDrawnObject(const CSR_RenderItem *item) {
    if (!item || !item->Mesh)
        return nullptr;
    for (auto &obj : item->Mesh->Objects)
        if (obj->ObjectMatrix)
            return obj.get();
    return nullptr;
}

} // namespace

D3DXMATRIX CSR_CharacterRender::PlacementRotation(const TransformKey &placement) {
    D3DXMATRIX rx, ry, rz;
    D3DXMatrixRotationX(&rx, placement.Rotation.x);
    D3DXMatrixRotationY(&ry, placement.Rotation.y);
    D3DXMatrixRotationZ(&rz, placement.Rotation.z);
    return rx * ry * rz;
}

bool CSR_CharacterRender::OnBspMap() const {
    CSR_RenderItem *back = FindFirstOfKind(L"Back");
    using namespace std::literals;
    return back && back->World && back->Format == MapFormat::BspVer3;
}

bool CSR_CharacterRender::OffsetItemHeight(int id, const sc::vocab::ItemKindText &kind, float delta) {
    if (!OnBspMap())
        return false;
    CSR_RenderItem *item = FindWithMesh(id, kind);
    if (!item)
        return false;
    for (auto &obj : item->Mesh->Objects)
        if (obj->ObjectMatrix)
            obj->Placement.Position.y += delta;
    return false;
}

bool CSR_CharacterRender::MoveItemOnMap(int id, const sc::vocab::ItemKindText &kind, float step,
                                        D3DXVECTOR3 *start, D3DXVECTOR3 *displacement, bool mapMode,
                                        bool hold, D3DXVECTOR3 *slid) {
    *displacement = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    if (!OnBspMap())
        return false;
    CSR_RenderItem *item = FindItem(id, kind);
    CSR_MeshObject *obj = FirstDrawnObject(item);
    // In map mode the step starts from the map eye and the item itself stays: an item not drawn
    // yet (a character made current before its first frame) walks and is followed all the same.
    if (!obj && !(mapMode && item))
        return false;
    if (!mapMode) {
        if (!hold) {
            obj->Placement.Position.z += step;
            obj->BasePlacement.Position.z += step;
        }
        return false;
    }
    BspWorld &world = *FindFirstOfKind(L"Back")->World;
    const D3DXMATRIX r0 = PlacementRotation(world.Placements[0]);
    const D3DXMATRIX r1 = PlacementRotation(world.Placements[1]);
    const D3DXVECTOR3 from = MapEye;
    const D3DXVECTOR3 delta = Mul(Mul(D3DXVECTOR3(0.0f, 0.0f, -step), Inverse(r1)), Inverse(r0));
    const D3DXVECTOR3 end = from + delta;
    float out[3], normal[3];
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const bool hit = BspCollideAndSlide(normal, world, TraceRadius, &from.x, &end.x, out, zero);
    D3DXVECTOR3 point(out[0], out[1], out[2]);
    *slid = point;
    if (!hit)
        point = end;
    *displacement = Mul(from - point, r0) + world.Placements[1].Position;
    *start = from;
    return hit;
}

void CSR_CharacterRender::UpdateItemMapPosition(int id, const sc::vocab::ItemKindText &kind,
                                                D3DXVECTOR3 *out) {
    if (!OnBspMap())
        return;
    CSR_MeshObject *obj = FirstDrawnObject(FindItem(id, kind));
    if (!obj)
        return;
    const float h = std::fabs((obj->BoundsMax.y - obj->BoundsMin.y) * 0.5f * obj->Placement.Scale.y);
    D3DXVECTOR3 p(obj->Placement.Position.x, obj->Placement.Position.y - h, obj->Placement.Position.z);
    if (D3DXMATRIX *m1 = GetMapMatrix1())
        p = Mul(p, Inverse(*m1));
    p = Mul(p, Inverse(CurrentView()));
    *out = p;
    obj->MapPosition = p;
}

bool CSR_CharacterRender::FindMapGround(const D3DXMATRIX &m, const D3DXVECTOR3 &p, float *out) const {
    CSR_RenderItem *back = FindFirstOfKind(L"Back");
    if (!back || !back->World)
        return false;
    const D3DXVECTOR3 u = Mul(D3DXVECTOR3(0.0f, 1.0f, 0.0f), m);
    D3DXVECTOR3 a = p - 30.0f * u;
    const D3DXVECTOR3 s = 50.0f * u;
    D3DXVECTOR3 b = a + s;
    for (int i = 0; i < 10; ++i) {
        D3DXVECTOR3 r;
        if (Trace(*back->World, b, a, &r, 0.0f)) {
            *out = Mul(r, Inverse(m)).y;
            return true;
        }
        a += s;
        b += s;
    }
    // Nothing within reach: no ground height is reported rather than a made-up one.
    return false;
}

void CSR_CharacterRender::BuildMoveAnimation(const sc::vocab::ItemKindText &kind, int id, int keyCount,
                                             int duration, const D3DXVECTOR3 &offset,
                                             const D3DXVECTOR3 &angles) {
    if (offset == D3DXVECTOR3(0.0f, 0.0f, 0.0f) && angles == D3DXVECTOR3(0.0f, 0.0f, 0.0f))
        return;
    // No keys would leave the item marked as moving for ever (the dispatcher waits on it).
    if (keyCount < 1)
        return;
    // The object's key count is 16 bits wide: more keys are not kept, the move still takes the
    // whole duration.
    const int n = std::min(keyCount, static_cast<int>(std::numeric_limits<WORD>::max()));
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    const bool onMap = OnBspMap();
    if (onMap) {
        const TransformKey &p0 = FindFirstOfKind(L"Back")->World->Placements[0];
        D3DXMATRIX rx, ry, rz;
        D3DXMatrixRotationX(&rx, -p0.Rotation.x);
        D3DXMatrixRotationY(&ry, -p0.Rotation.y);
        D3DXMatrixRotationZ(&rz, -p0.Rotation.z);
        m = m * rx * ry * rz;
    }
    const D3DXVECTOR3 radians = angles * 0.017453288659f;
    const float dt = static_cast<float>(duration) / static_cast<float>(n);
    const D3DXVECTOR3 dOffset = offset / static_cast<float>(n);
    const D3DXVECTOR3 dAngle = radians / static_cast<float>(n);
    CSR_RenderItem *item = FindItem(id, kind);
    if (!item)
        return;
    item->Moving = true;
    item->MoveKey.Position = offset;
    item->MoveKey.Rotation = radians;
    if (!item->Mesh)
        return;
    for (auto &owned : item->Mesh->Objects) {
        CSR_MeshObject &obj = *owned;
        float g0 = 0.0f;
        const bool base = onMap && FindMapGround(m, obj.MapPosition, &g0);
        auto keys = obj.ObjKeys.Edit();
        keys.assign(static_cast<size_t>(n), TransformKey{});
        obj.ObjKeyCount = static_cast<WORD>(n);
        D3DXVECTOR3 off(0.0f, 0.0f, 0.0f), ang(0.0f, 0.0f, 0.0f);
        float t = 0.0f;
        for (int k = 1; k <= n; ++k) {
            off += dOffset;
            ang += dAngle;
            t += dt;
            float lift = 0.0f;
            float g = 0.0f;
            // Without ground at either end the key keeps its height.
            if (base && FindMapGround(m, obj.MapPosition + Mul(off, m), &g))
                lift = g - g0;
            TransformKey &key = keys[static_cast<size_t>(k - 1)];
            key.Frame = t > 0.0f ? static_cast<DWORD>(t) : 0;
            key.Position = D3DXVECTOR3(off.x, off.y + lift, off.z);
            key.Rotation = ang;
            item->MoveKey.Position.y = lift + offset.y;
        }
        // The move ends when the object clock passes its last key. An item that plays no
        // animation has no clock running: it starts here, or the item would stay moving for
        // ever and every later move of it would wait.
        if (obj.BoneFrameTime <= -1) {
            obj.BoneFrameTime = 0;
            obj.BoneTime = 0.0f;
            obj.BoneLastKeyTime = obj.ObjKeys.back().Frame;
        }
    }
}

bool CSR_CharacterRender::IsItemMoving(const sc::vocab::ItemKindText &kind, int id) const {
    CSR_RenderItem *item = FindItem(id, kind);
    return item && item->Moving;
}

bool CSR_CharacterRender::CollideCameraWithMap(const D3DXVECTOR3 &target, D3DXVECTOR3 *offset,
                                               D3DXVECTOR3 *ground, bool *chase) {
    CameraTraceCount = 0;
    const float d = *chase ? 50.0f : 27.0f;
    *ground = target;
    if (!OnBspMap())
        return false;
    BspWorld &world = *FindFirstOfKind(L"Back")->World;
    const D3DXMATRIX r0 = PlacementRotation(world.Placements[0]);
    const D3DXMATRIX r1 = PlacementRotation(world.Placements[1]);
    const D3DXMATRIX r0inv = Inverse(r0);
    const D3DXVECTOR3 down = Mul(D3DXVECTOR3(0.0f, -d, 0.0f), r0inv);
    const D3DXVECTOR3 up = Mul(D3DXVECTOR3(0.0f, d, 0.0f), r0inv);
    // Each segment is traced from its upper end down, so that the first surface met is the top
    // of the ground below the target: traced upwards, a segment that reaches into a floor starts
    // inside it or meets the underside of the level, and the character rises or is lost.
    D3DXVECTOR3 a = *chase ? target : target - up;
    D3DXVECTOR3 b = *chase ? target : target + up;
    const int tries = *chase ? 10 : 50;
    D3DXVECTOR3 h;
    bool found = false;
    for (int i = 0; i < tries && !found; ++i) {
        *offset = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        ++CameraTraceCount;
        found = Trace(world, b, a, &h, 0.0f);
        if (found)
            break;
        a += down;
        if (!*chase)
            b += down;
    }
    if (!found) {
        *ground = D3DXVECTOR3(target.x, 0.0f, target.z);
        if (*chase)
            CameraBlocked = 0;
        *chase = false;
        return false;
    }
    // Push out of walls within TraceRadius, trying eight directions around the vertical.
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const D3DXVECTOR3 reach = Mul(D3DXVECTOR3(0.0f, 0.0f, TraceRadius), r1);
    auto direction = [&](int i) {
        D3DXMATRIX ry;
        D3DXMatrixRotationY(&ry, static_cast<float>(i * 45) * 0.017453292f);
        return h + Mul(Mul(reach, ry), r0inv);
    };
    // In the open (the usual case) none of the traces can stop: the trace state is left as
    // the last of them would leave it.
    const float span = 1.01f * D3DXVec3Length(&reach) + 0.01f;
    const float mins[3] = {h.x - span, h.y - span, h.z - span},
                maxs[3] = {h.x + span, h.y + span, h.z + span};
    const bool clear = BspBoxIsClear(world, mins, maxs, TraceRadius);
    if (clear) {
        const D3DXVECTOR3 last = direction(8);
        MoveTraceState &t = GetMoveTraceState();
        t.Radius = 0.0f;
        t.Fraction = 1.0f;
        std::memcpy(t.Start, &h.x, sizeof t.Start);
        std::memcpy(t.End, &last.x, sizeof t.End);
        std::memset(t.HitNormal, 0, sizeof t.HitNormal);
    }
    for (int i = 0; i <= 8 && !clear; ++i) {
        const D3DXVECTOR3 e = direction(i);
        float out[3], normal[3];
        bool stopped = BspCollideAndSlide(normal, world, TraceRadius, &h.x, &e.x, out, zero);
        if (!stopped)
            stopped = BspCollideAndSlide(normal, world, 0.0f, &h.x, &e.x, out, zero);
        if (stopped) {
            *offset = Mul(h - D3DXVECTOR3(out[0], out[1], out[2]), r0);
            break;
        }
    }
    if (*chase) {
        CameraHeight = -50.0f;
        CameraBlocked = 1;
    }
    const D3DXVECTOR3 g = Mul(h, r0inv);
    *ground = D3DXVECTOR3(0.0f, g.y, 0.0f);
    if (*chase) {
        // The character lands on the ground found, its feet (the eye less the eye height) on
        // it: the lift is what makes the ground output the height of placement 1 that stands
        // it there, and later probes follow the ground from it.
        UpdateMapCamera();
        const D3DXVECTOR3 vertical = Mul(D3DXVECTOR3(0.0f, 1.0f, 0.0f), r0inv);
        const D3DXVECTOR3 above = MapEye - h;
        const float landing =
            world.Placements[1].Position.y + D3DXVec3Dot(&above, &vertical) - CameraEyeHeight;
        CameraLift = g.y - landing;
    }
    ground->y -= CameraLift;
    *chase = false;
    return true;
}

bool CSR_CharacterRender::UpdateItemVisibility(bool check, const sc::vocab::ItemKindText &kind, int id,
                                               int currentId) {
    CSR_RenderItem *record = FindItem(id, kind);
    if (!check || !Owner || !Owner->ChecksViewState() || id == currentId)
        return record ? record->Visible != 0 : true;
    int sx = 0, sy = 0;
    GetItemScreenPos(id, kind, &sx, &sy);
    float width = static_cast<float>(SpaceWidth), height = static_cast<float>(SpaceHeight);
    if (!Embedded && FullScreenScaleX != 0.0f && FullScreenScaleY != 0.0f) {
        width *= FullScreenScaleX;
        height *= FullScreenScaleY;
    }
    D3DXVECTOR3 position, rotation;
    CSR_RenderItem *placed = GetItemMapPlacement(id, kind, &position, &rotation);
    if (!placed)
        return record ? record->Visible != 0 : true;
    placed->Visible = 1;
    if (sx < 0 || sy < 0 || static_cast<float>(sx) >= width || static_cast<float>(sy) >= height) {
        placed->Visible = 0;
    } else if (OnBspMap()) {
        BspWorld &world = *FindFirstOfKind(L"Back")->World;
        const TransformKey &p0 = world.Placements[0];
        // The offsets are the scene's (ahead of the view, and back out of the view's frame),
        // taken into the map through its rotation: on an upright map its own z is height.
        const D3DXMATRIX r0inv = Inverse(PlacementRotation(p0));
        const D3DXVECTOR3 from = MapViewOrigin + Mul(D3DXVECTOR3(0.0f, 0.0f, 50.0f), r0inv);
        const D3DXVECTOR3 to =
            Mul(position - p0.Position, r0inv) + Mul(D3DXVECTOR3(0.0f, 0.0f, -100.0f), r0inv);
        D3DXVECTOR3 hit;
        placed->Visible = Trace(world, from, to, &hit, 0.0f) ? 0 : 1;
    }
    return placed->Visible != 0;
}

CSR_RenderItem *CSR_CharacterRender::GetItemMapPlacement(int id, const sc::vocab::ItemKindText &kind,
                                                         D3DXVECTOR3 *position, D3DXVECTOR3 *rotation) const {
    CSR_RenderItem *item = FindWithMesh(id, kind);
    if (!item || item->Mesh->Objects.empty())
        return nullptr;
    const CSR_MeshObject &obj = *item->Mesh->Objects.front();
    const TransformKey &p = obj.Placement;
    const D3DXVECTOR3 node(p.Scale.x * obj.NodePosition.x, p.Scale.y * obj.NodePosition.y,
                           p.Scale.z * obj.NodePosition.z);
    *position = Mul(p.Position + node, CurrentView());
    *rotation = p.Rotation;
    return item;
}

void CSR_CharacterRender::ApplyMapTransform() {
    using namespace std::literals;
    for (INT_PTR i = 0; i < Items.GetSize(); ++i) {
        auto *item = static_cast<CSR_RenderItem *>(Items[i]);
        if (item->Kind.Kind() == sc::vocab::ItemKind::Back && item->Format == MapFormat::BspVer3 && item->World)
            ApplyWorldTransform(*item->World);
    }
}
