// The .cha mesh reader: cameras, lights, materials, then mesh objects with faces and skin.
#include "ChaBounds.h"
#include "CSR_MeshData.h"
#include "ModelFileReader.h"
#include "ModelRecords.h"
#include "model_layout/ModelFileLayout.h"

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
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

namespace {

using namespace cha;
namespace ml = modellayout;

// Loop counters of the format are 16 bits wide: larger counts cannot come from a sound file.
constexpr DWORD kMaxCount16 = 0xFFFF;

constexpr uint64_t kCameraBytes = ml::RecordBytes<ml::ChaCamera>();
constexpr uint64_t kLightBytes = ml::RecordBytes<ml::ChaLight>();
// name count, the record, sub-material count
constexpr uint64_t kMinMaterialBytes = 4 + ml::RecordBytes<ml::ChaMaterial>() + 4;
constexpr uint64_t kObjectBytes = ml::RecordBytes<ml::ChaObject>();
constexpr uint64_t kFaceBytes = ml::RecordBytes<ml::ChaFace>();
constexpr uint64_t kMinGroupBytes = ml::RecordBytes<ml::ChaGroup>();
// A bone without children or weights.
constexpr uint64_t kMinBoneBytes = ml::RecordBytes<ml::ChaBone>();
constexpr size_t kBoneParentAt = ml::OffsetOf<&ml::ChaBone::parent>();
constexpr size_t kBoneChildCountAt = ml::OffsetOf<&ml::ChaBone::childCount>();
constexpr size_t kBoneBindAt = ml::OffsetOf<&ml::ChaBone::bind>();
constexpr size_t kBoneInverseBindAt = ml::OffsetOf<&ml::ChaBone::inverseBind>();
constexpr size_t kChildBytes = 4;
constexpr size_t kWeightBytes = ml::RecordBytes<ml::ChaWeight>();
// The bone passes read the weight count first, the bind values as the 76 bytes that end the
// record, and weights as 8-byte pairs of a vertex and a weight.
static_assert(ml::OffsetOf<&ml::ChaBone::weightCount>() == 0 && kBoneInverseBindAt == kBoneBindAt + 12 &&
              kMinBoneBytes == kBoneInverseBindAt + 64 && kWeightBytes == 8 &&
              ml::OffsetOf<&ml::ChaWeight::weight>() == 4);
// The vertex passes are written for records of 24, 32 and 40 bytes, the position first, then
// the normal, then the UV pairs.
static_assert(ml::ChaVertexBytes(false, false) == 24 && ml::ChaVertexBytes(true, false) == 32 &&
              ml::ChaVertexBytes(true, true) == 40 && ml::OffsetOf<&ml::ChaVertex::normal>() == 12);

const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// Coordinates, directions, bone matrices and weights must be finite numbers: an infinity or a
// NaN would spread through every bound, pose and draw computed from them. The Finite functions
// decode the next field of a record at `p` and step past it.
bool NotFinite(ModelFileReader *reader, const wchar_t *what) {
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
// Where the vertex records of a run are decoded to: the run's entries of the object's arrays
// (null for a set the records do not hold). The 16-byte store of the run's last position or
// normal runs over into the room after it.
struct VertexRun {
    D3DXVECTOR3 *positions;
    D3DXVECTOR3 *normals;
    D3DXVECTOR2 *uvs;
    D3DXVECTOR2 *uvs2;
};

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

// DecodeVertices<Stride> for records with UV pairs, with the same bounds: four records a step,
// each taken into one of four running bounds, and the largest exponent field of the values
// kept, all its bits set when one of them is not finite.
template <size_t Stride>
__attribute__((target("avx2"))) bool DecodeVerticesAvx2(const uint8_t *p, size_t count, const VertexRun out,
                                                        D3DXVECTOR3 *bounds) {
    static_assert((Stride == 32 || Stride == 40) && kBoundsRun % 4 == 0);
    __m256i exponents = _mm256_setzero_si256();
    __m128i exponents2 = _mm_setzero_si128();
    for (size_t first = 0; first < count; first += kBoundsRun, bounds += 2) {
        __m128 lo[4], hi[4];
        lo[0] = lo[1] = lo[2] = lo[3] = hi[0] = hi[1] = hi[2] = hi[3] =
            _mm_loadu_ps(reinterpret_cast<const float *>(p));
        size_t v = first;
        const size_t stop = std::min(count, first + kBoundsRun);
        for (; v + 4 <= stop; v += 4, p += 4 * Stride)
            for (int j = 0; j < 4; ++j)
                DecodeOneAvx2<Stride>(p + j * Stride, v + j, out, lo[j], hi[j], exponents, exponents2);
        for (; v < stop; ++v, p += Stride)
            DecodeOneAvx2<Stride>(p, v, out, lo[0], hi[0], exponents, exponents2);
        StoreBounds(_mm_min_ps(_mm_min_ps(lo[0], lo[1]), _mm_min_ps(lo[2], lo[3])),
                    _mm_max_ps(_mm_max_ps(hi[0], hi[1]), _mm_max_ps(hi[2], hi[3])), bounds);
    }
    const __m256i exponent = _mm256_set1_epi32(0x7F800000);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(exponents, exponent)) != 0 ||
           _mm_movemask_epi8(_mm_cmpeq_epi32(exponents2, _mm256_castsi256_si128(exponent))) != 0;
}
#endif
#endif

template <size_t Offset> struct VectorAt {
    D3DXVECTOR3 operator()(const uint8_t *p) const { return LoadVector(p + Offset); }
};
template <size_t Offset> struct PairAt {
    D3DXVECTOR2 operator()(const uint8_t *p) const {
        return D3DXVECTOR2(LoadF32(p + Offset), LoadF32(p + Offset + 4));
    }
};
#if defined(__x86_64__)
// The check and copy of CopyCheckedWeights eight records at a time, from record `i` of the `k`
// at `p` into `buffer`, setting `bad` when one of them is bad. With eight or more left, the last
// of them are taken in one more block of eight that ends with them: the records it takes again
// are copied and checked again alike. `i` ends at `k` then.
__attribute__((target("avx2"), always_inline)) inline void
CheckWeightBlocksAvx2(const uint8_t *p, size_t k, uint8_t *buffer, DWORD vertices, size_t &i, uint32_t &bad) {
    if (k - i < 8)
        return;
    const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i last = _mm256_set1_epi32(static_cast<int>((vertices - 1) ^ 0x80000000u));
    const __m256i exponent = _mm256_set1_epi32(0x7F800000);
    __m256i flags = _mm256_setzero_si256();
    for (size_t at = i;; at = std::min(at + 8, k - 8)) {
        const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float *>(p + 8 * at));
        const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float *>(p + 8 * at + 32));
        _mm256_storeu_ps(reinterpret_cast<float *>(buffer + 8 * at), a);
        _mm256_storeu_ps(reinterpret_cast<float *>(buffer + 8 * at + 32), b);
        const __m256i vertex = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m256i weight = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        flags = _mm256_or_si256(flags, _mm256_cmpgt_epi32(_mm256_xor_si256(vertex, sign), last));
        flags = _mm256_or_si256(flags, _mm256_cmpeq_epi32(_mm256_and_si256(weight, exponent), exponent));
        if (at + 8 == k)
            break;
    }
    i = k;
    bad |= static_cast<uint32_t>(!_mm256_testz_si256(flags, flags));
}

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

