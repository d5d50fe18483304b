/*
 * Turns the curved surfaces of a map into triangle grids. BuildPatches takes each patch surface
 * through a fixed chain: choose the grid size from the curvature, evaluate the vertices, make the
 * indexes, then create the device buffers. Each step reads what earlier ones left in the
 * BezierPatch, so the order matters. A step that fails drops the whole patch; a finished one is
 * kept in the world's Patches under its surface number.
 */
#include "BezierPatch.h"

#include "MapDevice.h"

#include <cmath>

namespace {

// Splits the curve at its middle until the control point b lies within tolerance of the curve's
// midpoint, and returns the levels needed, at least 1. With a and c at height 0 and b at 16, the
// midpoint is at 8 and the distance 8 exceeds 4; each half then has a distance of 2, so the result
// is 2.
int32_t Depth(float tolerance, const float a[3], const float b[3], const float c[3], int32_t level) {
    float m1[3], m2[3], mid[3], d[3];
    for (int k = 0; k < 3; ++k) {
        m1[k] = (a[k] + b[k]) * 0.5f;
        m2[k] = (b[k] + c[k]) * 0.5f;
        mid[k] = (m1[k] + m2[k]) * 0.5f;
        d[k] = b[k] - mid[k];
    }
    float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (dist <= tolerance)
        return 1;
    // Coordinates that are not numbers fail the comparison above at every level, so only this
    // limit ends their recursion.
    if (level >= PATCH_MAX_DEPTH)
        return PATCH_MAX_DEPTH;
    int32_t left = Depth(tolerance, a, m1, mid, level + 1);
    int32_t right = Depth(tolerance, mid, m2, c, level + 1);
    return 1 + (left > right ? left : right);
}

} // namespace

int32_t CurveSubdivisionDepth(float tolerance, const float a[3], const float b[3], const float c[3]) {
    int32_t depth = Depth(tolerance, a, b, c, 1);
    // The levels above a branch that hit the limit each add 1 to its 8, up to 15 in total, hence
    // the clamp.
    return depth > PATCH_MAX_DEPTH ? PATCH_MAX_DEPTH : depth;
}

bool ComputePatchSubdivision(BezierPatch &patch) {
    const BspDrawVert *cp = patch.ControlPoints;
    const int32_t w = patch.ControlWidth, h = patch.ControlHeight;
    int32_t i = 0, j = 0;
    if (w >= 3) {
        // Neighbouring patches share a control column, so patch g starts at column 2 * g; a width
        // of 5 gives patches at columns 0 and 2. The most curved one sets the level for the whole
        // grid.
        for (int32_t g = 0; g <= (w - 3) / 2; ++g)
            for (int32_t r = 0; r < h; ++r) {
                int32_t d = CurveSubdivisionDepth(PATCH_TOLERANCE, cp[r * w + 2 * g].Xyz,
                                                  cp[r * w + 2 * g + 1].Xyz, cp[r * w + 2 * g + 2].Xyz);
                if (d > i)
                    i = d;
            }
    }
    if (h >= 3) {
        for (int32_t c = 0; c < w; ++c)
            for (int32_t g = 0; g <= (h - 3) / 2; ++g) {
                int32_t d = CurveSubdivisionDepth(PATCH_TOLERANCE, cp[(2 * g) * w + c].Xyz,
                                                  cp[(2 * g + 1) * w + c].Xyz, cp[(2 * g + 2) * w + c].Xyz);
                if (d > j)
                    j = d;
            }
    }
    bool fits = false;
    // Both levels drop together until the grid fits, which keeps their difference. One patch at
    // levels 6 and 6 gives 65 x 65 vertices but 24576 indexes, too many; levels 5 and 5 give 33 x
    // 33 vertices and 6144 indexes, which fit.
    while (i >= 0 && j >= 0) {
        int64_t columns = static_cast<int64_t>(patch.PatchesAcross) * (int64_t{1} << i) + 1;
        int64_t rows = static_cast<int64_t>(patch.PatchesDown) * (int64_t{1} << j) + 1;
        // The clamp only affects sizes that the test below rejects, since that test uses the
        // 64-bit values.
        patch.Columns = static_cast<int32_t>(columns > INT32_MAX ? INT32_MAX : columns);
        patch.Rows = static_cast<int32_t>(rows > INT32_MAX ? INT32_MAX : rows);
        if (rows * columns < PATCH_MAX_VERTICES && (rows - 1) * 6 * (columns - 1) < PATCH_MAX_INDEXES) {
            fits = true;
            break;
        }
        --i;
        --j;
    }
    return fits;
}

