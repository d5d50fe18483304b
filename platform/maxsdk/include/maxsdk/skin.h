// The host's skin modifier: each mesh vertex linked to bone nodes with weights, deforming the
// mesh by the bones' motion, and offering the skin export interface.
#pragma once

#include <maxsdk/inode.h>
#include <maxsdk/object.h>
#include <maxsdk/physique.h>

#include <memory>
#include <vector>

namespace sc::maxsdk {

struct SkinLink {
    INode *bone = nullptr;
    float weight = 0;
};

class SkinModifier : public Modifier {
public:
    // node: the skinned node; vertexCount: vertices of its base mesh.
    SkinModifier(INode *node, int vertexCount);
    ~SkinModifier() override;

    Class_ID ClassID() override { return PHYSIQUE_CLASS_ID; }
    void *GetInterface(ULONG id) override;
    void ReleaseInterface(ULONG id, void *i) override;
    Object *Apply(TimeValue t, Object *input) override;

    // Adds a link of vertex v to bone with the weight.
    void AddLink(int v, INode *bone, float weight);
    // Bind of a bone: transform from the node's object space to the bone's space at bind time.
    // Bones with a bind deform the mesh; without any, the mesh is passed on unchanged.
    void SetBind(INode *bone, const Matrix3 &objectToBone);
    // Scales each vertex's weights to sum 1.
    void NormalizeWeights();

    const std::vector<std::vector<SkinLink>> &Links() const { return links_; }
    INode *Node() const { return node_; }

private:
    class Export;
    INode *node_;
    std::vector<std::vector<SkinLink>> links_;
    std::vector<std::pair<INode *, Matrix3>> binds_;
    std::unique_ptr<Export> export_;
    TimeValue cachedTime_ = 0;
    Object *cachedInput_ = nullptr;
    std::unique_ptr<TriObject> cached_;
};

} // namespace sc::maxsdk
