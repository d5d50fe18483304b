// The D3DX math functions on vectors, matrices, quaternions, planes and colours.
#include "d3dx/d3dx9math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Vectors are rows multiplied from the left (see Transform4), so Mul(a, b) applies a first and
// then b, and chains read left to right in the order the steps happen. The product is built in a
// local and returned by value, which lets callers assign it over one of its own inputs.
D3DXMATRIX Mul(const D3DXMATRIX &a, const D3DXMATRIX &b) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// (x, y, z, w) x M.
void Transform4(float out[4], float x, float y, float z, float w, const D3DXMATRIX &m) {
    // Row 3 of the matrix holds the translation and is weighted by w: callers pass w = 1 for
    // points, which move, and w = 0 for directions, which don't. The inputs arrive by value, but
    // out must not overlap m, because m is still read after the first element is written.
    for (int j = 0; j < 4; ++j)
        out[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + w * m.m[3][j];
}

D3DXMATRIX Translate(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

} // namespace

// ---- Matrix members

D3DXMATRIX &D3DXMATRIX::operator*=(const D3DXMATRIX &mat) {
    // Mul finishes its result before the assignment, so m *= m squares the matrix correctly.
    return *this = Mul(*this, mat);
}
D3DXMATRIX &D3DXMATRIX::operator+=(const D3DXMATRIX &mat) {
    // The sixteen elements are walked as one flat array starting at _11, which relies on them
    // lying contiguously in row order. The other element-wise operators do the same.
    for (int i = 0; i < 16; ++i)
        (&_11)[i] += (&mat._11)[i];
    return *this;
}
D3DXMATRIX &D3DXMATRIX::operator-=(const D3DXMATRIX &mat) {
    for (int i = 0; i < 16; ++i)
        (&_11)[i] -= (&mat._11)[i];
    return *this;
}
D3DXMATRIX &D3DXMATRIX::operator*=(float f) {
    for (int i = 0; i < 16; ++i)
        (&_11)[i] *= f;
    return *this;
}
D3DXMATRIX &D3DXMATRIX::operator/=(float f) {
    // One reciprocal is taken and multiplied through, so the last bit can differ from dividing
    // each element. f must not be zero.
    return *this *= 1.0f / f;
}
D3DXMATRIX D3DXMATRIX::operator-() const {
    return *this * -1.0f;
}
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX &mat) const {
    return Mul(*this, mat);
}
D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX &mat) const {
    D3DXMATRIX r = *this;
    return r += mat;
}
D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX &mat) const {
    D3DXMATRIX r = *this;
    return r -= mat;
}
D3DXMATRIX D3DXMATRIX::operator*(float f) const {
    D3DXMATRIX r = *this;
    return r *= f;
}
D3DXMATRIX D3DXMATRIX::operator/(float f) const {
    D3DXMATRIX r = *this;
    return r *= 1.0f / f;
}
// Exact comparison without a tolerance: matrices that reach the same transform by different
// arithmetic usually differ, 0 equals -0, and a matrix holding a NaN is unequal even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX &mat) const {
    for (int i = 0; i < 16; ++i)
        if ((&_11)[i] != (&mat._11)[i])
            return false;
    return true;
}

D3DXQUATERNION &D3DXQUATERNION::operator*=(const D3DXQUATERNION &q) {
    // Output and first operand are the same object here, which works because
    // D3DXQuaternionMultiply collects its result in a local first. In rotation terms q is applied
    // after the current rotation.
    D3DXQuaternionMultiply(this, this, &q);
    return *this;
}
D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION &q) const {
    D3DXQUATERNION r;
    D3DXQuaternionMultiply(&r, this, &q);
    return r;
}

// ---- 2D vectors

D3DXVECTOR2 *D3DXVec2Add(D3DXVECTOR2 *o, const D3DXVECTOR2 *a, const D3DXVECTOR2 *b) {
    *o = *a + *b;
    return o;
}
D3DXVECTOR2 *D3DXVec2Subtract(D3DXVECTOR2 *o, const D3DXVECTOR2 *a, const D3DXVECTOR2 *b) {
    *o = *a - *b;
    return o;
}
// Works per component, so the result can be a point that is neither input: (1, 5) and (3, 2) give
// (1, 2). Folding this and D3DXVec2Maximize over a set of points yields its bounding box.
D3DXVECTOR2 *D3DXVec2Minimize(D3DXVECTOR2 *o, const D3DXVECTOR2 *a, const D3DXVECTOR2 *b) {
    *o = {std::min(a->x, b->x), std::min(a->y, b->y)};
    return o;
}
D3DXVECTOR2 *D3DXVec2Maximize(D3DXVECTOR2 *o, const D3DXVECTOR2 *a, const D3DXVECTOR2 *b) {
    *o = {std::max(a->x, b->x), std::max(a->y, b->y)};
    return o;
}
D3DXVECTOR2 *D3DXVec2Scale(D3DXVECTOR2 *o, const D3DXVECTOR2 *v, float s) {
    *o = *v * s;
    return o;
}
// s is not clamped: 0 gives a, 1 gives b up to rounding, and values outside 0 to 1 extrapolate
// along the same line.
D3DXVECTOR2 *D3DXVec2Lerp(D3DXVECTOR2 *o, const D3DXVECTOR2 *a, const D3DXVECTOR2 *b, float s) {
    *o = *a + (*b - *a) * s;
    return o;
}
// A zero vector comes back as zero rather than dividing by its length, so callers can't assume a
// result of length 1. The length is taken before the write, so o may be v.
D3DXVECTOR2 *D3DXVec2Normalize(D3DXVECTOR2 *o, const D3DXVECTOR2 *v) {
    float len = D3DXVec2Length(v);
    *o = len > 0.0f ? *v / len : D3DXVECTOR2(0.0f, 0.0f);
    return o;
}
// The 2D point is treated as (x, y, 0, 1), so it picks up the translation. All four components are
// returned without dividing by w.
D3DXVECTOR4 *D3DXVec2Transform(D3DXVECTOR4 *o, const D3DXVECTOR2 *v, const D3DXMATRIX *m) {
    float r[4];
    Transform4(r, v->x, v->y, 0.0f, 1.0f, *m);
    *o = D3DXVECTOR4(r);
    return o;
}
// Like D3DXVec2Transform, but projected back by dividing by w. For an affine matrix w is 1 and the
// division changes nothing; with a projection the point must not land on w = 0.
D3DXVECTOR2 *D3DXVec2TransformCoord(D3DXVECTOR2 *o, const D3DXVECTOR2 *v, const D3DXMATRIX *m) {
    float r[4];
    Transform4(r, v->x, v->y, 0.0f, 1.0f, *m);
    *o = {r[0] / r[3], r[1] / r[3]};
    return o;
}
// With w = 0 the translation row drops out and no division follows. The result is not
// renormalised, so scaling in the matrix changes its length.
D3DXVECTOR2 *D3DXVec2TransformNormal(D3DXVECTOR2 *o, const D3DXVECTOR2 *v, const D3DXMATRIX *m) {
    float r[4];
    Transform4(r, v->x, v->y, 0.0f, 0.0f, *m);
    *o = {r[0], r[1]};
    return o;
}