void EvaluatePatchPoint(BspVertex &out, const BezierPatch &patch, int32_t column, int32_t row, float u,
                        float v) {
    // Quadratic Bernstein weights, which add up to 1; u = 0.5 gives 0.25, 0.5 and 0.25.
    const float bu[3] = {(1 - u) * (1 - u), 2 * u * (1 - u), u * u};
    const float bv[3] = {(1 - v) * (1 - v), 2 * v * (1 - v), v * v};
    out = BspVertex{};
    float color[4] = {};
    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) {
            float w = bv[l] * bu[k];
            const BspDrawVert &p = patch.ControlPoints[(2 * row + l) * patch.ControlWidth + 2 * column + k];
            for (int a = 0; a < 3; ++a) {
                out.Position[a] += w * p.Xyz[a];
                out.Normal[a] += w * p.Normal[a];
            }
            for (int a = 0; a < 2; ++a) {
                out.Tex[a] += w * p.St[a];
                out.Lightmap[a] += w * p.Lightmap[a];
            }
            for (int a = 0; a < 4; ++a)
                color[a] += w * p.Color[a];
        }
    }
    float len = std::sqrt(out.Normal[0] * out.Normal[0] + out.Normal[1] * out.Normal[1] +
                          out.Normal[2] * out.Normal[2]);
    // Blended normals are shorter than unit length where they differ. Opposing ones can cancel to
    // zero, which stays zero instead of being divided.
    if (len > 0)
        for (float &n : out.Normal)
            n /= len;
    uint32_t channel[4];
    for (int a = 0; a < 4; ++a) {
        float c = color[a];
        // Clamps before the cast, as converting a float outside the integer's range is undefined;
        // a value that is not a number becomes 0.
        channel[a] = c > 0 ? (c < 255.0f ? static_cast<uint32_t>(c) : 255u) : 0u;
    }
    out.Color = channel[3] << 24 | channel[0] << 16 | channel[1] << 8 | channel[2];
}

bool BuildPatchVertices(BezierPatch &patch) {
    patch.VertexCount = patch.Columns * patch.Rows;
    patch.Vertices.assign(static_cast<size_t>(patch.VertexCount), BspVertex{});
    patch.VertexRecords.assign(static_cast<size_t>(patch.VertexCount), BspDrawVert{});
    for (int32_t c = 0; c < patch.Columns; ++c) {
        for (int32_t r = 0; r < patch.Rows; ++r) {
            int32_t pc, pr;
            float fu, fv;
            // The last column is the end of the last patch. The formula below would give u =
            // PatchesAcross there and select a patch past the control points. With 5 columns over
            // 2 patches, column 3 gives u = 1.5, so patch 1 at 0.5, and column 4 becomes patch 1
            // at 1.0.
            if (c == patch.Columns - 1) {
                pc = patch.PatchesAcross - 1;
                fu = 1.0f;
            } else {
                float u = static_cast<float>(c) / (patch.Columns - 1) * patch.PatchesAcross;
                pc = static_cast<int32_t>(u);
                fu = u - pc;
            }
            if (r == patch.Rows - 1) {
                pr = patch.PatchesDown - 1;
                fv = 1.0f;
            } else {
                float v = static_cast<float>(r) / (patch.Rows - 1) * patch.PatchesDown;
                pr = static_cast<int32_t>(v);
                fv = v - pr;
            }
            BspVertex &out = patch.Vertices[r * patch.Columns + c];
            EvaluatePatchPoint(out, patch, pc, pr, fu, fv);
            // Positions snap to whole map units, with halves going up: 2.5 becomes 3 and -2.5
            // becomes -2. The normals were computed before this and keep their exact values.
            for (float &p : out.Position)
                p = std::floor(p + 0.5f);
        }
    }
    for (int32_t n = 0; n < patch.VertexCount; ++n) {
        const BspVertex &v = patch.Vertices[n];
        BspDrawVert &rec = patch.VertexRecords[n];
        for (int a = 0; a < 3; ++a) {
            rec.Xyz[a] = v.Position[a];
            rec.Normal[a] = v.Normal[a];
        }
        for (int a = 0; a < 2; ++a) {
            rec.St[a] = v.Tex[a];
            rec.Lightmap[a] = v.Lightmap[a];
        }
        // Undoes the packing of EvaluatePatchPoint, which puts alpha in the top byte, then red,
        // green and blue.
        rec.Color[0] = static_cast<uint8_t>(v.Color >> 16);
        rec.Color[1] = static_cast<uint8_t>(v.Color >> 8);
        rec.Color[2] = static_cast<uint8_t>(v.Color);
        rec.Color[3] = static_cast<uint8_t>(v.Color >> 24);
    }
    return true;
}

