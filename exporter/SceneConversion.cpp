#include "SceneConversion.h"

#include "NullView.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

void ConvertPoint(Point3 &p) {
    float y = p.y;
    p.y = -p.z;
    p.z = -y;
}

void ConvertQuat(Quat &q) {
    float y = q.y;
    q.x = -q.x;
    q.y = q.z;
    q.z = y;
}

void ConvertMatrix(Matrix3 &m) {
    Point3 r1 = m.GetRow(1), r2 = m.GetRow(2);
    m.SetRow(1, -r2);
    m.SetRow(2, -r1);
    Point4 c1 = m.GetColumn(1), c2 = m.GetColumn(2);
    m.SetColumn(1, -c2);
    m.SetColumn(2, -c1);
}

void MatrixToEngine4x4(const Matrix3 &m, float out[16]) {
    Matrix3 c = m;
    ConvertMatrix(c);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i * 4 + j] = c.m[i][j];
        out[i * 4 + 3] = i == 3 ? 1.0f : 0.0f;
    }
}

// ms = ticks / 4.8 and ticks = ms * 4.8, truncated; integer arithmetic keeps exact results
// where a float factor would land just below a whole millisecond.
uint32_t MsFromTicks(TimeValue ticks) {
    return static_cast<uint32_t>(static_cast<int64_t>(ticks) * 5 / 24);
}

TimeValue TicksFromMs(uint32_t ms) {
    return static_cast<TimeValue>(static_cast<int64_t>(ms) * 24 / 5);
}

uint32_t SamplePeriod() {
    int fps = GetFrameRate();
    if (fps <= 0)
        fps = 30;
    return std::max<uint32_t>(1, static_cast<uint32_t>(1000 / fps));
}

static Object *WorldObject(INode *node) {
    return node ? node->EvalWorldState(0).obj : nullptr;
}

bool IsTargetCamera(INode *node) {
    Object *obj = WorldObject(node);
    return obj && obj->SuperClassID() == CAMERA_CLASS_ID && node->GetTarget() != nullptr;
}

bool HasMaterial(INode *node) {
    return node && node->GetMtl() != nullptr;
}

bool GetRenderMeshCopy(INode *node, Mesh &out) {
    Object *obj = WorldObject(node);
    if (!obj || obj->SuperClassID() != GEOMOBJECT_CLASS_ID)
        return false;
    BOOL needDelete = FALSE;
    Mesh *mesh = static_cast<GeomObject *>(obj)->GetRenderMesh(0, node, theNullView, needDelete);
    if (!mesh)
        return false;
    out = *mesh;
    if (needDelete)
        delete mesh;
    return true;
}

bool IsExportableMesh(INode *node) {
    if (!HasMaterial(node))
        return false;
    Object *obj = WorldObject(node);
    if (!obj || obj->SuperClassID() != GEOMOBJECT_CLASS_ID)
        return false;
    BOOL needDelete = FALSE;
    Mesh *mesh = static_cast<GeomObject *>(obj)->GetRenderMesh(0, node, theNullView, needDelete);
    if (!mesh)
        return false;
    bool any = mesh->getNumVerts() > 0;
    if (needDelete)
        delete mesh;
    return any;
}

bool IsLightNode(INode *node) {
    Object *obj = WorldObject(node);
    if (!obj || obj->SuperClassID() != LIGHT_CLASS_ID)
        return false;
    LightState ls;
    Interval valid = FOREVER;
    if (static_cast<LightObject *>(obj)->EvalLightState(0, valid, &ls) != REF_SUCCEED)
        return false;
    return ls.type == OMNI_LGT || ls.type == SPOT_LGT;
}

bool IsBoneNode(INode *node) {
    Object *obj = WorldObject(node);
    if (!obj)
        return false;
    // A node with its bone property on serves a skin whatever its object, also a mesh that is
    // skinned to itself.
    // A node with its bone property on serves a skin whatever its object, also a mesh that is
    // skinned to itself.
    if (obj->ClassID() == BONE_OBJ_CLASSID || node->GetBoneNodeOnOff())
        return true;
    if (obj->ClassID() == DUMMY_CLASS_ID)
        return false;
    Control *c = node->GetTMController();
    if (!c)
        return false;
    Class_ID id = c->ClassID();
    return id == BIPSLAVE_CONTROL_CLASS_ID || id == BIPBODY_CONTROL_CLASS_ID;
}

