/*
 * Feeds short shader scripts to the parser as strings and checks the records that come out: names,
 * stages, state bits, generators, deforms and sky boxes. Most tests go through the fixture's Parse
 * or ParseStage; the later ones call the tokenizer, the name tables and the image registry
 * directly. Parsing a stage registers its images in a registry shared by the whole process, and a
 * sun keyword writes to shared tables, so the fixture resets this state around each test. A failed
 * body still leaves a record, and ExplicitlyDefined tells it from a complete one.
 */
#include "MapShader.h"
#include "ShaderManager.h"
#include "ShaderTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Fixture that gives each test a registry holding only the built-in images, so that image ids and
// slot counts don't depend on which tests ran before.
class ShaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteAllImageRecords();
        InitShaderTables(nullptr);
    }
    void TearDown() override { DeleteAllImageRecords(); }

    // Callers pass temporary strings that are gone before the result is read, so nothing in the
    // returned file may point into text.
    static ShaderScriptFile Parse(const std::string &text) {
        ShaderScriptFile file;
        ParseShaderText(file, text.data(), text.size());
        return file;
    }
    // The single stage of "textures/s { { <body> } }".
    static ShaderStage ParseStage(const std::string &body, ShaderDef *defOut = nullptr) {
        // The file is destroyed on return and the stage is a copy. Its image pointers stay usable
        // because the records belong to the registry, not to the file.
        ShaderScriptFile file = Parse("textures/s\n{\n{\n" + body + "\n}\n}\n");
        // ASSERT macros return without a value and so can't be used here; the check below guards
        // the access instead.
        EXPECT_EQ(file.Shaders.size(), 1u);
        if (file.Shaders.empty())
            return {};
        if (defOut)
            *defOut = file.Shaders[0]->Def;
        return file.Shaders[0]->Def.Stages[0];
    }
};

// The script also has a leading comment and an editor keyword in the body; neither may disturb the
// name or make the body fail.
TEST_F(ShaderTest, OneShaderWithOneStageYieldsOneNamedExplicitRecord) {
    ShaderScriptFile file = Parse("// header comment\ntextures/base/wall\n{\n  qer_editorimage x.tga\n  {\n  "
                                  "  map textures/base/wall.tga\n  }\n}\n");
    ASSERT_EQ(file.Shaders.size(), 1u);
    const MapShader &shader = *file.Shaders[0];
    ASSERT_TRUE(shader.Name.has_value());
    EXPECT_EQ(*shader.Name, "textures/base/wall");
    EXPECT_TRUE(shader.Def.ExplicitlyDefined);
    EXPECT_TRUE(shader.Def.Stages[0].Active);
    EXPECT_FALSE(shader.Def.Stages[1].Active);
    ASSERT_NE(shader.Def.Stages[0].Bundle[0].Images[0], nullptr);
    EXPECT_STREQ(shader.Def.Stages[0].Bundle[0].Images[0]->Name, "textures/base/wall.tga");
    // The script names no tcGen; a stage with an ordinary image falls back to the texture
    // coordinates.
    EXPECT_EQ(shader.Def.Stages[0].Bundle[0].TcGen, TCGEN_TEXTURE);
    EXPECT_TRUE(shader.Text != nullptr); // the first record keeps the script text
}

// A body without stages counts as explicitly defined only if it is a fog volume or a complete sky.
// The other one keeps its name and its surface flags all the same.
TEST_F(ShaderTest, BodiesWithoutStagesKeepTheirNameUnlessSkyOrFog) {
    ShaderScriptFile file = Parse("plain\n{\nsurfaceparm nodraw\n}\n"
                                  "fogvol\n{\nsurfaceparm fog\nfogparms ( 0.5 0.25 1 ) 300\n}\n"
                                  "sky\n{\nskyparms - 0 -\n}\n");
    ASSERT_EQ(file.Shaders.size(), 3u);
    EXPECT_EQ(*file.Shaders[0]->Name, "plain");
    EXPECT_FALSE(file.Shaders[0]->Def.ExplicitlyDefined);
    EXPECT_EQ(file.Shaders[0]->Def.SurfaceFlags, SURF_NODRAW);
    const ShaderDef &fog = file.Shaders[1]->Def;
    EXPECT_TRUE(fog.ExplicitlyDefined);
    EXPECT_EQ(fog.ContentFlags, CONTENTS_FOG);
    EXPECT_FLOAT_EQ(fog.Fog.Color[1], 0.25f);
    EXPECT_FLOAT_EQ(fog.Fog.DepthForOpaque, 300.0f);
    EXPECT_TRUE(file.Shaders[2]->Def.ExplicitlyDefined);
    EXPECT_TRUE(file.Shaders[2]->Def.IsSky);
}

