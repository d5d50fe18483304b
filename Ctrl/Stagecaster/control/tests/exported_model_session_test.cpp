// Models exported by rigwriter from Debian's Assimp test models, shown by the built control in
// the test container: each draws something where the space puts it.
#include "ContainerSession.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using eventtest::ContainerSession;
namespace fs = std::filesystem;

const fs::path kModels = "/usr/share/assimp/models";

class ExportedModelSession : public ContainerSession {
protected:
    // Exports `model` to Resource/T/Mesh/`out`; the exporter's exit status.
    int Export(const fs::path &model, const std::string &out) {
        fs::create_directories(dir / "Resource" / "T" / "Mesh");
        return Run("'" + Bin("rigwriter") + "' '" + model.string() + "' 'Resource/T/Mesh/" + out + "'");
    }
    // A space whose Back is the exported cube, hidden, and whose object is `mesh` at `size`
    // percent in the middle of the view, drawn with the render method `method`; the frame after
    // loading it, as BMP bytes. The last item loaded is the editor's selection, drawn as a wire
    // frame: unless `selected`, a hidden second object is loaded after the model, so that the
    // model is drawn solid.
    std::string Frame(const std::string &mesh, int size, bool show, const std::string &method = "cartoon",
                      bool selected = true) {
        const std::string s = std::to_string(size);
        Write(
            "space.xml",
            "<SpaceInfo><Resource StyleAlias='T' RenderMethod='" + method +
                "' SpaceWidth='640' SpaceHeight='480'>"
            "<Back Id='1' Species='' Alias='B' FileUrl='Resource\\T\\Mesh\\cube.cha' XPosition='0' "
            "YPosition='0' ZPosition='1000' XRotate='0' YRotate='0' ZRotate='0' Show='false'></Back>"
            "<ObjectCluster><ObjectSpecies Alias='S'></ObjectSpecies>"
            "<Object Id='1' Species='S' Alias='O' SpaceItem='true' FileUrl='Resource\\T\\Mesh\\" +
                mesh +
                "' XPosition='320' YPosition='240' ZPosition='0' OrgXPosition='320' OrgYPosition='240' "
                "OrgZPosition='0' XSize='" +
                s + "' YSize='" + s + "' ZSize='" + s + "' XRotate='0' YRotate='0' ZRotate='0' Show='" +
                (show ? "true" : "false") + "'></Object>" +
                (selected ? ""
                          : "<Object Id='2' Species='S' Alias='P' SpaceItem='true' "
                            "FileUrl='Resource\\T\\Mesh\\cube.cha' XPosition='0' YPosition='0' "
                            "ZPosition='0' OrgXPosition='0' OrgYPosition='0' OrgZPosition='0' XSize='1' "
                            "YSize='1' ZSize='1' XRotate='0' YRotate='0' ZRotate='0' Show='false'></Object>") +
                "</ObjectCluster></Resource><ResourceEvent>"
                "<Event Id='1' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'>"
                "<Animation Method='LoadItem' TargetStyle='Back' TargetId='1' ParentId='-1' AnimationId='-1'>"
                "</Animation></Event>"
                "<Event Id='2' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'>"
                "<Animation Method='LoadItem' TargetStyle='Object' TargetId='1' ParentId='-1' "
                "AnimationId='-1'>"
                "</Animation></Event>" +
                (selected ? ""
                          : "<Event Id='3' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' "
                            "Flag='ON_START'><Animation Method='LoadItem' TargetStyle='Object' TargetId='2' "
                            "ParentId='-1' AnimationId='-1'></Animation></Event>") +
                "</ResourceEvent></SpaceInfo>");
        fs::remove(dir / "frame.bmp");
        EXPECT_EQ(Run("'" + Bin("sccontainer") + "'", "create\nsize 640 480\necho on\nshow\nclearview\n"
                                                      "resetview space.xml\ntick 3\nsaveimage frame.bmp\n"),
                  0)
            << err;
        EXPECT_EQ(Find(Lines(), "messagebox"), -1) << out;
        return Read("frame.bmp");
    }
};

// Where the pixels of a BMP frame lie; all zero for bytes too short to be one.
struct BmpLayout {
    uint32_t data = 0, width = 0, height = 0, bpp = 0;
    size_t row = 0;
    explicit BmpLayout(const std::string &bmp) {
        if (bmp.size() < 54)
            return;
        auto u32 = [&](size_t at) {
            uint32_t v = 0;
            for (int i = 3; i >= 0; --i)
                v = v << 8 | static_cast<uint8_t>(bmp[at + i]);
            return v;
        };
        data = u32(10), width = u32(18), height = u32(22), bpp = (u32(28) & 0xFFFF) / 8;
        row = (width * bpp + 3) / 4 * 4;
    }
    // The offset of the pixel at (x right, y down from the top left): rows are stored from the
    // bottom.
    size_t At(uint32_t x, uint32_t y) const { return data + (height - 1 - y) * row + x * bpp; }
};

