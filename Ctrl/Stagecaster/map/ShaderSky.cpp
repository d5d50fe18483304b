// The sky of a sky shader: the sky surface clipped onto a box around the viewer, the visible parts
// of the outer box, and the cloud layers drawn stage by stage through the shader's own batch.
#include "ImageRegistry.h"
#include "MapDevice.h"
#include "MapShader.h"
#include "ShaderBackEnd.h"
#include "WorldDrawing.h"

#include <d3d9/d3d9.h>
#include <d3dx/d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Room for a polygon during clipping. ClipSkyPolygon turns away more than 62 points, because
// cutting a convex polygon can add two to a side.
constexpr int kMaxClipVerts = 64;
constexpr float kOnEpsilon = 0.1f;
constexpr int kHalf = 2; // half the subdivisions of a face: a 5 x 5 grid

// Entries are axis numbers counted from 1, and a minus sign negates the axis; Component reads
// them. Row 0 of kStToVec turns (s, t, 1) into (1, -s, t), the +x face, and row 0 of kVecToSt goes
// back with s = -y / x and t = z / x. The two tables must stay inverse to each other, row by row.
const int kStToVec[6][3] = {{3, -1, 2}, {-3, 1, 2}, {1, 3, 2}, {-1, -3, 2}, {-2, -1, 3}, {2, -1, -3}};
const int kVecToSt[6][3] = {{-2, 3, 1}, {2, 3, -1}, {1, 3, 2}, {-1, 3, -2}, {-2, -1, 3}, {-2, 1, -3}};

// k runs from 1 to 3 or -1 to -3: 3 gives v[2] and -1 gives -v[0]. Zero is not a valid axis.
float Component(const float *v, int k) {
    return k < 0 ? -v[-k - 1] : v[k - 1];
}

// Widens the bounds of the one face that the polygon lies on. The sum of the points picks the face
// by its largest component, in the order +x, -x, +y, -y, +z, -z: a sum of (10, -30, 5) gives face
// 3. Ties for the largest fall to the z faces.
void AddSkyPolygon(ShaderBatch &batch, int count, const float *points) {
    float v[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            v[k] += points[i * 3 + k];
    const float av[3] = {std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])};
    int axis;
    if (av[0] > av[1] && av[0] > av[2])
        axis = v[0] < 0 ? 1 : 0;
    else if (av[1] > av[2] && av[1] > av[0])
        axis = v[1] < 0 ? 3 : 2;
    else
        axis = v[2] < 0 ? 5 : 4;
    for (int i = 0; i < count; ++i) {
        const float *p = points + i * 3;
        const float dv = Component(p, kVecToSt[axis][2]);
        // A point with almost no depth along the face's axis, or behind the viewer, would divide
        // by zero or flip its sign, so it does not count.
        if (dv < 0.001f)
            continue;
        // On face 0 the point (100, -50, 25) gives s = 50 / 100 = 0.5 and t = 25 / 100 = 0.25. A
        // face spans -1 to 1 both ways.
        const float s = Component(p, kVecToSt[axis][0]) / dv;
        const float t = Component(p, kVecToSt[axis][1]) / dv;
        batch.SkyMins[0][axis] = std::min(batch.SkyMins[0][axis], s);
        batch.SkyMins[1][axis] = std::min(batch.SkyMins[1][axis], t);
        batch.SkyMaxs[0][axis] = std::max(batch.SkyMaxs[0][axis], s);
        batch.SkyMaxs[1][axis] = std::max(batch.SkyMaxs[1][axis], t);
    }
}

