// The parsed scripts of a style kept from one map load to the next: the next load of the style
// takes the same parsed shaders and image records back (with fresh textures and drawing state),
// a changed, added or removed script file is parsed again, and the image limit holds per load.
#include "map_testing/BspTestMap.h"
#include "BspWorld.h"
#include "MapTestSupport.h"
#include "map_testing/OpenArenaFixture.h"
#include "ShaderScriptCache.h"
#include "ShaderTables.h"

#include <base/strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// With the water shader of b.shader this gives the three parsed shaders the first test counts. The
// solid shader has an image stage followed by a lightmap stage, and the sky shader brings a sun, a
// sky box and one cloud stage, so one load fills each kind of state the tests compare.
constexpr const char *kScript = "textures/test/solid\n{\n"
                                "\t{\n\t\tmap textures/t/a.tga\n\t}\n"
                                "\t{\n\t\tmap $lightmap\n\t\tblendfunc filter\n\t}\n"
                                "}\n"
                                "textures/test/sky\n{\n\tq3map_sun 1 1 1 100 30 60\n"
                                "\tsurfaceparm sky\n\tskyparms env/s 256 -\n"
                                "\t{\n\t\tmap textures/t/cloud.tga\n\t}\n}\n";

// Each test loads through Reload, writes a mark into the parsed shaders, loads again and counts
// the marks: all of them left means the same objects came back, none means the scripts were parsed
// anew.
class ShaderScriptCacheTest : public MapDeviceTestBase {
protected:
    void SetUp() override {
        MapDeviceTestBase::SetUp();
        // Kept scripts outlive the world that parsed them, so those of an earlier test would
        // otherwise be taken back here or add to KeptStyleCount.
        ForgetKeptShaderScripts();
        // The first test expects the sky at shader index 3, so a shader put into the map before
        // this one would shift that number.
        map.shaders.push_back(BspTestMap::Shader("textures/test/sky", 4, 0));
        ASSERT_TRUE(tree.Write("scripts/a.shader", kScript));
        ASSERT_TRUE(tree.Write("scripts/b.shader", "textures/test/water\n{\n\t{\n\t\tmap textures/t/w.tga\n"
                                                   "\t}\n}\n"));
        // The script asks for a.tga but a jpg is written here, so the texture the first test
        // expects on that record also depends on the loader trying the other extension.
        ASSERT_TRUE(tree.Write("textures/t/a.jpg", SolidImageFile(true, 4, 4, 250, 250, 0)));
        ASSERT_TRUE(tree.Write("env/s_rt.tga", SolidImageFile(false, 4, 4, 90, 90, 90)));
        ASSERT_TRUE(tree.Write("maps/t.bsp", map.Build()));
    }
    void TearDown() override {
        // Destroying the world hands its scripts over to be kept, so forgetting must come after
        // it; the other way round they would stay for the next test.
        DestroyBspWorld(world);
        ForgetKeptShaderScripts();
        MapDeviceTestBase::TearDown();
    }
    // Destroys the world and loads the map into a new one, with the style's scripts.
    bool Reload(const std::wstring &style = L"oa") {
        // This puts the current scripts among the kept ones, where the load below can find them.
        // Some tests have already destroyed the world themselves, so a second destruction in a row
        // has to be harmless.
        DestroyBspWorld(world);
        ConstructBspWorld(world, device_, true);
        return LoadBspWorld(world, sc::Utf8ToWide(tree.BspFolder() + "/maps/t.bsp"), CString(style.c_str()),
                            true);
    }
    // The pointers come in file order, then in shader order within a file, so comparing two of
    // these lists checks both the identity and the order of the shaders.
    std::vector<const MapShader *> Shaders() const {
        std::vector<const MapShader *> out;
        for (const auto &file : world.ShaderScripts.Files)
            for (const auto &shader : file->Shaders)
                out.push_back(shader.get());
        return out;
    }
    const MapShader *Named(const std::string &name) const {
        for (const MapShader *shader : Shaders())
            if (shader->Name && *shader->Name == name)
                return shader;
        return nullptr;
    }
    // A mark in every parsed shader (a sort no script gives) that only the same parsed shaders carry
    // into the next load.
    static constexpr float kMark = -7.5f;
    void Mark() {
        for (const MapShader *shader : Shaders())
            const_cast<MapShader *>(shader)->Def.Sort = kMark;
    }
    size_t Marked() const {
        size_t n = 0;
        // The exact comparison is sound because -7.5 has an exact float form and is only stored
        // and read back; each match adds 1.
        for (const MapShader *shader : Shaders())
            n += shader->Def.Sort == kMark;
        return n;
    }
    // The registry's creation list as names and ids.
    static std::vector<std::pair<std::string, int32_t>> Created() {
        // Names are copied as strings because the registry is emptied when the world is destroyed,
        // while the list is compared after the next load.
        std::vector<std::pair<std::string, int32_t>> out;
        const ImageRegistry &reg = GetImageRegistry();
        for (int i = 0; i < reg.CreatedCount; ++i)
            out.emplace_back(reg.Created[i]->Name, reg.Created[i]->Id);
        return out;
    }