// ---- 3D vectors

D3DXVECTOR3 *D3DXVec3Cross(D3DXVECTOR3 *o, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b) {
    *o = D3DXVECTOR3(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    return o;
}
D3DXVECTOR3 *D3DXVec3Add(D3DXVECTOR3 *o, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b) {
    *o = *a + *b;
    return o;
}
D3DXVECTOR3 *D3DXVec3Subtract(D3DXVECTOR3 *o, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b) {
    *o = *a - *b;
    return o;
}
D3DXVECTOR3 *D3DXVec3Minimize(D3DXVECTOR3 *o, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b) {
    *o = D3DXVECTOR3(std::min(a->x, b->x), std::min(a->y, b->y), std::min(a->z, b->z));
    return o;
}
D3DXVECTOR3 *D3DXVec3Maximize(D3DXVECTOR3 *o, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b) {
    *o = D3DXVECTOR3(std::max(a->x, b->x), std::max(a->y, b->y), std::max(a->z, b->z));
    return o;
}
D3DXVECTOR3 *D3DXVec3Scale(D3DXVECTOR3 *o, const D3DXVECTOR3 *v, float s) {
    *o = *v * s;
    return o;
}
D3DXVECTOR3 *D3DXVec3Lerp(D3DXVECTOR3 *o, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b, float s) {
    *o = *a + (*b - *a) * s;
    return o;
}
// Zero input gives zero output. D3DXMatrixLookAtLH, D3DXMatrixRotationAxis and D3DXPlaneFromPoints
// inherit this for degenerate axes, so they yield zero terms instead of NaNs.
D3DXVECTOR3 *D3DXVec3Normalize(D3DXVECTOR3 *o, const D3DXVECTOR3 *v) {
    float len = D3DXVec3Length(v);
    *o = len > 0.0f ? *v / len : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return o;
}
D3DXVECTOR3 *D3DXVec3Hermite(D3DXVECTOR3 *o, const D3DXVECTOR3 *v1, const D3DXVECTOR3 *t1,
                             const D3DXVECTOR3 *v2, const D3DXVECTOR3 *t2, float s) {
    float s2 = s * s, s3 = s2 * s;
    // Weights of the cubic: h1 and h3 belong to the end points, h2 and h4 to their tangents. At s
    // = 0 only h1 is 1 and the curve is at v1; at s = 1 only h3 is 1 and it is at v2. At s = 0.5
    // they are 0.5, 0.125, 0.5 and -0.125.
    float h1 = 2 * s3 - 3 * s2 + 1, h2 = s3 - 2 * s2 + s, h3 = -2 * s3 + 3 * s2, h4 = s3 - s2;
    *o = *v1 * h1 + *t1 * h2 + *v2 * h3 + *t2 * h4;
    return o;
}
// The curve runs from v1 at s = 0 to v2 at s = 1; v0 and v3 just shape its tangents there.
// Neighbouring segments join smoothly when the four points slide along by one. At s = 0.5 the
// weights are -1/16, 9/16, 9/16 and -1/16.
D3DXVECTOR3 *D3DXVec3CatmullRom(D3DXVECTOR3 *o, const D3DXVECTOR3 *v0, const D3DXVECTOR3 *v1,
                                const D3DXVECTOR3 *v2, const D3DXVECTOR3 *v3, float s) {
    float s2 = s * s, s3 = s2 * s;
    *o = (*v1 * 2.0f + (*v2 - *v0) * s + (*v0 * 2.0f - *v1 * 5.0f + *v2 * 4.0f - *v3) * s2 +
          (*v1 * 3.0f - *v0 - *v2 * 3.0f + *v3) * s3) *
         0.5f;
    return o;
}
// The weights are 1 - f - g for v1, f for v2 and g for v3. The point lies in the triangle when f
// and g are not negative and f + g is at most 1; nothing is clamped, so other values give points
// elsewhere in its plane.
D3DXVECTOR3 *D3DXVec3BaryCentric(D3DXVECTOR3 *o, const D3DXVECTOR3 *v1, const D3DXVECTOR3 *v2,
                                 const D3DXVECTOR3 *v3, float f, float g) {
    *o = *v1 + (*v2 - *v1) * f + (*v3 - *v1) * g;
    return o;
}
D3DXVECTOR4 *D3DXVec3Transform(D3DXVECTOR4 *o, const D3DXVECTOR3 *v, const D3DXMATRIX *m) {
    float r[4];
    Transform4(r, v->x, v->y, v->z, 1.0f, *m);
    *o = D3DXVECTOR4(r);
    return o;
}
// Treats v as a point (w = 1) and divides by the resulting w, which must not be zero.
// D3DXVec3Project and D3DXVec3Unproject depend on this division for perspective. The result is
// gathered in r first, so o may be v.
D3DXVECTOR3 *D3DXVec3TransformCoord(D3DXVECTOR3 *o, const D3DXVECTOR3 *v, const D3DXMATRIX *m) {
    float r[4];
    Transform4(r, v->x, v->y, v->z, 1.0f, *m);
    *o = D3DXVECTOR3(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    return o;
}
// Rotates and scales a direction without translating it. For surface normals under non-uniform
// scaling the caller has to pass the inverse transpose, or they stop being perpendicular to the
// surface; the length is left as it comes out.
D3DXVECTOR3 *D3DXVec3TransformNormal(D3DXVECTOR3 *o, const D3DXVECTOR3 *v, const D3DXMATRIX *m) {
    float r[4];
    Transform4(r, v->x, v->y, v->z, 0.0f, *m);
    *o = D3DXVECTOR3(r[0], r[1], r[2]);
    return o;
}

// Multiplies in the order world, view, projection, which takes a row vector from model space to
// clip space. A null matrix is skipped and so counts as identity; with all three null the result
// is identity.
static D3DXMATRIX Combined(const D3DXMATRIX *projection, const D3DXMATRIX *view, const D3DXMATRIX *world) {
    D3DXMATRIX m = Identity();
    if (world)
        m = *world;
    if (view)
        m = Mul(m, *view);
    if (projection)
        m = Mul(m, *projection);
    return m;
}

D3DXVECTOR3 *D3DXVec3Project(D3DXVECTOR3 *o, const D3DXVECTOR3 *v, const D3DVIEWPORT9 *vp,
                             const D3DXMATRIX *projection, const D3DXMATRIX *view, const D3DXMATRIX *world) {
    D3DXMATRIX m = Combined(projection, view, world);
    D3DXVECTOR3 c;
    D3DXVec3TransformCoord(&c, v, &m);
    // Without a viewport the result stays in normalised device coordinates, x and y from -1 to 1
    // across the view.
    if (vp) {
        // Y is flipped because screen rows grow downwards. In an 800 x 600 viewport at the origin,
        // (0, 0) goes to (400, 300) and the top right corner (1, 1) goes to (800, 0).
        c.x = vp->X + (1.0f + c.x) * vp->Width * 0.5f;
        c.y = vp->Y + (1.0f - c.y) * vp->Height * 0.5f;
        c.z = vp->MinZ + c.z * (vp->MaxZ - vp->MinZ);
    }
    *o = c;
    return o;
}

D3DXVECTOR3 *D3DXVec3Unproject(D3DXVECTOR3 *o, const D3DXVECTOR3 *v, const D3DVIEWPORT9 *vp,
                               const D3DXMATRIX *projection, const D3DXMATRIX *view,
                               const D3DXMATRIX *world) {
    D3DXMATRIX m = Combined(projection, view, world);
    // A singular combined matrix can't be undone: the function returns null and leaves o
    // untouched, so the return value has to be checked.
    if (!D3DXMatrixInverse(&m, nullptr, &m))
        return nullptr;
    D3DXVECTOR3 c = *v;
    if (vp) {
        // Exact reverse of the viewport step in D3DXVec3Project: in an 800 x 600 viewport at the
        // origin, pixel (400, 300) gives 400 / 800 * 2 - 1 = 0 and 1 - 300 / 600 * 2 = 0. Width
        // and Height must not be zero.
        c.x = (c.x - vp->X) / vp->Width * 2.0f - 1.0f;
        c.y = 1.0f - (c.y - vp->Y) / vp->Height * 2.0f;
        float range = vp->MaxZ - vp->MinZ;
        // A viewport with MinZ equal to MaxZ flattens all depths to one value, so the original
        // can't be recovered and 0, the near plane, is used.
        c.z = range != 0.0f ? (c.z - vp->MinZ) / range : 0.0f;
    }
    // The inverse of a projection produces a w other than 1, so the division inside TransformCoord
    // is needed to get back to a real position.
    D3DXVec3TransformCoord(o, &c, &m);
    return o;
}

// ---- 4D vectors

D3DXVECTOR4 *D3DXVec4Add(D3DXVECTOR4 *o, const D3DXVECTOR4 *a, const D3DXVECTOR4 *b) {
    *o = *a + *b;
    return o;
}
D3DXVECTOR4 *D3DXVec4Subtract(D3DXVECTOR4 *o, const D3DXVECTOR4 *a, const D3DXVECTOR4 *b) {
    *o = *a - *b;
    return o;
}
D3DXVECTOR4 *D3DXVec4Minimize(D3DXVECTOR4 *o, const D3DXVECTOR4 *a, const D3DXVECTOR4 *b) {
    *o = {std::min(a->x, b->x), std::min(a->y, b->y), std::min(a->z, b->z), std::min(a->w, b->w)};
    return o;
}
D3DXVECTOR4 *D3DXVec4Maximize(D3DXVECTOR4 *o, const D3DXVECTOR4 *a, const D3DXVECTOR4 *b) {
    *o = {std::max(a->x, b->x), std::max(a->y, b->y), std::max(a->z, b->z), std::max(a->w, b->w)};
    return o;
}
D3DXVECTOR4 *D3DXVec4Scale(D3DXVECTOR4 *o, const D3DXVECTOR4 *v, float s) {
    *o = *v * s;
    return o;
}
D3DXVECTOR4 *D3DXVec4Lerp(D3DXVECTOR4 *o, const D3DXVECTOR4 *a, const D3DXVECTOR4 *b, float s) {
    *o = *a + (*b - *a) * s;
    return o;
}
// W counts towards the length like the other components, so this normalises a four-component
// vector; it is not a division by w. Zero input gives zero.
D3DXVECTOR4 *D3DXVec4Normalize(D3DXVECTOR4 *o, const D3DXVECTOR4 *v) {
    float len = D3DXVec4Length(v);
    *o = len > 0.0f ? *v / len : D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
    return o;
}
// Uses the caller's own w, so the same function serves points, directions and vectors already in
// clip space. No division is done.
D3DXVECTOR4 *D3DXVec4Transform(D3DXVECTOR4 *o, const D3DXVECTOR4 *v, const D3DXMATRIX *m) {
    float r[4];
    Transform4(r, v->x, v->y, v->z, v->w, *m);
    *o = D3DXVECTOR4(r);
    return o;
}

// ---- Matrices

D3DXMATRIX *D3DXMatrixIdentity(D3DXMATRIX *o) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            o->m[i][j] = i == j ? 1.0f : 0.0f;
    return o;
}

// Compares exactly, so a matrix that is identity apart from rounding, such as a rotation by a full
// turn, can report FALSE.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX *m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m->m[i][j] != (i == j ? 1.0f : 0.0f))
                return FALSE;
    return TRUE;
}

