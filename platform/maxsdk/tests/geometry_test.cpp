/*
 * Checks matrix, quaternion, scene node and mesh normal arithmetic against results worked out by
 * hand or recomputed in the test. Vectors are rows multiplied from the left, so in a product the
 * left factor applies first, and the expected values depend on that order. Small helpers build
 * rotations and compare with a tolerance; exact comparison is kept for values that must come out
 * without rounding error.
 */
#include <maxsdk/max.h>
#include <maxsdk/scene.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The quaternion holds the sine and cosine of half the angle: a quarter turn about Z gives about
// (0, 0, 0.7071, 0.7071). The axis may have any length except zero, which has no direction to
// normalise.
Quat AxisAngle(Point3 axis, float angle) {
    axis = axis.Normalize();
    float s = std::sin(angle / 2);
    return Quat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2));
}

Matrix3 MatrixOf(const Quat &q) {
    Matrix3 m;
    q.MakeMatrix(m);
    return m;
}

void ExpectPointNear(const Point3 &a, const Point3 &b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

void ExpectQuatNear(Quat a, Quat b) {
    // A quaternion and its negation are the same rotation, so a negative dot product flips b
    // before the components are compared.
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0)
        b = Quat(-b.x, -b.y, -b.z, -b.w);
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
    EXPECT_NEAR(a.w, b.w, 1e-5f);
}

} // namespace

TEST(Geometry, RowVectorsAndTranslationInTheFourthRow) {
    Matrix3 m = MatrixOf(AxisAngle(Point3(0, 0, 1), 3.14159265f / 2)) * TransMatrix(Point3(10, 0, 0));
    // A quarter turn about Z takes X to Y, then the translation applies.
    ExpectPointNear(Point3(1, 0, 0) * m, Point3(10, 1, 0));
    // A direction is turned but not moved: the result lacks the 10 that the point above gained.
    ExpectPointNear(VectorTransform(m, Point3(1, 0, 0)), Point3(0, 1, 0));
    Point4 col = m.GetColumn(0);
    EXPECT_FLOAT_EQ(col.w, 10.0f);
}

// The product of two transforms is, entry by entry and to the bit, the sum of the row's three
// products in order (plus the translation for the last row), whatever the values: signed zeros,
// tiny and huge numbers, infinities.
TEST(Geometry, ProductIsTheEntryByEntrySumToTheBit) {
    const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 3.5e-39f, 1e30f, -7.25f, INFINITY, 0.333333f};
    // The fixed seed gives the same values on each run, so a failing round can be repeated.
    uint32_t state = 99;
    auto pick = [&] {
        state = state * 1103515245u + 12345u;
        const float v = values[(state >> 16) % 10];
        return (state >> 8) % 3 ? v : v * static_cast<float>((state >> 4) % 97) / 13.0f;
    };
    // Comparing bits tells 0.0f from -0.0f, which == treats as equal.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    for (int round = 0; round < 2000; ++round) {
        Matrix3 a(0), b(0);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                a.m[i][j] = pick(), b.m[i][j] = pick();
        const Matrix3 r = a * b;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) {
                // Float addition rounds at each step, so the order of the terms is part of the
                // expected result.
                float s = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
                if (i == 3)
                    s += b.m[3][j];
                // Infinity times zero, or infinity minus infinity, gives NaN, whose bits are not
                // fixed; only its being NaN is checked.
                if (std::isnan(s))
                    EXPECT_TRUE(std::isnan(r.m[i][j])) << round << " " << i << j;
                else
                    EXPECT_EQ(bits(r.m[i][j]), bits(s)) << round << " " << i << j;
            }
    }
}

TEST(Geometry, InverseAndNoScale) {
    Matrix3 m = ScaleMatrix(Point3(2, 3, 4)) * MatrixOf(AxisAngle(Point3(1, 1, 0), 0.8f)) *
                TransMatrix(Point3(1, -2, 5));
    Matrix3 id = m * Inverse(m);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(id.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
    Matrix3 n = m;
    n.NoScale();
    // Scaling comes first in the product, so the rows had lengths 2, 3 and 4 before NoScale.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(n.GetRow(i).Length(), 1.0f, 1e-5f);
    EXPECT_EQ(n.GetTrans(), m.GetTrans());
}

TEST(Geometry, QuaternionMatchesItsMatrixAndComposesInRowOrder) {
    Quat a = AxisAngle(Point3(1, 2, 3), 0.9f), b = AxisAngle(Point3(-1, 0, 2), 2.2f);
    ExpectQuatNear(Quat(MatrixOf(a)), a);
    ExpectQuatNear(Quat(MatrixOf(b)), b);
    // "a, then b" is the matrix product in row order.
    ExpectQuatNear(a * b, Quat(MatrixOf(a) * MatrixOf(b)));
    ExpectQuatNear((a * b) / b, a);
    // Large rotations take the other branches of the extraction.
    for (const Point3 &axis : {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)}) {
        // At 3 radians the matrix trace is 1 + 2cos(3), about -0.98, and each axis makes a
        // different diagonal entry the largest.
        Quat q = AxisAngle(axis, 3.0f);
        ExpectQuatNear(Quat(MatrixOf(q)), q);
    }
}

TEST(Nodes, WorldTransformsComposeThroughParentsAndTracks) {
    sc::maxsdk::Scene scene;
    INode *parent = scene.CreateNode("Parent");
    INode *child = scene.CreateNode("Child", parent);
    parent->SetLocalTMTrack(
        [](TimeValue t) { return TransMatrix(Point3(static_cast<float>(t) / TIME_TICKSPERSEC, 0, 0)); });
    child->SetLocalTM(TransMatrix(Point3(0, 1, 0)));
    child->SetObjOffsetPos(Point3(0, 0, 2));
    EXPECT_EQ(child->GetNodeTM(4800).GetTrans(), Point3(1, 1, 0));
    // The object offset appears here only: GetNodeTM above leaves out its z of 2.
    EXPECT_EQ(child->GetObjectTM(9600).GetTrans(), Point3(2, 1, 2));
    EXPECT_EQ(parent->GetParentNode(), scene.Root());
    EXPECT_EQ(scene.FindNode("Child"), child);
    EXPECT_EQ(scene.AllNodes(), (std::vector<INode *>{parent, child}));
    // Re-parenting moves the node.
    scene.Root()->AttachChild(child);
    EXPECT_EQ(parent->NumberOfChildren(), 0);
    // The local transform is kept, so x falls from 1 to 0 once the parent's track no longer
    // applies.
    EXPECT_EQ(child->GetNodeTM(4800).GetTrans(), Point3(0, 1, 0));
}

TEST(Nodes, MeshNormalsAreNormalisedFaceSums) {
    Mesh mesh;
    mesh.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)};
    mesh.setNumFaces(2);
    mesh.faces[0].setVerts(0, 1, 2); // normal +Z
    mesh.faces[1].setVerts(0, 3, 1); // normal +Y
    mesh.buildNormals();
    ExpectPointNear(mesh.getNormal(2), Point3(0, 0, 1));
    // Vertex 0 lies on both faces, so +Z and +Y add up to (0, 1, 1) before normalising; vertex 2
    // touches only the first.
    ExpectPointNear(mesh.getNormal(0), Point3(0, 1, 1).Normalize());
}