// Splits the polygon by one plane per level of recursion and passes the pieces on; past the sixth
// plane a piece goes to AddSkyPolygon. Points are relative to the viewer and the planes have no
// distance term, so they all pass through the viewer.
void ClipSkyPolygon(ShaderBatch &batch, int count, const float *points, int plane) {
    if (count > kMaxClipVerts - 2)
        return;
    if (plane == 6) {
        AddSkyPolygon(batch, count, points);
        return;
    }
    const float *normal = batch.ClipPlanes[plane];
    float dists[kMaxClipVerts];
    int sides[kMaxClipVerts];
    bool front = false, back = false;
    for (int i = 0; i < count; ++i) {
        const float *p = points + i * 3;
        const float d = p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2];
        // Points within 0.1 of the plane count as lying on it, which keeps slivers from being cut
        // off by rounding.
        if (d > kOnEpsilon) {
            front = true;
            sides[i] = 0;
        } else if (d < -kOnEpsilon) {
            back = true;
            sides[i] = 1;
        } else {
            sides[i] = 2;
        }
        dists[i] = d;
    }
    // With points on one side at most there is nothing to cut, and the polygon goes on whole.
    if (!front || !back) {
        ClipSkyPolygon(batch, count, points, plane + 1);
        return;
    }
    float in[kMaxClipVerts + 1][3];
    std::memcpy(in, points, sizeof(float) * 3 * count);
    // The first point is repeated at the end, with its side and distance, so the loop can read i +
    // 1 for the closing edge too.
    std::memcpy(in[count], points, sizeof(float) * 3);
    sides[count] = sides[0];
    dists[count] = dists[0];
    float out[2][kMaxClipVerts][3];
    int n[2] = {0, 0};
    for (int i = 0; i < count; ++i) {
        switch (sides[i]) {
        case 0:
            std::memcpy(out[0][n[0]++], in[i], sizeof(in[i]));
            break;
        case 1:
            std::memcpy(out[1][n[1]++], in[i], sizeof(in[i]));
            break;
        default:
            // A point on the plane belongs to both pieces, so the edges that meet it need no cut
            // point of their own.
            std::memcpy(out[0][n[0]++], in[i], sizeof(in[i]));
            std::memcpy(out[1][n[1]++], in[i], sizeof(in[i]));
            break;
        }
        if (sides[i] == 2 || sides[i + 1] == 2 || sides[i + 1] == sides[i])
            continue;
        // The ends lie on opposite sides here, so the divisor cannot be zero. Distances of 3 and
        // -1 give 3 / 4 = 0.75, three quarters of the way along the edge. The cut point is added
        // to both pieces.
        const float d = dists[i] / (dists[i] - dists[i + 1]);
        for (int k = 0; k < 3; ++k) {
            const float e = in[i][k] + d * (in[i + 1][k] - in[i][k]);
            out[0][n[0]][k] = e;
            out[1][n[1]][k] = e;
        }
        ++n[0];
        ++n[1];
    }
    ClipSkyPolygon(batch, n[0], &out[0][0][0], plane + 1);
    ClipSkyPolygon(batch, n[1], &out[1][0][0], plane + 1);
}

// Turns the triangles of the sky surface into the visible bounds of the six box faces. It has to
// read the tess buffer before BuildCloudData overwrites it.
void ClipSkyPolygons(ShaderBatch &batch, const TessBuffer &tess) {
    for (int i = 0; i < 6; ++i) {
        // The bounds start inside out, so the first point sets both ends, and a face that gets no
        // point keeps min above max, which FaceGrid reports as empty.
        batch.SkyMins[0][i] = batch.SkyMins[1][i] = 9999;
        batch.SkyMaxs[0][i] = batch.SkyMaxs[1][i] = -9999;
    }
    for (int i = 0; i + 2 < tess.NumIndexes && i + 2 < SHADER_MAX_INDEXES; i += 3) {
        float p[3][3];
        for (int j = 0; j < 3; ++j) {
            const int index = tess.Indexes[i + j];
            // An index outside the vertex arrays ends the pass; the bounds gathered so far stay.
            if (index < 0 || index >= SHADER_MAX_VERTEXES)
                return;
            for (int k = 0; k < 3; ++k)
                p[j][k] = tess.Xyz[index][k] - batch.Origin[k];
        }
        ClipSkyPolygon(batch, 3, &p[0][0], 0);
    }
}

