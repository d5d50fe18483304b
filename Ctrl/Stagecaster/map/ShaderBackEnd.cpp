/*
 * Prepares a batch of triangles for drawing with Direct3D 9: moved vertices, a colour and two sets
 * of texture coordinates per vertex, and the device's blend, alpha-test and depth state. The
 * vertex work happens on the CPU in one TessBuffer. ApplyDeforms changes Xyz and Normal in place;
 * ComputeStageColors and ComputeStageTexCoords then read them to fill StageColors and
 * StageTexCoords for one stage. Deforms must therefore run before the stage functions, and once
 * per batch, since a second run would add its offsets again. Periodic effects are driven by
 * ShaderTime through the tables of GetShaderTables. ApplyBlendState touches no vertices.
 */
#include "ShaderBackEnd.h"

#include "MapShader.h"
#include "ShaderTables.h"
#include "WorldDrawing.h"

#include <d3d9/d3d9.h>
#include <d3dx/d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Callers must check the result for null before they index it; EvalWaveForm and the wave deform
// both fall back to the wave's base.
const float *WaveTable(int32_t func) {
    ShaderTables &t = GetShaderTables();
    switch (func) {
    case GF_SIN:
        return t.SinTable;
    case GF_SQUARE:
        return t.SquareTable;
    case GF_TRIANGLE:
        return t.TriangleTable;
    case GF_SAWTOOTH:
        return t.SawToothTable;
    case GF_INVERSE_SAWTOOTH:
        return t.InverseSawToothTable;
    default:
        return nullptr; // noise and unset functions have no table
    }
}

// Turns a position counted in cycles into a table slot. The mask wraps it, negative values
// included: with 1024 entries, 1.25 gives 1280 and so slot 256, and -0.25 gives -256 and so slot
// 768. This needs a table size that is a power of two. Going through 64 bits keeps a large time
// from overflowing the conversion before the mask is applied.
int TableIndex(float x) {
    return static_cast<int>(static_cast<int64_t>(x * FUNCTABLE_SIZE)) & FUNCTABLE_MASK;
}

float Clamp01(float v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// Drops the fraction and keeps the low eight bits without saturating, so 256 would become 0.
// Values that can leave the range 0 to 255 must be clamped first.
uint8_t ToByte(float v) {
    return static_cast<uint8_t>(static_cast<int>(v));
}

// The approximate inverse square root of the periodic code (one Newton step).
float InverseSqrt(float x) {
    int32_t i;
    float y = x;
    // The bits are copied with memcpy because reading a float through an integer pointer would
    // break the aliasing rules. The input must be above zero, which the callers ensure with a test
    // or a lower bound.
    std::memcpy(&i, &y, 4);
    i = 0x5F3759DF - (i >> 1);
    std::memcpy(&y, &i, 4);
    return y * (1.5f - 0.5f * x * y * y);
}

// Scales v to about unit length; the error of the approximate root stays below 0.2 percent. A zero
// vector is left as it is, so callers can still get a zero vector back.
void NormalizeFast(float v[3]) {
    const float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (len2 <= 0)
        return;
    const float inv = InverseSqrt(len2);
    v[0] *= inv;
    v[1] *= inv;
    v[2] *= inv;
}

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

int NoiseIndex(int x) {
    return GetShaderTables().NoisePerm[x & (NOISE_SIZE - 1)];
}

// Hashes a four-dimensional grid point to one fixed random value by feeding each permuted
// coordinate into the next, t first and x last. NoiseIndex masks each sum, so negative coordinates
// and sums past the end wrap round.
float Lattice(int x, int y, int z, int t) {
    return GetShaderTables().NoiseTable[NoiseIndex(x + NoiseIndex(y + NoiseIndex(z + NoiseIndex(t))))];
}

float Lerp(float a, float b, float w) {
    return a * (1 - w) + b * w;
}

} // namespace

// Phase is counted in cycles, not in degrees: at time 1 with frequency 0.5 and phase 0.25 the
// lookup lands three quarters of the way through the table. The result is not clamped, so users
// that need a colour must do that themselves.
float EvalWaveForm(const WaveForm &wave, const TessBuffer &tess) {
    const float *table = WaveTable(wave.Func);
    if (!table)
        return wave.Base; // noise and unset functions give their base
    return table[TableIndex(tess.ShaderTime * wave.Frequency + wave.Phase)] * wave.Amplitude + wave.Base;
}

