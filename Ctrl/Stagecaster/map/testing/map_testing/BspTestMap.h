// A small hand-made BSP map for tests, built record by record so that a test can break any field.
//
// The world: a solid floor brush (x, y in -256..256, z in -16..0) below the plane z = 0, a water
// brush (x, y in 64..128, z in 0..64) above it, and sub-model 1, a solid door brush (x in -128..-64,
// y in -32..32, z in 0..128). The tree is one node on z = 0: leaf 0 above (cluster 0), leaf 1 below
// (cluster -1). Surfaces: 0 a planar floor quad, 1 a 3 x 3 patch, 2 the door's quad.
#pragma once

#include "BspFormat.h"

#include <cstring>
#include <string>
#include <vector>

struct BspTestMap {
    std::vector<BspShaderRecord> shaders;
    std::vector<BspFilePlane> planes;
    std::vector<BspNode> nodes;
    std::vector<BspLeaf> leafs;
    std::vector<int32_t> leafSurfaces;
    std::vector<int32_t> leafBrushes;
    std::vector<BspFileModel> models;
    std::vector<BspFileBrush> brushes;
    std::vector<BspFileBrushSide> brushSides;
    std::vector<BspDrawVert> verts;
    std::vector<int32_t> indexes;
    std::vector<BspFog> fogs;
    std::vector<BspSurface> surfaces;
    std::string lightmaps;
    std::string visibility;
    std::string entities;
    // Bytes appended to a lump after its records (a length that is not a multiple).
    std::string extra[BSP_HEADER_LUMPS];
    int32_t version = 46;
    char ident[4] = {'I', 'B', 'S', 'P'};

    static BspShaderRecord Shader(const char *name, int32_t surfaceFlags, int32_t contents) {
        BspShaderRecord s{};
        std::strncpy(s.Shader, name, sizeof(s.Shader) - 1);
        s.SurfaceFlags = surfaceFlags;
        s.ContentFlags = contents;
        return s;
    }

    // Six axial sides of a box, in the order -x, +x, -y, +y, -z, +z.
    void AddBox(const float mins[3], const float maxs[3], int32_t shader) {
        BspFileBrush b{static_cast<int32_t>(brushSides.size()), 6, shader};
        for (int axis = 0; axis < 3; ++axis) {
            for (int sign = 0; sign < 2; ++sign) {
                BspFilePlane p{};
                p.Normal[axis] = sign ? 1.0f : -1.0f;
                p.Dist = sign ? maxs[axis] : -mins[axis];
                brushSides.push_back({static_cast<int32_t>(planes.size()), shader});
                planes.push_back(p);
            }
        }
        brushes.push_back(b);
    }

    static BspDrawVert Vert(float x, float y, float z) {
        BspDrawVert v{};
        v.Xyz[0] = x;
        v.Xyz[1] = y;
        v.Xyz[2] = z;
        v.Normal[2] = 1.0f;
        v.St[0] = x / 64;
        v.St[1] = y / 64;
        v.Color[0] = v.Color[1] = v.Color[2] = v.Color[3] = 255;
        return v;
    }

    void AddQuad(float z, float x0, float y0, float x1, float y1, int32_t shader) {
        BspSurface s{};
        s.ShaderNum = shader;
        s.FogNum = -1;
        s.SurfaceType = MST_PLANAR;
        s.FirstVert = static_cast<int32_t>(verts.size());
        s.NumVerts = 4;
        s.FirstIndex = static_cast<int32_t>(indexes.size());
        s.NumIndexes = 6;
        s.LightmapNum = 0;
        verts.push_back(Vert(x0, y0, z));
        verts.push_back(Vert(x1, y0, z));
        verts.push_back(Vert(x1, y1, z));
        verts.push_back(Vert(x0, y1, z));
        for (int32_t i : {0, 1, 2, 0, 2, 3})
            indexes.push_back(i);
        surfaces.push_back(s);
    }

    // A patch of width x height control points on a flat grid, middle points halfway.
    void AddPatch(int32_t width, int32_t height, float spacing, int32_t shader) {
        BspSurface s{};
        s.ShaderNum = shader;
        s.FogNum = -1;
        s.SurfaceType = MST_PATCH;
        s.FirstVert = static_cast<int32_t>(verts.size());
        s.NumVerts = width * height;
        s.LightmapNum = -1;
        s.PatchWidth = width;
        s.PatchHeight = height;
        for (int32_t r = 0; r < height; ++r)
            for (int32_t c = 0; c < width; ++c)
                verts.push_back(Vert(c * spacing, r * spacing, 8.0f));
        surfaces.push_back(s);
    }

