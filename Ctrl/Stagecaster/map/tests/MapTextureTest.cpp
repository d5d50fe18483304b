// The map's textures on a headless device: one per shader record, the images of the style's
// scripts, the built-in images and the lightmaps, on hand-made maps and on the OpenArena maps.
#include "map_testing/BspTestMap.h"
#include "BspWorld.h"
#include "MapDevice.h"
#include "MapTestSupport.h"
#include "map_testing/OpenArenaFixture.h"
#include "WorldDrawing.h"

#include <base/strings.h>
#include <d3d9/d3d9.h>
#include <d3dx/d3dx9.h>
#include <d3dx/prepared_images.h>

#include <cstring>
#include <set>

namespace {

// The texels of one level, 32 bits each, rows top to bottom.
std::vector<uint32_t> Texels(IDirect3DTexture9 *texture, UINT level, D3DSURFACE_DESC &desc) {
    // An empty result means the level could not be read, which callers detect by checking the
    // size. The level's description comes back through desc.
    std::vector<uint32_t> out;
    if (FAILED(texture->GetLevelDesc(level, &desc)))
        return out;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
        return out;
    // Rows are copied one at a time because the pitch may be larger than the width times four
    // bytes.
    for (UINT y = 0; y < desc.Height; ++y) {
        const auto *row =
            reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(locked.pBits) + y * locked.Pitch);
        out.insert(out.end(), row, row + desc.Width);
    }
    texture->UnlockRect(level);
    return out;
}

// Compares the three colour bytes within a tolerance and ignores alpha, so expected colours can be
// written as plain 0xRRGGBB. JPEG loss and mip filtering make exact equality too strict.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
            tolerance)
            return false;
    return true;
}

// The lightmap texel a loader makes of the lump's bytes R, G, B.
uint32_t LightmapTexel(const uint8_t *rgb) {
    // The bytes 10 80 F0 become 0xFF1080F0: red in the high colour byte, with alpha forced to
    // opaque.
    return 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
}

class MapTextureTest : public MapDeviceTestBase {
protected:
    void TearDown() override {
        // The world must let go of its textures before the base class releases the device, whose
        // remaining count is then expected to be 0.
        DestroyBspWorld(world);
        MapDeviceTestBase::TearDown();
    }
    // Writes the map into the temporary style folder, constructs the world anew and loads it. A
    // null device is allowed and gives a world without textures. The scripts flag goes to both
    // calls, so that they agree on whether shader scripts are read.
    bool Load(const BspTestMap &map, bool scripts, IDirect3DDevice9 *device) {
        if (!tree.Write("maps/t.bsp", map.Build()))
            return false;
        ConstructBspWorld(world, device, scripts);
        return LoadBspWorld(world, sc::Utf8ToWide(tree.BspFolder() + "/maps/t.bsp"), CString(L"oa"), scripts);
    }
    // The images the test script's stages and sky name.
    bool WriteScriptImages() {
        // Image a is named with ".tga" in the script but written as ".jpg", to show that the
        // extension is searched for. Image c and the other sky faces are left out on purpose, as
        // the cases with no file.
        return tree.Write("textures/t/a.jpg", SolidImageFile(true, 4, 4, 250, 250, 0)) &&
               tree.Write("textures/t/b.tga", SolidImageFile(false, 2, 2, 0, 250, 250)) &&
               tree.Write("textures/t/d.tga", SolidImageFile(false, 2, 2, 0, 0, 250)) &&
               tree.Write("env/s_rt.jpg", SolidImageFile(true, 8, 8, 100, 100, 100)) &&
               tree.Write("env/s_up.tga", SolidImageFile(false, 8, 8, 100, 100, 100));
    }
    // The array holds untyped pointers. The index is that of the shader record, and a record
    // without a texture gives null.
    IDirect3DTexture9 *ShaderTexture(int i) {
        return static_cast<IDirect3DTexture9 *>(world.ShaderTextures.GetAt(i));
    }

    oa::StyleTree tree;
    BspWorld world;
};

