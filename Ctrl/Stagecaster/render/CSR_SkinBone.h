// The skin of a mesh object: its bones (hierarchy, bind pose, attached keys) and, in one array
// each for all of them, the bones' child lists and vertex weights. The meshes of one model file
// share all three until one changes them: a mesh takes bones of its own when an animation is
// attached to it or it is posed, weights of its own when it edits them.
#pragma once

#include "ArrayRange.h"
#include "BoneKey.h"
#include "SharedArray.h"
#include "base/types.h"
#include "d3dx/d3dx9math.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

// A plain record, laid out as in the model file, so that arrays of weights are copied from it
// whole: SkinWeight{} is the zero pair.
struct SkinWeight {
    DWORD Vertex; // index into the object's vertex arrays
    FLOAT Weight;
};
static_assert(std::is_trivial_v<SkinWeight> && sizeof(SkinWeight) == 8,
              "SkinWeight is the 8-byte file record");

class CSR_SkinBone {
public:
    CSR_SkinBone() : InverseBindMatrix(), BoneMatrix() {
        BoneMatrix._11 = BoneMatrix._22 = BoneMatrix._33 = BoneMatrix._44 = 1.0f;
    }
    // A bone as a model file gives it, with its bone matrix and its runs of entries, made in one
    // pass over its fields; without keys.
    // `bind` holds the bind position and the inverse bind matrix as the file lays them out: 19
    // little-endian floats, copied straight into the record.
    CSR_SkinBone(DWORD childCount, INT parent, const unsigned char *bind, const D3DXMATRIX &boneMatrix,
                 DWORD weightCount, ArrayRange children, ArrayRange weights)
        : ChildCount(childCount), Parent(parent), BoneMatrix(boneMatrix), WeightCount(weightCount),
          Children(children), Weights(weights) {
        static_assert(sizeof(D3DXVECTOR3) == 12 && sizeof(D3DXMATRIX) == 64 &&
                      std::is_trivially_copyable_v<D3DXMATRIX>);
        std::memcpy(static_cast<void *>(&BindPosition), bind, 12);
        std::memcpy(static_cast<void *>(&InverseBindMatrix), bind + 12, 64);
    }

    DWORD ChildCount = 0;
    DWORD KeyCount = 0;
    INT Parent = -1; // index in the object's SkinBones, -1 for none
    D3DXVECTOR3 BindPosition{0.0f, 0.0f, 0.0f};
    D3DXMATRIX InverseBindMatrix;
    D3DXMATRIX BoneMatrix; // identity when made
    DWORD WeightCount = 0;
    ArrayRange Children;       // in the skin's Children: ChildCount bone indices and a spare 0
    ArrayRange Weights;        // in the skin's Weights: WeightCount pairs and a spare zero pair
    std::vector<BoneKey> Keys; // from the attached bone animation
};

class CSR_Skin {
public:
    SharedList<CSR_SkinBone> Bones;  // parents before their children
    SharedArray<DWORD> Children;     // every bone's child list, each where its Children range says
    SharedArray<SkinWeight> Weights; // every bone's weights likewise

    size_t size() const { return Bones.size(); }
    bool empty() const { return Bones.empty(); }
    // Reached through a skin that may be changed, the bones are first taken as its own; code
    // that only reads them goes through a const skin and keeps sharing them.
    CSR_SkinBone &operator[](size_t b) { return Bones.Edit()[b]; }
    const CSR_SkinBone &operator[](size_t b) const { return Bones[b]; }
    auto begin() { return Bones.Edit().begin(); }
    auto end() { return Bones.Edit().end(); }
    auto begin() const { return Bones.begin(); }
    auto end() const { return Bones.end(); }
    void clear();

    // The bone's entries (its spare one included), cut to the arrays.
    std::span<const DWORD> ChildrenOf(const CSR_SkinBone &bone) const {
        return EntriesOf(Children.data(), Children.size(), bone.Children);
    }
    std::span<const SkinWeight> WeightsOf(const CSR_SkinBone &bone) const {
        return EntriesOf(Weights.data(), Weights.size(), bone.Weights);
    }
    // The bone's weights to change, the skin's weights first taken as its own when shared.
    std::span<SkinWeight> EditWeightsOf(const CSR_SkinBone &bone);

    // For building a skin by hand: gives bone `b` these entries, added at the end of the array
    // (its ChildCount and WeightCount are left as they are).
    void SetChildren(size_t b, std::initializer_list<DWORD> children);
    void SetWeights(size_t b, std::initializer_list<SkinWeight> weights);
};
