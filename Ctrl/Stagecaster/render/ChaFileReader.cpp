// The .cha mesh reader: cameras, lights, materials, then mesh objects with faces and skin.
#include "ChaReading.h"
#include "ModelRecords.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
namespace {

using namespace cha;

template <size_t Offset> struct VectorAt {
    D3DXVECTOR3 operator()(const uint8_t *p) const { return LoadVector(p + Offset); }
};
template <size_t Offset> struct PairAt {
    D3DXVECTOR2 operator()(const uint8_t *p) const {
        return D3DXVECTOR2(LoadF32(p + Offset), LoadF32(p + Offset + 4));
    }
};

bool ReadString(ModelFileReader *reader, CString &out) {
    std::wstring text;
    if (!ReadHeaderString(reader, &text))
        return false;
    out = CString(std::move(text)); // taken over, not copied
    return true;
}

// ReadChaFaces, noting in `extremes`, when given, which groups name the object's extremes.
int ReadObjectFaces(CSR_MeshData *mesh, ModelFileReader *reader, size_t object, ObjectExtremes *extremes);

// Reads `count` faces of 16-bit corners, each of which must name one of `vertexCount` vertices.
// With `extremes`, `named` tells whether the corners name every vertex in it.
bool ReadFaces(ModelFileReader *reader, DWORD count, DWORD vertexCount, SharedArray<MeshFace> &array,
               const Extremes *extremes = nullptr, bool *named = nullptr) {
    if (named)
        *named = false;
    if (!reader->Fits(count, kFaceBytes))
        return false;
    const uint8_t *p = reader->Take(static_cast<size_t>(count) * kFaceBytes);
    if (!p)
        return false;
    // The usual file names only vertices it has: the records are copied into the group's array
    // a run at a time, by a pass that finds the run's smallest and largest corner; the corners
    // are checked one by one only when one is out of range.
    static_assert(sizeof(MeshFace) == kFaceBytes && std::is_trivial_v<MeshFace> &&
                  std::endian::native == std::endian::little);
    array.reserve(count);
    auto faces = array.Edit();
    constexpr size_t kRun = 1024;
    size_t at = 0;
    for (; at < count; at += kRun) {
        const size_t k = std::min<size_t>(kRun, count - at);
        WORD smallest, largest;
        uint8_t *records = reinterpret_cast<uint8_t *>(faces.AppendUninitialized(k));
        CornerRange(p + at * kFaceBytes, k * 3, records, smallest, largest);
        if (largest >= vertexCount)
            break;
    }
    if (at >= count) {
        // Each extreme vertex looked for in the corners, from about where it would be named.
        if (named && extremes) {
            const size_t corners = 3 * size_t{count};
            bool all = true;
            for (int side = 0; side < 2 && all; ++side)
                for (int axis = 0; axis < 3 && all; ++axis) {
                    const DWORD vertex = side == 0 ? extremes->low[axis] : extremes->high[axis];
                    const size_t from = static_cast<size_t>(uint64_t{vertex} * corners / vertexCount);
                    all = NamesVertex(p, corners, static_cast<WORD>(vertex), std::min(from, corners));
                }
            *named = all;
        }
        return true;
    }
    faces.clear();
    faces.resize(count);
    for (MeshFace &f : faces) {
        for (WORD &corner : f.Corners) {
            const WORD c = LoadU16(p);
            p += 2;
            if (c >= vertexCount)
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
    for (D3DXVECTOR3 &p : object.Positions.Edit())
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
    if (!ReadHeaderMatching(reader, "KERV CHA File"))
        return 0;
    if (!ReadChaCameras(mesh, reader) || !ReadChaLights(mesh, reader) || !ReadChaMaterials(mesh, reader))
        return 0;
    return ReadChaObjects(mesh, reader);
}

int ReadChaCameras(CSR_MeshData *mesh, ModelFileReader *reader) {
    DWORD count;
    if (!reader->ReadU32(count) || !reader->Fits(count, kCameraBytes))
        return 0;
    const uint8_t *p = reader->Take(static_cast<size_t>(count) * kCameraBytes);
    if (!p)
        return 0;
    std::vector<CSR_Camera> cameras(count);
    for (CSR_Camera &c : cameras) {
        const auto r = ml::Decode<ml::ChaCamera>(p);
        p += kCameraBytes;
        if (!Finite(reader, r.fov, c.Fov, L"camera") || !Finite(reader, r.up, c.Up, L"camera") ||
            !Finite(reader, r.eye, c.Eye, L"camera") || !Finite(reader, r.target, c.Target, L"camera"))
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
    const uint8_t *p = reader->Take(static_cast<size_t>(count) * kLightBytes);
    if (!p)
        return 0;
    std::vector<CSR_Light> lights(count);
    for (CSR_Light &l : lights) {
        const auto r = ml::Decode<ml::ChaLight>(p);
        p += kLightBytes;
        l.Type = r.type;
        if (!Finite(reader, r.position, l.Position, L"light") || !Finite(reader, r.target, l.Target, L"light"))
            return 0;
        l.Red = static_cast<WORD>(r.colour & 0xFF);
        l.Green = static_cast<WORD>((r.colour >> 8) & 0xFF);
        l.Blue = static_cast<WORD>((r.colour >> 16) & 0xFF);
        if (!Finite(reader, r.intensity, l.Intensity, L"light") || !Finite(reader, r.hotspot, l.Hotspot, L"light") ||
            !Finite(reader, r.falloff, l.Falloff, L"light"))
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
    // Each material made with its count of holders, in a list made at its size.
    mesh->Materials.reserve(mesh->Materials.size() + count);
    for (DWORD i = 0; i < count; ++i) {
        auto material = std::make_shared<CSR_Material>();
        CSR_Material &m = *material;
        if (!ReadString(reader, m.Name))
            return 0;
        const uint8_t *p = reader->Take(ml::RecordBytes<ml::ChaMaterial>());
        if (!p)
            return 0;
        const auto r = ml::Decode<ml::ChaMaterial>(p);
        m.Ambient = UnpackColour(r.ambient);
        m.Diffuse = UnpackColour(r.diffuse);
        m.Specular = UnpackColour(r.specular);
        m.Colour4 = UnpackColour(r.colour4);
        m.Shininess = r.shininess;
        m.Opacity = r.opacity;
        m.HasTexture = r.hasTexture;
        if (r.hasTexture == 1 && !ReadString(reader, m.TextureName))
            return 0;
        mesh->Materials.push_back(std::move(material));
        DWORD subCount;
        if (!reader->ReadU32(subCount) || !reader->Fits(subCount, sizeof(uint32_t)))
            return 0;
        m.SubMaterialCount = subCount;
        m.SubMaterialIds.assign(static_cast<size_t>(subCount) + 1, 0);
        const uint8_t *ids = reader->Take(static_cast<size_t>(subCount) * 4);
        if (!ids)
            return 0;
        for (DWORD j = 0; j < subCount; ++j)
            m.SubMaterialIds[j] = LoadU32(ids + 4 * j);
    }
    return 1;
}

int ReadChaObjects(CSR_MeshData *mesh, ModelFileReader *reader) {
    mesh->Objects.clear();
    mesh->DrawOrder.clear();
    DWORD count;
    if (!reader->ReadU32(count) || count == 0 || count > kMaxCount16)
        return 0;
    // Each object takes at least its name's count and its record.
    if (reader->Fits(count, 4 + kObjectBytes)) {
        mesh->Objects.reserve(count);
        mesh->DrawOrder.reserve(count);
    }
    ObjectExtremes extremes;
    const CSR_Skin *skinned = nullptr; // the skin of the last object read with one
    for (DWORD i = 0; i < count; ++i) {
        extremes.runBounds.clear();
        auto object = std::make_unique<CSR_MeshObject>();
        CSR_MeshObject &o = *object;
        if (!ReadString(reader, o.Name.Edit()))
            return 0;
        bool complete;
        const auto r = ml::Decode<ml::ChaObject>(reader->TakeRecord(kObjectBytes, complete));
        if (!Finite(reader, r.boundsCentre, o.BoundsCentre, L"object bounds") ||
            !Finite(reader, r.nodePosition, o.NodePosition, L"object position") ||
            !Finite(reader, r.boundsMax, o.BoundsMax, L"object bounds") ||
            !Finite(reader, r.boundsMin, o.BoundsMin, L"object bounds") ||
            !Finite(reader, r.placementPosition, o.Placement.Position, L"object placement") ||
            !Finite(reader, r.placementScale, o.Placement.Scale, L"object placement") ||
            !Finite(reader, r.placementRotation, o.Placement.Rotation, L"object placement") || !complete)
            return 0;
        const DWORD vertexCount = r.vertexCount;
        o.HasUV = r.hasUV;
        const BYTE hasUV2 = r.hasUV2;
        o.Visible = r.visible;
        if (vertexCount > kMaxCount16) {
            // 16-bit indices cannot address the vertices past the first 65,535.
            reader->Error = L"an object of " + std::to_wstring(vertexCount) + L" vertices; at most " +
                            std::to_wstring(kMaxCount16) + L" can be drawn";
            return 0;
        }
        const bool readUV = o.HasUV == 1;
        const bool secondUV = hasUV2 != 0;
        const uint64_t stride = ml::ChaVertexBytes(readUV, secondUV);
        if (!reader->Fits(vertexCount, stride))
            return 0;
        o.VertexCount = vertexCount;
        const uint8_t *vp = reader->Take(static_cast<size_t>(vertexCount * stride));
        if (!vp)
            return 0;
        // Built a run of records at a time, so that the run is read from the file once and each
        // array taken from it while it is still at hand. The run is first checked as a whole
        // (every field of a vertex record is a float); when one value in the block is not
        // finite, the values are read again one by one, so that the first such one is named.
        const size_t n = vertexCount;
        const size_t step = static_cast<size_t>(stride);
        // The object is new: its arrays are its own, and are filled in place (an object without
        // a second set keeps UVs2 empty). One position and normal more than the vertices is
        // room for the last store of a run to run over into.
        // The four arrays take their room from one heap block.
        {
            const size_t sets = secondUV ? 2 : 1;
            ArrayBlock block(2 * (n + 1) * sizeof(D3DXVECTOR3) + sets * n * sizeof(D3DXVECTOR2) +
                             (2 + sets) * ArrayBlock::kArrayOverhead);
            o.Positions.ReserveIn(block, n + 1);
            o.Normals.ReserveIn(block, n + 1);
            o.UVs.ReserveIn(block, n);
            if (secondUV)
                o.UVs2.ReserveIn(block, n);
        }
        auto positions = o.Positions.Edit();
        auto normals = o.Normals.Edit();
        auto uvs = o.UVs.Edit();
        bool bad = false;
#if defined(__SSE2__)
        const bool avx2 = HasAvx2();
        extremes.runBounds.resize(2 * ((n + kBoundsRun - 1) / kBoundsRun));
        for (size_t at = 0; at < n; at += kVertexRun) {
            const size_t k = std::min(kVertexRun, n - at);
            // The run's entries are made without values and the records decoded into them.
            const VertexRun out{positions.AppendUninitialized(k), normals.AppendUninitialized(k),
                                readUV ? uvs.AppendUninitialized(k) : nullptr,
                                readUV && secondUV ? o.UVs2.Edit().AppendUninitialized(k) : nullptr};
            const uint8_t *run = vp + at * step;
            D3DXVECTOR3 *bounds = extremes.runBounds.data() + 2 * (at / kBoundsRun);
            bad |= DecodeVertexRun(run, k, step, out, bounds, avx2);
        }
#else
        constexpr size_t kRun = 512;
        for (size_t at = 0; at < n; at += kRun) {
            const size_t k = std::min(kRun, n - at);
            const uint8_t *run = vp + at * step;
            bad |= AnyNotFinite(run, k * step / 4);
            AppendRecords<VectorAt<0>>(positions, run, k, step);
            AppendRecords<VectorAt<12>>(normals, run, k, step);
            if (readUV) {
                AppendRecords<PairAt<24>>(uvs, run, k, step);
                if (secondUV) {
                    auto uvs2 = o.UVs2.Edit();
                    AppendRecords<PairAt<32>>(uvs2, run, k, step);
                }
            }
        }
#endif
        if (!readUV) {
            uvs.assign(n, D3DXVECTOR2(0.0f, 0.0f));
            if (secondUV)
                o.UVs2.assign(n, D3DXVECTOR2(0.0f, 0.0f));
        }
        D3DXVECTOR2 *const uvs2 = secondUV ? o.UVs2.Edit().data() : nullptr;
        if (bad) {
            for (DWORD v = 0; v < vertexCount; ++v) {
                if (!Finite(reader, vp, positions[v], L"vertex position") ||
                    !Finite(reader, vp, normals[v], L"vertex normal"))
                    return 0;
                if (readUV) {
                    if (!Finite(reader, vp, uvs[v].x, L"texture coordinate") ||
                        !Finite(reader, vp, uvs[v].y, L"texture coordinate"))
                        return 0;
                    if (secondUV && (!Finite(reader, vp, uvs2[v].x, L"texture coordinate") ||
                                     !Finite(reader, vp, uvs2[v].y, L"texture coordinate")))
                        return 0;
                }
            }
        }
        mesh->Objects.push_back(std::move(object));
        mesh->DrawOrder.push_back(static_cast<WORD>(i));
        extremes.found = false;
        if (!ReadObjectFaces(mesh, reader, i, &extremes))
            return 0;
        int skin = ReadObjectSkin(mesh, reader, i, skinned);
        if (skin < 0)
            return 0;
        if (skin > 0)
            skinned = &o.SkinBones;
        if (skin == 0)
            Recentre(o);
        GroupBounds(o, &extremes);
    }
    return 1;
}

namespace {

int ReadObjectFaces(CSR_MeshData *mesh, ModelFileReader *reader, size_t object, ObjectExtremes *extremes) {
    if (object >= mesh->Objects.size())
        return 0;
    CSR_MeshObject &o = *mesh->Objects[object];
    o.FaceGroups.clear();
    if (extremes)
        extremes->named.clear();
    // The extremes a group of `n` faces is read against: those of the object, when the group's
    // bounds would otherwise be taken over the vertices it names.
    auto against = [&](DWORD n) -> const Extremes * {
        if (!extremes || !BoundsOverNamed(n, o.Positions.size()))
            return nullptr;
        if (!extremes->found) {
            const size_t count = o.Positions.size();
            if (extremes->runBounds.size() != 2 * ((count + kBoundsRun - 1) / kBoundsRun))
                RunBounds(o.Positions.data(), count, extremes->runBounds);
            extremes->found = FindExtremes(o.Positions.data(), count, extremes->runBounds, extremes->at);
        }
        return extremes->found ? &extremes->at : nullptr;
    };
    bool named = false;
    const uint8_t *head = reader->Take(ml::RecordBytes<ml::ChaFaces>());
    if (!head)
        return 0;
    const auto faces = ml::Decode<ml::ChaFaces>(head);
    const DWORD faceCount = faces.faceCount;
    const WORD materialIndex = faces.material;
    const DWORD groupCount = faces.groupCount;
    // The material index names an entry of the material list; a file naming another has no
    // material to draw with.
    if (materialIndex >= mesh->Materials.size())
        return 0;
    // The groups' list made with room for them (for at most a few hundred: a file may claim many
    // more than it holds faces for).
    o.FaceGroups.reserve(std::max<DWORD>(1, std::min<DWORD>(groupCount, 256)));
    if (groupCount == 0) {
        CSR_FaceGroup group;
        group.MaterialId = group.DrawMaterialId = materialIndex;
        if (!reader->ReadI32(group.GroupId) ||
            !ReadFaces(reader, faceCount, o.VertexCount, group.Faces, against(faceCount), &named))
            return 0;
        o.FaceGroups.push_back(std::move(group));
        if (extremes)
            extremes->named.push_back(named);
        return 1;
    }
    if (!reader->Fits(groupCount, kMinGroupBytes))
        return 0;
    const CSR_Material &material = *mesh->Materials[materialIndex];
    for (DWORD j = 0; j < groupCount; ++j) {
        const uint8_t *g = reader->Take(kMinGroupBytes);
        if (!g)
            return 0;
        const auto record = ml::Decode<ml::ChaGroup>(g);
        const INT groupId = record.groupId;
        const DWORD n = record.faceCount;
        if (n == 0)
            continue;
        CSR_FaceGroup group;
        group.GroupId = groupId;
        DWORD id = materialIndex;
        if (material.SubMaterialCount > 0) {
            if (j >= material.SubMaterialCount)
                return 0;
            id = material.SubMaterialIds[j];
        }
        if (id >= mesh->Materials.size())
            return 0;
        group.MaterialId = group.DrawMaterialId = static_cast<INT>(id);
        if (!ReadFaces(reader, n, o.VertexCount, group.Faces, against(n), &named))
            return 0;
        o.FaceGroups.push_back(std::move(group));
        if (extremes)
            extremes->named.push_back(named);
    }
    return 1;
}

} // namespace

int ReadChaFaces(CSR_MeshData *mesh, ModelFileReader *reader, size_t object) {
    return ReadObjectFaces(mesh, reader, object, nullptr);
}