D3DXMATRIX *D3DXMatrixTranspose(D3DXMATRIX *o, const D3DXMATRIX *m) {
    // Transposing straight into o would overwrite elements still to be read when o and m are the
    // same matrix; the local copy prevents that.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m->m[j][i];
    *o = r;
    return o;
}

D3DXMATRIX *D3DXMatrixMultiply(D3DXMATRIX *o, const D3DXMATRIX *a, const D3DXMATRIX *b) {
    *o = Mul(*a, *b);
    return o;
}

// Gives the transpose of a x b, the layout wanted by shaders that take each output component as a
// dot product with one constant register.
D3DXMATRIX *D3DXMatrixMultiplyTranspose(D3DXMATRIX *o, const D3DXMATRIX *a, const D3DXMATRIX *b) {
    D3DXMATRIX r = Mul(*a, *b);
    return D3DXMatrixTranspose(o, &r);
}

D3DXMATRIX *D3DXMatrixScaling(D3DXMATRIX *o, float sx, float sy, float sz) {
    D3DXMatrixIdentity(o);
    o->_11 = sx;
    o->_22 = sy;
    o->_33 = sz;
    return o;
}

D3DXMATRIX *D3DXMatrixTranslation(D3DXMATRIX *o, float x, float y, float z) {
    D3DXMatrixIdentity(o);
    o->_41 = x;
    o->_42 = y;
    o->_43 = z;
    return o;
}

// Angles are in radians. With row vectors a positive angle turns +y towards +z: at 90 degrees (0,
// 1, 0) becomes row 2, which is (0, 0, 1).
D3DXMATRIX *D3DXMatrixRotationX(D3DXMATRIX *o, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    D3DXMatrixIdentity(o);
    o->_22 = c;
    o->_23 = s;
    o->_32 = -s;
    o->_33 = c;
    return o;
}