    oa::StyleTree tree;
    BspTestMap map;
    BspWorld world;
};

TEST_F(ShaderScriptCacheTest, TheNextLoadOfTheStyleTakesTheParsedScriptsBack) {
    ASSERT_TRUE(Reload());
    const std::vector<const MapShader *> parsed = Shaders();
    ASSERT_EQ(parsed.size(), 3u);
    Mark();
    const MapShader *solid = Named("textures/test/solid");
    const MapShader *sky = Named("textures/test/sky");
    ASSERT_TRUE(solid && sky);
    // The record's address is held across the destruction, to show later that the stage points at
    // the same record and that only its texture was replaced.
    ImageRecord *a = solid->Def.Stages[0].Bundle[0].Images[0];
    ImageRecord *skyFace = sky->Def.Sky.OuterBox[0];
    ASSERT_NE(a->Texture, nullptr);
    ASSERT_NE(skyFace->Texture, nullptr);
    const auto created = Created();
    const ShaderTables &tables = GetShaderTables();
    // The tables are reached by reference and change with the next world, so the sun is copied by
    // value.
    const std::vector<float> sun(tables.SunDirection, tables.SunDirection + 3);
    // The drawing leaves scene state in the shaders.
    ASSERT_NE(sky->Batch, nullptr);
    // Both copies are taken before the changes below and hold the state as the load left it, which
    // the next load has to restore.
    const BackEndState back = sky->Def.Back;
    const ShaderBatch batch = *sky->Batch;
    MapShader *drawn = const_cast<MapShader *>(sky);
    // Each changed value is sure to differ from its saved one (plus 5, negated, plus 0.25), so a
    // load that left the drawing state alone would fail the checks at the end.
    drawn->Def.Back.ViewOrigin[0] = back.ViewOrigin[0] + 5;
    drawn->Def.Back.SkyDrawn = !back.SkyDrawn;
    drawn->Batch->SkyMin = batch.SkyMin + 0.25f;

    // The steps of Reload are written out here so that the state between the two worlds can be
    // checked.
    DestroyBspWorld(world);
    EXPECT_EQ(KeptStyleCount(), 1u);
    EXPECT_EQ(GetImageRegistry().CreatedCount, 0) << "the registry is left empty";
    EXPECT_EQ(a->Texture, nullptr) << "kept records hold no texture";
    ConstructBspWorld(world, device_, true);
    // A new world does not carry the old sun, so the equal sun after the load must have been put
    // back with the kept scripts.
    EXPECT_NE(std::vector<float>(tables.SunDirection, tables.SunDirection + 3), sun);
    ASSERT_TRUE(LoadBspWorld(world, sc::Utf8ToWide(tree.BspFolder() + "/maps/t.bsp"), CString(L"oa"), true));

    EXPECT_EQ(Shaders(), parsed);
    // Equal addresses alone could come from freed memory being used again; the marks rule that
    // out.
    EXPECT_EQ(Marked(), parsed.size()) << "not parsed again";
    EXPECT_EQ(KeptStyleCount(), 0u) << "taken while the world uses them";
    EXPECT_EQ(solid->Def.Stages[0].Bundle[0].Images[0], a);
    EXPECT_EQ(Created(), created) << "the registry as the parse left it";
    EXPECT_EQ(std::vector<float>(tables.SunDirection, tables.SunDirection + 3), sun);
    EXPECT_NE(a->Texture, nullptr);
    EXPECT_NE(skyFace->Texture, nullptr);
    const ImageRegistry &reg = GetImageRegistry();
    // The scripts name none of these four images, so their textures are checked apart from those
    // of the script images.
    for (const ImageRecord *builtin : {reg.DefaultImage, reg.WhiteImage, reg.DlightImage, reg.FogImage}) {
        ASSERT_NE(builtin, nullptr);
        EXPECT_NE(builtin->Texture, nullptr) << builtin->Name;
    }
    EXPECT_EQ(solid->Def.Stages[1].Bundle[0].Images[0], nullptr) << "a lightmap stage";
    // The drawing state is the one the parse gave.
    EXPECT_EQ(sky->Def.Back.ViewOrigin[0], back.ViewOrigin[0]);
    EXPECT_EQ(sky->Def.Back.SkyDrawn, back.SkyDrawn);
    EXPECT_EQ(sky->Def.Back.FarDistance, back.FarDistance);
    ASSERT_NE(sky->Batch, nullptr);
    EXPECT_EQ(sky->Batch->SkyMin, batch.SkyMin);
    EXPECT_EQ(std::memcmp(sky->Batch->CloudTexCoords, batch.CloudTexCoords, sizeof(batch.CloudTexCoords)), 0);
    // The batch must point at the state inside its own shader, not at a copy.
    EXPECT_EQ(sky->Batch->Back, &sky->Def.Back);
    EXPECT_EQ(sky->Batch->Device, device_);
    EXPECT_NE(sky->Batch->VertexBuffer, nullptr);
    EXPECT_EQ(sky->Tess, nullptr);
    EXPECT_EQ(world.Sky.SkyShaderIndex, 3);
    EXPECT_EQ(world.ShaderScripts.SkyShader, sky);
}

