// The CHA model file: cameras, lights, materials, meshes with their face groups and skins.
#include "NullView.h"
#include "Rigwriter.h"
#include "SceneConversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Degrees to radians as the file has always stored it (the float with bits 3C8EFA33).
const float kDegToRad = std::bit_cast<float>(0x3C8EFA33u);

// 0x00BBGGRR from 0..1 channels; values outside 0..1 are clamped rather than wrapped.
uint32_t PackColor(const Color &c) {
    auto channel = [](float v) {
        v = std::clamp(v, 0.0f, 1.0f);
        return static_cast<uint32_t>(static_cast<int>(v * 255.0f)) & 0xFF;
    };
    return channel(c.r) | (channel(c.g) << 8) | (channel(c.b) << 16);
}

namespace ml = modellayout;

ml::Vec3 Layout(const Point3 &p) {
    return {p.x, p.y, p.z};
}

Point3 OffsetPosition(INode *node, TimeValue t) {
    return node->GetObjOffsetPos() * node->GetObjectTM(t);
}

void Message(const char *text) {
    MessageBoxA(nullptr, text, nullptr, MB_OK);
}

// "2 bones", "1 light": a count with its noun.
std::string Counted(int n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

bool Rigwriter::SelectedMeshesCentre(Point3 &centre) {
    bool any = false;
    Point3 low, high;
    for (int i = 0; i < ip->GetSelNodeCount(); ++i) {
        INode *node = ip->GetSelNode(i);
        Mesh mesh;
        if (!IsExportableMesh(node) || !GetRenderMeshCopy(node, mesh))
            continue;
        Point3 c, max, min;
        ComputeMeshBounds(mesh, node->GetObjectTM(0), c, max, min);
        if (!any) {
            low = min, high = max, any = true;
            continue;
        }
        low = Point3(std::min(low.x, min.x), std::min(low.y, min.y), std::min(low.z, min.z));
        high = Point3(std::max(high.x, max.x), std::max(high.y, max.y), std::max(high.z, max.z));
    }
    if (any)
        centre = (low + high) / 2.0f;
    return any;
}

std::string Rigwriter::DescribeSelectionKinds() {
    int bones = 0, lights = 0, cameras = 0, meshes = 0, helpers = 0, empty = 0;
    for (int i = 0; i < ip->GetSelNodeCount(); ++i) {
        INode *node = ip->GetSelNode(i);
        Object *obj = node ? node->EvalWorldState(0).obj : nullptr;
        if (!obj)
            ++empty;
        else if (IsBoneNode(node))
            ++bones;
        else if (obj->SuperClassID() == LIGHT_CLASS_ID)
            ++lights;
        else if (obj->SuperClassID() == CAMERA_CLASS_ID)
            ++cameras;
        else if (obj->SuperClassID() == GEOMOBJECT_CLASS_ID)
            ++meshes;
        else
            ++helpers;
    }
    std::vector<std::string> kinds;
    if (bones)
        kinds.push_back(Counted(bones, "bone", "bones"));
    if (lights)
        kinds.push_back(Counted(lights, "light", "lights"));
    if (cameras)
        kinds.push_back(Counted(cameras, "camera", "cameras"));
    if (meshes)
        kinds.push_back(
            Counted(meshes, "mesh without a material or vertices", "meshes without a material or vertices"));
    if (helpers)
        kinds.push_back(Counted(helpers, "helper", "helpers"));
    if (empty)
        kinds.push_back(Counted(empty, "node without an object", "nodes without an object"));
    std::string text;
    for (size_t k = 0; k < kinds.size(); ++k)
        text += (k == 0 ? "" : k + 1 == kinds.size() ? " and " : ", ") + kinds[k];
    return text;
}

bool Rigwriter::ExportCha() {
    if (ip->GetSelNodeCount() == 0) {
        Message("You must select a mesh to export");
        return false;
    }
    CountSelection();
    // A model file without a mesh is one the engine cannot load: refuse it and say what the
    // selection holds instead.
    if (meshCount == 0) {
        const std::string text = "No mesh to export: the selection holds " + DescribeSelectionKinds() + ".";
        Message(text.c_str());
        return false;
    }
    if (materialCount > kMaxFileCount) {
        char text[160];
        std::snprintf(text, sizeof(text), "The selection has %u materials; a CHA file holds at most %u.",
                      static_cast<unsigned>(materialCount), static_cast<unsigned>(kMaxFileCount));
        Message(text);
        return false;
    }
    int bones = CountBones(ip->GetRootNode());
    if (bones >= static_cast<int>(kMaxFileCount)) {
        char text[160];
        std::snprintf(text, sizeof(text), "The scene has %d bones; a CHA file holds at most %u.", bones,
                      static_cast<unsigned>(kMaxFileCount - 1));
        Message(text);
        return false;
    }
    // Without bones the engine places each mesh by the centre and turns it about the node point
    // the file gives: one centre for all, as both, keeps the model whole at the item's place.
    sharedCentre_ = bones == 0 && SelectedMeshesCentre(modelCentre_);
    WriteFileHeader(EXPORT_CHA);
    WriteCameras();
    WriteLights();
    WriteMaterials();
    return WriteMeshes();
}

void Rigwriter::WriteCameras() {
    WriteU32(cameraCount);
    for (int i = 0; i < ip->GetSelNodeCount(); ++i) {
        INode *node = ip->GetSelNode(i);
        if (!IsTargetCamera(node))
            continue;
        Point3 position = OffsetPosition(node, 0);
        ConvertPoint(position);
        INode *targetNode = node->GetTarget();
        Point3 target = OffsetPosition(targetNode, 0);
        ConvertPoint(target);
        Point3 up = CameraUpVector(position, target);
        CameraState cs;
        Interval valid = FOREVER;
        auto *cam = static_cast<CameraObject *>(node->EvalWorldState(0).obj);
        cam->EvalCameraState(0, valid, &cs);
        WriteRecord(ml::ChaCamera{.fov = cs.fov, .up = Layout(up), .eye = Layout(position), .target = Layout(target)});
    }
}

void Rigwriter::WriteLights() {
    WriteU32(lightCount);
    for (int i = 0; i < ip->GetSelNodeCount(); ++i) {
        INode *node = ip->GetSelNode(i);
        if (!IsLightNode(node))
            continue;
        Object *obj = node->EvalWorldState(0).obj;
        if (!obj)
            continue;
        LightState ls;
        Interval valid = FOREVER;
        static_cast<LightObject *>(obj)->EvalLightState(0, valid, &ls);
        Point3 position = OffsetPosition(node, 0);
        // The target stays in host axes; a light without a target names its own position.
        Point3 target = node->GetTarget() ? OffsetPosition(node->GetTarget(), 0) : position;
        ConvertPoint(position);
        WriteRecord(ml::ChaLight{.type = static_cast<uint16_t>(ls.type == SPOT_LGT ? 1 : 0),
                                 .position = Layout(position),
                                 .target = Layout(target),
                                 .colour = PackColor(ls.color),
                                 .intensity = ls.intens,
                                 .hotspot = ls.hotsize * kDegToRad,
                                 .falloff = ls.fallsize * kDegToRad});
    }
}

void Rigwriter::WriteMaterials() {
    materials.assign(materialCount + 1, nullptr);
    WriteU32(materialCount);
    uint32_t slot = 0;
    for (int i = 0; i < ip->GetSelNodeCount() && slot < materialCount; ++i) {
        INode *node = ip->GetSelNode(i);
        if (!HasMaterial(node))
            continue;
        Mtl *mtl = node->GetMtl();
        materials[slot] = mtl;
        WriteMaterial(mtl, slot);
        ++slot;
        for (int s = 0; s < mtl->NumSubMtls() && slot < materialCount; ++s) {
            Mtl *sub = mtl->GetSubMtl(s);
            if (!sub)
                continue;
            materials[slot] = sub;
            WriteMaterial(sub, slot);
            ++slot;
        }
    }
}

void Rigwriter::WriteMaterial(Mtl *mtl, uint32_t index) {
    WriteLengthString(mtl->GetName());
    int subCount = mtl->NumSubMtls();
    // A material of sub-materials is drawn in theirs: its own record holds fixed values.
    ml::ChaMaterial record{.colour4 = 0x00B4B4B4, .shininess = 100, .opacity = 1.0f};
    if (subCount == 0) {
        record.ambient = PackColor(mtl->GetAmbient());
        record.diffuse = PackColor(mtl->GetDiffuse());
        record.specular = PackColor(mtl->GetSpecular());
        uint8_t shine = static_cast<uint8_t>(static_cast<int>(mtl->GetShininess() * 100.0f));
        record.shininess = static_cast<uint8_t>(100 - std::min<int>(100, shine));
        record.opacity = 1.0f - mtl->GetXParency();
    }
    Texmap *tex = mtl->GetSubTexmap(ID_DI);
    const bool textured = tex && tex->ClassID() == BMTEX_CLASS_ID;
    record.hasTexture = textured ? 1 : 0;
    WriteRecord(record);
    if (textured)
        WriteLengthString(TextureFileName(static_cast<BitmapTex *>(tex), mtl));
    WriteU32(static_cast<uint32_t>(subCount));
    for (int j = 0; j < subCount; ++j)
        WriteU32(index + 1 + static_cast<uint32_t>(j));
}

bool Rigwriter::WriteMeshes() {
    WriteU32(meshCount);
    for (int i = 0; i < ip->GetSelNodeCount(); ++i) {
        INode *node = ip->GetSelNode(i);
        if (!WriteMeshRecord(node))
            return false;
        WriteSkin(node);
    }
    return true;
}

bool Rigwriter::WriteMeshRecord(INode *node) {
    if (!IsExportableMesh(node))
        return true;
    objectTM = node->GetObjectTM(0);
    Mesh mesh;
    GetRenderMeshCopy(node, mesh);
    // The corner order follows the transform the written positions are taken through.
    const bool mirrored = IsMirrored(objectTM);
    mesh.buildNormals();
    uint32_t n = CountSplitVertices(mesh);
    uint32_t faceCount = static_cast<uint32_t>(mesh.getNumFaces());
    // Vertex indexes and counts are 16-bit in the file: refuse what would not fit.
    if (n > kMaxFileCount || faceCount > kMaxFileCount) {
        char text[320];
        std::snprintf(
            text, sizeof(text),
            "Mesh \"%s\" has %u vertices and %u faces; a CHA file holds at most %u of each per mesh.",
            node->GetName(), static_cast<unsigned>(n), static_cast<unsigned>(faceCount),
            static_cast<unsigned>(kMaxFileCount));
        Message(text);
        return false;
    }
    bool hasUV = HasTextureVertices(mesh);
    if (HasVertexColours(mesh))
        warnings_.push_back(std::string("Mesh \"") + node->GetName() +
                            "\" has vertex colours, which a CHA file does not hold: the engine draws it in "
                            "its material's colours (and texture).");

    WriteLengthString(node->GetName());
    // In a scene with bones every mesh is written around the skeleton's centre (the bone records
    // and the animation tracks are moved alike).
    const Point3 shift = SkeletonCentre(ip->GetRootNode());
    Point3 centre, max, min;
    ComputeMeshBounds(mesh, objectTM, centre, max, min);
    Point3 position = objectTM.GetTrans();
    ConvertPoint(position);
    if (sharedCentre_)
        centre = position = modelCentre_;
    // The placement is the identity: the vertices are written where the node puts them.
    WriteRecord(ml::ChaObject{.boundsCentre = Layout(centre - shift),
                              .nodePosition = Layout(position - shift),
                              .boundsMax = Layout(max - shift),
                              .boundsMin = Layout(min - shift),
                              .placementPosition = {0, 0, 0},
                              .placementScale = {1, 1, 1},
                              .placementRotation = {0, 0, 0},
                              .unusedFlag = 0,
                              .visible = 1,
                              .vertexCount = n,
                              .hasUV = static_cast<uint8_t>(hasUV ? 1 : 0),
                              .hasUV2 = 0});

    std::vector<ExportVertex> vertices;
    std::vector<SplitVertexList> lists;
    std::vector<FaceCorners> faces;
    BuildVertexTable(mesh, objectTM, n, vertices, lists, faces);
    // A position that is not a finite number spoils the normals around it too: the first such
    // position is named, else the first vertex with another value that is not finite.
    auto finite = [](std::initializer_list<float> values) {
        return std::all_of(values.begin(), values.end(), [](float f) { return std::isfinite(f); });
    };
    uint32_t bad = n;
    for (uint32_t i = 0; i < n && bad == n; ++i)
        if (!finite({vertices[i].x, vertices[i].y, vertices[i].z}))
            bad = i;
    for (uint32_t i = 0; i < n && bad == n; ++i) {
        const ExportVertex &v = vertices[i];
        if (!finite({v.nx, v.ny, v.nz, v.u, v.v}))
            bad = i;
    }
    if (bad < n) {
        char text[320];
        std::snprintf(text, sizeof(text),
                      "Mesh \"%s\" has a vertex (%u) whose coordinates are not finite numbers; nothing was "
                      "written.",
                      node->GetName(), static_cast<unsigned>(bad));
        Message(text);
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const ExportVertex &v = vertices[i];
        WriteRecord(ml::ChaVertex{.position = Layout(Point3(v.x, v.y, v.z) - shift), .normal = {v.nx, v.ny, v.nz}});
        if (hasUV)
            WriteRecord(ml::ChaUV{.u = v.u, .v = v.v});
    }

    Mtl *mtl = node->GetMtl();
    auto found = std::find(materials.begin(), materials.end(), mtl);
    uint32_t groups = 0;
    for (int s = 0; s < mtl->NumSubMtls(); ++s)
        if (mtl->GetSubMtl(s))
            ++groups;
    WriteRecord(ml::ChaFaces{
        .faceCount = faceCount,
        .material = static_cast<uint16_t>(found == materials.end() ? 0 : found - materials.begin()),
        .groupCount = groups});
    auto writeFace = [&](const FaceCorners &f) {
        const auto corner = [&](int i) { return static_cast<uint16_t>(f[mirrored ? i : 2 - i]); };
        WriteRecord(ml::ChaFace{.corners = {corner(0), corner(1), corner(2)}});
    };
    if (groups == 0) {
        WriteRecord(ml::ChaSingleGroup{.groupId = -1});
        for (const FaceCorners &f : faces)
            writeFace(f);
        return true;
    }
    for (int s = 0; s < mtl->NumSubMtls(); ++s) {
        if (!mtl->GetSubMtl(s))
            continue;
        uint32_t count = 0;
        for (const Face &f : mesh.faces)
            count += f.getMatID() == s ? 1 : 0;
        WriteRecord(ml::ChaGroup{.groupId = -1, .faceCount = count});
        for (size_t f = 0; f < mesh.faces.size(); ++f)
            if (mesh.faces[f].getMatID() == s)
                writeFace(faces[f]);
    }
    return true;
}

void Rigwriter::WriteSkin(INode *node) {
    if (!IsExportableMesh(node))
        return;
    INode *root = ip->GetRootNode();
    int boneCount = CountBones(root);
    if (boneCount == 0) {
        WriteU32(0);
        return;
    }
    // Bone indexes are 16-bit with 0xFFFF meaning none; ExportCha refuses larger skeletons.
    Mesh mesh;
    GetRenderMeshCopy(node, mesh);
    bool hasUV = HasTextureVertices(mesh);
    // Of the second split only the copies of each vertex are used: the lists give them.
    std::vector<SplitVertexList> lists;
    std::vector<std::vector<uint32_t>> copies;
    if (hasUV) {
        BuildSplitLists(mesh, lists);
        MapSplitCopies(static_cast<uint32_t>(mesh.getNumVerts()), lists, copies);
    }

    std::vector<BoneRecord> bones(boneCount);
    ReadSkinWeights(node, root, bones);
    BuildBoneHierarchy(root, root, -1, bones);
    if (hasUV)
        SpreadWeightsToCopies(boneCount, bones, copies);

    uint32_t period = SamplePeriod();
    sampleDelay = period;
    // A .cha file holds no keys: of the sampling only the bind positions are written, and
    // those are taken without the keys (as the sampling gives them, none at a period of 0).
    if (period != 0)
        SampleBindPositions(root, bones);

    WriteU32(static_cast<uint32_t>(boneCount));
    WriteBoneRecords(bones);
}

void Rigwriter::WriteBoneRecords(const std::vector<BoneRecord> &bones) {
    Point3 mean;
    for (const BoneRecord &b : bones)
        mean += Point3(b.bindPosition[0], b.bindPosition[1], b.bindPosition[2]);
    if (!bones.empty())
        mean = mean / static_cast<float>(bones.size());
    // The mean is the skeleton's centre, which the mesh was written around.
    for (const BoneRecord &b : bones) {
        ml::ChaBone record{
            .weightCount = static_cast<uint16_t>(b.weights.size()),
            .parent = static_cast<uint16_t>(b.parent < 0 ? 0xFFFF : b.parent),
            .childCount = static_cast<uint16_t>(b.children.size()),
            .bind = Layout(Point3(b.bindPosition[0], b.bindPosition[1], b.bindPosition[2]) - mean)};
        std::copy(std::begin(b.inverseBind), std::end(b.inverseBind), record.inverseBind.begin());
        MoveInverseBind(record.inverseBind.data(), mean);
        WriteRecord(record);
        for (uint32_t c : b.children)
            WriteU32(c);
        for (const BoneWeight &w : b.weights)
            WriteRecord(ml::ChaWeight{.vertex = w.vertex, .weight = w.weight});
    }
}
