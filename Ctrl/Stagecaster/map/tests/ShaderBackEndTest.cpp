// The shader back end by numbers: waves, stage colours and coordinates, the blend and depth states
// of a stage, the batch's overflow, animated images and the end of a sky's stage iteration.
#include "BspWorld.h"
#include "MapShader.h"
#include "MapTestSupport.h"
#include "ShaderBackEnd.h"
#include "ShaderManager.h"
#include "ShaderTables.h"
#include "WorldDrawing.h"

#include <d3d9/d3d9.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture for the tests that need no device: a heap buffer of four vertexes whose coordinates and
// colours differ per vertex, so a result copied from the wrong vertex shows.
class BackEnd : public MapStateTest {
protected:
    // Vertex i gets S = 0.25 x i, T = 0.5 and colour bytes 10 x (i + 1) + k; vertex 1 is therefore
    // 20, 21, 22, 23, the source of the vertex colours expected below.
    void SetUp() override {
        MapStateTest::SetUp();
        InitShaderTables(nullptr);
        tess = std::make_unique<TessBuffer>();
        tess->NumVertexes = 4;
        for (int i = 0; i < 4; ++i) {
            tess->TexCoords[i][0][0] = 0.25f * i;
            tess->TexCoords[i][0][1] = 0.5f;
            for (int k = 0; k < 4; ++k)
                tess->VertexColors[i][k] = static_cast<uint8_t>(10 * (i + 1) + k);
        }
    }
    std::unique_ptr<TessBuffer> tess;
    BackEndState back;
};

// The result is table value x amplitude + base, with the table index taken from (time x frequency
// + phase) x 1024. The initialisers list function, base, amplitude, phase and frequency in that
// order.
TEST_F(BackEnd, WaveFormsReadTheirTables) {
    const ShaderTables &t = GetShaderTables();
    WaveForm sine{GF_SIN, 0, 1, 0.25f, 0};
    tess->ShaderTime = 0;
    EXPECT_FLOAT_EQ(EvalWaveForm(sine, *tess), t.SinTable[256]);
    // Checks the table entry itself, because the line above would also pass with a wrong table.
    // Phase 0.25 x 1024 = 256, a quarter turn and so the sine's peak.
    EXPECT_NEAR(t.SinTable[256], 1.0f, 1e-4f);
    WaveForm saw{GF_SAWTOOTH, 1, 2, 0, 0.5f};
    tess->ShaderTime = 1.0f; // (1 x 0.5 + 0) x 1024 = 512
    EXPECT_FLOAT_EQ(EvalWaveForm(saw, *tess), t.SawToothTable[512] * 2 + 1);
    WaveForm noise{GF_NOISE, 0.5f, 1, 0, 1};
    EXPECT_FLOAT_EQ(EvalWaveForm(noise, *tess), 0.5f) << "noise has no table: its base";
    // The noise tables come from the run-time generator seeded with 1001.
    // (1001 x 214013 + 2531011) >> 16 & 0x7FFF = 3307.
    EXPECT_NEAR(t.NoiseTable[0], 3307 / 32767.0f * 2 - 1, 1e-6f);
}

