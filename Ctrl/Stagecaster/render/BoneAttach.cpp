// Attaching a loaded bone animation to a mesh's first object.
#include "BoneAnimationSet.h"
#include "CSR_MeshData.h"
#include "MeshServices.h"

#include <algorithm>

// Copies the set's keys into the first object's skin bones, then scales them to the mesh's
// proportions. Every check comes before the first write, so a refused set leaves the mesh
// unchanged. Bones are matched by index, not by name.
INT CSR_MeshData::AttachBoneAnimation(CSR_MeshData *mesh, const BoneAnimationSet *set) {
    if (!mesh || !set || mesh->Objects.empty())
        return 0;
    CSR_MeshObject *object = mesh->Objects.front().get();
    if (object->SkinBones.empty() || object->SkinBones.size() != set->BoneCount ||
        set->Bones.size() < set->BoneCount)
        return 0;
    object->BoneLastKeyTime = set->LastKeyTime;
    object->Mode = set->Mode;
    for (size_t b = 0; b < object->SkinBones.size(); ++b) {
        CSR_SkinBone &bone = object->SkinBones[b];
        const CSR_BoneAnimation &track = set->Bones[b];
        const std::span<const BoneKey> keys = set->KeysOf(track);
        // The range may include the track's spare key, so FrameCount is the limit: with 30 frames
        // and 31 keys in range, 30 are copied and the array gets 31 entries.
        const size_t frames = std::min<size_t>(track.FrameCount, keys.size());
        bone.KeyCount = static_cast<DWORD>(frames);
        // The track's keys and one zero key after them.
        bone.Keys.assign(frames + 1, BoneKey{});
        std::copy(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(frames), bone.Keys.begin());
    }
    object->RootTrack.clear();
    if (!set->RootTrack.empty()) {
        // The last real bone's frame count sets the length of the root track; the extra vector
        // stays zero.
        const size_t n = set->BoneCount ? set->Bones[set->BoneCount - 1].FrameCount : 0;
        auto track = object->RootTrack.Edit();
        track.assign(n + 1, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        std::copy(set->RootTrack.begin(),
                  set->RootTrack.begin() + static_cast<std::ptrdiff_t>(std::min(n, set->RootTrack.size())),
                  track.begin());
    }
    // Must come after the copy, since it multiplies the object's own keys in place. A second call
    // on the same keys would scale them again.
    ScaleBoneTracks(object, set);
    object->BoneTime = 0.0f;
    object->BoneFrameTime = 0;
    return 1;
}

void ScaleBoneTracks(CSR_MeshObject *object, const BoneAnimationSet *set) {
    if (!object || !set)
        return;
    CSR_Skin &bones = object->SkinBones;
    const size_t setBones = std::min<size_t>(set->BoneCount, set->Bones.size());
    float meshLength = 0.0f, animationLength = 0.0f;
    for (size_t b = 0; b < bones.size(); ++b) {
        const INT p = bones[b].Parent;
        // A bone counts only when it and its parent exist in both skeletons, so the two sums cover
        // the same bones.
        if (p == -1 || p < 0 || static_cast<size_t>(p) >= bones.size() || b >= setBones ||
            static_cast<size_t>(p) >= setBones)
            continue;
        const D3DXVECTOR3 meshBone = bones[b].BindPosition - bones[p].BindPosition;
        const D3DXVECTOR3 animationBone = set->Bones[b].BindPosition - set->Bones[p].BindPosition;
        meshLength += D3DXVec3Length(&meshBone);
        animationLength += D3DXVec3Length(&animationBone);
    }
    // An animation whose bones all have zero length gives no ratio: its translations stay.
    const float ratio = animationLength > 0.0f ? meshLength / animationLength : 1.0f;
    // Bones without a parent keep their translations. For the others, a mesh length of 150 against
    // an animation length of 100 gives 1.5, and (0,20,0) becomes (0,30,0).
    for (CSR_SkinBone &bone : bones) {
        if (bone.Parent == -1)
            continue;
        const size_t keys = std::min<size_t>(bone.KeyCount, bone.Keys.size());
        for (size_t k = 0; k < keys; ++k)
            bone.Keys[k].Translation *= ratio;
    }
}