TEST_F(MapTextureTest, EachShaderRecordGetsTheTextureOfItsImageFile) {
    BspTestMap map;
    // The test map already has three shader records, so these two become numbers 3 and 4.
    map.shaders.push_back(BspTestMap::Shader("../../escape", 0, 0));
    map.shaders.push_back(BspTestMap::Shader("textures/test/broken", 0, 0));
    ASSERT_TRUE(tree.Write("textures/test/solid.jpg", SolidImageFile(true, 8, 8, 200, 0, 0)));
    ASSERT_TRUE(tree.Write("textures/test/solid.tga", SolidImageFile(false, 4, 4, 0, 200, 0)));
    ASSERT_TRUE(tree.Write("textures/test/water.tga", SolidImageFile(false, 12, 6, 0, 0, 200)));
    // The file really is written outside the folder. Its missing texture therefore shows that the
    // name was refused, not that the file was absent.
    ASSERT_TRUE(tree.Write("../../escape.jpg", SolidImageFile(true, 4, 4, 9, 9, 9)));
    ASSERT_TRUE(tree.Write("textures/test/broken.jpg", "not an image"));
    ASSERT_TRUE(Load(map, false, device_));
    ASSERT_EQ(world.ShaderTextures.GetSize(), 5);

    struct Case {
        int shader;
        UINT width, height; // 0: no texture
        uint32_t color;
    };
    const Case cases[] = {
        {0, 8, 8, 0xC80000},  // the ".jpg" wins over the ".tga"
        {1, 16, 8, 0x0000C8}, // sizes round up to powers of two
        {2, 0, 0, 0},         // no image file
        {3, 0, 0, 0},         // the file lies outside the style's folder
        {4, 0, 0, 0},         // not an image
    };
    for (const Case &c : cases) {
        IDirect3DTexture9 *texture = ShaderTexture(c.shader);
        // Width 0 marks a record that must have an entry but no texture, so the array keeps one
        // slot per record.
        if (c.width == 0) {
            EXPECT_EQ(texture, nullptr) << c.shader;
            continue;
        }
        ASSERT_NE(texture, nullptr) << c.shader;
        D3DSURFACE_DESC desc{};
        std::vector<uint32_t> texels = Texels(texture, 0, desc);
        EXPECT_EQ(desc.Width, c.width) << c.shader;
        EXPECT_EQ(desc.Height, c.height) << c.shader;
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        ASSERT_FALSE(texels.empty());
        // 200 is 0xC8. The tolerance of 8 absorbs the JPEG's loss.
        EXPECT_TRUE(Near(texels[0], c.color, 8)) << std::hex << texels[0];
        EXPECT_GT(texture->GetLevelCount(), 1u) << "a full mip chain";
    }

    ClearBspWorld(world);
    EXPECT_EQ(world.ShaderTextures.GetSize(), 0);
}

TEST_F(MapTextureTest, LightmapTexelsAreTheLumpBytes) {
    BspTestMap map;
    // The pattern makes misplaced bytes visible. A row has 128 * 3 = 384 bytes, and the division
    // adds one more per row: row 0 starts 0, 7, 14, giving the texel 0xFF00070E, while row 1
    // starts at (2688 + 1) % 251 = 179.
    map.lightmaps.resize(2 * BSP_LIGHTMAP_BYTES);
    for (int i = 0; i < BSP_LIGHTMAP_BYTES; ++i)
        map.lightmaps[i] = static_cast<char>((i * 7 + i / 384) % 251);
    // The second lightmap is one colour, so every level of it is that colour.
    for (int i = 0; i < BSP_LIGHTMAP_BYTES; i += 3) {
        map.lightmaps[BSP_LIGHTMAP_BYTES + i] = '\x10';
        map.lightmaps[BSP_LIGHTMAP_BYTES + i + 1] = '\x80';
        map.lightmaps[BSP_LIGHTMAP_BYTES + i + 2] = '\xF0';
    }
    ASSERT_TRUE(Load(map, false, device_));
    ASSERT_EQ(world.LightmapTextures.GetSize(), 2);
    ASSERT_EQ(world.LightmapSurfaces.GetSize(), 2);
    const auto *bytes = reinterpret_cast<const uint8_t *>(map.lightmaps.data());
    for (int k = 0; k < 2; ++k) {
        auto *texture = static_cast<IDirect3DTexture9 *>(world.LightmapTextures.GetAt(k));
        auto *surface = static_cast<IDirect3DSurface9 *>(world.LightmapSurfaces.GetAt(k));
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(surface, nullptr);
        // From 128 down to 1 by halving makes eight levels, so level 7 is the single texel read at
        // the end.
        EXPECT_EQ(texture->GetLevelCount(), 8u);
        D3DSURFACE_DESC desc{};
        std::vector<uint32_t> texels = Texels(texture, 0, desc);
        EXPECT_EQ(desc.Width, 128u);
        EXPECT_EQ(desc.Height, 128u);
        EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        // In Direct3D 9 a texture in the default pool can be locked only if it is dynamic, and
        // both the loader's writes and the reads here go through locks.
        EXPECT_EQ(desc.Usage & D3DUSAGE_DYNAMIC, static_cast<DWORD>(D3DUSAGE_DYNAMIC));
        ASSERT_EQ(texels.size(), 128u * 128u);
        // Mismatches are counted and reported once per lightmap, since a shifted image would
        // otherwise print thousands of failures.
        int wrong = 0;
        for (size_t t = 0; t < texels.size(); ++t)
            wrong += texels[t] != LightmapTexel(bytes + k * BSP_LIGHTMAP_BYTES + t * 3);
        EXPECT_EQ(wrong, 0) << "lightmap " << k;
        D3DSURFACE_DESC surfaceDesc{};
        surface->GetDesc(&surfaceDesc);
        EXPECT_EQ(surfaceDesc.Width, 128u);
    }
    // The lower levels are filtered from the top one.
    D3DSURFACE_DESC desc{};
    std::vector<uint32_t> smallest =
        Texels(static_cast<IDirect3DTexture9 *>(world.LightmapTextures.GetAt(1)), 7, desc);
    ASSERT_EQ(smallest.size(), 1u);
    // Averaging equal texels gives the same colour, apart from at most one step of rounding in a
    // channel.
    EXPECT_TRUE(Near(smallest[0], 0x1080F0, 1)) << std::hex << smallest[0];

    ClearBspWorld(world);
    EXPECT_EQ(world.LightmapTextures.GetSize(), 0);
    EXPECT_EQ(world.LightmapSurfaces.GetSize(), 0);
}