// Blends the 16 grid points around (x, y, z, t) linearly: along x, then y, then z for each of two
// neighbouring time steps, and last between those two steps. The result is continuous in space and
// time.
float NoiseValue(float x, float y, float z, float t) {
    // Rounding with floor rather than by a cast keeps the fractions between 0 and 1 below zero
    // too: x = -0.25 gives cell -1 and fraction 0.75.
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y)),
              iz = static_cast<int>(std::floor(z)), it = static_cast<int>(std::floor(t));
    const float fx = x - ix, fy = y - iy, fz = z - iz, ft = t - it;
    float value[2];
    for (int i = 0; i < 2; ++i) {
        float front[4], back[4];
        front[0] = Lattice(ix, iy, iz, it + i);
        front[1] = Lattice(ix + 1, iy, iz, it + i);
        front[2] = Lattice(ix, iy + 1, iz, it + i);
        front[3] = Lattice(ix + 1, iy + 1, iz, it + i);
        back[0] = Lattice(ix, iy, iz + 1, it + i);
        back[1] = Lattice(ix + 1, iy, iz + 1, it + i);
        back[2] = Lattice(ix, iy + 1, iz + 1, it + i);
        back[3] = Lattice(ix + 1, iy + 1, iz + 1, it + i);
        const float fvalue = Lerp(Lerp(front[0], front[1], fx), Lerp(front[2], front[3], fx), fy);
        const float bvalue = Lerp(Lerp(back[0], back[1], fx), Lerp(back[2], back[3], fx), fy);
        value[i] = Lerp(fvalue, bvalue, fz);
    }
    return Lerp(value[0], value[1], ft);
}