int CountBones(INode *node) {
    if (!node)
        return 0;
    int n = IsBoneNode(node) ? 1 : 0;
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        n += CountBones(node->GetChildNode(i));
    return n;
}

int CountBoneChildren(INode *node) {
    if (!node)
        return 0;
    int n = 0;
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        n += IsBoneNode(node->GetChildNode(i)) ? 1 : 0;
    return n;
}

void CollectBones(INode *node, std::vector<INode *> &bones) {
    if (!node)
        return;
    if (IsBoneNode(node))
        bones.push_back(node);
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        CollectBones(node->GetChildNode(i), bones);
}

INode *GetBoneByIndex(INode *root, int n) {
    std::vector<INode *> bones;
    CollectBones(root, bones);
    return n >= 0 && n < static_cast<int>(bones.size()) ? bones[n] : nullptr;
}

int GetBoneIndex(INode *root, INode *node, int &counter) {
    if (!root)
        return -1;
    if (IsBoneNode(root)) {
        if (root == node)
            return counter;
        ++counter;
    }
    for (int i = 0; i < root->NumberOfChildren(); ++i) {
        int found = GetBoneIndex(root->GetChildNode(i), node, counter);
        if (found >= 0)
            return found;
    }
    return -1;
}

int GetBoneIndex(INode *root, INode *node) {
    int counter = 0;
    return GetBoneIndex(root, node, counter);
}

namespace {

Matrix3 NoScale(Matrix3 tm) {
    tm.NoScale();
    // A mirroring transform (under a parent scaled by -1, say) has no rotation quaternion: its
    // x axis is turned back, for the bind and every key alike, so that the pose the engine makes
    // from a key equals the bind at rest and their product keeps the true motion.
    if (IsMirrored(tm))
        tm.SetRow(0, -tm.GetRow(0));
    return tm;
}

} // namespace

Matrix3 GetNoScaleNodeTM(INode *node, TimeValue ticks) {
    return NoScale(node->GetNodeTM(ticks));
}

bool HasTextureVertices(const Mesh &mesh) {
    return mesh.getNumTVerts() > 0 && mesh.tvFace.size() >= mesh.faces.size();
}

bool HasVertexColours(const Mesh &mesh) {
    // White everywhere changes nothing the material gives.
    constexpr float kWhite = 254.5f / 255.0f;
    for (const TVFace &f : mesh.vcFace)
        for (DWORD c : f.t)
            if (c < mesh.vertCol.size()) {
                const VertColor &v = mesh.vertCol[c];
                if (v.x < kWhite || v.y < kWhite || v.z < kWhite)
                    return true;
            }
    return false;
}

