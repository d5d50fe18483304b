// Fills a host scene from a model file read with Assimp.
//
// Assimp keeps column vectors (p' = M p) with Y up; this host keeps row vectors (p' = p M) with
// Z up. A point (x, y, z) of Assimp becomes (x, -z, y) here (a quarter turn about X, so
// handedness and face winding stay), and a matrix M becomes B^T M^T B with B that turn.
//
// Each Assimp node becomes a node; its meshes become one triangle mesh whose vertices are the
// distinct positions and whose texture vertices are the distinct UV pairs (so vertices are
// shared across UV seams as a modelling host keeps them); several materials become a
// multi/sub-object material. Skinned meshes get a skin modifier; the nodes their bones name,
// and the nodes between two of those, become bone objects (a mesh node named as a bone keeps its
// mesh and has its bone property set). Cameras and spot or directional
// lights get a target node. Node animation (the file's first animation) is sampled at any tick.
// A material's diffuse texture is found as the scene's format names it (scene_textures.h), or
// carries the image itself when the scene file holds it; vertex colours are kept on the mesh.
#include "assimp_reading.h"
#include "scene_textures.h"

#include <maxsdk/scene.h>
#include <maxsdk/skin.h>

#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace sc::maxsdk {

namespace {

constexpr float kPi = 3.14159265358979f;

Point3 ToHost(const aiVector3D &v) {
    return {v.x, -v.z, v.y};
}

Matrix3 ToHost(const aiMatrix4x4 &a) {
    Matrix3 rowForm;
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 3; ++j)
            rowForm.m[i][j] = a[j][i];
        rowForm.m[3][i] = a[i][3];
    }
    const Matrix3 turn(Point3(1, 0, 0), Point3(0, 0, 1), Point3(0, -1, 0), Point3());
    const Matrix3 back(Point3(1, 0, 0), Point3(0, 0, -1), Point3(0, 1, 0), Point3());
    return back * rowForm * turn;
}

// True when the keys after the first are in time order (as files keep them).
template <class Key> bool InTimeOrder(const std::vector<Key> &keys) {
    for (size_t k = 1; k + 1 < keys.size(); ++k)
        if (!(keys[k].mTime <= keys[k + 1].mTime))
            return false;
    return true;
}

// The last key of the run from the first whose times are all at or before `time` (the first key
// when the second is later). Keys after the first in time order are searched by halves.
template <class Key> unsigned FindKey(const Key *keys, unsigned count, double time, bool ordered) {
    if (ordered && count > 1 && !std::isnan(time)) {
        const Key *after = std::upper_bound(keys + 1, keys + count, time,
                                            [](double t, const Key &key) { return t < key.mTime; });
        return static_cast<unsigned>(after - keys) - 1;
    }
    unsigned i = 0;
    while (i + 1 < count && keys[i + 1].mTime <= time)
        ++i;
    return i;
}

aiVector3D SampleVector(const aiVectorKey *keys, unsigned count, double time, const aiVector3D &fallback,
                        bool ordered) {
    if (count == 0)
        return fallback;
    if (time <= keys[0].mTime || count == 1)
        return keys[0].mValue;
    unsigned i = FindKey(keys, count, time, ordered);
    if (i + 1 >= count)
        return keys[count - 1].mValue;
    double span = keys[i + 1].mTime - keys[i].mTime;
    float f = span > 0 ? static_cast<float>((time - keys[i].mTime) / span) : 0.0f;
    return keys[i].mValue + (keys[i + 1].mValue - keys[i].mValue) * f;
}

aiQuaternion SampleQuat(const aiQuatKey *keys, unsigned count, double time, const aiQuaternion &fallback,
                        bool ordered) {
    if (count == 0)
        return fallback;
    if (time <= keys[0].mTime || count == 1)
        return keys[0].mValue;
    unsigned i = FindKey(keys, count, time, ordered);
    if (i + 1 >= count)
        return keys[count - 1].mValue;
    double span = keys[i + 1].mTime - keys[i].mTime;
    float f = span > 0 ? static_cast<float>((time - keys[i].mTime) / span) : 0.0f;
    aiQuaternion out;
    aiQuaternion::Interpolate(out, keys[i].mValue, keys[i + 1].mValue, f);
    return out.Normalize();
}