// The weight records of the skin being read, with their spare pairs, gathered in a buffer that
// the thread keeps from one skin to the next, so that the skin's array is made once, at its
// size, when the skin is read (or its read stops), without a look ahead at its bones.
class SkinWeightScratch {
public:
    explicit SkinWeightScratch(SharedArray<SkinWeight>::Elements weights) : weights_(weights) {}
    SkinWeightScratch(const SkinWeightScratch &) = delete;
    SkinWeightScratch &operator=(const SkinWeightScratch &) = delete;
    ~SkinWeightScratch() {
        static_assert(sizeof(SkinWeight) == 8 && offsetof(SkinWeight, Weight) == 4 &&
                      std::is_trivial_v<SkinWeight> && std::endian::native == std::endian::little);
        if (used_ == 0) {
            weights_.clear();
        } else {
            // The buffer's bytes are SkinWeight records (made there as the buffer was).
            const SkinWeight *first = std::launder(reinterpret_cast<const SkinWeight *>(Buffer().get()));
            weights_.assign(first, first + used_ / 8);
        }
        if (Capacity() > kKeptBytes) {
            Buffer().reset();
            Capacity() = 0;
        }
    }
    // Records taken so far.
    size_t Count() const { return used_ / 8; }
    // Room for `count` more records.
    uint8_t *Room(size_t count) {
        const size_t bytes = 8 * count;
        if (bytes > Capacity() - used_) {
            const size_t capacity = std::max({2 * Capacity(), used_ + bytes, size_t{4096}});
            std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity]);
            if (used_ != 0)
                std::memcpy(bigger.get(), Buffer().get(), used_);
            Buffer() = std::move(bigger);
            Capacity() = capacity;
        }
        return Buffer().get() + used_;
    }
    // Takes the `count` records just written to Room.
    void Take(size_t count) { used_ += 8 * count; }

private:
    // A larger buffer goes once its skin is read.
    static constexpr size_t kKeptBytes = size_t{8} << 20;
    static std::unique_ptr<uint8_t[]> &Buffer() {
        static thread_local std::unique_ptr<uint8_t[]> buffer;
        return buffer;
    }
    static size_t &Capacity() {
        static thread_local size_t capacity = 0;
        return capacity;
    }

    SharedArray<SkinWeight>::Elements weights_;
    size_t used_ = 0;
};

bool ReadString(ModelFileReader *reader, CString &out) {
    std::wstring text;
    if (!ReadHeaderString(reader, &text))
        return false;
    out = CString(std::move(text)); // taken over, not copied
    return true;
}

// What a skin's read notes of its bones besides the skin: for each bone, the bone whose child
// list names it (kUnlisted while none does), and the bones whose bind matrices are still to be
// inverted. Most skeletons have few enough bones for both to stay on the stack.
constexpr DWORD kUnlisted = 0xFFFFFFFF;

class BoneScratch {
public:
    explicit BoneScratch(DWORD bones) {
        if (bones > kLocalBones) {
            heap_.assign(2 * size_t{bones}, kUnlisted);
            lister_ = heap_.data();
            invert_ = lister_ + bones;
        } else {
            std::fill_n(local_, bones, kUnlisted);
        }
    }
    BoneScratch(const BoneScratch &) = delete;
    BoneScratch &operator=(const BoneScratch &) = delete;

    // Back to as made, for a read of the same bones again.
    void Reset(DWORD bones) {
        std::fill_n(lister_, bones, kUnlisted);
        invertCount_ = 0;
    }
    DWORD *Lister() { return lister_; }
    void Invert(DWORD bone) { invert_[invertCount_++] = bone; }
    DWORD *ToInvert() { return invert_; }
    const DWORD *ToInvert() const { return invert_; }
    void SetInvertCount(size_t count) { invertCount_ = count; }
    size_t InvertCount() const { return invertCount_; }
    // Room for where each of the `bones` bones' records starts.
    const uint8_t **Records(DWORD bones) {
        if (bones <= kLocalBones)
            return localRecords_;
        heapRecords_.resize(bones);
        return heapRecords_.data();
    }

private:
    static constexpr DWORD kLocalBones = 256;
    DWORD local_[2 * kLocalBones];
    std::vector<DWORD> heap_;
    const uint8_t *localRecords_[kLocalBones];
    std::vector<const uint8_t *> heapRecords_;
    DWORD *lister_ = local_;
    DWORD *invert_ = local_ + kLocalBones;
    size_t invertCount_ = 0;
};

