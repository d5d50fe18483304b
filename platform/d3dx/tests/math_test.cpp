/*
 * Checks the D3DX maths functions against values worked out by hand, against a cofactor expansion
 * in double precision, and against each other. Points are row vectors, so in a product the left
 * matrix acts first, and the expected values depend on that order. Many checks build a matrix,
 * send a point through it with Apply and compare the result using ExpectVec; whole matrices go
 * through ExpectMatrixNear. The builders return their output pointer, which lets a test
 * dereference the call in place and reuse one local matrix for the next check. Random inputs come
 * from generators with fixed seeds, so a failure repeats.
 */
#include "d3dx/d3dx9math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// An absolute tolerance, meant for results of about unit size; checks that pass through several
// matrices give a looser one.
constexpr float kEps = 1e-5f;

void ExpectVec(const D3DXVECTOR3 &v, float x, float y, float z, float eps = kEps) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// The default is looser than kEps because the matrices compared are mostly products or
// conversions, whose rounding adds up. Failures name elements from 1, to match the _11 to _44
// fields.
void ExpectMatrixNear(const D3DXMATRIX &a, const D3DXMATRIX &b, float eps = 1e-4f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "element " << i + 1 << j + 1;
}

// Takes p as (x, y, z, 1) and divides the result by w, so a projection matrix gives clip-space
// positions after the divide. The result is a copy, so the caller may overwrite m afterwards.
D3DXVECTOR3 Apply(const D3DXMATRIX &m, D3DXVECTOR3 p) {
    D3DXVECTOR3 r;
    D3DXVec3TransformCoord(&r, &p, &m);
    return r;
}

} // namespace

TEST(D3dxMath, RotationsTurnAxesClockwiseLookingDownTheAxis) {
    D3DXMATRIX m;
    const float q = D3DX_PI / 2;
    // With row vectors a positive quarter turn about x takes y to z. A transposed matrix would
    // give -z, so the sign pins down the convention.
    ExpectVec(Apply(*D3DXMatrixRotationX(&m, q), {0, 1, 0}), 0, 0, 1);
    ExpectVec(Apply(*D3DXMatrixRotationY(&m, q), {1, 0, 0}), 0, 0, -1);
    ExpectVec(Apply(*D3DXMatrixRotationZ(&m, q), {1, 0, 0}), 0, 1, 0);
    D3DXVECTOR3 axis(0, 0, 5); // normalized inside
    ExpectVec(Apply(*D3DXMatrixRotationAxis(&m, &axis, q), {1, 0, 0}), 0, 1, 0);
    D3DXVECTOR3 diag(1, 1, 1);
    // A third of a turn about the diagonal cycles the axes x -> y -> z.
    ExpectVec(Apply(*D3DXMatrixRotationAxis(&m, &diag, 2 * D3DX_PI / 3), {1, 0, 0}), 0, 1, 0);
    // Roll about z, then yaw about y.
    D3DXMatrixRotationYawPitchRoll(&m, q, 0, q);
    // Roll takes x to y, which the yaw about y then leaves alone.
    ExpectVec(Apply(m, {1, 0, 0}), 0, 1, 0);
    // Roll about z leaves z alone, then yaw takes it to x.
    ExpectVec(Apply(m, {0, 0, 1}), 1, 0, 0);
    // Pitch before yaw: z goes to -y under pitch, which yaw leaves alone.
    D3DXMatrixRotationYawPitchRoll(&m, q, q, 0);
    // Yaw first would give (1, 0, 0) instead, since yaw takes z to x and pitch does not move x.
    ExpectVec(Apply(m, {0, 0, 1}), 0, -1, 0);
}

TEST(D3dxMath, MultiplyAppliesTheLeftMatrixFirstAndMayAliasItsOutput) {
    D3DXMATRIX t, s, m;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 2, 2);
    // Translate, then scale: (1,1,1) becomes (2,3,4), then (4,6,8).
    ExpectVec(Apply(*D3DXMatrixMultiply(&m, &t, &s), {1, 1, 1}), 4, 6, 8);
    const D3DXMATRIX ts = m;
    // Scale, then translate: (1,1,1) becomes (2,2,2), then (3,4,5).
    ExpectVec(Apply(*D3DXMatrixMultiply(&m, &s, &t), {1, 1, 1}), 3, 4, 5);
    // The output is also the left input, so the product must not read elements it has already
    // overwritten. The result is compared exactly with the one made into a separate matrix.
    D3DXMatrixMultiply(&t, &t, &s);
    EXPECT_EQ(t, ts);
    ExpectVec(Apply(t, {1, 1, 1}), 4, 6, 8);
    D3DXMATRIX prod = s * s;
    EXPECT_FLOAT_EQ(prod._11, 4.0f);
    EXPECT_FLOAT_EQ(prod._44, 1.0f);
}