// Calls changed(x, y) for each pixel (x right, y down from the top left) at which two BMP frames
// differ; the frame's width and height, or zeros when the frames cannot be compared.
template <class Changed>
std::pair<uint32_t, uint32_t> ForEachChangedPixel(const std::string &a, const std::string &b, Changed changed) {
    const BmpLayout layout(a);
    if (layout.width == 0 || a.size() != b.size())
        return {0, 0};
    for (uint32_t y = 0; y < layout.height; ++y)
        for (uint32_t x = 0; x < layout.width; ++x) {
            const size_t at = layout.At(x, y);
            if (at + 3 <= a.size() && a.compare(at, 3, b, at, 3) != 0)
                changed(x, y);
        }
    return {layout.width, layout.height};
}

// The pixels of the central half of two frames that differ.
int ChangedPixels(const std::string &a, const std::string &b) {
    std::vector<std::pair<uint32_t, uint32_t>> at;
    const auto [width, height] = ForEachChangedPixel(a, b, [&](uint32_t x, uint32_t y) { at.push_back({x, y}); });
    if (width == 0)
        return -1;
    return static_cast<int>(std::count_if(at.begin(), at.end(), [&, w = width, h = height](const auto &p) {
        return p.first >= w / 4 && p.first < w * 3 / 4 && p.second >= h / 4 && p.second < h * 3 / 4;
    }));
}

// The pixels of two frames that differ, anywhere in the frame: how many, and their mean place.
struct Covered {
    int count = 0;
    double x = 0, y = 0;
};

Covered CoveredPixels(const std::string &a, const std::string &b) {
    Covered c;
    ForEachChangedPixel(a, b, [&](uint32_t x, uint32_t y) { ++c.count, c.x += x, c.y += y; });
    if (c.count > 0)
        c.x /= c.count, c.y /= c.count;
    return c;
}

// A skinned model built far from its scene's origin (huesitos.fbx: the mesh 300 units off, in a
// scene scaled by 100) is drawn at the object's place at small and natural sizes, as an
// unskinned one and a skinned one built at the origin are.
TEST_F(ExportedModelSession, ExportedModelsAreDrawnWhereTheSpacePutsThem) {
    struct Case {
        const char *model;
        int size;
    };
    const Case cases[] = {
        {"FBX/huesitos.fbx", 1}, {"FBX/huesitos.fbx", 10},   {"FBX/huesitos.fbx", 100},
        {"X/Testwuson.X", 1000}, {"Collada/duck.dae", 1000},
    };
    if (!fs::exists(kModels / "OFF" / "Cube.off"))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    ASSERT_EQ(Export(kModels / "OFF" / "Cube.off", "cube.cha"), 0) << err;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.model) + " at " + std::to_string(c.size) + "%");
        ASSERT_EQ(Export(kModels / c.model, "model.cha"), 0) << err;
        const std::string shown = Frame("model.cha", c.size, true),
                          hidden = Frame("model.cha", c.size, false);
        EXPECT_GT(ChangedPixels(shown, hidden), 20);
    }
}

// A model of many meshes without bones, each node away from its mesh's middle (spider.fbx, in
// units a hundredth of its OBJ twin's), is drawn whole at the item's place: it covers the pixels
// its twin covers at a hundred times the size, about the middle of the view where the space puts
// the object.
TEST_F(ExportedModelSession, ModelsOfManyMeshesAreDrawnAtTheirItem) {
    struct Case {
        int fbxSize, objSize;
    };
    const Case cases[] = {{1, 100}, {0, 30}};
    if (!fs::exists(kModels / "OFF" / "Cube.off") || !fs::exists(kModels / "FBX" / "spider.fbx"))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    ASSERT_EQ(Export(kModels / "OFF" / "Cube.off", "cube.cha"), 0) << err;
    ASSERT_EQ(Export(kModels / "FBX" / "spider.fbx", "fbx.cha"), 0) << err;
    ASSERT_EQ(Export(kModels / "OBJ" / "spider.obj", "obj.cha"), 0) << err;
    for (const Case &c : cases) {
        SCOPED_TRACE("the OBJ twin at " + std::to_string(c.objSize) + "%");
        const Covered twin = CoveredPixels(Frame("obj.cha", c.objSize, true), Frame("obj.cha", c.objSize, false));
        EXPECT_GT(twin.count, 2000);
        EXPECT_NEAR(twin.x, 320, 64);
        EXPECT_NEAR(twin.y, 240, 48);
        if (c.fbxSize == 0)
            continue;
        const Covered fbx = CoveredPixels(Frame("fbx.cha", c.fbxSize, true), Frame("fbx.cha", c.fbxSize, false));
        EXPECT_NEAR(fbx.count, twin.count, twin.count / 10);
        EXPECT_NEAR(fbx.x, twin.x, 8);
        EXPECT_NEAR(fbx.y, twin.y, 8);
    }
}