// The distinct points of a mesh in the order they first come, each with its index. Points
// whose coordinates compare equal are one point (0 and -0 alike). Coordinates that are not
// numbers compare equal to any other, which only the ordered map keeps as it always has.
template <size_t N> class PointIndex {
public:
    using Point = std::array<float, N>;

    // `expected`: about how many points will be added.
    PointIndex(bool anyNaN, size_t expected) : ordered_(anyNaN) {
        if (!ordered_)
            hashed_.reserve(expected);
    }

    // The index of the point, and whether it is new (it then takes `next`).
    std::pair<DWORD, bool> Add(const Point &p, DWORD next) {
        if (ordered_) {
            auto [it, added] = map_.emplace(p, next);
            return {it->second, added};
        }
        auto [it, added] = hashed_.emplace(p, next);
        return {it->second, added};
    }

private:
    struct Hash {
        size_t operator()(const Point &p) const {
            size_t h = 0;
            for (float f : p) {
                uint32_t u = 0;
                if (f != 0.0f) // -0 and 0 hash alike
                    std::memcpy(&u, &f, 4);
                h = h * 1000003u ^ u;
            }
            return h;
        }
    };
    struct Equal {
        bool operator()(const Point &a, const Point &b) const {
            for (size_t i = 0; i < N; ++i)
                if (!(a[i] == b[i]))
                    return false;
            return true;
        }
    };

    bool ordered_;
    std::map<Point, DWORD> map_;
    std::unordered_map<Point, DWORD, Hash, Equal> hashed_;
};

// Writes `v` as `n` little-endian bytes.
void PutLittle(std::string &out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The bytes of an image file for a texture the scene holds, with the file's usual extension:
// an encoded image as it is, raw texels as a 32-bit TGA file. False for an image too large to
// be one or without data.
bool EmbeddedImageFile(const aiTexture &t, std::string &bytes, std::string &ext) {
    if (!t.pcData || t.mWidth == 0)
        return false;
    if (t.mHeight == 0) {
        bytes.assign(reinterpret_cast<const char *>(t.pcData), t.mWidth);
        ext.clear();
        for (const char *h = t.achFormatHint; *h && h < t.achFormatHint + sizeof t.achFormatHint; ++h)
            if (std::isalnum(static_cast<unsigned char>(*h)))
                ext += static_cast<char>(std::tolower(static_cast<unsigned char>(*h)));
        if (ext == "jpeg")
            ext = "jpg";
        // Without a usable hint the first bytes tell the common formats.
        if (ext.empty() || ext.size() > 4) {
            if (bytes.compare(0, 4, "\x89PNG") == 0)
                ext = "png";
            else if (bytes.compare(0, 2, "\xFF\xD8") == 0)
                ext = "jpg";
            else if (bytes.compare(0, 2, "BM") == 0)
                ext = "bmp";
            else if (bytes.compare(0, 4, "DDS ") == 0)
                ext = "dds";
            else
                ext = "tga"; // the one common format without a signature
        }
        return true;
    }
    constexpr unsigned kMaxSide = 16384;
    if (t.mWidth > kMaxSide || t.mHeight > kMaxSide)
        return false;
    // Uncompressed, top-left origin, 32 bits a pixel in B, G, R, A order (as the texels are kept).
    bytes.clear();
    PutLittle(bytes, 0, 2);
    PutLittle(bytes, 2, 1);
    PutLittle(bytes, 0, 4);
    PutLittle(bytes, 0, 1);
    PutLittle(bytes, 0, 4);
    PutLittle(bytes, t.mWidth, 2);
    PutLittle(bytes, t.mHeight, 2);
    PutLittle(bytes, 32, 1);
    PutLittle(bytes, 0x28, 1);
    const size_t texels = static_cast<size_t>(t.mWidth) * t.mHeight;
    bytes.reserve(bytes.size() + texels * 4);
    for (size_t i = 0; i < texels; ++i) {
        const aiTexel &x = t.pcData[i];
        bytes += static_cast<char>(x.b);
        bytes += static_cast<char>(x.g);
        bytes += static_cast<char>(x.r);
        bytes += static_cast<char>(x.a);
    }
    ext = "tga";
    return true;
}

// The index of the scene's texture that `name` names ("*3"), or -1.
int EmbeddedIndex(const aiScene &ai, const std::string &name) {
    if (name.size() < 2 || name[0] != '*' || name.size() > 10)
        return -1;
    unsigned index = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        index = index * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return index < ai.mNumTextures && ai.mTextures && ai.mTextures[index] ? static_cast<int>(index) : -1;
}
} // namespace