// Each element of the inverse of general matrices (no structure for a slip in one cofactor to
// hide behind), against the cofactor expansion in double precision: determinant, and inverse
// times matrix.
TEST(D3dxMath, InverseOfGeneralMatricesMatchesTheCofactorExpansion) {
    // The determinant of the 3x3 matrix left when one row and one column are removed. ri and rj
    // move on only past kept rows and columns, so r is filled without gaps.
    auto minor3 = [](const double m[4][4], int row, int col) {
        double r[3][3];
        for (int i = 0, ri = 0; i < 4; ++i) {
            if (i == row)
                continue;
            for (int j = 0, rj = 0; j < 4; ++j)
                if (j != col)
                    r[ri][rj++] = m[i][j];
            ++ri;
        }
        return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
               r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
               r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    };
    uint32_t seed = 12345;
    // A linear congruential generator; the unsigned arithmetic wraps by definition. The low 9 bits
    // are dropped because they repeat soonest, and what is left fits a positive int. The remainder
    // 0 to 2000 becomes -10.00 to 10.00 in steps of 0.01.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int>(seed >> 9) % 2001 - 1000) / 100.0f;
    };
    for (int n = 0; n < 200; ++n) {
        D3DXMATRIX m;
        double d[4][4];
        // Each entry is stored as a float first and then widened, so d holds exactly the values
        // the function under test sees.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                d[i][j] = m.m[i][j] = next();
        // Expansion along the first row, with signs + - + -.
        double det = 0;
        for (int j = 0; j < 4; ++j)
            det += ((j & 1) ? -1 : 1) * d[0][j] * minor3(d, 0, j);
        if (std::abs(det) < 1.0)
            continue; // too near singular for a float comparison
        D3DXMATRIX inv;
        float got = 0;
        ASSERT_EQ(D3DXMatrixInverse(&inv, &got, &m), &inv) << n;
        // The tolerance is relative, as determinants of such entries range from 1 to many
        // thousands.
        EXPECT_NEAR(got, det, 1e-4 * std::abs(det)) << n;
        EXPECT_NEAR(D3DXMatrixDeterminant(&m), det, 1e-4 * std::abs(det)) << n;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // The indices are swapped on purpose: element (i, j) of the inverse is the
                // cofactor of (j, i) over the determinant. For i = 0, j = 1 the minor drops row 1
                // and column 0, and the sign is negative.
                const double want = (((i + j) & 1) ? -1 : 1) * minor3(d, j, i) / det;
                // Absolute for small elements and relative for large ones: 0.01 where the wanted
                // value is 0, 0.1 where it is 9.
                EXPECT_NEAR(inv.m[i][j], want, 1e-2 * (1 + std::abs(want)))
                    << n << " element " << i + 1 << j + 1;
            }
    }
}

TEST(D3dxMath, InverseDeterminantAndSingularMatrices) {
    D3DXMATRIX s, r, t, m, inv, id;
    D3DXMatrixScaling(&s, 2, 3, 4);
    EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&s), 24.0f);
    D3DXMatrixRotationYawPitchRoll(&r, 0.3f, -1.1f, 2.0f);
    D3DXMatrixTranslation(&t, 5, -6, 7);
    m = s * r * t;
    float det = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &m), &inv);
    // Rotation and translation both have determinant 1, so only the scaling's 2 * 3 * 4 counts.
    EXPECT_NEAR(det, 24.0f, 1e-3f);
    ExpectMatrixNear(m * inv, *D3DXMatrixIdentity(&id));
    ExpectVec(Apply(inv, Apply(m, {1, -2, 3})), 1, -2, 3, 1e-4f);

    // Singular: the output is left alone and null comes back.
    D3DXMATRIX flat, out;
    D3DXMatrixScaling(&flat, 1, 0, 1);
    D3DXMatrixTranslation(&out, 9, 9, 9);
    D3DXMATRIX before = out;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &flat), nullptr);
    // det still held about 24 from the earlier call, so this shows that the determinant is written
    // even when null is returned.
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(out, before);
    // In place.
    D3DXMATRIX copy = m;
    // The output is the input itself, and the determinant pointer may be null.
    D3DXMatrixInverse(&copy, nullptr, &copy);
    ExpectMatrixNear(copy, inv);

    D3DXMATRIX tr;
    D3DXMatrixTranspose(&tr, &t);
    // The translation sits in the fourth row (_41 to _43), so transposing moves its 5 to _14.
    EXPECT_FLOAT_EQ(tr._14, 5.0f);
    EXPECT_FLOAT_EQ(tr._41, 0.0f);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&id));
    EXPECT_FALSE(D3DXMatrixIsIdentity(&t));
}

