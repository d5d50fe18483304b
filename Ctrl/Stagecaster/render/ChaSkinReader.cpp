// The .cha reader's skins: each object's bones with their child lists and weights, checked as a
// tree, and their bind matrices inverted together.
#include "ChaReading.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace {

using namespace cha;

const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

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
    // Room for two child entries a bone.
    DWORD *ChildRoom(DWORD bones) {
        if (bones <= kLocalBones)
            return localChildren_;
        heapChildren_.resize(2 * size_t{bones});
        return heapChildren_.data();
    }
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
    DWORD localChildren_[2 * kLocalBones];
    std::vector<DWORD> heapChildren_;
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


} // namespace

int ReadChaSkin(CSR_MeshData *mesh, ModelFileReader *reader, size_t object) {
    return ReadObjectSkin(mesh, reader, object, nullptr);
}

int cha::ReadObjectSkin(CSR_MeshData *mesh, ModelFileReader *reader, size_t object, const CSR_Skin *before) {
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
    skin.Bones.reserve(boneCount);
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
    if (!usual) {
        skin.Children.reserve(2 * size_t{boneCount});
        read = ReadBones(skin, reader, boneCount, o.VertexCount, before, scratch);
    }
    // The inverses of the bones read, the failing one's included, found together.
    InvertBindMatrices(skin, scratch);
    return read ? 1 : -1;
}

namespace {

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
    auto &bones = skin.Bones.Edit(); // the skin's own: reserved by the caller
    for (DWORD b = 0; b < boneCount; ++b) {
        CSR_SkinBone &s = bones.emplace_back();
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
    // The bones and their child lists, in one pass that also finds where each bone's record
    // starts (for the weights' pass) and stops, for the read again, at a record the file ends in.
    // A bone is listed as a child once, so the child lists with their spares fit in two entries a
    // bone, where they are gathered; more means a bone listed twice, which refuses the skin.
    // The pass keeps what it writes through in locals of its own, which the bytes it stores
    // cannot touch.
    const uint8_t **const records = scratch.Records(boneCount);
    const uint8_t *p = data, *const end = data + size;
    const std::span<const CSR_SkinBone> earlier =
        before ? before->Bones.Span() : std::span<const CSR_SkinBone>();
    auto &bones = skin.Bones.Edit(); // the skin's own: reserved by the caller
    DWORD *const childBegin = scratch.ChildRoom(boneCount);
    DWORD *childAt = childBegin;
    DWORD *const childEnd = childBegin + 2 * size_t{boneCount};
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
    // The weight entries taken so far: no more than the file has bytes.
    DWORD weightAt = 0;
    for (DWORD b = 0; b < boneCount; ++b) {
        const uint8_t *const r = p;
        if (static_cast<size_t>(end - r) < kMinBoneBytes)
            return false;
        const WORD weightCount = LoadU16(r), parent = LoadU16(r + kBoneParentAt),
                   childCount = LoadU16(r + kBoneChildCountAt);
        const size_t bytes = kMinBoneBytes + kChildBytes * size_t{childCount} + kWeightBytes * size_t{weightCount};
        if (bytes > static_cast<size_t>(end - r) || static_cast<size_t>(childEnd - childAt) <= childCount)
            return false;
        records[b] = r;
        p += bytes;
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
        bones.emplace_back(childCount, up, r + kBoneBindAt, reuse ? same->BoneMatrix : kIdentity, weightCount,
                           childRun, weightRun);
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
    used = static_cast<size_t>(p - data);
    last = kWeightBytes * size_t{LoadU16(records[boneCount - 1])};
    scratch.SetInvertCount(static_cast<size_t>(invertAt - invertBegin));
    bad |= static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(highest, exponent)));

    // The child lists and the weights take their room from one heap block, the weights checked
    // as they are copied into theirs; each bone's followed by its spare zero pair. The weights'
    // room has seven pairs more than they take, for the whole 64-byte stores of a bone of fewer
    // than eight weights.
    const size_t childEntries = static_cast<size_t>(childAt - childBegin);
    const size_t weightEntries = weightAt;
    constexpr size_t kStoreSpare = 7;
    {
        ArrayBlock block(childEntries * sizeof(DWORD) + (weightEntries + kStoreSpare) * sizeof(SkinWeight) +
                         2 * ArrayBlock::kArrayOverhead);
        skin.Children.ReserveIn(block, childEntries);
        skin.Weights.ReserveIn(block, weightEntries + kStoreSpare);
    }
    std::copy(childBegin, childAt, skin.Children.Edit().AppendUninitialized(childEntries));
    uint8_t *out = reinterpret_cast<uint8_t *>(skin.Weights.Edit().AppendUninitialized(weightEntries));
    // The largest of each lane of the WeightFields of every bone's weights.
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i weightHighest = _mm256_setzero_si256();
    for (DWORD b = 0; b < boneCount; ++b) {
        const uint8_t *const r = records[b];
        const size_t weightCount = LoadU16(r);
        const uint8_t *const w8 = r + kMinBoneBytes + kChildBytes * size_t{LoadU16(r + kBoneChildCountAt)};
        if (weightCount < 8) {
            // The first eight records' room loaded under a mask of the bone's records, the rest
            // read as zero (a sound pair): stored whole, the spare zero pair among them, the
            // pairs past it taken again by the next bone's.
            const __m256i count = _mm256_set1_epi32(static_cast<int>(2 * weightCount));
            const __m256i a =
                _mm256_maskload_epi32(reinterpret_cast<const int *>(w8), _mm256_cmpgt_epi32(count, lanes));
            const __m256i c = _mm256_maskload_epi32(
                reinterpret_cast<const int *>(w8 + 32),
                _mm256_cmpgt_epi32(count, _mm256_add_epi32(lanes, _mm256_set1_epi32(8))));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32), c);
            weightHighest =
                _mm256_max_epu32(weightHighest, _mm256_max_epu32(WeightFields(a), WeightFields(c)));
        } else {
            CopyWeightBlocksAvx2(w8, weightCount, out, weightHighest);
            std::memset(out + 8 * weightCount, 0, 8); // the spare zero pair
        }
        out += 8 * (weightCount + 1);
    }
    bad |= WeightFieldsBad(weightHighest, vertexCount);
    return bad == 0;
}
#endif

void InvertBindMatrices(CSR_Skin &skin, const BoneScratch &scratch) {
    constexpr size_t kAtOnce = 64;
    static_assert(kAtOnce % 8 == 0);
    D3DXMATRIX *out[kAtOnce];
    const D3DXMATRIX *in[kAtOnce];
    const DWORD *toInvert = scratch.ToInvert();
    if (scratch.InvertCount() == 0)
        return;
    auto &bones = skin.Bones.Edit();
    for (size_t at = 0; at < scratch.InvertCount(); at += kAtOnce) {
        const size_t n = std::min(kAtOnce, scratch.InvertCount() - at);
        for (size_t i = 0; i < n; ++i) {
            CSR_SkinBone &bone = bones[toInvert[at + i]];
            out[i] = &bone.BoneMatrix;
            in[i] = &bone.InverseBindMatrix;
        }
        // A last batch of five to seven inverted as one of eight, the last bone's taken again
        // (its inverse written twice, alike): one pass of eight costs less than two of four.
        size_t batch = n;
        if (n % 8 > 4)
            for (; batch % 8 != 0; ++batch) {
                out[batch] = out[n - 1];
                in[batch] = in[n - 1];
            }
        D3DXMatrixInverseMany(out, in, batch);
    }
}

} // namespace