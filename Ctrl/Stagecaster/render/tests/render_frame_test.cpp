// The renderer's frame on a headless device: the shader pair and its constants, the shadow and
// volume targets, the ramp textures, the clear colours of the passes and the shadow switch.
#include "CSR_CharacterRender.h"
#include "RampTextures.h"
#include "d3dx/d3dx9.h"
#include "d3d9_testing/device_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Forwards to the renderer's pixel constant table and records the last boolean set per name.
struct RecordingTable : ID3DXConstantTable {
    // Takes the place of PixelConstants for the length of a frame, so that a test can see which
    // switches the renderer sets. The calls that set or read constants go on to the inner table,
    // so the frame is drawn as usual.
    explicit RecordingTable(ID3DXConstantTable *inner) : inner(inner) {}
    ID3DXConstantTable *inner;
    // Only the last value of a name is kept; whether it was set at all has to be asked with count.
    std::map<std::string, int> bools, ints;
    ULONG refs = 1;
    // Refuses instead of forwarding, so a caller cannot get hold of the inner table and go round
    // the recording.
    HRESULT QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    // Counts but never deletes, because the tests keep this object on the stack. The inner table's
    // own count is left alone.
    ULONG Release() override { return --refs; }
    void *GetBufferPointer() override { return inner->GetBufferPointer(); }
    DWORD GetBufferSize() override { return inner->GetBufferSize(); }
    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC *d) override { return inner->GetDesc(d); }
    HRESULT GetConstantDesc(D3DXHANDLE h, D3DXCONSTANT_DESC *d, UINT *c) override {
        return inner->GetConstantDesc(h, d, c);
    }
    UINT GetSamplerIndex(D3DXHANDLE h) override { return inner->GetSamplerIndex(h); }
    D3DXHANDLE GetConstant(D3DXHANDLE h, UINT i) override { return inner->GetConstant(h, i); }
    D3DXHANDLE GetConstantByName(D3DXHANDLE h, const char *n) override {
        return inner->GetConstantByName(h, n);
    }
    D3DXHANDLE GetConstantElement(D3DXHANDLE h, UINT i) override { return inner->GetConstantElement(h, i); }
    HRESULT SetDefaults(IDirect3DDevice9 *d) override { return inner->SetDefaults(d); }
    HRESULT SetValue(IDirect3DDevice9 *d, D3DXHANDLE h, const void *p, UINT b) override {
        return inner->SetValue(d, h, p, b);
    }
    HRESULT SetBool(IDirect3DDevice9 *d, D3DXHANDLE h, BOOL b) override {
        // A D3DXHANDLE is a const char pointer and is read here as the key's text, so the lookups
        // by name in the tests work only while the renderer's handles point to the constants'
        // names. Values set through SetBoolArray are not recorded.
        bools[h] = b;
        return inner->SetBool(d, h, b);
    }
    HRESULT SetBoolArray(IDirect3DDevice9 *d, D3DXHANDLE h, const BOOL *p, UINT c) override {
        return inner->SetBoolArray(d, h, p, c);
    }
    HRESULT SetInt(IDirect3DDevice9 *d, D3DXHANDLE h, INT n) override {
        ints[h] = n;
        return inner->SetInt(d, h, n);
    }
    HRESULT SetIntArray(IDirect3DDevice9 *d, D3DXHANDLE h, const INT *p, UINT c) override {
        return inner->SetIntArray(d, h, p, c);
    }
    HRESULT SetFloat(IDirect3DDevice9 *d, D3DXHANDLE h, FLOAT f) override { return inner->SetFloat(d, h, f); }
    HRESULT SetFloatArray(IDirect3DDevice9 *d, D3DXHANDLE h, const FLOAT *p, UINT c) override {
        return inner->SetFloatArray(d, h, p, c);
    }
    HRESULT SetVector(IDirect3DDevice9 *d, D3DXHANDLE h, const D3DXVECTOR4 *v) override {
        return inner->SetVector(d, h, v);
    }
    HRESULT SetVectorArray(IDirect3DDevice9 *d, D3DXHANDLE h, const D3DXVECTOR4 *v, UINT c) override {
        return inner->SetVectorArray(d, h, v, c);
    }
    HRESULT SetMatrix(IDirect3DDevice9 *d, D3DXHANDLE h, const D3DXMATRIX *m) override {
        return inner->SetMatrix(d, h, m);
    }
    HRESULT SetMatrixArray(IDirect3DDevice9 *d, D3DXHANDLE h, const D3DXMATRIX *m, UINT c) override {
        return inner->SetMatrixArray(d, h, m, c);
    }
    HRESULT SetMatrixTranspose(IDirect3DDevice9 *d, D3DXHANDLE h, const D3DXMATRIX *m) override {
        return inner->SetMatrixTranspose(d, h, m);
    }
};