// Names every diffuse texture the scene holds by its index ("*0"), as some formats name them
// already: the index survives any form the scene is handed over in, the texture's own file name
// ("duck.png" inside an archive) need not.
void NameEmbeddedTextures(const aiScene &ai) {
    for (unsigned m = 0; m < ai.mNumMaterials; ++m) {
        aiMaterial *mat = ai.mMaterials[m];
        aiString file;
        if (!mat || mat->GetTextureCount(aiTextureType_DIFFUSE) == 0 ||
            mat->GetTexture(aiTextureType_DIFFUSE, 0, &file) != AI_SUCCESS || EmbeddedIndex(ai, file.C_Str()) >= 0)
            continue;
        const aiTexture *held = ai.GetEmbeddedTexture(file.C_Str());
        for (unsigned t = 0; held && t < ai.mNumTextures; ++t)
            if (ai.mTextures[t] == held) {
                const aiString index(("*" + std::to_string(t)).c_str());
                mat->AddProperty(&index, AI_MATKEY_TEXTURE_DIFFUSE(0));
                break;
            }
    }
}

namespace {

class Builder {
public:
    Builder(const aiScene &ai, Scene &scene, const std::string &path) : ai_(ai), scene_(scene), path_(path) {}

    void Run() {
        if (ai_.mNumAnimations > 0) {
            anim_ = ai_.mAnimations[0];
            tps_ = anim_->mTicksPerSecond > 0 ? anim_->mTicksPerSecond : 25.0;
            double seconds = anim_->mDuration / tps_;
            scene_.SetAnimRange(Interval(0, static_cast<TimeValue>(std::lround(seconds * TIME_TICKSPERSEC))));
        }
        FindBones();
        BuildNode(ai_.mRootNode, nullptr);
        for (auto &[node, ainode] : pending_)
            BuildObject(node, ainode);
    }

private:
    void FindBones() {
        std::set<std::string> named;
        for (unsigned m = 0; m < ai_.mNumMeshes; ++m)
            for (unsigned b = 0; b < ai_.mMeshes[m]->mNumBones; ++b)
                named.insert(ai_.mMeshes[m]->mBones[b]->mName.C_Str());
        // A node is a bone when a mesh's bone names it, or when it lies between two such nodes.
        std::function<bool(const aiNode *, bool)> walk = [&](const aiNode *n, bool boneAbove) {
            bool isNamed = named.count(n->mName.C_Str()) > 0;
            bool below = false;
            for (unsigned i = 0; i < n->mNumChildren; ++i)
                below = walk(n->mChildren[i], boneAbove || isNamed) || below;
            if (isNamed || (boneAbove && below && n->mNumMeshes == 0))
                boneNodes_.insert(n);
            return isNamed || below;
        };
        walk(ai_.mRootNode, false);
    }

    const aiNodeAnim *Channel(const aiNode *n) const {
        if (!anim_)
            return nullptr;
        for (unsigned c = 0; c < anim_->mNumChannels; ++c)
            if (anim_->mChannels[c]->mNodeName == n->mName)
                return anim_->mChannels[c];
        return nullptr;
    }