// One stage body and the values it must settle to once the closing brace has been read and the
// defaults filled in.
struct StageCase {
    const char *body;
    // The lowest hex digit is the source blend, the next one the destination blend, and 0x100 is
    // depth writing. For `blend`, source 5 and destination 6 make 0x65, and depthWrite adds 0x100
    // to give 0x165.
    uint32_t stateBits;
    // Without an rgbGen the blend decides: no blend, or a source of GL_ONE or GL_SRC_ALPHA, gives
    // CGEN_IDENTITY_LIGHTING, while a source of GL_DST_COLOR or GL_ZERO gives CGEN_IDENTITY.
    int32_t rgbGen;
    // `rgbGen vertex` also sets the alpha generator to vertex, but a later alphaGen line overrides
    // it. An entity alpha becomes AGEN_SKIP beside CGEN_IDENTITY and CGEN_LIGHTING_DIFFUSE, and
    // stays AGEN_ENTITY beside CGEN_EXACT_VERTEX.
    int32_t alphaGen;
};

// Takes the parser helpers and the registry reset from ShaderTest and adds the table of cases.
class StageStateTest : public ShaderTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(StageStateTest, SettlesBlendDepthAndGenerators) {
    const StageCase &c = GetParam();
    ShaderStage stage = ParseStage(c.body);
    EXPECT_TRUE(stage.Active);
    EXPECT_EQ(stage.StateBits, c.stateBits) << c.body;
    EXPECT_EQ(stage.RgbGen, c.rgbGen) << c.body;
    EXPECT_EQ(stage.AlphaGen, c.alphaGen) << c.body;
}

