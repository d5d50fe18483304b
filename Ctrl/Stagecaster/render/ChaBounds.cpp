// Bounds of a .cha mesh object's positions (from the runs its vertices were read in) and of its
// face groups (at the object's extreme vertices where a group names them all, otherwise over the
// vertices its corners name).
#include "ChaBounds.h"
#include "ModelFileReader.h"
#include "ModelRecords.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

namespace cha {

#if defined(__SSE2__)
static __m128 LoadPosition(const D3DXVECTOR3 *positions, size_t count, size_t c) {
    const float *p = &positions[c].x;
    if (c + 1 < count)
        return _mm_loadu_ps(p); // the fourth lane is the next position's x, ignored
    return _mm_setr_ps(p[0], p[1], p[2], 0.0f);
}
#endif

// On an axis whose bound is zero, a walk of the corners in order ends at the first corner that
// is zero there (+0 or -0): nothing before it was below (above) it, and nothing after it is.
static float FirstZero(std::span<const MeshFace> faces, const D3DXVECTOR3 *positions, size_t count,
                       int axis) {
    for (const MeshFace &f : faces)
        for (DWORD c : f.Corners)
            if (c < count && (&positions[c].x)[axis] == 0.0f)
                return (&positions[c].x)[axis];
    return 0.0f;
}

void RunBounds(const D3DXVECTOR3 *positions, size_t count, std::vector<D3DXVECTOR3> &runBounds) {
    constexpr size_t kRun = kBoundsRun;
    const size_t runs = (count + kRun - 1) / kRun;
    runBounds.resize(2 * runs);
    for (size_t r = 0; r < runs; ++r) {
        const size_t end = std::min(count, (r + 1) * kRun);
#if defined(__SSE2__)
        // Four running bounds, so that each minimum and maximum does not wait for the one
        // before; four positions a step while a position follows them (the fourth lane of a
        // load is the next position's x, ignored).
        const __m128 seed = LoadPosition(positions, count, r * kRun);
        __m128 lo[4] = {seed, seed, seed, seed}, hi[4] = {seed, seed, seed, seed};
        size_t v = r * kRun + 1;
        for (; v + 4 <= end && v + 4 < count; v += 4) {
            const float *p = &positions[v].x;
            for (int j = 0; j < 4; ++j) {
                const __m128 a = _mm_loadu_ps(p + 3 * j);
                lo[j] = _mm_min_ps(lo[j], a), hi[j] = _mm_max_ps(hi[j], a);
            }
        }
        for (; v < end; ++v) {
            const __m128 a = LoadPosition(positions, count, v);
            lo[0] = _mm_min_ps(lo[0], a), hi[0] = _mm_max_ps(hi[0], a);
        }
        alignas(16) float bounds[2][4];
        _mm_store_ps(bounds[0], _mm_min_ps(_mm_min_ps(lo[0], lo[1]), _mm_min_ps(lo[2], lo[3])));
        _mm_store_ps(bounds[1], _mm_max_ps(_mm_max_ps(hi[0], hi[1]), _mm_max_ps(hi[2], hi[3])));
        runBounds[2 * r] = D3DXVECTOR3(bounds[0]);
        runBounds[2 * r + 1] = D3DXVECTOR3(bounds[1]);
#else
        D3DXVECTOR3 lo = positions[r * kRun], hi = lo;
        for (size_t v = r * kRun + 1; v < end; ++v) {
            const D3DXVECTOR3 &p = positions[v];
            lo = D3DXVECTOR3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = D3DXVECTOR3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        runBounds[2 * r] = lo;
        runBounds[2 * r + 1] = hi;
#endif
    }
}

// Each bound is looked for in the first run of positions whose own bound reaches it.
bool FindExtremes(const D3DXVECTOR3 *positions, size_t count, const std::vector<D3DXVECTOR3> &bounds,
                  Extremes &out) {
    if (count == 0 || bounds.size() != 2 * ((count + kBoundsRun - 1) / kBoundsRun))
        return false;
    // Bound b (b = side * 3 + axis, side 0 for the low bound, 1 for the high one), and the run
    // of positions it is looked for in: the first whose own bound reaches it.
    float bound[6];
    size_t run[6];
#if defined(__SSE2__)
    {
        // All three axes at once: the bounds over the runs' bounds (each one of them, so that a
        // run holds it), then the first run holding each.
        const size_t runs = bounds.size() / 2;
        __m128 low = LoadPosition(bounds.data(), bounds.size(), 0),
               high = LoadPosition(bounds.data(), bounds.size(), 1);
        for (size_t r = 1; r < runs; ++r) {
            low = _mm_min_ps(low, LoadPosition(bounds.data(), bounds.size(), 2 * r));
            high = _mm_max_ps(high, LoadPosition(bounds.data(), bounds.size(), 2 * r + 1));
        }
        unsigned need = 0x3F;
        for (size_t r = 0; need; ++r) {
            const __m128 l = LoadPosition(bounds.data(), bounds.size(), 2 * r);
            const __m128 h = LoadPosition(bounds.data(), bounds.size(), 2 * r + 1);
            const unsigned lows = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(l, low))) & 7;
            const unsigned highs = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(h, high))) & 7;
            for (unsigned hit = (lows | highs << 3) & need; hit; hit &= hit - 1)
                run[std::countr_zero(hit)] = r;
            need &= ~(lows | highs << 3);
        }
        alignas(16) float values[2][4];
        _mm_store_ps(values[0], low);
        _mm_store_ps(values[1], high);
        for (int axis = 0; axis < 3; ++axis) {
            bound[axis] = values[0][axis];
            bound[3 + axis] = values[1][axis];
        }
    }
