// Bounds of a .cha mesh object's positions and of its face groups, taken while the reader reads
// the object (the extremes of its vertex runs) and for each group once its faces are read.
#pragma once

#include "CSR_MeshData.h"

#include <cstddef>
#include <cstdlib>
#include <vector>

namespace cha {

#if defined(__x86_64__)
// Processors with the 256-bit integer instructions take some passes of the reader eight or
// sixteen values a load; each such pass stops where the narrower one goes on, with the same
// result. SC_CHA_NO_AVX2 in the environment keeps the reader on its 128-bit passes, so that the
// tests cover them on processors that have the wider ones.
inline bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") && !std::getenv("SC_CHA_NO_AVX2");
    return has;
}
#endif

// Vertices are read a run of this many at a time, and their bounds taken over shorter runs of
// this many, so that a bound is looked for again among few positions.
constexpr size_t kVertexRun = 512;
constexpr size_t kBoundsRun = 64;
static_assert(kVertexRun % kBoundsRun == 0);

// The vertices at which an object's positions reach their bounds: on each axis the first vertex
// holding the least value and the first holding the greatest.
struct Extremes {
    DWORD low[3], high[3];
};

// What the faces of an object were read with to give its groups their bounds: the vertices at
// which its positions reach their bounds, found once for the first group that needs them, and
// for each group in group order whether its faces name every one of those vertices. Such a
// group's bounds are the object's own: each is held by a vertex it names, and no vertex holds
// a value past it.
struct ObjectExtremes {
    bool found = false;
    Extremes at{};
    std::vector<bool> named;
    // The low and the high bound of each run of kBoundsRun positions, when they were taken as
    // the vertices were read.
    std::vector<D3DXVECTOR3> runBounds;
};

// True when the bounds of `faces` faces over `vertices` vertices are taken over the vertices
// they name rather than by walking their corners.
inline bool BoundsOverNamed(size_t faces, size_t vertices) {
    return faces * 3 > 2 * vertices;
}

// ComputeGroupBounds on `object`, with what its faces were read with, if anything.
void GroupBounds(CSR_MeshObject &object, const ObjectExtremes *extremes);
// The low and the high bound of each run of kBoundsRun of the `count` positions, in `bounds`.
void RunBounds(const D3DXVECTOR3 *positions, size_t count, std::vector<D3DXVECTOR3> &bounds);
// Finds the extremes of `count` positions from the bounds of their runs: false when there are
// none.
bool FindExtremes(const D3DXVECTOR3 *positions, size_t count, const std::vector<D3DXVECTOR3> &bounds,
                  Extremes &out);

} // namespace cha