namespace {

// Walks the split: for each source vertex, the texture vertices at its corners in face order;
// calls visit(vertex, textureVertex, firstForVertex) once per distinct pair. The corners of
// each vertex are gathered first, so the walk is linear in the faces.
template <class Visit> void WalkCorners(const Mesh &mesh, Visit visit) {
    const uint32_t V = static_cast<uint32_t>(mesh.getNumVerts());
    const uint32_t T = static_cast<uint32_t>(mesh.getNumTVerts());
    std::vector<uint32_t> start(V + 1, 0);
    for (const Face &f : mesh.faces)
        for (DWORD v : f.v)
            if (v < V)
                ++start[v + 1];
    for (uint32_t v = 0; v < V; ++v)
        start[v + 1] += start[v];
    std::vector<uint32_t> corners(start[V]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t f = 0; f < mesh.faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
            if (mesh.faces[f].v[k] < V)
                corners[fill[mesh.faces[f].v[k]]++] = mesh.tvFace[f].t[k];
    std::vector<uint32_t> seen;
    for (uint32_t v = 0; v < V; ++v) {
        seen.clear();
        for (uint32_t c = start[v]; c < start[v + 1]; ++c) {
            uint32_t t = corners[c];
            if (t >= T || std::find(seen.begin(), seen.end(), t) != seen.end())
                continue;
            visit(v, t, seen.empty());
            seen.push_back(t);
        }
    }
}

// The lists of the split, one per texture vertex (none when the mesh has no texture vertices):
// the first texture vertex at a vertex keeps the vertex, each further one takes a new output
// vertex, numbered on from the vertex count; copy(vertex, output) is called for each new one.
template <class Copy> void MakeSplitLists(const Mesh &mesh, std::vector<SplitVertexList> &lists, Copy copy) {
    lists.clear();
    if (!HasTextureVertices(mesh))
        return;
    lists.resize(mesh.getNumTVerts());
    uint32_t next = static_cast<uint32_t>(mesh.getNumVerts());
    WalkCorners(mesh, [&](uint32_t v, uint32_t t, bool first) {
        if (first) {
            if (!lists[t].HoldsSource(v))
                lists[t].Add(v, v);
            return;
        }
        copy(v, next);
        lists[t].Add(v, next);
        ++next;
    });
}

} // namespace

uint32_t CountSplitVertices(const Mesh &mesh) {
    uint32_t n = static_cast<uint32_t>(mesh.getNumVerts());
    if (!HasTextureVertices(mesh))
        return n;
    WalkCorners(mesh, [&](uint32_t, uint32_t, bool first) {
        if (!first)
            ++n;
    });
    return n;
}

void BuildVertexTable(Mesh &mesh, const Matrix3 &tm, uint32_t n, std::vector<ExportVertex> &vertices,
                      std::vector<SplitVertexList> &lists, std::vector<FaceCorners> &faces,
                      bool withNormals) {
    const uint32_t V = static_cast<uint32_t>(mesh.getNumVerts());
    vertices.assign(std::max(n, V), ExportVertex());
    for (uint32_t i = 0; i < V; ++i) {
        Point3 p = mesh.verts[i] * tm;
        ConvertPoint(p);
        ExportVertex &out = vertices[i];
        out.x = p.x, out.y = p.y, out.z = p.z;
        if (withNormals) {
            Point3 nrm = Normalize(mesh.getNormal(static_cast<int>(i)));
            ConvertPoint(nrm);
            out.nx = nrm.x, out.ny = nrm.y, out.nz = nrm.z;
        }
    }
    faces.resize(mesh.faces.size());
    for (size_t f = 0; f < mesh.faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
            faces[f][k] = mesh.faces[f].v[k];
    MakeSplitLists(mesh, lists, [&](uint32_t v, uint32_t next) {
        if (next >= vertices.size())
            vertices.resize(next + 1);
        vertices[next] = vertices[v];
    });
    if (lists.empty())
        return;
    for (size_t t = 0; t < lists.size(); ++t) {
        const UVVert &uv = mesh.tVerts[t];
        for (uint32_t out : lists[t].output) {
            vertices[out].u = uv.x;
            vertices[out].v = -uv.y;
        }
    }
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            uint32_t t = mesh.tvFace[f].t[k];
            if (t >= lists.size())
                continue;
            int64_t out = lists[t].OutputOf(mesh.faces[f].v[k]);
            if (out >= 0)
                faces[f][k] = static_cast<uint32_t>(out);
        }
    }
}

void BuildSkinVertexTable(Mesh &mesh, const Matrix3 &tm, uint32_t n, std::vector<ExportVertex> &vertices,
                          std::vector<SplitVertexList> &lists, std::vector<FaceCorners> &faces) {
    BuildVertexTable(mesh, tm, n, vertices, lists, faces, false);
}

void BuildSplitLists(const Mesh &mesh, std::vector<SplitVertexList> &lists) {
    MakeSplitLists(mesh, lists, [](uint32_t, uint32_t) {});
}