    void BuildNode(const aiNode *n, INode *parent) {
        INode *node = scene_.CreateNode(n->mName.C_Str(), parent);
        byName_.emplace(n->mName.C_Str(), node);
        // A camera or light away from its node's origin: a childless node takes that place in
        // its own transform (as a host keeps them); otherwise it becomes the object offset.
        Matrix3 pre;
        aiVector3D origin = ObjectOrigin(n);
        if (n->mNumMeshes == 0 && !(origin == aiVector3D())) {
            if (n->mNumChildren == 0)
                pre = TransMatrix(ToHost(origin)), folded_.insert(n);
            else
                node->SetObjOffsetPos(ToHost(origin));
        }
        node->SetLocalTM(pre * ToHost(n->mTransformation));
        if (const aiNodeAnim *ch = Channel(n)) {
            // The importer's data goes away with it: the track keeps copies of the keys.
            aiVector3D scale, pos;
            aiQuaternion rot;
            n->mTransformation.Decompose(scale, rot, pos);
            std::vector<aiVectorKey> sk(ch->mScalingKeys, ch->mScalingKeys + ch->mNumScalingKeys);
            std::vector<aiQuatKey> rk(ch->mRotationKeys, ch->mRotationKeys + ch->mNumRotationKeys);
            std::vector<aiVectorKey> pk(ch->mPositionKeys, ch->mPositionKeys + ch->mNumPositionKeys);
            double tps = tps_;
            const bool so = InTimeOrder(sk), ro = InTimeOrder(rk), po = InTimeOrder(pk);
            node->SetLocalTMTrack([sk, rk, pk, scale, rot, pos, tps, pre, so, ro, po](TimeValue t) {
                double time = static_cast<double>(t) / TIME_TICKSPERSEC * tps;
                aiVector3D s = SampleVector(sk.data(), static_cast<unsigned>(sk.size()), time, scale, so);
                aiQuaternion q = SampleQuat(rk.data(), static_cast<unsigned>(rk.size()), time, rot, ro);
                aiVector3D p = SampleVector(pk.data(), static_cast<unsigned>(pk.size()), time, pos, po);
                return pre * ToHost(aiMatrix4x4(s, q, p));
            });
        }
        pending_.emplace_back(node, n);
        for (unsigned i = 0; i < n->mNumChildren; ++i)
            BuildNode(n->mChildren[i], node);
    }

    StdMat *Material(unsigned index) {
        if (index >= ai_.mNumMaterials)
            return nullptr;
        auto found = materials_.find(index);
        if (found != materials_.end())
            return found->second;
        const aiMaterial *am = ai_.mMaterials[index];
        StdMat *mat = scene_.Make<StdMat>();
        aiString name;
        if (am->Get(AI_MATKEY_NAME, name) == AI_SUCCESS)
            mat->SetName(name.C_Str());
        aiColor3D c;
        if (am->Get(AI_MATKEY_COLOR_AMBIENT, c) == AI_SUCCESS)
            mat->ambient = Color(c.r, c.g, c.b);
        if (am->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS)
            mat->diffuse = Color(c.r, c.g, c.b);
        if (am->Get(AI_MATKEY_COLOR_SPECULAR, c) == AI_SUCCESS)
            mat->specular = Color(c.r, c.g, c.b);
        float f = 0;
        if (am->Get(AI_MATKEY_SHININESS, f) == AI_SUCCESS)
            mat->shininess = std::clamp(f / 100.0f, 0.0f, 1.0f);
        if (am->Get(AI_MATKEY_OPACITY, f) == AI_SUCCESS)
            mat->transparency = std::clamp(1.0f - f, 0.0f, 1.0f);
        aiString file;
        if (am->GetTextureCount(aiTextureType_DIFFUSE) > 0 &&
            am->GetTexture(aiTextureType_DIFFUSE, 0, &file) == AI_SUCCESS) {
            mat->maps[ID_DI] = Bitmap(file.C_Str());
        }
        materials_[index] = mat;
        return mat;
    }