    BspTestMap() {
        shaders.push_back(Shader("textures/test/solid", 0, 1));
        shaders.push_back(Shader("textures/test/water", 0, 0x20));
        shaders.push_back(Shader("textures/test/curve", 0, 0));
        const float floorMin[3] = {-256, -256, -16}, floorMax[3] = {256, 256, 0};
        const float waterMin[3] = {64, 64, 0}, waterMax[3] = {128, 128, 64};
        const float doorMin[3] = {-128, -32, 0}, doorMax[3] = {-64, 32, 128};
        AddBox(floorMin, floorMax, 0);
        AddBox(waterMin, waterMax, 1);
        AddBox(doorMin, doorMax, 0);
        // The splitting plane of the one node.
        int32_t split = static_cast<int32_t>(planes.size());
        planes.push_back({{0, 0, 1}, 0});
        nodes.push_back({split, {-1, -2}, {-256, -256, -16}, {256, 256, 128}});
        AddQuad(0, -256, -256, 256, 256, 0);
        AddPatch(3, 3, 16, 2);
        AddQuad(128, -128, -32, -64, 32, 0);
        leafSurfaces = {0, 1};
        leafBrushes = {1, 0};
        leafs.push_back({0, 0, {-256, -256, 0}, {256, 256, 128}, 0, 2, 0, 1});
        leafs.push_back({-1, 0, {-256, -256, -16}, {256, 256, 0}, 2, 0, 1, 1});
        models.push_back({{-256, -256, -16}, {256, 256, 128}, 0, 2, 0, 2});
        models.push_back({{-128, -32, 0}, {-64, 32, 128}, 2, 1, 2, 1});
        lightmaps.assign(BSP_LIGHTMAP_BYTES, '\x40');
        int32_t vis[2] = {1, 1};
        visibility.assign(reinterpret_cast<const char *>(vis), sizeof(vis));
        visibility.push_back('\x01');
        entities = "{\n\"classname\" \"worldspawn\"\n}\n"
                   "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 24\"\n}\n"
                   "{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n\"origin\" \"64 0 0\"\n}\n";
    }

    template <typename T> static std::string Bytes(const std::vector<T> &v) {
        return std::string(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(T));
    }

    // The file; `header` (when given) receives the header as written, so a test can patch it.
    std::string Build(BspHeader *header = nullptr) const {
        std::string lumps[BSP_HEADER_LUMPS];
        lumps[LUMP_ENTITIES] = entities + std::string(1, '\0');
        lumps[LUMP_SHADERS] = Bytes(shaders);
        lumps[LUMP_PLANES] = Bytes(planes);
        lumps[LUMP_NODES] = Bytes(nodes);
        lumps[LUMP_LEAFS] = Bytes(leafs);
        lumps[LUMP_LEAFSURFACES] = Bytes(leafSurfaces);
        lumps[LUMP_LEAFBRUSHES] = Bytes(leafBrushes);
        lumps[LUMP_MODELS] = Bytes(models);
        lumps[LUMP_BRUSHES] = Bytes(brushes);
        lumps[LUMP_BRUSHSIDES] = Bytes(brushSides);
        lumps[LUMP_DRAWVERTS] = Bytes(verts);
        lumps[LUMP_DRAWINDEXES] = Bytes(indexes);
        lumps[LUMP_FOGS] = Bytes(fogs);
        lumps[LUMP_SURFACES] = Bytes(surfaces);
        lumps[LUMP_LIGHTMAPS] = lightmaps;
        lumps[LUMP_VISIBILITY] = visibility;
        for (int i = 0; i < BSP_HEADER_LUMPS; ++i)
            lumps[i] += extra[i];
        BspHeader h{};
        std::memcpy(h.Ident, ident, 4);
        h.Version = version;
        std::string body;
        for (int i = 0; i < BSP_HEADER_LUMPS; ++i) {
            h.Lumps[i].Offset = static_cast<int32_t>(sizeof(BspHeader) + body.size());
            h.Lumps[i].Length = static_cast<int32_t>(lumps[i].size());
            body += lumps[i];
            body.append((4 - body.size() % 4) % 4, '\0');
        }
        if (header)
            *header = h;
        return std::string(reinterpret_cast<const char *>(&h), sizeof(h)) + body;
    }
};

// A 4 x 4 uncompressed 24-bit TGA of one colour, a texture for the test map's surfaces.
inline std::string SolidTga(uint8_t r, uint8_t g, uint8_t b) {
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = 4;
    t[14] = 4;
    t[16] = 24;
    for (int i = 0; i < 16; ++i) {
        t.push_back(static_cast<char>(b));
        t.push_back(static_cast<char>(g));
        t.push_back(static_cast<char>(r));
    }
    return t;
}
