// What the parts of the .cha reader share (ChaFileReader.cpp the file and its meshes,
// ChaSkinReader.cpp the skins, ChaKernels.cpp the passes over runs of records): the record sizes
// of the file's layout, the finite-number checks, and the passes' declarations.
#pragma once

#include "ChaBounds.h"
#include "CSR_MeshData.h"
#include "ModelFileReader.h"
#include "model_layout/ModelFileLayout.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace cha {

namespace ml = modellayout;

// Loop counters of the format are 16 bits wide: larger counts cannot come from a sound file.
inline constexpr DWORD kMaxCount16 = 0xFFFF;

inline constexpr uint64_t kCameraBytes = ml::RecordBytes<ml::ChaCamera>();
inline constexpr uint64_t kLightBytes = ml::RecordBytes<ml::ChaLight>();
// name count, the record, sub-material count
inline constexpr uint64_t kMinMaterialBytes = 4 + ml::RecordBytes<ml::ChaMaterial>() + 4;
inline constexpr uint64_t kObjectBytes = ml::RecordBytes<ml::ChaObject>();
inline constexpr uint64_t kFaceBytes = ml::RecordBytes<ml::ChaFace>();
inline constexpr uint64_t kMinGroupBytes = ml::RecordBytes<ml::ChaGroup>();
// A bone without children or weights.
inline constexpr uint64_t kMinBoneBytes = ml::RecordBytes<ml::ChaBone>();
inline constexpr size_t kBoneParentAt = ml::OffsetOf<&ml::ChaBone::parent>();
inline constexpr size_t kBoneChildCountAt = ml::OffsetOf<&ml::ChaBone::childCount>();
inline constexpr size_t kBoneBindAt = ml::OffsetOf<&ml::ChaBone::bind>();
inline constexpr size_t kBoneInverseBindAt = ml::OffsetOf<&ml::ChaBone::inverseBind>();
inline constexpr size_t kChildBytes = 4;
inline constexpr size_t kWeightBytes = ml::RecordBytes<ml::ChaWeight>();
// The bone passes read the weight count first, the bind values as the 76 bytes that end the
// record, and weights as 8-byte pairs of a vertex and a weight.
static_assert(ml::OffsetOf<&ml::ChaBone::weightCount>() == 0 && kBoneInverseBindAt == kBoneBindAt + 12 &&
              kMinBoneBytes == kBoneInverseBindAt + 64 && kWeightBytes == 8 &&
              ml::OffsetOf<&ml::ChaWeight::weight>() == 4);
// The vertex passes are written for records of 24, 32 and 40 bytes, the position first, then
// the normal, then the UV pairs.
static_assert(ml::ChaVertexBytes(false, false) == 24 && ml::ChaVertexBytes(true, false) == 32 &&
              ml::ChaVertexBytes(true, true) == 40 && ml::OffsetOf<&ml::ChaVertex::normal>() == 12);


// Coordinates, directions, bone matrices and weights must be finite numbers: an infinity or a
// NaN would spread through every bound, pose and draw computed from them. The Finite functions
// decode the next field of a record at `p` and step past it.
inline bool NotFinite(ModelFileReader *reader, const wchar_t *what) {
    reader->Error = std::wstring(L"a value that is not a finite number (") + what + L")";
    return false;
}

inline bool Finite(ModelFileReader *reader, const uint8_t *&p, FLOAT &out, const wchar_t *what) {
    out = LoadF32(p);
    p += 4;
    return std::isfinite(out) || NotFinite(reader, what);
}

inline bool Finite(ModelFileReader *reader, const uint8_t *&p, D3DXVECTOR3 &out, const wchar_t *what) {
    return Finite(reader, p, out.x, what) && Finite(reader, p, out.y, what) && Finite(reader, p, out.z, what);
}

// The decoded value `in` into `out`, when finite.
inline bool Finite(ModelFileReader *reader, float in, FLOAT &out, const wchar_t *what) {
    out = in;
    return std::isfinite(in) || NotFinite(reader, what);
}

inline bool Finite(ModelFileReader *reader, const ml::Vec3 &in, D3DXVECTOR3 &out, const wchar_t *what) {
    return Finite(reader, in.x, out.x, what) && Finite(reader, in.y, out.y, what) &&
           Finite(reader, in.z, out.z, what);
}


#if !defined(__SSE2__)
// True when one of the `count` 32-bit floats at `p` is an infinity or a NaN (all exponent
// bits set).
bool AnyNotFinite(const uint8_t *p, size_t count);
#endif
// AnyNotFinite of the 19 values of a bone record after its counts: the bind position and the
// inverse bind matrix.
bool BoneNotFinite(const uint8_t *p);