// The signs sit opposite to those of the X and Z rotations because the cycle runs z to x: at 90
// degrees (0, 0, 1) becomes (1, 0, 0), and (1, 0, 0) becomes (0, 0, -1).
D3DXMATRIX *D3DXMatrixRotationY(D3DXMATRIX *o, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    D3DXMatrixIdentity(o);
    o->_11 = c;
    o->_13 = -s;
    o->_31 = s;
    o->_33 = c;
    return o;
}

// A positive angle turns +x towards +y: at 90 degrees (1, 0, 0) becomes (0, 1, 0).
D3DXMATRIX *D3DXMatrixRotationZ(D3DXMATRIX *o, float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    D3DXMatrixIdentity(o);
    o->_11 = c;
    o->_12 = s;
    o->_21 = -s;
    o->_22 = c;
    return o;
}

D3DXMATRIX *D3DXMatrixRotationAxis(D3DXMATRIX *o, const D3DXVECTOR3 *axis, float angle) {
    D3DXVECTOR3 v;
    // The formula below holds for a unit axis, so axis may have any non-zero length. A zero axis
    // stays zero and leaves cos(angle) on the first three diagonal elements and zero beside them.
    D3DXVec3Normalize(&v, axis);
    float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
    D3DXMatrixIdentity(o);
    // Rodrigues' formula: t times the products of the axis components, plus cosine on the diagonal
    // and plus or minus sine off it. For the axis (0, 0, 1) it reduces to _11 = c, _12 = s, _21 =
    // -s, the same matrix as D3DXMatrixRotationZ.
    o->_11 = t * v.x * v.x + c;
    o->_12 = t * v.x * v.y + s * v.z;
    o->_13 = t * v.x * v.z - s * v.y;
    o->_21 = t * v.x * v.y - s * v.z;
    o->_22 = t * v.y * v.y + c;
    o->_23 = t * v.y * v.z + s * v.x;
    o->_31 = t * v.x * v.z + s * v.y;
    o->_32 = t * v.y * v.z - s * v.x;
    o->_33 = t * v.z * v.z + c;
    return o;
}

// Expects a unit quaternion; any other length brings scale or skew into the matrix. A quarter turn
// about z, (0, 0, 0.7071, 0.7071), gives _11 = 1 - 2 * 0.5 = 0 and _12 = 2 * 0.5 = 1, matching
// D3DXMatrixRotationZ.
D3DXMATRIX *D3DXMatrixRotationQuaternion(D3DXMATRIX *o, const D3DXQUATERNION *q) {
    float x = q->x, y = q->y, z = q->z, w = q->w;
    D3DXMatrixIdentity(o);
    o->_11 = 1.0f - 2.0f * (y * y + z * z);
    o->_12 = 2.0f * (x * y + z * w);
    o->_13 = 2.0f * (x * z - y * w);
    o->_21 = 2.0f * (x * y - z * w);
    o->_22 = 1.0f - 2.0f * (x * x + z * z);
    o->_23 = 2.0f * (y * z + x * w);
    o->_31 = 2.0f * (x * z + y * w);
    o->_32 = 2.0f * (y * z - x * w);
    o->_33 = 1.0f - 2.0f * (x * x + y * y);
    return o;
}

// Roll about z is applied first, then pitch about x, then yaw about y, although the parameters are
// listed in the reverse order. D3DXQuaternionRotationYawPitchRoll uses the same order, so both
// describe the same rotation.
D3DXMATRIX *D3DXMatrixRotationYawPitchRoll(D3DXMATRIX *o, float yaw, float pitch, float roll) {
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *o = Mul(Mul(z, x), y);
    return o;
}

// Builds the chain from left to right: move the scaling centre to the origin, turn into the
// scaling axes, scale, turn back, move back; then rotate about the rotation centre; then
// translate. Any null argument leaves its step out. The result is gathered in r and stored at the
// end.
D3DXMATRIX *D3DXMatrixTransformation(D3DXMATRIX *o, const D3DXVECTOR3 *scalingCenter,
                                     const D3DXQUATERNION *scalingRotation, const D3DXVECTOR3 *scaling,
                                     const D3DXVECTOR3 *rotationCenter, const D3DXQUATERNION *rotation,
                                     const D3DXVECTOR3 *translation) {
    D3DXVECTOR3 sc = scalingCenter ? *scalingCenter : D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 rc = rotationCenter ? *rotationCenter : D3DXVECTOR3(0, 0, 0);
    D3DXMATRIX r = Translate(-sc.x, -sc.y, -sc.z);
    D3DXMATRIX sr = Identity(), srInv = Identity();
    if (scalingRotation) {
        D3DXMatrixRotationQuaternion(&sr, scalingRotation);
        // The transpose of a rotation matrix is its inverse, which is cheaper than a general
        // inversion. It holds just when scalingRotation is a unit quaternion.
        D3DXMatrixTranspose(&srInv, &sr);
    }
    // Scaling happens between srInv and sr, so it acts along the rotated axes. Without a
    // scalingRotation both are identity and the scale runs along x, y and z.
    r = Mul(r, srInv);
    if (scaling) {
        D3DXMATRIX s;
        r = Mul(r, *D3DXMatrixScaling(&s, scaling->x, scaling->y, scaling->z));
    }
    r = Mul(Mul(r, sr), Translate(sc.x, sc.y, sc.z));
    r = Mul(r, Translate(-rc.x, -rc.y, -rc.z));
    if (rotation) {
        D3DXMATRIX q;
        r = Mul(r, *D3DXMatrixRotationQuaternion(&q, rotation));
    }
    // The rotation centre is a fixed point of the rotation. With centre (1, 0, 0) and a quarter
    // turn about z, (2, 0, 0) moves to (1, 0, 0), turns to (0, 1, 0) and moves back to (1, 1, 0).
    r = Mul(r, Translate(rc.x, rc.y, rc.z));
    if (translation)
        r = Mul(r, Translate(translation->x, translation->y, translation->z));
    *o = r;
    return o;
}