// Gives the point of a face at s, t, relative to the viewer, and its texture coordinates if `st`
// is not null.
void MakeSkyVec(const ShaderBatch &batch, float s, float t, int face, float far, float *st, float *out) {
    // A corner of the cube is about 1.732 times this size away, so 1.75 keeps it just inside the
    // far distance: at 1024 the size is about 585 and the corner about 1013 away.
    const float size = far / 1.75f;
    const float b[3] = {s * size, t * size, size};
    for (int j = 0; j < 3; ++j)
        out[j] = Component(b, kStToVec[face][j]);
    if (!st)
        return;
    // Maps -1..1 to 0..1 and holds it within SkyMin and SkyMax. The second coordinate is then
    // turned over: s = t = -0.5 gives 0.25 and 0.75.
    s = std::clamp((s + 1) * 0.5f, batch.SkyMin, batch.SkyMax);
    t = std::clamp((t + 1) * 0.5f, batch.SkyMin, batch.SkyMax);
    st[0] = s;
    st[1] = 1.0f - t;
}

// The face's bounds in whole grid steps, -2..2; false when the face is empty.
bool FaceGrid(ShaderBatch &batch, int face, int mins[2], int maxs[2]) {
    // Rounds outwards to half steps, so the grid covers all that is visible: -0.3 becomes -0.5 and
    // 0.2 becomes 0.5. The result is written back, and rounding it again changes nothing, so the
    // box and the clouds can both call this.
    for (int a = 0; a < 2; ++a) {
        batch.SkyMins[a][face] = std::floor(batch.SkyMins[a][face] * kHalf) / kHalf;
        batch.SkyMaxs[a][face] = std::ceil(batch.SkyMaxs[a][face] * kHalf) / kHalf;
    }
    // On this path `mins` and `maxs` are not filled, so callers must skip the face.
    if (batch.SkyMins[0][face] >= batch.SkyMaxs[0][face] || batch.SkyMins[1][face] >= batch.SkyMaxs[1][face])
        return false;
    for (int a = 0; a < 2; ++a) {
        // Points near a clipping plane can give bounds beyond 1. The clamp keeps the steps, with
        // kHalf added, within the 5 x 5 grid arrays.
        mins[a] = std::clamp(static_cast<int>(batch.SkyMins[a][face] * kHalf), -kHalf, kHalf);
        maxs[a] = std::clamp(static_cast<int>(batch.SkyMaxs[a][face] * kHalf), -kHalf, kHalf);
    }
    return true;
}

// Draws the visible cells of one face as a triangle strip per row of cells. GridPoints and
// GridTexCoords must already hold this face, as all faces share them.
void DrawSkySide(ShaderBatch &batch, IDirect3DDevice9 *device, const ImageRecord *image, const int mins[2],
                 const int maxs[2]) {
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetTexture(0, image ? image->Texture : nullptr);
    device->SetTexture(1, nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetFVF(BSP_VERTEX_FVF);
    // The grid points are relative to the viewer, so the viewer's position is added back; the
    // batch's own origin serves when there is no back-end state.
    const float *origin = batch.Back ? batch.Back->ViewOrigin : batch.Origin;
    BspVertex strip[2 * (2 * kHalf + 1)];
    for (int t = mins[1] + kHalf; t < maxs[1] + kHalf; ++t) {
        int n = 0;
        for (int s = mins[0] + kHalf; s <= maxs[0] + kHalf; ++s) {
            // Each column adds its points from this row and the next. A full row has 5 columns, so
            // 10 vertexes, which fills the strip and makes 8 triangles.
            for (int row = t; row <= t + 1; ++row) {
                BspVertex &v = strip[n++];
                v = BspVertex{};
                for (int k = 0; k < 3; ++k)
                    v.Position[k] = batch.GridPoints[row][s][k] + origin[k];
                v.Color = 0xFFFFFFFF;
                v.Tex[0] = batch.GridTexCoords[row][s][0];
                v.Tex[1] = batch.GridTexCoords[row][s][1];
            }
        }
        // A single column, which clamped bounds can leave, makes no triangle.
        if (n >= 4) {
            device->BeginScene();
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(n - 2), strip, sizeof(BspVertex));
            device->EndScene();
        }
    }
}