// Inverting many matrices at once gives each the inverse D3DXMatrixInverse gives it, to the bit,
// and leaves the output of one without an inverse as it was, whatever its place in the batch.
TEST(D3dxMath, InverseManyMatchesEachInverseToTheBit) {
    uint32_t seed = 777;
    // As in the generator above, but with a range of about -100.3 to 100.3. Dividing by 997 gives
    // values with long fractions, so that differences in rounding show up in a comparison of bits.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int>(seed >> 8) % 200001 - 100000) / 997.0f;
    };
    // The kinds of matrix, picked in turn: general, a bone's rigid transform, singular (a zero
    // row), a determinant too large for a float, one too small, and a NaN entry.
    auto make = [&](int kind) {
        // Filled with random values whatever the kind; kind 0 keeps them all, and kinds 2, 3 and 5
        // overwrite just some of them.
        D3DXMATRIX m;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m.m[i][j] = next();
        switch (kind) {
        case 1: {
            D3DXMATRIX r, t;
            D3DXMatrixRotationYawPitchRoll(&r, next(), next(), next());
            D3DXMatrixTranslation(&t, next(), next(), next());
            m = r * t;
            break;
        }
        case 2:
            m.m[2][0] = m.m[2][1] = m.m[2][2] = m.m[2][3] = 0.0f;
            break;
        case 3:
            // The diagonal alone contributes (3e10)^4 = 8.1e41, beyond the largest float of about
            // 3.4e38.
            for (int i = 0; i < 4; ++i)
                m.m[i][i] = 3e10f;
            break;
        case 4:
            // The determinant is 1e-48, below the smallest positive float of about 1.4e-45, though
            // no entry is zero.
            m = D3DXMATRIX(1e-12f, 0, 0, 0, 0, 1e-12f, 0, 0, 0, 0, 1e-12f, 0, 0, 0, 0, 1e-12f);
            break;
        case 5:
            m.m[1][3] = NAN;
            break;
        }
        return m;
    };
    // Sixteen different values, so a write to any element of an output that should be left alone
    // changes its bytes.
    const D3DXMATRIX untouched(9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6);
    // Lengths 1 to 20 include full groups of 4, 8 or 16 and each possible remainder, so an
    // implementation working in groups has its leftovers tested too.
    for (size_t count = 1; count <= 20; ++count) {
        SCOPED_TRACE(count);
        std::vector<D3DXMATRIX> in, out(count, untouched), want(count, untouched);
        // As 7 leaves 1 when divided by 6, the kind goes up by one per matrix, starting from count
        // % 6. For count 3 the kinds are 3, 4, 5, so across the lengths a kind turns up at
        // different places.
        for (size_t i = 0; i < count; ++i)
            in.push_back(make(static_cast<int>((i * 7 + count) % 6)));
        // The pointers are taken once `in` is complete; a later push_back could move its elements
        // and leave them dangling.
        std::vector<const D3DXMATRIX *> from;
        std::vector<D3DXMATRIX *> to;
        for (size_t i = 0; i < count; ++i) {
            from.push_back(&in[i]);
            to.push_back(&out[i]);
            D3DXMatrixInverse(&want[i], nullptr, &in[i]);
        }
        D3DXMatrixInverseMany(to.data(), from.data(), count);
        // Bytes are compared because == would call a NaN unequal to itself and would not tell -0
        // from +0.
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(std::memcmp(&out[i], &want[i], sizeof(D3DXMATRIX)), 0) << "matrix " << i;
        // In place.
        std::vector<D3DXMATRIX> same = in;
        for (size_t i = 0; i < count; ++i)
            to[i] = &same[i], from[i] = &same[i];
        D3DXMatrixInverseMany(to.data(), from.data(), count);
        for (size_t i = 0; i < count; ++i) {
            // Without an inverse the output is left alone, and in place that output is the input,
            // so the original matrix is expected. `in` is still intact because `same` is a copy.
            const D3DXMATRIX &expected = D3DXMatrixInverse(&want[i], nullptr, &in[i]) ? want[i] : in[i];
            EXPECT_EQ(std::memcmp(&same[i], &expected, sizeof(D3DXMATRIX)), 0) << "in place " << i;
        }
    }
}

