// The passes of the .cha reader over runs of records: vertex records decoded with their bounds,
// weights and face corners copied and checked, each on the widest vector unit at hand.
#include "ChaReading.h"

#include <algorithm>
#include <cstring>

namespace cha {

#if !defined(__SSE2__)
// True when one of the `count` 32-bit floats at `p` is an infinity or a NaN (all exponent
// bits set).
bool AnyNotFinite(const uint8_t *p, size_t count) {
    uint32_t bad = 0;
    for (size_t i = 0; i < count; ++i)
        bad |= (LoadU32(p + 4 * i) & 0x7F800000u) == 0x7F800000u;
    return bad != 0;
}
#endif

// AnyNotFinite of the 19 values of a bone record after its counts: the bind position and the
// inverse bind matrix.
bool BoneNotFinite(const uint8_t *p) {
#if defined(__SSE2__)
    // Five loads of four values; the last overlaps the one before it.
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    __m128i flags = _mm_setzero_si128();
    for (size_t at : {0, 16, 32, 48, 60}) {
        const __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at)), exponent);
        flags = _mm_or_si128(flags, _mm_cmpeq_epi32(x, exponent));
    }
    return _mm_movemask_epi8(flags) != 0;
#else
    return AnyNotFinite(p, 3 + 16);
#endif
}

#if defined(__SSE2__)
namespace {

// The low and the high bound in `lo` and `hi` (the fourth lanes ignored) at `bounds`.
inline void StoreBounds(__m128 lo, __m128 hi, D3DXVECTOR3 *bounds) {
    alignas(16) float values[2][4];
    _mm_store_ps(values[0], lo);
    _mm_store_ps(values[1], hi);
    bounds[0] = D3DXVECTOR3(values[0]);
    bounds[1] = D3DXVECTOR3(values[1]);
}

// Decodes the `count` records of `Stride` bytes at `p` (at most a run, at least one) into `out`,
// each record read once, and gives the low and the high bound of the positions of each
// kBoundsRun of them at `bounds`: true when one value in them is an infinity or a NaN (all
// exponent bits set).
template <size_t Stride>
bool DecodeVertices(const uint8_t *p, size_t count, const VertexRun out, D3DXVECTOR3 *bounds) {
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    __m128i flags = _mm_setzero_si128();
    auto check = [&](__m128i x) {
        flags = _mm_or_si128(flags, _mm_cmpeq_epi32(_mm_and_si128(x, exponent), exponent));
    };
    auto load = [](const uint8_t *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); };
    // One record: its position taken into the running bounds `lo` and `hi` (the fourth lane,
    // the normal's x, is ignored).
    auto one = [&](const uint8_t *r, size_t v, __m128 &lo, __m128 &hi) {
        const __m128i head = load(r); // the position and the normal's x
        check(head);
        lo = _mm_min_ps(lo, _mm_castsi128_ps(head));
        hi = _mm_max_ps(hi, _mm_castsi128_ps(head));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(&out.positions[v]), head);
        if constexpr (Stride == 24) {
            const __m128i tail = load(r + 8); // the position's z and the normal
            check(tail);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(&out.normals[v]),
                             _mm_shuffle_epi32(tail, _MM_SHUFFLE(0, 3, 2, 1)));
        } else {
            const __m128i tail = load(r + 16); // the normal's y and z and the UV pair
            check(tail);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(&out.normals[v]), load(r + 12));
            _mm_storeh_pi(reinterpret_cast<__m64 *>(&out.uvs[v]), _mm_castsi128_ps(tail));
            if constexpr (Stride == 40) {
                // The second pair; the zero lanes of the eight-byte load never flag.
                const __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(r + 32));
                check(second);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(&out.uvs2[v]), second);
            }
        }
    };
    // Two running bounds, taken in turn, so that each minimum and maximum does not wait for
    // the one before.
    for (size_t first = 0; first < count; first += kBoundsRun, bounds += 2) {
        __m128 lo[2], hi[2];
        lo[0] = lo[1] = hi[0] = hi[1] = _mm_castsi128_ps(load(p));
        size_t v = first;
        const size_t stop = std::min(count, first + kBoundsRun);
        for (; v + 2 <= stop; v += 2, p += 2 * Stride) {
            one(p, v, lo[0], hi[0]);
            one(p + Stride, v + 1, lo[1], hi[1]);
        }
        if (v < stop) {
            one(p, v, lo[0], hi[0]);
            p += Stride;
        }
        StoreBounds(_mm_min_ps(lo[0], lo[1]), _mm_max_ps(hi[0], hi[1]), bounds);
    }
    return _mm_movemask_epi8(flags) != 0;
}

