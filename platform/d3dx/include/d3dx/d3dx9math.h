// Vector, matrix, quaternion, plane and colour math with the row-vector, left-handed conventions of
// the device: points transform as p x M, matrices compose left to right, angles are radians.
// Every function writes its result through pOut and returns pOut (or null where noted), so calls nest.
#pragma once

#include "d3d9/d3d9types.h"

#include <cmath>

// Value types for 2D, 3D and 4D vectors, matrices, quaternions, planes and colours, plus the
// functions that work on them. A type here is a plain run of floats: small componentwise operators
// are inline, while products, inverses and matrix builders are only declared. The float pointer
// conversions expose that run directly, so a value can be indexed or handed to code that expects
// raw floats, and the order of the data members is therefore part of the interface. Typical use
// builds matrices, multiplies them in the order they should act, then pushes points or directions
// through the result. Nothing here keeps state between calls.
#define D3DX_PI ((float)3.141592654f)
#define D3DX_1BYPI ((float)0.318309886f)
// Both factors are float, so an integer argument is converted before the multiplication and loses
// no fraction: D3DXToRadian(90) is 90 * 0.0174533, about 1.5708. The argument is parenthesised and
// evaluated once, so an expression such as a + b works.
#define D3DXToRadian(degree) ((degree) * (D3DX_PI / 180.0f))
#define D3DXToDegree(radian) ((radian) * (180.0f / D3DX_PI))

struct D3DXMATRIX;

// Two adjacent floats and nothing else. A virtual function, or a member placed before or between x
// and y, would break the pointer conversions below.
struct D3DXVECTOR2 {
    float x, y;

    // Being defaulted, this leaves x and y uninitialised in a plain local declaration such as
    // D3DXVECTOR2 v; whereas D3DXVECTOR2() or empty braces give zeros. The other types here that
    // declare such a constructor behave the same way.
    D3DXVECTOR2() = default;
    // Reads f[0] and f[1] straight away, so f must point to at least two floats. It is not
    // explicit, so a float pointer passed where a vector is expected converts without a cast.
    D3DXVECTOR2(const float *f) : x(f[0]), y(f[1]) {}
    D3DXVECTOR2(float fx, float fy) : x(fx), y(fy) {}

    // Gives v[i] through ordinary pointer indexing, so v[1] is y. The index is not checked, and
    // the pointer refers to this object, not to a copy, so it must not outlive it.
    operator float *() { return &x; }
    operator const float *() const { return &x; }

