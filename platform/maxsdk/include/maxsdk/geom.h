// Geometry of the host: row-vector points and affine matrices (p' = p * M, translation in
// the fourth row), quaternions, colours.
#pragma once

#include <cmath>

class Point2 {
public:
    float x = 0, y = 0;
    Point2() = default;
    Point2(float x_, float y_) : x(x_), y(y_) {}
};

class Point3 {
public:
    float x = 0, y = 0, z = 0;
    Point3() = default;
    Point3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    float &operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    Point3 operator+(const Point3 &o) const { return {x + o.x, y + o.y, z + o.z}; }
    Point3 operator-(const Point3 &o) const { return {x - o.x, y - o.y, z - o.z}; }
    Point3 operator-() const { return {-x, -y, -z}; }
    Point3 operator*(float f) const { return {x * f, y * f, z * f}; }
    Point3 operator/(float f) const { return {x / f, y / f, z / f}; }
    Point3 &operator+=(const Point3 &o) { return *this = *this + o; }
    Point3 &operator-=(const Point3 &o) { return *this = *this - o; }
    bool operator==(const Point3 &o) const { return x == o.x && y == o.y && z == o.z; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    // Unit vector; the zero vector stays zero.
    Point3 Normalize() const;
};

inline Point3 operator*(float f, const Point3 &p) {
    return p * f;
}
inline float DotProd(const Point3 &a, const Point3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Point3 CrossProd(const Point3 &a, const Point3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(const Point3 &p) {
    return p.Length();
}
inline Point3 Normalize(const Point3 &p) {
    return p.Normalize();
}

class Point4 {
public:
    float x = 0, y = 0, z = 0, w = 0;
    Point4() = default;
    Point4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    float &operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    Point4 operator-() const { return {-x, -y, -z, -w}; }
};

class Color {
public:
    float r = 0, g = 0, b = 0;
    Color() = default;
    Color(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}
};

class Matrix3;

// Rotation quaternion. Conventions of this host: Quat(M) gives the rotation of the row-vector
// matrix M, q.MakeMatrix gives it back, and a * b is the rotation "a, then b", so that
// Quat(A * B) == Quat(A) * Quat(B). a / b is a * b^-1.
class Quat {
public:
    float x = 0, y = 0, z = 0, w = 1;
    Quat() = default;
    Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    explicit Quat(const Matrix3 &m);
    void Identity() { x = y = z = 0, w = 1; }
    Quat &Normalize();
    Quat Conjugate() const { return {-x, -y, -z, w}; }
    Quat Inverse() const;
    Quat operator*(const Quat &b) const;
    Quat operator/(const Quat &b) const;
    void MakeMatrix(Matrix3 &m) const;
    bool operator==(const Quat &o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// Scale factors with the axis system they act in.
class ScaleValue {
public:
    Point3 s{1, 1, 1};
    Quat q;
    ScaleValue() = default;
    ScaleValue(const Point3 &s_, const Quat &q_ = Quat()) : s(s_), q(q_) {}
};

class Matrix3 {
public:
    float m[4][3];

    // A new matrix is the identity.
    Matrix3() { IdentityMatrix(); }
    explicit Matrix3(int zero) {
        (void)zero;
        Zero();
    }
    Matrix3(const Point3 &r0, const Point3 &r1, const Point3 &r2, const Point3 &r3) {
        SetRow(0, r0), SetRow(1, r1), SetRow(2, r2), SetRow(3, r3);
    }
    void IdentityMatrix();
    void Zero();
    Point3 GetRow(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
    void SetRow(int i, const Point3 &p) { m[i][0] = p.x, m[i][1] = p.y, m[i][2] = p.z; }
    // Column i over all four rows (the translation entry last).
    Point4 GetColumn(int i) const { return {m[0][i], m[1][i], m[2][i], m[3][i]}; }
    void SetColumn(int i, const Point4 &c) { m[0][i] = c.x, m[1][i] = c.y, m[2][i] = c.z, m[3][i] = c.w; }
    Point3 GetTrans() const { return GetRow(3); }
    void SetTrans(const Point3 &p) { SetRow(3, p); }
    // Removes scale: the three axis rows become unit length; the translation stays.
    void NoScale();
    // Inverse of the affine transform (a singular matrix gives the zero 3x3 part).
    void Invert();
    Matrix3 operator*(const Matrix3 &b) const;
    Matrix3 &operator*=(const Matrix3 &b) { return *this = *this * b; }
    bool operator==(const Matrix3 &o) const;
};

Point3 operator*(const Point3 &p, const Matrix3 &m);
// Direction transform (translation ignored).
Point3 VectorTransform(const Matrix3 &m, const Point3 &v);
Matrix3 Inverse(const Matrix3 &m);
Matrix3 TransMatrix(const Point3 &p);
Matrix3 ScaleMatrix(const Point3 &s);