TEST(D3dxMath, ProjectionsMapNearAndFarToZeroAndOne) {
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 2, 2.0f, 1.0f, 101.0f);
    // The cotangent of half the 90 degree angle is 1, which gives _22, and divided by the aspect
    // of 2 gives _11. Depth uses far / (far - near) = 101 / 100 = 1.01 for _33, and minus near
    // times that for _43.
    EXPECT_FLOAT_EQ(p._11, 0.5f);
    EXPECT_FLOAT_EQ(p._22, 1.0f);
    EXPECT_FLOAT_EQ(p._33, 1.01f);
    EXPECT_FLOAT_EQ(p._34, 1.0f);
    EXPECT_FLOAT_EQ(p._43, -1.01f);
    EXPECT_FLOAT_EQ(p._44, 0.0f);
    EXPECT_NEAR(Apply(p, {0, 0, 1}).z, 0.0f, kEps);
    // z becomes 101 * 1.01 - 1.01 = 101, and dividing by w = 101 gives 1.
    EXPECT_NEAR(Apply(p, {0, 0, 101}).z, 1.0f, kEps);
    // The edge of the field of view lands on the edge of clip space.
    ExpectVec(Apply(p, {20, 10, 10}), 1.0f, 1.0f, Apply(p, {0, 0, 10}).z);

    // In the right-handed form the view looks along -z, so the near and far planes lie at -1 and
    // -101.
    D3DXMatrixPerspectiveFovRH(&p, D3DX_PI / 2, 1.0f, 1.0f, 101.0f);
    EXPECT_NEAR(Apply(p, {0, 0, -1}).z, 0.0f, kEps);
    EXPECT_NEAR(Apply(p, {0, 0, -101}).z, 1.0f, kEps);

    // Width and height are measured on the near plane: 4 by 2 at z = 2 puts its corner at (2, 1,
    // 2).
    D3DXMatrixPerspectiveLH(&p, 4, 2, 2, 10);
    ExpectVec(Apply(p, {2, 1, 2}), 1, 1, 0);
    EXPECT_NEAR(Apply(p, {0, 0, 10}).z, 1.0f, kEps);

    D3DXMatrixOrthoLH(&p, 640, 480, 0, 10);
    ExpectVec(Apply(p, {320, -240, 5}), 1, -1, 0.5f);
    // Bottom is 480 and top is 0, so y runs downwards as on a screen and (0, 0) lands at the top
    // left, (-1, 1).
    D3DXMatrixOrthoOffCenterLH(&p, 0, 640, 480, 0, 0, 1);
    ExpectVec(Apply(p, {0, 0, 0}), -1, 1, 0);
    ExpectVec(Apply(p, {640, 480, 1}), 1, -1, 1);
    D3DXMatrixOrthoOffCenterRH(&p, 0, 640, 480, 0, 0, 1);
    ExpectVec(Apply(p, {640, 480, -1}), 1, -1, 1);
    // An uneven window, x from -1 to 3, so the horizontal offset terms are not zero as they would
    // be in a centred projection.
    D3DXMatrixPerspectiveOffCenterLH(&p, -1, 3, -1, 1, 1, 100);
    ExpectVec(Apply(p, {3, 1, 1}), 1, 1, 0);
    ExpectVec(Apply(p, {-1, -1, 1}), -1, -1, 0);
}

TEST(D3dxMath, LookAtBuildsAViewFromEyeTargetAndUp) {
    D3DXMATRIX v;
    D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    ExpectVec(Apply(v, {0, 0, 0}), 0, 0, 5);
    ExpectVec(Apply(v, {1, 2, 0}), 1, 2, 5);

    // Looking along +x: +x is ahead, -z is to the right.
    D3DXVECTOR3 eye2(1, 1, 1), at2(2, 1, 1);
    D3DXMatrixLookAtLH(&v, &eye2, &at2, &up);
    ExpectVec(Apply(v, {3, 1, 1}), 0, 0, 2);
    ExpectVec(Apply(v, {1, 1, 0}), 1, 0, 0);
    ExpectVec(Apply(v, {1, 4, 1}), 0, 3, 0);

    // The right-handed view looks along -z, so the target 5 ahead comes out at -5. With the same
    // eye and up, the x axis is reversed as well.
    D3DXMatrixLookAtRH(&v, &eye, &at, &up);
    ExpectVec(Apply(v, {0, 0, 0}), 0, 0, -5);
    ExpectVec(Apply(v, {1, 0, 0}), -1, 0, -5);
}