// The bones of a skin of `boneCount` bones, read into `skin` (emptied, its arrays reserved) over
// `vertexCount` vertices: false, with the bones read so far, when the file refuses them.
bool ReadBones(CSR_Skin &skin, ModelFileReader *reader, DWORD boneCount, DWORD vertexCount,
               const CSR_Skin *before, BoneScratch &scratch);
#if defined(__SSE2__)
// ReadBones for the usual skin, from the `size` bytes left in the file at `data`: false, taking
// nothing, when a bone is in any way not as a sound file has it, so that ReadBones reads it
// again to find and tell the first fault. Otherwise `used` holds the bytes its bones take, and
// `last` those the last bone's weights take.
bool ReadUsualBones(CSR_Skin &skin, const uint8_t *data, size_t size, DWORD boneCount, DWORD vertexCount,
                    const CSR_Skin *before, BoneScratch &scratch, size_t &used, size_t &last);
#endif
// Sets the BoneMatrix of each bone the read of `skin` left to invert to the inverse of its bind
// matrix (identity when it has none).
void InvertBindMatrices(CSR_Skin &skin, const BoneScratch &scratch);

// ReadChaFaces, noting in `extremes`, when given, which groups name the object's extremes.
int ReadObjectFaces(CSR_MeshData *mesh, ModelFileReader *reader, size_t object, ObjectExtremes *extremes);
// ReadChaSkin, taking the inverse of a bind matrix from the bone at the same index of `before`,
// when given, when the two matrices are equal (`before` the skin of another object as read).
int ReadObjectSkin(CSR_MeshData *mesh, ModelFileReader *reader, size_t object, const CSR_Skin *before);

#if defined(__x86_64__)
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

// Reads `count` faces of 16-bit corners, each of which must name one of `vertexCount` vertices.
// With `extremes`, `named` tells whether the corners name every vertex in it.
bool ReadFaces(ModelFileReader *reader, DWORD count, DWORD vertexCount, SharedArray<MeshFace> &array,
               const Extremes *extremes = nullptr, bool *named = nullptr) {
    if (named)
        *named = false;
    if (!reader->Fits(count, kFaceBytes))
        return false;
    const uint8_t *p = reader->Take(static_cast<size_t>(count) * kFaceBytes);
    if (!p)
        return false;
    // The usual file names only vertices it has: the records are copied into the group's array
    // a run at a time, by a pass that finds the run's smallest and largest corner; the corners
    // are checked one by one only when one is out of range.
    static_assert(sizeof(MeshFace) == kFaceBytes && std::is_trivial_v<MeshFace> &&
                  std::endian::native == std::endian::little);
    array.reserve(count);
    auto faces = array.Edit();
    constexpr size_t kRun = 1024;
    size_t at = 0;
    for (; at < count; at += kRun) {
        const size_t k = std::min<size_t>(kRun, count - at);
        WORD smallest, largest;
        uint8_t *records = reinterpret_cast<uint8_t *>(faces.AppendUninitialized(k));
        CornerRange(p + at * kFaceBytes, k * 3, records, smallest, largest);
        if (largest >= vertexCount)
            break;
    }
    if (at >= count) {
        // Each extreme vertex looked for in the corners, from about where it would be named.
        if (named && extremes) {
            const size_t corners = 3 * size_t{count};
            bool all = true;
            for (int side = 0; side < 2 && all; ++side)
                for (int axis = 0; axis < 3 && all; ++axis) {
                    const DWORD vertex = side == 0 ? extremes->low[axis] : extremes->high[axis];
                    const size_t from = static_cast<size_t>(uint64_t{vertex} * corners / vertexCount);
                    all = NamesVertex(p, corners, static_cast<WORD>(vertex), std::min(from, corners));
                }
            *named = all;
        }
        return true;
    }
    faces.clear();
    faces.resize(count);
    for (MeshFace &f : faces) {
        for (WORD &corner : f.Corners) {
            const WORD c = LoadU16(p);
            p += 2;
            if (c >= vertexCount)
                return false;
            corner = c;
        }
    }
    return true;
}

void Recentre(CSR_MeshObject &object) {
    const D3DXVECTOR3 c = object.BoundsCentre;
    object.NodePosition -= c;
    object.BoundsMax -= c;
    object.BoundsMin -= c;
    for (D3DXVECTOR3 &p : object.Positions.Edit())
        p -= c;
    object.BoundsCentre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

} // namespace

int ReadChaFile(CSR_MeshData *mesh, ModelFileReader *reader, const std::wstring &path) {
    if (!mesh || !reader || !reader->Open(path))
        return 0;
    int result = ReadChaContents(mesh, reader);
    reader->Close();
    return result;
}

int ReadChaContents(CSR_MeshData *mesh, ModelFileReader *reader) {
    if (!ReadHeaderMatching(reader, "KERV CHA File"))
        return 0;
    if (!ReadChaCameras(mesh, reader) || !ReadChaLights(mesh, reader) || !ReadChaMaterials(mesh, reader))
        return 0;
    return ReadChaObjects(mesh, reader);
}

