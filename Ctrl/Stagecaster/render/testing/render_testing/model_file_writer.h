// Test fixture: writes small .cha, .ani and .obj files byte by byte, so that tests and the
// fuzzers' seed corpus can describe a file as data and alter any field of it.
#pragma once

#include "model_layout/ModelFileLayout.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace modelfile {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// Builds a file in memory by appending. Numbers are split by shifts, low byte first, so the result
// does not depend on the host's byte order: U16(0x1234) appends 34 12.
class ByteWriter {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(v & 0xFF);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            U8((v >> (8 * i)) & 0xFF);
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    // Writes the float's bit pattern: 1.0f is 0x3F800000 and appends 00 00 80 3F.
    void F32(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void V3(const Vec3 &v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    // A record of the file's layout, its fields in file order.
    template <typename R> void Record(const R &r) {
        const auto encoded = modellayout::Encode(r);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    // The length counts bytes and no terminator follows: "mat" becomes 03 00 00 00 6D 61 74.
    void Str(const std::string &s) {
        U32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> bytes;
};

struct ChaCamera {
    float fov = 0.7f;
    Vec3 up{0, -1, 0}, eye{0, 0, 300}, target{};
};

struct ChaLight {
    uint16_t type = 0;
    Vec3 position{}, target{};
    uint32_t colour = 0;
    float intensity = 1, hotspot = 0, falloff = 0;
};

// hasTexture is set apart from the texture name, so a test can write any flag value; setting the
// name alone puts nothing in the file.
struct ChaMaterial {
    std::string name = "mat";
    uint32_t ambient = 0, diffuse = 0, specular = 0, colour4 = 0xB4B4B4;
    uint8_t shininess = 0;
    float opacity = 1;
    uint16_t hasTexture = 0;
    std::string texture; // written only when hasTexture is 1
    std::vector<uint32_t> subIds;
};

// Both UV pairs are held here, but the flags of the owning object decide which are written.
struct ChaVertex {
    Vec3 position{}, normal{};
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

using Face = std::array<uint16_t, 3>;

struct ChaGroup {
    int32_t id = -1;
    std::vector<Face> faces;
};

// The child and weight counts come from the vectors and are stored in 16 bits, so keep each to at
// most 65535 entries. The default is a root with an identity inverse bind matrix.
struct ChaBone {
    uint16_t parent = 0xFFFF;
    Vec3 bind{};
    std::array<float, 16> inverseBind{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<uint32_t> children;
    std::vector<std::pair<uint32_t, float>> weights;
};

struct ChaObject {
    std::string name = "obj";
    Vec3 centre{}, node{}, max{}, min{};
    // Position, scale and rotation, three floats each; the ones in the middle are the neutral
    // scale.
    std::array<float, 9> placement{0, 0, 0, 1, 1, 1, 0, 0, 0};
    // flagA goes to the layout's unusedFlag and flagB to visible, so objects are visible by
    // default.
    uint16_t flagA = 0, flagB = 1;
    uint8_t hasUV = 0, hasUV2 = 0;
    std::vector<ChaVertex> vertices;
    uint16_t material = 0;
    // false: one group written with G = 0 (groups[0]); true: G = groups.size() groups.
    bool subGroups = false;
    std::vector<ChaGroup> groups{ChaGroup{}};
    std::vector<ChaBone> bones;
};

// The default material gives an object's default material index 0 something to refer to.
struct ChaFile {
    std::string header = "KERV CHA File Ver : 0.200000";
    std::vector<ChaCamera> cameras;
    std::vector<ChaLight> lights;
    std::vector<ChaMaterial> materials{ChaMaterial{}};
    std::vector<ChaObject> objects;
};

// Writes no count; the caller must have put it in the record before the faces.
inline void WriteFaces(ByteWriter &w, const std::vector<Face> &faces) {
    for (const Face &f : faces)
        w.Record(modellayout::ChaFace{.corners = f});
}

// Encode works on the layout's own types, so the fixture's vectors are converted field by field.
inline modellayout::Vec3 Layout(const Vec3 &v) {
    return {v.x, v.y, v.z};
}

// Writes cameras, lights, materials and objects in that fixed order, each list after its count.
// The counts are taken from the vectors, but indexes such as materials, corners, parents and
// children are written as given, which lets a test name ones that do not exist.
inline std::vector<uint8_t> WriteCha(const ChaFile &file) {
    namespace ml = modellayout;
    ByteWriter w;
    w.Str(file.header);
    w.U32(static_cast<uint32_t>(file.cameras.size()));
    for (const ChaCamera &c : file.cameras)
        w.Record(ml::ChaCamera{.fov = c.fov, .up = Layout(c.up), .eye = Layout(c.eye), .target = Layout(c.target)});
    w.U32(static_cast<uint32_t>(file.lights.size()));
    for (const ChaLight &l : file.lights)
        w.Record(ml::ChaLight{.type = l.type,
                              .position = Layout(l.position),
                              .target = Layout(l.target),
                              .colour = l.colour,
                              .intensity = l.intensity,
                              .hotspot = l.hotspot,
                              .falloff = l.falloff});
    w.U32(static_cast<uint32_t>(file.materials.size()));
    for (const ChaMaterial &m : file.materials) {
        w.Str(m.name);
        w.Record(ml::ChaMaterial{.ambient = m.ambient,
                                 .diffuse = m.diffuse,
                                 .specular = m.specular,
                                 .colour4 = m.colour4,
                                 .shininess = m.shininess,
                                 .opacity = m.opacity,
                                 .hasTexture = m.hasTexture});
        if (m.hasTexture == 1)
            w.Str(m.texture);
        w.U32(static_cast<uint32_t>(m.subIds.size()));
        for (uint32_t id : m.subIds)
            w.U32(id);
    }
    w.U32(static_cast<uint32_t>(file.objects.size()));
    for (const ChaObject &o : file.objects) {
        w.Str(o.name);
        const auto &pl = o.placement;
        w.Record(ml::ChaObject{.boundsCentre = Layout(o.centre),
                               .nodePosition = Layout(o.node),
                               .boundsMax = Layout(o.max),
                               .boundsMin = Layout(o.min),
                               .placementPosition = {pl[0], pl[1], pl[2]},
                               .placementScale = {pl[3], pl[4], pl[5]},
                               .placementRotation = {pl[6], pl[7], pl[8]},
                               .unusedFlag = o.flagA,
                               .visible = o.flagB,
                               .vertexCount = static_cast<uint32_t>(o.vertices.size()),
                               .hasUV = o.hasUV,
                               .hasUV2 = o.hasUV2});
        for (const ChaVertex &v : o.vertices) {
            w.Record(ml::ChaVertex{.position = Layout(v.position), .normal = Layout(v.normal)});
            // Position and normal take 24 bytes, one UV pair makes 32 and two make 40. The first
            // flag must be exactly 1; with any other value hasUV2 has no effect on the vertex
            // bytes.
            if (o.hasUV == 1) {
                w.Record(ml::ChaUV{.u = v.u, .v = v.v});
                if (o.hasUV2)
                    w.Record(ml::ChaUV{.u = v.u2, .v = v.v2});
            }
        }
        // The total runs over all groups, while the ungrouped form writes only the faces of
        // groups[0]. Keep to at most one group when subGroups is false, so that count and faces
        // agree.
        uint32_t faceCount = 0;
        for (const ChaGroup &g : o.groups)
            faceCount += static_cast<uint32_t>(g.faces.size());
        if (!o.subGroups) {
            w.Record(ml::ChaFaces{.faceCount = faceCount, .material = o.material, .groupCount = 0});
            // With no groups at all, the id is -1 and the face count is 0, so no faces follow.
            w.Record(ml::ChaSingleGroup{.groupId = o.groups.empty() ? -1 : o.groups[0].id});
            if (!o.groups.empty())
                WriteFaces(w, o.groups[0].faces);
        } else {
            // Groups of 2 and 3 faces give a faceCount of 5 and a groupCount of 2, then a group
            // record with 2, its two faces, a group record with 3 and its three faces.
            w.Record(ml::ChaFaces{.faceCount = faceCount,
                                  .material = o.material,
                                  .groupCount = static_cast<uint32_t>(o.groups.size())});
            for (const ChaGroup &g : o.groups) {
                w.Record(ml::ChaGroup{.groupId = g.id, .faceCount = static_cast<uint32_t>(g.faces.size())});
                WriteFaces(w, g.faces);
            }
        }
        w.U32(static_cast<uint32_t>(o.bones.size()));
        for (const ChaBone &b : o.bones) {
            w.Record(ml::ChaBone{.weightCount = static_cast<uint16_t>(b.weights.size()),
                                 .parent = b.parent,
                                 .childCount = static_cast<uint16_t>(b.children.size()),
                                 .bind = Layout(b.bind),
                                 .inverseBind = b.inverseBind});
            // Children come before weights, although the bone record holds weightCount ahead of
            // childCount.
            for (uint32_t c : b.children)
                w.U32(c);
            for (const auto &[vertex, weight] : b.weights)
                w.Record(ml::ChaWeight{.vertex = vertex, .weight = weight});
        }
    }
    return w.bytes;
}

// A unit quad of two faces in the x-y plane, with UVs, as one object.
inline ChaObject QuadObject() {
    ChaObject o;
    o.name = "Quad";
    o.hasUV = 1;
    // Each UV equals the vertex's x and y, and the normals point along +z. The two faces share the
    // diagonal from corner 0 to corner 2.
    o.vertices = {{{0, 0, 0}, {0, 0, 1}, 0, 0},
                  {{1, 0, 0}, {0, 0, 1}, 1, 0},
                  {{1, 1, 0}, {0, 0, 1}, 1, 1},
                  {{0, 1, 0}, {0, 0, 1}, 0, 1}};
    o.groups = {ChaGroup{-1, {{0, 1, 2}, {0, 2, 3}}}};
    o.centre = {0.5f, 0.5f, 0};
    o.max = {1, 1, 0};
    o.min = {0, 0, 0};
    return o;
}

struct AniKey {
    uint32_t time = 0;
    Vec3 translation{};
    float qx = 0, qy = 0, qz = 0, qw = 1;
};

struct AniBone {
    Vec3 bind{};
    std::vector<AniKey> keys;
};

// The frame count comes from root alone. For a well-formed file each bone needs as many keys as
// root has entries; this is not checked, so a test can make them differ on purpose.
struct AniFile {
    std::string header = "KERV ANI File Ver : 0.200000";
    bool headerOnly = false;
    uint32_t framesPerSecond = 30;
    std::vector<Vec3> root; // its size is the frame count
    std::vector<AniBone> bones;
};

// The default header is 28 characters, so a header-only file is 4 + 28 = 32 bytes, and one without
// bones is 36, ending after the zero count with no track record.
inline std::vector<uint8_t> WriteAni(const AniFile &file) {
    ByteWriter w;
    w.Str(file.header);
    if (file.headerOnly)
        return w.bytes;
    w.U32(static_cast<uint32_t>(file.bones.size()));
    if (file.bones.empty())
        return w.bytes;
    w.Record(modellayout::AniTrack{.frameCount = static_cast<uint32_t>(file.root.size()),
                                   .framesPerSecond = file.framesPerSecond});
    // A bare vector is encoded as a record of three floats, 12 bytes.
    for (const Vec3 &v : file.root)
        w.Record(Layout(v));
    for (const AniBone &b : file.bones) {
        w.Record(Layout(b.bind));
        for (const AniKey &k : b.keys)
            w.Record(modellayout::AniKey{
                .time = k.time, .translation = Layout(k.translation), .qx = k.qx, .qy = k.qy, .qz = k.qz, .qw = k.qw});
    }
    return w.bytes;
}

// Two bones with `times.size()` keys each at the given times.
inline AniFile TwoBoneAni(const std::vector<uint32_t> &times) {
    AniFile a;
    // Sizing root here sets the frame count to match the keys each bone gets; its positions are
    // filled in at the end.
    a.root.resize(times.size());
    for (size_t b = 0; b < 2; ++b) {
        AniBone bone;
        bone.bind = {float(b), 2.0f * float(b), 0};
        for (size_t k = 0; k < times.size(); ++k)
            bone.keys.push_back({times[k], {float(k), float(b), 0}, 0, 0, 0, 1});
        a.bones.push_back(bone);
    }
    for (size_t k = 0; k < times.size(); ++k)
        a.root[k] = {float(k) * 0.5f, 0, 0};
    return a;
}

// A key with a scale besides translation and rotation; the defaults leave an object unmoved,
// unturned and at its own size.
struct ObjKey {
    uint32_t time = 0;
    Vec3 position{};
    float qx = 0, qy = 0, qz = 0, qw = 1;
    Vec3 scale{1, 1, 1};
};

struct ObjFile {
    std::string header = "KERV OBJ File Ver : 0.200000";
    bool headerOnly = false;
    uint32_t period = 33;
    std::vector<ObjKey> keys;
};

// Fields are written one by one, 44 bytes a key. Unlike WriteAni, an empty key list does not end
// the file early: the zero count is still followed by the period, making 40 bytes with the default
// header, and 84 with one key.
inline std::vector<uint8_t> WriteObj(const ObjFile &file) {
    ByteWriter w;
    w.Str(file.header);
    if (file.headerOnly)
        return w.bytes;
    w.U32(static_cast<uint32_t>(file.keys.size()));
    w.U32(file.period);
    for (const ObjKey &k : file.keys) {
        w.U32(k.time);
        w.V3(k.position);
        w.F32(k.qx);
        w.F32(k.qy);
        w.F32(k.qz);
        w.F32(k.qw);
        w.V3(k.scale);
    }
    return w.bytes;
}

} // namespace modelfile