class RenderFrame : public sc::test::DeviceTest {
protected:
    // The window size matches the back buffer, so a frame covers all the pixels that AllPixels
    // compares.
    void SetUp() override {
        DeviceTest::SetUp();
        render_.Device = device_;
        render_.WindowWidth = kWidth;
        render_.WindowHeight = kHeight;
    }
    // Bound objects, scene and shaders go while the device is still there, and the base class
    // comes last. As a member, render_ is destroyed only after TearDown, so its Device is cleared
    // here and its destructor does not meet a device the base has finished with.
    void TearDown() override {
        UnbindDeviceObjects();
        render_.ClearScene();
        render_.ReleaseShaders();
        render_.Device = nullptr;
        DeviceTest::TearDown();
    }

    // A constant's initializer as the compiled table holds it.
    template <typename T> T Default(ID3DXConstantTable *table, const char *name) {
        // The name itself serves as the handle. T has to match the type of the constant, since the
        // bytes of the default are read as a T; a constant without a default reads as zero.
        D3DXCONSTANT_DESC desc{};
        UINT count = 1;
        EXPECT_EQ(table->GetConstantDesc(name, &desc, &count), D3D_OK) << name;
        return desc.DefaultValue ? *static_cast<const T *>(desc.DefaultValue) : T{};
    }

    // Every pixel of the back buffer has the colour (alpha ignored).
    bool AllPixels(D3DCOLOR colour) {
        for (D3DCOLOR c : BackBuffer())
            if ((c & 0xFFFFFF) != (colour & 0xFFFFFF))
                return false;
        return true;
    }

    CSR_CharacterRender render_{nullptr, nullptr};
};

// Creates the shader pair, checks the handles and the defaults compiled into the pixel shader,
// then creates and releases it once more. ReleaseShaders has to clear the handles together with
// the shaders, because they are only good for the tables they were taken from.
TEST_F(RenderFrame, ShadersCompileWithTheirHandlesAndDefaults) {
    ASSERT_EQ(render_.CreateShaders(), 0)
        << std::string(render_.ShaderErrorText.begin(), render_.ShaderErrorText.end());
    EXPECT_NE(render_.VertexShader, nullptr);
    EXPECT_NE(render_.PixelShader, nullptr);
    EXPECT_NE(render_.VertexDeclaration, nullptr);
    for (const char *h :
         {render_.hWorldViewMatrix, render_.hWorldViewProjMatrix, render_.hLightDirection, render_.hFarClip,
          render_.hModulateRatio0, render_.hModulateRatio1, render_.hDrawShadow, render_.hGenerateShadow,
          render_.hGenerateVolume, render_.hAlphaBlend, render_.hbVolumeLight, render_.hScreenLightPos})
        EXPECT_NE(h, nullptr);
    ID3DXConstantTable *ps = render_.PixelConstants;
    EXPECT_EQ(Default<int>(ps, "NUM_SAMPLES"), 50);
    EXPECT_FLOAT_EQ(Default<float>(ps, "Density"), 0.6f);
    EXPECT_FLOAT_EQ(Default<float>(ps, "weight"), 0.3f);
    EXPECT_FLOAT_EQ(Default<float>(ps, "Decay"), 0.5f);
    EXPECT_FLOAT_EQ(Default<float>(ps, "Exposure"), 1.0f);
    EXPECT_EQ(Default<int>(ps, "bVolumeLight"), 0);
    // The declaration describes the 68-byte mesh vertex: position, normal, colour, five pairs.
    UINT elements = 0;
    // With no array given, GetDeclaration only reports the number of elements, and the end marker
    // counts: position, normal, colour and five pairs make 8, plus 1. The bytes add up as 12 + 12
    // + 4 + 5 * 8 = 68.
    render_.VertexDeclaration->GetDeclaration(nullptr, &elements);
    EXPECT_EQ(elements, 9u);
    // A second creation replaces the first objects.
    EXPECT_EQ(render_.CreateShaders(), 0);
    render_.ReleaseShaders();
    EXPECT_EQ(render_.PixelShader, nullptr);
    EXPECT_EQ(render_.hDrawShadow, nullptr);
}