TEST(D3dxMath, VectorTransformsKeepDivideOrDropW) {
    D3DXMATRIX p;
    D3DXMatrixIdentity(&p);
    p._34 = 1.0f; // w = z
    p._41 = 4.0f;
    D3DXVECTOR3 v(2, 4, 2);
    D3DXVECTOR4 r4;
    // (2, 4, 2, 1) gives x = 2 + 4 = 6 and w = 2 + 1 = 3, since _44 is still 1.
    D3DXVec3Transform(&r4, &v, &p);
    EXPECT_FLOAT_EQ(r4.x, 6);
    EXPECT_FLOAT_EQ(r4.w, 3);
    D3DXVECTOR3 r;
    // Divides (6, 4, 2) by w = 3.
    ExpectVec(*D3DXVec3TransformCoord(&r, &v, &p), 2, 4.0f / 3, 2.0f / 3);
    // A normal is taken with w = 0, so the 4 in _41 does not reach it and nothing is divided.
    ExpectVec(*D3DXVec3TransformNormal(&r, &v, &p), 2, 4, 2);

    D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0), c;
    ExpectVec(*D3DXVec3Cross(&c, &a, &b), 0, 0, 1);
    D3DXVECTOR3 z(0, 0, 0);
    // A zero vector has no direction; the result is zero and not NaN.
    ExpectVec(*D3DXVec3Normalize(&c, &z), 0, 0, 0);
    D3DXVECTOR3 l(3, 0, 4);
    ExpectVec(*D3DXVec3Normalize(&c, &l), 0.6f, 0, 0.8f);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&l), 5);
    ExpectVec(*D3DXVec3Lerp(&c, &a, &b, 0.25f), 0.75f, 0.25f, 0);
    D3DXVECTOR2 p2(1, 2), q2(3, -1), o2;
    // The 2D cross product: 1 * -1 - 2 * 3 = -7.
    EXPECT_FLOAT_EQ(D3DXVec2CCW(&p2, &q2), -7);
    D3DXVec2Maximize(&o2, &p2, &q2);
    EXPECT_EQ(o2, D3DXVECTOR2(3, 2));
    // The curve runs from the second point to the third, so halfway is 1.5.
    D3DXVECTOR3 t0(0, 0, 0), t1(1, 0, 0), t2(2, 0, 0), t3(3, 0, 0);
    // On evenly spaced points Catmull-Rom is linear.
    ExpectVec(*D3DXVec3CatmullRom(&c, &t0, &t1, &t2, &t3, 0.5f), 1.5f, 0, 0);
    D3DXVECTOR3 tan(1, 0, 0);
    // Both tangents equal the step from t1 to t2, which makes the curve a straight line at even
    // speed.
    ExpectVec(*D3DXVec3Hermite(&c, &t1, &tan, &t2, &tan, 0.5f), 1.5f, 0, 0);
    ExpectVec(*D3DXVec3BaryCentric(&c, &t0, &a, &b, 0.5f, 0.25f), 0.5f, 0.25f, 0);
}

TEST(D3dxMath, ProjectAndUnprojectThroughTheViewport) {
    D3DVIEWPORT9 vp{0, 0, 640, 480, 0.0f, 1.0f};
    D3DXVECTOR3 o;
    D3DXVECTOR3 centre(0, 0, 0.5f), corner(1, 1, 0), low(-1, -1, 1);
    // Null matrices count as identity, so these points are already in clip space. Pixel y runs
    // downwards, which is why the corner with y = 1 lands on row 0.
    ExpectVec(*D3DXVec3Project(&o, &centre, &vp, nullptr, nullptr, nullptr), 320, 240, 0.5f);
    ExpectVec(*D3DXVec3Project(&o, &corner, &vp, nullptr, nullptr, nullptr), 640, 0, 0);
    ExpectVec(*D3DXVec3Project(&o, &low, &vp, nullptr, nullptr, nullptr), 0, 480, 1);
    D3DVIEWPORT9 sub{100, 50, 200, 100, 0.2f, 0.6f};
    // The offset and depth range apply too: x = 100 + 200 / 2, y = 50 + 100 / 2, z = 0.2 + 0.5 *
    // (0.6 - 0.2).
    ExpectVec(*D3DXVec3Project(&o, &centre, &sub, nullptr, nullptr, nullptr), 200, 100, 0.4f);

    D3DXMATRIX world, view, proj;
    D3DXMatrixTranslation(&world, 0, 0, 5);
    D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 640.0f / 480.0f, 1, 100);
    D3DXVECTOR3 pt(0, 10, 0); // 10 up, 10 ahead of the eye: the top edge.
    // The matrices are passed as projection, view, world but applied in the opposite order.
    D3DXVec3Project(&o, &pt, &vp, &proj, &view, &world);
    EXPECT_NEAR(o.x, 320, 1e-3f);
    EXPECT_NEAR(o.y, 0, 1e-3f);
    D3DXVECTOR3 back;
    ASSERT_NE(D3DXVec3Unproject(&back, &o, &vp, &proj, &view, &world), nullptr);
    ExpectVec(back, 0, 10, 0, 1e-3f);
}

