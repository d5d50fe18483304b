// The .ani bone animation reader: a root-motion track and one key track per bone.
#include "BoneAnimationSet.h"
#include "ChaBounds.h"
#include "ModelFileReader.h"
#include "model_layout/ModelFileLayout.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

namespace ml = modellayout;

constexpr uint64_t kKeyBytes = ml::RecordBytes<ml::AniKey>();
constexpr uint64_t kVectorBytes = ml::RecordBytes<ml::Vec3>();

// Copies the `count` file records at `p` to `out`: a key is time, translation, rotation x y z w,
// a root position x y z, each field a little-endian 32-bit value, laid out as the structure is.
template <typename T> void CopyFileRecords(T *out, const uint8_t *p, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(static_cast<void *>(out), p, count * sizeof(T));
    } else {
        for (size_t r = 0; r < count; ++r, p += sizeof(T))
            for (size_t i = 0; i < sizeof(T) / 4; ++i) {
                const DWORD v = LoadU32(p + 4 * i);
                std::memcpy(reinterpret_cast<uint8_t *>(&out[r]) + 4 * i, &v, 4);
            }
    }
}

static_assert(sizeof(BoneKey) == kKeyBytes &&
              offsetof(BoneKey, Translation) == ml::OffsetOf<&ml::AniKey::translation>() &&
              offsetof(BoneKey, Rotation) == ml::OffsetOf<&ml::AniKey::qx>() && sizeof(D3DXVECTOR3) == kVectorBytes);

// Copies the `count` key records at `p` to `out` as BoneKey objects laid out as the structure is
// (CopyFileRecords) and gives the latest of their times, or `last` if later.
#if defined(__x86_64__)
// CopyKeys a key a load: a key is 32 bytes, its time the lowest of the load's eight 32-bit lanes,
// whose running maximum is kept with the others' (which are not used).
__attribute__((target("avx2"))) DWORD CopyKeysAvx2(BoneKey *out, const uint8_t *p, size_t count, DWORD last) {
    static_assert(kKeyBytes == 32 && ml::OffsetOf<&ml::AniKey::time>() == 0);
    __m256i m0 = _mm256_set1_epi32(static_cast<int>(last)), m1 = m0;
    uint8_t *to = reinterpret_cast<uint8_t *>(out);
    size_t k = 0;
    for (; k + 2 <= count; k += 2) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * k + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 32 * k), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 32 * k + 32), b);
        m0 = _mm256_max_epu32(m0, a);
        m1 = _mm256_max_epu32(m1, b);
    }
    if (k < count) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * k));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 32 * k), a);
        m0 = _mm256_max_epu32(m0, a);
    }
    return static_cast<DWORD>(_mm_cvtsi128_si32(_mm256_castsi256_si128(_mm256_max_epu32(m0, m1))));
}
#endif

DWORD CopyKeys(BoneKey *out, const uint8_t *p, size_t count, DWORD last) {
#if defined(__x86_64__)
    if (cha::HasAvx2())
        return CopyKeysAvx2(out, p, count, last);
#endif
    CopyFileRecords(out, p, count);
    // The times read from the file's records, two running maxima independent of each other.
    DWORD m[2] = {last, last};
    size_t k = 0;
    for (; k + 2 <= count; k += 2, p += 2 * kKeyBytes) {
        m[0] = std::max(m[0], LoadU32(p));
        m[1] = std::max(m[1], LoadU32(p + kKeyBytes));
    }
    if (k < count)
        m[0] = std::max(m[0], LoadU32(p));
    return std::max(m[0], m[1]);
}

} // namespace

int ReadAniFile(BoneAnimationSet *set, const std::wstring &path, ModelFileReader *reader) {
    if (!set || !reader || !reader->Open(path))
        return 0;
    int result = ReadAniContents(set, reader);
    reader->Close();
    return result;
}

int ReadAniContents(BoneAnimationSet *set, ModelFileReader *reader) {
    if (!ReadHeaderMatching(reader, "KERV ANI File"))
        return 0;
    set->LastKeyTime = 0;
    // The exporter writes the header alone when nothing it could animate was selected: an
    // animation without bones.
    DWORD boneCount = 0;
    if (reader->Remaining() != 0 && !reader->ReadU32(boneCount))
        return 0;
    if (boneCount != 0) {
        const uint8_t *head = reader->Take(ml::RecordBytes<ml::AniTrack>());
        if (!head)
            return 0;
        const DWORD frameCount = ml::Decode<ml::AniTrack>(head).frameCount;
        // The root track, then per bone a bind position and its keys.
        const uint64_t boneBytes = kVectorBytes + kKeyBytes * frameCount;
        if (!reader->Fits(frameCount, kVectorBytes))
            return 0;
        const uint64_t rootBytes = kVectorBytes * frameCount;
        if ((reader->Remaining() - rootBytes) / boneBytes < boneCount)
            return 0;
        // Every track's keys and its spare zero key, in one array indexed by 32 bits.
        const uint64_t keyCount = uint64_t{boneCount} * (uint64_t{frameCount} + 1);
        if (keyCount > 0xFFFFFFFFu)
            return 0;
        set->Bones.clear();
        set->Bones.resize(static_cast<size_t>(boneCount) + 1);
        // Every track fits in the bytes left (checked above): each is taken as one record.
        const uint8_t *root = reader->Take(static_cast<size_t>(rootBytes));
        if (!root)
            return 0;
        // The root track and the keys take their room from one heap block.
        set->RootTrack.clear();
        set->Keys.clear();
        {
            ArrayBlock block((static_cast<size_t>(frameCount) + 1) * sizeof(D3DXVECTOR3) +
                             static_cast<size_t>(keyCount) * sizeof(BoneKey) + 2 * ArrayBlock::kArrayOverhead);
            set->RootTrack.ReserveIn(block, static_cast<size_t>(frameCount) + 1);
            set->Keys.ReserveIn(block, static_cast<size_t>(keyCount));
        }
        D3DXVECTOR3 *track = set->RootTrack.Edit().AppendUninitialized(static_cast<size_t>(frameCount) + 1);
        CopyFileRecords(track, root, frameCount);
        track[frameCount] = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        // The keys are copied from the file straight into the set's array, made at its size
        // without its entries being made first; each track followed by its spare zero key.
        BoneKey *keys = set->Keys.Edit().AppendUninitialized(static_cast<size_t>(keyCount));
        for (DWORD b = 0; b < boneCount; ++b) {
            CSR_BoneAnimation &bone = set->Bones[b];
            bone.FrameCount = frameCount;
            const uint8_t *p = reader->Take(static_cast<size_t>(boneBytes));
            if (!p) {
                set->Keys.clear();
                return 0;
            }
            bone.BindPosition = LoadVector(p);
            bone.Keys = ArrayRange{b * (frameCount + 1), frameCount + 1};
            set->LastKeyTime = CopyKeys(keys, p + kVectorBytes, frameCount, set->LastKeyTime);
            keys += frameCount;
            *keys++ = BoneKey{};
        }
    }
    set->BoneCount = boneCount;
    return 1;
}