#if defined(__x86_64__)
// One record of DecodeVertices<Stride> with UV pairs (32 or 40 bytes), its first 32 bytes read
// and checked in one load.
template <size_t Stride>
__attribute__((target("avx2"), always_inline)) inline void
DecodeOneAvx2(const uint8_t *r, size_t v, const VertexRun &out, __m128 &lo, __m128 &hi, __m256i &exponents,
              __m128i &exponents2) {
    const __m256i exponent = _mm256_set1_epi32(0x7F800000);
    const __m256i record = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(r));
    exponents = _mm256_max_epu32(exponents, _mm256_and_si256(record, exponent));
    const __m128 head = _mm_castsi128_ps(_mm256_castsi256_si128(record)); // the position and the normal's x
    lo = _mm_min_ps(lo, head);
    hi = _mm_max_ps(hi, head);
    _mm_storeu_ps(&out.positions[v].x, head);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&out.normals[v]),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(r + 12)));
    _mm_storeh_pi(reinterpret_cast<__m64 *>(&out.uvs[v]),
                  _mm_castsi128_ps(_mm256_extracti128_si256(record, 1)));
    if constexpr (Stride == 40) {
        // The second pair; the zero lanes of the eight-byte load stay below every exponent.
        const __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(r + 32));
        exponents2 = _mm_max_epu32(exponents2, _mm_and_si128(second, _mm256_castsi256_si128(exponent)));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(&out.uvs2[v]), second);
    }
}

// The x, y and z of four records, the fourth lane of each of `a` ignored, stored as four
// D3DXVECTOR3 at `to` in three 16-byte stores.
__attribute__((target("avx2"), always_inline)) inline void StoreFourVectors(const __m128 a[4], float *to) {
    // a0.xyz a1.x | a1.yz a2.xy | a2.z a3.xyz
    _mm_storeu_ps(to, _mm_blend_ps(a[0], _mm_permute_ps(a[1], _MM_SHUFFLE(0, 0, 0, 0)), 0b1000));
    _mm_storeu_ps(to + 4, _mm_shuffle_ps(a[1], a[2], _MM_SHUFFLE(1, 0, 2, 1)));
    _mm_storeu_ps(to + 8, _mm_blend_ps(_mm_permute_ps(a[3], _MM_SHUFFLE(2, 1, 0, 0)),
                                       _mm_permute_ps(a[2], _MM_SHUFFLE(2, 2, 2, 2)), 0b0001));
}

