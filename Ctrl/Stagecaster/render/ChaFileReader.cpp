// The .cha mesh reader: cameras, lights, materials, then mesh objects with faces and skin.
#include "CSR_MeshData.h"
#include "ModelFileReader.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

// Loop counters of the format are 16 bits wide: larger counts cannot come from a sound file.
constexpr DWORD kMaxCount16 = 0xFFFF;

constexpr uint64_t kCameraBytes = 10 * 4;
constexpr uint64_t kLightBytes = 2 + 6 * 4 + 4 + 3 * 4;
// name count, four colours, shininess, opacity, has-texture flag, sub-material count
constexpr uint64_t kMinMaterialBytes = 4 + 4 * 4 + 1 + 4 + 2 + 4;
constexpr uint64_t kFaceBytes = 3 * 2;
constexpr uint64_t kMinGroupBytes = 4 + 4;
// weight count, parent, child count, bind position, inverse bind matrix
constexpr uint64_t kMinBoneBytes = 3 * 2 + 3 * 4 + 16 * 4;

// Coordinates, directions, bone matrices and weights must be finite numbers: an infinity or a
// NaN would spread through every bound, pose and draw computed from them.
bool ReadFinite(ModelFileReader *reader, FLOAT &out, const wchar_t *what) {
    if (!reader->ReadF32(out))
        return false;
    if (std::isfinite(out))
        return true;
    reader->Error = std::wstring(L"a value that is not a finite number (") + what + L")";
    return false;
}

bool ReadFinite(ModelFileReader *reader, D3DXVECTOR3 &out, const wchar_t *what) {
    return ReadFinite(reader, out.x, what) && ReadFinite(reader, out.y, what) &&
           ReadFinite(reader, out.z, what);
}

bool ReadString(ModelFileReader *reader, CString &out) {
    std::wstring text;
    if (!ReadHeaderString(reader, &text))
        return false;
    out = std::move(text);
    return true;
}

bool ReadColour(ModelFileReader *reader, MaterialColour &out) {
    DWORD packed;
    if (!reader->ReadU32(packed))
        return false;
    out = UnpackColour(packed);
    return true;
}

// Reads `count` faces of 16-bit corners, each of which must name one of `vertexCount` vertices.
bool ReadFaces(ModelFileReader *reader, DWORD count, DWORD vertexCount, std::vector<MeshFace> &faces) {
    if (!reader->Fits(count, kFaceBytes))
        return false;
    faces.resize(count);
    for (MeshFace &f : faces) {
        for (DWORD &corner : f.Corners) {
            WORD c;
            if (!reader->ReadU16(c) || c >= vertexCount)
                return false;
            corner = c;
        }
    }
    return true;
}

void Recentre(CSR_MeshObject &object) {
    const D3DXVECTOR3 c = object.BoundsCentre;
    object.NodePosition -= c;
    object.BoundsMax -= c;
    object.BoundsMin -= c;
    for (D3DXVECTOR3 &p : object.Positions)
        p -= c;
    object.BoundsCentre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

} // namespace

int ReadChaFile(CSR_MeshData *mesh, ModelFileReader *reader, const std::wstring &path) {
    if (!mesh || !reader || !reader->Open(path))
        return 0;
    int result = ReadChaContents(mesh, reader);
    reader->Close();
    return result;
}

int ReadChaContents(CSR_MeshData *mesh, ModelFileReader *reader) {
    std::wstring header;
    if (!ReadHeaderString(reader, &header) || !HeaderMatches(header, L"KERV CHA File"))
        return 0;
    if (!ReadChaCameras(mesh, reader) || !ReadChaLights(mesh, reader) || !ReadChaMaterials(mesh, reader))
        return 0;
    return ReadChaObjects(mesh, reader);
}

int ReadChaCameras(CSR_MeshData *mesh, ModelFileReader *reader) {
    DWORD count;
    if (!reader->ReadU32(count) || !reader->Fits(count, kCameraBytes))
        return 0;
    std::vector<CSR_Camera> cameras(count);
    for (CSR_Camera &c : cameras) {
        if (!ReadFinite(reader, c.Fov, L"camera") || !ReadFinite(reader, c.Up, L"camera") ||
            !ReadFinite(reader, c.Eye, L"camera") || !ReadFinite(reader, c.Target, L"camera"))
            return 0;
        c.Near = 10.0f;
        c.Far = 500.0f;
    }
    mesh->Cameras = std::move(cameras);
    mesh->CameraCount = count;
    return 1;
}