// Every lower level of a lightmap holds what the texture layer's box filter makes of its top level.
TEST_F(MapTextureTest, LightmapLevelsAreTheFilteredTopLevel) {
    // A varied pattern is needed because a wrong filter would go unnoticed on a flat image. The
    // jumps come every 97 bytes, which does not line up with the 384-byte rows, so neighbouring
    // rows differ.
    std::string rgb(BSP_LIGHTMAP_BYTES, '\0');
    for (int i = 0; i < BSP_LIGHTMAP_BYTES; ++i)
        rgb[i] = static_cast<char>((i * 37 + i / 97 * 11) % 256);
    const auto *bytes = reinterpret_cast<const uint8_t *>(rgb.data());
    IDirect3DTexture9 *lightmap = nullptr;
    IDirect3DSurface9 *surface = nullptr;
    // The texture and its surface come back through the last two arguments. Both belong to the
    // caller, who releases them at the end of the test.
    ASSERT_TRUE(CreateLightmapTexture(device_, bytes, lightmap, surface));
    IDirect3DTexture9 *reference = nullptr;
    // A level count of 0 asks for the full mip chain, so the reference has as many levels as the
    // lightmap.
    ASSERT_EQ(D3DXCreateTexture(device_, BSP_LIGHTMAP_SIZE, BSP_LIGHTMAP_SIZE, 0, 0, D3DFMT_X8R8G8B8,
                                D3DPOOL_MANAGED, &reference),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    // Only level 0 is filled by hand. The filter call below derives the lower levels from it, and
    // the lightmap must match them exactly, without a tolerance.
    ASSERT_EQ(reference->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < BSP_LIGHTMAP_SIZE; ++y)
        for (int x = 0; x < BSP_LIGHTMAP_SIZE; ++x)
            reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(locked.pBits) + y * locked.Pitch)[x] =
                LightmapTexel(bytes + (y * BSP_LIGHTMAP_SIZE + x) * 3);
    reference->UnlockRect(0);
    ASSERT_EQ(D3DXFilterTexture(reference, nullptr, 0, D3DX_FILTER_LINEAR), D3D_OK);
    ASSERT_EQ(lightmap->GetLevelCount(), reference->GetLevelCount());
    for (UINT level = 0; level < lightmap->GetLevelCount(); ++level) {
        D3DSURFACE_DESC made{}, expected{};
        EXPECT_EQ(Texels(lightmap, level, made), Texels(reference, level, expected)) << "level " << level;
        EXPECT_EQ(made.Width, expected.Width);
    }
    // All three objects were made outside the world, so DestroyBspWorld would not release them,
    // and the device's count would not reach 0 in TearDown.
    reference->Release();
    surface->Release();
    lightmap->Release();
}