TEST(D3dxMath, QuaternionsFromAxesAndMatrices) {
    D3DXQUATERNION q;
    D3DXVECTOR3 z(0, 0, 2);
    // The axis of length 2 is normalized inside. A quaternion holds half the angle, so z and w are
    // the sine and cosine of 45 degrees.
    D3DXQuaternionRotationAxis(&q, &z, D3DX_PI / 2);
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(q.z, h, kEps);
    EXPECT_NEAR(q.w, h, kEps);
    D3DXVECTOR3 axis;
    float angle = 0;
    D3DXQuaternionToAxisAngle(&q, &axis, &angle);
    // The axis is the quaternion's vector part as it stands, with length sin(angle / 2).
    ExpectVec(axis, 0, 0, h); // not normalized
    EXPECT_NEAR(angle, D3DX_PI / 2, kEps);

    D3DXMATRIX m;
    D3DXQuaternionRotationMatrix(&q, D3DXMatrixRotationZ(&m, 0.7f));
    EXPECT_NEAR(q.z, std::sin(0.35f), kEps);
    EXPECT_NEAR(q.w, std::cos(0.35f), kEps);
    // Half turns have a zero trace and take the other branches.
    struct Case {
        float yaw, pitch, roll;
    } cases[] = {{D3DX_PI, 0, 0},     {0, D3DX_PI, 0},     {0, 0, D3DX_PI},
                 {0.4f, -2.9f, 1.3f}, {2.5f, 0.1f, -3.0f}, {-1.0f, 1.5f, 0.5f}};
    for (const Case &c : cases) {
        D3DXMATRIX r, back;
        D3DXMatrixRotationYawPitchRoll(&r, c.yaw, c.pitch, c.roll);
        D3DXQuaternionRotationMatrix(&q, &r);
        EXPECT_NEAR(D3DXQuaternionLength(&q), 1.0f, 1e-4f);
        // Rotations are compared as matrices because q and -q are the same rotation, so comparing
        // components could fail on sign alone.
        ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&back, &q), r);
        D3DXQUATERNION qy;
        D3DXQuaternionRotationYawPitchRoll(&qy, c.yaw, c.pitch, c.roll);
        ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&back, &qy), r);
        // Axis and angle back into a matrix give the same rotation.
        D3DXQuaternionToAxisAngle(&q, &axis, &angle);
        // So short an axis means almost no rotation, and its direction would be mostly rounding
        // error.
        if (D3DXVec3Length(&axis) > 1e-3f)
            ExpectMatrixNear(*D3DXMatrixRotationAxis(&back, &axis, angle), r);
    }
}