// A missing device is not an error: CreateShaders still returns 0 and leaves the shader pointers
// null. The design size of 800 x 600 would be good for targets, so the device is the only thing
// that stops them, and the recorded width stays 0 too.
TEST_F(RenderFrame, NoShadersWithoutADevice) {
    CSR_CharacterRender bare(nullptr, nullptr);
    EXPECT_EQ(bare.CreateShaders(), 0);
    EXPECT_EQ(bare.VertexShader, nullptr);
    bare.SpaceWidth = 800;
    bare.SpaceHeight = 600;
    bare.CreateShadowTargets();
    EXPECT_EQ(bare.ShadowTexture, nullptr);
    EXPECT_EQ(bare.ShadowWidth, 0);
}

// Each side is taken down by itself to the largest power of two that fits: 800 and 600 both give
// 512, 768 gives 512, 480 gives 256, and 1 stays 1. A side that is a power of two already, such as
// 1024, is kept. The cases share one renderer, so each also replaces the targets of the one
// before.
TEST_F(RenderFrame, ShadowTargetsArePowersOfTwoOfTheDesignSize) {
    struct Case {
        int w, h, tw, th;
    } cases[] = {{800, 600, 512, 512}, {1024, 768, 1024, 512}, {640, 480, 512, 256}, {1, 1, 1, 1}};
    for (const Case &c : cases) {
        render_.SpaceWidth = c.w;
        render_.SpaceHeight = c.h;
        render_.CreateShadowTargets();
        EXPECT_EQ(render_.ShadowWidth, c.tw) << c.w;
        EXPECT_EQ(render_.ShadowHeight, c.th) << c.h;
        ASSERT_NE(render_.ShadowTexture, nullptr);
        ASSERT_NE(render_.VolumeTexture, nullptr);
        ASSERT_NE(render_.ShadowSurface, nullptr);
        ASSERT_NE(render_.ShadowDepth, nullptr);
        D3DSURFACE_DESC desc{};
        render_.ShadowTexture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, static_cast<UINT>(c.tw));
        EXPECT_EQ(desc.Height, static_cast<UINT>(c.th));
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        render_.ShadowDepth->GetDesc(&desc);
        EXPECT_EQ(desc.Width, static_cast<UINT>(c.tw)) << "each target has a depth buffer of its own size";
    }
    // A design size of 0 or a negative one makes no targets.
    render_.SpaceWidth = 0;
    render_.CreateShadowTargets();
    EXPECT_EQ(render_.ShadowTexture, nullptr);
    render_.SpaceWidth = -1;
    render_.CreateShadowTargets();
    EXPECT_EQ(render_.ShadowTexture, nullptr);
}