#else
    for (int side = 0; side < 2; ++side)
        for (int axis = 0; axis < 3; ++axis) {
            auto on = [axis](const D3DXVECTOR3 &p) { return (&p.x)[axis]; };
            float b = on(bounds[side]);
            for (size_t r = side; r < bounds.size(); r += 2)
                b = side == 0 ? std::min(b, on(bounds[r])) : std::max(b, on(bounds[r]));
            size_t r = side;
            while (on(bounds[r]) != b)
                r += 2;
            bound[side * 3 + axis] = b;
            run[side * 3 + axis] = r / 2;
        }
#endif
    DWORD at[6];
    unsigned missing = 0x3F; // bit b: bound b is not yet found
    while (missing) {
        // Every bound still missing whose run is the first one's, looked for in one walk.
        const size_t r = run[std::countr_zero(missing)];
        unsigned wanted = 0;
        for (int b = 0; b < 6; ++b)
            if ((missing >> b & 1) && run[b] == r)
                wanted |= 1u << b;
        missing &= ~wanted;
        size_t v = r * kBoundsRun;
        const size_t end = std::min(count, v + kBoundsRun);
#if defined(__SSE2__)
        // All three axes of a position compared with both bounds at once (the fourth lane of a
        // load, the next position's x, is never wanted).
        const __m128 low = _mm_setr_ps(bound[0], bound[1], bound[2], 0.0f);
        const __m128 high = _mm_setr_ps(bound[3], bound[4], bound[5], 0.0f);
        // Four positions (three loads) at a time are first tested for a value equal to a bound
        // wanted here (the others are NaN, equal to nothing); only a block that holds one is
        // walked position by position below.
        float w[6];
        for (int b = 0; b < 6; ++b)
            w[b] = (wanted >> b & 1) ? bound[b] : std::numeric_limits<float>::quiet_NaN();
        const __m128 lowBlock[3] = {_mm_setr_ps(w[0], w[1], w[2], w[0]), _mm_setr_ps(w[1], w[2], w[0], w[1]),
                                    _mm_setr_ps(w[2], w[0], w[1], w[2])};
        const __m128 highBlock[3] = {_mm_setr_ps(w[3], w[4], w[5], w[3]), _mm_setr_ps(w[4], w[5], w[3], w[4]),
                                     _mm_setr_ps(w[5], w[3], w[4], w[5])};
        auto blockHolds = [&](const float *p) {
            __m128 any = _mm_setzero_ps();
            for (int j = 0; j < 3; ++j) {
                const __m128 x = _mm_loadu_ps(p + 4 * j);
                any = _mm_or_ps(any, _mm_or_ps(_mm_cmpeq_ps(x, lowBlock[j]), _mm_cmpeq_ps(x, highBlock[j])));
            }
            return _mm_movemask_ps(any) != 0;
        };
        while (wanted && v < end) {
            if (v + 4 <= end && !blockHolds(&positions[v].x)) {
                v += 4;
                continue;
            }
            for (const size_t stop = std::min(end, v + 4); wanted && v < stop; ++v) {
                const __m128 p = LoadPosition(positions, count, v);
                const unsigned lows = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(p, low))) & 7;
                const unsigned highs = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(p, high))) & 7;
                const unsigned hit = (lows | highs << 3) & wanted;
                for (unsigned h = hit; h; h &= h - 1)
                    at[std::countr_zero(h)] = static_cast<DWORD>(v);
                wanted &= ~hit;
            }
        }