TEST_F(MapTextureTest, WithoutADeviceEveryEntryIsNull) {
    BspTestMap map;
    map.lightmaps.resize(3 * BSP_LIGHTMAP_BYTES, '\x20');
    // An image file is present, so the null entries below come from the missing device and not
    // from a failed search.
    ASSERT_TRUE(tree.Write("textures/test/solid.jpg", SolidImageFile(true, 8, 8, 200, 0, 0)));
    ASSERT_TRUE(Load(map, true, nullptr));
    // The arrays keep their full length, so an index from the map stays valid and simply finds
    // null.
    ASSERT_EQ(world.ShaderTextures.GetSize(), 3);
    ASSERT_EQ(world.LightmapTextures.GetSize(), 3);
    ASSERT_EQ(world.LightmapSurfaces.GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(world.ShaderTextures.GetAt(i), nullptr);
        EXPECT_EQ(world.LightmapTextures.GetAt(i), nullptr);
        EXPECT_EQ(world.LightmapSurfaces.GetAt(i), nullptr);
    }
    EXPECT_EQ(GetImageRegistry().WhiteImage->Texture, nullptr);
}

// The first shader has five stages, which the tests address by number: 0 a still image, 1 an
// animation of b and c, 2 the white built-in, 3 the lightmap, 4 a path that leaves the folder. The
// second is a sky with outer faces only. The third is named by no surface of the test maps and
// shares image a with the first.
constexpr const char *kScript =
    "textures/test/solid\n{\n"
    "\t{\n\t\tmap textures/t/a.tga\n\t}\n"
    "\t{\n\t\tanimMap 2 textures/t/b.tga textures/t/c.tga\n\t\tblendfunc add\n\t}\n"
    "\t{\n\t\tmap $whiteimage\n\t}\n"
    "\t{\n\t\tmap $lightmap\n\t\tblendfunc filter\n\t}\n"
    "\t{\n\t\tmap ../../../outside.tga\n\t}\n"
    "}\n"
    "textures/test/sky\n{\n\tsurfaceparm sky\n\tskyparms env/s - -\n}\n"
    "textures/other/unused\n{\n\t{\n\t\tmap textures/t/a.tga\n\t}\n\t{\n\t\tclampmap "
    "textures/t/d.tga\n\t}\n}\n";

// A script image of the same file as a shader record's texture shares that texture (one decode);
// an image of another file gets its own; releasing both leaves nothing behind.
TEST_F(MapTextureTest, AScriptImageOfARecordsFileSharesItsTexture) {
    BspTestMap map;
    // The script asks for solid.tga while only solid.jpg exists. The record and the script image
    // have to be recognised as the same file after the search, not by their written names.
    ASSERT_TRUE(tree.Write("scripts/test.shader",
                           "textures/test/solid\n{\n\t{\n\t\tmap textures/test/solid.tga\n"
                           "\t}\n\t{\n\t\tmap textures/t/a.tga\n\t}\n}\n"));
    ASSERT_TRUE(tree.Write("textures/test/solid.jpg", SolidImageFile(true, 8, 8, 200, 0, 0)));
    ASSERT_TRUE(tree.Write("textures/t/a.jpg", SolidImageFile(true, 4, 4, 250, 250, 0)));
    ASSERT_TRUE(Load(map, true, device_));
    ASSERT_EQ(world.ShaderScripts.Files.size(), 1u);
    // The definition is read again after the clear, which must empty the image's texture pointer
    // while the parsed script stays readable.
    const ShaderDef &solid = world.ShaderScripts.Files[0]->Shaders[0]->Def;
    ASSERT_NE(ShaderTexture(0), nullptr);
    EXPECT_EQ(solid.Stages[0].Bundle[0].Images[0]->Texture, ShaderTexture(0));
    ASSERT_NE(solid.Stages[1].Bundle[0].Images[0]->Texture, nullptr);
    EXPECT_NE(solid.Stages[1].Bundle[0].Images[0]->Texture, ShaderTexture(0));
    ClearBspWorld(world);
    EXPECT_EQ(solid.Stages[0].Bundle[0].Images[0]->Texture, nullptr);
}