// Each pass clears its target before drawing: targets of the size needed already are kept, and
// a new size makes new ones.
TEST_F(RenderFrame, ShadowTargetsOfTheSizeNeededAreKept) {
    // 800 x 600 and 1000 x 700 both come down to 512 x 512, so the second keeps the targets
    // although the design size differs. 640 x 480 gives 512 x 256, and one changed side is enough
    // for new ones. That case has to stay last: once its references are released, the pointers in
    // made and depths may no longer lead to live objects.
    render_.SpaceWidth = 800;
    render_.SpaceHeight = 600;
    render_.CreateShadowTargets();
    IDirect3DTexture9 *const made[] = {render_.ShadowTexture, render_.VolumeTexture};
    IDirect3DSurface9 *const depths[] = {render_.ShadowDepth, render_.VolumeDepth};
    ASSERT_NE(made[0], nullptr);
    ASSERT_NE(depths[1], nullptr);
    struct Case {
        int w, h;
        bool kept;
    } cases[] = {{800, 600, true}, {1000, 700, true}, {640, 480, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        // The first targets are held, so that a new one cannot take an old one's address.
        for (IUnknown *held : {static_cast<IUnknown *>(made[0]), static_cast<IUnknown *>(made[1]),
                               static_cast<IUnknown *>(depths[0]), static_cast<IUnknown *>(depths[1])})
            held->AddRef();
        render_.SpaceWidth = c.w;
        render_.SpaceHeight = c.h;
        render_.CreateShadowTargets();
        EXPECT_EQ(render_.ShadowTexture == made[0], c.kept);
        EXPECT_EQ(render_.VolumeTexture == made[1], c.kept);
        EXPECT_EQ(render_.ShadowDepth == depths[0] && render_.VolumeDepth == depths[1], c.kept);
        ASSERT_NE(render_.ShadowSurface, nullptr);
        ASSERT_NE(render_.VolumeSurface, nullptr);
        D3DSURFACE_DESC desc{};
        render_.VolumeTexture->GetLevelDesc(0, &desc);
        // The height is the side that tells the two sizes apart, since the width is 512 in every
        // case.
        EXPECT_EQ(desc.Height, c.kept ? 512u : 256u);
        for (IUnknown *held : {static_cast<IUnknown *>(made[0]), static_cast<IUnknown *>(made[1]),
                               static_cast<IUnknown *>(depths[0]), static_cast<IUnknown *>(depths[1])})
            held->Release();
    }
}

// Targets only sized are made by the first play-mode frame with items, which draws its shadow
// pass into them; frames outside play mode or without items make none, and a new size drops the
// targets made for the old one until the next such frame.
TEST_F(RenderFrame, SizedShadowTargetsAreMadeByTheFirstFrameThatDrawsTheExtraPasses) {
    // Goes through the conditions one at a time: play mode without items, then an item outside
    // play mode, then both together. Method and clock are set beforehand so that shadows are
    // wanted from the start, with a clock of 1 second at 50 milliseconds a tick being well past
    // the first tick.
    ASSERT_EQ(render_.CreateShaders(), 0);
    render_.SpaceWidth = 800;
    render_.SpaceHeight = 600;
    // Only the numbers are worked out here, 800 to 512; the texture stays null until a frame needs
    // it.
    render_.SizeShadowTargets();
    EXPECT_EQ(render_.ShadowWidth, 512);
    EXPECT_EQ(render_.ShadowTexture, nullptr);
    render_.ShadowMethod = 0;
    render_.TickLength = 50;
    render_.PlayClock = 1.0f;
    render_.RenderFrame(true, -1, 1);
    EXPECT_EQ(render_.ShadowTexture, nullptr) << "no items, no extra passes";
    auto *item = new CSR_RenderItem;
    item->Kind = L"Object";
    render_.Items.Add(item);
    render_.RenderFrame(false, -1, 1);
    EXPECT_EQ(render_.ShadowTexture, nullptr) << "outside play mode";
    RecordingTable table(render_.PixelConstants);
    ID3DXConstantTable *real = render_.PixelConstants;
    // The table is swapped in for this one frame and the real one put back before any assertion
    // can leave the test. Otherwise TearDown would have ReleaseShaders release an object on this
    // stack and lose the real table.
    render_.PixelConstants = &table;
    render_.RenderFrame(true, -1, 1);
    render_.PixelConstants = real;
    ASSERT_NE(render_.ShadowTexture, nullptr);
    ASSERT_NE(render_.VolumeSurface, nullptr);
    ASSERT_NE(render_.ShadowDepth, nullptr);
    // The presence of the name is asked for and not its value, because the switch is off again by
    // the end of the frame.
    EXPECT_EQ(table.bools.count("GenerateShadow"), 1u) << "the first frame draws the shadow pass";
    EXPECT_EQ(table.bools["DrawShadow"], 1);
    D3DSURFACE_DESC desc{};
    render_.ShadowTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 512u);
    // The same size keeps them; another drops them until a frame needs them again.
    IDirect3DTexture9 *const made = render_.ShadowTexture;
    render_.SizeShadowTargets();
    EXPECT_EQ(render_.ShadowTexture, made);
    render_.SpaceWidth = 640;
    render_.SpaceHeight = 480;
    // 640 x 480 gives 512 x 256: the width is unchanged, yet the old targets are dropped at once,
    // while the new height is already recorded for the next frame that makes them.
    render_.SizeShadowTargets();
    EXPECT_EQ(render_.ShadowTexture, nullptr);
    EXPECT_EQ(render_.ShadowHeight, 256);
    render_.RenderFrame(true, -1, 1);
    ASSERT_NE(render_.ShadowTexture, nullptr);
    render_.ShadowTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Height, 256u);
}