TEST_F(ShaderScriptCacheTest, AChangedAddedOrRemovedScriptFileIsParsedAgain) {
    struct Case {
        const char *what;
        const char *file;
        const char *bytes; // null: the file is removed
        size_t files;
    };
    // The first change keeps the file's size: only its bytes differ.
    std::string same = kScript;
    // Both names are seven characters long, so a check of file sizes alone would miss this change.
    same.replace(same.find("t/a.tga"), 7, "t/b.tga");
    const Case cases[] = {
        {"changed bytes", "scripts/a.shader", same.c_str(), 2},
        {"a file added", "scripts/c.shader", "textures/test/curve\n{\n\t{\n\t\tmap $whiteimage\n\t}\n}\n", 3},
        {"a file removed", "scripts/b.shader", nullptr, 2},
    };
    ASSERT_TRUE(Reload());
    // The cases build on each other: the files go from two to three and back to two, and a.shader
    // keeps naming b.tga throughout.
    for (const Case &c : cases) {
        Mark();
        DestroyBspWorld(world);
        if (c.bytes)
            ASSERT_TRUE(tree.Write(c.file, c.bytes)) << c.what;
        else
            ASSERT_EQ(std::remove((tree.BspFolder() + "/" + c.file).c_str()), 0) << c.what;
        ASSERT_TRUE(Reload()) << c.what;
        EXPECT_EQ(world.ShaderScripts.Files.size(), c.files) << c.what;
        // Not one mark may be left, even in files that did not change: one differing file makes
        // the whole style parse again.
        EXPECT_EQ(Marked(), 0u) << c.what << ": parsed again";
        const MapShader *solid = Named("textures/test/solid");
        ASSERT_NE(solid, nullptr) << c.what;
        EXPECT_STREQ(solid->Def.Stages[0].Bundle[0].Images[0]->Name, "textures/t/b.tga") << c.what;
    }
    EXPECT_EQ(Named("textures/test/water"), nullptr);
    EXPECT_NE(Named("textures/test/curve"), nullptr);
    // Unchanged files again: kept.
    Mark();
    // With no file touched the marks survive, which shows that the zeros above come from the
    // changes and not from reloading.
    ASSERT_TRUE(Reload());
    EXPECT_EQ(Marked(), Shaders().size());
}