// Records of one name, and a sky face whose name joins the folder with a second separator, find
// one file: it is decoded once and the texture shared (the device's count returns to 0 after).
TEST_F(MapTextureTest, OneFileIsDecodedOnceForEveryRecordAndImageThatFindsIt) {
    BspTestMap map;
    // Following the map's three own records, this one is number 3 and repeats the name of record 0
    // with other flags. The next two are numbers 4 and 5.
    map.shaders.push_back(BspTestMap::Shader("textures/test/solid", 0x10, 0));
    map.shaders.push_back(BspTestMap::Shader("env/s_rt", 0, 0));
    map.shaders.push_back(BspTestMap::Shader("textures/test/sky", 4, 0));
    ASSERT_TRUE(tree.Write("scripts/test.shader", "textures/test/sky\n{\n\tskyparms env/s - -\n}\n"));
    ASSERT_TRUE(tree.Write("textures/test/solid.jpg", SolidImageFile(true, 8, 8, 200, 0, 0)));
    ASSERT_TRUE(tree.Write("env/s_rt.jpg", SolidImageFile(true, 8, 8, 100, 100, 100)));
    ASSERT_TRUE(Load(map, true, device_));
    ASSERT_EQ(world.ShaderTextures.GetSize(), 6);
    ASSERT_NE(ShaderTexture(0), nullptr);
    EXPECT_EQ(ShaderTexture(3), ShaderTexture(0)) << "a repeated record name";
    ASSERT_NE(ShaderTexture(4), nullptr);
    ASSERT_EQ(world.ShaderScripts.Files.size(), 1u);
    const ShaderDef &sky = world.ShaderScripts.Files[0]->Shaders[0]->Def;
    // The leading slash, joined to a folder path, produces a doubled separator. Record 4 reaches
    // the same file with a single one, so sharing depends on treating both paths as equal.
    EXPECT_STREQ(sky.Sky.OuterBox[0]->Name, "/env/s_rt.tga");
    EXPECT_EQ(sky.Sky.OuterBox[0]->Texture, ShaderTexture(4)) << "the sky face and the record";
    ClearBspWorld(world);
    EXPECT_EQ(sky.Sky.OuterBox[0]->Texture, nullptr);
}

// The files a map's load decodes ahead are those its two passes decode, each once and in their
// order: a set made of them has every one taken by the passes, and they are as many as the
// textures the passes make (records of one file and images of a record's file share one).
TEST_F(MapTextureTest, TheFilesDecodedAheadAreThoseTheTexturePassesDecodeInOrder) {
    BspTestMap map;
    map.shaders.push_back(BspTestMap::Shader("textures/test/solid", 0x10, 0));
    map.shaders.push_back(BspTestMap::Shader("textures/test/sky", 4, 0));
    map.shaders.push_back(BspTestMap::Shader("env/s_rt", 0, 0));
    ASSERT_TRUE(tree.Write("scripts/test.shader", kScript));
    ASSERT_TRUE(tree.Write("textures/test/solid.jpg", SolidImageFile(true, 8, 8, 200, 0, 0)));
    ASSERT_TRUE(tree.Write("textures/test/curve.tga", SolidImageFile(false, 4, 4, 0, 200, 0)));
    ASSERT_TRUE(WriteScriptImages());
    ASSERT_TRUE(Load(map, true, device_));
    // The textures are made again on the loaded world, from the files listed.
    ReleaseShaderImages(world);
    // The list is taken after the release, while the world still has its records and scripts but
    // none of their textures. The two passes below then have to decode the files again.
    const std::vector<std::wstring> files = MapImageFiles(world);
    size_t asked = 0, taken = 0;
    {
        // The prepared set has to outlive both passes, which draw on it without being handed it.
        // Records come first and script images second, matching the listed order. The counters are
        // read before the set goes out of scope.
        sc::d3dx::PreparedImageFiles prepared(files, MapImageLoad());
        ReadMapShaderTextures(world);
        LoadShaderImages(world);
        asked = prepared.Asked();
        taken = prepared.Taken();
    }
    // Every file is asked for in the listed order (none passed over); how many the workers had
    // begun by then depends on the machine's load.
    EXPECT_EQ(asked, files.size());
    // A file that no worker had started is not taken from the set, so only an upper bound holds
    // here.
    EXPECT_LE(taken, asked);
    // A set of pointers counts a shared texture once, which makes its size comparable with the
    // number of files.
    std::set<IUnknown *> made;
    for (INT_PTR i = 0; i < world.ShaderTextures.GetSize(); ++i)
        if (auto *texture = static_cast<IUnknown *>(world.ShaderTextures.GetAt(i)))
            made.insert(texture);
    const auto add = [&made](const ImageRecord *image) {
        // Names that begin with an asterisk belong to built-in images, which come from no file and
        // must not be counted.
        if (image && image->Name[0] != '*' && image->Texture)
            made.insert(image->Texture);
    };
    for (const auto &shader : world.ShaderScripts.Files.at(0)->Shaders) {
        for (const ShaderStage &stage : shader->Def.Stages)
            for (const ImageRecord *image : stage.Bundle[0].Images)
                add(image);
        // Both boxes have six faces. The script gives no inner box, and a null entry is skipped by
        // the helper.
        for (int face = 0; face < 6; ++face) {
            add(shader->Def.Sky.OuterBox[face]);
            add(shader->Def.Sky.InnerBox[face]);
        }
    }
    // solid, curve (records), a, b (the solid script), s_rt (a record and a sky face), s_up.
    EXPECT_EQ(made.size(), 6u);
    EXPECT_EQ(files.size(), made.size());
    // Without a device nothing is decoded.
    BspWorld bare;
    EXPECT_TRUE(MapImageFiles(bare).empty());
}