int ReadChaLights(CSR_MeshData *mesh, ModelFileReader *reader) {
    DWORD count;
    if (!reader->ReadU32(count) || !reader->Fits(count, kLightBytes))
        return 0;
    std::vector<CSR_Light> lights(count);
    for (CSR_Light &l : lights) {
        DWORD colour;
        if (!reader->ReadU16(l.Type) || !ReadFinite(reader, l.Position, L"light") ||
            !ReadFinite(reader, l.Target, L"light") || !reader->ReadU32(colour))
            return 0;
        l.Red = static_cast<WORD>(colour & 0xFF);
        l.Green = static_cast<WORD>((colour >> 8) & 0xFF);
        l.Blue = static_cast<WORD>((colour >> 16) & 0xFF);
        if (!ReadFinite(reader, l.Intensity, L"light") || !ReadFinite(reader, l.Hotspot, L"light") ||
            !ReadFinite(reader, l.Falloff, L"light"))
            return 0;
    }
    mesh->Lights = std::move(lights);
    mesh->LightCount = count;
    return 1;
}

int ReadChaMaterials(CSR_MeshData *mesh, ModelFileReader *reader) {
    DWORD count;
    if (!reader->ReadU32(count) || count == 0 || count > kMaxCount16 ||
        !reader->Fits(count, kMinMaterialBytes))
        return 0;
    for (DWORD i = 0; i < count; ++i) {
        auto material = std::make_unique<CSR_Material>();
        CSR_Material &m = *material;
        WORD hasTexture;
        if (!ReadString(reader, m.Name) || !ReadColour(reader, m.Ambient) || !ReadColour(reader, m.Diffuse) ||
            !ReadColour(reader, m.Specular) || !ReadColour(reader, m.Colour4) ||
            !reader->ReadU8(m.Shininess) || !reader->ReadF32(m.Opacity) || !reader->ReadU16(hasTexture))
            return 0;
        m.HasTexture = hasTexture;
        if (hasTexture == 1 && !ReadString(reader, m.TextureName))
            return 0;
        mesh->Materials.push_back(std::move(material));
        DWORD subCount;
        if (!reader->ReadU32(subCount) || !reader->Fits(subCount, 4))
            return 0;
        m.SubMaterialCount = subCount;
        m.SubMaterialIds.assign(static_cast<size_t>(subCount) + 1, 0);
        for (DWORD j = 0; j < subCount; ++j)
            if (!reader->ReadU32(m.SubMaterialIds[j]))
                return 0;
    }
    return 1;
}