// Four records of DecodeVertices<Stride> with UV pairs (32 or 40 bytes) from `r`, the first and
// the third taken into the running bounds `lo` and `hi`, the second and the fourth into `lo2` and
// `hi2`: each array gets the four records' entries in whole 16-byte stores, not one store a
// record overlapping the next. Each array is done before the next, so that its values stay in
// registers with the bounds.
template <size_t Stride>
__attribute__((target("avx2"), always_inline)) inline void
DecodeFourAvx2(const uint8_t *r, size_t v, const VertexRun &out, __m128 &lo, __m128 &hi, __m128 &lo2, __m128 &hi2,
               __m256i &exponents, __m128i &exponents2) {
    const __m256i exponent = _mm256_set1_epi32(0x7F800000);
    auto load = [r](size_t at) { return _mm_loadu_ps(reinterpret_cast<const float *>(r + at)); };
    __m128 four[4];
    for (size_t j = 0; j < 4; ++j) {
        const __m256i record = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(r + j * Stride));
        exponents = _mm256_max_epu32(exponents, _mm256_and_si256(record, exponent));
        four[j] = _mm_castsi128_ps(_mm256_castsi256_si128(record)); // the position and the normal's x
    }
    lo = _mm_min_ps(lo, _mm_min_ps(four[0], four[2]));
    hi = _mm_max_ps(hi, _mm_max_ps(four[0], four[2]));
    lo2 = _mm_min_ps(lo2, _mm_min_ps(four[1], four[3]));
    hi2 = _mm_max_ps(hi2, _mm_max_ps(four[1], four[3]));
    StoreFourVectors(four, &out.positions[v].x);
    for (size_t j = 0; j < 4; ++j)
        four[j] = load(j * Stride + 12); // the normal and u
    StoreFourVectors(four, &out.normals[v].x);
    // The last 16 bytes of each: the normal's y and z and the UV pair, or the two UV pairs.
    for (size_t j = 0; j < 4; ++j) {
        four[j] = load(j * Stride + Stride - 16);
        if constexpr (Stride == 40) // the second pair, past the 32 bytes checked above
            exponents2 =
                _mm_max_epu32(exponents2, _mm_and_si128(_mm_castps_si128(four[j]), _mm256_castsi256_si128(exponent)));
    }
    constexpr int kPair = Stride == 32 ? _MM_SHUFFLE(3, 2, 3, 2) : _MM_SHUFFLE(1, 0, 1, 0);
    _mm_storeu_ps(&out.uvs[v].x, _mm_shuffle_ps(four[0], four[1], kPair));
    _mm_storeu_ps(&out.uvs[v + 2].x, _mm_shuffle_ps(four[2], four[3], kPair));
    if constexpr (Stride == 40) {
        _mm_storeu_ps(&out.uvs2[v].x, _mm_shuffle_ps(four[0], four[1], _MM_SHUFFLE(3, 2, 3, 2)));
        _mm_storeu_ps(&out.uvs2[v + 2].x, _mm_shuffle_ps(four[2], four[3], _MM_SHUFFLE(3, 2, 3, 2)));
    }
}

// DecodeVertices<Stride> for records with UV pairs, with the same bounds: four records a step,
// taken into two running bounds, and the largest exponent field of the values
// kept, all its bits set when one of them is not finite.
template <size_t Stride>
__attribute__((target("avx2"))) bool DecodeVerticesAvx2(const uint8_t *p, size_t count, const VertexRun out,
                                                        D3DXVECTOR3 *bounds) {
    static_assert((Stride == 32 || Stride == 40) && kBoundsRun % 4 == 0);
    __m256i exponents = _mm256_setzero_si256();
    __m128i exponents2 = _mm_setzero_si128();
    for (size_t first = 0; first < count; first += kBoundsRun, bounds += 2) {
        __m128 lo[2], hi[2];
        lo[0] = lo[1] = hi[0] = hi[1] = _mm_loadu_ps(reinterpret_cast<const float *>(p));
        size_t v = first;
        const size_t stop = std::min(count, first + kBoundsRun);
        for (; v + 4 <= stop; v += 4, p += 4 * Stride)
            DecodeFourAvx2<Stride>(p, v, out, lo[0], hi[0], lo[1], hi[1], exponents, exponents2);
        for (; v < stop; ++v, p += Stride)
            DecodeOneAvx2<Stride>(p, v, out, lo[0], hi[0], exponents, exponents2);
        StoreBounds(_mm_min_ps(lo[0], lo[1]), _mm_max_ps(hi[0], hi[1]), bounds);
    }
    const __m256i exponent = _mm256_set1_epi32(0x7F800000);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(exponents, exponent)) != 0 ||
           _mm_movemask_epi8(_mm_cmpeq_epi32(exponents2, _mm256_castsi256_si128(exponent))) != 0;
}
#endif

} // namespace

bool DecodeVertexRun(const uint8_t *p, size_t count, size_t stride, const VertexRun &out, D3DXVECTOR3 *bounds,
                     bool avx2) {
#if defined(__x86_64__)
    if (avx2 && stride != 24)
        return stride == 32 ? DecodeVerticesAvx2<32>(p, count, out, bounds)
                            : DecodeVerticesAvx2<40>(p, count, out, bounds);
#else
    (void)avx2;
#endif
    return stride == 24   ? DecodeVertices<24>(p, count, out, bounds)
           : stride == 32 ? DecodeVertices<32>(p, count, out, bounds)
                          : DecodeVertices<40>(p, count, out, bounds);
}
#endif