// Fills the shared grid for one face and draws it before going on to the next. It uses the bounds
// that ClipSkyPolygons left in the batch.
void DrawSkyBox(ShaderBatch &batch, IDirect3DDevice9 *device, const ShaderDef &shader) {
    batch.SkyMin = 0;
    batch.SkyMax = 1;
    std::memset(batch.GridTexCoords, 0, sizeof(batch.GridTexCoords));
    const float far = batch.Back ? batch.Back->FarDistance : 1024.0f;
    for (int i = 0; i < 6; ++i) {
        int mins[2], maxs[2];
        if (!FaceGrid(batch, i, mins, maxs))
            continue;
        for (int t = mins[1] + kHalf; t <= maxs[1] + kHalf; ++t)
            for (int s = mins[0] + kHalf; s <= maxs[0] + kHalf; ++s)
                MakeSkyVec(batch, (s - kHalf) / static_cast<float>(kHalf),
                           (t - kHalf) / static_cast<float>(kHalf), i, far, batch.GridTexCoords[t][s],
                           batch.GridPoints[t][s]);
        // FaceOrder translates the face number used for clipping into the place of its image in
        // OuterBox.
        DrawSkySide(batch, device, shader.Sky.OuterBox[batch.FaceOrder[i]], mins, maxs);
    }
}

// Replaces the sky surface in the tess buffer with the cloud grid of the visible faces, for
// IterateStages to draw. With no shader or a cloud height of 0 the buffer stays empty, and
// DrawBatch then draws nothing.
void BuildCloudData(ShaderBatch &batch, TessBuffer &tess) {
    batch.SkyMin = 1.0f / 256;
    batch.SkyMax = 255.0f / 256;
    tess.NumVertexes = 0;
    tess.NumIndexes = 0;
    const ShaderDef *shader = tess.Shader;
    if (!shader || shader->Sky.CloudHeight == 0)
        return;
    const float *origin = batch.Back ? batch.Back->ViewOrigin : batch.Origin;
    const float far = batch.Back ? batch.Back->FarDistance : 1024.0f;
    // The face bounds are snapped once; every stage then fills the same faces.
    int mins[6][2], maxs[6][2];
    bool used[6];
    // The sixth face, straight down, gets no clouds, so its `used` entry is neither set nor read.
    for (int i = 0; i < 5; ++i)
        used[i] = FaceGrid(batch, i, mins[i], maxs[i]);
    for (int stage = 0; stage < MAX_SHADER_STAGES && tess.Stages[stage]; ++stage) {
        for (int i = 0; i < 5; ++i) {
            if (!used[i])
                continue;
            for (int t = mins[i][1] + kHalf; t <= maxs[i][1] + kHalf; ++t)
                for (int s = mins[i][0] + kHalf; s <= maxs[i][0] + kHalf; ++s) {
                    // No texture coordinates are asked for: clouds take theirs from the table that
                    // InitSkyTexCoords fills, which must therefore have run before.
                    MakeSkyVec(batch, (s - kHalf) / static_cast<float>(kHalf),
                               (t - kHalf) / static_cast<float>(kHalf), i, far, nullptr,
                               batch.GridPoints[t][s]);
                    batch.GridTexCoords[t][s][0] = batch.CloudTexCoords[i][t][s][0];
                    batch.GridTexCoords[t][s][1] = batch.CloudTexCoords[i][t][s][1];
                }
            const int width = maxs[i][0] - mins[i][0] + 1, height = maxs[i][1] - mins[i][1] + 1;
            // A face that does not fit as a whole is left out and ends the build, so the buffer
            // never holds part of a face's points.
            if (tess.NumVertexes + width * height > SHADER_MAX_VERTEXES)
                return;
            const int first = tess.NumVertexes;
            for (int t = mins[i][1] + kHalf; t <= maxs[i][1] + kHalf; ++t)
                for (int s = mins[i][0] + kHalf; s <= maxs[i][0] + kHalf; ++s) {
                    const int v = tess.NumVertexes++;
                    for (int k = 0; k < 3; ++k)
                        tess.Xyz[v][k] = batch.GridPoints[t][s][k] + origin[k];
                    tess.Xyz[v][3] = 0;
                    std::memset(tess.Normal[v], 0, sizeof(tess.Normal[v]));
                    std::memset(tess.VertexColors[v], 255, 4);
                    tess.TexCoords[v][0][0] = batch.GridTexCoords[t][s][0];
                    tess.TexCoords[v][0][1] = batch.GridTexCoords[t][s][1];
                    tess.TexCoords[v][1][0] = tess.TexCoords[v][1][1] = 0;
                }
            // Indexes are written for the first stage alone, so each triangle occurs once however
            // many stages the shader has.
            if (stage != 0)
                continue;
            for (int t = 0; t + 1 < height; ++t)
                for (int s = 0; s + 1 < width; ++s) {
                    if (tess.NumIndexes + 6 > SHADER_MAX_INDEXES)
                        return;
                    const int v = first + t * width + s;
                    // Two triangles per cell. With a width of 5, the cell at t = 1, s = 2 starts
                    // at first + 7 and uses the offsets 7, 12, 8 and 12, 13, 8.
                    const int quad[6] = {v, v + width, v + 1, v + width, v + width + 1, v + 1};
                    std::memcpy(tess.Indexes + tess.NumIndexes, quad, sizeof(quad));
                    tess.NumIndexes += 6;
                }
        }
    }
}