int ReadChaObjects(CSR_MeshData *mesh, ModelFileReader *reader) {
    mesh->Objects.clear();
    mesh->DrawOrder.clear();
    DWORD count;
    if (!reader->ReadU32(count) || count == 0 || count > kMaxCount16)
        return 0;
    for (DWORD i = 0; i < count; ++i) {
        auto object = std::make_unique<CSR_MeshObject>();
        CSR_MeshObject &o = *object;
        WORD unused, visible;
        DWORD vertexCount;
        BYTE hasUV2;
        if (!ReadString(reader, o.Name) || !ReadFinite(reader, o.BoundsCentre, L"object bounds") ||
            !ReadFinite(reader, o.NodePosition, L"object position") ||
            !ReadFinite(reader, o.BoundsMax, L"object bounds") ||
            !ReadFinite(reader, o.BoundsMin, L"object bounds") ||
            !ReadFinite(reader, o.Placement.Position, L"object placement") ||
            !ReadFinite(reader, o.Placement.Scale, L"object placement") ||
            !ReadFinite(reader, o.Placement.Rotation, L"object placement") || !reader->ReadU16(unused) ||
            !reader->ReadU16(visible) || !reader->ReadU32(vertexCount) || !reader->ReadU8(o.HasUV) ||
            !reader->ReadU8(hasUV2))
            return 0;
        o.Visible = visible;
        if (vertexCount > kMaxCount16) {
            // 16-bit indices cannot address the vertices past the first 65,535.
            reader->Error = L"an object of " + std::to_wstring(vertexCount) + L" vertices; at most " +
                            std::to_wstring(kMaxCount16) + L" can be drawn";
            return 0;
        }
        const bool readUV = o.HasUV == 1;
        const bool secondUV = hasUV2 != 0;
        const uint64_t stride = 6 * 4 + (readUV ? 8 + (secondUV ? 8 : 0) : 0);
        if (!reader->Fits(vertexCount, stride))
            return 0;
        o.VertexCount = vertexCount;
        o.Positions.assign(vertexCount, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        o.Normals.assign(vertexCount, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        o.UVs.assign(vertexCount, D3DXVECTOR2(0.0f, 0.0f));
        if (secondUV)
            o.UVs2.assign(vertexCount, D3DXVECTOR2(0.0f, 0.0f));
        for (DWORD v = 0; v < vertexCount; ++v) {
            if (!ReadFinite(reader, o.Positions[v], L"vertex position") ||
                !ReadFinite(reader, o.Normals[v], L"vertex normal"))
                return 0;
            if (readUV) {
                if (!ReadFinite(reader, o.UVs[v].x, L"texture coordinate") ||
                    !ReadFinite(reader, o.UVs[v].y, L"texture coordinate"))
                    return 0;
                if (secondUV && (!ReadFinite(reader, o.UVs2[v].x, L"texture coordinate") ||
                                 !ReadFinite(reader, o.UVs2[v].y, L"texture coordinate")))
                    return 0;
            }
        }
        mesh->Objects.push_back(std::move(object));
        mesh->DrawOrder.push_back(static_cast<WORD>(i));
        if (!ReadChaFaces(mesh, reader, i))
            return 0;
        int skin = ReadChaSkin(mesh, reader, i);
        if (skin < 0)
            return 0;
        if (skin == 0)
            Recentre(o);
        ComputeGroupBounds(mesh, i);
    }
    return 1;
}

int ReadChaFaces(CSR_MeshData *mesh, ModelFileReader *reader, size_t object) {
    if (object >= mesh->Objects.size())
        return 0;
    CSR_MeshObject &o = *mesh->Objects[object];
    o.FaceGroups.clear();
    DWORD faceCount, groupCount;
    WORD materialIndex;
    if (!reader->ReadU32(faceCount) || !reader->ReadU16(materialIndex) || !reader->ReadU32(groupCount))
        return 0;
    // The material index names an entry of the material list; a file naming another has no
    // material to draw with.
    if (materialIndex >= mesh->Materials.size())
        return 0;
    if (groupCount == 0) {
        auto group = std::make_unique<CSR_FaceGroup>();
        group->MaterialId = group->DrawMaterialId = materialIndex;
        if (!reader->ReadI32(group->GroupId) || !ReadFaces(reader, faceCount, o.VertexCount, group->Faces))
            return 0;
        o.FaceGroups.push_back(std::move(group));
        return 1;
    }
    if (!reader->Fits(groupCount, kMinGroupBytes))
        return 0;
    const CSR_Material &material = *mesh->Materials[materialIndex];
    for (DWORD j = 0; j < groupCount; ++j) {
        INT groupId;
        DWORD n;
        if (!reader->ReadI32(groupId) || !reader->ReadU32(n))
            return 0;
        if (n == 0)
            continue;
        auto group = std::make_unique<CSR_FaceGroup>();
        group->GroupId = groupId;
        DWORD id = materialIndex;
        if (material.SubMaterialCount > 0) {
            if (j >= material.SubMaterialCount)
                return 0;
            id = material.SubMaterialIds[j];
        }
        if (id >= mesh->Materials.size())
            return 0;
        group->MaterialId = group->DrawMaterialId = static_cast<INT>(id);
        if (!ReadFaces(reader, n, o.VertexCount, group->Faces))
            return 0;
        o.FaceGroups.push_back(std::move(group));
    }
    return 1;
}

int ReadChaSkin(CSR_MeshData *mesh, ModelFileReader *reader, size_t object) {
    DWORD boneCount;
    if (!reader->ReadU32(boneCount))
        return -1;
    if (boneCount == 0)
        return 0;
    if (object >= mesh->Objects.size() || !reader->Fits(boneCount, kMinBoneBytes))
        return -1;
    CSR_MeshObject &o = *mesh->Objects[object];
    o.SkinBones.clear();
    for (DWORD b = 0; b < boneCount; ++b) {
        auto bone = std::make_unique<CSR_SkinBone>();
        CSR_SkinBone &s = *bone;
        WORD weightCount, parent, childCount;
        if (!reader->ReadU16(weightCount) || !reader->ReadU16(parent) || !reader->ReadU16(childCount))
            return -1;
        s.WeightCount = weightCount;
        s.Parent = static_cast<SHORT>(parent);
        s.ChildCount = childCount;
        // Bones come parents first (the exporter writes them in pre-order), so a parent index
        // is below the bone's own; this also rules out cycles in the hierarchy.
        if (s.Parent < -1 || (s.Parent >= 0 && static_cast<DWORD>(s.Parent) >= b))
            return -1;
        if (!ReadFinite(reader, s.BindPosition, L"bone position"))
            return -1;
        float matrix[16];
        for (float &f : matrix)
            if (!ReadFinite(reader, f, L"bone matrix"))
                return -1;
        s.InverseBindMatrix = D3DXMATRIX(matrix);
        D3DXMatrixInverse(&s.BoneMatrix, nullptr, &s.InverseBindMatrix);
        if (!reader->Fits(childCount, 4))
            return -1;
        s.Children.assign(static_cast<size_t>(childCount) + 1, 0);
        for (DWORD c = 0; c < childCount; ++c)
            if (!reader->ReadU32(s.Children[c]) || s.Children[c] >= boneCount)
                return -1;
        if (!reader->Fits(weightCount, 8))
            return -1;
        s.Weights.assign(static_cast<size_t>(weightCount) + 1, SkinWeight{});
        for (DWORD w = 0; w < weightCount; ++w)
            if (!reader->ReadU32(s.Weights[w].Vertex) || s.Weights[w].Vertex >= o.VertexCount ||
                !ReadFinite(reader, s.Weights[w].Weight, L"bone weight"))
                return -1;
        o.SkinBones.push_back(std::move(bone));
    }
    // The pose walks the bones from each root down through Children. Each child must name this
    // bone as its parent and appear in one list once, so that every walk visits a bone once.
    std::vector<bool> listed(boneCount, false);
    for (DWORD b = 0; b < boneCount; ++b) {
        const CSR_SkinBone &s = *o.SkinBones[b];
        for (DWORD c = 0; c < s.ChildCount; ++c) {
            DWORD child = s.Children[c];
            if (listed[child] || o.SkinBones[child]->Parent != static_cast<INT>(b))
                return -1;
            listed[child] = true;
        }
    }
    return 1;
}

void ComputeGroupBounds(CSR_MeshData *mesh, size_t object) {
    if (object >= mesh->Objects.size())
        return;
    CSR_MeshObject &o = *mesh->Objects[object];
    for (auto &group : o.FaceGroups) {
        bool seeded = false;
        for (const MeshFace &f : group->Faces) {
            for (DWORD c : f.Corners) {
                if (c >= o.Positions.size())
                    continue;
                const D3DXVECTOR3 &p = o.Positions[c];
                if (!seeded) {
                    group->BoundsMin = group->BoundsMax = p;
                    seeded = true;
                    continue;
                }
                group->BoundsMin.x = std::min(group->BoundsMin.x, p.x);
                group->BoundsMin.y = std::min(group->BoundsMin.y, p.y);
                group->BoundsMin.z = std::min(group->BoundsMin.z, p.z);
                group->BoundsMax.x = std::max(group->BoundsMax.x, p.x);
                group->BoundsMax.y = std::max(group->BoundsMax.y, p.y);
                group->BoundsMax.z = std::max(group->BoundsMax.z, p.z);
            }
        }
    }
}