// Appends one flat quad centred on origin, where left and up are half its width and height. It may
// flush and empty the batch first, so a caller must not hold vertex or index positions across the
// call.
void AddQuadStamp(TessBuffer &tess, const BackEndState &back, const float origin[3], const float left[3],
                  const float up[3], const uint8_t colour[4], float s1, float t1, float s2, float t2) {
    // The comparison also refuses an exact fit, so the last slot of each array stays unused.
    if (tess.NumVertexes + 4 >= SHADER_MAX_VERTEXES || tess.NumIndexes + 6 >= SHADER_MAX_INDEXES) {
        // What the batch holds is drawn before it starts again; without a way to draw it the
        // quad is dropped, so that nothing already batched is lost.
        if (!tess.Flush)
            return;
        // The flush has to come before the counters are reset, because the callback takes the
        // batch from tess itself.
        tess.Flush(tess, tess.FlushContext);
        tess.NumVertexes = 0;
        tess.NumIndexes = 0;
    }
    const int n = tess.NumVertexes;
    const int ix = tess.NumIndexes;
    // Two triangles, 0-1-3 and 3-1-2, share the diagonal from 1 to 3. DeformAutosprite2 relies on
    // such a layout of six indices to four vertices.
    const int32_t order[6] = {0, 1, 3, 3, 1, 2};
    for (int i = 0; i < 6; ++i)
        tess.Indexes[ix + i] = n + order[i];
    // The corners go round the quad: +left +up, -left +up, -left -up, +left -up. The texture
    // corners below follow the same order, so vertex 0 gets (s1, t1) and vertex 2 gets (s2, t2).
    const float sign[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    const float st[4][2] = {{s1, t1}, {s2, t1}, {s2, t2}, {s1, t2}};
    for (int v = 0; v < 4; ++v) {
        for (int k = 0; k < 3; ++k) {
            tess.Xyz[n + v][k] = origin[k] + sign[v][0] * left[k] + sign[v][1] * up[k];
            // The normal is the reverse of the view's forward axis, so the quad is lit as if it
            // faced the viewer.
            tess.Normal[n + v][k] = -back.ViewAxis[0][k];
        }
        tess.Xyz[n + v][3] = 0;
        tess.Normal[n + v][3] = 0;
        // Both coordinate sets get the same values, so a stage that reads the lightmap set finds
        // valid data as well.
        for (int p = 0; p < 2; ++p) {
            tess.TexCoords[n + v][p][0] = st[v][0];
            tess.TexCoords[n + v][p][1] = st[v][1];
        }
        std::memcpy(tess.VertexColors[n + v], colour, 4);
    }
    tess.NumVertexes += 4;
    tess.NumIndexes += 6;
}

namespace {

// Replaces each group of four vertices by a square of similar size that faces the viewer. Only the
// centre, the distance to the first corner and the first corner's colour survive; normals, indices
// and texture coordinates are made anew by AddQuadStamp.
void DeformAutosprite(TessBuffer &tess, const BackEndState &back) {
    const int oldVerts = tess.NumVertexes;
    // A count that is not a multiple of four cannot be a list of quads, so the batch is left
    // unchanged.
    if (oldVerts & 3)
        return;
    // The quads are stamped again from a copy of the batch.
    static thread_local TessBuffer copy;
    // The copy is needed because AddQuadStamp writes into the same arrays from the start while
    // later quads are still to be read. Being static, it stays off the stack, and each thread has
    // its own.
    std::memcpy(copy.Xyz, tess.Xyz, sizeof(float) * 4 * oldVerts);
    std::memcpy(copy.VertexColors, tess.VertexColors, 4 * oldVerts);
    tess.NumVertexes = 0;
    tess.NumIndexes = 0;
    for (int i = 0; i < oldVerts; i += 4) {
        float mid[3];
        for (int k = 0; k < 3; ++k)
            mid[k] = 0.25f * (copy.Xyz[i][k] + copy.Xyz[i + 1][k] + copy.Xyz[i + 2][k] + copy.Xyz[i + 3][k]);
        float d[3] = {copy.Xyz[i][0] - mid[0], copy.Xyz[i][1] - mid[1], copy.Xyz[i][2] - mid[2]};
        // The distance from centre to corner is half the diagonal; times 0.707 it becomes half the
        // side. A corner at (10, 10) from the centre lies 14.14 away, which gives 10.
        const float radius = std::sqrt(Dot(d, d)) * 0.707f;
        float left[3], up[3];
        for (int k = 0; k < 3; ++k) {
            left[k] = back.ViewAxis[1][k] * radius;
            up[k] = back.ViewAxis[2][k] * radius;
        }
        // Reversing left flips the quad sideways and with it the winding of its triangles, to
        // match a mirrored view.
        if (back.Mirror)
            for (float &l : left)
                l = -l;
        AddQuadStamp(tess, back, mid, left, up, copy.VertexColors[i], 0, 0, 1, 1);
    }
}

// Turns long quads, such as beams, about their long axis towards the viewer. The two shortest of
// the six vertex pairs are taken as the ends; their midpoints stay fixed and the ends are laid out
// again across the view direction. Positions change, while normals, colours and texture
// coordinates stay.
void DeformAutosprite2(TessBuffer &tess, const BackEndState &back) {
    static const int edgeVerts[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    // Each quad must own exactly six indices, since ib steps by six alongside i to find the
    // indices of the current quad.
    if ((tess.NumVertexes & 3) || (tess.NumIndexes != (tess.NumVertexes >> 2) * 6))
        return;
    const float *forward = back.ViewAxis[0];
    for (int i = 0, ib = 0; i < tess.NumVertexes; i += 4, ib += 6) {
        float lengths[2] = {999999, 999999};
        int nums[2] = {0, 0};
        for (int j = 0; j < 6; ++j) {
            const float *v1 = tess.Xyz[i + edgeVerts[j][0]], *v2 = tess.Xyz[i + edgeVerts[j][1]];
            float t[3] = {v1[0] - v2[0], v1[1] - v2[1], v1[2] - v2[2]};
            const float l = Dot(t, t);
            // Keeps the two smallest squared lengths in order. For a quad of 2 by 10 the pairs
            // measure 4, 104, 100, 100, 104 and 4, so pairs 0 and 5 remain: the two short ends.
            // When a new shortest pair appears, the former one moves to second place.
            if (l < lengths[0]) {
                nums[1] = nums[0];
                lengths[1] = lengths[0];
                nums[0] = j;
                lengths[0] = l;
            } else if (l < lengths[1]) {
                nums[1] = j;
                lengths[1] = l;
            }
        }
        float mid[2][3];
        for (int j = 0; j < 2; ++j) {
            const float *v1 = tess.Xyz[i + edgeVerts[nums[j]][0]], *v2 = tess.Xyz[i + edgeVerts[nums[j]][1]];
            for (int k = 0; k < 3; ++k)
                mid[j][k] = 0.5f * (v1[k] + v2[k]);
        }
        const float major[3] = {mid[1][0] - mid[0][0], mid[1][1] - mid[0][1], mid[1][2] - mid[0][2]};
        // The cross product of the long axis and the view direction is perpendicular to both, so
        // the ends spread sideways as the viewer sees them.
        float minor[3] = {major[1] * forward[2] - major[2] * forward[1],
                          major[2] * forward[0] - major[0] * forward[2],
                          major[0] * forward[1] - major[1] * forward[0]};
        NormalizeFast(minor);
        for (int j = 0; j < 2; ++j) {
            float *v1 = tess.Xyz[i + edgeVerts[nums[j]][0]], *v2 = tess.Xyz[i + edgeVerts[nums[j]][1]];
            const float l = 0.5f * std::sqrt(lengths[j]);
            // Checks whether the index list runs along this end from its first vertex to its
            // second. The sign chosen from it decides which vertex goes to which side, so that the
            // quad is not twisted and its triangles keep a consistent winding.
            bool inOrder = false;
            for (int k = 0; k < 5; ++k)
                if (tess.Indexes[ib + k] == i + edgeVerts[nums[j]][0] &&
                    tess.Indexes[ib + k + 1] == i + edgeVerts[nums[j]][1])
                    inOrder = true;
            const float sign = inOrder ? -1.0f : 1.0f;
            for (int k = 0; k < 3; ++k) {
                v1[k] = mid[j][k] + sign * l * minor[k];
                v2[k] = mid[j][k] - sign * l * minor[k];
            }
        }
    }
}

} // namespace

// Deforms run in the order of the shader's list, and each one works on the positions and normals
// left by the one before.
void ApplyDeforms(TessBuffer &tess, const BackEndState &back) {
    if (!tess.Shader)
        return;
    const ShaderTables &tables = GetShaderTables();
    const int n = std::min(tess.NumVertexes, SHADER_MAX_VERTEXES);
    for (int d = 0; d < tess.Shader->NumDeforms && d < MAX_SHADER_DEFORMS; ++d) {
        const DeformStage &ds = tess.Shader->Deforms[d];
        const WaveForm &wave = ds.DeformationWave;
        switch (ds.Deformation) {
        case DEFORM_WAVE: {
            // With frequency zero the wave does not move, so one offset is worked out for the
            // whole batch and position and spread are ignored.
            if (wave.Frequency == 0) {
                const float scale = EvalWaveForm(wave, tess);
                for (int i = 0; i < n; ++i)
                    for (int k = 0; k < 3; ++k)
                        tess.Xyz[i][k] += tess.Normal[i][k] * scale;
            } else {
                const float *table = WaveTable(wave.Func);
                for (int i = 0; i < n; ++i) {
                    // The position shifts the phase, so the wave runs across the surface. At (10,
                    // 20, 70) with a spread of 0.01 the shift is 1, a full cycle, which puts the
                    // vertex in step with one at the origin.
                    const float off =
                        (tess.Xyz[i][0] + tess.Xyz[i][1] + tess.Xyz[i][2]) * ds.DeformationSpread;
                    const float scale =
                        table ? table[TableIndex(off + wave.Phase + tess.ShaderTime * wave.Frequency)] *
                                        wave.Amplitude +
                                    wave.Base
                              : wave.Base;
                    for (int k = 0; k < 3; ++k)
                        tess.Xyz[i][k] += tess.Normal[i][k] * scale;
                }
            }
            break;
        }
        case DEFORM_NORMALS: {
            const float tau = tess.ShaderTime * wave.Frequency;
            for (int i = 0; i < n; ++i) {
                // The scale moves whole-number positions off the noise grid, for example 10 to
                // 9.8. The shifts of 100 and 200 below read other places of the noise field, so
                // the three axes do not all get the same change.
                const float qx = tess.Xyz[i][0] * 0.98f, qy = tess.Xyz[i][1] * 0.98f,
                            qz = tess.Xyz[i][2] * 0.98f;
                tess.Normal[i][0] += wave.Amplitude * NoiseValue(qx, qy, qz, tau);
                tess.Normal[i][1] += wave.Amplitude * NoiseValue(qx + 100, qy, qz, tau);
                tess.Normal[i][2] += wave.Amplitude * NoiseValue(qx + 200, qy, qz, tau);
                NormalizeFast(tess.Normal[i]);
            }
            break;
        }
        case DEFORM_BULGE: {
            const float now = back.SceneTime * ds.BulgeSpeed * 0.001f;
            for (int i = 0; i < n; ++i) {
                // The first texture coordinate sets the phase, so the bulge travels along the
                // texture's s direction. It uses the sine table whatever function the wave names.
                const int off =
                    static_cast<int>((tess.TexCoords[i][0][0] * ds.BulgeWidth + now) * 162.97466f);
                const float scale = tables.SinTable[off & FUNCTABLE_MASK] * ds.BulgeHeight;
                for (int k = 0; k < 3; ++k)
                    tess.Xyz[i][k] += tess.Normal[i][k] * scale;
            }
            break;
        }
        case DEFORM_MOVE: {
            // All vertices get the same offset, so the surface moves as a whole and keeps its
            // shape.
            const float scale = EvalWaveForm(wave, tess);
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k)
                    tess.Xyz[i][k] += ds.MoveVector[k] * scale;
            break;
        }
        case DEFORM_AUTOSPRITE:
            DeformAutosprite(tess, back);
            break;
        case DEFORM_AUTOSPRITE2:
            DeformAutosprite2(tess, back);
            break;
        default:
            // Projection shadows need an entity and texts need a deform text; this engine has
            // neither, so they change nothing.
            break;
        }
    }
}

// Fills StageColors in two passes: RgbGen writes the colour and in most cases an alpha, then
// AlphaGen replaces the alpha where needed. The order matters, because several alpha cases skip
// their work when the colour pass has already stored the right value.
void ComputeStageColors(TessBuffer &tess, const BackEndState &back, const ShaderStage &stage) {
    const ShaderTables &tables = GetShaderTables();
    const int n = std::min(tess.NumVertexes, SHADER_MAX_VERTEXES);
    const float identity = tables.IdentityLight;
    const uint8_t identityByte = static_cast<uint8_t>(tables.IdentityLightByte);
    auto fill = [&](uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        for (int i = 0; i < n; ++i) {
            tess.StageColors[i][0] = r;
            tess.StageColors[i][1] = g;
            tess.StageColors[i][2] = b;
            tess.StageColors[i][3] = a;
        }
    };
    switch (stage.RgbGen) {
    case CGEN_IDENTITY:
        fill(255, 255, 255, 255);
        break;
    case CGEN_ENTITY:
    case CGEN_ONE_MINUS_ENTITY:
    case CGEN_LIGHTING_DIFFUSE:
        break; // no entity: the colours stay as they were
    case CGEN_EXACT_VERTEX:
        std::memcpy(tess.StageColors, tess.VertexColors, static_cast<size_t>(n) * 4);
        break;
    case CGEN_VERTEX:
        // The scale applies to red, green and blue but not to alpha. At 1 it would change nothing,
        // so the colours are copied whole.
        if (identity == 1.0f) {
            std::memcpy(tess.StageColors, tess.VertexColors, static_cast<size_t>(n) * 4);
        } else {
            for (int i = 0; i < n; ++i) {
                for (int k = 0; k < 3; ++k)
                    tess.StageColors[i][k] = ToByte(tess.VertexColors[i][k] * identity);
                tess.StageColors[i][3] = tess.VertexColors[i][3];
            }
        }
        break;
    // Alpha is not written here; it keeps its earlier content unless the alpha pass below sets it.
    case CGEN_ONE_MINUS_VERTEX:
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                tess.StageColors[i][k] = identity == 1.0f
                                             ? static_cast<uint8_t>(255 - tess.VertexColors[i][k])
                                             : ToByte((255 - tess.VertexColors[i][k]) * identity);
        break;
    case CGEN_WAVEFORM: {
        const WaveForm &wave = stage.RgbWave;
        // Noise is handled apart because EvalWaveForm would return just the base for it. Here the
        // phase is added to the time before the frequency is applied, and the result is not scaled
        // by the identity light.
        float g = wave.Func == GF_NOISE
                      ? wave.Base + NoiseValue(0, 0, 0, (tess.ShaderTime + wave.Phase) * wave.Frequency) *
                                        wave.Amplitude
                      : EvalWaveForm(wave, tess) * identity;
        // Amplitude and base can take the wave outside 0 to 1, and ToByte would wrap such a value
        // instead of limiting it.
        g = Clamp01(g);
        const uint8_t v = ToByte(g * 255);
        fill(v, v, v, 255);
        break;
    }
    case CGEN_CONST:
        fill(stage.ConstantColor[0], stage.ConstantColor[1], stage.ConstantColor[2], stage.ConstantColor[3]);
        break;
    default:
        fill(identityByte, identityByte, identityByte, identityByte);
        break;
    }

    switch (stage.AlphaGen) {
    case AGEN_IDENTITY:
        // CGEN_IDENTITY has already written 255. With CGEN_VERTEX at full identity light the alpha
        // copied from the vertex stays in place.
        if (stage.RgbGen != CGEN_IDENTITY && !(stage.RgbGen == CGEN_VERTEX && identity == 1.0f))
            for (int i = 0; i < n; ++i)
                tess.StageColors[i][3] = 255;
        break;
    case AGEN_SKIP:
    case AGEN_ENTITY:
    case AGEN_ONE_MINUS_ENTITY:
        break;
    case AGEN_VERTEX:
        // Both branches of CGEN_VERTEX have already stored the vertex alpha. The constant alpha
        // below is skipped for CGEN_CONST on the same grounds.
        if (stage.RgbGen != CGEN_VERTEX)
            for (int i = 0; i < n; ++i)
                tess.StageColors[i][3] = tess.VertexColors[i][3];
        break;
    case AGEN_ONE_MINUS_VERTEX:
        for (int i = 0; i < n; ++i)
            tess.StageColors[i][3] = static_cast<uint8_t>(255 - tess.VertexColors[i][3]);
        break;
    // Computes a highlight from one fixed light position: the light direction is mirrored about
    // the normal, compared with the direction to the viewer, and the cosine is raised to the
    // fourth power. A cosine of 0.5 gives 0.0625 and so an alpha of 15.
    case AGEN_LIGHTING_SPECULAR: {
        static const float lightOrigin[3] = {-960, 1980, 96};
        for (int i = 0; i < n; ++i) {
            const float *v = tess.Xyz[i], *normal = tess.Normal[i];
            float light[3] = {lightOrigin[0] - v[0], lightOrigin[1] - v[1], lightOrigin[2] - v[2]};
            NormalizeFast(light);
            const float d = Dot(normal, light);
            const float reflected[3] = {normal[0] * 2 * d - light[0], normal[1] * 2 * d - light[1],
                                        normal[2] * 2 * d - light[2]};
            float viewer[3] = {back.ObjectViewOrigin[0] - v[0], back.ObjectViewOrigin[1] - v[1],
                               back.ObjectViewOrigin[2] - v[2]};
            // The viewer vector is not normalised itself; its inverse length scales the dot
            // product below. The lower bound keeps the root away from zero when the viewer stands
            // on the vertex.
            const float ilength = InverseSqrt(std::max(Dot(viewer, viewer), 1e-12f));
            float l = Dot(reflected, viewer) * ilength;
            uint8_t b = 0;
            // A negative cosine must be caught before squaring, which would turn it into a
            // highlight facing away from the viewer.
            if (l >= 0) {
                l = l * l;
                l = l * l;
                const int value = static_cast<int>(l * 255);
                b = static_cast<uint8_t>(value > 255 ? 255 : value);
            }
            tess.StageColors[i][3] = b;
        }
        break;
    }
    case AGEN_WAVEFORM: {
        const uint8_t a = ToByte(Clamp01(EvalWaveForm(stage.AlphaWave, tess)) * 255);
        for (int i = 0; i < n; ++i)
            tess.StageColors[i][3] = a;
        break;
    }
    case AGEN_PORTAL: {
        const ShaderDef *shader = tess.Shader;
        // Alpha grows with the distance from the view origin and is full at the range, which is
        // 256 if the shader sets none. At distance 64 that gives 0.25 and an alpha of 63.
        const float range = shader && shader->PortalRange != 0 ? shader->PortalRange : 256.0f;
        for (int i = 0; i < n; ++i) {
            float d[3] = {tess.Xyz[i][0] - back.ViewOrigin[0], tess.Xyz[i][1] - back.ViewOrigin[1],
                          tess.Xyz[i][2] - back.ViewOrigin[2]};
            const float len = std::sqrt(Dot(d, d)) / range;
            tess.StageColors[i][3] = len < 0 ? 0 : len > 1 ? 255 : ToByte(len * 255);
        }
        break;
    }
    case AGEN_CONST:
        if (stage.RgbGen != CGEN_CONST)
            for (int i = 0; i < n; ++i)
                tess.StageColors[i][3] = stage.ConstantColor[3];
        break;
    default:
        break;
    }
}

namespace {

void ApplyTransform(float (*st)[2], int n, float m00, float m01, float m10, float m11, float t0, float t1) {
    for (int i = 0; i < n; ++i) {
        // Both coordinates are read before either is written, because the second result still
        // needs the old s.
        const float s = st[i][0], t = st[i][1];
        st[i][0] = s * m00 + t * m10 + t0;
        st[i][1] = s * m01 + t * m11 + t1;
    }
}

} // namespace

// Works on both texture bundles in turn: a generator writes the base coordinates, then the
// bundle's modifiers change them in list order, so scaling before scrolling differs from the
// reverse.
void ComputeStageTexCoords(TessBuffer &tess, const BackEndState &back, const ShaderStage &stage) {
    const ShaderTables &tables = GetShaderTables();
    const int n = std::min(tess.NumVertexes, SHADER_MAX_VERTEXES);
    for (int b = 0; b < 2; ++b) {
        const TextureBundle &bundle = stage.Bundle[b];
        float(*st)[2] = tess.StageTexCoords[b];
        switch (bundle.TcGen) {
        case TCGEN_IDENTITY:
            for (int i = 0; i < n; ++i)
                st[i][0] = st[i][1] = 0;
            break;
        case TCGEN_LIGHTMAP:
            for (int i = 0; i < n; ++i) {
                st[i][0] = tess.TexCoords[i][1][0];
                st[i][1] = tess.TexCoords[i][1][1];
            }
            break;
        case TCGEN_TEXTURE:
            for (int i = 0; i < n; ++i) {
                st[i][0] = tess.TexCoords[i][0][0];
                st[i][1] = tess.TexCoords[i][0][1];
            }
            break;
        case TCGEN_ENVIRONMENT:
            for (int i = 0; i < n; ++i) {
                float viewer[3] = {back.ObjectViewOrigin[0] - tess.Xyz[i][0],
                                   back.ObjectViewOrigin[1] - tess.Xyz[i][1],
                                   back.ObjectViewOrigin[2] - tess.Xyz[i][2]};
                NormalizeFast(viewer);
                const float d = Dot(tess.Normal[i], viewer);
                // The y and z parts of the view direction mirrored about the normal become the
                // coordinates; x is not used. They map from -1..1 to 0..1 with t turned over, so a
                // reflection straight along +z gives t = 0.
                const float ry = tess.Normal[i][1] * 2 * d - viewer[1];
                const float rz = tess.Normal[i][2] * 2 * d - viewer[2];
                st[i][0] = 0.5f + ry * 0.5f;
                st[i][1] = 0.5f - rz * 0.5f;
            }
            break;
        case TCGEN_VECTOR:
            for (int i = 0; i < n; ++i) {
                st[i][0] = Dot(tess.Xyz[i], bundle.TcGenVectors[0]);
                st[i][1] = Dot(tess.Xyz[i], bundle.TcGenVectors[1]);
            }
            break;
        default:
            // If the first bundle has no generator, the second is not looked at either, and the
            // coordinates keep what they held before.
            return; // a bundle without a generator ends the work
        }
        for (const TexModInfo &mod : bundle.TexMods) {
            // The first empty entry ends the list, so modifiers after a gap are not applied.
            if (mod.Type == TMOD_NONE)
                break;
            switch (mod.Type) {
            case TMOD_TRANSFORM:
                ApplyTransform(st, n, mod.Matrix[0][0], mod.Matrix[0][1], mod.Matrix[1][0], mod.Matrix[1][1],
                               mod.Translate[0], mod.Translate[1]);
                break;
            case TMOD_TURBULENT: {
                const float now = mod.Wave.Phase + tess.ShaderTime * mod.Wave.Frequency;
                for (int i = 0; i < n; ++i) {
                    const float *p = tess.Xyz[i];
                    // The two factors multiply to 1/1024, so one full wave spans 1024 units of x +
                    // z. The t coordinate uses y in the same way, which makes the two directions
                    // sway apart from each other.
                    st[i][0] += tables.SinTable[static_cast<int>(((p[0] + p[2]) * 1.0f / 128 * 0.125f + now) *
                                                                 FUNCTABLE_SIZE) &
                                                FUNCTABLE_MASK] *
                                mod.Wave.Amplitude;
                    st[i][1] +=
                        tables
                            .SinTable[static_cast<int>((p[1] * 1.0f / 128 * 0.125f + now) * FUNCTABLE_SIZE) &
                                      FUNCTABLE_MASK] *
                        mod.Wave.Amplitude;
                }
                break;
            }
            case TMOD_SCROLL: {
                float ds = mod.Scroll[0] * tess.ShaderTime, dt = mod.Scroll[1] * tess.ShaderTime;
                // Keeping just the fraction holds the coordinates small as time grows, and a
                // repeating texture looks the same. A scroll of 1.75 becomes 0.75, and -0.25 also
                // becomes 0.75.
                ds -= std::floor(ds);
                dt -= std::floor(dt);
                for (int i = 0; i < n; ++i) {
                    st[i][0] += ds;
                    st[i][1] += dt;
                }
                break;
            }
            case TMOD_SCALE:
                for (int i = 0; i < n; ++i) {
                    st[i][0] *= mod.Scale[0];
                    st[i][1] *= mod.Scale[1];
                }
                break;
            case TMOD_STRETCH: {
                const float w = EvalWaveForm(mod.Wave, tess);
                // The coordinates are scaled by the inverse, so a larger wave value makes the
                // image larger. With w = 2, p is 0.5 and the shift 0.25: 0 goes to 0.25, 1 to
                // 0.75, and the centre 0.5 stays. A wave value of zero leaves the coordinates
                // unscaled instead of dividing by zero.
                const float p = w != 0 ? 1.0f / w : 1.0f;
                ApplyTransform(st, n, p, 0, 0, p, 0.5f - 0.5f * p, 0.5f - 0.5f * p);
                break;
            }
            case TMOD_ROTATE: {
                // The speed is in degrees per unit of ShaderTime; 1024 / 360 turns degrees into
                // table steps and must agree with FUNCTABLE_SIZE. At speed 90 and time 1 the index
                // is -256, which the mask wraps to 768.
                const int index = static_cast<int>(-mod.RotateSpeed * tess.ShaderTime * (1024.0f / 360.0f));
                const float sn = tables.SinTable[index & FUNCTABLE_MASK];
                // The cosine is read from the sine table a quarter turn further on. The shifts
                // passed below keep the texture's centre (0.5, 0.5) in place.
                const float cs = tables.SinTable[(index + FUNCTABLE_SIZE / 4) & FUNCTABLE_MASK];
                ApplyTransform(st, n, cs, sn, -sn, cs, 0.5f - 0.5f * cs + 0.5f * sn,
                               0.5f - 0.5f * sn - 0.5f * cs);
                break;
            }
            default:
                break; // entity translation: no entity
            }
        }
    }
}

// Sets the blend switch, alpha test, depth write and depth function on each call, whether on or
// off, so these do not carry over from the stage drawn before.
void ApplyBlendState(IDirect3DDevice9 *device, const MapRenderer *renderer, const ShaderStage &stage) {
    if (!renderer || !device)
        return;
    // The blend switch and the AlphaBlend constant are set once below, from the stage's factors.
    renderer->SetPixelInt(renderer->hModulateRatio0, 1);
    const uint32_t bits = stage.StateBits;
    // Both tables are indexed by the stage's factor fields. Entry 0 stands for no factor and is
    // never sent to the device, so the order of the entries must match the numbering of the GLS
    // bits.
    static const DWORD src[] = {0,
                                D3DBLEND_ZERO,
                                D3DBLEND_ONE,
                                D3DBLEND_DESTCOLOR,
                                D3DBLEND_INVDESTCOLOR,
                                D3DBLEND_SRCALPHA,
                                D3DBLEND_INVSRCALPHA,
                                D3DBLEND_DESTALPHA,
                                D3DBLEND_INVDESTALPHA,
                                D3DBLEND_SRCALPHASAT};
    static const DWORD dst[] = {0,
                                D3DBLEND_ZERO,
                                D3DBLEND_ONE,
                                D3DBLEND_SRCCOLOR,
                                D3DBLEND_INVSRCCOLOR,
                                D3DBLEND_SRCALPHA,
                                D3DBLEND_INVSRCALPHA,
                                D3DBLEND_DESTALPHA,
                                D3DBLEND_INVDESTALPHA};
    bool blended = false;
    // The source factor sits in the lowest bits and the destination factor four bits higher. Bits
    // of 0x65 give s = 5 and d = 6, which is source alpha with inverse source alpha. Either field
    // alone is enough to turn blending on.
    const uint32_t s = bits & GLS_SRCBLEND_BITS, d = (bits & GLS_DSTBLEND_BITS) >> 4;
    if (s >= 1 && s <= 9) {
        device->SetRenderState(D3DRS_SRCBLEND, src[s]);
        blended = true;
    }
    if (d >= 1 && d <= 8) {
        device->SetRenderState(D3DRS_DESTBLEND, dst[d]);
        blended = true;
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, blended ? TRUE : FALSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, blended ? D3DTOP_MODULATE4X : D3DTOP_DISABLE);
    renderer->SetPixelInt(renderer->hAlphaBlend, blended ? 1 : 0);
    // The alpha test, depth write and depth function of the stage.
    const uint32_t test = bits & (GLS_ATEST_GT_0 | GLS_ATEST_LT_80 | GLS_ATEST_GE_80);
    if (test) {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        // With a reference of 0, "greater" drops fully transparent pixels; with 128 the other two
        // tests split the alpha range in half.
        device->SetRenderState(D3DRS_ALPHAFUNC, test == GLS_ATEST_GT_0    ? D3DCMP_GREATER
                                                : test == GLS_ATEST_LT_80 ? D3DCMP_LESS
                                                                          : D3DCMP_GREATEREQUAL);
        device->SetRenderState(D3DRS_ALPHAREF, test == GLS_ATEST_GT_0 ? 0 : 128);
        // The test reads the texture's alpha.
        if (!blended) {
            // This must come after the general setting above, which has just disabled the alpha
            // operation for a stage without blending.
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        }
    } else {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    }
    // Depth is written just when the stage asks for it. The less-or-equal default lets a later
    // stage draw over the same surface at equal depth.
    device->SetRenderState(D3DRS_ZWRITEENABLE, (bits & GLS_DEPTHMASK_TRUE) ? TRUE : FALSE);
    device->SetRenderState(D3DRS_ZFUNC, (bits & GLS_DEPTHFUNC_EQUAL) ? D3DCMP_EQUAL : D3DCMP_LESSEQUAL);
}
