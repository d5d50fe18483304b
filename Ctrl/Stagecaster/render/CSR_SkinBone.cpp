/*
 * Empties a skin and edits its shared arrays, where a bone finds its entries by start and count.
 */
#include "CSR_SkinBone.h"

void CSR_Skin::clear() {
    Bones = SharedList<CSR_SkinBone>();
    Children.clear();
    Weights.clear();
}

// The span points into the skin's array, which a later SetWeights may move.
std::span<SkinWeight> CSR_Skin::EditWeightsOf(const CSR_SkinBone &bone) {
    const auto weights = Weights.Edit();
    return EntriesOf(weights.data(), weights.size(), bone.Weights);
}

void CSR_Skin::SetChildren(size_t b, std::initializer_list<DWORD> children) {
    CSR_SkinBone &bone = Bones.Edit().at(b);
    bone.Children = ArrayRange{static_cast<DWORD>(Children.size()), static_cast<DWORD>(children.size())};
    auto all = Children.Edit();
    all.insert(all.end(), children);
}

void CSR_Skin::SetWeights(size_t b, std::initializer_list<SkinWeight> weights) {
    CSR_SkinBone &bone = Bones.Edit().at(b);
    auto all = Weights.Edit();
    // Set before the insert, while the size is still the new start: two weights after five give
    // {5, 2}.
    bone.Weights = ArrayRange{static_cast<DWORD>(all.size()), static_cast<DWORD>(weights.size())};
    all.insert(all.end(), weights);
}