int ReadChaCameras(CSR_MeshData *mesh, ModelFileReader *reader) {
    DWORD count;
    if (!reader->ReadU32(count) || !reader->Fits(count, kCameraBytes))
        return 0;
    const uint8_t *p = reader->Take(static_cast<size_t>(count) * kCameraBytes);
    if (!p)
        return 0;
    std::vector<CSR_Camera> cameras(count);
    for (CSR_Camera &c : cameras) {
        const auto r = ml::Decode<ml::ChaCamera>(p);
        p += kCameraBytes;
        if (!Finite(reader, r.fov, c.Fov, L"camera") || !Finite(reader, r.up, c.Up, L"camera") ||
            !Finite(reader, r.eye, c.Eye, L"camera") || !Finite(reader, r.target, c.Target, L"camera"))
            return 0;
        c.Near = 10.0f;
        c.Far = 500.0f;
    }
    mesh->Cameras = std::move(cameras);
    mesh->CameraCount = count;
    return 1;
}

int ReadChaLights(CSR_MeshData *mesh, ModelFileReader *reader) {
    DWORD count;
    if (!reader->ReadU32(count) || !reader->Fits(count, kLightBytes))
        return 0;
    const uint8_t *p = reader->Take(static_cast<size_t>(count) * kLightBytes);
    if (!p)
        return 0;
    std::vector<CSR_Light> lights(count);
    for (CSR_Light &l : lights) {
        const auto r = ml::Decode<ml::ChaLight>(p);
        p += kLightBytes;
        l.Type = r.type;
        if (!Finite(reader, r.position, l.Position, L"light") || !Finite(reader, r.target, l.Target, L"light"))
            return 0;
        l.Red = static_cast<WORD>(r.colour & 0xFF);
        l.Green = static_cast<WORD>((r.colour >> 8) & 0xFF);
        l.Blue = static_cast<WORD>((r.colour >> 16) & 0xFF);
        if (!Finite(reader, r.intensity, l.Intensity, L"light") || !Finite(reader, r.hotspot, l.Hotspot, L"light") ||
            !Finite(reader, r.falloff, l.Falloff, L"light"))
            return 0;
    }
    mesh->Lights = std::move(lights);
    mesh->LightCount = count;
    return 1;
}

int ReadChaMaterials(CSR_MeshData *mesh, ModelFileReader *reader) {
    DWORD count;
    if (!reader->ReadU32(count) || count == 0 || count > kMaxCount16 ||
        !reader->Fits(count, kMinMaterialBytes))
        return 0;
    for (DWORD i = 0; i < count; ++i) {
        auto material = std::make_unique<CSR_Material>();
        CSR_Material &m = *material;
        if (!ReadString(reader, m.Name))
            return 0;
        const uint8_t *p = reader->Take(ml::RecordBytes<ml::ChaMaterial>());
        if (!p)
            return 0;
        const auto r = ml::Decode<ml::ChaMaterial>(p);
        m.Ambient = UnpackColour(r.ambient);
        m.Diffuse = UnpackColour(r.diffuse);
        m.Specular = UnpackColour(r.specular);
        m.Colour4 = UnpackColour(r.colour4);
        m.Shininess = r.shininess;
        m.Opacity = r.opacity;
        m.HasTexture = r.hasTexture;
        if (r.hasTexture == 1 && !ReadString(reader, m.TextureName))
            return 0;
        mesh->Materials.push_back(std::move(material));
        DWORD subCount;
        if (!reader->ReadU32(subCount) || !reader->Fits(subCount, sizeof(uint32_t)))
            return 0;
        m.SubMaterialCount = subCount;
        m.SubMaterialIds.assign(static_cast<size_t>(subCount) + 1, 0);
        const uint8_t *ids = reader->Take(static_cast<size_t>(subCount) * 4);
        if (!ids)
            return 0;
        for (DWORD j = 0; j < subCount; ++j)
            m.SubMaterialIds[j] = LoadU32(ids + 4 * j);
    }
    return 1;
}