D3DXMATRIX *D3DXMatrixTransformation2D(D3DXMATRIX *o, const D3DXVECTOR2 *scalingCenter, float scalingRotation,
                                       const D3DXVECTOR2 *scaling, const D3DXVECTOR2 *rotationCenter,
                                       float rotation, const D3DXVECTOR2 *translation) {
    // Null arguments become neutral values: zero for centres and translation, one for scaling. The
    // z scale is one and both rotations are about z, so z passes through unchanged. Angles are in
    // radians.
    D3DXVECTOR3 sc(scalingCenter ? scalingCenter->x : 0, scalingCenter ? scalingCenter->y : 0, 0);
    D3DXVECTOR3 s(scaling ? scaling->x : 1, scaling ? scaling->y : 1, 1);
    D3DXVECTOR3 rc(rotationCenter ? rotationCenter->x : 0, rotationCenter ? rotationCenter->y : 0, 0);
    D3DXVECTOR3 t(translation ? translation->x : 0, translation ? translation->y : 0, 0);
    D3DXQUATERNION sr, r;
    D3DXVECTOR3 zAxis(0, 0, 1);
    D3DXQuaternionRotationAxis(&sr, &zAxis, scalingRotation);
    D3DXQuaternionRotationAxis(&r, &zAxis, rotation);
    return D3DXMatrixTransformation(o, &sc, &sr, &s, &rc, &r, &t);
}

D3DXMATRIX *D3DXMatrixAffineTransformation(D3DXMATRIX *o, float scaling, const D3DXVECTOR3 *rotationCenter,
                                           const D3DXQUATERNION *rotation, const D3DXVECTOR3 *translation) {
    // Uniform scaling is the same along all axes, so no scaling rotation is needed. With no
    // scaling centre the object scales about the origin, before it is rotated about
    // rotationCenter.
    D3DXVECTOR3 s(scaling, scaling, scaling);
    return D3DXMatrixTransformation(o, nullptr, nullptr, &s, rotationCenter, rotation, translation);
}

D3DXMATRIX *D3DXMatrixAffineTransformation2D(D3DXMATRIX *o, float scaling, const D3DXVECTOR2 *rotationCenter,
                                             float rotation, const D3DXVECTOR2 *translation) {
    D3DXVECTOR2 s(scaling, scaling);
    return D3DXMatrixTransformation2D(o, nullptr, 0.0f, &s, rotationCenter, rotation, translation);
}

HRESULT D3DXMatrixDecompose(D3DXVECTOR3 *pScale, D3DXQUATERNION *pRotation, D3DXVECTOR3 *pTranslation,
                            const D3DXMATRIX *m) {
    // With row vectors, row i is where the i-th axis ends up, so its length is the scale along
    // that axis. This assumes no shear; a sheared matrix would leave rows that are not
    // perpendicular.
    D3DXVECTOR3 rows[3] = {{m->_11, m->_12, m->_13}, {m->_21, m->_22, m->_23}, {m->_31, m->_32, m->_33}};
    D3DXVECTOR3 s(D3DXVec3Length(&rows[0]), D3DXVec3Length(&rows[1]), D3DXVec3Length(&rows[2]));
    // Translation is stored before the scale test, so it is delivered even when the function
    // fails. Scale and rotation are untouched on E_FAIL.
    if (pTranslation)
        *pTranslation = D3DXVECTOR3(m->_41, m->_42, m->_43);
    // An axis scaled to zero has lost its direction, so no rotation can be recovered, and the
    // divisions below would be by zero.
    if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f)
        return E_FAIL;
    // A mirrored basis is carried by a negative x scale so that the rotation stays proper.
    D3DXVECTOR3 cross;
    // The triple product of the rows is negative for a mirrored basis. A mirror along y also ends
    // up on x: diag(2, -3, 4) gives scale (-2, 3, 4) and a half turn about z, diag(-1, -1, 1),
    // which multiply back to the same matrix.
    D3DXVec3Cross(&cross, &rows[0], &rows[1]);
    if (D3DXVec3Dot(&cross, &rows[2]) < 0.0f)
        s.x = -s.x;
    if (pScale)
        *pScale = s;
    D3DXMATRIX r = Identity();
    for (int i = 0; i < 3; ++i) {
        float k = (&s.x)[i];
        r.m[i][0] = rows[i].x / k;
        r.m[i][1] = rows[i].y / k;
        r.m[i][2] = rows[i].z / k;
    }
    if (pRotation)
        D3DXQuaternionRotationMatrix(pRotation, &r);
    return S_OK;
}

// Shared by both handednesses; the callers differ in the direction they pass as z. The axes go
// into the columns because a view matrix is the inverse of the camera's placement, and the last
// row of negated dot products moves the eye to the origin. up must not be parallel to the view
// direction, or xaxis and yaxis become zero.
static D3DXMATRIX LookAt(const D3DXVECTOR3 &eye, const D3DXVECTOR3 &zaxisIn, const D3DXVECTOR3 &up) {
    D3DXVECTOR3 zaxis, xaxis, yaxis;
    D3DXVec3Normalize(&zaxis, &zaxisIn);
    D3DXVec3Cross(&xaxis, &up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    // zaxis and xaxis are already unit length and perpendicular, so yaxis needs no normalising. It
    // also straightens an up vector that was not perpendicular to the view.
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    return D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z, zaxis.z,
                      0, -D3DXVec3Dot(&xaxis, &eye), -D3DXVec3Dot(&yaxis, &eye), -D3DXVec3Dot(&zaxis, &eye),
                      1);
}

D3DXMATRIX *D3DXMatrixLookAtLH(D3DXMATRIX *o, const D3DXVECTOR3 *eye, const D3DXVECTOR3 *at,
                               const D3DXVECTOR3 *up) {
    *o = LookAt(*eye, *at - *eye, *up);
    return o;
}

// Passes the direction from target to eye as z, so the camera looks along -z.
D3DXMATRIX *D3DXMatrixLookAtRH(D3DXMATRIX *o, const D3DXVECTOR3 *eye, const D3DXVECTOR3 *at,
                               const D3DXVECTOR3 *up) {
    *o = LookAt(*eye, *eye - *at, *up);
    return o;
}

// The perspective builders start from zero, not identity, because _44 has to be 0: clip w must
// come from z alone.
static D3DXMATRIX Zero() {
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i)
        (&m._11)[i] = 0.0f;
    return m;
}

// w and h are the size of the view at the near plane. _34 copies z into w, so the later division
// shrinks distant points. Depth runs from 0 at zn to 1 at zf: with zn = 1 and zf = 2, _33 = 2 and
// _43 = -2, so z = 1 gives 0 / 1 and z = 2 gives 2 / 2.
D3DXMATRIX *D3DXMatrixPerspectiveLH(D3DXMATRIX *o, float w, float h, float zn, float zf) {
    *o = Zero();
    o->_11 = 2.0f * zn / w;
    o->_22 = 2.0f * zn / h;
    o->_33 = zf / (zf - zn);
    o->_34 = 1.0f;
    o->_43 = zn * zf / (zn - zf);
    return o;
}

// Visible points have negative z here, so _34 = -1 makes w positive, and _33 changes sign with it.
// z = -zn still gives depth 0 and z = -zf gives 1.
D3DXMATRIX *D3DXMatrixPerspectiveRH(D3DXMATRIX *o, float w, float h, float zn, float zf) {
    *o = Zero();
    o->_11 = 2.0f * zn / w;
    o->_22 = 2.0f * zn / h;
    o->_33 = zf / (zn - zf);
    o->_34 = -1.0f;
    o->_43 = zn * zf / (zn - zf);
    return o;
}