// The soft ramp is drawn in straight lines between samples and rounded: at x = 8, halfway from (8,
// 9, 8) at 0 to (20, 20, 20) at 16, red is 14 and green 14.5, which becomes 15. It is level from
// 240 on. The band has hard edges instead, so both sides of each are listed: black up to 47, grey
// from 48 to 96, white from 97.
TEST(RampTables, ColoursOfTheThreeRamps) {
    int w = 0, h = 0;
    RampSize(RAMP_SOFT, w, h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 4);
    RampSize(RAMP_BAND, w, h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 8);
    struct Case {
        int resource, x, r, g, b;
    } cases[] = {
        {RAMP_FLAT, 0, 247, 247, 249},   {RAMP_FLAT, 255, 247, 247, 249}, {RAMP_SOFT, 0, 8, 9, 8},
        {RAMP_SOFT, 16, 20, 20, 20},     {RAMP_SOFT, 8, 14, 15, 14},      {RAMP_SOFT, 128, 146, 145, 145},
        {RAMP_SOFT, 144, 165, 164, 165}, {RAMP_SOFT, 232, 249, 249, 249}, {RAMP_SOFT, 240, 253, 253, 252},
        {RAMP_SOFT, 255, 253, 253, 252}, {RAMP_BAND, 0, 0, 0, 0},         {RAMP_BAND, 47, 0, 0, 0},
        {RAMP_BAND, 48, 128, 128, 128},  {RAMP_BAND, 96, 128, 128, 128},  {RAMP_BAND, 97, 255, 255, 255},
        {RAMP_BAND, 127, 255, 255, 255}};
    for (const Case &c : cases) {
        RampTexel t = RampColour(c.resource, c.x);
        EXPECT_EQ(t.r, c.r) << c.resource << " " << c.x;
        EXPECT_EQ(t.g, c.g) << c.resource << " " << c.x;
        EXPECT_EQ(t.b, c.b) << c.resource << " " << c.x;
    }
    // The soft ramp never falls between its samples.
    for (int x = 1; x < 256; ++x)
        EXPECT_GE(RampColour(RAMP_SOFT, x).r, RampColour(RAMP_SOFT, x - 1).r) << x;
    // A number that belongs to no ramp gives an empty bitmap.
    EXPECT_TRUE(RampBitmap(999).empty());
}

// Compares each texel of the top level with RampColour. The colour depends on x alone, so the rows
// of a ramp must all be alike. Black turns into 0, transparent, and other colours are opaque: the
// band's first texel is 0x00000000 and its grey 128 is 0xFF808080.
TEST_F(RenderFrame, RampTexturesKeepTheirTexelsAndMakeBlackTransparent) {
    for (int resource : {RAMP_FLAT, RAMP_SOFT, RAMP_BAND}) {
        IDirect3DTexture9 *t = CreateRampTexture(device_, resource);
        ASSERT_NE(t, nullptr) << resource;
        int w = 0, h = 0;
        RampSize(resource, w, h);
        D3DSURFACE_DESC desc{};
        t->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, static_cast<UINT>(w));
        EXPECT_EQ(desc.Height, static_cast<UINT>(h));
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Pitch is the length of a row in bytes and may be more than the width needs, so
                // rows are stepped by Pitch / 4 texels and not by w.
                const D3DCOLOR c = static_cast<const D3DCOLOR *>(lr.pBits)[y * (lr.Pitch / 4) + x];
                const RampTexel e = RampColour(resource, x);
                const bool black = e.r == 0 && e.g == 0 && e.b == 0;
                const D3DCOLOR expected = black ? 0u
                                                : 0xFF000000u | static_cast<D3DCOLOR>(e.r) << 16 |
                                                      static_cast<D3DCOLOR>(e.g) << 8 | e.b;
                ASSERT_EQ(c, expected) << resource << " at " << x << "," << y;
            }
        t->UnlockRect(0);
        // The texture came with a reference that is the test's to release, for each ramp in turn.
        t->Release();
    }
}