#if defined(__SSE2__)
// Where the vertex records of a run are decoded to: the run's entries of the object's arrays
// (null for a set the records do not hold). The 16-byte store of the run's last position or
// normal runs over into the room after it.
struct VertexRun {
    D3DXVECTOR3 *positions;
    D3DXVECTOR3 *normals;
    D3DXVECTOR2 *uvs;
    D3DXVECTOR2 *uvs2;
};

// Decodes the `count` vertex records of `stride` bytes (24, 32 or 40) at `p` (at most a run, at
// least one) into `out`, each record read once, and gives the low and the high bound of the
// positions of each kBoundsRun of them at `bounds`: true when one value in them is an infinity or
// a NaN. `avx2`: the processor has AVX2 (HasAvx2), whose passes take the records with UV pairs.
bool DecodeVertexRun(const uint8_t *p, size_t count, size_t stride, const VertexRun &out, D3DXVECTOR3 *bounds,
                     bool avx2);
#endif

#if defined(__x86_64__)
// True when `highest`, the largest of each lane of the WeightFields of weight records, holds a vertex at or
// past `vertices` or an exponent with all its bits set.
__attribute__((target("avx2"), always_inline)) inline uint32_t WeightFieldsBad(__m256i highest,
                                                                               DWORD vertices) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(vertices));
    const __m256i limit = _mm256_blend_epi32(v, _mm256_set1_epi32(0x7F800000), 0b10101010);
    return static_cast<uint32_t>(!_mm256_testz_si256(
        _mm256_cmpeq_epi32(_mm256_max_epu32(highest, limit), highest), _mm256_set1_epi32(-1)));
}

// The 32-bit lanes a weight record's check keeps the largest of: its vertex whole and its weight's
// exponent field.
__attribute__((target("avx2"), always_inline)) inline __m256i WeightFields(__m256i records) {
    return _mm256_and_si256(
        records, _mm256_setr_epi32(-1, 0x7F800000, -1, 0x7F800000, -1, 0x7F800000, -1, 0x7F800000));
}

// Copies the `k` (eight or more) weight records at `p` to `buffer` eight at a time, the last
// block of eight ending with them (the records it takes again are copied again alike), and
// takes their WeightFields into `highest`.
__attribute__((target("avx2"), always_inline)) inline void
CopyWeightBlocksAvx2(const uint8_t *p, size_t k, uint8_t *buffer, __m256i &highest) {
    for (size_t at = 0;; at = std::min(at + 8, k - 8)) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 8 * at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 8 * at + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(buffer + 8 * at), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(buffer + 8 * at + 32), b);
        highest = _mm256_max_epu32(highest, _mm256_max_epu32(WeightFields(a), WeightFields(b)));
        if (at + 8 == k)
            break;
    }
}

// The check and copy of CopyCheckedWeights eight records at a time, from record `i` of the `k`
// at `p` into `buffer`, setting `bad` when one of them is bad. With eight or more left, the last
// of them are taken in one more block of eight that ends with them: the records it takes again
// are copied and checked again alike. `i` ends at `k` then.
__attribute__((target("avx2"), always_inline)) inline void
CheckWeightBlocksAvx2(const uint8_t *p, size_t k, uint8_t *buffer, DWORD vertices, size_t &i, uint32_t &bad) {
    if (k - i < 8)
        return;
    __m256i highest = _mm256_setzero_si256();
    CopyWeightBlocksAvx2(p + 8 * i, k - i, buffer + 8 * i, highest);
    i = k;
    bad |= WeightFieldsBad(highest, vertices);
}

// CheckWeightBlocksAvx2 as a call, for a caller not compiled for AVX2.
void CheckWeightsAvx2(const uint8_t *p, size_t k, uint8_t *buffer, DWORD vertices, size_t &i, uint32_t &bad);
#endif

// Copies the `count` weight records at `p` to `out` as they are (a little-endian u32 vertex and
// f32 weight each), checking them in the same pass: true when one of them names a vertex at or
// past `vertices` or holds a weight that is not finite.
bool CopyCheckedWeights(uint8_t *out, const uint8_t *p, size_t count, DWORD vertices);

// The smallest and the largest of the `count` corners at `p` (0xFFFF and 0 when there are none),
// the corners copied to `copy` on the way.
void CornerRange(const uint8_t *p, size_t count, uint8_t *copy, WORD &smallest, WORD &largest);

// True when `vertex` is one of the `count` 16-bit corners at `corners`, looked for outwards from
// the corner `from` (at most `count`): where the vertices of a mesh are listed in about the
// order its faces name them, a vertex is named near the corner that far through the corners.
bool NamesVertex(const uint8_t *corners, size_t count, WORD vertex, size_t from);

// ReadChaSkin, taking the inverse of a bind matrix from the bone at the same index of `before`,
// when given, when the two matrices are equal (`before` the skin of another object as read).
int ReadObjectSkin(CSR_MeshData *mesh, ModelFileReader *reader, size_t object, const CSR_Skin *before);

} // namespace cha
