// Item transforms and position queries: each finds its render item by kind and id and acts on
// the placements of the item's mesh objects.
#include "CSR_CharacterRender.h"
#include "vocab/ItemKinds.h"

#include "CSR_MeshData.h"
#include "d3d9/d3d9.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Radians per degree: 90 becomes about 1.5708.
constexpr float kDegToRad = 0.017453289f;

// v x M with w = 1, keeping x, y and z without division by w.
D3DXVECTOR3 Mul(const D3DXVECTOR3 &v, const D3DXMATRIX &m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, &v, &m);
    return D3DXVECTOR3(r.x, r.y, r.z);
}

// D3DXMatrixInverse returns null for a matrix that has no inverse. The identity then stands in, so
// points pass through unchanged instead of being multiplied by undefined numbers.
D3DXMATRIX Inverse(const D3DXMATRIX &m) {
    D3DXMATRIX inv;
    if (!D3DXMatrixInverse(&inv, nullptr, &m))
        D3DXMatrixIdentity(&inv);
    return inv;
}

// Truncation toward zero that keeps out-of-range and undefined values defined.
int Trunc(float v) {
    // Only NaN compares unequal to itself.
    if (!(v == v))
        return 0;
    // 2147483520 is the largest float below 2 to the power 31. Converting a float that does not
    // fit into an int is undefined in C++, so both ends are pinned before the cast.
    if (v >= 2147483520.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

// Folds three cases, no item, no mesh and no objects, into one null result, so callers need a
// single test. The mesh keeps ownership of the object returned.
CSR_MeshObject *FirstObject(const CSR_RenderItem *item) {
    if (!item || !item->Mesh || item->Mesh->Objects.empty())
        return nullptr;
    return item->Mesh->Objects.front().get();
}

} // namespace

namespace {

// Stricter than comparing numbers: 0.0 and -0.0 count as different, which costs no more than a
// recomputation, while a matrix holding NaN still matches itself.
bool SameBits(const D3DXMATRIX &a, const D3DXMATRIX &b) {
    return std::memcmp(&a, &b, sizeof(D3DXMATRIX)) == 0;
}

} // namespace

// Remembers one inverse, that of the last view asked for. The reference points into this cache, so
// a later call with another view changes what it refers to; a caller that needs it for longer has
// to copy it, as SetItemTransform does.
const D3DXMATRIX &CSR_CharacterRender::DerivedMatrices::InverseOf(const D3DXMATRIX &view) {
    if (!haveInverse_ || !SameBits(view, inverted_)) {
        inverted_ = view;
        inverse_ = Inverse(view);
        haveInverse_ = true;
    }
    return inverse_;
}

// Remembers one product, world x view x projection in the row-vector order of D3DX. As with
// InverseOf, the reference is good only until a call with other matrices.
const D3DXMATRIX &CSR_CharacterRender::DerivedMatrices::CombinedOf(const D3DXMATRIX &projection,
                                                                  const D3DXMATRIX &view,
                                                                  const D3DXMATRIX &world) {
    if (!haveCombined_ || !SameBits(projection, projection_) || !SameBits(view, view_) ||
        !SameBits(world, world_)) {
        projection_ = projection;
        view_ = view;
        world_ = world;
        D3DXMATRIX worldView;
        D3DXMatrixMultiply(&worldView, &world, &view);
        D3DXMatrixMultiply(&combined_, &worldView, &projection);
        haveCombined_ = true;
        // Gives each new product a number. Projected points are stored with it, so ProjectedBefore
        // can tell points of an older product by one comparison instead of three matrix
        // comparisons.
        ++combinedMade_;
    }
    return combined_;
}

// Call CombinedOf with the current matrices first: this method checks only the number of the last
// product and cannot see that the device's matrices have changed since. On a miss the points are
// left untouched.
bool CSR_CharacterRender::DerivedMatrices::ProjectedBefore(const D3DVIEWPORT9 &viewport, const D3DXVECTOR3 &c,
                                                           const D3DXVECTOR3 &d, int points[4]) const {
    // Compared bit for bit: equal bits project to equal points.
    if (!haveCombined_ || projected_.combinedMade != combinedMade_ ||
        std::memcmp(&projected_.viewport, &viewport, sizeof viewport) != 0 ||
        std::memcmp(&projected_.c, &c, sizeof c) != 0 || std::memcmp(&projected_.d, &d, sizeof d) != 0)
        return false;
    std::copy(projected_.points, projected_.points + 4, points);
    return true;
}

// Replaces the one remembered projection and stamps it with the current product number. The points
// must therefore come from the latest CombinedOf result, with no other CombinedOf call in between.
void CSR_CharacterRender::DerivedMatrices::KeepProjected(const D3DVIEWPORT9 &viewport, const D3DXVECTOR3 &c,
                                                         const D3DXVECTOR3 &d, const int points[4]) {
    projected_.combinedMade = combinedMade_;
    projected_.viewport = viewport;
    projected_.c = c;
    projected_.d = d;
    std::copy(points, points + 4, projected_.points);
}

// Asks the device for the view it has now, which need not equal the ViewMatrix member. Without a
// device the result is the identity.
D3DXMATRIX CSR_CharacterRender::CurrentView() const {
    D3DXMATRIX v;
    D3DXMatrixIdentity(&v);
    if (Device)
        Device->GetTransform(D3DTS_VIEW, &v);
    return v;
}

CSR_RenderItem *CSR_CharacterRender::FindWithMesh(int id, const sc::vocab::ItemKindText &kind) const {
    // The renderer keeps one record per (id, kind): the first one, when it has a mesh.
    if (CSR_RenderItem *item = FindItem(id, kind); item && item->Mesh)
        return item;
    // Reached when the first record is missing or has no mesh; a later record with the same id and
    // kind is then accepted if it has one.
    for (INT_PTR i = 0; i < Items.GetSize(); ++i) {
        auto *item = static_cast<CSR_RenderItem *>(Items[i]);
        if (item->Id == id && item->Kind.SameWord(kind) && item->Mesh)
            return item;
    }
    return nullptr;
}

// Turns a design-space point and a depth into a placement for each object of the item, with scale
// in percent and rotation in degrees. The result points to the first object's placement, inside
// the mesh. It is null when there is no item, no mesh or no object, and also for Back items, even
// though those are moved.
TransformKey *CSR_CharacterRender::SetItemTransform(int id, const sc::vocab::ItemKindText &kind, float x,
                                                    float y, float z, float sx, float sy, float sz, float rx,
                                                    float ry, float rz) {
    CSR_RenderItem *item = FindItem(id, kind);
    if (!item || !item->Mesh)
        return nullptr;
    const bool back = kind.Is(sc::vocab::ItemKind::Back);
    const float k = 2.0f * Camera.Fov;
    TransformKey *result = nullptr;
    D3DXMATRIX view, viewInverse;
    bool haveView = false;
    for (auto &owned : item->Mesh->Objects) {
        CSR_MeshObject *obj = owned.get();
        // A Back item takes the position as given; its scale, rotation and earlier placements are
        // left alone.
        if (back) {
            obj->Placement.Position = D3DXVECTOR3(x, y, z);
            continue;
        }
        // Moves the placements back by one step. The order matters: SavedPlacement must take the
        // old PreviousPlacement before that is overwritten, or RestoreItemTransform would have
        // nothing to put back.
        obj->SavedPlacement = obj->PreviousPlacement;
        obj->PreviousPlacement = obj->Placement;
        // Set before ScreenExtent runs, because that reads the depth of the first object's
        // placement.
        obj->Placement.Position.z = static_cast<float>(SpaceScrollZ) + z;
        float u = x;
        // Without a device every screen point is (0, 0) and the extent 0 wide.
        if (Device) {
            // The view is fetched once, on first need, and the inverse is copied out of the cache
            // so that it holds for the whole loop.
            if (!haveView) {
                view = CurrentView();
                viewInverse = derived_.InverseOf(view);
                haveView = true;
            }
            int w = 0, h = 0;
            ScreenExtent(*item->Mesh->Objects.front(), view, viewInverse, &w, &h);
            u -= static_cast<float>(w);
        }
        // A design size of 0 (no Resource read yet) would divide by zero: treat the point as
        // the left or top edge instead.
        const float ax = (SpaceWidth ? u / SpaceWidth : 0.0f) * k - k / 2.0f;
        const float ay = k / 2.0f - (SpaceHeight ? y / SpaceHeight : 0.0f) * k;
        const D3DXVECTOR3 a = Mul(obj->NodePosition, ViewMatrix);
        // The scroll added to the depth above is taken out again, which leaves a.z + z in hundreds
        // of units. The offsets are multiplied by this, since a point farther away must lie
        // farther from the axis to appear at the same place on the screen: a depth of 500 gives a
        // factor of 5.
        const float f = (a.z + obj->Placement.Position.z - static_cast<float>(SpaceScrollZ)) / 100.0f;
        // A copy of the scale from before this call. The new one is stored further down, after the
        // offsets have been worked out.
        const D3DXVECTOR3 scale = obj->Placement.Scale;
        float px = f * ax * (static_cast<float>(AspectPercent) / 100.0f) - a.x * scale.x;
        float py = f * ay - a.y * scale.y;
        if (f != 0.0f) {
            // Dividing by the scale here cancels the multiplication below, so the scroll counts
            // unscaled while the camera position is scaled. Camera 10, scroll 40 and scale 2 give
            // (10 + 20) * 2 = 60. With a scale of 0 the scroll is left out instead of dividing by
            // zero.
            const float scrollX = scale.x != 0.0f ? static_cast<float>(SpaceScrollX) / scale.x : 0.0f;
            px -= (Camera.Placement.Position.x + scrollX) * scale.x;
            py -= Camera.Placement.Position.y * scale.y;
        }
        // Scale arrives in percent, so 150 becomes 1.5.
        const D3DXVECTOR3 newScale(sx / 100.0f, sy / 100.0f, sz / 100.0f);
        if (!(obj->Placement.Scale == newScale))
            ItemBoxes.Touch(item); // the item's box changes with its scale
        obj->Placement.Scale = newScale;
        // The depth on the right is the one set at the start of this pass. As it is set afresh on
        // each call, the base position is added once and does not pile up.
        obj->Placement.Position =
            obj->BasePlacement.Position + D3DXVECTOR3(px, py, obj->Placement.Position.z);
        obj->Placement.Rotation =
            D3DXVECTOR3(rx * kDegToRad, ry * kDegToRad, rz * kDegToRad) + obj->BasePlacement.Rotation;
        if (!result)
            result = &obj->Placement;
    }
    return result;
}

// Puts back the PreviousPlacement that the last SetItemTransform pushed out; Placement itself is
// not changed. Only one step is kept, so a second call in a row has no further effect.
void CSR_CharacterRender::RestoreItemTransform(int id, const sc::vocab::ItemKindText &kind) {
    CSR_RenderItem *item = FindItem(id, kind);
    if (!item || !item->Mesh)
        return;
    for (auto &obj : item->Mesh->Objects)
        obj->PreviousPlacement = obj->SavedPlacement;
}

// Sets the rotation outright: unlike SetItemTransform it does not add the base rotation, and it
// leaves the earlier placements alone.
void CSR_CharacterRender::SetItemRotation(int id, const sc::vocab::ItemKindText &kind, float rx, float ry,
                                          float rz) {
    CSR_RenderItem *item = FindWithMesh(id, kind);
    if (!item)
        return;
    for (auto &obj : item->Mesh->Objects)
        obj->Placement.Rotation = D3DXVECTOR3(rx * kDegToRad, ry * kDegToRad, rz * kDegToRad);
}

void CSR_CharacterRender::RotateItem(int id, const sc::vocab::ItemKindText &kind, float dx, float dy,
                                     float dz, bool locked) {
    CSR_RenderItem *item = FindWithMesh(id, kind);
    if (!item || locked)
        return;
    const D3DXVECTOR3 d(dx * kDegToRad, dy * kDegToRad, dz * kDegToRad);
    for (auto &obj : item->Mesh->Objects) {
        // The turn goes into the base as well as the current rotation. SetItemTransform rebuilds
        // the rotation from the base, so a turn added only to Placement would be lost at its next
        // call.
        obj->BasePlacement.Rotation += d;
        obj->Placement.Rotation += d;
    }
}

void CSR_CharacterRender::SetItemScale(int id, const sc::vocab::ItemKindText &kind, float sx, float sy,
                                       float sz) {
    CSR_RenderItem *item = FindWithMesh(id, kind);
    if (!item)
        return;
    const D3DXVECTOR3 scale(sx / 100.0f, sy / 100.0f, sz / 100.0f);
    for (auto &obj : item->Mesh->Objects) {
        // Setting the same scale again is not reported, so repeated calls leave the item's box as
        // it is.
        if (!(obj->Placement.Scale == scale))
            ItemBoxes.Touch(item); // the item's box changes with its scale
        obj->Placement.Scale = scale;
    }
}

// Reads DrawnPosition, which the setters above do not write, so a position just set need not show
// here yet. When the result is false, the output is untouched.
bool CSR_CharacterRender::GetItemPosition(int id, const sc::vocab::ItemKindText &kind,
                                          D3DXVECTOR3 *out) const {
    CSR_MeshObject *obj = FirstObject(FindItem(id, kind));
    if (!obj)
        return false;
    *out = obj->DrawnPosition;
    return true;
}

// Nothing tells the caller that no object was found: the output then keeps its old value, so it
// should be given one beforehand.
void CSR_CharacterRender::GetItemViewPosition(int id, const sc::vocab::ItemKindText &kind,
                                              D3DXVECTOR3 *out) const {
    CSR_MeshObject *obj = FirstObject(FindItem(id, kind));
    if (obj)
        *out = Mul(obj->NodePosition, CurrentView());
}

// Measures the first object only. Bounds from -10 to 30 with a scale of 0.5 and a key scale of 2
// give 40 * 0.5 * 2 = 40.
bool CSR_CharacterRender::GetItemSize(int id, const sc::vocab::ItemKindText &kind, D3DXVECTOR3 *out) const {
    CSR_MeshObject *obj = FirstObject(FindItem(id, kind));
    if (!obj)
        return false;
    const D3DXVECTOR3 extent = obj->BoundsMax - obj->BoundsMin;
    D3DXVECTOR3 size(std::fabs(extent.x) * obj->Placement.Scale.x,
                     std::fabs(extent.y) * obj->Placement.Scale.y,
                     std::fabs(extent.z) * obj->Placement.Scale.z);
    // Key 0 and negative keys add no scale. The index is checked against the array as well as
    // ObjKeyCount, because the count is a separate field and could be larger than the array.
    if (obj->CurrentObjKey > 0 && obj->CurrentObjKey < obj->ObjKeyCount &&
        static_cast<size_t>(obj->CurrentObjKey) < obj->ObjKeys.size()) {
        const D3DXVECTOR3 &ks = obj->ObjKeys[obj->CurrentObjKey].Scale;
        size = D3DXVECTOR3(size.x * ks.x, size.y * ks.y, size.z * ks.z);
    }
    *out = size;
    return true;
}

// Returns the stored screen position without projecting anything; -100000 in both values stands
// for an item that was not found.
void CSR_CharacterRender::GetItemScreenPos(int id, const sc::vocab::ItemKindText &kind, int *x,
                                           int *y) const {
    CSR_RenderItem *item = FindItem(id, kind);
    *x = item ? item->ScreenX : -100000;
    *y = item ? item->ScreenY : -100000;
}

bool CSR_CharacterRender::GetItemScreenExtent(int id, const sc::vocab::ItemKindText &kind, int *width,
                                              int *height) const {
    CSR_MeshObject *obj = FirstObject(FindItem(id, kind));
    if (!obj)
        return false;
    const D3DXMATRIX v = CurrentView();
    ScreenExtent(*obj, v, derived_.InverseOf(v), width, height);
    return true;
}

bool CSR_CharacterRender::HasItemObjects(int id, const sc::vocab::ItemKindText &kind) const {
    return FirstObject(FindItem(id, kind)) != nullptr;
}

// Gives the pixel distance between two projected points that differ by the scroll alone. The
// object's bounds play no part, and with no scroll the points coincide and the result is 0 by 0.
// The matrix inv must be the inverse of v.
void CSR_CharacterRender::ScreenExtent(const CSR_MeshObject &first, const D3DXMATRIX &v,
                                       const D3DXMATRIX &inv, int *width, int *height) const {
    const CSR_MeshObject *obj = &first;
    const D3DXVECTOR3 a = Mul(obj->NodePosition, ViewMatrix);
    const float z = a.z + obj->Placement.Position.z;
    // The points are worked out in view space, but the projection below applies the view again, so
    // they are first taken back through its inverse.
    const D3DXVECTOR3 c = Mul(D3DXVECTOR3(a.x, a.y, z), inv);
    const D3DXVECTOR3 d = Mul(D3DXVECTOR3(a.x - SpaceScrollX, a.y - SpaceScrollY, z), inv);
    int cx = 0, cy = 0, dx = 0, dy = 0;
    // Both points with one fetch of the device's matrices, combined as ProjectToScreen's
    // projection combines them.
    if (Device) {
        D3DVIEWPORT9 viewport;
        D3DXMATRIX proj, world;
        Device->GetViewport(&viewport);
        Device->GetTransform(D3DTS_PROJECTION, &proj);
        Device->GetTransform(D3DTS_WORLD, &world);
        // Has to come before ProjectedBefore, which relies on the product number this call brings
        // up to date.
        const D3DXMATRIX &combined = derived_.CombinedOf(proj, v, world);
        int points[4];
        if (!derived_.ProjectedBefore(viewport, c, d, points)) {
            D3DXVECTOR3 s;
            // The product already contains projection and view, so it is passed in the place of
            // the world matrix and the other two are null, which D3DXVec3Project skips.
            D3DXVec3Project(&s, &c, &viewport, nullptr, nullptr, &combined);
            points[0] = Trunc(s.x);
            points[1] = Trunc(s.y);
            D3DXVec3Project(&s, &d, &viewport, nullptr, nullptr, &combined);
            points[2] = Trunc(s.x);
            points[3] = Trunc(s.y);
            derived_.KeepProjected(viewport, c, d, points);
        }
        cx = points[0];
        cy = points[1];
        dx = points[2];
        dy = points[3];
    }
    *width = dx - cx;
    *height = -(dy - cy);
}

// Projects two points of equal depth, one at y = 0 and one at half the scaled node height, and
// returns their distance in pixels. Screen y grows downward, so a second point that lands higher
// gives a negative number. Without a device the result is 0.
void CSR_CharacterRender::GetItemScreenTop(int id, const sc::vocab::ItemKindText &kind, float *top) const {
    CSR_MeshObject *obj = FirstObject(FindItem(id, kind));
    if (!obj)
        return;
    const D3DXMATRIX v = CurrentView();
    const D3DXVECTOR3 q = Mul(obj->NodePosition, Inverse(v));
    const float depth = (q.z - 100.0f) * obj->Placement.Scale.z;
    const float half = obj->Placement.Scale.z * obj->NodePosition.y * 0.5f;
    int ax, ay, bx, by;
    ProjectToScreen(D3DXVECTOR3(0.0f, 0.0f, depth), v, &ax, &ay);
    ProjectToScreen(D3DXVECTOR3(0.0f, half, depth), v, &bx, &by);
    *top = static_cast<float>(by - ay);
}

// Placement happens in view space: the node goes there through v, is moved, and comes back through
// inv, which must be the inverse of that same v. An ObjectMatrix, when present, is used in place
// of the plain shift by Placement.Position.
D3DXVECTOR3 CSR_CharacterRender::WorldPosition(const CSR_MeshObject &object, const D3DXMATRIX &v,
                                               const D3DXMATRIX &inv) {
    const D3DXVECTOR3 nv = Mul(object.NodePosition, v);
    if (object.ObjectMatrix)
        return Mul(Mul(nv, *object.ObjectMatrix), inv);
    return Mul(nv + object.Placement.Position, inv);
}

// The object must not be null; it is dereferenced without a test.
void CSR_CharacterRender::GetObjectWorldPosition(const CSR_MeshObject *object, D3DXVECTOR3 *out) const {
    const D3DXMATRIX v = CurrentView();
    *out = WorldPosition(*object, v, Inverse(v));
}

void CSR_CharacterRender::UpdateItemAnchor(int id, const sc::vocab::ItemKindText &kind) {
    CSR_RenderItem *item = FindItem(id, kind);
    if (!item)
        return;
    // The draw records the anchor of a drawn item; an item without objects has it at the origin.
    if (!FirstObject(item)) {
        item->EmitterAnchor = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        item->EmitterAnchorDrawn = false;
    }
}

void CSR_CharacterRender::UpdateItemCenter(int id) {
    const D3DXMATRIX v = CurrentView();
    // Records are chosen by id alone, so items of different kinds that share the id are all
    // updated.
    for (INT_PTR i : RecordsWithId(id)) {
        auto *item = static_cast<CSR_RenderItem *>(Items[i]);
        if (!item->Mesh || item->Mesh->Objects.empty())
            continue;
        D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
        for (auto &obj : item->Mesh->Objects)
            sum += obj->BoundsCentre;
        // A plain mean in which each object counts the same whatever its size. The test for empty
        // objects above keeps the divisor from being 0.
        sum /= static_cast<float>(item->Mesh->Objects.size());
        item->Mesh->Centre = Mul(sum, v);
    }
}

// Compares the point with a screen rectangle around each object and stops at the first hit. The
// rectangle is not the outline, so a click beside the shape but within the rectangle counts too.
bool CSR_CharacterRender::PickItem(const CSR_MeshData *mesh, POINT point) const {
    if (!mesh || !Device)
        return false;
    D3DVIEWPORT9 viewport;
    D3DXMATRIX proj, view, world;
    Device->GetViewport(&viewport);
    Device->GetTransform(D3DTS_PROJECTION, &proj);
    Device->GetTransform(D3DTS_VIEW, &view);
    Device->GetTransform(D3DTS_WORLD, &world);
    // The view is inverted once for every object (a click tests the items one after another
    // with the same view).
    const D3DXMATRIX &inv = derived_.InverseOf(view);
    // An item drawn on a map had the map matrix applied after its placed view: its screen
    // rectangle is projected the same way, so that a click on its pixels finds it.
    const D3DXMATRIX combined = mesh->DrawnMapMatrix ? world * view * *mesh->DrawnMapMatrix * proj
                                                     : derived_.CombinedOf(proj, view, world);
    for (auto &obj : mesh->Objects) {
        const D3DXVECTOR3 p = WorldPosition(*obj, view, inv);
        const D3DXVECTOR3 ext = obj->BoundsMax - obj->BoundsMin;
        const D3DXVECTOR3 e(ext.x * obj->Placement.Scale.x, ext.y * obj->Placement.Scale.y,
                            ext.z * obj->Placement.Scale.z);
        // The full extent is taken to either side of the position, so an object 20 wide at x = 100
        // is tested from 80 to 120.
        const D3DXVECTOR3 lo = p - e, hi = p + e;
        D3DXVECTOR3 slo, shi;
        D3DXVec3Project(&slo, &lo, &viewport, nullptr, nullptr, &combined);
        D3DXVec3Project(&shi, &hi, &viewport, nullptr, nullptr, &combined);
        // The y values are crossed because the higher point has the smaller screen y. PtInRect
        // needs left below right and top below bottom, and it leaves out the right and bottom
        // edges.
        RECT r{Trunc(slo.x), Trunc(shi.y), Trunc(shi.x), Trunc(slo.y)};
        if (PtInRect(&r, point))
            return true;
    }
    return false;
}

// Built from the drawn position, the bounds and the scale; rotation is not taken into account. The
// corners are in order only while no scale is negative.
void CSR_CharacterRender::ObjectBox(const CSR_MeshObject &o, D3DXVECTOR3 &lo, D3DXVECTOR3 &hi) {
    const D3DXVECTOR3 &s = o.Placement.Scale;
    lo = o.DrawnPosition + D3DXVECTOR3(s.x * o.BoundsMin.x, s.y * o.BoundsMin.y, s.z * o.BoundsMin.z);
    hi = o.DrawnPosition + D3DXVECTOR3(s.x * o.BoundsMax.x, s.y * o.BoundsMax.y, s.z * o.BoundsMax.z);
}

void CSR_CharacterRender::NearItemIds(const CSR_RenderItem *mover, const sc::vocab::ItemKindText &kind,
                                      std::vector<int> &ids) {
    CSR_ItemBoxGrid::Box box;
    // A null mover is handed on as a null mesh instead of being dereferenced.
    const CSR_ItemBoxGrid::Extent extent = CSR_ItemBoxGrid::MeshBox(mover ? mover->Mesh : nullptr, box);
    ItemBoxes.Query(Items, extent, box, kind, ids);
}

bool CSR_CharacterRender::ItemsOverlap(const CSR_MeshData *a, const CSR_MeshData *b) {
    if (!a || !b)
        return false;
    auto box = ObjectBox;
    // Both ends are included, so boxes that only touch count as overlapping: 0 to 10 and 10 to 15
    // meet at 10.
    auto within = [](float v, float lo, float hi) { return v >= lo && v <= hi; };
    for (auto &oa : a->Objects) {
        D3DXVECTOR3 alo, ahi;
        box(*oa, alo, ahi);
        for (auto &ob : b->Objects) {
            D3DXVECTOR3 blo, bhi;
            box(*ob, blo, bhi);
            // On each axis one end of b's range must lie inside a's range.
            if ((within(blo.x, alo.x, ahi.x) || within(bhi.x, alo.x, ahi.x)) &&
                (within(blo.y, alo.y, ahi.y) || within(bhi.y, alo.y, ahi.y)) &&
                (within(blo.z, alo.z, ahi.z) || within(bhi.z, alo.z, ahi.z)))
                return true;
        }
    }
    return false;
}

// Uses the caller's view with the device's own projection, world and viewport. Without a device
// the result is (0, 0), which cannot be told from a real point there.
void CSR_CharacterRender::ProjectToScreen(const D3DXVECTOR3 &point, const D3DXMATRIX &view, int *x,
                                          int *y) const {
    *x = 0;
    *y = 0;
    if (!Device)
        return;
    D3DVIEWPORT9 viewport;
    D3DXMATRIX proj, world;
    Device->GetViewport(&viewport);
    Device->GetTransform(D3DTS_PROJECTION, &proj);
    Device->GetTransform(D3DTS_WORLD, &world);
    D3DXVECTOR3 s;
    D3DXVec3Project(&s, &point, &viewport, &proj, &view, &world);
    *x = Trunc(s.x);
    *y = Trunc(s.y);
}

// Takes the view from the device and keeps only the low 16 bits of each coordinate, so a projected
// x of -5 becomes 65531.
void ProjectPointToScreen(IDirect3DDevice9 *device, const D3DXVECTOR3 &point, int *x, int *y) {
    *x = 0;
    *y = 0;
    if (!device)
        return;
    D3DVIEWPORT9 viewport;
    D3DXMATRIX proj, view, world;
    device->GetViewport(&viewport);
    device->GetTransform(D3DTS_PROJECTION, &proj);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_WORLD, &world);
    D3DXVECTOR3 s;
    D3DXVec3Project(&s, &point, &viewport, &proj, &view, &world);
    *x = static_cast<int>(static_cast<uint16_t>(Trunc(s.x)));
    *y = static_cast<int>(static_cast<uint16_t>(Trunc(s.y)));
    // Negative view depth is shown by the sign: 300 becomes -300. The values were 0 to 65535 until
    // here, so a minus sign can come only from this step, and a coordinate of 0 does not show it.
    if (Mul(point, view).z < 0.0f) {
        *x = -*x;
        *y = -*y;
    }
}