TEST_F(ShaderScriptCacheTest, EachStyleIsKeptApartAndTheOldestGoesFirst) {
    ASSERT_TRUE(Reload());
    Mark();
    std::vector<std::wstring> styles;
    for (size_t i = 0; i < MAX_KEPT_STYLES; ++i) {
        const std::string style = "s" + std::to_string(i);
        styles.push_back(sc::Utf8ToWide(style));
        // Every style gets the same script text, so scripts matched by content alone, without
        // regard to the style, would show up as marks in the loop below.
        ASSERT_TRUE(tree.Write("../../../" + style + "/Map/bsp/scripts/x.shader", kScript));
    }
    // One style more than are kept: the first one goes.
    for (const std::wstring &style : styles) {
        // Each reload first destroys the previous style's world and so keeps that style. After the
        // loop the first style and all but the last of these are kept, which is exactly
        // MAX_KEPT_STYLES; the destruction after the loop adds one more and pushes the first style
        // out.
        ASSERT_TRUE(Reload(style));
        EXPECT_EQ(world.ShaderScripts.Files.size(), 1u);
        EXPECT_EQ(Marked(), 0u) << "another style's scripts";
        Mark();
    }
    DestroyBspWorld(world);
    EXPECT_EQ(KeptStyleCount(), MAX_KEPT_STYLES);
    ASSERT_TRUE(Reload(styles.back()));
    EXPECT_EQ(Marked(), Shaders().size()) << "the last style is kept";
    ASSERT_TRUE(Reload());
    EXPECT_EQ(Marked(), 0u) << "the first style is parsed again";
    EXPECT_EQ(world.ShaderScripts.Files.size(), 2u);
}

// The registry starts empty for every parse: the images of one load do not count against the next.
TEST_F(ShaderScriptCacheTest, TheImageLimitHoldsPerLoad) {
    // Shaders of eight stages of eight animation images each.
    auto script = [](const std::string &prefix, int images) {
        // Images are numbered from 0 and split 64 to a shader, with the last shader cut short:
        // 2100 images give 32 full shaders and one of 52, whose seventh stage holds only 4.
        std::string text;
        for (int first = 0; first < images; first += 64) {
            text += "textures/many/" + prefix + std::to_string(first) + "\n{\n";
            for (int i = first; i < first + 64 && i < images; i += 8) {
                text += "\t{\n\t\tanimMap 1";
                for (int k = i; k < i + 8 && k < images; ++k)
                    text += " " + prefix + std::to_string(k) + ".tga";
                text += "\n\t}\n";
            }
            text += "}\n";
        }
        return text;
    };
    // An image that found no slot still counts as an animation frame of its stage but leaves a
    // null pointer, and those nulls are counted here.
    auto unregistered = [&] {
        int count = 0;
        for (const MapShader *shader : Shaders())
            for (const ShaderStage &stage : shader->Def.Stages)
                for (int i = 0; i < stage.Bundle[0].NumImageAnimations; ++i)
                    count += stage.Bundle[0].Images[i] == nullptr;
        return count;
    };
    // The water shader's image would take a slot of its own and upset the exact counts below.
    ASSERT_EQ(std::remove((tree.BspFolder() + "/scripts/b.shader").c_str()), 0);
    // 2100 names: those after the first 2044 (the four built-in images come first) find no slot.
    ASSERT_TRUE(tree.Write("scripts/a.shader", script("x", 2100)));
    ASSERT_TRUE(Reload());
    const ImageRegistry &reg = GetImageRegistry();
    EXPECT_EQ(reg.CreatedCount, MAX_IMAGE_SLOTS);
    // With 2048 slots, four of them built in, 2044 names fit and 56 of the 2100 are left null.
    EXPECT_EQ(unregistered(), 2100 - (MAX_IMAGE_SLOTS - 4));
    const auto full = Created();
    Mark();
    ASSERT_TRUE(Reload());
    // Scripts with images that found no slot are kept like others, and their nulls come back
    // unchanged.
    EXPECT_EQ(Marked(), Shaders().size());
    EXPECT_EQ(Created(), full) << "taken back as it was";
    EXPECT_EQ(unregistered(), 2100 - (MAX_IMAGE_SLOTS - 4));
    // 1500 other names after those: every one is registered.
    ASSERT_TRUE(tree.Write("scripts/a.shader", script("y", 1500)));
    ASSERT_TRUE(Reload());
    // The full registry of the load before had no slot left, so 1504 records can only be reached
    // if it was emptied first. The new prefix makes every name new, so no earlier record could
    // stand in for one.
    EXPECT_EQ(reg.CreatedCount, 4 + 1500);
    EXPECT_EQ(unregistered(), 0);
}

} // namespace
