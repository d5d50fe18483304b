// Test fixture: writes small .cha, .ani and .obj files byte by byte, so that tests and the
// fuzzers' seed corpus can describe a file as data and alter any field of it.
#pragma once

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

struct ChaMaterial {
    std::string name = "mat";
    uint32_t ambient = 0, diffuse = 0, specular = 0, colour4 = 0xB4B4B4;
    uint8_t shininess = 0;
    float opacity = 1;
    uint16_t hasTexture = 0;
    std::string texture; // written only when hasTexture is 1
    std::vector<uint32_t> subIds;
};

struct ChaVertex {
    Vec3 position{}, normal{};
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

using Face = std::array<uint16_t, 3>;

struct ChaGroup {
    int32_t id = -1;
    std::vector<Face> faces;
};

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
    std::array<float, 9> placement{0, 0, 0, 1, 1, 1, 0, 0, 0};
    uint16_t flagA = 0, flagB = 1;
    uint8_t hasUV = 0, hasUV2 = 0;
    std::vector<ChaVertex> vertices;
    uint16_t material = 0;
    // false: one group written with G = 0 (groups[0]); true: G = groups.size() groups.
    bool subGroups = false;
    std::vector<ChaGroup> groups{ChaGroup{}};
    std::vector<ChaBone> bones;
};

struct ChaFile {
    std::string header = "KERV CHA File Ver : 0.200000";
    std::vector<ChaCamera> cameras;
    std::vector<ChaLight> lights;
    std::vector<ChaMaterial> materials{ChaMaterial{}};
    std::vector<ChaObject> objects;
};

inline void WriteFaces(ByteWriter &w, const std::vector<Face> &faces) {
    for (const Face &f : faces)
        for (uint16_t c : f)
            w.U16(c);
}

inline std::vector<uint8_t> WriteCha(const ChaFile &file) {
    ByteWriter w;
    w.Str(file.header);
    w.U32(static_cast<uint32_t>(file.cameras.size()));
    for (const ChaCamera &c : file.cameras) {
        w.F32(c.fov);
        w.V3(c.up);
        w.V3(c.eye);
        w.V3(c.target);
    }
    w.U32(static_cast<uint32_t>(file.lights.size()));
    for (const ChaLight &l : file.lights) {
        w.U16(l.type);
        w.V3(l.position);
        w.V3(l.target);
        w.U32(l.colour);
        w.F32(l.intensity);
        w.F32(l.hotspot);
        w.F32(l.falloff);
    }
    w.U32(static_cast<uint32_t>(file.materials.size()));
    for (const ChaMaterial &m : file.materials) {
        w.Str(m.name);
        w.U32(m.ambient);
        w.U32(m.diffuse);
        w.U32(m.specular);
        w.U32(m.colour4);
        w.U8(m.shininess);
        w.F32(m.opacity);
        w.U16(m.hasTexture);
        if (m.hasTexture == 1)
            w.Str(m.texture);
        w.U32(static_cast<uint32_t>(m.subIds.size()));
        for (uint32_t id : m.subIds)
            w.U32(id);
    }
    w.U32(static_cast<uint32_t>(file.objects.size()));
    for (const ChaObject &o : file.objects) {
        w.Str(o.name);
        w.V3(o.centre);
        w.V3(o.node);
        w.V3(o.max);
        w.V3(o.min);
        for (float f : o.placement)
            w.F32(f);
        w.U16(o.flagA);
        w.U16(o.flagB);
        w.U32(static_cast<uint32_t>(o.vertices.size()));
        w.U8(o.hasUV);
        w.U8(o.hasUV2);
        for (const ChaVertex &v : o.vertices) {
            w.V3(v.position);
            w.V3(v.normal);
            if (o.hasUV == 1) {
                w.F32(v.u);
                w.F32(v.v);
                if (o.hasUV2) {
                    w.F32(v.u2);
                    w.F32(v.v2);
                }
            }
        }
        uint32_t faceCount = 0;
        for (const ChaGroup &g : o.groups)
            faceCount += static_cast<uint32_t>(g.faces.size());
        w.U32(faceCount);
        w.U16(o.material);
        if (!o.subGroups) {
            w.U32(0);
            w.I32(o.groups.empty() ? -1 : o.groups[0].id);
            if (!o.groups.empty())
                WriteFaces(w, o.groups[0].faces);
        } else {
            w.U32(static_cast<uint32_t>(o.groups.size()));
            for (const ChaGroup &g : o.groups) {
                w.I32(g.id);
                w.U32(static_cast<uint32_t>(g.faces.size()));
                WriteFaces(w, g.faces);
            }
        }
        w.U32(static_cast<uint32_t>(o.bones.size()));
        for (const ChaBone &b : o.bones) {
            w.U16(static_cast<uint16_t>(b.weights.size()));
            w.U16(b.parent);
            w.U16(static_cast<uint16_t>(b.children.size()));
            w.V3(b.bind);
            for (float f : b.inverseBind)
                w.F32(f);
            for (uint32_t c : b.children)
                w.U32(c);
            for (const auto &[vertex, weight] : b.weights) {
                w.U32(vertex);
                w.F32(weight);
            }
        }
    }
    return w.bytes;
}

// A unit quad of two faces in the x-y plane, with UVs, as one object.
inline ChaObject QuadObject() {
    ChaObject o;
    o.name = "Quad";
    o.hasUV = 1;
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

struct AniFile {
    std::string header = "KERV ANI File Ver : 0.200000";
    bool headerOnly = false;
    uint32_t framesPerSecond = 30;
    std::vector<Vec3> root; // its size is the frame count
    std::vector<AniBone> bones;
};

inline std::vector<uint8_t> WriteAni(const AniFile &file) {
    ByteWriter w;
    w.Str(file.header);
    if (file.headerOnly)
        return w.bytes;
    w.U32(static_cast<uint32_t>(file.bones.size()));
    if (file.bones.empty())
        return w.bytes;
    w.U32(static_cast<uint32_t>(file.root.size()));
    w.U32(file.framesPerSecond);
    for (const Vec3 &v : file.root)
        w.V3(v);
    for (const AniBone &b : file.bones) {
        w.V3(b.bind);
        for (const AniKey &k : b.keys) {
            w.U32(k.time);
            w.V3(k.translation);
            w.F32(k.qx);
            w.F32(k.qy);
            w.F32(k.qz);
            w.F32(k.qw);
        }
    }
    return w.bytes;
}

// Two bones with `times.size()` keys each at the given times.
inline AniFile TwoBoneAni(const std::vector<uint32_t> &times) {
    AniFile a;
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
