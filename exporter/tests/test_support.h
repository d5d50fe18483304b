// Shared helpers of the exporter tests: a private temporary folder, a little-endian reader
// and parsers that walk whole CHA and ANI files, and tiny scenes built in the host directly.
#pragma once

#include "ExportVertex.h"
#include "Rigwriter.h"

#include <maxsdk/max.h>
#include <maxsdk/scene.h>
#include <maxsdk/skin.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// Owns one folder for as long as it lives and removes it with everything inside at the end, so
// tests can't meet each other's files.
class TempDir {
public:
    TempDir() {
        std::string base = (std::filesystem::temp_directory_path() / "rigwriter-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer
        // that ends in a zero, which the loop-free copy and the push_back provide.
        std::vector<char> buf(base.begin(), base.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~TempDir() {
        // With an error code, remove_all reports a failure there and doesn't throw, since an
        // exception leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Only joins the names; neither the file nor a folder within the name is created.
    std::string File(const std::string &name) const { return (path_ / name).string(); }
    const std::filesystem::path &Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators pass on every byte, where formatted reading would skip white space.
    // A file that can't be opened gives an empty vector and no error.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads little-endian fields; throws when the data ends early.
class ByteReader {
public:
    // The reader takes its own copy of the bytes, so the pointers handed out by Take stay valid as
    // long as the reader does.
    explicit ByteReader(std::vector<uint8_t> data) : data_(std::move(data)) {}
    size_t Remaining() const { return data_.size() - pos_; }
    size_t Pos() const { return pos_; }
    uint8_t U8() { return Take(1)[0]; }
    uint16_t U16() {
        const uint8_t *p = Take(2);
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    uint32_t U32() {
        const uint8_t *p = Take(4);
        // Each byte is widened before the shift. As a plain int, a top byte of 128 or more moved
        // up by 24 would run into the sign bit.
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32() {
        uint32_t bits = U32();
        float f;
        // Copying the bits gives the float that was stored; a cast of the number would convert its
        // value instead.
        std::memcpy(&f, &bits, 4);
        return f;
    }
    Point3 P3() {
        // x and y are read in statements of their own because the order in which call arguments
        // are evaluated isn't fixed. Three reads inside the call could swap the axes.
        float x = F32(), y = F32();
        return Point3(x, y, F32());
    }
    std::string Str() {
        uint32_t n = U32();
        // A string is a 32-bit length and that many characters with no closing zero. Take checks
        // the length first, so a wild one throws before anything is allocated.
        const uint8_t *p = Take(n);
        return std::string(reinterpret_cast<const char *>(p), n);
    }

private:
    const uint8_t *Take(size_t n) {
        // Compares with what is left and doesn't add n to the position, so a huge n can't wrap
        // round. On a throw the position stays where it was.
        if (n > Remaining())
            throw std::out_of_range("file ends early");
        const uint8_t *p = data_.data() + pos_;
        pos_ += n;
        return p;
    }
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
};

struct ChaCamera {
    float fov;
    Point3 up, position, target;
};
struct ChaLight {
    uint16_t type;
    Point3 position, target;
    uint32_t colour;
    float intensity, hotspot, falloff;
};
// The texture name stays empty unless hasTexture is 1, as the file holds no name in other cases.
struct ChaMaterial {
    std::string name;
    uint32_t ambient, diffuse, specular, fourth;
    uint8_t shininess;
    float opacity;
    uint16_t hasTexture;
    std::string texture;
    std::vector<uint32_t> subIndexes;
};
// The faces are 16-bit indexes into the mesh's vertices, which is why a mesh can't have more than
// 65535 of them.
struct ChaGroup {
    int32_t id;
    std::vector<std::array<uint16_t, 3>> faces;
};
// The number of weights is stored in the file but not kept here: weights.size() gives it.
struct ChaBone {
    uint16_t parent, childCount;
    Point3 bind;
    float matrix[16];
    std::vector<uint32_t> children;
    std::vector<std::pair<uint32_t, float>> weights;
};
// The members stand in file order, with the maximum corner before the minimum. groupCount is the
// number as stored, which can differ from groups.size().
struct ChaMesh {
    std::string name;
    Point3 centre, position, max, min;
    float placement[9];
    uint16_t flagA, flagB;
    uint8_t hasUV, hasUV2;
    std::vector<ExportVertex> vertices;
    uint32_t faceCount;
    uint16_t material;
    uint32_t groupCount;
    std::vector<ChaGroup> groups;
    std::vector<ChaBone> bones;
};
struct ChaFile {
    std::string header;
    std::vector<ChaCamera> cameras;
    std::vector<ChaLight> lights;
    std::vector<ChaMaterial> materials;
    std::vector<ChaMesh> meshes;
};

// Walks a whole CHA file; fails the test when the file is shorter or longer than its counts say.
inline ChaFile ParseCha(const std::vector<uint8_t> &bytes) {
    ByteReader r(bytes);
    ChaFile f;
    f.header = r.Str();
    // Each section is a count and that many records. The count is read once, in the loop's first
    // part, and then runs down to 0, so an empty section takes four bytes.
    for (uint32_t n = r.U32(); n > 0; --n) {
        ChaCamera c;
        c.fov = r.F32();
        c.up = r.P3();
        c.position = r.P3();
        c.target = r.P3();
        f.cameras.push_back(c);
    }
    for (uint32_t n = r.U32(); n > 0; --n) {
        ChaLight l;
        l.type = r.U16();
        l.position = r.P3();
        l.target = r.P3();
        l.colour = r.U32();
        l.intensity = r.F32();
        l.hotspot = r.F32();
        l.falloff = r.F32();
        f.lights.push_back(l);
    }
    for (uint32_t n = r.U32(); n > 0; --n) {
        ChaMaterial m;
        m.name = r.Str();
        m.ambient = r.U32();
        m.diffuse = r.U32();
        m.specular = r.U32();
        m.fourth = r.U32();
        m.shininess = r.U8();
        m.opacity = r.F32();
        m.hasTexture = r.U16();
        // The name is in the file only when the flag is exactly 1. Reading it in other cases would
        // take the next count for a length and shift all that follows.
        if (m.hasTexture == 1)
            m.texture = r.Str();
        for (uint32_t s = r.U32(); s > 0; --s)
            m.subIndexes.push_back(r.U32());
        f.materials.push_back(m);
    }
    for (uint32_t n = r.U32(); n > 0; --n) {
        ChaMesh m;
        m.name = r.Str();
        m.centre = r.P3();
        m.position = r.P3();
        m.max = r.P3();
        m.min = r.P3();
        for (float &p : m.placement)
            p = r.F32();
        m.flagA = r.U16();
        m.flagB = r.U16();
        uint32_t vc = r.U32();
        m.hasUV = r.U8();
        m.hasUV2 = r.U8();
        for (uint32_t v = 0; v < vc; ++v) {
            ExportVertex e;
            e.x = r.F32(), e.y = r.F32(), e.z = r.F32();
            e.nx = r.F32(), e.ny = r.F32(), e.nz = r.F32();
            // A vertex takes 24 bytes without texture coordinates and 32 with them. hasUV2 is
            // read, but no vertex data depends on it.
            if (m.hasUV == 1)
                e.u = r.F32(), e.v = r.F32();
            m.vertices.push_back(e);
        }
        m.faceCount = r.U32();
        m.material = r.U16();
        m.groupCount = r.U32();
        auto readFaces = [&](ChaGroup &g, uint32_t count) {
            for (uint32_t i = 0; i < count; ++i) {
                // a and b are read first and the third index inside the braces, whose elements are
                // evaluated from left to right, so the corners keep their order.
                uint16_t a = r.U16(), b = r.U16();
                g.faces.push_back({a, b, r.U16()});
            }
        };
        // With a group count of 0 the file still holds one id, followed by all the faces without a
        // count of their own. They become a single group here, so tests can walk groups in either
        // case.
        if (m.groupCount == 0) {
            ChaGroup g;
            g.id = r.I32();
            readFaces(g, m.faceCount);
            m.groups.push_back(g);
        } else {
            for (uint32_t i = 0; i < m.groupCount; ++i) {
                ChaGroup g;
                g.id = r.I32();
                readFaces(g, r.U32());
                m.groups.push_back(g);
            }
        }
        for (uint32_t b = r.U32(); b > 0; --b) {
            ChaBone bone;
            // The weight count comes first in the record, but the weights come last, after the
            // children, so it has to be held until then.
            uint16_t wc = r.U16();
            bone.parent = r.U16();
            bone.childCount = r.U16();
            bone.bind = r.P3();
            for (float &x : bone.matrix)
                x = r.F32();
            for (uint16_t c = 0; c < bone.childCount; ++c)
                bone.children.push_back(r.U32());
            for (uint16_t w = 0; w < wc; ++w) {
                // The vertex is read before the call, since the two arguments could otherwise be
                // read in either order.
                uint32_t v = r.U32();
                bone.weights.emplace_back(v, r.F32());
            }
            m.bones.push_back(bone);
        }
        f.meshes.push_back(m);
    }
    // Left-over bytes fail the test but the parsed file is still returned. A file that is too
    // short ends in the reader's exception instead.
    EXPECT_EQ(r.Remaining(), 0u) << "bytes after the last mesh";
    return f;
}

// The counts start at 0 because a file may end after its header, and then nothing else sets them.
struct AniFile {
    std::string header;
    uint32_t boneCount = 0, keyCount = 0, frameRate = 0;
    std::vector<Point3> rootTrack;
    struct Bone {
        Point3 bind;
        std::vector<BoneKey> keys;
    };
    std::vector<Bone> bones;
};

inline AniFile ParseAni(const std::vector<uint8_t> &bytes) {
    ByteReader r(bytes);
    AniFile a;
    a.header = r.Str();
    // Three lengths are accepted: the header alone, the header with a bone count of 0, and a full
    // file. The first two have no key count or frame rate.
    if (r.Remaining() == 0)
        return a;
    a.boneCount = r.U32();
    if (a.boneCount == 0) {
        EXPECT_EQ(r.Remaining(), 0u);
        return a;
    }
    a.keyCount = r.U32();
    a.frameRate = r.U32();
    // The root track comes once, before the bones, with one point for each key.
    for (uint32_t k = 0; k < a.keyCount; ++k)
        a.rootTrack.push_back(r.P3());
    for (uint32_t b = 0; b < a.boneCount; ++b) {
        AniFile::Bone bone;
        bone.bind = r.P3();
        // A key is 32 bytes, a time and seven floats, and each bone has the same number of them.
        // With 32 keys a bone takes 12 + 32 * 32 = 1036 bytes.
        for (uint32_t k = 0; k < a.keyCount; ++k) {
            BoneKey key;
            key.time = r.U32();
            key.tx = r.F32(), key.ty = r.F32(), key.tz = r.F32();
            key.qx = r.F32(), key.qy = r.F32(), key.qz = r.F32(), key.qw = r.F32();
            bone.keys.push_back(key);
        }
        a.bones.push_back(bone);
    }
    EXPECT_EQ(r.Remaining(), 0u) << "bytes after the last bone";
    return a;
}

// A mesh node with a standard material: vertices, faces (three indexes each) and optional
// texture vertices with one texture face per face.
inline INode *AddMeshNode(sc::maxsdk::Scene &scene, const std::string &name, const std::vector<Point3> &verts,
                          const std::vector<std::array<DWORD, 3>> &faces,
                          const std::vector<Point3> &tverts = {},
                          const std::vector<std::array<DWORD, 3>> &tfaces = {}, INode *parent = nullptr) {
    INode *node = scene.CreateNode(name, parent);
    auto *tri = scene.Make<TriObject>();
    tri->mesh.verts = verts;
    for (const auto &f : faces) {
        Face face;
        face.setVerts(f[0], f[1], f[2]);
        tri->mesh.faces.push_back(face);
    }
    tri->mesh.tVerts = tverts;
    // Texture faces match the faces by position, so callers give either none or exactly one for
    // each face. Nothing here checks that, nor that the indexes are in range.
    for (const auto &t : tfaces) {
        TVFace tf;
        tf.setTVerts(t[0], t[1], t[2]);
        tri->mesh.tvFace.push_back(tf);
    }
    node->SetObjectRef(tri);
    // IsExportableMesh turns down a node without a material, so each mesh gets one, named after
    // the node.
    auto *mat = scene.Make<StdMat>();
    mat->SetName(name + "Mat");
    node->SetMtl(mat);
    return node;
}

inline INode *AddBone(sc::maxsdk::Scene &scene, const std::string &name, INode *parent,
                      const Point3 &offset) {
    INode *node = scene.CreateNode(name, parent);
    node->SetObjectRef(scene.Make<BoneObject>());
    // The offset is relative to the parent: a bone at (0.5, 0.25, 2) below one at (0, 0, 1) stands
    // at (0.5, 0.25, 3) in the scene.
    node->SetLocalTM(TransMatrix(offset));
    return node;
}

// Runs one writer of a fresh exporter into path, as the export command does after its dialog.
template <class Fn> bool RunWriter(sc::maxsdk::Scene &scene, const std::string &path, Fn fn) {
    Rigwriter w;
    // The writers reach the scene through this pointer, which has to be set by hand because
    // DoExport isn't called.
    w.ip = &scene;
    if (!w.OpenOutput(path.c_str()))
        return false;
    bool ok = fn(w);
    // CloseOutput stands first so that it runs even when the writer failed; the other way round,
    // && would skip it. The result is true only if both succeeded.
    return w.CloseOutput() && ok;
}

} // namespace testing_support