int ReadChaObjects(CSR_MeshData *mesh, ModelFileReader *reader) {
    mesh->Objects.clear();
    mesh->DrawOrder.clear();
    DWORD count;
    if (!reader->ReadU32(count) || count == 0 || count > kMaxCount16)
        return 0;
    // Each object takes at least its name's count and its record.
    if (reader->Fits(count, 4 + kObjectBytes)) {
        mesh->Objects.reserve(count);
        mesh->DrawOrder.reserve(count);
    }
    ObjectExtremes extremes;
    const CSR_Skin *skinned = nullptr; // the skin of the last object read with one
    for (DWORD i = 0; i < count; ++i) {
        extremes.runBounds.clear();
        auto object = std::make_unique<CSR_MeshObject>();
        CSR_MeshObject &o = *object;
        if (!ReadString(reader, o.Name))
            return 0;
        bool complete;
        const auto r = ml::Decode<ml::ChaObject>(reader->TakeRecord(kObjectBytes, complete));
        if (!Finite(reader, r.boundsCentre, o.BoundsCentre, L"object bounds") ||
            !Finite(reader, r.nodePosition, o.NodePosition, L"object position") ||
            !Finite(reader, r.boundsMax, o.BoundsMax, L"object bounds") ||
            !Finite(reader, r.boundsMin, o.BoundsMin, L"object bounds") ||
            !Finite(reader, r.placementPosition, o.Placement.Position, L"object placement") ||
            !Finite(reader, r.placementScale, o.Placement.Scale, L"object placement") ||
            !Finite(reader, r.placementRotation, o.Placement.Rotation, L"object placement") || !complete)
            return 0;
        const DWORD vertexCount = r.vertexCount;
        o.HasUV = r.hasUV;
        const BYTE hasUV2 = r.hasUV2;
        o.Visible = r.visible;
        if (vertexCount > kMaxCount16) {
            // 16-bit indices cannot address the vertices past the first 65,535.
            reader->Error = L"an object of " + std::to_wstring(vertexCount) + L" vertices; at most " +
                            std::to_wstring(kMaxCount16) + L" can be drawn";
            return 0;
        }
        const bool readUV = o.HasUV == 1;
        const bool secondUV = hasUV2 != 0;
        const uint64_t stride = ml::ChaVertexBytes(readUV, secondUV);
        if (!reader->Fits(vertexCount, stride))
            return 0;
        o.VertexCount = vertexCount;
        const uint8_t *vp = reader->Take(static_cast<size_t>(vertexCount * stride));
        if (!vp)
            return 0;
        // Built a run of records at a time, so that the run is read from the file once and each
        // array taken from it while it is still at hand. The run is first checked as a whole
        // (every field of a vertex record is a float); when one value in the block is not
        // finite, the values are read again one by one, so that the first such one is named.
        const size_t n = vertexCount;
        const size_t step = static_cast<size_t>(stride);
        // The object is new: its arrays are its own, and are filled in place (an object without
        // a second set keeps UVs2 empty). One position and normal more than the vertices is
        // room for the last store of a run to run over into.
        o.Positions.reserve(n + 1);
        o.Normals.reserve(n + 1);
        o.UVs.reserve(n);
        if (secondUV)
            o.UVs2.reserve(n);
        auto positions = o.Positions.Edit();
        auto normals = o.Normals.Edit();
        auto uvs = o.UVs.Edit();
        bool bad = false;
#if defined(__SSE2__)
#if defined(__x86_64__)
        const bool avx2 = HasAvx2();
#endif
        extremes.runBounds.resize(2 * ((n + kBoundsRun - 1) / kBoundsRun));
        for (size_t at = 0; at < n; at += kVertexRun) {
            const size_t k = std::min(kVertexRun, n - at);
            // The run's entries are made without values and the records decoded into them.
            const VertexRun out{positions.AppendUninitialized(k), normals.AppendUninitialized(k),
                                readUV ? uvs.AppendUninitialized(k) : nullptr,
                                readUV && secondUV ? o.UVs2.Edit().AppendUninitialized(k) : nullptr};
            const uint8_t *run = vp + at * step;
            D3DXVECTOR3 *bounds = extremes.runBounds.data() + 2 * (at / kBoundsRun);
#if defined(__x86_64__)
            if (avx2 && step != 24)
                bad |= step == 32 ? DecodeVerticesAvx2<32>(run, k, out, bounds)
                                  : DecodeVerticesAvx2<40>(run, k, out, bounds);
            else
#endif
                bad |= step == 24   ? DecodeVertices<24>(run, k, out, bounds)
                       : step == 32 ? DecodeVertices<32>(run, k, out, bounds)
                                    : DecodeVertices<40>(run, k, out, bounds);
        }
#else
        constexpr size_t kRun = 512;
        for (size_t at = 0; at < n; at += kRun) {
            const size_t k = std::min(kRun, n - at);
            const uint8_t *run = vp + at * step;
            bad |= AnyNotFinite(run, k * step / 4);
            AppendRecords<VectorAt<0>>(positions, run, k, step);
            AppendRecords<VectorAt<12>>(normals, run, k, step);
            if (readUV) {
                AppendRecords<PairAt<24>>(uvs, run, k, step);
                if (secondUV) {
                    auto uvs2 = o.UVs2.Edit();
                    AppendRecords<PairAt<32>>(uvs2, run, k, step);
                }
            }
        }
#endif
        if (!readUV) {
            uvs.assign(n, D3DXVECTOR2(0.0f, 0.0f));
            if (secondUV)
                o.UVs2.assign(n, D3DXVECTOR2(0.0f, 0.0f));
        }
        D3DXVECTOR2 *const uvs2 = secondUV ? o.UVs2.Edit().data() : nullptr;
        if (bad) {
            for (DWORD v = 0; v < vertexCount; ++v) {
                if (!Finite(reader, vp, positions[v], L"vertex position") ||
                    !Finite(reader, vp, normals[v], L"vertex normal"))
                    return 0;
                if (readUV) {
                    if (!Finite(reader, vp, uvs[v].x, L"texture coordinate") ||
                        !Finite(reader, vp, uvs[v].y, L"texture coordinate"))
                        return 0;
                    if (secondUV && (!Finite(reader, vp, uvs2[v].x, L"texture coordinate") ||
                                     !Finite(reader, vp, uvs2[v].y, L"texture coordinate")))
                        return 0;
                }
            }
        }
        mesh->Objects.push_back(std::move(object));
        mesh->DrawOrder.push_back(static_cast<WORD>(i));
        extremes.found = false;
        if (!ReadObjectFaces(mesh, reader, i, &extremes))
            return 0;
        int skin = ReadObjectSkin(mesh, reader, i, skinned);
        if (skin < 0)
            return 0;
        if (skin > 0)
            skinned = &o.SkinBones;
        if (skin == 0)
            Recentre(o);
        GroupBounds(o, &extremes);
    }
    return 1;
}