// A model is drawn with the textures its scene names or holds: the exporter puts them in the
// style's Mesh\textures folder, and without them the model's pixels are drawn otherwise.
TEST_F(ExportedModelSession, ExportedModelsAreDrawnWithTheirTextures) {
    struct Case {
        const char *model;
        int size;
    };
    const Case cases[] = {
        {"Collada/duck.dae", 1000},                              // a file beside the scene
        {"Collada/duck.zae", 1000},                              // an image inside the scene's archive
        {"MD2/sydney.md2", 1000},                                // the skin beside a model listing none
        {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", 1000}, // an image the binary file holds
    };
    if (!fs::exists(kModels / "OFF" / "Cube.off"))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    ASSERT_EQ(Export(kModels / "OFF" / "Cube.off", "cube.cha"), 0) << err;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        fs::remove_all(dir / "Resource" / "T" / "Mesh" / "textures");
        ASSERT_EQ(Export(kModels / c.model, "model.cha"), 0) << err;
        const std::string textured = Frame("model.cha", c.size, true, "cartoon", false);
        EXPECT_GT(CoveredPixels(textured, Frame("model.cha", c.size, false, "cartoon", false)).count, 100);
        ASSERT_TRUE(fs::is_directory(dir / "Resource" / "T" / "Mesh" / "textures"));
        fs::remove_all(dir / "Resource" / "T" / "Mesh" / "textures");
        EXPECT_GT(CoveredPixels(textured, Frame("model.cha", c.size, true, "cartoon", false)).count, 100);
    }
}

// The face of a textured box turned full to the light shows its texture in every render method:
// the lighting value 1 takes the last texel of the shading ramp, as bright as the flat ramp of the
// "pencil" method, not the first one (black in the cartoon bands, near black in the character
// ramp), so that the middle of the face is drawn as the pencil method draws it.
TEST_F(ExportedModelSession, FacesTurnedToTheLightShowTheirTextureInEveryRenderMethod) {
    const fs::path box = kModels / "glTF2" / "BoxTextured-glTF-Binary" / "BoxTextured.glb";
    if (!fs::exists(kModels / "OFF" / "Cube.off") || !fs::exists(box))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    ASSERT_EQ(Export(kModels / "OFF" / "Cube.off", "cube.cha"), 0) << err;
    ASSERT_EQ(Export(box, "box.cha"), 0) << err;
    const int size = 4000;
    const std::string flat = Frame("box.cha", size, true, "pencil", false);
    // The middle half of the pixels the box covers: its face towards the view and the light.
    uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
    ForEachChangedPixel(flat, Frame("box.cha", size, false, "pencil", false), [&](uint32_t x, uint32_t y) {
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    });
    ASSERT_GT(right, left + 40);
    ASSERT_GT(bottom, top + 40);
    const uint32_t x0 = left + (right - left) / 4, x1 = right - (right - left) / 4;
    const uint32_t y0 = top + (bottom - top) / 4, y1 = bottom - (bottom - top) / 4;
    const BmpLayout layout(flat);
    for (const char *method : {"cartoon", "character"}) {
        SCOPED_TRACE(method);
        const std::string frame = Frame("box.cha", size, true, method, false);
        ASSERT_EQ(frame.size(), flat.size());
        int alike = 0, all = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x, ++all) {
                const size_t at = layout.At(x, y);
                bool near = true;
                for (size_t c = 0; c < 3; ++c)
                    near = near && std::abs(static_cast<uint8_t>(frame[at + c]) - static_cast<uint8_t>(flat[at + c])) <= 16;
                alike += near;
            }
        EXPECT_GT(alike, all * 9 / 10) << alike << " of " << all << " pixels drawn as the flat ramp draws them";
    }
}

} // namespace