    D3DXVECTOR2 &operator+=(const D3DXVECTOR2 &v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    D3DXVECTOR2 &operator-=(const D3DXVECTOR2 &v) {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    D3DXVECTOR2 &operator*=(float f) {
        x *= f;
        y *= f;
        return *this;
    }
    D3DXVECTOR2 &operator/=(float f) {
        // One division followed by multiplications: (3, 6) / 4 uses i = 0.25 and gives (0.75,
        // 1.5). The last bit can differ from dividing each component. With f = 0, i is infinite,
        // so non-zero components become infinite and zero ones NaN. The other divisions by a float
        // defined inline here work the same way.
        float i = 1.0f / f;
        x *= i;
        y *= i;
        return *this;
    }
    D3DXVECTOR2 operator+() const { return *this; }
    D3DXVECTOR2 operator-() const { return {-x, -y}; }
    D3DXVECTOR2 operator+(const D3DXVECTOR2 &v) const { return {x + v.x, y + v.y}; }
    D3DXVECTOR2 operator-(const D3DXVECTOR2 &v) const { return {x - v.x, y - v.y}; }
    D3DXVECTOR2 operator*(float f) const { return {x * f, y * f}; }
    D3DXVECTOR2 operator/(float f) const {
        float i = 1.0f / f;
        return {x * i, y * i};
    }
    // A friend rather than a member because the float stands on the left; together with the member
    // operator above, both 2 * v and v * 2 compile.
    friend D3DXVECTOR2 operator*(float f, const D3DXVECTOR2 &v) { return {f * v.x, f * v.y}; }
    // Exact comparison with no tolerance, so two results that differ only by rounding are unequal,
    // and a NaN component makes a vector unequal even to itself. operator!= is the negation of
    // this one, so the two cannot disagree.
    bool operator==(const D3DXVECTOR2 &v) const { return x == v.x && y == v.y; }
    bool operator!=(const D3DXVECTOR2 &v) const { return !(*this == v); }
};

// The coordinates live in the D3DVECTOR base and no data is added here, so a pointer to this type
// can be passed where the device interface takes a D3DVECTOR pointer.
struct D3DXVECTOR3 : public D3DVECTOR {
    D3DXVECTOR3() = default;
    D3DXVECTOR3(const float *f) : D3DVECTOR{f[0], f[1], f[2]} {}
    // Implicit on purpose of use: a plain D3DVECTOR, such as one read from a device structure, can
    // appear directly in expressions with these operators.
    D3DXVECTOR3(const D3DVECTOR &v) : D3DVECTOR(v) {}
    D3DXVECTOR3(float fx, float fy, float fz) : D3DVECTOR{fx, fy, fz} {}

    // x belongs to the base; v[2] reaches z only because the base stores x, y and z in that order.
    operator float *() { return &x; }
    operator const float *() const { return &x; }

    D3DXVECTOR3 &operator+=(const D3DXVECTOR3 &v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    D3DXVECTOR3 &operator-=(const D3DXVECTOR3 &v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    D3DXVECTOR3 &operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    D3DXVECTOR3 &operator/=(float f) {
        float i = 1.0f / f;
        x *= i;
        y *= i;
        z *= i;
        return *this;
    }
    D3DXVECTOR3 operator+() const { return *this; }
    D3DXVECTOR3 operator-() const { return {-x, -y, -z}; }
    D3DXVECTOR3 operator+(const D3DXVECTOR3 &v) const { return {x + v.x, y + v.y, z + v.z}; }
    D3DXVECTOR3 operator-(const D3DXVECTOR3 &v) const { return {x - v.x, y - v.y, z - v.z}; }
    D3DXVECTOR3 operator*(float f) const { return {x * f, y * f, z * f}; }
    D3DXVECTOR3 operator/(float f) const {
        float i = 1.0f / f;
        return {x * i, y * i, z * i};
    }
    friend D3DXVECTOR3 operator*(float f, const D3DXVECTOR3 &v) { return {f * v.x, f * v.y, f * v.z}; }
    bool operator==(const D3DXVECTOR3 &v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const D3DXVECTOR3 &v) const { return !(*this == v); }
};

struct D3DXVECTOR4 {
    float x, y, z, w;

    D3DXVECTOR4() = default;
    D3DXVECTOR4(const float *f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
    // Extends a 3D vector with a chosen w. Under the p x M convention the fourth matrix row is
    // scaled by w, so 1 makes a point that is moved by the translation and 0 a direction that is
    // not.
    D3DXVECTOR4(const D3DVECTOR &v, float fw) : x(v.x), y(v.y), z(v.z), w(fw) {}
    D3DXVECTOR4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}

    operator float *() { return &x; }
    operator const float *() const { return &x; }

    D3DXVECTOR4 &operator+=(const D3DXVECTOR4 &v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    D3DXVECTOR4 &operator-=(const D3DXVECTOR4 &v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    // w is scaled along with the rest. For a homogeneous point this leaves the position after
    // dividing by w unchanged: (2, 4, 6, 1) * 2 is (4, 8, 12, 2), which still divides to (2, 4,
    // 6).
    D3DXVECTOR4 &operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        w *= f;
        return *this;
    }
    D3DXVECTOR4 &operator/=(float f) {
        float i = 1.0f / f;
        x *= i;
        y *= i;
        z *= i;
        w *= i;
        return *this;
    }
    D3DXVECTOR4 operator+() const { return *this; }
    D3DXVECTOR4 operator-() const { return {-x, -y, -z, -w}; }
    D3DXVECTOR4 operator+(const D3DXVECTOR4 &v) const { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
    D3DXVECTOR4 operator-(const D3DXVECTOR4 &v) const { return {x - v.x, y - v.y, z - v.z, w - v.w}; }
    D3DXVECTOR4 operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
    D3DXVECTOR4 operator/(float f) const {
        float i = 1.0f / f;
        return {x * i, y * i, z * i, w * i};
    }
    friend D3DXVECTOR4 operator*(float f, const D3DXVECTOR4 &v) {
        return {f * v.x, f * v.y, f * v.z, f * v.w};
    }
    bool operator==(const D3DXVECTOR4 &v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const D3DXVECTOR4 &v) const { return !(*this == v); }
};

// Sixteen floats held in the D3DMATRIX base, reachable both as m[row][col] counted from 0 and as
// _RC counted from 1, so m[3][0] is _41. Since points are row vectors, a translation sits in the
// fourth row: _41, _42, _43.
struct D3DXMATRIX : public D3DMATRIX {
    D3DXMATRIX() = default;
    D3DXMATRIX(const float *f) {
        // The source is read row by row: i = 6 goes to m[1][2], which is _23. f must supply
        // sixteen floats, and column-major data would arrive transposed.
        for (int i = 0; i < 16; ++i)
            m[i / 4][i % 4] = f[i];
    }
    D3DXMATRIX(const D3DMATRIX &mat) : D3DMATRIX(mat) {}
    // Arguments run along the rows, four to a row, so a call broken into lines of four reads like
    // the matrix itself.
    D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
               float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44) {
        // The elements belong to the base, so they cannot be named in this constructor's
        // initializer list and are assigned in the body instead.
        _11 = f11;
        _12 = f12;
        _13 = f13;
        _14 = f14;
        _21 = f21;
        _22 = f22;
        _23 = f23;
        _24 = f24;
        _31 = f31;
        _32 = f32;
        _33 = f33;
        _34 = f34;
        _41 = f41;
        _42 = f42;
        _43 = f43;
        _44 = f44;
    }

    // Row first, column second, both from 0 and unchecked; mat(3, 1) is _42, the y translation.
    // The const overload returns a copy of the element, so only a non-const matrix can be written
    // this way.
    float &operator()(UINT row, UINT col) { return m[row][col]; }
    float operator()(UINT row, UINT col) const { return m[row][col]; }
    // Points at the sixteen elements in row order, so mat[5] is row 1, column 1, that is _22. The
    // pointer can be given to code that takes sixteen consecutive floats.
    operator float *() { return &_11; }
    operator const float *() const { return &_11; }

    D3DXMATRIX &operator*=(const D3DXMATRIX &mat);
    D3DXMATRIX &operator+=(const D3DXMATRIX &mat);
    D3DXMATRIX &operator-=(const D3DXMATRIX &mat);
    D3DXMATRIX &operator*=(float f);
    D3DXMATRIX &operator/=(float f);
    D3DXMATRIX operator+() const { return *this; }
    D3DXMATRIX operator-() const;
    // Operand order matters: with p x M, a * b moves a point by a first and then by b. Object to
    // clip space is therefore world * view * projection.
    D3DXMATRIX operator*(const D3DXMATRIX &mat) const;
    D3DXMATRIX operator+(const D3DXMATRIX &mat) const;
    D3DXMATRIX operator-(const D3DXMATRIX &mat) const;
    D3DXMATRIX operator*(float f) const;
    D3DXMATRIX operator/(float f) const;
    // Scaling by a number commutes, so this forwards to the member operator and both spellings
    // give identical results.
    friend D3DXMATRIX operator*(float f, const D3DXMATRIX &mat) { return mat * f; }
    bool operator==(const D3DXMATRIX &mat) const;
    bool operator!=(const D3DXMATRIX &mat) const { return !(*this == mat); }
};
using D3DXMATRIXA16 = D3DXMATRIX;
using LPD3DXMATRIX = D3DXMATRIX *;

// The vector part comes first and the scalar part w last, so the identity rotation is (0, 0, 0,
// 1). A rotation of angle t about a unit axis n is (n * sin(t/2), cos(t/2)); 90 degrees about z is
// about (0, 0, 0.7071, 0.7071).
struct D3DXQUATERNION {
    float x, y, z, w;

    D3DXQUATERNION() = default;
    D3DXQUATERNION(const float *f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
    D3DXQUATERNION(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}

    operator float *() { return &x; }
    operator const float *() const { return &x; }

    // Plain componentwise addition, useful when blending. The sum of two unit quaternions is in
    // general not of unit length and has to be normalized before it stands for a rotation again.
    D3DXQUATERNION &operator+=(const D3DXQUATERNION &q) {
        x += q.x;
        y += q.y;
        z += q.z;
        w += q.w;
        return *this;
    }
    D3DXQUATERNION &operator-=(const D3DXQUATERNION &q) {
        x -= q.x;
        y -= q.y;
        z -= q.z;
        w -= q.w;
        return *this;
    }
    // Not componentwise like the float overload: in a quaternion product a result component
    // depends on all four components of both operands, and swapping the operands generally changes
    // the result.
    D3DXQUATERNION &operator*=(const D3DXQUATERNION &q);
    D3DXQUATERNION &operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        w *= f;
        return *this;
    }
    D3DXQUATERNION &operator/=(float f) {
        float i = 1.0f / f;
        x *= i;
        y *= i;
        z *= i;
        w *= i;
        return *this;
    }
    D3DXQUATERNION operator+() const { return *this; }
    // Negates all four components, which gives the same rotation, not the opposite one. To undo a
    // rotation use the conjugate, which keeps w.
    D3DXQUATERNION operator-() const { return {-x, -y, -z, -w}; }
    D3DXQUATERNION operator+(const D3DXQUATERNION &q) const { return {x + q.x, y + q.y, z + q.z, w + q.w}; }
    D3DXQUATERNION operator-(const D3DXQUATERNION &q) const { return {x - q.x, y - q.y, z - q.z, w - q.w}; }
    D3DXQUATERNION operator*(const D3DXQUATERNION &q) const;
    D3DXQUATERNION operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
    D3DXQUATERNION operator/(float f) const {
        float i = 1.0f / f;
        return {x * i, y * i, z * i, w * i};
    }
    friend D3DXQUATERNION operator*(float f, const D3DXQUATERNION &q) { return q * f; }
    // Compares the stored numbers, not the rotations: q and -q turn a vector identically and yet
    // compare unequal.
    bool operator==(const D3DXQUATERNION &q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const D3DXQUATERNION &q) const { return !(*this == q); }
};

// The plane a*x + b*y + c*z + d = 0.
struct D3DXPLANE {
    // (a, b, c) is the normal and d the offset. The plane y = 2 facing up is (0, 1, 0, -2). The
    // normal need not have unit length, but only then do the dot functions return distances.
    float a, b, c, d;

    D3DXPLANE() = default;
    D3DXPLANE(const float *f) : a(f[0]), b(f[1]), c(f[2]), d(f[3]) {}
    D3DXPLANE(float fa, float fb, float fc, float fd) : a(fa), b(fb), c(fc), d(fd) {}

    operator float *() { return &a; }
    operator const float *() const { return &a; }

    // Scaling all four coefficients by a non-zero f keeps the same set of points. It does scale
    // the values the dot functions return, and a negative f swaps the positive and negative sides.
    D3DXPLANE &operator*=(float f) {
        a *= f;
        b *= f;
        c *= f;
        d *= f;
        return *this;
    }
    D3DXPLANE &operator/=(float f) {
        float i = 1.0f / f;
        a *= i;
        b *= i;
        c *= i;
        d *= i;
        return *this;
    }
    D3DXPLANE operator+() const { return *this; }
    D3DXPLANE operator-() const { return {-a, -b, -c, -d}; }
    D3DXPLANE operator*(float f) const { return {a * f, b * f, c * f, d * f}; }
    D3DXPLANE operator/(float f) const {
        float i = 1.0f / f;
        return {a * i, b * i, c * i, d * i};
    }
    friend D3DXPLANE operator*(float f, const D3DXPLANE &p) { return p * f; }
    // Compares coefficients, so (0, 1, 0, -2) and (0, 2, 0, -4) are unequal although they describe
    // the same plane. Normalize both first when the geometry is what matters.
    bool operator==(const D3DXPLANE &p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
    bool operator!=(const D3DXPLANE &p) const { return !(*this == p); }
};

// A colour with float channels in [0, 1] (not clamped until turned into a D3DCOLOR).
struct D3DXCOLOR {
    // Stored as r, g, b, a, while a packed D3DCOLOR has alpha in the top byte followed by red,
    // green and blue. Copying between the two forms must go through the conversions below.
    float r, g, b, a;

    D3DXCOLOR() = default;
    // Unpacks A8R8G8B8, mapping 0..255 to 0..1. 0x80FF4000 gives r = 1, g = 64/255 or about 0.251,
    // b = 0 and a = 128/255 or about 0.502. Alpha needs no mask because the shift of an unsigned
    // 32-bit value leaves only its top byte.
    D3DXCOLOR(DWORD argb)
        : r(((argb >> 16) & 0xff) / 255.0f), g(((argb >> 8) & 0xff) / 255.0f), b((argb & 0xff) / 255.0f),
          a((argb >> 24) / 255.0f) {}
    D3DXCOLOR(const float *f) : r(f[0]), g(f[1]), b(f[2]), a(f[3]) {}
    D3DXCOLOR(const D3DCOLORVALUE &c) : r(c.r), g(c.g), b(c.b), a(c.a) {}
    D3DXCOLOR(float fr, float fg, float fb, float fa) : r(fr), g(fg), b(fb), a(fa) {}

    // Channels clamped to [0, 1] and rounded to 8 bits.
    operator DWORD() const {
        // The range tests come first, so an overbright or negative channel saturates instead of
        // spilling into its neighbour when packed. Adding 0.5 before the truncating cast rounds to
        // nearest: 0.5 becomes 127.5 + 0.5 = 128, or 0x80. A byte unpacked by the DWORD
        // constructor comes back unchanged.
        auto ch = [](float v) -> DWORD {
            return v >= 1.0f ? 0xff : v <= 0.0f ? 0 : (DWORD)(v * 255.0f + 0.5f);
        };
        // ch returns DWORD, so the shift by 24 is done on an unsigned value; with a signed int,
        // 0xff would run into the sign bit.
        return (ch(a) << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
    }
    operator float *() { return &r; }
    operator const float *() const { return &r; }
    // This and the three conversions after it reinterpret the object in place, so writes through
    // the non-const forms change this colour. They rely on D3DCOLORVALUE being the same four
    // floats in the order r, g, b, a.
    operator D3DCOLORVALUE *() { return reinterpret_cast<D3DCOLORVALUE *>(&r); }
    operator const D3DCOLORVALUE *() const { return reinterpret_cast<const D3DCOLORVALUE *>(&r); }
    operator D3DCOLORVALUE &() { return *reinterpret_cast<D3DCOLORVALUE *>(&r); }
    operator const D3DCOLORVALUE &() const { return *reinterpret_cast<const D3DCOLORVALUE *>(&r); }

    // Sums are not clamped: 0.75 + 0.75 stays 1.5 and becomes 0xff only on conversion to DWORD.
    // Later arithmetic can thus bring the value back into range without loss. Alpha is added as
    // well.
    D3DXCOLOR &operator+=(const D3DXCOLOR &c) {
        r += c.r;
        g += c.g;
        b += c.b;
        a += c.a;
        return *this;
    }
    D3DXCOLOR &operator-=(const D3DXCOLOR &c) {
        r -= c.r;
        g -= c.g;
        b -= c.b;
        a -= c.a;
        return *this;
    }
    // Alpha is scaled too, so multiplying opaque white by 0.5 makes it half transparent as well as
    // grey. To darken only, restore a afterwards.
    D3DXCOLOR &operator*=(float f) {
        r *= f;
        g *= f;
        b *= f;
        a *= f;
        return *this;
    }
    D3DXCOLOR &operator/=(float f) {
        float i = 1.0f / f;
        r *= i;
        g *= i;
        b *= i;
        a *= i;
        return *this;
    }
    D3DXCOLOR operator+() const { return *this; }
    // Flips signs and does not invert the colour: a positive channel goes below zero and packs to
    // 0.
    D3DXCOLOR operator-() const { return {-r, -g, -b, -a}; }
    D3DXCOLOR operator+(const D3DXCOLOR &c) const { return {r + c.r, g + c.g, b + c.b, a + c.a}; }
    D3DXCOLOR operator-(const D3DXCOLOR &c) const { return {r - c.r, g - c.g, b - c.b, a - c.a}; }
    D3DXCOLOR operator*(float f) const { return {r * f, g * f, b * f, a * f}; }
    D3DXCOLOR operator/(float f) const {
        float i = 1.0f / f;
        return {r * i, g * i, b * i, a * i};
    }
    friend D3DXCOLOR operator*(float f, const D3DXCOLOR &c) { return c * f; }
    // Compares the floats, so two colours that pack to the same DWORD can still be unequal.
    bool operator==(const D3DXCOLOR &c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const D3DXCOLOR &c) const { return !(*this == c); }
};

// ---- 2D vectors
inline float D3DXVec2Length(const D3DXVECTOR2 *v) {
    // (3, 4) gives sqrt(9 + 16) = 5. The squares are formed first, so components beyond roughly
    // 1.8e19 can overflow to infinity although the length itself would fit in a float.
    return std::sqrt(v->x * v->x + v->y * v->y);
}
// Skips the square root, which is enough to order lengths. Compare it with a squared limit: (3, 4)
// gives 25, to be tested against r * r and not r.
inline float D3DXVec2LengthSq(const D3DXVECTOR2 *v) {
    return v->x * v->x + v->y * v->y;
}
// Zero for perpendicular vectors, positive when they point less than 90 degrees apart, negative
// beyond that.
inline float D3DXVec2Dot(const D3DXVECTOR2 *a, const D3DXVECTOR2 *b) {
    return a->x * b->x + a->y * b->y;
}
// z of the cross product of (a, 0) and (b, 0).
inline float D3DXVec2CCW(const D3DXVECTOR2 *a, const D3DXVECTOR2 *b) {
    // a = (1, 0) and b = (0, 1) give 1: positive means b lies counter-clockwise from a with y
    // pointing up. In screen coordinates, where y points down, the visible sense is reversed.
    // Parallel vectors give 0, and the magnitude is twice the area of the triangle they span.
    return a->x * b->y - a->y * b->x;
}
D3DXVECTOR2 *D3DXVec2Add(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *a, const D3DXVECTOR2 *b);
D3DXVECTOR2 *D3DXVec2Subtract(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *a, const D3DXVECTOR2 *b);
D3DXVECTOR2 *D3DXVec2Minimize(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *a, const D3DXVECTOR2 *b);
D3DXVECTOR2 *D3DXVec2Maximize(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *a, const D3DXVECTOR2 *b);
D3DXVECTOR2 *D3DXVec2Scale(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *v, float s);
D3DXVECTOR2 *D3DXVec2Lerp(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *a, const D3DXVECTOR2 *b, float s);
D3DXVECTOR2 *D3DXVec2Normalize(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *v);
// The result has four components, so w is still there and a projective matrix needs a division by
// it afterwards; the Coord variant below returns just two.
D3DXVECTOR4 *D3DXVec2Transform(D3DXVECTOR4 *pOut, const D3DXVECTOR2 *v, const D3DXMATRIX *m);
D3DXVECTOR2 *D3DXVec2TransformCoord(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *v, const D3DXMATRIX *m);
D3DXVECTOR2 *D3DXVec2TransformNormal(D3DXVECTOR2 *pOut, const D3DXVECTOR2 *v, const D3DXMATRIX *m);

// ---- 3D vectors
inline float D3DXVec3Length(const D3DXVECTOR3 *v) {
    return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
}
inline float D3DXVec3LengthSq(const D3DXVECTOR3 *v) {
    return v->x * v->x + v->y * v->y + v->z * v->z;
}
// When b has unit length this is the signed length of a along b; when both do, it is the cosine of
// the angle between them.
inline float D3DXVec3Dot(const D3DXVECTOR3 *a, const D3DXVECTOR3 *b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}
// The result is perpendicular to both inputs; (1, 0, 0) x (0, 1, 0) is (0, 0, 1). Swapping a and b
// negates it, and parallel inputs give a zero vector.
D3DXVECTOR3 *D3DXVec3Cross(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b);
D3DXVECTOR3 *D3DXVec3Add(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b);
D3DXVECTOR3 *D3DXVec3Subtract(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b);
D3DXVECTOR3 *D3DXVec3Minimize(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b);
D3DXVECTOR3 *D3DXVec3Maximize(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b);
D3DXVECTOR3 *D3DXVec3Scale(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *v, float s);
D3DXVECTOR3 *D3DXVec3Lerp(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *a, const D3DXVECTOR3 *b, float s);
// A zero vector normalizes to zero.
D3DXVECTOR3 *D3DXVec3Normalize(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *v);
// The curve starts at v1 for s = 0 and reaches v2 at s = 1, leaving and arriving with the tangents
// t1 and t2.
D3DXVECTOR3 *D3DXVec3Hermite(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *v1, const D3DXVECTOR3 *t1,
                             const D3DXVECTOR3 *v2, const D3DXVECTOR3 *t2, float s);
// Interpolates between the middle two points, v1 at s = 0 and v2 at s = 1; v0 and v3 only shape
// the tangents. A path through many points slides this window of four along by one point per
// segment.
D3DXVECTOR3 *D3DXVec3CatmullRom(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *v0, const D3DXVECTOR3 *v1,
                                const D3DXVECTOR3 *v2, const D3DXVECTOR3 *v3, float s);
// Computes v1 + f * (v2 - v1) + g * (v3 - v1). The point lies inside the triangle when f and g are
// not negative and f + g is at most 1.
D3DXVECTOR3 *D3DXVec3BaryCentric(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *v1, const D3DXVECTOR3 *v2,
                                 const D3DXVECTOR3 *v3, float f, float g);
// (x, y, z, 1) x M, all four components kept.
D3DXVECTOR4 *D3DXVec3Transform(D3DXVECTOR4 *pOut, const D3DXVECTOR3 *v, const D3DXMATRIX *m);
// (x, y, z, 1) x M divided by its w.
D3DXVECTOR3 *D3DXVec3TransformCoord(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *v, const D3DXMATRIX *m);
// (x, y, z, 0) x M: a direction, translation ignored.
D3DXVECTOR3 *D3DXVec3TransformNormal(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *v, const D3DXMATRIX *m);
// Object space to screen space through world x view x projection and the viewport; null matrices
// count as identity.
D3DXVECTOR3 *D3DXVec3Project(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *v, const D3DVIEWPORT9 *viewport,
                             const D3DXMATRIX *projection, const D3DXMATRIX *view, const D3DXMATRIX *world);
// Screen space back to object space; null when the combined matrix has no inverse.
D3DXVECTOR3 *D3DXVec3Unproject(D3DXVECTOR3 *pOut, const D3DXVECTOR3 *v, const D3DVIEWPORT9 *viewport,
                               const D3DXMATRIX *projection, const D3DXMATRIX *view, const D3DXMATRIX *world);

// ---- 4D vectors
inline float D3DXVec4Length(const D3DXVECTOR4 *v) {
    return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z + v->w * v->w);
}
inline float D3DXVec4LengthSq(const D3DXVECTOR4 *v) {
    return v->x * v->x + v->y * v->y + v->z * v->z + v->w * v->w;
}
inline float D3DXVec4Dot(const D3DXVECTOR4 *a, const D3DXVECTOR4 *b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}
D3DXVECTOR4 *D3DXVec4Add(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *a, const D3DXVECTOR4 *b);
D3DXVECTOR4 *D3DXVec4Subtract(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *a, const D3DXVECTOR4 *b);
D3DXVECTOR4 *D3DXVec4Minimize(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *a, const D3DXVECTOR4 *b);
D3DXVECTOR4 *D3DXVec4Maximize(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *a, const D3DXVECTOR4 *b);
D3DXVECTOR4 *D3DXVec4Scale(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *v, float s);
D3DXVECTOR4 *D3DXVec4Lerp(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *a, const D3DXVECTOR4 *b, float s);
D3DXVECTOR4 *D3DXVec4Normalize(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *v);
// Uses the w stored in v instead of assuming 1, and the result keeps its own w undivided.
D3DXVECTOR4 *D3DXVec4Transform(D3DXVECTOR4 *pOut, const D3DXVECTOR4 *v, const D3DXMATRIX *m);

// ---- Matrices
D3DXMATRIX *D3DXMatrixIdentity(D3DXMATRIX *pOut);
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX *m);
// Zero means the matrix has no inverse. For an affine transform a negative value means that it
// mirrors, which reverses triangle winding.
float D3DXMatrixDeterminant(const D3DXMATRIX *m);
D3DXMATRIX *D3DXMatrixTranspose(D3DXMATRIX *pOut, const D3DXMATRIX *m);
// a x b (a applied first); pOut may alias either input.
D3DXMATRIX *D3DXMatrixMultiply(D3DXMATRIX *pOut, const D3DXMATRIX *a, const D3DXMATRIX *b);
// The transpose of the finished product a x b, not the product of the two transposes; that would
// need the operands swapped.
D3DXMATRIX *D3DXMatrixMultiplyTranspose(D3DXMATRIX *pOut, const D3DXMATRIX *a, const D3DXMATRIX *b);
// Null (pOut untouched) when the matrix is singular; the determinant is stored when asked for.
D3DXMATRIX *D3DXMatrixInverse(D3DXMATRIX *pOut, float *pDeterminant, const D3DXMATRIX *m);
// D3DXMatrixInverse(out[i], nullptr, in[i]) for each i below `count`, the same to the bit (an
// out[i] whose in[i] is singular is left as it is), several matrices at a time. Each in[i] is
// read before its out[i] is written.
void D3DXMatrixInverseMany(D3DXMATRIX *const *out, const D3DXMATRIX *const *in, size_t count);
D3DXMATRIX *D3DXMatrixScaling(D3DXMATRIX *pOut, float sx, float sy, float sz);
D3DXMATRIX *D3DXMatrixTranslation(D3DXMATRIX *pOut, float x, float y, float z);
D3DXMATRIX *D3DXMatrixRotationX(D3DXMATRIX *pOut, float angle);
D3DXMATRIX *D3DXMatrixRotationY(D3DXMATRIX *pOut, float angle);
D3DXMATRIX *D3DXMatrixRotationZ(D3DXMATRIX *pOut, float angle);
// Rotation about an arbitrary axis (normalized here), clockwise looking along the axis toward the origin.
D3DXMATRIX *D3DXMatrixRotationAxis(D3DXMATRIX *pOut, const D3DXVECTOR3 *axis, float angle);
// Pass a unit quaternion, since another length does not describe a pure rotation.
D3DXMATRIX *D3DXMatrixRotationQuaternion(D3DXMATRIX *pOut, const D3DXQUATERNION *q);
// Roll about z, then pitch about x, then yaw about y.
D3DXMATRIX *D3DXMatrixRotationYawPitchRoll(D3DXMATRIX *pOut, float yaw, float pitch, float roll);
// Scaling about a centre with its own orientation, then rotation about a centre, then translation;
// any argument may be null.
D3DXMATRIX *D3DXMatrixTransformation(D3DXMATRIX *pOut, const D3DXVECTOR3 *scalingCenter,
                                     const D3DXQUATERNION *scalingRotation, const D3DXVECTOR3 *scaling,
                                     const D3DXVECTOR3 *rotationCenter, const D3DXQUATERNION *rotation,
                                     const D3DXVECTOR3 *translation);
// In two dimensions an orientation is a single angle, so both rotations are floats in radians
// where the 3D version takes quaternions.
D3DXMATRIX *D3DXMatrixTransformation2D(D3DXMATRIX *pOut, const D3DXVECTOR2 *scalingCenter,
                                       float scalingRotation, const D3DXVECTOR2 *scaling,
                                       const D3DXVECTOR2 *rotationCenter, float rotation,
                                       const D3DXVECTOR2 *translation);
// One float scales the three axes equally, so there is no scaling orientation to supply, unlike in
// D3DXMatrixTransformation.
D3DXMATRIX *D3DXMatrixAffineTransformation(D3DXMATRIX *pOut, float scaling, const D3DXVECTOR3 *rotationCenter,
                                           const D3DXQUATERNION *rotation, const D3DXVECTOR3 *translation);
D3DXMATRIX *D3DXMatrixAffineTransformation2D(D3DXMATRIX *pOut, float scaling,
                                             const D3DXVECTOR2 *rotationCenter, float rotation,
                                             const D3DXVECTOR2 *translation);
// Splits scale x rotation x translation; E_FAIL when a scale is zero.
HRESULT D3DXMatrixDecompose(D3DXVECTOR3 *pOutScale, D3DXQUATERNION *pOutRotation,
                            D3DXVECTOR3 *pOutTranslation, const D3DXMATRIX *m);
// eye and at must differ, and up must not be parallel to the line between them, because the
// camera's axes come from cross products that would then be zero. up need not be exactly
// perpendicular to the view direction.
D3DXMATRIX *D3DXMatrixLookAtLH(D3DXMATRIX *pOut, const D3DXVECTOR3 *eye, const D3DXVECTOR3 *at,
                               const D3DXVECTOR3 *up);
D3DXMATRIX *D3DXMatrixLookAtRH(D3DXMATRIX *pOut, const D3DXVECTOR3 *eye, const D3DXVECTOR3 *at,
                               const D3DXVECTOR3 *up);
// Projections map view depth zn..zf to 0..1.
D3DXMATRIX *D3DXMatrixPerspectiveLH(D3DXMATRIX *pOut, float w, float h, float zn, float zf);
D3DXMATRIX *D3DXMatrixPerspectiveRH(D3DXMATRIX *pOut, float w, float h, float zn, float zf);
// fovy is the full vertical angle in radians and aspect is width over height. zn must be above 0
// and different from zf; a very small zn leaves little depth precision for distant geometry.
D3DXMATRIX *D3DXMatrixPerspectiveFovLH(D3DXMATRIX *pOut, float fovy, float aspect, float zn, float zf);
D3DXMATRIX *D3DXMatrixPerspectiveFovRH(D3DXMATRIX *pOut, float fovy, float aspect, float zn, float zf);
// l, r, b and t are the edges of the view rectangle on the near plane, so an off-axis view simply
// uses unequal edges.
D3DXMATRIX *D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX *pOut, float l, float r, float b, float t, float zn,
                                             float zf);
D3DXMATRIX *D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX *pOut, float l, float r, float b, float t, float zn,
                                             float zf);
// There is no perspective, so size does not change with depth and zn may be 0, but zn and zf must
// still differ.
D3DXMATRIX *D3DXMatrixOrthoLH(D3DXMATRIX *pOut, float w, float h, float zn, float zf);
D3DXMATRIX *D3DXMatrixOrthoRH(D3DXMATRIX *pOut, float w, float h, float zn, float zf);
// With l = 0, r = width, b = height and t = 0, coordinates become pixels counted from the top left
// with y pointing down.
D3DXMATRIX *D3DXMatrixOrthoOffCenterLH(D3DXMATRIX *pOut, float l, float r, float b, float t, float zn,
                                       float zf);
D3DXMATRIX *D3DXMatrixOrthoOffCenterRH(D3DXMATRIX *pOut, float l, float r, float b, float t, float zn,
                                       float zf);
// Flattens geometry onto a plane as seen from a light (w = 0: directional light).
D3DXMATRIX *D3DXMatrixShadow(D3DXMATRIX *pOut, const D3DXVECTOR4 *light, const D3DXPLANE *plane);
// A reflection reverses handedness, so front faces drawn through it wind the other way and the
// cull mode has to be swapped.
D3DXMATRIX *D3DXMatrixReflect(D3DXMATRIX *pOut, const D3DXPLANE *plane);

// ---- Quaternions
inline float D3DXQuaternionLength(const D3DXQUATERNION *q) {
    return std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
}
inline float D3DXQuaternionLengthSq(const D3DXQUATERNION *q) {
    return q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
}
// For unit quaternions this is the cosine of half the angle between the two rotations. A negative
// value means that negating one of them gives the shorter way round.
inline float D3DXQuaternionDot(const D3DXQUATERNION *a, const D3DXQUATERNION *b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}
D3DXQUATERNION *D3DXQuaternionIdentity(D3DXQUATERNION *pOut);
BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION *q);
// Flips x, y and z and keeps w. For a unit quaternion this already is the inverse rotation;
// D3DXQuaternionInverse also accounts for a length other than 1.
D3DXQUATERNION *D3DXQuaternionConjugate(D3DXQUATERNION *pOut, const D3DXQUATERNION *q);
// The axis is (x, y, z) as stored, not normalized; the angle is 2 acos(w).
void D3DXQuaternionToAxisAngle(const D3DXQUATERNION *q, D3DXVECTOR3 *pAxis, float *pAngle);
// The rotation of a matrix's upper 3x3 (assumed orthonormal).
D3DXQUATERNION *D3DXQuaternionRotationMatrix(D3DXQUATERNION *pOut, const D3DXMATRIX *m);
// The quaternion holds the half angle: 180 degrees about y is (0, 1, 0, 0), because sin 90 degrees
// is 1 and cos 90 degrees is 0.
D3DXQUATERNION *D3DXQuaternionRotationAxis(D3DXQUATERNION *pOut, const D3DXVECTOR3 *axis, float angle);
D3DXQUATERNION *D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION *pOut, float yaw, float pitch, float roll);
// The rotation a followed by b (the quaternion product b a), matching the matrix product.
D3DXQUATERNION *D3DXQuaternionMultiply(D3DXQUATERNION *pOut, const D3DXQUATERNION *a,
                                       const D3DXQUATERNION *b);
D3DXQUATERNION *D3DXQuaternionNormalize(D3DXQUATERNION *pOut, const D3DXQUATERNION *q);
D3DXQUATERNION *D3DXQuaternionInverse(D3DXQUATERNION *pOut, const D3DXQUATERNION *q);
// For a unit quaternion the logarithm is the axis times half the angle, with w = 0;
// D3DXQuaternionExp turns such a value back into a rotation.
D3DXQUATERNION *D3DXQuaternionLn(D3DXQUATERNION *pOut, const D3DXQUATERNION *q);
D3DXQUATERNION *D3DXQuaternionExp(D3DXQUATERNION *pOut, const D3DXQUATERNION *q);
// Spherical interpolation along the shorter arc.
D3DXQUATERNION *D3DXQuaternionSlerp(D3DXQUATERNION *pOut, const D3DXQUATERNION *a, const D3DXQUATERNION *b,
                                    float t);

// ---- Planes
inline float D3DXPlaneDot(const D3DXPLANE *p, const D3DXVECTOR4 *v) {
    // v->w weights the offset: with w = 1 this equals D3DXPlaneDotCoord, with w = 0
    // D3DXPlaneDotNormal.
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d * v->w;
}
// Takes v as a point. For the plane (0, 1, 0, -2) the point (5, 3, 1) gives 3 - 2 = 1, one unit on
// the side the normal faces; zero means on the plane. The value is a true distance only if the
// normal has unit length.
inline float D3DXPlaneDotCoord(const D3DXPLANE *p, const D3DXVECTOR3 *v) {
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}
// Takes v as a direction, so d is left out; zero means the direction runs parallel to the plane.
inline float D3DXPlaneDotNormal(const D3DXPLANE *p, const D3DXVECTOR3 *v) {
    return p->a * v->x + p->b * v->y + p->c * v->z;
}
D3DXPLANE *D3DXPlaneScale(D3DXPLANE *pOut, const D3DXPLANE *p, float s);
// d has to be divided by the length of the normal along with a, b and c, otherwise the plane would
// move: (0, 2, 0, -4) becomes (0, 1, 0, -2).
D3DXPLANE *D3DXPlaneNormalize(D3DXPLANE *pOut, const D3DXPLANE *p);
// The offset is minus the dot product of point and normal: point (0, 2, 0) with normal (0, 1, 0)
// gives d = -2.
D3DXPLANE *D3DXPlaneFromPointNormal(D3DXPLANE *pOut, const D3DXVECTOR3 *point, const D3DXVECTOR3 *normal);
// The plane through three points, its normal along (p2 - p1) x (p3 - p1).
D3DXPLANE *D3DXPlaneFromPoints(D3DXPLANE *pOut, const D3DXVECTOR3 *p1, const D3DXVECTOR3 *p2,
                               const D3DXVECTOR3 *p3);
// Where the line through v1 and v2 meets the plane; null when parallel.
D3DXVECTOR3 *D3DXPlaneIntersectLine(D3DXVECTOR3 *pOut, const D3DXPLANE *p, const D3DXVECTOR3 *v1,
                                    const D3DXVECTOR3 *v2);
// The plane as a row vector times M; pass the inverse transpose of the point transform.
D3DXPLANE *D3DXPlaneTransform(D3DXPLANE *pOut, const D3DXPLANE *p, const D3DXMATRIX *m);

// ---- Colours
D3DXCOLOR *D3DXColorNegative(D3DXCOLOR *pOut, const D3DXCOLOR *c);
D3DXCOLOR *D3DXColorAdd(D3DXCOLOR *pOut, const D3DXCOLOR *a, const D3DXCOLOR *b);
D3DXCOLOR *D3DXColorSubtract(D3DXCOLOR *pOut, const D3DXCOLOR *a, const D3DXCOLOR *b);
D3DXCOLOR *D3DXColorScale(D3DXCOLOR *pOut, const D3DXCOLOR *c, float s);
// Multiplies channel by channel, alpha included, so opaque white leaves the other colour
// unchanged.
D3DXCOLOR *D3DXColorModulate(D3DXCOLOR *pOut, const D3DXCOLOR *a, const D3DXCOLOR *b);
D3DXCOLOR *D3DXColorLerp(D3DXCOLOR *pOut, const D3DXCOLOR *a, const D3DXCOLOR *b, float s);
// s = 0 gives grey and s = 1 the original colour; values between blend the two.
D3DXCOLOR *D3DXColorAdjustSaturation(D3DXCOLOR *pOut, const D3DXCOLOR *c, float s);
D3DXCOLOR *D3DXColorAdjustContrast(D3DXCOLOR *pOut, const D3DXCOLOR *c, float s);