TEST(D3dxMath, QuaternionProductMatchesMatrixProductAndSlerpTakesTheShortArc) {
    D3DXQUATERNION a, b, ab;
    D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    D3DXQuaternionRotationAxis(&a, &x, 0.8f);
    D3DXQuaternionRotationAxis(&b, &y, -1.3f);
    // The product applies a first and then b, the same order as ma * mb.
    D3DXQuaternionMultiply(&ab, &a, &b);
    D3DXMATRIX ma, mb, mab;
    D3DXMatrixRotationQuaternion(&ma, &a);
    D3DXMatrixRotationQuaternion(&mb, &b);
    ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&mab, &ab), ma * mb);
    const D3DXQUATERNION op = a * b;
    ExpectMatrixNear(*D3DXMatrixRotationQuaternion(&mab, &op), ma * mb);

    D3DXQUATERNION id, quarter, s;
    D3DXQuaternionIdentity(&id);
    D3DXQuaternionRotationAxis(&quarter, &z, D3DX_PI / 2);
    D3DXQuaternionSlerp(&s, &id, &quarter, 0.5f);
    // Halfway to a 90 degree turn is 45 degrees, stored as its half, pi / 8.
    EXPECT_NEAR(s.z, std::sin(D3DX_PI / 8), kEps);
    EXPECT_NEAR(s.w, std::cos(D3DX_PI / 8), kEps);
    D3DXQUATERNION neg = -quarter;
    // The same rotation with the opposite sign still gives the eighth turn, not the long way round.
    D3DXQuaternionSlerp(&s, &id, &neg, 0.5f);
    EXPECT_NEAR(s.z, std::sin(D3DX_PI / 8), kEps);
    EXPECT_NEAR(s.w, std::cos(D3DX_PI / 8), kEps);
    D3DXQuaternionSlerp(&s, &id, &id, 0.3f); // identical inputs: no division by zero
    EXPECT_TRUE(D3DXQuaternionIsIdentity(&s));

    D3DXQUATERNION inv, prod;
    D3DXQuaternionInverse(&inv, &ab);
    D3DXQuaternionMultiply(&prod, &ab, &inv);
    EXPECT_NEAR(prod.w, 1.0f, kEps);
    EXPECT_NEAR(prod.x, 0.0f, kEps);
    D3DXQUATERNION ln, ex;
    // The logarithm of a unit quaternion is its axis times half the angle, here pi / 4 along z;
    // the exponential undoes it.
    D3DXQuaternionExp(&ex, D3DXQuaternionLn(&ln, &quarter));
    EXPECT_NEAR(ln.z, D3DX_PI / 4, kEps);
    EXPECT_NEAR(ex.z, quarter.z, kEps);
    EXPECT_NEAR(ex.w, quarter.w, kEps);
}

TEST(D3dxMath, DecomposeAndCompositeTransforms) {
    D3DXMATRIX s, r, t, m;
    D3DXMatrixScaling(&s, 2, 3, 4);
    D3DXMatrixRotationY(&r, 0.5f);
    D3DXMatrixTranslation(&t, 1, 2, 3);
    // Decomposing assumes this order: scale, then rotation, then translation.
    m = s * r * t;
    D3DXVECTOR3 scale, trans;
    D3DXQUATERNION rot;
    ASSERT_EQ(D3DXMatrixDecompose(&scale, &rot, &trans, &m), S_OK);
    ExpectVec(scale, 2, 3, 4);
    ExpectVec(trans, 1, 2, 3);
    EXPECT_NEAR(rot.y, std::sin(0.25f), kEps);
    EXPECT_NEAR(rot.w, std::cos(0.25f), kEps);
    D3DXMATRIX zero;
    D3DXMatrixScaling(&zero, 0, 1, 1);
    // A zero scale leaves a row with no direction from which to recover the rotation, so the call
    // fails.
    EXPECT_EQ(D3DXMatrixDecompose(&scale, &rot, &trans, &zero), E_FAIL);

    // Scale 2 about (1, 1), a quarter turn about the origin, then move by (10, 0).
    D3DXVECTOR2 sc(1, 1), sv(2, 2), tv(10, 0);
    D3DXMatrixTransformation2D(&m, &sc, 0, &sv, nullptr, D3DX_PI / 2, &tv);
    // (2, 1) scaled about (1, 1) is (3, 1), the quarter turn makes it (-1, 3), and the move gives
    // (9, 3).
    ExpectVec(Apply(m, {2, 1, 0}), 9, 3, 0);
    D3DXQUATERNION qz;
    D3DXVECTOR3 zAxis(0, 0, 1), centre(1, 0, 0), move(0, 0, 5);
    D3DXQuaternionRotationAxis(&qz, &zAxis, D3DX_PI / 2);
    D3DXMatrixAffineTransformation(&m, 3, &centre, &qz, &move);
    // (2,0,0) scaled to (6,0,0), turned about (1,0,0) to (1,5,0), moved to (1,5,5).
    ExpectVec(Apply(m, {2, 0, 0}), 1, 5, 5);
}

