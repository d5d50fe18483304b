// Patch tessellation on curved patches, checked against the biquadratic Bezier surface evaluated
// here directly: the grid size the curvature asks for, every grid vertex on the surface, and
// every grid edge within the flatness tolerance of the surface.
#include "BezierPatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Point {
    double x, y, z;
};

// A control grid of width x height points on a 64-unit lattice; z is lifted by `archX` on the
// odd columns and by `archY` on the odd rows, so every curve of a patch is a parabola (or, with
// no lift, a line). `archX` may differ per patch across.
std::vector<BspDrawVert> ControlGrid(int width, int height, const std::vector<float> &archX, float archY) {
    std::vector<BspDrawVert> grid(static_cast<size_t>(width * height));
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            BspDrawVert &p = grid[static_cast<size_t>(r * width + c)];
            p = BspDrawVert{};
            p.Xyz[0] = 64.0f * c;
            p.Xyz[1] = 64.0f * r;
            p.Xyz[2] = (c % 2 ? archX[static_cast<size_t>(c / 2)] : 0.0f) + (r % 2 ? archY : 0.0f);
            p.Normal[2] = 1.0f;
            p.St[0] = static_cast<float>(c);
            p.St[1] = static_cast<float>(r);
        }
    }
    return grid;
}

// The surface at (u, v) over the whole grid, u in [0, patches across], v in [0, patches down].
Point Surface(const std::vector<BspDrawVert> &grid, int width, int across, int down, double u, double v) {
    int pc = std::min(static_cast<int>(u), across - 1), pr = std::min(static_cast<int>(v), down - 1);
    double s = u - pc, t = v - pr;
    const double bu[3] = {(1 - s) * (1 - s), 2 * s * (1 - s), s * s};
    const double bv[3] = {(1 - t) * (1 - t), 2 * t * (1 - t), t * t};
    Point out{0, 0, 0};
    for (int l = 0; l < 3; ++l)
        for (int k = 0; k < 3; ++k) {
            const BspDrawVert &p = grid[static_cast<size_t>((2 * pr + l) * width + 2 * pc + k)];
            const double w = bu[k] * bv[l];
            out.x += w * p.Xyz[0];
            out.y += w * p.Xyz[1];
            out.z += w * p.Xyz[2];
        }
    return out;
}

double Distance(const Point &a, const Point &b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

Point Of(const BspVertex &v) {
    return {v.Position[0], v.Position[1], v.Position[2]};
}

} // namespace

TEST(BezierPatch, SubdivisionDepthFollowsTheCurvature) {
    // A parabola whose middle point lies `lift` off the chord: the curve's deviation is lift / 2,
    // and each halving divides it by four until it is within the tolerance of 4.
    const struct {
        float lift;
        int depth;
    } cases[] = {{0, 1},
                 {8, 1},
                 {9, 2},
                 {32, 2},
                 {33, 3},
                 {128, 3},
                 {129, 4},
                 {512, 4},
                 {2048, 5},
                 {1e9f, PATCH_MAX_DEPTH},
                 {INFINITY, PATCH_MAX_DEPTH},
                 {NAN, PATCH_MAX_DEPTH}};
    for (const auto &c : cases) {
        const float a[3] = {0, 0, 0}, b[3] = {64, 0, c.lift}, e[3] = {128, 0, 0};
        EXPECT_EQ(CurveSubdivisionDepth(PATCH_TOLERANCE, a, b, e), c.depth) << c.lift;
    }
}

TEST(BezierPatch, CurvedPatchesLieOnTheirBezierSurface) {
    const struct {
        const char *name;
        int width, height;
        std::vector<float> archX;
        float archY;
        int columns, rows;
        bool withinTolerance; // false where the vertex limit cut the grid down
    } cases[] = {
        {"arch across", 3, 3, {128}, 0, 9, 3, true},
        {"arched both ways", 3, 3, {128}, 32, 9, 5, true},
        {"flat then arched", 5, 3, {0, 128}, 0, 17, 3, true},
        {"two patches down", 3, 5, {64}, 64, 9, 17, true},
        {"too curved for the limits", 3, 3, {1 << 20}, 1 << 20, 33, 33, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BspDrawVert> grid = ControlGrid(c.width, c.height, c.archX, c.archY);
        BezierPatch patch;
        patch.ControlPoints = grid.data();
        patch.ControlWidth = c.width;
        patch.ControlHeight = c.height;
        patch.PatchesAcross = (c.width - 1) / 2;
        patch.PatchesDown = (c.height - 1) / 2;
        ASSERT_TRUE(ComputePatchSubdivision(patch));
        EXPECT_EQ(patch.Columns, c.columns);
        EXPECT_EQ(patch.Rows, c.rows);
        ASSERT_TRUE(BuildPatchVertices(patch));
        ASSERT_TRUE(BuildPatchIndexes(patch));
        ASSERT_EQ(patch.VertexCount, patch.Columns * patch.Rows);
        EXPECT_EQ(patch.IndexCount, 6 * (patch.Columns - 1) * (patch.Rows - 1));

        const double du = static_cast<double>(patch.PatchesAcross) / (patch.Columns - 1);
        const double dv = static_cast<double>(patch.PatchesDown) / (patch.Rows - 1);
        auto at = [&](int col, int row) {
            return Of(patch.Vertices[static_cast<size_t>(row * patch.Columns + col)]);
        };
        double worstVertex = 0, worstEdge = 0;
        for (int row = 0; row < patch.Rows; ++row) {
            for (int col = 0; col < patch.Columns; ++col) {
                // Positions are rounded to whole units.
                const Point exact =
                    Surface(grid, c.width, patch.PatchesAcross, patch.PatchesDown, col * du, row * dv);
                worstVertex = std::max(worstVertex, Distance(at(col, row), exact));
                // The straight edge to the next vertex stays near the surface between them.
                if (col + 1 < patch.Columns) {
                    const Point a = at(col, row), b = at(col + 1, row);
                    const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
                    worstEdge = std::max(
                        worstEdge, Distance(mid, Surface(grid, c.width, patch.PatchesAcross,
                                                         patch.PatchesDown, (col + 0.5) * du, row * dv)));
                }
                if (row + 1 < patch.Rows) {
                    const Point a = at(col, row), b = at(col, row + 1);
                    const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
                    worstEdge = std::max(
                        worstEdge, Distance(mid, Surface(grid, c.width, patch.PatchesAcross,
                                                         patch.PatchesDown, col * du, (row + 0.5) * dv)));
                }
            }
        }
        EXPECT_LE(worstVertex, std::sqrt(3.0) * 0.5 + 1e-3);
        if (c.withinTolerance) {
            EXPECT_LE(worstEdge, PATCH_TOLERANCE + 1.0);
        }
        // The grid's corners are the patch's corner control points.
        EXPECT_EQ(at(0, 0).z, 0.0);
        EXPECT_EQ(at(patch.Columns - 1, patch.Rows - 1).x, 64.0 * (c.width - 1));
        EXPECT_EQ(at(patch.Columns - 1, patch.Rows - 1).y, 64.0 * (c.height - 1));
    }
}
