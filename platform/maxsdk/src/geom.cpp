/*
 * Transform maths in the row-vector convention: a point multiplies a matrix from the left, rows 0
 * to 2 carry the linear part and row 3 the translation. In a product a * b, therefore, a acts
 * first and b second, and the quaternion operators swap their operands to follow the same order.
 * Quaternions are worked out in column-vector form and transposed on the way from and to a matrix.
 * The helpers at matrix level build on Invert and SetTrans.
 */
#include <maxsdk/geom.h>

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A zero vector comes back unchanged, which avoids dividing by zero; (3, 0, 4) has length 5 and
// gives (0.6, 0, 0.8).
Point3 Point3::Normalize() const {
    float len = Length();
    if (len == 0)
        return *this;
    return {x / len, y / len, z / len};
}

void Matrix3::IdentityMatrix() {
    Zero();
    m[0][0] = m[1][1] = m[2][2] = 1;
}

void Matrix3::Zero() {
    for (auto &row : m)
        row[0] = row[1] = row[2] = 0;
}

// Brings the three axis rows to unit length and leaves the translation row as it is. The rows are
// not made perpendicular, so shear stays.
void Matrix3::NoScale() {
    for (int i = 0; i < 3; ++i)
        SetRow(i, GetRow(i).Normalize());
}

// Inverts the linear part through its cofactors, then derives the translation from that. A scale
// of 2 with translation (4, 0, 0) becomes a scale of 0.5 with translation (-2, 0, 0).
void Matrix3::Invert() {
    const float(&a)[4][3] = m;
    float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    float c01 = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    float c02 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    float c10 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    float c11 = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    float c12 = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    float c20 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    float c21 = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    float c22 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    // The cofactors are stored already transposed, so expanding along the first row takes c00, c10
    // and c20.
    float det = a[0][0] * c00 + a[0][1] * c10 + a[0][2] * c20;
    Matrix3 r(0);
    // A singular matrix has no inverse: the linear part then stays as Matrix3(0) made it.
    if (det != 0) {
        float inv = 1.0f / det;
        r.m[0][0] = c00 * inv, r.m[0][1] = c01 * inv, r.m[0][2] = c02 * inv;
        r.m[1][0] = c10 * inv, r.m[1][1] = c11 * inv, r.m[1][2] = c12 * inv;
        r.m[2][0] = c20 * inv, r.m[2][1] = c21 * inv, r.m[2][2] = c22 * inv;
    }
    Point3 t = GetTrans();
    Point3 rt;
    // From p * A + t, undoing gives (p - t) * inverse(A), so the new translation is -t *
    // inverse(A). It needs the finished linear part in r and the old translation still in m.
    for (int j = 0; j < 3; ++j)
        rt[j] = -(t.x * r.m[0][j] + t.y * r.m[1][j] + t.z * r.m[2][j]);
    r.SetTrans(rt);
    *this = r;
}

Matrix3 Matrix3::operator*(const Matrix3 &b) const {
    Matrix3 r(0);
#if defined(__SSE2__)
    // A row of the product is the row's three entries times b's three rows, summed in the order
    // the entries come (and b's translation added for the last row): the three columns at once,
    // each computed as the entry by entry form computes it.
    const __m128 b0 = _mm_loadu_ps(b.m[0]); // the fourth lanes hold the next row's first entry,
    const __m128 b1 = _mm_loadu_ps(b.m[1]); // which no result takes
    const __m128 b2 = _mm_loadu_ps(b.m[2]);
    // Built from three entries because a four-float load from the last row would read past the end
    // of the matrix.
    const __m128 b3 = _mm_setr_ps(b.m[3][0], b.m[3][1], b.m[3][2], 0.0f);
    __m128 rows[4];
    for (int i = 0; i < 4; ++i)
        rows[i] =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[i][0]), b0), _mm_mul_ps(_mm_set1_ps(m[i][1]), b1)),
                       _mm_mul_ps(_mm_set1_ps(m[i][2]), b2));
    rows[3] = _mm_add_ps(rows[3], b3);
    for (int i = 0; i < 4; ++i) {
        // The store writes four floats, so it goes through an aligned buffer; only three are
        // copied, as the fourth has no place in a row.
        alignas(16) float row[4];
        _mm_store_ps(row, rows[i]);
        r.m[i][0] = row[0], r.m[i][1] = row[1], r.m[i][2] = row[2];
    }
#else
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            float s = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
            // The unstored fourth column is 0, 0, 0, 1, so b's translation reaches only the last
            // row.
            if (i == 3)
                s += b.m[3][j];
            r.m[i][j] = s;
        }
    }
#endif
    return r;
}