void MapSplitCopies(uint32_t vertexCount, const std::vector<SplitVertexList> &lists,
                    std::vector<std::vector<uint32_t>> &copies) {
    copies.assign(vertexCount, {});
    for (const SplitVertexList &list : lists) {
        for (size_t i = 0; i < list.source.size(); ++i) {
            uint32_t src = list.source[i], out = list.output[i];
            if (src >= vertexCount || out == src)
                continue;
            auto &c = copies[src];
            if (std::find(c.begin(), c.end(), out) == c.end())
                c.push_back(out);
        }
    }
}

void ComputeMeshBounds(const Mesh &mesh, const Matrix3 &tm, Point3 &centre, Point3 &max, Point3 &min) {
    centre = max = min = Point3();
    for (int i = 0; i < mesh.getNumVerts(); ++i) {
        Point3 p = mesh.verts[i] * tm;
        ConvertPoint(p);
        if (i == 0) {
            max = min = p;
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            max[a] = std::max(max[a], p[a]);
            min[a] = std::min(min[a], p[a]);
        }
    }
    centre = (max + min) / 2.0f;
}

bool IsMirrored(const Matrix3 &tm) {
    return DotProd(CrossProd(tm.GetRow(0), tm.GetRow(1)), tm.GetRow(2)) < 0;
}

Point3 CameraUpVector(const Point3 &position, const Point3 &target) {
    Point3 d = position - target;
    float len = d.Length();
    if (len != 0)
        d = d / len;
    float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (az >= std::max(ax, ay))
        return {0, -1, 0};
    if (ay >= ax && ay >= 1.0f)
        return d.y >= 0 ? Point3(0, 0, 1) : Point3(0, 0, -1);
    return {0, -1, 0};
}

Modifier *FindPhysiqueModifier(INode *node) {
    Object *obj = node ? node->GetObjectRef() : nullptr;
    while (obj && obj->SuperClassID() == GEN_DERIVOB_CLASS_ID) {
        auto *derived = static_cast<IDerivedObject *>(obj);
        for (int i = 0; i < derived->NumModifiers(); ++i) {
            Modifier *mod = derived->GetModifier(i);
            if (mod && mod->ClassID() == PHYSIQUE_CLASS_ID)
                return mod;
        }
        obj = derived->GetObjRef();
    }
    return nullptr;
}

namespace {

// Adds vertex `vertex`'s weight `w` to `bone`'s list; with `merge`, to the pair the list already
// holds for the vertex. The pairs from `from[bone]` on were added by the vertex walk now running,
// which goes up through the vertices and adds one pair a vertex a bone: of them only the last can
// hold this vertex, so only the pairs before them are looked through.
void AddWeight(std::vector<BoneRecord> &bones, const std::vector<size_t> &from, int bone, uint32_t vertex, float w,
               bool merge) {
    if (bone < 0 || bone >= static_cast<int>(bones.size()))
        return;
    BoneRecord &rec = bones[bone];
    if (merge) {
        const size_t earlier = from[static_cast<size_t>(bone)];
        for (size_t i = 0; i < earlier; ++i) {
            if (rec.weights[i].vertex == vertex) {
                rec.weights[i].weight += w;
                return;
            }
        }
        if (rec.weights.size() > earlier && rec.weights.back().vertex == vertex) {
            rec.weights.back().weight += w;
            return;
        }
    }
    rec.weights.push_back({vertex, w});
    rec.weightCount = static_cast<int32_t>(rec.weights.size());
}

int BoneIndexOf(INode *root, INode *node) {
    return IsBoneNode(node) ? GetBoneIndex(root, node) : -1;
}

int ReadPhysiqueWeights(INode *node, INode *root, Modifier *mod, std::vector<BoneRecord> &bones) {
    auto *phy = static_cast<IPhysiqueExport *>(mod->GetInterface(I_PHYEXPORT));
    if (!phy)
        return 1;
    IPhyContextExport *ctx = phy->GetContextInterface(node);
    if (ctx) {
        ctx->ConvertToRigid(TRUE);
        ctx->AllowBlending(TRUE);
        // The vertices name their bones again and again: each node's index is found once.
        std::unordered_map<INode *, int> indexOf;
        auto boneIndex = [&](INode *bone) {
            auto [at, added] = indexOf.emplace(bone, -1);
            if (added)
                at->second = BoneIndexOf(root, bone);
            return at->second;
        };
        std::vector<size_t> from(bones.size());
        for (size_t b = 0; b < bones.size(); ++b)
            from[b] = bones[b].weights.size();
        int count = ctx->GetNumberVertices();
        for (int i = 0; i < count; ++i) {
            IPhyVertexExport *vtx = ctx->GetVertexInterface(i);
            if (!vtx)
                continue;
            int type = vtx->GetVertexType();
            if (type == RIGID_TYPE) {
                auto *rigid = static_cast<IPhyRigidVertex *>(vtx);
                AddWeight(bones, from, boneIndex(rigid->GetNode()), static_cast<uint32_t>(i), 1.0f, false);
            } else if (type == RIGID_BLENDED_TYPE) {
                auto *blended = static_cast<IPhyBlendedRigidVertex *>(vtx);
                for (int j = 0; j < blended->GetNumberNodes(); ++j)
                    AddWeight(bones, from, boneIndex(blended->GetNode(j)), static_cast<uint32_t>(i),
                              blended->GetWeight(j), true);
            }
        }
        phy->ReleaseContextInterface(ctx);
    }
    mod->ReleaseInterface(I_PHYEXPORT, phy);
    return 0;
}

} // namespace