    // The bitmap of a texture the scene names: the image itself when the scene holds it, else
    // the file found where the scene's format keeps it.
    BitmapTex *Bitmap(const std::string &name) {
        BitmapTex *tex = scene_.Make<BitmapTex>();
        const int index = EmbeddedIndex(ai_, name);
        const aiTexture *held = index >= 0 ? ai_.mTextures[index] : ai_.GetEmbeddedTexture(name.c_str());
        std::string bytes, ext;
        if (held && EmbeddedImageFile(*held, bytes, ext)) {
            tex->SetMapName(name);
            tex->SetEmbeddedImage(std::move(bytes), std::move(ext));
            return tex;
        }
        const std::string found = FindSceneTexture(path_, name);
        tex->SetMapName(found.empty() ? UnfoundTextureName(path_, name) : found);
        return tex;
    }

    INode *MakeTarget(INode *owner, const aiVector3D &localPoint) {
        INode *target = scene_.CreateNode(std::string(owner->GetName()) + ".Target");
        target->SetObjectRef(scene_.Make<TargetObject>());
        Point3 p = ToHost(localPoint);
        target->SetLocalTMTrack([owner, p](TimeValue t) { return TransMatrix(p * owner->GetNodeTM(t)); });
        owner->SetTarget(target);
        return target;
    }

    // Origin of the camera or light a node holds, in the node's space (zero when none).
    aiVector3D ObjectOrigin(const aiNode *n) const {
        for (unsigned i = 0; i < ai_.mNumCameras; ++i)
            if (ai_.mCameras[i]->mName == n->mName)
                return ai_.mCameras[i]->mPosition;
        for (unsigned i = 0; i < ai_.mNumLights; ++i)
            if (ai_.mLights[i]->mName == n->mName)
                return ai_.mLights[i]->mPosition;
        return aiVector3D();
    }

    void BuildObject(INode *node, const aiNode *n) {
        if (n->mNumMeshes > 0 && BuildMesh(node, n)) {
            // A mesh node that a skin names keeps its mesh and is a bone as well.
            if (boneNodes_.count(n))
                node->SetBoneNodeOnOff(TRUE);
            return;
        }
        for (unsigned i = 0; i < ai_.mNumCameras; ++i) {
            const aiCamera *cam = ai_.mCameras[i];
            if (cam->mName != n->mName)
                continue;
            SimpleCamera *obj = scene_.Make<SimpleCamera>();
            obj->fov = 2.0f * cam->mHorizontalFOV; // Assimp keeps the half angle
            node->SetObjectRef(obj);
            MakeTarget(node, (folded_.count(n) ? aiVector3D() : cam->mPosition) + cam->mLookAt);
            return;
        }
        for (unsigned i = 0; i < ai_.mNumLights; ++i) {
            const aiLight *light = ai_.mLights[i];
            if (light->mName != n->mName)
                continue;
            SimpleLight *obj = scene_.Make<SimpleLight>();
            LightState &s = obj->state;
            switch (light->mType) {
            case aiLightSource_SPOT:
                s.type = SPOT_LGT;
                break;
            case aiLightSource_DIRECTIONAL:
                s.type = DIRECT_LGT;
                break;
            case aiLightSource_AMBIENT:
                s.type = AMBIENT_LGT;
                break;
            default:
                s.type = OMNI_LGT;
                break;
            }
            const aiColor3D &c = light->mColorDiffuse;
            float peak = std::max({c.r, c.g, c.b});
            s.intens = peak > 1.0f ? peak : 1.0f;
            s.color = Color(c.r / s.intens, c.g / s.intens, c.b / s.intens);
            if (s.type == SPOT_LGT) {
                s.hotsize = light->mAngleInnerCone * 180.0f / kPi;
                s.fallsize = light->mAngleOuterCone * 180.0f / kPi;
            }
            node->SetObjectRef(obj);
            if (s.type == SPOT_LGT || s.type == DIRECT_LGT)
                MakeTarget(node, (folded_.count(n) ? aiVector3D() : light->mPosition) + light->mDirection);
            return;
        }
        if (boneNodes_.count(n))
            node->SetObjectRef(scene_.Make<BoneObject>());
        else
            node->SetObjectRef(scene_.Make<DummyObject>());
    }