// Compares exactly, with no tolerance: results that differ by rounding are unequal, and a matrix
// holding a NaN is not equal even to itself.
bool Matrix3::operator==(const Matrix3 &o) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            if (m[i][j] != o.m[i][j])
                return false;
    return true;
}

// Transforms a position, so the translation row is added.
Point3 operator*(const Point3 &p, const Matrix3 &m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Transforms a direction: the translation is left out. Normals under uneven scale would need the
// inverse transpose instead.
Point3 VectorTransform(const Matrix3 &m, const Point3 &v) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

Matrix3 Inverse(const Matrix3 &m) {
    Matrix3 r = m;
    r.Invert();
    return r;
}

Matrix3 TransMatrix(const Point3 &p) {
    Matrix3 r;
    r.SetTrans(p);
    return r;
}

Matrix3 ScaleMatrix(const Point3 &s) {
    Matrix3 r;
    r.m[0][0] = s.x, r.m[1][1] = s.y, r.m[2][2] = s.z;
    return r;
}

// R below is the column-vector rotation matrix of the quaternion; the row-vector matrix of
// this host is its transpose: m[i][j] = R[j][i].
Quat::Quat(const Matrix3 &mat) {
    // The matrix must be a pure rotation, since scale is not removed here.
    auto R = [&](int i, int j) { return mat.m[j][i]; };
    float trace = R(0, 0) + R(1, 1) + R(2, 2);
    // For a rotation trace + 1 is 4w², so s is 1 / (4w) and the root is above 1. The identity has
    // trace 3, which gives s = 0.25 and w = 1. Otherwise the largest diagonal entry picks the
    // component to take from the root, which keeps the divisor away from zero: a half turn about x
    // has diagonal (1, -1, -1), s = 4, x = 1 and w = 0.
    if (trace > 0) {
        float s = 0.5f / std::sqrt(trace + 1.0f);
        w = 0.25f / s;
        x = (R(2, 1) - R(1, 2)) * s;
        y = (R(0, 2) - R(2, 0)) * s;
        z = (R(1, 0) - R(0, 1)) * s;
    } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
        float s = 2.0f * std::sqrt(1.0f + R(0, 0) - R(1, 1) - R(2, 2));
        w = (R(2, 1) - R(1, 2)) / s;
        x = 0.25f * s;
        y = (R(0, 1) + R(1, 0)) / s;
        z = (R(0, 2) + R(2, 0)) / s;
    } else if (R(1, 1) > R(2, 2)) {
        float s = 2.0f * std::sqrt(1.0f + R(1, 1) - R(0, 0) - R(2, 2));
        w = (R(0, 2) - R(2, 0)) / s;
        x = (R(0, 1) + R(1, 0)) / s;
        y = 0.25f * s;
        z = (R(1, 2) + R(2, 1)) / s;
    } else {
        float s = 2.0f * std::sqrt(1.0f + R(2, 2) - R(0, 0) - R(1, 1));
        w = (R(1, 0) - R(0, 1)) / s;
        x = (R(0, 2) + R(2, 0)) / s;
        y = (R(1, 2) + R(2, 1)) / s;
        z = 0.25f * s;
    }
}

// A quaternion of zero length has no direction to keep and becomes the identity.
Quat &Quat::Normalize() {
    float len = std::sqrt(x * x + y * y + z * z + w * w);
    if (len > 0) {
        x /= len, y /= len, z /= len, w /= len;
    } else {
        Identity();
    }
    return *this;
}

// Dividing the conjugate by the squared length makes this right for quaternions that are not of
// unit length too: w = 2 alone gives w = 0.5.
Quat Quat::Inverse() const {
    float n = x * x + y * y + z * z + w * w;
    if (n == 0)
        return {};
    return {-x / n, -y / n, -z / n, w / n};
}

// Hamilton product h = p q, the rotation "q, then p".
static Quat Hamilton(const Quat &p, const Quat &q) {
    return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
            p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

// The operands are swapped so that a * b turns by a first and then by b, as the matrix product
// does.
Quat Quat::operator*(const Quat &b) const {
    return Hamilton(b, *this);
}

// Applies this rotation and then undoes b, so (a * b) / b gives a again.
Quat Quat::operator/(const Quat &b) const {
    return *this * b.Inverse();
}

// Expects a unit quaternion. A quarter turn about z (z = w = 0.7071) gives R[1][0] = 1, stored as
// m[0][1], so the x axis row becomes y. Any translation in mat is cleared.
void Quat::MakeMatrix(Matrix3 &mat) const {
    float R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                     {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                     {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    mat.IdentityMatrix();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            mat.m[i][j] = R[j][i];
}