void ReadSkinWeights(INode *node, INode *root, std::vector<BoneRecord> &bones) {
    if (!IsExportableMesh(node))
        return;
    if (Modifier *mod = FindPhysiqueModifier(node))
        ReadPhysiqueWeights(node, root, mod, bones);
}

int BuildBoneHierarchy(INode *node, INode *root, int parent, std::vector<BoneRecord> &bones) {
    if (!node)
        return -1;
    if (!IsBoneNode(node)) {
        for (int c = 0; c < node->NumberOfChildren(); ++c)
            BuildBoneHierarchy(node->GetChildNode(c), root, -1, bones);
        return -1;
    }
    int i = GetBoneIndex(root, node);
    if (i < 0 || i >= static_cast<int>(bones.size()))
        return -1;
    BoneRecord &rec = bones[i];
    Matrix3 bind = GetNoScaleNodeTM(node, 0);
    bind.Invert();
    MatrixToEngine4x4(bind, rec.inverseBind);
    rec.parent = parent;
    rec.childCount = CountBoneChildren(node);
    // Every child is visited, also below a bone without bone children, so that a bone under a
    // non-bone node still gets its record (parent -1, its own inverse bind matrix).
    for (int c = 0; c < node->NumberOfChildren(); ++c) {
        int child = BuildBoneHierarchy(node->GetChildNode(c), root, i, bones);
        if (child >= 0)
            bones[i].children.push_back(static_cast<uint32_t>(child));
    }
    return i;
}

namespace {

// The bones and every node above them, each node once, with the position of its parent.
struct NodeChains {
    std::vector<INode *> nodes;
    std::vector<int> parent; // -1 for the top of a chain
    std::vector<int> bone;   // the position of each bone's node
};

NodeChains ChainsOf(const std::vector<INode *> &bones) {
    NodeChains chains;
    std::unordered_map<INode *, int> at;
    auto add = [&](INode *node, auto &self) -> int {
        if (!node)
            return -1;
        auto found = at.find(node);
        if (found != at.end())
            return found->second;
        const int parent = self(node->GetParentNode(), self);
        const int index = static_cast<int>(chains.nodes.size());
        chains.nodes.push_back(node);
        chains.parent.push_back(parent);
        at.emplace(node, index);
        return index;
    };
    for (INode *b : bones)
        chains.bone.push_back(add(b, add));
    return chains;
}

// The bind position of the record of each bone node: the translation of its converted
// transform at time 0, without scale.
void BindPositions(const std::vector<INode *> &nodes, std::vector<BoneRecord> &bones) {
    for (size_t b = 0; b < nodes.size(); ++b) {
        Matrix3 bind = GetNoScaleNodeTM(nodes[b], 0);
        ConvertMatrix(bind);
        Point3 p = bind.GetTrans();
        bones[b].bindPosition[0] = p.x, bones[b].bindPosition[1] = p.y, bones[b].bindPosition[2] = p.z;
    }
}

} // namespace