#if defined(__x86_64__)
__attribute__((target("avx2"))) void CheckWeightsAvx2(const uint8_t *p, size_t k, uint8_t *buffer,
                                                      DWORD vertices, size_t &i, uint32_t &bad) {
    CheckWeightBlocksAvx2(p, k, buffer, vertices, i, bad);
}
#endif

// Copies the `count` weight records at `p` to `out` as they are (a little-endian u32 vertex and
// f32 weight each), checking them in the same pass: true when one of them names a vertex at or
// past `vertices` or holds a weight that is not finite.
bool CopyCheckedWeights(uint8_t *out, const uint8_t *p, size_t count, DWORD vertices) {
    if (vertices == 0)
        return count != 0;
    uint32_t bad = 0;
    size_t i = 0;
#if defined(__x86_64__)
    if (HasAvx2())
        CheckWeightsAvx2(p, count, out, vertices, i, bad);
#endif
#if defined(__SSE2__)
    // Four records at a time, their vertices gathered in one vector and their weights in
    // another: the vertices compared unsigned (through the sign flip) with the last vertex, the
    // weights tested for all exponent bits set. With four or more left, the last of them are
    // taken, as in the wider pass, in one more block that ends with them.
    if (count - i >= 4) {
        const __m128i sign = _mm_set1_epi32(static_cast<int>(0x80000000u));
        const __m128i last = _mm_set1_epi32(static_cast<int>((vertices - 1) ^ 0x80000000u));
        const __m128i exponent = _mm_set1_epi32(0x7F800000);
        __m128i flags = _mm_setzero_si128();
        for (size_t at = i;; at = std::min(at + 4, count - 4)) {
            const __m128 a = _mm_loadu_ps(reinterpret_cast<const float *>(p + 8 * at));
            const __m128 b = _mm_loadu_ps(reinterpret_cast<const float *>(p + 8 * at + 16));
            _mm_storeu_ps(reinterpret_cast<float *>(out + 8 * at), a);
            _mm_storeu_ps(reinterpret_cast<float *>(out + 8 * at + 16), b);
            const __m128i vertex = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i weight = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
            flags = _mm_or_si128(flags, _mm_cmpgt_epi32(_mm_xor_si128(vertex, sign), last));
            flags = _mm_or_si128(flags, _mm_cmpeq_epi32(_mm_and_si128(weight, exponent), exponent));
            if (at + 4 == count)
                break;
        }
        i = count;
        bad |= static_cast<uint32_t>(_mm_movemask_epi8(flags));
    }
#endif
    for (; i < count; ++i) {
        std::memcpy(out + 8 * i, p + 8 * i, 8);
        bad |= static_cast<uint32_t>(LoadU32(p + 8 * i) >= vertices) |
               static_cast<uint32_t>((LoadU32(p + 8 * i + 4) & 0x7F800000u) == 0x7F800000u);
    }
    return bad != 0;
}

#if defined(__x86_64__)
namespace {

// The corner pass below sixteen corners a load: the pass goes on from where this one stops
// (`i`) with the running `smallest` and `largest`.
__attribute__((target("avx2"))) void CornerPassAvx2(const uint8_t *p, size_t count, uint8_t *copy, size_t &i,
                                                    WORD &smallest, WORD &largest) {
    // Two running bounds, and the corners a pass of 32 at a time; the counts in locals, which
    // the stored corners cannot touch.
    __m256i low[2], high[2];
    low[0] = low[1] = _mm256_set1_epi16(static_cast<short>(0xFFFF));
    high[0] = high[1] = _mm256_setzero_si256();
    size_t at = i;
    for (; at + 32 <= count; at += 32)
        for (int j = 0; j < 2; ++j) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 2 * at + 32 * j));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(copy + 2 * at + 32 * j), x);
            low[j] = _mm256_min_epu16(low[j], x);
            high[j] = _mm256_max_epu16(high[j], x);
        }
    for (; at + 16 <= count; at += 16) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 2 * at));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(copy + 2 * at), x);
        low[0] = _mm256_min_epu16(low[0], x);
        high[0] = _mm256_max_epu16(high[0], x);
    }
    i = at;
    alignas(32) uint16_t lanes[2][16];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes[0]), _mm256_min_epu16(low[0], low[1]));
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes[1]), _mm256_max_epu16(high[0], high[1]));
    WORD least = smallest, most = largest;
    for (int lane = 0; lane < 16; ++lane) {
        least = std::min(least, lanes[0][lane]);
        most = std::max(most, lanes[1][lane]);
    }
    smallest = least;
    largest = most;
}

} // namespace
#endif