#else
        for (; wanted && v < end; ++v)
            for (int b = 0; b < 6; ++b)
                if ((wanted >> b & 1) && (&positions[v].x)[b % 3] == bound[b]) {
                    at[b] = static_cast<DWORD>(v);
                    wanted &= ~(1u << b);
                }
#endif
        if (wanted)
            return false; // no position of the run holds a bound the run gives
    }
    for (int axis = 0; axis < 3; ++axis) {
        out.low[axis] = at[axis];
        out.high[axis] = at[3 + axis];
    }
    return true;
}

#if defined(__SSE2__)

// The bounds of the corners in range as a walk in their order gives them (std::min and std::max
// keep the first of two equal values); false when no corner is in range. All three axes at once
// and one running bound per corner of a face: only signed zeros can tell this from the walk in
// order (the positions are finite), so a bound at zero takes the sign that walk gives it.
// The bounds over the corners, one running bound per corner of a face.
static bool CornerWalkBounds(std::span<const MeshFace> faces, const D3DXVECTOR3 *positions, size_t count,
                             __m128 &l, __m128 &h) {
    size_t f = 0;
    int k = 0;
    for (; f < faces.size(); ++f, k = 0) {
        for (; k < 3 && faces[f].Corners[k] >= count; ++k) {
        }
        if (k < 3)
            break;
    }
    if (f == faces.size())
        return false;
    const __m128 seed = LoadPosition(positions, count, faces[f].Corners[k]);
    __m128 lo[3] = {seed, seed, seed}, hi[3] = {seed, seed, seed};
    for (; f < faces.size(); ++f) {
        for (int j = 0; j < 3; ++j) {
            const DWORD c = faces[f].Corners[j];
            if (c >= count)
                continue;
            const __m128 v = LoadPosition(positions, count, c);
            lo[j] = _mm_min_ps(v, lo[j]);
            hi[j] = _mm_max_ps(v, hi[j]);
        }
    }
    l = _mm_min_ps(_mm_min_ps(lo[0], lo[1]), lo[2]);
    h = _mm_max_ps(_mm_max_ps(hi[0], hi[1]), hi[2]);
    return true;
}

// The same bounds over the positions the corners name, each once: for groups with over twice as
// many corners as the object has positions.
static bool UsedPositionBounds(std::span<const MeshFace> faces, const D3DXVECTOR3 *positions, size_t count,
                               __m128 &l, __m128 &h) {
    std::vector<uint8_t> used(count, 0);
    for (const MeshFace &f : faces)
        for (DWORD c : f.Corners)
            if (c < count)
                used[c] = 1;
    size_t v = 0;
    while (v < count && !used[v])
        ++v;
    if (v == count)
        return false;
    const __m128 seed = LoadPosition(positions, count, v);
    // A position no corner names counts as the first one that is named (no test to mispredict).
    auto named = [&](size_t at) {
        const __m128 take = _mm_castsi128_ps(_mm_set1_epi32(-static_cast<int>(used[at])));
        return _mm_or_ps(_mm_and_ps(take, LoadPosition(positions, count, at)), _mm_andnot_ps(take, seed));
    };
    // Four running bounds, so that each minimum and maximum does not wait for the one before.
    __m128 lo0 = seed, lo1 = seed, lo2 = seed, lo3 = seed, hi0 = seed, hi1 = seed, hi2 = seed, hi3 = seed;
    auto four = [&](__m128 p0, __m128 p1, __m128 p2, __m128 p3) {
        lo0 = _mm_min_ps(p0, lo0), lo1 = _mm_min_ps(p1, lo1), lo2 = _mm_min_ps(p2, lo2),
        lo3 = _mm_min_ps(p3, lo3);
        hi0 = _mm_max_ps(p0, hi0), hi1 = _mm_max_ps(p1, hi1), hi2 = _mm_max_ps(p2, hi2),
        hi3 = _mm_max_ps(p3, hi3);
    };
    // Runs of sixteen named positions, the usual case, need no masks (and, with a position
    // after them, no care at the end of the array).
    for (; v + 16 < count; v += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(used.data() + v));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())) == 0) {
            const float *p = &positions[v].x;
            for (size_t k = 0; k < 16; k += 4, p += 12)
                four(_mm_loadu_ps(p), _mm_loadu_ps(p + 3), _mm_loadu_ps(p + 6), _mm_loadu_ps(p + 9));
        } else {
            for (size_t k = v; k < v + 16; k += 4)
                four(named(k), named(k + 1), named(k + 2), named(k + 3));
        }
    }
    for (; v + 4 <= count; v += 4)
        four(named(v), named(v + 1), named(v + 2), named(v + 3));
    for (; v < count; ++v) {
        const __m128 p = named(v);
        lo0 = _mm_min_ps(p, lo0);
        hi0 = _mm_max_ps(p, hi0);
    }
    l = _mm_min_ps(_mm_min_ps(lo0, lo1), _mm_min_ps(lo2, lo3));
    h = _mm_max_ps(_mm_max_ps(hi0, hi1), _mm_max_ps(hi2, hi3));
    return true;
}