D3DXMATRIX *D3DXMatrixPerspectiveFovLH(D3DXMATRIX *o, float fovy, float aspect, float zn, float zf) {
    // fovy is the full vertical angle in radians; half of it reaches from the centre to the top
    // edge. At 90 degrees tan(45) is 1, so yScale is 1 and a point with y = z lands on the top
    // edge. aspect is width over height.
    float yScale = 1.0f / std::tan(fovy * 0.5f);
    *o = Zero();
    o->_11 = yScale / aspect;
    o->_22 = yScale;
    o->_33 = zf / (zf - zn);
    o->_34 = 1.0f;
    o->_43 = -zn * zf / (zf - zn);
    return o;
}

D3DXMATRIX *D3DXMatrixPerspectiveFovRH(D3DXMATRIX *o, float fovy, float aspect, float zn, float zf) {
    float yScale = 1.0f / std::tan(fovy * 0.5f);
    *o = Zero();
    o->_11 = yScale / aspect;
    o->_22 = yScale;
    o->_33 = zf / (zn - zf);
    o->_34 = -1.0f;
    o->_43 = zn * zf / (zn - zf);
    return o;
}

D3DXMATRIX *D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX *o, float l, float r, float b, float t, float zn,
                                             float zf) {
    *o = Zero();
    o->_11 = 2.0f * zn / (r - l);
    o->_22 = 2.0f * zn / (t - b);
    // Shifts x in proportion to z, which after the division by w is a constant offset that centres
    // an asymmetric view. At z = zn, x = l comes out at -1 and x = r at 1. When l = -r this is
    // zero and the matrix equals D3DXMatrixPerspectiveLH with w = r - l.
    o->_31 = (l + r) / (l - r);
    o->_32 = (t + b) / (b - t);
    o->_33 = zf / (zf - zn);
    o->_34 = 1.0f;
    o->_43 = zn * zf / (zn - zf);
    return o;
}

D3DXMATRIX *D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX *o, float l, float r, float b, float t, float zn,
                                             float zf) {
    *o = Zero();
    o->_11 = 2.0f * zn / (r - l);
    o->_22 = 2.0f * zn / (t - b);
    // The signs are the reverse of the left-handed version because the z multiplied by these terms
    // is negative.
    o->_31 = (l + r) / (r - l);
    o->_32 = (t + b) / (t - b);
    o->_33 = zf / (zn - zf);
    o->_34 = -1.0f;
    o->_43 = zn * zf / (zn - zf);
    return o;
}

// Keeps the identity's _44 = 1 and a zero _34, so w stays 1 and size does not depend on distance.
// Depth is linear, from 0 at zn to 1 at zf.
D3DXMATRIX *D3DXMatrixOrthoLH(D3DXMATRIX *o, float w, float h, float zn, float zf) {
    D3DXMatrixIdentity(o);
    o->_11 = 2.0f / w;
    o->_22 = 2.0f / h;
    o->_33 = 1.0f / (zf - zn);
    o->_43 = zn / (zn - zf);
    return o;
}

D3DXMATRIX *D3DXMatrixOrthoRH(D3DXMATRIX *o, float w, float h, float zn, float zf) {
    D3DXMatrixIdentity(o);
    o->_11 = 2.0f / w;
    o->_22 = 2.0f / h;
    o->_33 = 1.0f / (zn - zf);
    o->_43 = zn / (zn - zf);
    return o;
}

D3DXMATRIX *D3DXMatrixOrthoOffCenterLH(D3DXMATRIX *o, float l, float r, float b, float t, float zn,
                                       float zf) {
    D3DXMatrixIdentity(o);
    o->_11 = 2.0f / (r - l);
    o->_22 = 2.0f / (t - b);
    o->_33 = 1.0f / (zf - zn);
    // The offsets sit in the translation row, as there is no division by z. For pixel coordinates
    // with l = 0, r = 800, t = 0 and b = 600, x = 0 gives -1 and x = 800 gives 1, while y = 0
    // gives 1 and y = 600 gives -1.
    o->_41 = (l + r) / (l - r);
    o->_42 = (t + b) / (b - t);
    o->_43 = zn / (zn - zf);
    return o;
}

D3DXMATRIX *D3DXMatrixOrthoOffCenterRH(D3DXMATRIX *o, float l, float r, float b, float t, float zn,
                                       float zf) {
    // The offsets do not involve z, so the sign of the z scale is the sole difference between the
    // two versions.
    D3DXMatrixOrthoOffCenterLH(o, l, r, b, t, zn, zf);
    o->_33 = 1.0f / (zn - zf);
    return o;
}

// Flattens geometry onto the plane along rays from the light. light.w = 0 means a direction
// towards the light, 1 a point light. For the plane y = 0 and light (0, 1, 0, 0), dot is 1 and _22
// becomes 1 - 1 = 0, so (3, 5, 2) lands at (3, 0, 2). Points on the plane are merely scaled by
// dot, which the division by w removes.
D3DXMATRIX *D3DXMatrixShadow(D3DXMATRIX *o, const D3DXVECTOR4 *light, const D3DXPLANE *plane) {
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, plane);
    float dot = p.a * light->x + p.b * light->y + p.c * light->z + p.d * light->w;
    const float pl[4] = {p.a, p.b, p.c, p.d};
    const float l[4] = {light->x, light->y, light->z, light->w};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            o->m[i][j] = (i == j ? dot : 0.0f) - pl[i] * l[j];
    return o;
}

D3DXMATRIX *D3DXMatrixReflect(D3DXMATRIX *o, const D3DXPLANE *plane) {
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, plane);
    const float pl[4] = {p.a, p.b, p.c, p.d};
    // Subtracts twice the signed distance to the plane along its normal, which is why the plane is
    // normalised first. The fourth column is left as in the identity so w stays unchanged. For the
    // plane (0, 1, 0, -2), y = 5 is at distance 3 and becomes 5 - 6 = -1.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            o->m[i][j] = (i == j ? 1.0f : 0.0f) - (j < 3 ? 2.0f * pl[i] * pl[j] : 0.0f);
    return o;
}

// ---- Quaternions

D3DXQUATERNION *D3DXQuaternionIdentity(D3DXQUATERNION *o) {
    *o = {0.0f, 0.0f, 0.0f, 1.0f};
    return o;
}

BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION *q) {
    return q->x == 0.0f && q->y == 0.0f && q->z == 0.0f && q->w == 1.0f;
}

D3DXQUATERNION *D3DXQuaternionConjugate(D3DXQUATERNION *o, const D3DXQUATERNION *q) {
    *o = {-q->x, -q->y, -q->z, q->w};
    return o;
}