    bool BuildMesh(INode *node, const aiNode *n) {
        std::vector<const aiMesh *> meshes;
        for (unsigned i = 0; i < n->mNumMeshes; ++i) {
            if (n->mMeshes[i] >= ai_.mNumMeshes)
                continue;
            const aiMesh *m = ai_.mMeshes[n->mMeshes[i]];
            if (m->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)
                meshes.push_back(m);
        }
        if (meshes.empty())
            return false;
        bool anyUV =
            std::any_of(meshes.begin(), meshes.end(), [](const aiMesh *m) { return m->HasTextureCoords(0); });
        bool skinned =
            std::any_of(meshes.begin(), meshes.end(), [](const aiMesh *m) { return m->HasBones(); });
        const bool anyColour =
            std::any_of(meshes.begin(), meshes.end(), [](const aiMesh *m) { return m->HasVertexColors(0); });

        // Material slots: one per distinct material index, in order of first use.
        std::vector<unsigned> slotMaterials;
        auto slotOf = [&](unsigned index) {
            auto it = std::find(slotMaterials.begin(), slotMaterials.end(), index);
            if (it != slotMaterials.end())
                return static_cast<MtlID>(it - slotMaterials.begin());
            slotMaterials.push_back(index);
            return static_cast<MtlID>(slotMaterials.size() - 1);
        };

        TriObject *tri = scene_.Make<TriObject>();
        Mesh &mesh = tri->mesh;
        bool nanPosition = false, nanUV = false;
        for (const aiMesh *m : meshes) {
            for (unsigned v = 0; v < m->mNumVertices; ++v) {
                const Point3 p = ToHost(m->mVertices[v]);
                nanPosition = nanPosition || std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z);
                if (m->HasTextureCoords(0))
                    nanUV = nanUV || std::isnan(m->mTextureCoords[0][v].x) ||
                            std::isnan(m->mTextureCoords[0][v].y);
            }
        }
        size_t vertexCount = 0, faceCount = 0;
        for (const aiMesh *m : meshes)
            vertexCount += m->mNumVertices, faceCount += m->mNumFaces;
        PointIndex<3> positions(nanPosition, vertexCount);
        PointIndex<2> uvs(nanUV, anyUV ? vertexCount : 0);
        mesh.verts.reserve(vertexCount);
        mesh.faces.reserve(faceCount);
        if (anyUV) {
            mesh.tVerts.reserve(vertexCount);
            mesh.tvFace.reserve(faceCount);
        }
        struct Source {
            const aiMesh *mesh;
            std::vector<DWORD> vertexOf; // Assimp vertex -> mesh vertex
            std::vector<bool> first;     // Assimp vertex is the first at its position
        };
        std::vector<Source> sources;
        for (const aiMesh *m : meshes) {
            Source src{m, std::vector<DWORD>(m->mNumVertices), std::vector<bool>(m->mNumVertices)};
            for (unsigned v = 0; v < m->mNumVertices; ++v) {
                Point3 p = ToHost(m->mVertices[v]);
                auto [index, added] = positions.Add({p.x, p.y, p.z}, static_cast<DWORD>(mesh.verts.size()));
                if (added)
                    mesh.verts.push_back(p);
                src.vertexOf[v] = index;
                src.first[v] = added;
            }
            MtlID slot = slotOf(m->mMaterialIndex);
            // One colour for each of the file's vertices (white where a part has none).
            const DWORD colourBase = static_cast<DWORD>(mesh.vertCol.size());
            if (anyColour)
                for (unsigned v = 0; v < m->mNumVertices; ++v) {
                    const aiColor4D c = m->HasVertexColors(0) ? m->mColors[0][v] : aiColor4D(1, 1, 1, 1);
                    mesh.vertCol.push_back(VertColor(c.r, c.g, c.b));
                }
            for (unsigned f = 0; f < m->mNumFaces; ++f) {
                const aiFace &face = m->mFaces[f];
                if (face.mNumIndices != 3)
                    continue;
                Face out;
                DWORD t[3] = {0, 0, 0};
                bool valid = true;
                for (int k = 0; k < 3; ++k) {
                    unsigned idx = face.mIndices[k];
                    if (idx >= m->mNumVertices) {
                        valid = false;
                        break;
                    }
                    out.v[k] = src.vertexOf[idx];
                    if (anyUV) {
                        aiVector3D uv = m->HasTextureCoords(0) ? m->mTextureCoords[0][idx] : aiVector3D();
                        auto [index, uadded] = uvs.Add({uv.x, uv.y}, static_cast<DWORD>(mesh.tVerts.size()));
                        if (uadded)
                            mesh.tVerts.push_back(UVVert(uv.x, uv.y, 0));
                        t[k] = index;
                    }
                }
                if (!valid)
                    continue;
                out.setMatID(slot);
                mesh.faces.push_back(out);
                if (anyUV) {
                    TVFace tf;
                    tf.setTVerts(t[0], t[1], t[2]);
                    mesh.tvFace.push_back(tf);
                }
                if (anyColour) {
                    TVFace cf;
                    cf.setTVerts(colourBase + face.mIndices[0], colourBase + face.mIndices[1],
                                 colourBase + face.mIndices[2]);
                    mesh.vcFace.push_back(cf);
                }
            }
            sources.push_back(std::move(src));
        }