TEST_F(MapTextureTest, ScriptImagesAndBuiltinImagesGetTheirTextures) {
    BspTestMap map;
    map.shaders.push_back(BspTestMap::Shader("textures/test/sky", 4, 0));
    ASSERT_TRUE(tree.Write("scripts/test.shader", kScript));
    ASSERT_TRUE(WriteScriptImages());
    // Written so that the fifth stage's image exists on disk and is passed over only because of
    // where it lies.
    ASSERT_TRUE(tree.Write("../../../outside.tga", SolidImageFile(false, 2, 2, 1, 2, 3)));
    ASSERT_TRUE(Load(map, true, device_));
    ASSERT_EQ(world.ShaderScripts.Files.size(), 1u);
    const auto &shaders = world.ShaderScripts.Files[0]->Shaders;
    ASSERT_EQ(shaders.size(), 3u);
    const ShaderDef &solid = shaders[0]->Def;
    const ShaderDef &sky = shaders[1]->Def;
    const ShaderDef &unused = shaders[2]->Def;
    ImageRegistry &reg = GetImageRegistry();

    struct Case {
        const char *what;
        const ImageRecord *image;
        bool textured;
    };
    // Stage and image numbers follow the script text above. In the outer box, index 0 is the right
    // face, 1 the back and 4 the top; only the first and last of these have a file.
    const Case cases[] = {
        {"a.tga found as a.jpg", solid.Stages[0].Bundle[0].Images[0], true},
        {"animation image b", solid.Stages[1].Bundle[0].Images[0], true},
        {"animation image c has no file", solid.Stages[1].Bundle[0].Images[1], false},
        {"outside the style folder", solid.Stages[4].Bundle[0].Images[0], false},
        {"a shader no surface uses: made on first use", unused.Stages[1].Bundle[0].Images[0], false},
        {"sky rt", sky.Sky.OuterBox[0], true},
        {"sky bk has no file", sky.Sky.OuterBox[1], false},
        {"sky up", sky.Sky.OuterBox[4], true},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.image, nullptr) << c.what;
        EXPECT_EQ(c.image->Texture != nullptr, c.textured) << c.what;
    }
    // Two shaders that name the same image share one record by pointer, so a texture made for one
    // is at once there for the other.
    EXPECT_EQ(unused.Stages[0].Bundle[0].Images[0], solid.Stages[0].Bundle[0].Images[0])
        << "one record per name";
    // The drawing's first look-up of the script (a record that names it) makes its textures.
    world.Shaders.push_back(BspTestMap::Shader("textures/other/unused", 0, 0));
    // The renderer is given nothing but the device. Stage 1 of the shader names d.tga, which had
    // no texture after the load, so binding it must decode the file and report the new texture
    // through bound.
    MapRenderer renderer;
    renderer.Device = device_;
    IDirect3DTexture9 *bound = nullptr;
    EXPECT_TRUE(BindShaderStage(&renderer, world, world.Shaders.back(), 1, bound, 0, true));
    EXPECT_NE(unused.Stages[1].Bundle[0].Images[0]->Texture, nullptr);
    EXPECT_EQ(bound, unused.Stages[1].Bundle[0].Images[0]->Texture);
    // The device holds a reference to a texture that is bound. Both stages are emptied so that
    // clearing the world can really free it.
    device_->SetTexture(0, nullptr);
    device_->SetTexture(1, nullptr);

    // The built-in images hold their pixel blocks; a stage that names one leaves its texture alone.
    EXPECT_EQ(solid.Stages[2].Bundle[0].Images[0], reg.WhiteImage);
    const std::pair<BuiltinImage, ImageRecord *> builtins[] = {{BuiltinImage::Default, reg.DefaultImage},
                                                               {BuiltinImage::White, reg.WhiteImage},
                                                               {BuiltinImage::Dlight, reg.DlightImage},
                                                               {BuiltinImage::Fog, reg.FogImage}};
    for (const auto &[kind, image] : builtins) {
        ASSERT_NE(image, nullptr);
        ASSERT_NE(image->Texture, nullptr) << image->Name;
        int width = 0, height = 0;
        std::vector<uint8_t> pixels = BuiltinImagePixels(kind, width, height);
        D3DSURFACE_DESC desc{};
        std::vector<uint32_t> texels = Texels(image->Texture, 0, desc);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        // One texel is four bytes. The blocks are compared as raw memory, so BuiltinImagePixels
        // must deliver its bytes in the order in which an A8R8G8B8 texture stores them.
        ASSERT_EQ(texels.size() * 4, pixels.size()) << image->Name;
        EXPECT_EQ(std::memcmp(texels.data(), pixels.data(), pixels.size()), 0) << image->Name;
    }
    // Drawn small, white stays white.
    D3DSURFACE_DESC desc{};
    // The last level is a single texel, the average of the whole image.
    std::vector<uint32_t> smallest =
        Texels(reg.WhiteImage->Texture, reg.WhiteImage->Texture->GetLevelCount() - 1, desc);
    ASSERT_EQ(smallest.size(), 1u);
    EXPECT_EQ(smallest[0], 0xFFFFFFFFu);

    // Clearing releases the script images' textures and keeps the built-in ones.
    ClearBspWorld(world);
    // This includes image d, whose texture was made by the bind above and not by the load.
    // Textures made late must be released in the same way.
    for (const Case &c : cases)
        EXPECT_EQ(c.image->Texture, nullptr) << c.what;
    // The built-in textures survive a clear but also hold on to the device, so they have to be
    // gone once TearDown has destroyed the world.
    EXPECT_NE(reg.WhiteImage->Texture, nullptr);
}