bool BuildPatchIndexes(BezierPatch &patch) {
    const int32_t cols = patch.Columns, rows = patch.Rows;
    patch.IndexCount = 6 * (rows - 1) * (cols - 1);
    patch.TriangleCount = patch.IndexCount / 3;
    patch.Indexes.assign(static_cast<size_t>(patch.IndexCount), 0);
    for (int32_t c = 0; c + 1 < cols; ++c) {
        for (int32_t r = 0; r + 1 < rows; ++r) {
            // Each cell owns six consecutive indexes, row by row. With 3 columns, the cell at
            // column 1, row 1 starts at index 18 and holds 4, 8, 5 and 4, 7, 8: two triangles
            // sharing the diagonal from 4 to 8.
            int32_t *idx = &patch.Indexes[static_cast<size_t>(c + r * (cols - 1)) * 6];
            idx[0] = c + r * cols;
            idx[1] = (r + 1) * cols + c + 1;
            idx[2] = r * cols + c + 1;
            idx[3] = c + r * cols;
            idx[4] = (r + 1) * cols + c;
            idx[5] = (r + 1) * cols + c + 1;
        }
    }
    return true;
}

void FreeBezierPatch(BezierPatch *patch) {
    if (!patch)
        return;
    ReleaseMapBuffer(patch->VertexBuffer);
    ReleaseMapBuffer(patch->IndexBuffer);
    delete patch;
}

namespace {

// With a device the grid goes into the patch's own buffers; a refused buffer drops the patch.
bool CreatePatchBuffers(BezierPatch &patch) {
    if (!patch.Device)
        return true;
    patch.VertexBuffer = CreateMapVertexBuffer(patch.Device, patch.Vertices.data(), patch.Vertices.size());
    patch.IndexBuffer = CreateMapIndexBuffer(patch.Device, patch.Indexes.data(), patch.Indexes.size());
    // When only one buffer could be made, the caller's FreeBezierPatch releases it.
    return patch.VertexBuffer && patch.IndexBuffer;
}

} // namespace

void BuildPatches(BspWorld &world, const MapFileView & /*view*/) {
    for (size_t s = 0; s < world.Surfaces.size(); ++s) {
        const BspSurface &surface = world.Surfaces[s];
        if (surface.SurfaceType != MST_PATCH)
            continue;
        // A grid narrower or lower than one patch has nothing to tessellate.
        if (surface.PatchWidth < 3 || surface.PatchHeight < 3)
            continue;
        auto *patch = new BezierPatch;
        patch->Device = world.Device;
        // Borrowed from the world's vertex copy. CheckWorldNumbers has already made sure that
        // width times height points lie within the surface's vertices.
        patch->ControlPoints = &world.VertexCopy[surface.FirstVert];
        patch->ControlWidth = surface.PatchWidth;
        patch->ControlHeight = surface.PatchHeight;
        // An even width leaves its last control column unused: both 3 and 4 columns make one
        // patch, 5 make two.
        patch->PatchesAcross = (surface.PatchWidth - 1) / 2;
        patch->PatchesDown = (surface.PatchHeight - 1) / 2;
        if (ComputePatchSubdivision(*patch) && BuildPatchVertices(*patch) && BuildPatchIndexes(*patch) &&
            CreatePatchBuffers(*patch)) {
            // The vertices are evaluated by now, and ClearBspWorld empties the array this points
            // into, so the finished patch must not keep the pointer.
            patch->ControlPoints = nullptr;
            // The map owns the patch from here until ClearBspWorld frees it.
            world.Patches[static_cast<int32_t>(s)] = patch;
        } else {
            FreeBezierPatch(patch);
        }
    }
}