        if (slotMaterials.size() == 1) {
            node->SetMtl(Material(slotMaterials[0]));
        } else {
            MultiMtl *multi = scene_.Make<MultiMtl>();
            multi->SetName(std::string(node->GetName()) + " materials");
            for (unsigned index : slotMaterials)
                multi->slots.push_back(Material(index));
            node->SetMtl(multi);
        }

        if (!skinned) {
            node->SetObjectRef(tri);
            return true;
        }
        auto *skin = scene_.Make<SkinModifier>(node, mesh.getNumVerts());
        for (const Source &src : sources) {
            for (unsigned b = 0; b < src.mesh->mNumBones; ++b) {
                const aiBone *bone = src.mesh->mBones[b];
                auto found = byName_.find(bone->mName.C_Str());
                if (found == byName_.end())
                    continue;
                skin->SetBind(found->second, ToHost(bone->mOffsetMatrix));
                for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                    unsigned v = bone->mWeights[w].mVertexId;
                    if (v < src.vertexOf.size() && src.first[v])
                        skin->AddLink(static_cast<int>(src.vertexOf[v]), found->second,
                                      bone->mWeights[w].mWeight);
                }
            }
        }
        skin->NormalizeWeights();
        auto *derived = scene_.Make<IDerivedObject>(tri);
        derived->AddModifier(skin);
        node->SetObjectRef(derived);
        return true;
    }

    const aiScene &ai_;
    Scene &scene_;
    const std::string path_;
    const aiAnimation *anim_ = nullptr;
    double tps_ = 25.0;
    std::set<const aiNode *> boneNodes_;
    std::set<const aiNode *> folded_;
    std::multimap<std::string, INode *> byName_;
    std::vector<std::pair<INode *, const aiNode *>> pending_;
    std::map<unsigned, StdMat *> materials_;
};

} // namespace

std::unique_ptr<Scene> BuildScene(const aiScene &ai, const std::string &path) {
    auto scene = std::make_unique<Scene>();
    Builder(ai, *scene, path).Run();
    return scene;
}

} // namespace sc::maxsdk