// Binds the override if there is one, else the bundle's image for the current shader time. Without
// an image the sampler is cleared, so no earlier texture stays bound.
void BindAnimatedImage(const ShaderBatch &batch, IDirect3DDevice9 *device, const TextureBundle &bundle,
                       DWORD sampler, const ImageRecord *override = nullptr) {
    const ImageRecord *image = override;
    if (!image) {
        if (bundle.NumImageAnimations <= 1) {
            image = bundle.Images[0];
        } else {
            const float time = batch.Tess ? batch.Tess->ShaderTime : 0.0f;
            int index =
                static_cast<int>(static_cast<int64_t>(time * bundle.ImageAnimationSpeed * 1024.0f)) >> 10;
            // A negative time, or a product too large for an int, can give a negative index, which
            // must not reach the array.
            if (index < 0)
                index = 0;
            index %= std::min(bundle.NumImageAnimations, MAX_IMAGE_ANIMATIONS);
            image = bundle.Images[index];
        }
    }
    device->SetTexture(sampler, image ? image->Texture : nullptr);
}

} // namespace

// Fills the cloud texture coordinates of all grid points. Clouds lie on a sphere of radius 4096 +
// h centred 4096 below the viewer; the view ray is extended to meet it, and the angles of the hit
// point against x and y become the coordinates. Run it again when the cloud height changes.
void InitSkyTexCoords(ShaderBatch &batch, float h) {
    if (batch.Back)
        batch.Back->FarDistance = 1024;
    constexpr float radius = 4096;
    for (int i = 0; i < 6; ++i)
        for (int t = 0; t <= 2 * kHalf; ++t)
            for (int s = 0; s <= 2 * kHalf; ++s) {
                float v[3];
                MakeSkyVec(batch, (s - kHalf) / static_cast<float>(kHalf),
                           (t - kHalf) / static_cast<float>(kHalf), i, 1024, nullptr, v);
                const float vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
                // The positive root of |v * p + (0, 0, radius)| = radius + h. Straight up with h =
                // 512, v is about (0, 0, 585), so p is about 0.875 and the hit lies 512 above the
                // viewer. A larger box makes p smaller in proportion, so the angles do not depend
                // on the 1024 used here.
                const float p =
                    (-2 * v[2] * radius +
                     2 * std::sqrt(v[2] * v[2] * radius * radius + 2 * v[0] * v[0] * radius * h +
                                   v[0] * v[0] * h * h + 2 * v[1] * v[1] * radius * h + v[1] * v[1] * h * h +
                                   2 * v[2] * v[2] * radius * h + v[2] * v[2] * h * h)) /
                    (2 * vv);
                batch.CloudParams[i][t][s] = p;
                float w[3] = {v[0] * p, v[1] * p, v[2] * p + radius};
                const float len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
                if (len > 0)
                    for (float &c : w)
                        c /= len;
                for (int k = 0; k < 2; ++k) {
                    // Rounding can push a unit component slightly past 1, where acos has no
                    // result.
                    float angle = std::acos(std::clamp(w[k], -1.0f, 1.0f));
                    // Written as a negated test so that a NaN, which fails both comparisons, is
                    // replaced as well.
                    if (!(angle >= -static_cast<float>(M_PI) && angle <= static_cast<float>(M_PI)))
                        angle = static_cast<float>(M_PI);
                    batch.CloudTexCoords[i][t][s][k] = angle;
                }
            }
}