// The cases come in groups: blending and depth writing, then generators, alpha tests and the depth
// function. GL_ONE with GL_ZERO is the same as no blending, so its bits are dropped and depth
// writing stays on. A complete blend turns depth writing off unless depthWrite is given, before or
// after the blend line. Keywords and their arguments match in either case.
INSTANTIATE_TEST_SUITE_P(
    Stages, StageStateTest,
    ::testing::Values(
        StageCase{"map a.tga", 0x100, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
        StageCase{"map a.tga\nblendfunc GL_ONE GL_ZERO", 0x100, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
        StageCase{"map a.tga\nblendFunc blend", 0x65, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
        StageCase{"map a.tga\ndepthWrite\nblendfunc blend", 0x165, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
        StageCase{"map a.tga\nblendfunc blend\ndepthwrite", 0x165, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
        StageCase{"map a.tga\nblendfunc filter", 0x13, CGEN_IDENTITY, AGEN_IDENTITY},
        StageCase{"map a.tga\nblendfunc add", 0x22, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
        StageCase{"map a.tga\nblendfunc GL_DST_COLOR GL_SRC_COLOR", 0x33, CGEN_IDENTITY, AGEN_IDENTITY},
        StageCase{"map a.tga\nblendfunc GL_ZERO GL_ONE_MINUS_SRC_COLOR", 0x41, CGEN_IDENTITY, AGEN_IDENTITY},
        // A lone source blend keeps depth writing; the destination is missing.
        StageCase{"map a.tga\nblendfunc GL_SRC_ALPHA", 0x105, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
        StageCase{"map a.tga\nrgbGen vertex", 0x100, CGEN_VERTEX, AGEN_VERTEX},
        StageCase{"map a.tga\nalphaGen identity\nrgbGen vertex\nalphaGen lightingSpecular", 0x100,
                  CGEN_VERTEX, AGEN_LIGHTING_SPECULAR},
        StageCase{"map a.tga\nalphaGen entity\nrgbGen identity", 0x100, CGEN_IDENTITY, AGEN_SKIP},
        StageCase{"map a.tga\nalphaGen entity\nrgbGen exactVertex", 0x100, CGEN_EXACT_VERTEX, AGEN_ENTITY},
        StageCase{"map a.tga\nalphaFunc GT0", 0x10000100, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
        StageCase{"map a.tga\nalphaFunc LT128", 0x20000100, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
        StageCase{"map a.tga\nalphaFunc ge128", 0x40000100, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
        StageCase{"map a.tga\ndepthFunc equal", 0x20100, CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY},
        StageCase{"map a.tga\nrgbGen wave sin 0 1 0 1\nalphaGen wave square 0 1 0 2", 0x100, CGEN_WAVEFORM,
                  AGEN_WAVEFORM},
        StageCase{"map a.tga\nrgbGen oneMinusVertex\nalphaGen oneMinusVertex", 0x100, CGEN_ONE_MINUS_VERTEX,
                  AGEN_ONE_MINUS_VERTEX},
        StageCase{"map a.tga\nrgbGen lightingDiffuse\nalphaGen entity", 0x100, CGEN_LIGHTING_DIFFUSE,
                  AGEN_SKIP}));

TEST_F(ShaderTest, ConstantColoursAndPortalRange) {
    ShaderDef def;
    // Constants are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 127, and 0.25 gives
    // 63.75 and so 63.
    ShaderStage stage = ParseStage("map a.tga\nrgbGen const ( 1 0.5 0 )\nalphaGen const 0.25", &def);
    EXPECT_EQ(stage.RgbGen, CGEN_CONST);
    EXPECT_EQ(stage.AlphaGen, AGEN_CONST);
    EXPECT_EQ(stage.ConstantColor[0], 255);
    EXPECT_EQ(stage.ConstantColor[1], 127);
    EXPECT_EQ(stage.ConstantColor[2], 0);
    EXPECT_EQ(stage.ConstantColor[3], 63);

    // An unclosed vector keeps the components read; huge values do not wrap into garbage.
    stage = ParseStage("map a.tga\nrgbGen const ( 0.2 1e30", &def);
    EXPECT_EQ(stage.RgbGen, CGEN_CONST);
    EXPECT_EQ(stage.ConstantColor[0], 51);
    // The oversized component ends as 0 and is not clamped to 255, while 0.2 x 255 = 51 before it
    // is kept.
    EXPECT_EQ(stage.ConstantColor[1], 0);

    stage = ParseStage("map a.tga\nalphaGen portal", &def);
    EXPECT_EQ(stage.AlphaGen, AGEN_PORTAL);
    // 256 is the default range when the line gives no number.
    EXPECT_FLOAT_EQ(def.PortalRange, 256.0f);
    stage = ParseStage("map a.tga\nalphaGen portal 1024", &def);
    EXPECT_FLOAT_EQ(def.PortalRange, 1024.0f);
}

TEST_F(ShaderTest, StageImagesAnimationsAndCoordinateGenerators) {
    // Nine names are given and a stage holds eight, so the last one must be dropped without
    // failing the stage.
    ShaderStage stage =
        ParseStage("animMap 10 a1.tga a2.tga a3.tga a4.tga a5.tga a6.tga a7.tga a8.tga a9.tga\n"
                   "tcGen environment");
    const TextureBundle &bundle = stage.Bundle[0];
    EXPECT_EQ(bundle.NumImageAnimations, 8);
    EXPECT_FLOAT_EQ(bundle.ImageAnimationSpeed, 10.0f);
    ASSERT_NE(bundle.Images[7], nullptr);
    EXPECT_STREQ(bundle.Images[7]->Name, "a8.tga");
    EXPECT_EQ(bundle.TcGen, TCGEN_ENVIRONMENT);
    // FindImageSlot only looks and doesn't register, so this shows that the ninth name never
    // reached the registry.
    bool found = false;
    FindImageSlot("a9.tga", found);
    EXPECT_FALSE(found);

    // The first image wins: once clampmap has set it, a later map line in the same stage changes
    // neither the image nor the wrap mode.
    stage = ParseStage("clampmap c.tga\nmap ignored.tga");
    ASSERT_NE(stage.Bundle[0].Images[0], nullptr);
    EXPECT_STREQ(stage.Bundle[0].Images[0]->Name, "c.tga");
    EXPECT_EQ(stage.Bundle[0].Images[0]->WrapMode, WRAP_CLAMP);

    // The name stands for the built-in record itself, so the pointers are compared and not the
    // names.
    stage = ParseStage("map $whiteimage");
    EXPECT_EQ(stage.Bundle[0].Images[0], GetImageRegistry().WhiteImage);
    EXPECT_EQ(stage.Bundle[0].TcGen, TCGEN_TEXTURE);

    // A lightmap stage of a shader whose lightmap index is 0 finds no lightmap image, so the
    // post-pass leaves its generators alone.
    stage = ParseStage("map $lightmap");
    EXPECT_TRUE(stage.Bundle[0].IsLightmap);
    EXPECT_EQ(stage.Bundle[0].Images[0], nullptr);
    EXPECT_EQ(stage.Bundle[0].TcGen, TCGEN_BAD);

    // An explicit tcGen survives the defaults at the end of the stage. The second vector is (0, 1,
    // 0), hence the 1 at [1][1].
    stage = ParseStage("map d.tga\ntcGen vector ( 1 0 0 ) ( 0 1 0 )\ndetail");
    EXPECT_TRUE(stage.IsDetail);
    EXPECT_EQ(stage.Bundle[0].TcGen, TCGEN_VECTOR);
    EXPECT_FLOAT_EQ(stage.Bundle[0].TcGenVectors[1][1], 1.0f);

    ShaderDef def;
    stage = ParseStage("map n.tga", &def);
    EXPECT_TRUE(stage.Bundle[0].Images[0]->Mipmap);
    // nomipmaps belongs to the shader and comes before the stage, whose image is then registered
    // with both mipmaps and picmip off.
    ShaderScriptFile file = Parse("nm\n{\nnomipmaps\n{\nmap nm.tga\n}\n}\n");
    ASSERT_EQ(file.Shaders.size(), 1u);
    EXPECT_FALSE(file.Shaders[0]->Def.Stages[0].Bundle[0].Images[0]->Mipmap);
    EXPECT_FALSE(file.Shaders[0]->Def.Stages[0].Bundle[0].Images[0]->AllowPicmip);
}

// A stage keeps four modifiers, so the fifth line, the rotate, is dropped.
TEST_F(ShaderTest, TextureModifiersAreParsedAndCappedAtFour) {
    ShaderStage stage = ParseStage("map a.tga\n"
                                   "tcMod scroll 1\n"
                                   "tcMod turb 0 0.25 0 0.5\n"
                                   "tcMod stretch sin 0.8 0.2 0 1\n"
                                   "tcMod transform 1 2 3 4 5 6\n"
                                   "tcMod rotate 30");
    const auto &mods = stage.Bundle[0].TexMods;
    ASSERT_EQ(mods.size(), 4u);
    // `scroll 1` lacks its second number: the entry still takes a slot and keeps the value read,
    // but its type is never set.
    EXPECT_EQ(mods[0].Type, TMOD_NONE);
    EXPECT_FLOAT_EQ(mods[0].Scroll[0], 1.0f);
    EXPECT_EQ(mods[1].Type, TMOD_TURBULENT);
    EXPECT_FLOAT_EQ(mods[1].Wave.Frequency, 0.5f);
    EXPECT_EQ(mods[2].Type, TMOD_STRETCH);
    EXPECT_EQ(mods[2].Wave.Func, GF_SIN);
    EXPECT_FLOAT_EQ(mods[2].Wave.Base, 0.8f);
    EXPECT_EQ(mods[3].Type, TMOD_TRANSFORM);
    // The six numbers fill the matrix row by row and then the translation, so 3 is [1][0] and 6 is
    // the second translation value.
    EXPECT_FLOAT_EQ(mods[3].Matrix[1][0], 3.0f);
    EXPECT_FLOAT_EQ(mods[3].Translate[1], 6.0f);

    // The assignment replaces the contents of the vector that mods refers to; more below is that
    // same vector, so mods no longer shows the first script's values.
    stage =
        ParseStage("map a.tga\ntcMod scale 2 3\ntcMod scroll 0.5 -1\ntcMod rotate 30\ntcMod entityTranslate");
    const auto &more = stage.Bundle[0].TexMods;
    ASSERT_EQ(more.size(), 4u);
    EXPECT_EQ(more[0].Type, TMOD_SCALE);
    EXPECT_FLOAT_EQ(more[0].Scale[1], 3.0f);
    EXPECT_EQ(more[1].Type, TMOD_SCROLL);
    EXPECT_FLOAT_EQ(more[1].Scroll[1], -1.0f);
    EXPECT_EQ(more[2].Type, TMOD_ROTATE);
    EXPECT_FLOAT_EQ(more[2].RotateSpeed, 30.0f);
    EXPECT_EQ(more[3].Type, TMOD_ENTITY_TRANSLATE);
}

// Four deform lines are given, but the count ends at 3. A line that breaks off early still uses up
// a slot.
TEST_F(ShaderTest, DeformsCountAndStopAtMissingNumbers) {
    ShaderScriptFile file = Parse("d\n{\n"
                                  "deformVertexes wave 0 sin 1 2 3 4\n"
                                  "deformVertexes bulge 1 2\n"
                                  "deformVertexes move 1 2 3 triangle 0 5\n"
                                  "deformVertexes autosprite\n"
                                  "{\nmap a.tga\n}\n}\n");
    ASSERT_EQ(file.Shaders.size(), 1u);
    const ShaderDef &def = file.Shaders[0]->Def;
    EXPECT_EQ(def.NumDeforms, 3);
    EXPECT_EQ(def.Deforms[0].Deformation, DEFORM_WAVE);
    // The spread is the inverse of the script's divisor: 4 gives 0.25 in the second script, and a
    // divisor of 0 gives 100 instead of a division by zero.
    EXPECT_FLOAT_EQ(def.Deforms[0].DeformationSpread, 100.0f);
    EXPECT_EQ(def.Deforms[0].DeformationWave.Func, GF_SIN);
    EXPECT_FLOAT_EQ(def.Deforms[0].DeformationWave.Frequency, 4.0f);
    // bulge needs three numbers and gets two, so its slot stays without a type.
    EXPECT_EQ(def.Deforms[1].Deformation, DEFORM_NONE);
    // The move vector is complete and only its wave breaks off after the amplitude, so the type
    // and the values read so far are kept.
    EXPECT_EQ(def.Deforms[2].Deformation, DEFORM_MOVE);
    EXPECT_FLOAT_EQ(def.Deforms[2].MoveVector[2], 3.0f);
    EXPECT_EQ(def.Deforms[2].DeformationWave.Func, GF_TRIANGLE);
    EXPECT_FLOAT_EQ(def.Deforms[2].DeformationWave.Amplitude, 5.0f);

    // This assignment destroys the shaders of the first script, so def must not be read from here
    // on.
    file =
        Parse("d\n{\ndeformVertexes wave 4 sin 0 1 0 1\ndeformVertexes normal 0.5 2\ndeformVertexes text1\n"
              "{\nmap a.tga\n}\n}\n");
    const ShaderDef &d2 = file.Shaders[0]->Def;
    EXPECT_FLOAT_EQ(d2.Deforms[0].DeformationSpread, 0.25f);
    EXPECT_EQ(d2.Deforms[1].Deformation, DEFORM_NORMALS);
    EXPECT_FLOAT_EQ(d2.Deforms[1].DeformationWave.Amplitude, 0.5f);
    EXPECT_EQ(d2.Deforms[2].Deformation, DEFORM_TEXT0);
}

// The arguments are the outer box, the cloud height and the inner box. A dash gives the default
// images for the outer box and none for the inner one.
TEST_F(ShaderTest, SkyParmsRegisterBoxImages) {
    ShaderScriptFile file = Parse("textures/skies/a\n{\nskyparms - 0 -\n}\n"
                                  "textures/skies/b\n{\nskyparms env/b 128 inner\n{\nmap clouds.tga\n}\n}\n"
                                  "textures/skies/c\n{\nskyparms env/c\n}\n");
    ASSERT_EQ(file.Shaders.size(), 3u);
    const ShaderDef &a = file.Shaders[0]->Def;
    EXPECT_TRUE(a.IsSky);
    // A height of 0 is replaced by 512.
    EXPECT_FLOAT_EQ(a.Sky.CloudHeight, 512.0f);
    ASSERT_NE(a.Sky.OuterBox[0], nullptr);
    EXPECT_STREQ(a.Sky.OuterBox[0]->Name, "default.rt");
    EXPECT_STREQ(a.Sky.OuterBox[5]->Name, "default.dn");
    EXPECT_EQ(a.Sky.OuterBox[0]->WrapMode, WRAP_CLAMP);
    for (ImageRecord *image : a.Sky.InnerBox)
        EXPECT_EQ(image, nullptr);

    const ShaderDef &b = file.Shaders[1]->Def;
    EXPECT_FLOAT_EQ(b.Sky.CloudHeight, 128.0f);
    // The faces run rt, bk, lf, then up at 4 and dn at 5. Outer names get a leading slash and
    // inner ones the textures folder; the outer box clamps and the inner one repeats.
    EXPECT_STREQ(b.Sky.OuterBox[1]->Name, "/env/b_bk.tga");
    EXPECT_STREQ(b.Sky.InnerBox[4]->Name, "textures/inner_up.tga");
    EXPECT_EQ(b.Sky.InnerBox[4]->WrapMode, WRAP_REPEAT);

    // Without a cloud height the sky is not complete, so the body without stages fails.
    const ShaderDef &c = file.Shaders[2]->Def;
    EXPECT_FALSE(c.IsSky);
    EXPECT_FALSE(c.ExplicitlyDefined);
    // The outer box is registered as soon as its name is read, so it is there even though the
    // missing height makes the sky fail afterwards.
    EXPECT_STREQ(c.Sky.OuterBox[2]->Name, "/env/c_lf.tga");
}

// Three shaders cover the keywords outside stages. Surface parameters match in either case, and an
// unknown one is skipped without failing the shader.
TEST_F(ShaderTest, ShaderKeywords) {
    ShaderScriptFile file =
        Parse("k1\n{\ncull back\nsort additive\nsurfaceparm water\nsurfaceParm NOLIGHTMAP\n"
              "surfaceparm bogus\npolygonOffset\nentityMergable\nportal\nclampTime 4\n"
              "{\nmap a.tga\n}\n}\n"
              "k2\n{\ncull none\nsort 7\n{\nmap a.tga\n}\n}\n"
              "k3\n{\ncull front\nsort\nnopicmip\n{\nmap a.tga\n}\n}\n");
    ASSERT_EQ(file.Shaders.size(), 3u);
    const ShaderDef &k1 = file.Shaders[0]->Def;
    EXPECT_EQ(k1.CullType, CT_BACK_SIDED);
    EXPECT_FLOAT_EQ(k1.Sort, 1.0f);   // `portal` came after `sort`
    EXPECT_EQ(k1.ContentFlags, 0x20); // water
    EXPECT_EQ(k1.SurfaceFlags, 0x400);
    EXPECT_TRUE(k1.PolygonOffset);
    EXPECT_TRUE(k1.EntityMergable);
    EXPECT_FLOAT_EQ(k1.ClampTime, 4.0f);
    EXPECT_EQ(file.Shaders[1]->Def.CullType, CT_TWO_SIDED);
    EXPECT_FLOAT_EQ(file.Shaders[1]->Def.Sort, 7.0f);
    EXPECT_EQ(file.Shaders[2]->Def.CullType, CT_FRONT_SIDED);
    // A sort without an argument leaves the value at 0 and must not take the next line's nopicmip
    // as its argument, which the check below confirms.
    EXPECT_FLOAT_EQ(file.Shaders[2]->Def.Sort, 0.0f);
    EXPECT_TRUE(file.Shaders[2]->Def.NoPicMip);
    EXPECT_FALSE(file.Shaders[2]->Def.NoMipMaps);
}

TEST_F(ShaderTest, SunDirectionFollowsTheLastSunKeyword) {
    // Points into the shared tables, so the values read after Parse are the ones the keyword has
    // just written.
    const float *sun = GetShaderTables().SunDirection;
    EXPECT_NEAR(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2], 1.0f, 1e-5f);
    EXPECT_NEAR(sun[0] / sun[2], 0.5f, 1e-5f);
    // The last two numbers are the angle around and the elevation in degrees: 90 and 0 give (cos
    // 90, sin 90, sin 0) = (0, 1, 0).
    Parse("s\n{\nq3map_sun 1 1 1 100 90 0\n{\nmap a.tga\n}\n}\n");
    EXPECT_NEAR(sun[0], 0.0f, 1e-6f);
    EXPECT_NEAR(sun[1], 1.0f, 1e-6f);
    EXPECT_NEAR(sun[2], 0.0f, 1e-6f);
}

// An unknown word inside a stage fails the whole body. The parser must then skip the rest of it,
// so that the next shader is read under its own name and with its own image.
TEST_F(ShaderTest, AFailedBodyResynchronisesOnTheNextShader) {
    ShaderScriptFile file = Parse("textures/a\n{\n{\nmap a.tga\nbogus\n}\n}\n"
                                  "textures/b\n{\n{\nmap b.tga\n}\n}\n");
    // The failed body leaves exactly one record; its remaining braces don't turn into further
    // shaders.
    ASSERT_EQ(file.Shaders.size(), 2u);
    // The token at which the first body stopped names that record.
    EXPECT_EQ(*file.Shaders[0]->Name, "bogus");
    EXPECT_FALSE(file.Shaders[0]->Def.ExplicitlyDefined);
    EXPECT_EQ(*file.Shaders[1]->Name, "textures/b");
    EXPECT_TRUE(file.Shaders[1]->Def.ExplicitlyDefined);
    EXPECT_STREQ(file.Shaders[1]->Def.Stages[0].Bundle[0].Images[0]->Name, "b.tga");
}

TEST_F(ShaderTest, StageArgumentsEndAtTheLineAndANinthStageRejectsTheShader) {
    // `map` with its name on the next line has no argument: the stage and the shader fail.
    ShaderScriptFile file = Parse("a\n{\n{\nmap\nx.tga\n}\n}\n");
    // The number of records left by a failed body is not fixed here, only that none of them counts
    // as defined.
    for (const auto &shader : file.Shaders)
        EXPECT_FALSE(shader->Def.ExplicitlyDefined) << *shader->Name;

    std::string nine = "nine\n{\n";
    for (int i = 0; i < 9; ++i)
        nine += "{\nmap s" + std::to_string(i) + ".tga\n}\n";
    nine += "}\n";
    file = Parse(nine);
    ASSERT_FALSE(file.Shaders.empty());
    EXPECT_FALSE(file.Shaders[0]->Def.ExplicitlyDefined);
    // The stages read before the limit was reached stay active in the rejected record, so Active
    // alone doesn't mean that the shader is usable.
    for (const ShaderStage &stage : file.Shaders[0]->Def.Stages)
        EXPECT_TRUE(stage.Active);
    for (const auto &shader : file.Shaders)
        EXPECT_FALSE(shader->Def.ExplicitlyDefined) << *shader->Name;
}

TEST_F(ShaderTest, LargeFilesParseWhole) {
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += "textures/many/s" + std::to_string(i) + "\n{\n\t{\n\t\tmap textures/many/s" +
                std::to_string(i) + ".tga\n\t\tblendfunc add\n\t}\n}\n";
    // Makes sure that the text is too long for a 16-bit size or offset; the 1500 shaders come to
    // roughly 112,000 characters.
    ASSERT_GT(text.size(), 65535u);
    ShaderScriptFile file = Parse(text);
    ASSERT_EQ(file.Shaders.size(), 1500u);
    EXPECT_EQ(*file.Shaders[1499]->Name, "textures/many/s1499");
    // 0x22 is the add blend, source and destination both GL_ONE, which shows that the last body
    // was read to its end.
    EXPECT_EQ(file.Shaders[1499]->Def.Stages[0].StateBits, 0x22u);
}

TEST_F(ShaderTest, EmptyAndMissingFilesYieldNoShaders) {
    EXPECT_TRUE(Parse("").Shaders.empty());
    EXPECT_TRUE(Parse("   \n// only a comment\n").Shaders.empty());
    ShaderScriptFile file;
    // A file that can't be opened leaves the record list empty rather than reporting an error.
    ParseShaderFile(file, L"does/not/exist.shader", nullptr);
    EXPECT_TRUE(file.Shaders.empty());
}

// The last argument says whether the search may cross a line break. With false, a break gives an
// empty token, which is how keywords find the end of their arguments.
TEST_F(ShaderTest, TokensNoteLineBreaksAndSkipComments) {
    ShaderDef def;
    const char *text = "one /* block\n comment */ two // tail\n\"three four\" /x";
    const char *cursor = text;
    EXPECT_STREQ(ParseShaderToken(def, cursor, false), "one");
    // A block comment is skipped as a blank, also across lines; a line comment ends the line.
    EXPECT_STREQ(ParseShaderToken(def, cursor, false), "two");
    EXPECT_STREQ(ParseShaderToken(def, cursor, false), "");
    EXPECT_STREQ(ParseShaderToken(def, cursor, true), "three four");
    // A slash that starts no comment is an ordinary character of a word.
    EXPECT_STREQ(ParseShaderToken(def, cursor, false), "/x");
    EXPECT_STREQ(ParseShaderToken(def, cursor, true), "");
    // An empty token alone may mean the end of a line or of the text; the cursor becomes null only
    // at the end of the text.
    EXPECT_EQ(cursor, nullptr);

    // A token holds 1023 characters and its terminator. A word of 1024 is given back as empty, but
    // the cursor moves past it, so the next word is still found.
    std::string longWord(1024, 'w');
    std::string longText = longWord + " next";
    cursor = longText.c_str();
    EXPECT_STREQ(ParseShaderToken(def, cursor, true), "");
    EXPECT_STREQ(ParseShaderToken(def, cursor, true), "next");
    std::string fits(1023, 'f');
    cursor = fits.c_str();
    EXPECT_EQ(std::string(ParseShaderToken(def, cursor, true)), fits);
    // Bytes from 128 up separate words.
    const char high[] = "a\xC3\xA9z";
    // The two high bytes together act as one gap between the words. The escape \xA9 ends before
    // the z because z is not a hex digit.
    cursor = high;
    EXPECT_STREQ(ParseShaderToken(def, cursor, true), "a");
    EXPECT_STREQ(ParseShaderToken(def, cursor, true), "z");
}

// Names match in either case, and an unknown one falls back to a default: GL_ONE for both blends
// and sine for waves. GL_DST_COLOR is not accepted as a destination, so it falls back as well.
TEST_F(ShaderTest, BlendAndWaveNameTables) {
    EXPECT_EQ(NameToSrcBlend("gl_zero"), GLS_SRCBLEND_ZERO);
    EXPECT_EQ(NameToSrcBlend("GL_SRC_ALPHA_SATURATE"), GLS_SRCBLEND_ALPHA_SATURATE);
    EXPECT_EQ(NameToSrcBlend("whatever"), GLS_SRCBLEND_ONE);
    EXPECT_EQ(NameToDstBlend("GL_ONE_MINUS_SRC_ALPHA"), GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(NameToDstBlend("GL_DST_COLOR"), GLS_DSTBLEND_ONE);
    EXPECT_EQ(NameToWaveFunc("inverseSawtooth"), GF_INVERSE_SAWTOOTH);
    EXPECT_EQ(NameToWaveFunc("noise"), GF_NOISE);
    EXPECT_EQ(NameToWaveFunc("cos"), GF_SIN);
}

TEST_F(ShaderTest, RegistryFindsByExactNameAndRefusesWhenFull) {
    // The built-in images already count here, so the ids of the new records are taken relative to
    // this number.
    int before = GetImageRegistry().CreatedCount;
    ImageRecord *a = FindOrCreateImage("textures/x.tga", true, true, WRAP_REPEAT);
    ImageRecord *b = FindOrCreateImage("textures/y.tga", false, false, WRAP_CLAMP);
    ASSERT_NE(a, nullptr);
    // An existing name returns its record whatever flags are passed; the flags matter only when
    // the record is created.
    EXPECT_EQ(FindOrCreateImage("textures/x.tga", false, false, WRAP_CLAMP), a);
    EXPECT_NE(FindOrCreateImage("TEXTURES/x.tga", true, true, WRAP_REPEAT), a);
    EXPECT_EQ(a->Id, IMAGE_ID_BASE + before);
    EXPECT_EQ(b->Id, IMAGE_ID_BASE + before + 1);
    EXPECT_EQ(FindOrCreateImage(nullptr, true, true, WRAP_REPEAT), nullptr);

    std::string longName(100, 'n');
    // Names are cut to 63 characters and a terminator. The lookup has to cut in the same way, or
    // the second call would make a duplicate instead of finding this record.
    ImageRecord *cut = FindOrCreateImage(longName.c_str(), true, true, WRAP_REPEAT);
    EXPECT_EQ(std::strlen(cut->Name), 63u);
    EXPECT_EQ(FindOrCreateImage(longName.c_str(), true, true, WRAP_REPEAT), cut);

    // The count serves as a fresh name for each image. The loop ends only because each new record
    // raises it, and the assertion leaves the test if one is refused.
    while (GetImageRegistry().CreatedCount < MAX_IMAGE_SLOTS)
        ASSERT_NE(FindOrCreateImage(("fill" + std::to_string(GetImageRegistry().CreatedCount)).c_str(), true,
                                    true, WRAP_REPEAT),
                  nullptr);
    EXPECT_EQ(FindOrCreateImage("one.too.many", true, true, WRAP_REPEAT), nullptr);
    // A full registry refuses new names but still finds those it holds.
    EXPECT_EQ(FindOrCreateImage("textures/x.tga", true, true, WRAP_REPEAT), a);
    // A sky face whose image cannot be registered takes the default image.
    ShaderScriptFile file = Parse("sky\n{\nskyparms full 0 -\n}\n");
    EXPECT_EQ(file.Shaders[0]->Def.Sky.OuterBox[0], GetImageRegistry().DefaultImage);
}

TEST_F(ShaderTest, BuiltinImagesAreRegisteredFirstWithTheirPixels) {
    ImageRegistry &reg = GetImageRegistry();
    ASSERT_NE(reg.DefaultImage, nullptr);
    EXPECT_STREQ(reg.DefaultImage->Name, "*default");
    // The built-in images take the first ids, beginning with the default image at 1024, which is
    // why the tests above count from CreatedCount.
    EXPECT_EQ(reg.DefaultImage->Id, 1024);
    EXPECT_EQ(reg.WhiteImage->Id, 1025);
    EXPECT_EQ(reg.FogImage->WrapMode, WRAP_CLAMP);
    EXPECT_EQ(reg.FogImage->Width, 256);

    int w = 0, h = 0;
    auto def = BuiltinImagePixels(BuiltinImage::Default, w, h);
    EXPECT_EQ(def[0], 255);
    // Pixels are four bytes each in rows of 16, so this is column 5 of row 5, inside the bright
    // border: (5 x 16 + 5) x 4 = 340.
    EXPECT_EQ(def[(5 * 16 + 5) * 4], 32);
    EXPECT_EQ(def[(5 * 16 + 15) * 4 + 3], 255);
    auto dl = BuiltinImagePixels(BuiltinImage::Dlight, w, h);
    EXPECT_EQ(dl[(7 * 16 + 7) * 4 + 0], 255);
    EXPECT_EQ(dl[(7 * 16 + 7) * 4 + 1], 255); // 4000 / 0.5 is capped
    EXPECT_EQ(dl[0 + 1], 0);                  // 4000 / 112.5 = 35 is below 75
    auto fog = BuiltinImagePixels(BuiltinImage::Fog, w, h);
    EXPECT_EQ(fog[0], 0);
    // Column 200 of row 16 in an image 256 wide; both coordinates are far enough from 0 for full
    // fog, unlike the first pixel.
    EXPECT_EQ(fog[(16 * 256 + 200) * 4], 255);

    EXPECT_FLOAT_EQ(FogFactor(0.5f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(FogFactor(0.001f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(FogFactor(0.5f, 0.01f), 0.0f);
}

// The flag decides whether the images go too. The script files are dropped in both cases, while
// the registry, shared beyond this one manager, is emptied only on request.
TEST_F(ShaderTest, ClearingWithTheFlagEmptiesTheRegistry) {
    ShaderManager manager;
    ConstructShaderManager(manager);
    manager.Files.push_back(std::make_unique<ShaderScriptFile>());
    ClearShaderManager(manager, false);
    EXPECT_TRUE(manager.Files.empty());
    bool found = false;
    FindImageSlot("*white", found);
    EXPECT_TRUE(found);
    ClearShaderManager(manager, true);
    // found is still true from the lookup above, so FindImageSlot must also write false when the
    // name is missing.
    FindImageSlot("*white", found);
    EXPECT_FALSE(found);
    // The shortcut pointers to the built-in images must be cleared together with the records they
    // point at.
    EXPECT_EQ(GetImageRegistry().WhiteImage, nullptr);
}

} // namespace