// Runs each colour and alpha generator pair on the same stage and reads vertex 1, then checks how
// wave results become bytes.
TEST_F(BackEnd, StageColours) {
    ShaderStage stage;
    struct Case {
        int rgbGen, alphaGen;
        uint8_t expect[4]; // for vertex 1
    } cases[] = {
        {CGEN_IDENTITY, AGEN_IDENTITY, {255, 255, 255, 255}},
        {CGEN_IDENTITY_LIGHTING, AGEN_IDENTITY, {255, 255, 255, 255}},
        {CGEN_EXACT_VERTEX, AGEN_IDENTITY, {20, 21, 22, 255}},
        {CGEN_VERTEX, AGEN_VERTEX, {20, 21, 22, 23}},
        {CGEN_ONE_MINUS_VERTEX, AGEN_ONE_MINUS_VERTEX, {235, 234, 233, 232}},
        {CGEN_CONST, AGEN_CONST, {1, 2, 3, 4}},
    };
    stage.ConstantColor[0] = 1;
    stage.ConstantColor[1] = 2;
    stage.ConstantColor[2] = 3;
    stage.ConstantColor[3] = 4;
    for (const Case &c : cases) {
        stage.RgbGen = c.rgbGen;
        stage.AlphaGen = c.alphaGen;
        // Clears the previous case's output; otherwise a generator that writes nothing could pass
        // on old bytes, as the first two cases expect the same colour.
        std::memset(tess->StageColors, 0, sizeof(tess->StageColors));
        ComputeStageColors(*tess, back, stage);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(tess->StageColors[1][k], c.expect[k])
                << c.rgbGen << "/" << c.alphaGen << " channel " << k;
    }
    // A square wave of amplitude 2 clamps to full colour.
    stage.RgbGen = CGEN_WAVEFORM;
    stage.AlphaGen = AGEN_IDENTITY;
    // At time 0 the wave gives 0 + 2 x 1 = 2, above the colour range, so it must be clamped before
    // the conversion to a byte, where 510 would wrap.
    stage.RgbWave = WaveForm{GF_SQUARE, 0, 2, 0, 0};
    tess->ShaderTime = 0;
    ComputeStageColors(*tess, back, stage);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(tess->StageColors[3][k], 255);
    // An alpha wave at half gives 127.
    stage.AlphaGen = AGEN_WAVEFORM;
    // Phase 0.5 starts halfway up the sawtooth: 0.5 x 255 = 127.5, and the fraction is cut off,
    // not rounded.
    stage.AlphaWave = WaveForm{GF_SAWTOOTH, 0, 1, 0.5f, 0};
    ComputeStageColors(*tess, back, stage);
    EXPECT_EQ(tess->StageColors[0][3], 127);
}

// Checks the source pair chosen by the generator and the modifiers applied to it. Input is indexed
// vertex, pair, component, while output is indexed bundle, vertex, component.
TEST_F(BackEnd, StageTextureCoordinates) {
    ShaderStage stage;
    stage.Bundle[0].TcGen = TCGEN_TEXTURE;
    TexModInfo scroll;
    scroll.Type = TMOD_SCROLL;
    scroll.Scroll[0] = 0.5f;
    stage.Bundle[0].TexMods.push_back(scroll);
    // The offset is 0.5 x 3 = 1.5, of which only the fraction 0.5 is added; vertex 2 goes from 0.5
    // to 1.0, not to 2.0.
    tess->ShaderTime = 3.0f;
    ComputeStageTexCoords(*tess, back, stage);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(tess->StageTexCoords[0][i][0], 0.25f * i + 0.5f) << i;
        EXPECT_FLOAT_EQ(tess->StageTexCoords[0][i][1], 0.5f);
    }
    // Rotation at time 0 leaves the coordinates; scale multiplies them.
    TexModInfo rotate;
    rotate.Type = TMOD_ROTATE;
    rotate.RotateSpeed = 90;
    TexModInfo scale;
    scale.Type = TMOD_SCALE;
    scale.Scale[0] = 2;
    scale.Scale[1] = 3;
    stage.Bundle[0].TexMods = {rotate, scale};
    // The time left from the scroll case would turn the coordinates. At 0 only the scale acts:
    // vertex 2 goes from (0.5, 0.5) to (0.5 x 2, 0.5 x 3) = (1, 1.5).
    tess->ShaderTime = 0;
    ComputeStageTexCoords(*tess, back, stage);
    EXPECT_NEAR(tess->StageTexCoords[0][2][0], 1.0f, 1e-5f);
    EXPECT_NEAR(tess->StageTexCoords[0][2][1], 1.5f, 1e-5f);
    // A lightmap generator takes the lightmap pair.
    tess->TexCoords[1][1][0] = 0.75f;
    stage.Bundle[0].TcGen = TCGEN_LIGHTMAP;
    // The scale would otherwise double the expected 0.75 to 1.5. Vertex 1 has 0.25 in pair 0, so
    // 0.75 can only have come from pair 1.
    stage.Bundle[0].TexMods.clear();
    ComputeStageTexCoords(*tess, back, stage);
    EXPECT_FLOAT_EQ(tess->StageTexCoords[0][1][0], 0.75f);
}