static bool CornerBounds(std::span<const MeshFace> faces, const D3DXVECTOR3 *positions, size_t count,
                         D3DXVECTOR3 &low, D3DXVECTOR3 &high) {
    __m128 l, h;
    if (!(BoundsOverNamed(faces.size(), count) ? UsedPositionBounds(faces, positions, count, l, h)
                                               : CornerWalkBounds(faces, positions, count, l, h)))
        return false;
    alignas(16) float out[2][4];
    _mm_store_ps(out[0], l);
    _mm_store_ps(out[1], h);
    for (int axis = 0; axis < 3; ++axis)
        for (float *bound : {&out[0][axis], &out[1][axis]})
            if (*bound == 0.0f)
                *bound = FirstZero(faces, positions, count, axis);
    low = D3DXVECTOR3(out[0][0], out[0][1], out[0][2]);
    high = D3DXVECTOR3(out[1][0], out[1][1], out[1][2]);
    return true;
}
#else
// The bounds of the corners in range, walked in their order: std::min and std::max keep the
// first of two equal values. False when no corner is in range.
static bool CornerBounds(std::span<const MeshFace> faces, const D3DXVECTOR3 *positions, size_t count,
                         D3DXVECTOR3 &low, D3DXVECTOR3 &high) {
    bool seeded = false;
    for (const MeshFace &f : faces) {
        for (DWORD c : f.Corners) {
            if (c >= count)
                continue;
            const D3DXVECTOR3 &p = positions[c];
            if (!seeded) {
                low = high = p;
                seeded = true;
                continue;
            }
            low.x = std::min(low.x, p.x);
            low.y = std::min(low.y, p.y);
            low.z = std::min(low.z, p.z);
            high.x = std::max(high.x, p.x);
            high.y = std::max(high.y, p.y);
            high.z = std::max(high.z, p.z);
        }
    }
    return seeded;
}
#endif

void GroupBounds(CSR_MeshObject &o, const ObjectExtremes *extremes) {
    const D3DXVECTOR3 *positions = o.Positions.data();
    const size_t count = o.Positions.size();
    for (size_t g = 0; g < o.FaceGroups.size(); ++g) {
        CSR_FaceGroup &group = o.FaceGroups.Edit()[g];
        if (extremes && extremes->found && g < extremes->named.size() && extremes->named[g]) {
            // The object's bounds, read at its extreme vertices (which stay so when the object
            // is re-centred: subtracting one value keeps the order of the others).
            for (int axis = 0; axis < 3; ++axis) {
                float &low = (&group.BoundsMin.x)[axis], &high = (&group.BoundsMax.x)[axis];
                low = (&positions[extremes->at.low[axis]].x)[axis];
                high = (&positions[extremes->at.high[axis]].x)[axis];
                if (low == 0.0f)
                    low = FirstZero(group.Faces, positions, count, axis);
                if (high == 0.0f)
                    high = FirstZero(group.Faces, positions, count, axis);
            }
            continue;
        }
        D3DXVECTOR3 low, high;
        if (CornerBounds(group.Faces, positions, count, low, high)) {
            group.BoundsMin = low;
            group.BoundsMax = high;
        }
    }
}

} // namespace cha

void ComputeGroupBounds(CSR_MeshData *mesh, size_t object) {
    if (object >= mesh->Objects.size())
        return;
    cha::GroupBounds(*mesh->Objects[object], nullptr);
}