namespace {

int ReadObjectFaces(CSR_MeshData *mesh, ModelFileReader *reader, size_t object, ObjectExtremes *extremes) {
    if (object >= mesh->Objects.size())
        return 0;
    CSR_MeshObject &o = *mesh->Objects[object];
    o.FaceGroups.clear();
    if (extremes)
        extremes->named.clear();
    // The extremes a group of `n` faces is read against: those of the object, when the group's
    // bounds would otherwise be taken over the vertices it names.
    auto against = [&](DWORD n) -> const Extremes * {
        if (!extremes || !BoundsOverNamed(n, o.Positions.size()))
            return nullptr;
        if (!extremes->found) {
            const size_t count = o.Positions.size();
            if (extremes->runBounds.size() != 2 * ((count + kBoundsRun - 1) / kBoundsRun))
                RunBounds(o.Positions.data(), count, extremes->runBounds);
            extremes->found = FindExtremes(o.Positions.data(), count, extremes->runBounds, extremes->at);
        }
        return extremes->found ? &extremes->at : nullptr;
    };
    bool named = false;
    const uint8_t *head = reader->Take(ml::RecordBytes<ml::ChaFaces>());
    if (!head)
        return 0;
    const auto faces = ml::Decode<ml::ChaFaces>(head);
    const DWORD faceCount = faces.faceCount;
    const WORD materialIndex = faces.material;
    const DWORD groupCount = faces.groupCount;
    // The material index names an entry of the material list; a file naming another has no
    // material to draw with.
    if (materialIndex >= mesh->Materials.size())
        return 0;
    if (groupCount == 0) {
        auto group = std::make_unique<CSR_FaceGroup>();
        group->MaterialId = group->DrawMaterialId = materialIndex;
        if (!reader->ReadI32(group->GroupId) ||
            !ReadFaces(reader, faceCount, o.VertexCount, group->Faces, against(faceCount), &named))
            return 0;
        o.FaceGroups.push_back(std::move(group));
        if (extremes)
            extremes->named.push_back(named);
        return 1;
    }
    if (!reader->Fits(groupCount, kMinGroupBytes))
        return 0;
    const CSR_Material &material = *mesh->Materials[materialIndex];
    for (DWORD j = 0; j < groupCount; ++j) {
        const uint8_t *g = reader->Take(kMinGroupBytes);
        if (!g)
            return 0;
        const auto record = ml::Decode<ml::ChaGroup>(g);
        const INT groupId = record.groupId;
        const DWORD n = record.faceCount;
        if (n == 0)
            continue;
        auto group = std::make_unique<CSR_FaceGroup>();
        group->GroupId = groupId;
        DWORD id = materialIndex;
        if (material.SubMaterialCount > 0) {
            if (j >= material.SubMaterialCount)
                return 0;
            id = material.SubMaterialIds[j];
        }
        if (id >= mesh->Materials.size())
            return 0;
        group->MaterialId = group->DrawMaterialId = static_cast<INT>(id);
        if (!ReadFaces(reader, n, o.VertexCount, group->Faces, against(n), &named))
            return 0;
        o.FaceGroups.push_back(std::move(group));
        if (extremes)
            extremes->named.push_back(named);
    }
    return 1;
}

} // namespace

int ReadChaFaces(CSR_MeshData *mesh, ModelFileReader *reader, size_t object) {
    return ReadObjectFaces(mesh, reader, object, nullptr);
}

int ReadChaSkin(CSR_MeshData *mesh, ModelFileReader *reader, size_t object) {
    return ReadObjectSkin(mesh, reader, object, nullptr);
}

