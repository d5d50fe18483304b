// The .ani bone animation reader: a root-motion track and one key track per bone.
#include "BoneAnimationSet.h"
#include "ModelFileReader.h"

namespace {

constexpr uint64_t kKeyBytes = 32;

// Time, translation, rotation x y z w.
void LoadBoneKey(const uint8_t *p, BoneKey &key) {
    key.Time = LoadU32(p);
    key.Translation = LoadVector(p + 4);
    key.Rotation = D3DXQUATERNION(LoadF32(p + 16), LoadF32(p + 20), LoadF32(p + 24), LoadF32(p + 28));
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
    std::wstring header;
    if (!ReadHeaderString(reader, &header) || !HeaderMatches(header, L"KERV ANI File"))
        return 0;
    set->LastKeyTime = 0;
    // The exporter writes the header alone when nothing it could animate was selected: an
    // animation without bones.
    DWORD boneCount = 0;
    if (reader->Remaining() != 0 && !reader->ReadU32(boneCount))
        return 0;
    if (boneCount != 0) {
        DWORD frameCount, framesPerSecond;
        if (!reader->ReadU32(frameCount))
            return 0;
        // Frame rate, root track, then per bone a bind position and its keys.
        const uint64_t boneBytes = 12 + kKeyBytes * frameCount;
        if (!reader->ReadU32(framesPerSecond) || !reader->Fits(frameCount, 12))
            return 0;
        const uint64_t rootBytes = uint64_t{12} * frameCount;
        if ((reader->Remaining() - rootBytes) / boneBytes < boneCount)
            return 0;
        set->Bones.clear();
        set->Bones.resize(static_cast<size_t>(boneCount) + 1);
        set->RootTrack.assign(static_cast<size_t>(frameCount) + 1, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        // Every track fits in the bytes left (checked above): each is taken as one record.
        const uint8_t *root = reader->Take(static_cast<size_t>(rootBytes));
        if (!root)
            return 0;
        for (DWORD k = 0; k < frameCount; ++k)
            set->RootTrack[k] = LoadVector(root + 12 * k);
        for (DWORD b = 0; b < boneCount; ++b) {
            CSR_BoneAnimation &bone = set->Bones[b];
            bone.FrameCount = frameCount;
            bone.Keys.assign(static_cast<size_t>(frameCount) + 1, BoneKey{});
            const uint8_t *p = reader->Take(static_cast<size_t>(boneBytes));
            if (!p)
                return 0;
            bone.BindPosition = LoadVector(p);
            p += 12;
            for (DWORD k = 0; k < frameCount; ++k, p += kKeyBytes) {
                BoneKey &key = bone.Keys[k];
                LoadBoneKey(p, key);
                if (key.Time >= set->LastKeyTime)
                    set->LastKeyTime = key.Time;
            }
        }
    }
    set->BoneCount = boneCount;
    return 1;
}