uint32_t SampleBoneKeys(INode *root, TimeValue start, TimeValue end, uint32_t period,
                        std::vector<BoneRecord> &bones) {
    std::vector<INode *> nodes;
    CollectBones(root, nodes);
    if (nodes.empty() || period == 0)
        return 0;
    uint32_t s = MsFromTicks(start), e = MsFromTicks(end);
    const size_t count = std::min(nodes.size(), bones.size());
    nodes.resize(count);
    // Each node's transform is taken once per sample time, for all the bones below it; a bone's
    // world transform is its own times each parent's in turn, as the node gives it.
    const NodeChains chains = ChainsOf(nodes);
    std::vector<Matrix3> local(chains.nodes.size());
    for (uint32_t t = s; t < e + period; t += period) {
        const TimeValue ticks = TicksFromMs(t);
        for (size_t i = 0; i < chains.nodes.size(); ++i)
            local[i] = chains.nodes[i]->GetLocalTM(ticks);
        for (size_t b = 0; b < count; ++b) {
            const int at = chains.bone[b];
            Matrix3 world = local[at];
            for (int p = chains.parent[at]; p >= 0; p = chains.parent[p])
                world = world * local[p];
            Matrix3 m = NoScale(world);
            ConvertMatrix(m);
            Quat q(m);
            q.Normalize();
            // The engine turns a key's quaternion into the transpose of its rotation matrix (the
            // convention of the original host's quaternions), so the key holds the conjugate.
            q = q.Conjugate();
            BoneKey key;
            key.time = std::min(t, e);
            Point3 tr = m.GetTrans();
            key.tx = tr.x, key.ty = tr.y, key.tz = tr.z;
            key.qx = q.x, key.qy = q.y, key.qz = q.z, key.qw = q.w;
            bones[b].keys.push_back(key);
        }
    }
    BindPositions(nodes, bones);
    return bones.empty() ? 0 : static_cast<uint32_t>(bones[0].keys.size());
}

void SampleBindPositions(INode *root, std::vector<BoneRecord> &bones) {
    std::vector<INode *> nodes;
    CollectBones(root, nodes);
    nodes.resize(std::min(nodes.size(), bones.size()));
    BindPositions(nodes, bones);
}

Point3 SkeletonCentre(INode *root) {
    const int boneCount = CountBones(root);
    if (boneCount == 0 || SamplePeriod() == 0)
        return Point3(0, 0, 0);
    std::vector<BoneRecord> bones(static_cast<size_t>(boneCount));
    SampleBindPositions(root, bones);
    Point3 mean;
    for (const BoneRecord &b : bones)
        mean += Point3(b.bindPosition[0], b.bindPosition[1], b.bindPosition[2]);
    return mean / static_cast<float>(bones.size());
}

void MoveInverseBind(float m[16], const Point3 &offset) {
    // Translation(offset) x M: the fourth row gains offset times the first three.
    for (int j = 0; j < 3; ++j)
        m[12 + j] += offset.x * m[j] + offset.y * m[4 + j] + offset.z * m[8 + j];
}

void SpreadWeightsToCopies(int boneCount, std::vector<BoneRecord> &bones,
                           const std::vector<std::vector<uint32_t>> &copies) {
    for (int b = 0; b < boneCount && b < static_cast<int>(bones.size()); ++b) {
        BoneRecord &rec = bones[b];
        size_t before = rec.weights.size();
        for (size_t i = 0; i < before; ++i) {
            BoneWeight pair = rec.weights[i];
            if (pair.vertex >= copies.size())
                continue;
            for (uint32_t c : copies[pair.vertex])
                rec.weights.push_back({c, pair.weight});
        }
        rec.weightCount = static_cast<int32_t>(rec.weights.size());
    }
}