// Frees the old buffers first, so it can be called again. A buffer that cannot be made is left
// null and DrawBatch then skips the batch. Being in the default pool, the buffers have to be
// released before the device is reset.
void CreateBatchBuffers(ShaderBatch &batch) {
    FreeShaderBatch(batch);
    if (!batch.Device)
        return;
    if (FAILED(batch.Device->CreateVertexBuffer(static_cast<UINT>(batch.VertexCapacity) * sizeof(BspVertex),
                                                0, BSP_VERTEX_FVF, D3DPOOL_DEFAULT, &batch.VertexBuffer,
                                                nullptr)))
        batch.VertexBuffer = nullptr;
    if (FAILED(batch.Device->CreateIndexBuffer(static_cast<UINT>(batch.IndexCapacity) * 4, 0, D3DFMT_INDEX32,
                                               D3DPOOL_DEFAULT, &batch.IndexBuffer, nullptr)))
        batch.IndexBuffer = nullptr;
}

void FreeShaderBatch(ShaderBatch &batch) {
    ReleaseMapBuffer(batch.VertexBuffer);
    ReleaseMapBuffer(batch.IndexBuffer);
}

// Copies the tess buffer into the batch's buffers and draws it as one triangle list. The colours
// and texture coordinates are those that ComputeStageColors and ComputeStageTexCoords made for
// this stage, so they must run first.
void DrawBatch(ShaderBatch &batch, const ShaderStage &stage) {
    TessBuffer *tess = batch.Tess;
    if (!batch.VertexBuffer || !batch.IndexBuffer || !tess || tess->NumVertexes <= 0 || !batch.Device)
        return;
    IDirect3DDevice9 *device = batch.Device;
    // The counts are held to both the tess arrays and the buffers' capacity, so neither the read
    // nor the write runs over.
    const int n = std::min({tess->NumVertexes, SHADER_MAX_VERTEXES, batch.VertexCapacity});
    const int ni = std::min({tess->NumIndexes, SHADER_MAX_INDEXES, batch.IndexCapacity});
    void *data = nullptr;
    if (FAILED(batch.VertexBuffer->Lock(0, static_cast<UINT>(n) * sizeof(BspVertex), &data, 0)) || !data)
        return;
    auto *v = static_cast<BspVertex *>(data);
    for (int i = 0; i < n; ++i) {
        v[i] = BspVertex{};
        std::memcpy(v[i].Position, tess->Xyz[i], sizeof(v[i].Position));
        std::memcpy(v[i].Normal, tess->Normal[i], sizeof(v[i].Normal));
        const uint8_t *c = tess->StageColors[i];
        // StageColors holds red, green, blue, alpha, while Direct3D wants alpha on top: the bytes
        // 10, 20, 30, FF in hex become FF102030. Stages without a colour rule are drawn white.
        v[i].Color = stage.RgbGen == CGEN_BAD
                         ? 0xFFFFFFFFu
                         : static_cast<uint32_t>(c[3]) << 24 | static_cast<uint32_t>(c[0]) << 16 |
                               static_cast<uint32_t>(c[1]) << 8 | c[2];
        std::memcpy(v[i].Tex, tess->StageTexCoords[0][i], sizeof(v[i].Tex));
        std::memcpy(v[i].Lightmap, tess->StageTexCoords[1][i], sizeof(v[i].Lightmap));
    }
    batch.VertexBuffer->Unlock();
    if (ni < 3)
        return;
    if (FAILED(batch.IndexBuffer->Lock(0, static_cast<UINT>(ni) * 4, &data, 0)) || !data)
        return;
    std::memcpy(data, tess->Indexes, static_cast<size_t>(ni) * 4);
    batch.IndexBuffer->Unlock();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetFVF(BSP_VERTEX_FVF);
    device->SetStreamSource(0, batch.VertexBuffer, 0, sizeof(BspVertex));
    device->SetIndices(batch.IndexBuffer);
    device->BeginScene();
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(n), 0,
                                 static_cast<UINT>(ni / 3));
    device->EndScene();
}