// Either fog coordinate close to 0 gives no fog at all, while both at one half already give full
// fog.
TEST_F(BackEnd, FogFactorAndAnimatedImages) {
    EXPECT_FLOAT_EQ(FogFactor(0.5f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(FogFactor(0.001f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(FogFactor(0.5f, 0.01f), 0.0f);
    // Speed 2.0 at time 0.5: image 25 mod n.
    for (int n : {1, 3, 7, 8})
        EXPECT_EQ(AnimatedImageIndex(0.5f, 2.0f, n), 25 % n) << n;
    EXPECT_EQ(AnimatedImageIndex(0.5f, 0.0f, 4), 0) << "speed 0 shows the first image";
}

// Amplitude 0 makes each wave a constant equal to its base, so the distance moved doesn't depend
// on time or on the vertex.
TEST_F(BackEnd, DeformsMoveThePositions) {
    ShaderDef def;
    def.NumDeforms = 1;
    def.Deforms[0].Deformation = DEFORM_MOVE;
    def.Deforms[0].MoveVector[2] = 10;
    def.Deforms[0].DeformationWave = WaveForm{GF_SIN, 1, 0, 0, 0};
    tess->Shader = &def;
    // The wave yields 1, which scales the move vector (0, 0, 10): each vertex rises by 10.
    ApplyDeforms(*tess, back);
    EXPECT_FLOAT_EQ(tess->Xyz[2][2], 10.0f);
    def.Deforms[0].Deformation = DEFORM_WAVE;
    def.Deforms[0].DeformationWave = WaveForm{GF_SIN, 2, 0, 0, 0};
    tess->Normal[0][0] = 1;
    // Deforms add to the positions already in the buffer. The first pass left x of vertex 0 at 0,
    // so moving it by 2 along the normal (1, 0, 0) gives 2.
    ApplyDeforms(*tess, back);
    EXPECT_FLOAT_EQ(tess->Xyz[0][0], 2.0f);
}

TEST_F(BackEnd, AFullBatchDrawsWhatItHoldsBeforeTakingMore) {
    struct Flushes {
        int count = 0;
        int vertexes = 0;
    } flushes;
    // Drops the four vertexes from SetUp, which would otherwise make the total 1204 instead of 300
    // x 4 = 1200.
    tess->NumVertexes = 0;
    tess->NumIndexes = 0;
    // The callback only counts and doesn't empty the buffer. The total below therefore holds only
    // if the code that calls Flush resets the counts afterwards; without that, vertexes would be
    // counted twice.
    tess->Flush = [](TessBuffer &t, void *context) {
        auto *f = static_cast<Flushes *>(context);
        ++f->count;
        f->vertexes += t.NumVertexes;
    };
    tess->FlushContext = &flushes;
    const float origin[3] = {0, 0, 0}, left[3] = {1, 0, 0}, up[3] = {0, 0, 1};
    const uint8_t white[4] = {255, 255, 255, 255};
    for (int i = 0; i < 300; ++i)
        AddQuadStamp(*tess, back, origin, left, up, white, 0, 0, 1, 1);
    EXPECT_EQ(flushes.count, 1);
    EXPECT_EQ(flushes.vertexes + tess->NumVertexes, 1200) << "no quad is lost";
    // The indexes after a flush start at 0 again, relative to the new batch.
    EXPECT_EQ(tess->Indexes[0], 0);
    // Corner 0 lies on the side of +left and corner 2 on the side of -up, which pins the winding
    // of the quad.
    EXPECT_FLOAT_EQ(tess->Xyz[0][0], 1.0f);
    EXPECT_FLOAT_EQ(tess->Xyz[2][2], -1.0f);
}

// Fixture for the tests that read results back from a Direct3D device. The renderer uses the base
// fixture's device, so the base SetUp has to run first.
class BackEndDevice : public MapDeviceTestBase {
protected:
    void SetUp() override {
        MapDeviceTestBase::SetUp();
        renderer.Device = device_;
        InitShaderTables(nullptr);
    }
    // Returns 0 if the query fails, so an expected 0 or FALSE can't tell a failed query from a
    // real value.
    DWORD State(D3DRENDERSTATETYPE s) {
        DWORD v = 0;
        device_->GetRenderState(s, &v);
        return v;
    }
    MapRenderer renderer;
};

TEST_F(BackEndDevice, BlendAlphaTestAndDepthStatesOfAStage) {
    ShaderStage stage;
    // Expected device states for one set of bits. The blend factors count only where blend is
    // TRUE, and the alpha function and reference only where alphaTest is TRUE; the zeros elsewhere
    // are not compared.
    struct Case {
        uint32_t bits;
        DWORD blend, src, dst, alphaTest, alphaFunc, alphaRef, zwrite, zfunc;
    } cases[] = {
        {GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO | GLS_DEPTHMASK_TRUE, TRUE, D3DBLEND_DESTCOLOR,
         D3DBLEND_ZERO, FALSE, 0, 0, TRUE, D3DCMP_LESSEQUAL},
        {GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA, TRUE, D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA, FALSE, 0, 0, FALSE, D3DCMP_LESSEQUAL},
        {GLS_ATEST_GE_80 | GLS_DEPTHMASK_TRUE, FALSE, 0, 0, TRUE, D3DCMP_GREATEREQUAL, 128, TRUE,
         D3DCMP_LESSEQUAL},
        {GLS_ATEST_GT_0 | GLS_DEPTHFUNC_EQUAL, FALSE, 0, 0, TRUE, D3DCMP_GREATER, 0, FALSE, D3DCMP_EQUAL},
        {GLS_ATEST_LT_80, FALSE, 0, 0, TRUE, D3DCMP_LESS, 128, FALSE, D3DCMP_LESSEQUAL},
    };
    // All cases run on the same device, so a state that ApplyBlendState failed to set would keep
    // the previous case's value. Depth writing alternates between the cases for that reason to
    // matter: a missing GLS_DEPTHMASK_TRUE must switch it off.
    for (const Case &c : cases) {
        stage.StateBits = c.bits;
        ApplyBlendState(device_, &renderer, stage);
        EXPECT_EQ(State(D3DRS_ALPHABLENDENABLE), c.blend) << std::hex << c.bits;
        if (c.blend) {
            EXPECT_EQ(State(D3DRS_SRCBLEND), c.src);
            EXPECT_EQ(State(D3DRS_DESTBLEND), c.dst);
        }
        EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), c.alphaTest) << std::hex << c.bits;
        if (c.alphaTest) {
            EXPECT_EQ(State(D3DRS_ALPHAFUNC), c.alphaFunc);
            EXPECT_EQ(State(D3DRS_ALPHAREF), c.alphaRef);
        }
        EXPECT_EQ(State(D3DRS_ZWRITEENABLE), c.zwrite) << std::hex << c.bits;
        EXPECT_EQ(State(D3DRS_ZFUNC), c.zfunc) << std::hex << c.bits;
        DWORD alphaOp = 0;
        device_->GetTextureStageState(0, D3DTSS_ALPHAOP, &alphaOp);
        if (c.blend) {
            EXPECT_EQ(alphaOp, static_cast<DWORD>(D3DTOP_MODULATE4X));
        }
    }
    // Without a renderer nothing changes.
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // Bits of 0 would switch depth writing off if they were applied, so the TRUE set above proves
    // that the call did nothing.
    stage.StateBits = 0;
    ApplyBlendState(device_, nullptr, stage);
    EXPECT_EQ(State(D3DRS_ZWRITEENABLE), static_cast<DWORD>(TRUE));
    // The last case of the loop left the alpha test enabled, which gives the reset something to
    // undo.
    ResetTextureStages(device_);
    EXPECT_EQ(State(D3DRS_ALPHATESTENABLE), static_cast<DWORD>(FALSE));
}

TEST_F(BackEndDevice, AnAnimatedStageBindsImageTwentyFiveModN) {
    BspWorld world;
    ConstructBspWorld(world, device_, true);
    auto file = std::make_unique<ShaderScriptFile>();
    const std::string text = "textures/test/anim\n{\n  {\n    animMap 2 a b c d e f g\n  }\n}\n";
    ParseShaderText(*file, text.data(), text.size());
    ASSERT_EQ(file->Shaders.size(), 1u);
    // The reference stays good after the file is moved into the world below: only the owning
    // pointer moves, not the shader it leads to.
    TextureBundle &bundle = file->Shaders[0]->Def.Stages[0].Bundle[0];
    ASSERT_EQ(bundle.NumImageAnimations, 7);
    IDirect3DTexture9 *textures[7] = {};
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[i], nullptr),
                  D3D_OK);
        bundle.Images[i]->Texture = textures[i];
    }
    world.ShaderScripts.Files.push_back(std::move(file));
    world.Shaders.push_back(BspShaderRecord{});
    // The record finds its parsed shader by this name, so it must match the name in the script
    // text.
    std::strcpy(world.Shaders[0].Shader, "textures/test/anim");
    IDirect3DTexture9 *bound = nullptr;
    // Speed 2.0 at time 0.5: image 25 mod 7 = 4.
    EXPECT_TRUE(BindShaderStage(&renderer, world, world.Shaders[0], 0, bound, 0.5f, true));
    EXPECT_EQ(bound, textures[4]);
    IDirect3DBaseTexture9 *stage0 = nullptr;
    // GetTexture adds a reference, which the Release below gives back.
    device_->GetTexture(0, &stage0);
    EXPECT_EQ(stage0, textures[4]);
    if (stage0)
        stage0->Release();
    // Stage 1 of the shader is not active: the stage loop ends there.
    bound = nullptr;
    EXPECT_FALSE(BindShaderStage(&renderer, world, world.Shaders[0], 1, bound, 0.5f, true));
    EXPECT_EQ(bound, nullptr);
    // The device holds a reference to a bound texture, so both stages are unbound before the
    // textures are released.
    device_->SetTexture(0, nullptr);
    device_->SetTexture(1, nullptr);
    for (int i = 0; i < 7; ++i) {
        // The image record is cleared first so that it never points at a released texture. This
        // has to come before DestroyBspWorld, because bundle lies inside a file the world owns.
        bundle.Images[i]->Texture = nullptr;
        textures[i]->Release();
    }
    DestroyBspWorld(world);
}

// Three active stages with the lightmap in the middle: the lightmap stage is still drawn, and the
// loop stops after it.
TEST_F(BackEndDevice, ALightmapStageEndsTheIteration) {
    ShaderDef def;
    for (int k = 0; k < 3; ++k) {
        def.Stages[k].Active = true;
        def.Stages[k].RgbGen = CGEN_IDENTITY;
        def.Stages[k].Bundle[0].TcGen = TCGEN_TEXTURE;
    }
    def.Stages[1].Bundle[0].IsLightmap = true;
    auto tess = std::make_unique<TessBuffer>();
    tess->Shader = &def;
    // The iteration reads the stages through these pointers, so def has to outlive the batch.
    for (int k = 0; k < MAX_SHADER_STAGES; ++k)
        tess->Stages[k] = &def.Stages[k];
    ShaderBatch batch;
    batch.Tess = tess.get();
    MapDrawStats stats;
    renderer.Stats = &stats;
    IterateStages(batch, &renderer);
    EXPECT_EQ(stats.SkyDraws, 2) << "stages 0 and 1 (the lightmap one), not 2";
    device_->SetTexture(0, nullptr);
    device_->SetTexture(1, nullptr);
}

} // namespace
