/*
 * Holds bone weights per vertex and uses them in two ways: it offers them to exporters through the
 * Physique interfaces, and it deforms a mesh in Apply. An exporter asks the modifier for the
 * export interface, that for a context on the node, and the context for each vertex. Contexts and
 * vertices belong to the object that handed them out, until they are released or that object goes
 * away. Bind matrices are needed only for the deformation.
 */
#include <maxsdk/skin.h>

#include <algorithm>

namespace sc::maxsdk {

namespace {

class RigidVertex : public IPhyRigidVertex {
public:
    INode *node = nullptr;
    int GetVertexType() override { return RIGID_TYPE; }
    INode *GetNode() override { return node; }
};

class BlendedVertex : public IPhyBlendedRigidVertex {
public:
    std::vector<SkinLink> links;
    int GetVertexType() override { return RIGID_BLENDED_TYPE; }
    int GetNumberNodes() override { return static_cast<int>(links.size()); }
    // An index out of range gives no bone, and GetWeight gives 0 for it.
    INode *GetNode(int i) override { return i >= 0 && i < GetNumberNodes() ? links[i].bone : nullptr; }
    float GetWeight(int i) override { return i >= 0 && i < GetNumberNodes() ? links[i].weight : 0.0f; }
};

class Context : public IPhyContextExport {
public:
    // The links are referenced, not copied, so the context must not outlive the modifier.
    explicit Context(const std::vector<std::vector<SkinLink>> &links) : links_(links) {}
    // The flag has no effect, as each vertex handed out is of a rigid or blended rigid type
    // anyway.
    void ConvertToRigid(BOOL flag) override { (void)flag; }
    // Affects vertices asked for from now on; those already handed out keep their type.
    void AllowBlending(BOOL flag) override { blending_ = flag; }
    int GetNumberVertices() override { return static_cast<int>(links_.size()); }
    IPhyVertexExport *GetVertexInterface(int i) override {
        // Callers must expect null for a vertex without links as well as for a bad index.
        if (i < 0 || i >= GetNumberVertices() || links_[i].empty())
            return nullptr;
        const auto &links = links_[i];
        // Without blending the heaviest bone stands for the vertex: weights 0.3 and 0.7 give the
        // second bone, and a tie goes to the earlier link.
        if (links.size() == 1 || !blending_) {
            auto v = std::make_unique<RigidVertex>();
            v->node = std::max_element(links.begin(), links.end(), [](const SkinLink &a, const SkinLink &b) {
                          return a.weight < b.weight;
                      })->bone;
            vertices_.push_back(std::move(v));
        } else {
            auto v = std::make_unique<BlendedVertex>();
            // A copy, so later changes to the modifier's weights do not reach this vertex.
            v->links = links;
            vertices_.push_back(std::move(v));
        }
        return vertices_.back().get();
    }
    void ReleaseVertexInterface(IPhyVertexExport *v) override {
        vertices_.erase(
            std::remove_if(vertices_.begin(), vertices_.end(),
                           [v](const std::unique_ptr<IPhyVertexExport> &p) { return p.get() == v; }),
            vertices_.end());
    }

private:
    const std::vector<std::vector<SkinLink>> &links_;
    BOOL blending_ = FALSE;
    std::vector<std::unique_ptr<IPhyVertexExport>> vertices_;
};

} // namespace

class SkinModifier::Export : public IPhysiqueExport {
public:
    explicit Export(SkinModifier &mod) : mod_(mod) {}
    IPhyContextExport *GetContextInterface(INode *node) override {
        // The weights describe one node only, so any other gets no context.
        if (node != mod_.node_)
            return nullptr;
        contexts_.push_back(std::make_unique<Context>(mod_.links_));
        return contexts_.back().get();
    }
    void ReleaseContextInterface(IPhyContextExport *context) override {
        contexts_.erase(
            std::remove_if(contexts_.begin(), contexts_.end(),
                           [context](const std::unique_ptr<Context> &p) { return p.get() == context; }),
            contexts_.end());
    }
    size_t OpenContexts() const { return contexts_.size(); }

private:
    SkinModifier &mod_;
    std::vector<std::unique_ptr<Context>> contexts_;
};

SkinModifier::SkinModifier(INode *node, int vertexCount)
    : node_(node), links_(std::max(vertexCount, 0)), export_(std::make_unique<Export>(*this)) {}

// Defined here because destroying export_ needs the complete Export type.
SkinModifier::~SkinModifier() = default;

void *SkinModifier::GetInterface(ULONG id) {
    // The cast comes before the conversion to void*, so the caller can cast back to
    // IPhysiqueExport and get a valid pointer.
    if (id == I_PHYEXPORT)
        return static_cast<IPhysiqueExport *>(export_.get());
    return nullptr;
}

// Nothing to free: the export object lives as long as the modifier and may be asked for again.
void SkinModifier::ReleaseInterface(ULONG, void *) {}

// Links are appended without merging, so adding a bone twice gives the vertex two links to it.
void SkinModifier::AddLink(int v, INode *bone, float weight) {
    if (v < 0 || v >= static_cast<int>(links_.size()) || !bone)
        return;
    links_[v].push_back({bone, weight});
}

// Keeps one bind per bone; a later call replaces the earlier matrix.
void SkinModifier::SetBind(INode *bone, const Matrix3 &objectToBone) {
    for (auto &b : binds_) {
        if (b.first == bone) {
            b.second = objectToBone;
            return;
        }
    }
    binds_.emplace_back(bone, objectToBone);
}

void SkinModifier::NormalizeWeights() {
    for (auto &links : links_) {
        float sum = 0;
        for (const SkinLink &l : links)
            sum += l.weight;
        // Weights 1 and 3 become 0.25 and 0.75. A vertex with no positive sum is left alone, which
        // avoids dividing by zero.
        if (sum > 0)
            for (SkinLink &l : links)
                l.weight /= sum;
    }
}

// Hands the input back unless there are binds, a node and a triangle mesh. The result belongs to
// the modifier and lasts until a call with another time or input replaces it.
Object *SkinModifier::Apply(TimeValue t, Object *input) {
    if (binds_.empty() || !input || input->ClassID() != TRIOBJ_CLASS_ID || !node_)
        return input;
    if (cached_ && cachedTime_ == t && cachedInput_ == input)
        return cached_.get();
    const Mesh &in = static_cast<TriObject *>(input)->mesh;
    auto out = std::make_unique<TriObject>();
    out->mesh = in;
    // Each vertex: object space -> bone space at bind -> world at t, blended, back to object space.
    Matrix3 worldToObject = Inverse(node_->GetObjectTM(t));
    // Each bone's full matrix is worked out once here rather than for every vertex.
    std::vector<std::pair<INode *, Matrix3>> moves;
    for (const auto &[bone, bind] : binds_)
        moves.emplace_back(bone, bind * bone->GetNodeTM(t) * worldToObject);
    // Vertices beyond the weight table keep their input position.
    size_t n = std::min(in.verts.size(), links_.size());
    for (size_t v = 0; v < n; ++v) {
        Point3 sum;
        float total = 0;
        for (const SkinLink &l : links_[v]) {
            auto it =
                std::find_if(moves.begin(), moves.end(), [&](const auto &m) { return m.first == l.bone; });
            // A bone without a bind is skipped, and dividing by the total of the others makes up
            // for it: with one of two 0.5 links skipped, the sum is divided by 0.5.
            if (it == moves.end())
                continue;
            sum += (in.verts[v] * it->second) * l.weight;
            total += l.weight;
        }
        if (total > 0)
            out->mesh.verts[v] = sum / total;
    }
    cached_ = std::move(out);
    cachedTime_ = t;
    cachedInput_ = input;
    return cached_.get();
}

} // namespace sc::maxsdk