// Expects a unit quaternion. The axis is the vector part as stored, with length sin(angle / 2), so
// callers needing a unit axis must normalise it. Either output may be null.
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION *q, D3DXVECTOR3 *pAxis, float *pAngle) {
    if (pAxis)
        *pAxis = D3DXVECTOR3(q->x, q->y, q->z);
    // Rounding can push w slightly past 1, where acos returns NaN; the clamp prevents that. The
    // angle lies between 0 and 2 pi.
    if (pAngle)
        *pAngle = 2.0f * std::acos(std::clamp(q->w, -1.0f, 1.0f));
}

// Expects a pure rotation; scale has to be divided out first, as D3DXMatrixDecompose does. Each
// branch takes the root for a component known to be large and derives the others by dividing by
// it, so the divisor never gets close to zero.
D3DXQUATERNION *D3DXQuaternionRotationMatrix(D3DXQUATERNION *o, const D3DXMATRIX *m) {
    float trace = m->_11 + m->_22 + m->_33;
    D3DXQUATERNION q;
    if (trace > 0.0f) {
        float s = 2.0f * std::sqrt(trace + 1.0f); // 4w
        q.w = 0.25f * s;
        // In a rotation matrix _23 - _32 equals 4xw, so dividing by s = 4w leaves x. The other
        // branches use sums such as _12 + _21 = 4xy in the same way.
        q.x = (m->_23 - m->_32) / s;
        q.y = (m->_31 - m->_13) / s;
        q.z = (m->_12 - m->_21) / s;
    } else if (m->_11 >= m->_22 && m->_11 >= m->_33) {
        // Half turns end up in these branches, since w is 0 there. For a half turn about x,
        // diag(1, -1, -1), the trace is -1 and s = 2 * sqrt(4) = 4, giving x = 1 and the rest 0.
        float s = 2.0f * std::sqrt(1.0f + m->_11 - m->_22 - m->_33); // 4x
        q.x = 0.25f * s;
        q.y = (m->_12 + m->_21) / s;
        q.z = (m->_13 + m->_31) / s;
        q.w = (m->_23 - m->_32) / s;
    } else if (m->_22 >= m->_33) {
        float s = 2.0f * std::sqrt(1.0f + m->_22 - m->_11 - m->_33); // 4y
        q.x = (m->_12 + m->_21) / s;
        q.y = 0.25f * s;
        q.z = (m->_23 + m->_32) / s;
        q.w = (m->_31 - m->_13) / s;
    } else {
        float s = 2.0f * std::sqrt(1.0f + m->_33 - m->_11 - m->_22); // 4z
        q.x = (m->_13 + m->_31) / s;
        q.y = (m->_23 + m->_32) / s;
        q.z = 0.25f * s;
        q.w = (m->_12 - m->_21) / s;
    }
    *o = q;
    return o;
}

D3DXQUATERNION *D3DXQuaternionRotationAxis(D3DXQUATERNION *o, const D3DXVECTOR3 *axis, float angle) {
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    // A quaternion stores half the angle, because it acts on a vector from both sides. A quarter
    // turn about z is therefore (0, 0, sin 45, cos 45) = (0, 0, 0.7071, 0.7071).
    float s = std::sin(angle * 0.5f);
    *o = {v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f)};
    return o;
}

D3DXQUATERNION *D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION *o, float yaw, float pitch, float roll) {
    D3DXQUATERNION qz, qx, qy;
    D3DXVECTOR3 ax(1, 0, 0), ay(0, 1, 0), az(0, 0, 1);
    D3DXQuaternionRotationAxis(&qz, &az, roll);
    D3DXQuaternionRotationAxis(&qx, &ax, pitch);
    D3DXQuaternionRotationAxis(&qy, &ay, yaw);
    // Roll, then pitch, then yaw: D3DXQuaternionMultiply applies its first operand first. o holds
    // the intermediate product and is also an input of the second call.
    D3DXQuaternionMultiply(o, &qz, &qx);
    return D3DXQuaternionMultiply(o, o, &qy);
}

D3DXQUATERNION *D3DXQuaternionMultiply(D3DXQUATERNION *o, const D3DXQUATERNION *a, const D3DXQUATERNION *b) {
    // Hamilton product b * a.
    D3DXQUATERNION r;
    // The reversed product makes a the rotation applied first, so multiplying quaternions a, b
    // matches multiplying their matrices a, b. r is needed because o may be either operand.
    r.w = b->w * a->w - b->x * a->x - b->y * a->y - b->z * a->z;
    r.x = b->w * a->x + b->x * a->w + b->y * a->z - b->z * a->y;
    r.y = b->w * a->y - b->x * a->z + b->y * a->w + b->z * a->x;
    r.z = b->w * a->z + b->x * a->y - b->y * a->x + b->z * a->w;
    *o = r;
    return o;
}

D3DXQUATERNION *D3DXQuaternionNormalize(D3DXQUATERNION *o, const D3DXQUATERNION *q) {
    float len = D3DXQuaternionLength(q);
    *o = len > 0.0f ? *q / len : D3DXQUATERNION(0.0f, 0.0f, 0.0f, 0.0f);
    return o;
}

// The conjugate divided by the squared length; for a unit quaternion that is simply the conjugate.
// Zero has no inverse and gives zero.
D3DXQUATERNION *D3DXQuaternionInverse(D3DXQUATERNION *o, const D3DXQUATERNION *q) {
    float lsq = D3DXQuaternionLengthSq(q);
    D3DXQUATERNION c;
    D3DXQuaternionConjugate(&c, q);
    *o = lsq > 0.0f ? c / lsq : D3DXQUATERNION(0.0f, 0.0f, 0.0f, 0.0f);
    return o;
}

// For a unit quaternion, returns the axis times half the angle, with w = 0. The clamp keeps acos
// defined when rounding pushes w out of range.
D3DXQUATERNION *D3DXQuaternionLn(D3DXQUATERNION *o, const D3DXQUATERNION *q) {
    float w = std::clamp(q->w, -1.0f, 1.0f);
    float theta = std::acos(w), s = std::sin(theta);
    // As the rotation shrinks to nothing, theta and its sine go to zero together and their ratio
    // tends to 1, so 1 replaces a division by almost zero.
    float k = s > 1e-6f ? theta / s : 1.0f;
    *o = {q->x * k, q->y * k, q->z * k, 0.0f};
    return o;
}

// Reverses D3DXQuaternionLn: the length of the vector part is half the angle. The input's w is
// ignored, and a zero vector part gives the identity.
D3DXQUATERNION *D3DXQuaternionExp(D3DXQUATERNION *o, const D3DXQUATERNION *q) {
    float theta = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z);
    float k = theta > 1e-6f ? std::sin(theta) / theta : 1.0f;
    *o = {q->x * k, q->y * k, q->z * k, std::cos(theta)};
    return o;
}