// Shader records of each OpenArena map that have a ".jpg" or ".tga" image in the packages,
// counted from the archives with a separate reader.
struct MapTextures {
    const char *name;
    // Counts records, not distinct images: two records that share one texture add two.
    int shaderTextures;
};
const MapTextures kMaps[] = {
    {"am_underworks", 30}, {"am_underworks2", 76}, {"blitzkrieg3", 41}, {"ctf_compromise", 61},
    {"ctf_gate1", 28},     {"ctf_inyard", 65},     {"hydronex2", 31},   {"oa_koth2", 55},
    {"oa_minia", 50},      {"oa_reptctf11", 35},   {"ps37ctf2", 26},    {"ps9ctf", 17},
};

class OpenArenaTextureTest : public MapDeviceTestBase, public ::testing::WithParamInterface<MapTextures> {};

TEST_P(OpenArenaTextureTest, ShaderTexturesScriptImagesAndLightmapsAreMade) {
    const MapTextures &expected = GetParam();
    const std::string entry = std::string("maps/") + expected.name + ".bsp";
    std::string bsp;
    // The map is read into memory as well as extracted, because its raw bytes serve later as the
    // reference for the lightmaps.
    ASSERT_TRUE(oa::ReadEntry(entry, bsp));
    oa::StyleTree tree;
    ASSERT_TRUE(tree.Extract(entry));
    // These are lower bounds that make a failed or partial extraction stop here, before it shows
    // up as a wrong texture count. For a map with 30 textured records, more than 15 images must
    // have been extracted.
    ASSERT_GT(tree.ExtractAll("scripts/", ".shader"), 50);
    ASSERT_GT(tree.ExtractImages(oa::MapImageStems(bsp)), expected.shaderTextures / 2);

    BspWorld world;
    ConstructBspWorld(world, device_, true);
    ASSERT_TRUE(LoadBspWorld(world, sc::Utf8ToWide(tree.BspFolder() + "/" + entry), CString(L"oa"), true));

    ASSERT_EQ(world.ShaderTextures.GetSize(), static_cast<INT_PTR>(world.Shaders.size()));
    int made = 0;
    for (INT_PTR i = 0; i < world.ShaderTextures.GetSize(); ++i)
        made += world.ShaderTextures.GetAt(i) != nullptr;
    EXPECT_EQ(made, expected.shaderTextures);

    // Every lightmap is made, and its top level holds the lump's bytes.
    ASSERT_GT(world.NumLightmaps, 0);
    ASSERT_EQ(world.LightmapTextures.GetSize(), world.NumLightmaps);
    for (int32_t k = 0; k < world.NumLightmaps; ++k) {
        ASSERT_NE(world.LightmapTextures.GetAt(k), nullptr) << k;
        ASSERT_NE(world.LightmapSurfaces.GetAt(k), nullptr) << k;
    }
    BspHeader header;
    std::memcpy(&header, bsp.data(), sizeof(header));
    // The lump's offset comes from the map's header, so the comparison does not depend on anything
    // the loader computed.
    const auto *lump = reinterpret_cast<const uint8_t *>(bsp.data()) + header.Lumps[LUMP_LIGHTMAPS].Offset;
    // The first and last lightmaps suffice to catch a wrong stride. With a single lightmap both
    // are index 0, and it is checked twice.
    for (int32_t k : {0, world.NumLightmaps - 1}) {
        D3DSURFACE_DESC desc{};
        std::vector<uint32_t> texels =
            Texels(static_cast<IDirect3DTexture9 *>(world.LightmapTextures.GetAt(k)), 0, desc);
        ASSERT_EQ(texels.size(), 128u * 128u);
        int wrong = 0;
        for (size_t t = 0; t < texels.size(); ++t)
            wrong += texels[t] != LightmapTexel(lump + static_cast<size_t>(k) * BSP_LIGHTMAP_BYTES + t * 3);
        EXPECT_EQ(wrong, 0) << "lightmap " << k;
    }

    // The images of the script shaders the map names have a texture exactly when the packages
    // hold their file.
    std::set<std::string> names;
    // Only shaders that the map's records name are looked at below, since the others get their
    // textures on first use and would be null here even though their files exist.
    for (const BspShaderRecord &record : world.Shaders)
        names.insert(RecordName(record.Shader));
    int checked = 0, textured = 0;
    // Repeats the file search independently. Leading slashes and the extension are removed, so
    // "/env/s_rt.tga" becomes "env/s_rt", which is then looked up in the packages with both
    // extensions. Null and built-in images are left out of the counts.
    auto check = [&](const ImageRecord *image) {
        if (!image || image->Name[0] == '*')
            return;
        std::string stem = image->Name;
        size_t start = stem.find_first_not_of('/');
        stem = start == std::string::npos ? "" : stem.substr(start);
        size_t dot = stem.find_last_of('.'), slash = stem.find_last_of('/');
        // A dot counts as an extension only after the last slash. One inside a folder name must
        // not cut the path short.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            stem.erase(dot);
        bool inPackages = oa::HasEntry(stem + ".jpg") || oa::HasEntry(stem + ".tga");
        EXPECT_EQ(image->Texture != nullptr, inPackages) << image->Name;
        ++checked;
        textured += image->Texture != nullptr;
    };
    for (const auto &file : world.ShaderScripts.Files) {
        for (const auto &shader : file->Shaders) {
            if (!shader->Name || !names.count(*shader->Name))
                continue;
            for (const ShaderStage &stage : shader->Def.Stages) {
                if (!stage.Active)
                    continue;
                const TextureBundle &bundle = stage.Bundle[0];
                // A still image can have an animation count of 0, so at least the first slot is
                // checked. If that slot is null, the check skips it.
                for (int32_t i = 0; i < std::max(bundle.NumImageAnimations, 1); ++i)
                    check(bundle.Images[i]);
            }
            if (shader->Def.IsSky)
                for (const ImageRecord *image : shader->Def.Sky.OuterBox)
                    check(image);
        }
    }
    // Without these two, a map whose scripts were never matched would pass with nothing compared.
    EXPECT_GT(checked, 0);
    EXPECT_GT(textured, 0);

    // This world is local to the test, so it is destroyed here, before the fixture checks the
    // device's count.
    DestroyBspWorld(world);
}

// The map name becomes part of the test name, so it has to be unique and limited to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Maps, OpenArenaTextureTest, ::testing::ValuesIn(kMaps),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