TEST(D3dxMath, PlanesThroughPointsAndLineIntersections) {
    D3DXPLANE p;
    D3DXVECTOR3 o(0, 0, 0), x(1, 0, 0), y(0, 1, 0);
    D3DXPlaneFromPoints(&p, &o, &x, &y);
    EXPECT_EQ(p, D3DXPLANE(0, 0, 1, 0));
    D3DXVECTOR3 below(1, 2, -1), above(1, 2, 3), hit;
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &p, &below, &above), nullptr);
    ExpectVec(hit, 1, 2, 0);
    D3DXVECTOR3 flatA(0, 0, 1), flatB(5, 0, 1);
    // Both points have z = 1, so the line is parallel to the plane and never meets it.
    EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &p, &flatA, &flatB), nullptr);

    D3DXPLANE floor(0, 2, 0, -4), n;
    D3DXPlaneNormalize(&n, &floor);
    // All four numbers are divided by the normal's length of 2, d included, so the plane y = 2
    // stays where it was.
    EXPECT_EQ(n, D3DXPLANE(0, 1, 0, -2));
    D3DXVECTOR3 pt(0, 5, 0);
    EXPECT_FLOAT_EQ(D3DXPlaneDotCoord(&n, &pt), 3.0f);
    D3DXVECTOR3 normal(0, 1, 0), point(0, 2, 0);
    D3DXPlaneFromPointNormal(&p, &point, &normal);
    EXPECT_EQ(p, n);

    // Moving the plane up by 3: transform by the inverse transpose of the translation.
    D3DXMATRIX t, it;
    D3DXMatrixTranslation(&t, 0, 3, 0);
    D3DXMatrixInverse(&it, nullptr, &t);
    D3DXMatrixTranspose(&it, &it);
    D3DXPlaneTransform(&p, &n, &it);
    // The plane y = 2 becomes y = 5, and d is minus that height.
    EXPECT_NEAR(p.d, -5.0f, kEps);

    D3DXMATRIX refl;
    D3DXMatrixReflect(&refl, &n);
    // Mirrored in y = 2, a point 3 above the plane ends 3 below it, at -1.
    ExpectVec(Apply(refl, {1, 5, 1}), 1, -1, 1);
    D3DXMATRIX shadow;
    D3DXVECTOR4 sun(0, 1, 0, 0); // straight down
    D3DXPLANE ground(0, 1, 0, 0);
    D3DXMatrixShadow(&shadow, &sun, &ground);
    ExpectVec(Apply(shadow, {3, 7, -2}), 3, 0, -2);
}

TEST(D3dxMath, ColoursConvertToAndFromPackedValues) {
    // Packed as alpha, red, green, blue from the top byte down: 80, FF, 00, 40.
    D3DXCOLOR c(0x80FF0040u);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.0f);
    EXPECT_FLOAT_EQ(c.b, 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
    EXPECT_EQ((DWORD)c, 0x80FF0040u);
    // Values are clamped to 0 to 1 first, and 0.5 * 255 = 127.5 goes up to 0x80.
    EXPECT_EQ((DWORD)D3DXCOLOR(1.5f, -0.2f, 0.5f, 1.0f), 0xFFFF0080u);
    D3DXCOLOR a(0.2f, 0.4f, 0.6f, 1.0f), b(0.5f, 0.5f, 0.5f, 0.5f), o;
    D3DXColorModulate(&o, &a, &b);
    EXPECT_FLOAT_EQ(o.g, 0.2f);
    EXPECT_FLOAT_EQ(o.a, 0.5f);
    D3DXColorLerp(&o, &a, &b, 0.5f);
    EXPECT_FLOAT_EQ(o.r, 0.35f);
    D3DXColorNegative(&o, &a);
    // The colour is inverted, 1 - 0.2 = 0.8, while alpha is kept.
    EXPECT_FLOAT_EQ(o.r, 0.8f);
    EXPECT_FLOAT_EQ(o.a, 1.0f);
    const D3DCOLORVALUE &cv = a;
    EXPECT_FLOAT_EQ(cv.b, 0.6f);
    EXPECT_EQ(D3DCOLOR_ARGB(0x12, 0x34, 0x56, 0x78), 0x12345678u);
    EXPECT_EQ(D3DCOLOR_XRGB(1, 2, 3), 0xFF010203u);
}

TEST(D3dxMath, TypesKeepTheirPlainLayouts) {
    static_assert(sizeof(D3DXVECTOR2) == 8);
    static_assert(sizeof(D3DXVECTOR3) == 12);
    static_assert(sizeof(D3DXVECTOR4) == 16);
    static_assert(sizeof(D3DXMATRIX) == 64);
    static_assert(sizeof(D3DXQUATERNION) == 16);
    static_assert(sizeof(D3DXPLANE) == 16);
    static_assert(sizeof(D3DXCOLOR) == 16);
    D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // Indices start at 0 here, unlike the _11 names: row 2, column 1 is _32. The cast to float
    // pointer below walks the rows in order, so index 6 is _23.
    EXPECT_EQ(m(2, 1), 10.0f);
    EXPECT_EQ(m.m[3][0], 13.0f);
    EXPECT_EQ(((const float *)m)[6], 7.0f);
}