// Draws the tess buffer once per active stage; the first empty stage slot ends the list. States
// are set on the renderer's device while DrawBatch draws on the batch's, so both must be the same
// device.
void IterateStages(ShaderBatch &batch, const MapRenderer *renderer) {
    if (!renderer || !batch.Tess)
        return;
    TessBuffer &tess = *batch.Tess;
    IDirect3DDevice9 *device = renderer->Device;
    static const BackEndState kNoScene;
    const BackEndState &back = batch.Back ? *batch.Back : kNoScene;
    for (int k = 0; k < MAX_SHADER_STAGES && tess.Stages[k]; ++k) {
        const ShaderStage &stage = *tess.Stages[k];
        if (!stage.Active)
            continue;
        ComputeStageColors(tess, back, stage);
        ComputeStageTexCoords(tess, back, stage);
        // With a second image both textures are multiplied in one pass: the first with the vertex
        // colour, the second with that result.
        if (stage.Bundle[1].Images[0]) {
            device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
            device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            BindAnimatedImage(batch, device, stage.Bundle[0], 0);
            BindAnimatedImage(batch, device, stage.Bundle[1], 1);
            DrawBatch(batch, stage);
        } else {
            // One texture: the second stage, which the last surfaces of a frame leave modulating
            // by a lightmap, takes no part.
            device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            BindAnimatedImage(batch, device, stage.Bundle[0], 0,
                              stage.Bundle[0].VertexLightmap ? GetImageRegistry().WhiteImage : nullptr);
            ApplyBlendState(device, renderer, stage);
            DrawBatch(batch, stage);
        }
        if (renderer->Stats)
            ++renderer->Stats->SkyDraws;
        // A lightmap stage is the last one drawn; later stages are passed over.
        if (stage.Bundle[0].IsLightmap || stage.Bundle[1].IsLightmap || stage.Bundle[0].VertexLightmap)
            break;
    }
    // No sun shader is registered, so there is no sun to draw.
}

// Draws the whole sky for one surface. The order matters: clipping reads the surface from the tess
// buffer, the box uses the bounds, and the clouds then overwrite the buffer before deforms and
// stages work on it.
void DrawSkyStage(TessBuffer &tess, ShaderBatch &batch, const MapRenderer *renderer) {
    if (!renderer)
        return;
    IDirect3DDevice9 *device = renderer->Device;
    // DrawBatch and BindAnimatedImage reach the vertexes and the shader time through this pointer.
    batch.Tess = &tess;
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    ClipSkyPolygons(batch, tess);
    const ShaderDef *shader = tess.Shader;
    // The first box image decides for all six: without its texture the box is skipped and the
    // clouds are still drawn.
    if (shader && shader->Sky.OuterBox[0] && shader->Sky.OuterBox[0]->Texture) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // Clamping keeps filtering at a face's border from blending in the opposite edge of the
        // image, which would show as seams. Wrapping is set again for the clouds, whose
        // coordinates can go beyond 1.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        DrawSkyBox(batch, device, *shader);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    BuildCloudData(batch, tess);
    ApplyDeforms(tess, batch.Back ? *batch.Back : BackEndState{});
    IterateStages(batch, renderer);
    if (batch.Back)
        batch.Back->SkyDrawn = true;
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
}