// The smallest and the largest of the `count` corners at `p` (0xFFFF and 0 when there are none),
// the corners copied to `copy` on the way.
void CornerRange(const uint8_t *p, size_t count, uint8_t *copy, WORD &smallest, WORD &largest) {
    smallest = 0xFFFF;
    largest = 0;
    size_t i = 0;
#if defined(__x86_64__)
    if (HasAvx2())
        CornerPassAvx2(p, count, copy, i, smallest, largest);
#endif
#if defined(__SSE2__)
    // Eight corners a load, compared signed after flipping their top bit, which orders them as
    // unsigned.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    __m128i low = _mm_set1_epi16(0x7FFF), high = _mm_set1_epi16(static_cast<short>(0x8000));
    for (; i + 8 <= count; i += 8) {
        const __m128i corners = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(copy + 2 * i), corners);
        const __m128i x = _mm_xor_si128(corners, flip);
        low = _mm_min_epi16(low, x);
        high = _mm_max_epi16(high, x);
    }
    alignas(16) uint16_t lanes[2][8];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes[0]), _mm_xor_si128(low, flip));
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes[1]), _mm_xor_si128(high, flip));
    for (int lane = 0; lane < 8; ++lane) {
        smallest = std::min(smallest, lanes[0][lane]);
        largest = std::max(largest, lanes[1][lane]);
    }
#endif
    for (; i < count; ++i) {
        const WORD c = LoadU16(p + 2 * i);
        std::memcpy(copy + 2 * i, p + 2 * i, 2);
        smallest = std::min(smallest, c);
        largest = std::max(largest, c);
    }
}

#if defined(__x86_64__)
namespace {

// True when `want` (a corner in each lane) is one of the sixteen corners from corner `at`.
__attribute__((target("avx2"), always_inline)) inline bool BlockNamesAvx2(const uint8_t *corners, size_t at,
                                                                          __m256i want) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(corners + 2 * at));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi16(x, want)) != 0;
}

// NamesVertex on blocks of sixteen corners, the last block ending with the corners; for at
// least sixteen corners.
__attribute__((target("avx2"))) bool NamesVertexAvx2(const uint8_t *corners, size_t count, WORD vertex,
                                                     size_t from) {
    const __m256i want = _mm256_set1_epi16(static_cast<short>(vertex));
    const size_t last = count - 16;
    size_t up = from, down = from;
    for (; up < count && down >= 16; up += 16, down -= 16)
        if (BlockNamesAvx2(corners, std::min(up, last), want) || BlockNamesAvx2(corners, down - 16, want))
            return true;
    for (; up < count; up += 16)
        if (BlockNamesAvx2(corners, std::min(up, last), want))
            return true;
    for (; down >= 16; down -= 16)
        if (BlockNamesAvx2(corners, down - 16, want))
            return true;
    return down != 0 && BlockNamesAvx2(corners, 0, want);
}

} // namespace
#endif

// True when `vertex` is one of the `count` 16-bit corners at `corners`, looked for outwards from
// the corner `from` (at most `count`): where the vertices of a mesh are listed in about the
// order its faces name them, a vertex is named near the corner that far through the corners.
bool NamesVertex(const uint8_t *corners, size_t count, WORD vertex, size_t from) {
#if defined(__x86_64__)
    if (HasAvx2() && count >= 16)
        return NamesVertexAvx2(corners, count, vertex, from);
#endif
    size_t up = from, down = from;
    while (up < count || down > 0) {
        if (up < count && LoadU16(corners + 2 * up++) == vertex)
            return true;
        if (down > 0 && LoadU16(corners + 2 * --down) == vertex)
            return true;
    }
    return false;
}

} // namespace cha