D3DXQUATERNION *D3DXQuaternionSlerp(D3DXQUATERNION *o, const D3DXQUATERNION *a, const D3DXQUATERNION *b,
                                    float t) {
    float dot = D3DXQuaternionDot(a, b);
    float sign = 1.0f;
    // q and -q are the same rotation, but on opposite sides of the sphere. Flipping b when the dot
    // product is negative takes the shorter way round; at t = 1 the result is then -b, which is
    // still the same rotation.
    if (dot < 0.0f) {
        dot = -dot;
        sign = -1.0f;
    }
    float s0, s1;
    // For nearly equal rotations sinTheta approaches zero, so the weights fall back to plain
    // linear ones, which differ negligibly over so small an arc.
    if (1.0f - dot > 1e-6f) {
        float theta = std::acos(std::min(dot, 1.0f));
        float sinTheta = std::sin(theta);
        s0 = std::sin((1.0f - t) * theta) / sinTheta;
        s1 = std::sin(t * theta) / sinTheta;
    } else {
        s0 = 1.0f - t;
        s1 = t;
    }
    *o = *a * s0 + *b * (sign * s1);
    return o;
}

// ---- Planes

D3DXPLANE *D3DXPlaneScale(D3DXPLANE *o, const D3DXPLANE *p, float s) {
    *o = *p * s;
    return o;
}

D3DXPLANE *D3DXPlaneNormalize(D3DXPLANE *o, const D3DXPLANE *p) {
    // The length covers the normal alone, but d is divided too, so the plane stays where it is and
    // d becomes a true distance. (0, 2, 0, -6) becomes (0, 1, 0, -3), still the plane y = 3. A
    // zero normal gives a zero plane.
    float len = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    *o = len > 0.0f ? *p / len : D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f);
    return o;
}

// The normal is stored as given, so the plane is normalised just when the normal is. d is chosen
// so that the point itself evaluates to zero.
D3DXPLANE *D3DXPlaneFromPointNormal(D3DXPLANE *o, const D3DXVECTOR3 *point, const D3DXVECTOR3 *normal) {
    *o = {normal->x, normal->y, normal->z, -D3DXVec3Dot(point, normal)};
    return o;
}

D3DXPLANE *D3DXPlaneFromPoints(D3DXPLANE *o, const D3DXVECTOR3 *p1, const D3DXVECTOR3 *p2,
                               const D3DXVECTOR3 *p3) {
    D3DXVECTOR3 e1 = *p2 - *p1, e2 = *p3 - *p1, n;
    // The winding of the points decides which side the normal faces: (0, 0, 0), (1, 0, 0), (0, 1,
    // 0) give (0, 0, 1). Points on one line have no normal and give a zero plane.
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    return D3DXPlaneFromPointNormal(o, p1, &n);
}

D3DXVECTOR3 *D3DXPlaneIntersectLine(D3DXVECTOR3 *o, const D3DXPLANE *p, const D3DXVECTOR3 *v1,
                                    const D3DXVECTOR3 *v2) {
    D3DXVECTOR3 dir = *v2 - *v1;
    float denom = D3DXPlaneDotNormal(p, &dir);
    // The line runs parallel to the plane or v1 equals v2: null is returned and o is not written.
    if (denom == 0.0f)
        return nullptr;
    // t is not limited to 0 to 1, so the hit may lie beyond v1 or v2 on the infinite line. For the
    // plane y = 3 with v1 at y = 1 and v2 at y = 2, t = 2 / 1 = 2 and the hit is at y = 3.
    float t = -D3DXPlaneDotCoord(p, v1) / denom;
    *o = *v1 + dir * t;
    return o;
}

// Multiplies the plane as a plain four-component row. To carry a plane along with points
// transformed by a matrix, pass the inverse transpose of that matrix, which keeps points on the
// plane evaluating to zero. The result is not renormalised.
D3DXPLANE *D3DXPlaneTransform(D3DXPLANE *o, const D3DXPLANE *p, const D3DXMATRIX *m) {
    float r[4];
    Transform4(r, p->a, p->b, p->c, p->d, *m);
    *o = D3DXPLANE(r);
    return o;
}

// ---- Colours

D3DXCOLOR *D3DXColorNegative(D3DXCOLOR *o, const D3DXCOLOR *c) {
    *o = {1.0f - c->r, 1.0f - c->g, 1.0f - c->b, c->a};
    return o;
}
D3DXCOLOR *D3DXColorAdd(D3DXCOLOR *o, const D3DXCOLOR *a, const D3DXCOLOR *b) {
    *o = *a + *b;
    return o;
}
D3DXCOLOR *D3DXColorSubtract(D3DXCOLOR *o, const D3DXCOLOR *a, const D3DXCOLOR *b) {
    *o = *a - *b;
    return o;
}
D3DXCOLOR *D3DXColorScale(D3DXCOLOR *o, const D3DXCOLOR *c, float s) {
    *o = *c * s;
    return o;
}
// Alpha is multiplied as well, so modulating by a half-transparent white halves alpha and leaves
// the colour alone.
D3DXCOLOR *D3DXColorModulate(D3DXCOLOR *o, const D3DXCOLOR *a, const D3DXCOLOR *b) {
    *o = {a->r * b->r, a->g * b->g, a->b * b->b, a->a * b->a};
    return o;
}
D3DXCOLOR *D3DXColorLerp(D3DXCOLOR *o, const D3DXCOLOR *a, const D3DXCOLOR *b, float s) {
    *o = *a + (*b - *a) * s;
    return o;
}
D3DXCOLOR *D3DXColorAdjustSaturation(D3DXCOLOR *o, const D3DXCOLOR *c, float s) {
    // The luminance weights add up to 1, so a grey input equals its own luminance and stays the
    // same for any s. s = 0 gives grey, 1 the original colour, and larger values push channels
    // further apart, possibly outside 0 to 1. Alpha is kept.
    float grey = c->r * 0.2125f + c->g * 0.7154f + c->b * 0.0721f;
    *o = {grey + s * (c->r - grey), grey + s * (c->g - grey), grey + s * (c->b - grey), c->a};
    return o;
}
// Scales each channel's distance from mid-grey: with s = 2, 0.75 becomes 1.0 and 0.9 becomes 1.3,
// as results are not clamped. s = 0 gives mid-grey, and alpha is kept.
D3DXCOLOR *D3DXColorAdjustContrast(D3DXCOLOR *o, const D3DXCOLOR *c, float s) {
    *o = {0.5f + s * (c->r - 0.5f), 0.5f + s * (c->g - 0.5f), 0.5f + s * (c->b - 0.5f), c->a};
    return o;
}