namespace {

int ReadObjectSkin(CSR_MeshData *mesh, ModelFileReader *reader, size_t object, const CSR_Skin *before) {
    DWORD boneCount;
    if (!reader->ReadU32(boneCount))
        return -1;
    if (boneCount == 0)
        return 0;
    if (object >= mesh->Objects.size() || !reader->Fits(boneCount, kMinBoneBytes))
        return -1;
    CSR_MeshObject &o = *mesh->Objects[object];
    CSR_Skin &skin = o.SkinBones;
    skin.clear();
    // The object is new or its skin just emptied: its arrays are its own, filled in place; a
    // bone is listed as a child once, so the child lists with their spares take under two
    // entries a bone.
    skin.Bones.Edit().reserve(boneCount);
    skin.Children.reserve(2 * size_t{boneCount});
    BoneScratch scratch(boneCount);
    bool read = false, usual = false;
#if defined(__x86_64__)
    if (HasAvx2()) {
        size_t used, last;
        usual = ReadUsualBones(skin, reader->Ahead(), reader->Remaining(), boneCount, o.VertexCount, before,
                               scratch, used, last);
        if (usual) {
            // Taken as the bones' records would be, the last one the last bone's weights.
            reader->Take(used - last);
            reader->Take(last);
            read = true;
        } else {
            skin.Bones.Edit().clear();
            skin.Children.clear();
            scratch.Reset(boneCount);
        }
    }
#endif
    if (!usual)
        read = ReadBones(skin, reader, boneCount, o.VertexCount, before, scratch);
    // The inverses of the bones read, the failing one's included, found together.
    InvertBindMatrices(skin, scratch);
    return read ? 1 : -1;
}

bool ReadBones(CSR_Skin &skin, ModelFileReader *reader, DWORD boneCount, DWORD vertexCount,
               const CSR_Skin *before, BoneScratch &scratch) {
    SkinWeightScratch weights(skin.Weights.Edit());
    const std::span<const CSR_SkinBone> earlier =
        before ? before->Bones.Span() : std::span<const CSR_SkinBone>();
    // The pose walks the bones from each root down through Children. Each child must name the
    // bone listing it as its parent and appear in one list once, so that every walk visits a
    // bone once. A parent comes before its children, so a bone may list only bones after it,
    // none of them listed yet; and a listed bone, once read, must name its lister. A bone found
    // to break this refuses the skin once every bone is read.
    DWORD *lister = scratch.Lister();
    bool tree = true;
    for (DWORD b = 0; b < boneCount; ++b) {
        CSR_SkinBone &s = skin.Bones.Edit().emplace_back();
        bool complete;
        const uint8_t *p = reader->TakeRecord(kMinBoneBytes, complete);
        const WORD weightCount = LoadU16(p), parent = LoadU16(p + kBoneParentAt),
                   childCount = LoadU16(p + kBoneChildCountAt);
        p += kBoneBindAt;
        s.WeightCount = weightCount;
        s.Parent = static_cast<SHORT>(parent);
        s.ChildCount = childCount;
        // Bones come parents first (the exporter writes them in pre-order), so a parent index
        // is below the bone's own; this also rules out cycles in the hierarchy.
        if (s.Parent < -1 || (s.Parent >= 0 && static_cast<DWORD>(s.Parent) >= b))
            return false;
        tree &= lister[b] == kUnlisted || static_cast<INT>(lister[b]) == s.Parent;
        // The position and the matrix checked as a whole; one by one only to name the first
        // value that is not finite.
        if (BoneNotFinite(p)) {
            D3DXVECTOR3 position;
            if (!Finite(reader, p, position, L"bone position"))
                return false;
            for (int i = 0; i < 16; ++i) {
                float f;
                if (!Finite(reader, p, f, L"bone matrix"))
                    return false;
            }
        }
        if (!complete)
            return false;
        // The position and the matrix are little-endian floats laid out as the records are:
        // copied whole, and the matrix compared as the file's bytes.
        static_assert(sizeof(D3DXVECTOR3) == 12 && sizeof(D3DXMATRIX) == 64 &&
                      std::endian::native == std::endian::little);
        std::memcpy(static_cast<void *>(&s.BindPosition), p, 12);
        std::memcpy(static_cast<void *>(&s.InverseBindMatrix), p + 12, 64);
        // The objects of one character usually carry the same skeleton: a matrix equal to the one
        // of the bone at this index before has the inverse already found for it. The others are
        // inverted together once the bones are read.
        const CSR_SkinBone *same = b < earlier.size() ? &earlier[b] : nullptr;
        if (same && std::memcmp(&same->InverseBindMatrix, p + 12, 64) == 0)
            s.BoneMatrix = same->BoneMatrix;
        else
            scratch.Invert(b);
        if (!reader->Fits(childCount, kChildBytes))
            return false;
        s.Children = ArrayRange{static_cast<DWORD>(skin.Children.size()), DWORD{childCount} + 1};
        const uint8_t *children = reader->Take(static_cast<size_t>(childCount) * kChildBytes);
        for (DWORD c = 0; c < childCount; ++c) {
            const DWORD child = LoadU32(children + kChildBytes * c);
            if (child >= boneCount)
                return false;
            tree &= child > b && lister[child] == kUnlisted;
            lister[child] = b;
            skin.Children.push_back(child);
        }
        skin.Children.push_back(0);
        if (!reader->Fits(weightCount, kWeightBytes))
            return false;
        const uint8_t *w8 = reader->Take(static_cast<size_t>(weightCount) * kWeightBytes);
        s.Weights = ArrayRange{static_cast<DWORD>(weights.Count()), DWORD{weightCount} + 1};
        // Every vertex in range and every weight finite, as in every usual file: the block
        // checked and copied as a whole. Otherwise checked one by one, in order.
        uint8_t *room = weights.Room(size_t{weightCount} + 1);
        if (CopyCheckedWeights(room, w8, weightCount, vertexCount)) {
            for (DWORD w = 0; w < weightCount; ++w) {
                SkinWeight weight;
                weight.Vertex = LoadU32(w8);
                w8 += 4;
                if (weight.Vertex >= vertexCount || !Finite(reader, w8, weight.Weight, L"bone weight"))
                    return false;
            }
        }
        std::memset(room + 8 * size_t{weightCount}, 0, 8); // the spare zero pair
        weights.Take(size_t{weightCount} + 1);
    }
    return tree;
}

#if defined(__SSE2__)
__attribute__((target("avx2"))) bool ReadUsualBones(CSR_Skin &skin, const uint8_t *data, size_t size,
                                                    DWORD boneCount, DWORD vertexCount,
                                                    const CSR_Skin *before, BoneScratch &scratch,
                                                    size_t &used, size_t &last) {
    if (vertexCount == 0)
        return false; // no weight, not even a spare pair, names a vertex
    // Where each bone's record starts, found by a walk over their counts, which gives the
    // entries of the skin's arrays too; the walk stops, for the read again, at a record the file
    // ends in.
    const uint8_t **const records = scratch.Records(boneCount);
    size_t childEntries = 0, weightEntries = 0;
    const uint8_t *p = data, *const end = data + size;
    for (DWORD b = 0; b < boneCount; ++b) {
        if (static_cast<size_t>(end - p) < kMinBoneBytes)
            return false;
        const size_t w = LoadU16(p), c = LoadU16(p + kBoneChildCountAt);
        const size_t bytes = kMinBoneBytes + kChildBytes * c + kWeightBytes * w;
        if (bytes > static_cast<size_t>(end - p))
            return false;
        records[b] = p;
        childEntries += c + 1;
        weightEntries += w + 1;
        p += bytes;
    }
    used = static_cast<size_t>(p - data);
    last = kWeightBytes * size_t{LoadU16(records[boneCount - 1])};

    // The bones and their child lists. The pass keeps what it writes through in locals of its
    // own, which the bytes it stores cannot touch.
    const std::span<const CSR_SkinBone> earlier =
        before ? before->Bones.Span() : std::span<const CSR_SkinBone>();
    skin.Children.resize(childEntries);
    DWORD *const childBegin = skin.Children.Edit().data();
    DWORD *childAt = childBegin;
    DWORD *const lister = scratch.Lister();
    DWORD *const invertBegin = scratch.ToInvert();
    DWORD *invertAt = invertBegin;
    // The largest exponent field among the bind values: all its bits set when one of them is an
    // infinity or a NaN.
    const __m256i exponent = _mm256_set1_epi32(0x7F800000);
    __m256i highest = _mm256_setzero_si256();
    // Any other fault found: a parent out of place, a bone listed out of place (the hierarchy as
    // ReadBones checks it: parents first, each listed bone after its lister, listed once, and
    // naming its lister as its parent), a weight that is not sound.
    uint32_t bad = 0;
    DWORD weightAt = 0;
    for (DWORD b = 0; b < boneCount; ++b) {
        const uint8_t *const r = records[b];
        const WORD weightCount = LoadU16(r), parent = LoadU16(r + kBoneParentAt),
                   childCount = LoadU16(r + kBoneChildCountAt);
        const INT up = static_cast<SHORT>(parent);
        // A parent is -1 or below the bone (as one past it, at most the bone's index); a listed
        // bone names its lister (kUnlisted is -1 as a parent).
        bad |= static_cast<uint32_t>(static_cast<DWORD>(up + 1) > b);
        bad |= static_cast<uint32_t>(lister[b] != kUnlisted) &
               static_cast<uint32_t>(lister[b] != static_cast<DWORD>(up));
        // The position and the matrix, 76 bytes, in three loads (the last overlapping).
        for (size_t at : {kBoneBindAt, kBoneBindAt + 32, kMinBoneBytes - 32})
            highest = _mm256_max_epu32(
                highest,
                _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(r + at)), exponent));
        D3DXVECTOR3 position;
        D3DXMATRIX inverseBind;
        std::memcpy(static_cast<void *>(&position), r + kBoneBindAt, 12);
        std::memcpy(static_cast<void *>(&inverseBind), r + kBoneInverseBindAt, 64);
        // The objects of one character usually carry the same skeleton: a matrix equal to the one
        // of the bone at this index before has the inverse already found for it. The others are
        // inverted together once the bones are read.
        const CSR_SkinBone *same = b < earlier.size() ? &earlier[b] : nullptr;
        bool reuse = false;
        if (same) {
            const __m256i *m = reinterpret_cast<const __m256i *>(&same->InverseBindMatrix);
            const __m256i equal = _mm256_and_si256(
                _mm256_cmpeq_epi8(_mm256_loadu_si256(m),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(r + kBoneInverseBindAt))),
                _mm256_cmpeq_epi8(_mm256_loadu_si256(m + 1),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(r + kBoneInverseBindAt + 32))));
            reuse = _mm256_movemask_epi8(equal) == -1;
        }
        if (!reuse)
            *invertAt++ = b;
        const ArrayRange childRun{static_cast<DWORD>(childAt - childBegin), DWORD{childCount} + 1};
        const ArrayRange weightRun{weightAt, DWORD{weightCount} + 1};
        weightAt += DWORD{weightCount} + 1;
        skin.Bones.Edit().emplace_back(childCount, up, position, inverseBind, reuse ? same->BoneMatrix : kIdentity,
                                weightCount, childRun, weightRun);
        const uint8_t *const list = r + kMinBoneBytes;
        for (DWORD c = 0; c < childCount; ++c) {
            const DWORD child = LoadU32(list + kChildBytes * c);
            if (child >= boneCount)
                return false;
            bad |= static_cast<uint32_t>(child <= b) | static_cast<uint32_t>(lister[child] != kUnlisted);
            lister[child] = b;
            *childAt++ = child;
        }
        *childAt++ = 0;
    }
    scratch.SetInvertCount(static_cast<size_t>(invertAt - invertBegin));
    bad |= static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(highest, exponent)));

    // The weights, checked as they are copied into the skin's array, made at their count; each
    // bone's followed by its spare zero pair.
    skin.Weights.reserve(weightEntries);
    uint8_t *out = reinterpret_cast<uint8_t *>(skin.Weights.Edit().AppendUninitialized(weightEntries));
    for (DWORD b = 0; b < boneCount; ++b) {
        const uint8_t *const r = records[b];
        const size_t weightCount = LoadU16(r);
        const uint8_t *const w8 = r + kMinBoneBytes + kChildBytes * size_t{LoadU16(r + kBoneChildCountAt)};
        size_t i = 0;
        uint32_t wbad = 0;
        CheckWeightBlocksAvx2(w8, weightCount, out, vertexCount, i, wbad);
        for (; i < weightCount; ++i) {
            std::memcpy(out + 8 * i, w8 + 8 * i, 8);
            wbad |= static_cast<uint32_t>(LoadU32(w8 + 8 * i) >= vertexCount) |
                    static_cast<uint32_t>((LoadU32(w8 + 8 * i + 4) & 0x7F800000u) == 0x7F800000u);
        }
        bad |= wbad;
        std::memset(out + 8 * weightCount, 0, 8); // the spare zero pair
        out += 8 * (weightCount + 1);
    }
    return bad == 0;
}
#endif

void InvertBindMatrices(CSR_Skin &skin, const BoneScratch &scratch) {
    constexpr size_t kAtOnce = 64;
    D3DXMATRIX *out[kAtOnce];
    const D3DXMATRIX *in[kAtOnce];
    const DWORD *bones = scratch.ToInvert();
    for (size_t at = 0; at < scratch.InvertCount(); at += kAtOnce) {
        const size_t n = std::min(kAtOnce, scratch.InvertCount() - at);
        for (size_t i = 0; i < n; ++i) {
            CSR_SkinBone &bone = skin.Bones.Edit()[bones[at + i]];
            out[i] = &bone.BoneMatrix;
            in[i] = &bone.InverseBindMatrix;
        }
        D3DXMatrixInverseMany(out, in, n);
    }
}

} // namespace