// The scene is empty, so the clear colour is the whole picture. The frames go grey, black, grey:
// each differs from the one before it, so a frame that failed to clear would still show the
// previous colour.
TEST_F(RenderFrame, ClearColoursOfThePasses) {
    ASSERT_EQ(render_.CreateShaders(), 0);
    render_.ClearColour = 0;
    render_.RenderFrame(false, -1, 1);
    EXPECT_TRUE(AllPixels(0x00B4B4B4)) << "edit mode clears grey";
    render_.RenderFrame(true, -1, 1);
    EXPECT_TRUE(AllPixels(0)) << "play mode clears to the clear colour";
    render_.RenderFrame(false, -1, 0);
    EXPECT_TRUE(AllPixels(0x00B4B4B4)) << "drawScene 0 still clears";
    EXPECT_EQ(render_.InShadowPass, 0);
    // Before the shaders exist nothing is drawn at all.
    render_.ReleaseShaders();
    // No pass in this test clears to this colour, so finding it everywhere afterwards shows that
    // RenderFrame left the back buffer alone.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00123456, 1.0f, 0);
    render_.RenderFrame(false, -1, 1);
    EXPECT_TRUE(AllPixels(0x00123456));
}

// Shadows need three things at once: play mode, a method of 0 or more, and at least one whole tick
// on the play clock. The clock is in seconds and the tick in milliseconds, so 0.03 is 30 / 50 = 0
// ticks, 0.06 is 1 and 0.5 is 10. The last two cases each take away one condition while the clock
// is far enough on.
TEST_F(RenderFrame, ShadowsStartAfterTheFirstTickOfPlay) {
    ASSERT_EQ(render_.CreateShaders(), 0);
    render_.SpaceWidth = 64;
    render_.SpaceHeight = 64;
    // The targets are made beforehand, so that the cases differ only in method, clock and mode.
    render_.CreateShadowTargets();
    render_.TickLength = 50;
    // One item, so that play mode draws the extra passes.
    auto *item = new CSR_RenderItem;
    item->Kind = L"Object";
    render_.Items.Add(item);
    RecordingTable table(render_.PixelConstants);
    ID3DXConstantTable *real = render_.PixelConstants;
    render_.PixelConstants = &table;
    struct Case {
        int method;
        float clock;
        bool play;
        int drawShadow;
        uint32_t ticks;
    } cases[] = {{0, 0.03f, true, 0, 0},
                 {0, 0.06f, true, 1, 1},
                 {1, 0.5f, true, 1, 10},
                 {-1, 0.5f, true, 0, 10},
                 {0, 0.5f, false, 0, 10}};
    for (const Case &c : cases) {
        render_.ShadowMethod = static_cast<int16_t>(c.method);
        render_.PlayClock = c.clock;
        // Emptied for each case, so that a value recorded in the frame before cannot pass for one
        // of this frame.
        table.bools.clear();
        render_.RenderFrame(c.play, -1, 1);
        EXPECT_EQ(render_.PlayTickCount(), c.ticks) << c.clock;
        EXPECT_EQ(table.bools["DrawShadow"], c.drawShadow) << c.method << " at " << c.clock;
        EXPECT_EQ(table.bools["GenerateShadow"], 0) << "the switch is off after the frame";
        if (c.play && c.method >= 0) {
            EXPECT_EQ(table.bools.count("GenerateShadow"), 1u);
        }
        EXPECT_EQ(render_.InShadowPass, 0);
    }
    // Without a shadow target the extra passes are skipped and shadows stay off.
    render_.ShadowMethod = 0;
    // Method and clock would now allow shadows, as in the second case, so only the released
    // targets can keep DrawShadow at 0.
    render_.PlayClock = 1.0f;
    render_.ReleaseTargets();
    table.bools.clear();
    render_.RenderFrame(true, -1, 1);
    EXPECT_EQ(table.bools["DrawShadow"], 0);
    // The real table goes back before TearDown releases the shaders, since the recording one ends
    // with this function.
    render_.PixelConstants = real;
    // The main pass leaves the main camera on the device.
    D3DXMATRIX view;
    device_->GetTransform(D3DTS_VIEW, &view);
    // The bytes are compared, without any tolerance, so the device has to hold the very matrix the
    // renderer keeps in ViewMatrix.
    EXPECT_EQ(0, std::memcmp(&view, &render_.ViewMatrix, sizeof(view)));
}

} // namespace
