/*
 * Drives a Direct3D 9 device on a small off-screen back buffer and checks what it draws by reading
 * pixels back and comparing them with colours worked out by hand. A typical test sets states and
 * resources on the fixture's device, draws a quad or triangle, and reads one pixel or the whole
 * picture; the parameterised suites run one body over a table of cases. States carry over from
 * step to step inside a test, so the order of table rows often matters. Resources are unbound
 * before the final release where the reference count is checked. The presentation tests also touch
 * state outside the device, the frames kept per window and the window size query, and put it back
 * at their end.
 */
#include "d3d9_testing/device_fixture.h"

#include "base/frame.h"
#include "internal.h"

#include <algorithm>
#include <array>
#include <cstring>

using sc::test::ColorVertex;
using sc::test::DeviceTest;
using sc::test::kColorFvf;
using sc::test::Near;
using sc::test::ScreenVertex;

namespace {

// The field order has to match D3DFVF_XYZ | D3DFVF_NORMAL, position first and then the normal,
// because the draws pass this struct as raw memory with sizeof(LitVertex) as the stride.
struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};

// Every pixel of the back buffer with its position when it differs from the expected colour.
testing::AssertionResult AllNear(const std::vector<D3DCOLOR> &px, D3DCOLOR expected, int tolerance) {
    // Stops at the first pixel out of tolerance, so a failure names one pixel and not all of them.
    // The index counts row by row: in a picture 64 wide, pixel 130 is x 2, y 2. It is printed
    // before std::hex takes effect and so stays decimal. An empty vector passes.
    for (size_t i = 0; i < px.size(); ++i)
        if (!Near(px[i], expected, tolerance))
            return testing::AssertionFailure()
                   << "pixel " << i << " is 0x" << std::hex << px[i] << ", expected 0x" << expected;
    return testing::AssertionSuccess();
}

} // namespace

TEST_F(DeviceTest, ClearFillsTheViewportAndRectangles) {
    // With no rectangles the clear covers the whole viewport, which is still the full back buffer
    // here. This gives the known background that the partial clear below is compared with.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
    EXPECT_TRUE(AllNear(BackBuffer(), 0xFF102030, 0));

    // Only the part of a rectangle inside the viewport is cleared.
    D3DVIEWPORT9 vp{0, 0, 32, 64, 0, 1};
    // The viewport is now the left half, x 0 to 31 over the full height. It limits later clears as
    // well as draws.
    ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
    // D3DRECT holds x1, y1, x2, y2 with the right and bottom edges left out. Cut by the viewport,
    // 16..48 by 8..24 becomes x 16 to 31 and y 8 to 23. The checks take the first and last pixel
    // inside, then (32, 10) inside the rectangle but outside the viewport, and one pixel just
    // below and one just left of the rectangle.
    D3DRECT r{16, 8, 48, 24};
    ASSERT_EQ(device_->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(16, 8), 0xFFFF0000u);
    EXPECT_EQ(Pixel(31, 23), 0xFFFF0000u);
    EXPECT_EQ(Pixel(32, 10), 0xFF102030u);
    EXPECT_EQ(Pixel(16, 24), 0xFF102030u);
    EXPECT_EQ(Pixel(15, 8), 0xFF102030u);
}

// Follows a presented picture to the store of last frames, which is looked up by window. The frame
// must have the back buffer's size and its top row first, and an override window given to Present
// must receive the frame under its own handle.
TEST_F(DeviceTest, PresentHandsTheFrameToTheHostForItsWindow) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    D3DRECT r{0, 0, 1, 1};
    device_->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0); // marks the top-left corner
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    sc::FrameImage f;
    ASSERT_TRUE(sc::GetLastFrame(Window(), f));
    ASSERT_EQ(f.width, 64);
    ASSERT_EQ(f.height, 64);
    // Index 0 is the marked corner, 1 its right neighbour and 64 the first pixel of the second
    // row. A picture handed over upside down would have the red mark in its last row and fail on
    // the first check.
    EXPECT_EQ(f.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(f.pixels[1], 0xFF00FF00u);
    EXPECT_EQ(f.pixels[64], 0xFF00FF00u);
    // The address of a local stands in as a window handle, since the frame store only needs a
    // distinct key here. The frames under it are forgotten below, before the local goes out of
    // scope, so that no entry is left for an address that may be used again.
    int other = 0;
    ASSERT_EQ(device_->Present(nullptr, nullptr, reinterpret_cast<HWND>(&other), nullptr), D3D_OK);
    EXPECT_TRUE(sc::GetLastFrame(&other, f));
    sc::ForgetFrames(&other);
    sc::ForgetFrames(Window());
}

TEST_F(DeviceTest, UntexturedTriangleIsLitByLightZeroWithGlobalAmbient) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    // The global ambient 0x80 is 128/255, about 0.502. Times the material's blue ambient of 0.5
    // that is 0.251, or 64 of 255, which is the 0x40 both lit checks expect in blue.
    device_->SetRenderState(D3DRS_AMBIENT, 0x80808080);
    D3DMATERIAL9 m{};
    m.Diffuse = {0.5f, 0.0f, 0.0f, 1.0f};
    m.Ambient = {0.0f, 0.0f, 0.5f, 1.0f};
    device_->SetMaterial(&m);
    // The zeroed light has no ambient or specular part of its own, so only its diffuse term and
    // the global ambient reach the result. The light is directional, so its zero position and
    // range play no part.
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    l.Direction = {0, 0, 1}; // shining away from the viewer onto the triangle's front
    device_->SetLight(0, &l);
    device_->LightEnable(0, TRUE);
    device_->SetTexture(0, nullptr);
    // Facing the viewer (normal toward -z), clockwise on screen.
    LitVertex tri[3] = {{-1, -1, 0.5f, 0, 0, -1}, {-1, 3, 0.5f, 0, 0, -1}, {3, -1, 0.5f, 0, 0, -1}};
    // The triangle reaches from -1 to 3 on both axes, twice the extent of clip space, so it covers
    // the whole target and any pixel can be read. Its winding matters too: culling is left at its
    // default, which removes counter-clockwise triangles.
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(LitVertex)), D3D_OK);
    device_->EndScene();
    // diffuse 0.5 x N.L 1 in red; ambient material 0.5 x global ambient 0.5 in blue.
    EXPECT_TRUE(Near(Pixel(32, 32), 0xFF800040, 3)) << std::hex << Pixel(32, 32);

    // Turned away from the light only the ambient part remains.
    l.Direction = {0, 0, -1};
    // The term N.L uses the direction towards the light, now (0, 0, 1), against the normal (0, 0,
    // -1). That gives -1, which is clamped to 0, so red drops out and does not go negative.
    device_->SetLight(0, &l);
    // This draw and the next lie at the same depth 0.5 as the pixels already there, and the
    // default LESSEQUAL test lets them through without another clear. They are also issued after
    // EndScene, and the pixel checks rely on them drawing all the same.
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(LitVertex));
    EXPECT_TRUE(Near(Pixel(32, 32), 0xFF000040, 3)) << std::hex << Pixel(32, 32);

    // Without lighting the (absent) vertex colour reads white.
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(LitVertex));
    EXPECT_EQ(Pixel(32, 32), 0xFFFFFFFFu);
}

// Lighting is on by default and the material is left at its initial zeros, so a lit result can
// only get its colour from the vertices. Turning COLORVERTEX off then exposes the zero material as
// black.
TEST_F(DeviceTest, VertexColourIsTheDiffuseMaterialSourceByDefault) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // Without global ambient the lit colour is the diffuse term alone: light 1 x N.L 1 x the
    // vertex green.
    device_->SetRenderState(D3DRS_AMBIENT, 0);
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    l.Direction = {0, 0, 1};
    device_->SetLight(0, &l);
    device_->LightEnable(0, TRUE);
    // Position, normal and colour in the order of the vertex format set below. The stride of the
    // draws is sizeof(V), so a field added here without changing the format would only be skipped
    // over.
    struct V {
        float x, y, z, nx, ny, nz;
        D3DCOLOR c;
    } tri[3] = {{-1, -1, 0.5f, 0, 0, -1, 0xFF00FF00},
                {-1, 3, 0.5f, 0, 0, -1, 0xFF00FF00},
                {3, -1, 0.5f, 0, 0, -1, 0xFF00FF00}};
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V));
    EXPECT_TRUE(Near(Pixel(20, 20), 0xFF00FF00, 2)) << std::hex << Pixel(20, 20);
    device_->SetRenderState(D3DRS_COLORVERTEX, FALSE); // material diffuse (zero) instead
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V));
    EXPECT_TRUE(Near(Pixel(20, 20), 0xFF000000, 2)) << std::hex << Pixel(20, 20);
}

// One row of the table for texture stage 0: the operation and its two arguments, the three colours
// they can select from, and the colour the quad must show.
struct StageCase {
    const char *name;
    DWORD colorOp, colorArg1, colorArg2;
    // These are ARGB values. The texel fills a one-colour texture, the diffuse colour goes into
    // the quad's vertices and tfactor into D3DRS_TEXTUREFACTOR. Rows that do not select the factor
    // leave it at 0.
    D3DCOLOR texel, diffuse, tfactor, expected;
};

// Joins the device fixture with the parameter interface, so that each row of the table runs as a
// test of its own with a newly set up fixture.
class StageOps : public DeviceTest, public testing::WithParamInterface<StageCase> {};

// Puts one row's values into stage 0 and draws a quad over the target. The tolerance of 3 per
// check leaves room for rounding of the 8-bit products, for example 0x80 x 0x80 / 255 = 64.25,
// expected as 0x40.
TEST_P(StageOps, ComputeTheStageColour) {
    const StageCase &c = GetParam();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    IDirect3DTexture9 *tex = SolidTexture(c.texel);
    device_->SetTexture(0, tex);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, c.tfactor);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
    DrawScreenQuad(c.diffuse);
    EXPECT_TRUE(Near(Pixel(10, 10), c.expected, 3)) << c.name << ": 0x" << std::hex << Pixel(10, 10);
    // The texture is unbound first, so that the stage no longer refers to it when the test gives
    // up its own reference.
    device_->SetTexture(0, nullptr);
    tex->Release();
}

// Worked per channel, "modulate 4x" is 0x80 x 0x80 x 4 / 255 = 257, which saturates to 0xFF in
// red, and 0x80 x 0x40 x 4 / 255 = 128.5, near 0x80, in green. "Add" gives 0xC0 + 0x80 = 0x140,
// clamped to 0xFF, and 0x40 + 0x40 = 0x80. "Complement" is 255 minus the texel, so 0x00FF80 turns
// into 0xFF007F.
INSTANTIATE_TEST_SUITE_P(
    Stage, StageOps,
    testing::Values(StageCase{"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFF8040,
                              0xFF808080, 0, 0xFF804020},
                    StageCase{"select texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF336699,
                              0xFF808080, 0, 0xFF336699},
                    StageCase{"select diffuse", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF336699,
                              0xFF102030, 0, 0xFF102030},
                    StageCase{"modulate 4x saturates", D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE,
                              0xFF808040, 0xFF8040FF, 0, 0xFFFF80FF},
                    StageCase{"modulate 2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFF808080,
                              0xFF402010, 0, 0xFF402010},
                    StageCase{"add saturates", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFC04010,
                              0xFF804020, 0, 0xFFFF8030},
                    StageCase{"texture factor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0xFFFFFFFF,
                              0xFFFFFFFF, 0xFF123456, 0xFF123456},
                    StageCase{"complement", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT,
                              D3DTA_DIFFUSE, 0xFF00FF80, 0xFF000000, 0, 0xFFFF007F}),
    [](const testing::TestParamInfo<StageCase> &i) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, and the
        // names must differ within the suite. "modulate 2x" becomes modulate_2x. The cast is
        // needed because isalnum is undefined for negative char values.
        std::string n = i.param.name;
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// Follows the cascade from stage 0 to stage 1. With no texture bound, the default modulate of
// stage 0 must leave the diffuse colour as it is; a zero texel would make the quad black.
TEST_F(DeviceTest, UnboundStageReadsWhiteAndDisabledStagesEndTheCascade) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetTexture(0, nullptr);
    DrawScreenQuad(0xFF406080); // default stage 0: texture (white) x diffuse
    EXPECT_TRUE(Near(Pixel(5, 5), 0xFF406080, 2)) << std::hex << Pixel(5, 5);

    // Stage 1 adds the texture factor; a disabled stage 1 stops before it.
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF202020);
    // D3DTA_CURRENT is the result of stage 0, so stage 1 computes 0x40 + 0x20 = 0x60, 0x60 + 0x20
    // = 0x80 and 0x80 + 0x20 = 0xA0. That is the 0x6080A0 expected below.
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    DrawScreenQuad(0xFF406080);
    EXPECT_TRUE(Near(Pixel(5, 5), 0xFF6080A0, 2)) << std::hex << Pixel(5, 5);
    // Only the operation changes; the arguments of stage 1 and the texture factor stay set. The
    // result must fall back to the colour of stage 0, which shows that the operation alone decides
    // whether a stage takes part.
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    DrawScreenQuad(0xFF406080);
    EXPECT_TRUE(Near(Pixel(5, 5), 0xFF406080, 2)) << std::hex << Pixel(5, 5);
}

TEST_F(DeviceTest, BlendingAddsOrMixesWithTheTarget) {
    // The background is the destination of the first blend. With both factors ONE the sums are
    // 0x20 + 0x40 = 0x60, 0x40 + 0x20 = 0x60 and 0x60 + 0x10 = 0x70.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    DrawScreenQuad(0xFF402010);
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFF606070, 2)) << std::hex << Pixel(8, 8);
    DrawScreenQuad(0xFFC0C0C0); // saturates
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFFFFFFFF, 2)) << std::hex << Pixel(8, 8);

    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The default alpha operation selects the texture's alpha, and an unbound texture reads as
    // opaque white, so the quad would cover the blue completely. Modulating with the diffuse
    // colour brings the vertex alpha 0x40 into the blend.
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE); // white texture x diffuse alpha
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    DrawScreenQuad(0x40FF0000); // a quarter of red over blue
    // The source weight is 0x40/255, about 0.251, giving 0x40 in red; the blue background keeps
    // 0.749 x 255 = 191, which is 0xBF.
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFF4000BF, 3)) << std::hex << Pixel(8, 8);

    // Unset factors (0) behave as the defaults ONE / ZERO.
    device_->SetRenderState(D3DRS_SRCBLEND, 0);
    device_->SetRenderState(D3DRS_DESTBLEND, 0);
    // Blending is still enabled and the source alpha is still 0x40, yet the quad must replace the
    // mixed colour completely. Were 0 taken as the factor ZERO for the source, the result would
    // lose its red.
    DrawScreenQuad(0x40FF0000);
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFFFF0000, 2)) << std::hex << Pixel(8, 8);
}

// Counts linked programs around draws to see when a state change costs a new one. The counter
// comes from the device and only its growth is compared, so programs linked earlier do not disturb
// the check.
TEST_F(DeviceTest, StatesSeenBeforeReuseTheirProgram) {
    const auto ModulateQuad = [this](DWORD op) {
        device_->SetTextureStageState(0, D3DTSS_COLOROP, op);
        DrawScreenQuad(0xFF406080);
    };
    ModulateQuad(D3DTOP_MODULATE);
    const uint64_t first = sc::ProgramsLinked(device_);
    EXPECT_GE(first, 1u);
    // Another colour operation needs exactly one more program. The pixel check after it makes sure
    // the new program also draws: argument 2 at stage 0 is by default the current colour, which
    // there is the diffuse one.
    ModulateQuad(D3DTOP_SELECTARG2);
    const uint64_t second = sc::ProgramsLinked(device_);
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFF406080, 2)) << std::hex << Pixel(8, 8);
    // Going back and forth between states seen before makes no program.
    for (int i = 0; i < 4; ++i) {
        // Both operations have been drawn by now. Eight more draws switch program each time, and
        // the counter must not move.
        ModulateQuad(D3DTOP_MODULATE);
        ModulateQuad(D3DTOP_SELECTARG2);
    }
    EXPECT_EQ(sc::ProgramsLinked(device_), second);
    EXPECT_EQ(sc::ProgramsLinked(nullptr), 0u);
}

// A program drawn again takes the values in force for its draw, whatever another program was given
// in between and whichever values it held before.
TEST_F(DeviceTest, AProgramDrawnAgainTakesTheValuesOfItsDraw) {
    // The factor changes both while its program is in use and while the other one is. In step 2 it
    // is set for a draw that does not read it, and step 3 must still show 0x806040; step 4 goes
    // back to the first value, which the program held two of its draws earlier.
    struct Step {
        DWORD op;     // stage 0: the texture factor, or the diffuse colour (another program)
        DWORD factor; // the texture factor in force
        D3DCOLOR expected;
    } steps[] = {
        {D3DTA_TFACTOR, 0xFF204060, 0xFF204060}, {D3DTA_DIFFUSE, 0xFF806040, 0xFF102030},
        {D3DTA_TFACTOR, 0xFF806040, 0xFF806040}, {D3DTA_TFACTOR, 0xFF204060, 0xFF204060},
        {D3DTA_DIFFUSE, 0xFF204060, 0xFF102030}, {D3DTA_TFACTOR, 0xFF204060, 0xFF204060},
    };
    // The operation stays SELECTARG1 throughout; the field called op goes into COLORARG1 and
    // decides which value is selected. The quad's diffuse colour is 0x102030 in each step, so a
    // diffuse step shows that colour whatever the factor is.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    for (const Step &step : steps) {
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, step.op);
        device_->SetRenderState(D3DRS_TEXTUREFACTOR, step.factor);
        DrawScreenQuad(0xFF102030);
        EXPECT_TRUE(Near(Pixel(8, 8), step.expected, 2))
            << std::hex << step.op << " " << step.factor << ": " << Pixel(8, 8);
    }
}

// Draws going back and forth between stage 0 alpha operations write each its own alpha, the
// operations that share a program (disable and the modulates) as well as another in between;
// texture alpha 0xC0, diffuse alpha 0x40. Sharing makes no program after the first of each.
TEST_F(DeviceTest, EachDrawWritesTheAlphaOfItsStageZeroAlphaOperation) {
    IDirect3DTexture9 *rt = nullptr;
    IDirect3DSurface9 *target = nullptr, *backBuffer = nullptr;
    // The results are checked by their alpha, so the draws go to a texture whose alpha can be read
    // back. The call hands over three references, the texture, its surface and the previous back
    // buffer, and they are released at the end.
    ASSERT_TRUE(DrawIntoTexture(16, rt, target, backBuffer));
    // The loop clears only the colour, so the depth test is switched off to keep depths from
    // having any say in the result.
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    IDirect3DTexture9 *tex = SolidTexture(0xC0FF8040);
    device_->SetTexture(0, tex);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    struct Step {
        DWORD alphaOp;
        int alpha;
    };
    // With texture alpha 192 and diffuse alpha 64, modulate gives 192 x 64 / 255 = 48 (0x30), the
    // 2x form 96 (0x60) and the 4x form 193 (0xC1). Adding gives 256, clamped to 0xFF. A disabled
    // operation passes the diffuse 0x40 on. The order alternates between operations that share a
    // program, so a value left over from the previous draw would show.
    const Step steps[] = {{D3DTOP_DISABLE, 0x40},    {D3DTOP_MODULATE4X, 0xC1}, {D3DTOP_DISABLE, 0x40},
                          {D3DTOP_MODULATE, 0x30},   {D3DTOP_MODULATE2X, 0x60}, {D3DTOP_ADD, 0xFF},
                          {D3DTOP_MODULATE4X, 0xC1}, {D3DTOP_ADD, 0xFF},        {D3DTOP_DISABLE, 0x40},
                          {D3DTOP_MODULATE, 0x30},   {D3DTOP_MODULATE4X, 0xC1}, {D3DTOP_MODULATE2X, 0x60}};
    // With the texture in the colour the four share a program (and add takes one more); with the
    // diffuse colour alone the disabled alpha samples no texture and keeps a program of its own.
    struct Colour {
        DWORD op;
        D3DCOLOR rgb;
        uint64_t programs;
    };
    // The low 24 bits are the colour expected beside each alpha: the texel 0xFF8040 times the
    // diffuse 0x808080 for modulate, and the diffuse colour alone for SELECTARG2. The last number
    // is how many new programs the twelve steps may link.
    for (const Colour &c : {Colour{D3DTOP_MODULATE, 0x804020, 2}, Colour{D3DTOP_SELECTARG2, 0x808080, 3}}) {
        device_->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        // Taken after the colour operation is set and before the first draw with it, so the
        // difference at the end of the steps counts just the programs of this colour operation.
        const uint64_t programs = sc::ProgramsLinked(device_);
        for (const Step &step : steps) {
            device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            device_->SetTextureStageState(0, D3DTSS_ALPHAOP, step.alphaOp);
            DrawScreenQuad(0x40808080, 0, 0, 16, 16);
            // The target is 16 pixels wide, so this index is the pixel at (8, 8), in the middle of
            // the quad. In the comparison below the shift binds before the OR: alpha 0x40 with
            // 0x804020 gives 0x40804020.
            const D3DCOLOR got = SurfacePixels(target, false)[8 * 16 + 8];
            EXPECT_TRUE(Near(got, static_cast<D3DCOLOR>(step.alpha) << 24 | c.rgb, 1))
                << "colour op " << c.op << ", alpha op " << step.alphaOp << ": 0x" << std::hex << got;
        }
        EXPECT_EQ(sc::ProgramsLinked(device_) - programs, c.programs) << "colour op " << c.op;
    }
    // The back buffer returns as the target before the texture's surface is released, and the
    // sampled texture is unbound before its own release.
    device_->SetRenderTarget(0, backBuffer);
    device_->SetTexture(0, nullptr);
    tex->Release();
    target->Release();
    backBuffer->Release();
    rt->Release();
}

TEST_F(DeviceTest, AlphaTestDiscardsPixelsAgainstTheReference) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // The alpha test looks at the alpha that leaves the texture stages. By default that is the
    // texture's, which is 0xFF when none is bound, so stage 0 is told to pass the diffuse alpha
    // through.
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    DrawScreenQuad(0x7FFF0000); // below the reference
    EXPECT_EQ(Pixel(3, 3), 0xFF000000u);
    DrawScreenQuad(0x80FF0000); // equal passes
    EXPECT_EQ(Pixel(3, 3), 0xFFFF0000u);

    // Every comparison against a reference of 0x80, for alphas below, at and above it.
    struct Case {
        DWORD func;
        bool below, equal, above;
    } cases[] = {{D3DCMP_NEVER, false, false, false},      {D3DCMP_LESS, true, false, false},
                 {D3DCMP_EQUAL, false, true, false},       {D3DCMP_LESSEQUAL, true, true, false},
                 {D3DCMP_GREATER, false, false, true},     {D3DCMP_NOTEQUAL, true, false, true},
                 {D3DCMP_GREATEREQUAL, false, true, true}, {D3DCMP_ALWAYS, true, true, true}};
    for (const Case &c : cases) {
        device_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        const std::pair<D3DCOLOR, bool> draws[] = {
            {0x7F00FF00, c.below}, {0x8000FF00, c.equal}, {0x8100FF00, c.above}};
        for (const auto &d : draws) {
            // Only the colour is cleared. The quads all use the same default depth, which the
            // default LESSEQUAL test accepts again, so whether the green appears depends on the
            // alpha test alone.
            device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            DrawScreenQuad(d.first);
            EXPECT_EQ(Pixel(3, 3), d.second ? 0xFF00FF00u : 0xFF000000u)
                << "function " << c.func << ", alpha 0x" << std::hex << (d.first >> 24);
        }
    }
    // Turned off, the test passes everything whatever the function.
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_NEVER);
    // The function is left at NEVER while the test is switched off, and the quad has alpha 0, so
    // it appears only if the function is ignored altogether. Blending is not enabled, so the zero
    // alpha does not make it invisible.
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    DrawScreenQuad(0x0000FF00);
    EXPECT_EQ(Pixel(3, 3), 0xFF00FF00u);
}

// Follows the depth buffer through one test. Red leaves 0.3, green at 0.6 fails against it, and
// blue at 0.1 wins where it is drawn, on x 0 to 31. The two pixels read later lie on either side
// of that edge.
TEST_F(DeviceTest, DepthTestKeepsTheNearerSurface) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    DrawScreenQuad(0xFFFF0000, 0, 0, 64, 64, 0.3f);
    DrawScreenQuad(0xFF00FF00, 0, 0, 64, 64, 0.6f); // behind: hidden
    EXPECT_EQ(Pixel(30, 30), 0xFFFF0000u);
    DrawScreenQuad(0xFF0000FF, 0, 0, 32, 64, 0.1f); // in front on the left half
    EXPECT_EQ(Pixel(10, 30), 0xFF0000FFu);
    EXPECT_EQ(Pixel(50, 30), 0xFFFF0000u);
    // With ALWAYS the yellow quad is drawn although 0.9 lies behind both earlier depths.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    DrawScreenQuad(0xFFFFFF00, 0, 0, 64, 64, 0.9f);
    EXPECT_EQ(Pixel(50, 30), 0xFFFFFF00u);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // The cyan quad at 0.95 is farther than any depth drawn so far, so LESSEQUAL hides it
    // whichever of them the buffer holds. The same quad is then drawn once more with the depth
    // test off, and there it must show.
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawScreenQuad(0xFF00FFFF, 0, 0, 64, 64,
                   0.95f); // passes against the kept 0.3 / 0.1? no: depth 0.9 was not kept
    EXPECT_EQ(Pixel(50, 30), 0xFFFFFF00u);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    DrawScreenQuad(0xFF00FFFF, 0, 0, 64, 64, 0.95f);
    EXPECT_EQ(Pixel(50, 30), 0xFF00FFFFu);
}

// A depth buffer taken away between two draws, with no state set in between, turns the depth
// test off for the second; given back, the test is on again.
TEST_F(DeviceTest, TheDepthTestFollowsTheDepthBufferSetBetweenDraws) {
    IDirect3DSurface9 *depth = nullptr;
    // The getter adds a reference, which keeps the surface and its contents alive while the device
    // has no depth buffer. The test gives it back at the end.
    ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    DrawScreenQuad(0xFFFF0000, 0, 0, 64, 64, 0.3f);
    ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), D3D_OK);
    DrawScreenQuad(0xFF00FF00, 0, 0, 64, 64, 0.6f); // behind, but nothing tests its depth
    EXPECT_EQ(Pixel(30, 30), 0xFF00FF00u);
    // The green quad was drawn with nothing attached and could not store its 0.6. The buffer
    // therefore comes back with red's 0.3, and blue at 0.6 must stay hidden; had a depth of 0.6
    // got in, LESSEQUAL would let blue through.
    ASSERT_EQ(device_->SetDepthStencilSurface(depth), D3D_OK);
    DrawScreenQuad(0xFF0000FF, 0, 0, 64, 64, 0.6f); // behind the kept 0.3 again
    EXPECT_EQ(Pixel(30, 30), 0xFF00FF00u);
    depth->Release();
}

// Setting a state to the value it holds changes no draw, and a value set back between draws is the
// one the next draw takes. The steps follow one another, each over red cleared at depth 0.6.
TEST_F(DeviceTest, StatesSetAgainOrBackBetweenDrawsDrawWithTheirValues) {
    using Set = void (*)(IDirect3DDevice9 *);
    // Each row changes a few states and leaves the rest as earlier rows set them, so rows cannot
    // be moved or removed on their own. A quad at 0.7 over a depth cleared to 0.6 is hidden with
    // LESSEQUAL and drawn with ALWAYS; red therefore means not drawn.
    struct Step {
        const char *what;
        Set set;
        D3DCOLOR expected; // where a blue quad at depth 0.7 was drawn
    } steps[] = {
        {"the depth test as it is", [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL); },
         0xFFFF0000},
        {"the depth test off", [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS); },
         0xFF0000FF},
        {"the depth test off again", [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS); },
         0xFF0000FF},
        {"the depth test back", [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL); },
         0xFFFF0000},
        {"the texture factor selected",
         [](IDirect3DDevice9 *d) {
             // The row before put the depth test back to LESSEQUAL, which would hide the quad.
             // This opens it again for the remaining rows, which look at colours and not at depth.
             d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         },
         0xFF00FF00},
        {"the same factor selected again",
         [](IDirect3DDevice9 *d) {
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         },
         0xFF00FF00},
        {"another factor", [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF808080); },
         0xFF808080},
        {"the diffuse colour back",
         [](IDirect3DDevice9 *d) { d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE); }, 0xFF0000FF},
        {"the same vertex format", [](IDirect3DDevice9 *d) { d->SetFVF(sc::test::kScreenFvf); }, 0xFF0000FF},
        {"no colour written", [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_COLORWRITEENABLE, 0); },
         0xFFFF0000},
        {"no colour written again", [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_COLORWRITEENABLE, 0); },
         0xFFFF0000},
        {"every colour written", [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF); },
         0xFF0000FF},
    };
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    for (const Step &step : steps) {
        // Clearing before the states are set gives each step the same start. In the second step
        // without colour writes the clear itself runs while the writes are masked; the target is
        // red either way, since the step before left it red.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 0.6f, 0);
        step.set(device_);
        DrawScreenQuad(0xFF0000FF, 0, 0, 64, 64, 0.7f);
        EXPECT_TRUE(Near(Pixel(30, 30), step.expected, 1)) << step.what << std::hex << ": " << Pixel(30, 30);
    }
}

// Raster states changed from draw to draw with no clear between them take effect each time: a
// state under a test that was off (the depth writes) holds when the test is on again, and a copy
// between surfaces does not leave the scissor test off for the next draw.
TEST_F(DeviceTest, RasterStatesChangedFromDrawToDrawTakeEffectEachTime) {
    using Set = void (*)(IDirect3DDevice9 *);
    // A depth trace explains the numbers. The clear leaves 0.6, and blue at 0.5 passes but is not
    // stored, so grey at 0.55 still passes and is stored. At 0.58 a quad is then hidden. Dark grey
    // at 0.52 passes without being stored, and 0.54 passes because the buffer still holds 0.55. A
    // depth write that happened or was missed against its state changes one of the later colours.
    struct Step {
        const char *what;
        Set set;
        D3DCOLOR color;
        float z;
        D3DCOLOR expected; // at (30, 30)
    } steps[] = {
        {"nearer, depth not written",
         [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE); }, 0xFF0000FF, 0.5f,
         0xFF0000FF},
        {"farther than the cleared depth, the depth test off",
         [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_ZENABLE, FALSE); }, 0xFF00FF00, 0.9f, 0xFF00FF00},
        {"the depth test back, depth written",
         [](IDirect3DDevice9 *d) {
             // Had the blue quad stored its 0.5, or the green one drawn with the test off its 0.9,
             // the picture here or in the next step would differ: 0.55 has to pass against 0.6,
             // and then 0.58 has to fail against 0.55.
             d->SetRenderState(D3DRS_ZENABLE, TRUE);
             d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
         },
         0xFF808080, 0.55f, 0xFF808080},
        {"behind the depth just written", [](IDirect3DDevice9 *) {}, 0xFFFFFF00, 0.58f, 0xFF808080},
        {"the depth test off again", [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_ZENABLE, FALSE); },
         0xFF00FF00, 0.9f, 0xFF00FF00},
        {"the depth test back, depth not written",
         [](IDirect3DDevice9 *d) {
             // The write state is changed in the same step that turns the test on again, after a
             // step in which the test was off. Both have to reach the draw together.
             d->SetRenderState(D3DRS_ZENABLE, TRUE);
             d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
         },
         0xFF404040, 0.52f, 0xFF404040},
        {"between the depth kept and the one not written", [](IDirect3DDevice9 *) {}, 0xFF808080, 0.54f,
         0xFF808080},
        {"blended over it",
         [](IDirect3DDevice9 *d) {
             // The target holds 0x808080, so adding 0x102030 gives 0x90A0B0. The later step that
             // enables blending again does not repeat the factors and expects 0x102030 + 0x102030
             // = 0x204060, so they must have been kept while blending was off.
             d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
             d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
             d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
             d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
         },
         0xFF102030, 0.5f, 0xFF90A0B0},
        {"the blend off", [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE); },
         0xFF102030, 0.5f, 0xFF102030},
        {"the blend on again with its factors as they were",
         [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE); }, 0xFF102030, 0.5f,
         0xFF204060},
        {"outside the scissor rectangle",
         [](IDirect3DDevice9 *d) {
             d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
             // The sampled pixel (30, 30) lies outside this 16 x 16 rectangle, so the magenta quad
             // must leave 0x204060 there. The rectangle is copied into the device's state by value
             // as far as the caller is concerned: the local ends with the lambda, and later steps
             // still depend on it.
             const RECT r{0, 0, 16, 16};
             d->SetScissorRect(&r);
             d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
         },
         0xFFFF00FF, 0.5f, 0xFF204060},
        {"outside it after a copy between surfaces",
         [](IDirect3DDevice9 *d) {
             // The getter and the creation each hand over a reference, and both are given back
             // here, so the step leaves behind only whatever the copy did to the raster states.
             // The pointers start as null and are checked, since a failure cannot be asserted from
             // inside this lambda.
             IDirect3DSurface9 *bb = nullptr, *copy = nullptr;
             d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
             d->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &copy, nullptr);
             if (bb && copy)
                 d->StretchRect(bb, nullptr, copy, nullptr, D3DTEXF_NONE);
             if (copy)
                 copy->Release();
             if (bb)
                 bb->Release();
         },
         0xFF00FFFF, 0.5f, 0xFF204060},
        {"the scissor test off",
         [](IDirect3DDevice9 *d) { d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE); }, 0xFF00FFFF, 0.5f,
         0xFF00FFFF},
    };
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // The only clear in the test. Colours and depths pile up from here on, which is what lets a
    // later step reveal a state that an earlier one failed to apply.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 0.6f, 0);
    for (const Step &step : steps) {
        step.set(device_);
        DrawScreenQuad(step.color, 0, 0, 64, 64, step.z);
        EXPECT_TRUE(Near(Pixel(30, 30), step.expected, 1)) << step.what << std::hex << ": " << Pixel(30, 30);
    }
}

// A state block recorded with values the device already holds keeps them.
TEST_F(DeviceTest, ARecordedBlockKeepsValuesTheDeviceAlreadyHeld) {
    // The initialiser follows D3DMATERIAL9: diffuse, ambient, specular, emissive, then power. The
    // component 0.5 has an exact float form, which lets the read-back be compared for equality
    // further down.
    const D3DMATERIAL9 grey{{0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, {}, {}, 0};
    ASSERT_EQ(device_->SetMaterial(&grey), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER), D3D_OK);
    ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD), D3D_OK);
    // From here to EndStateBlock the setters fill the block. The values repeat what the device
    // already has, so a shortcut that drops sets without effect must not apply while recording, or
    // the block would come out empty.
    ASSERT_EQ(device_->BeginStateBlock(), D3D_OK);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    device_->SetMaterial(&grey);
    device_->SetFVF(0);
    IDirect3DStateBlock9 *recorded = nullptr;
    ASSERT_EQ(device_->EndStateBlock(&recorded), D3D_OK);
    // Each recorded state now gets a different value, so that Apply has something to put back.
    // Without this the checks would pass even for a block that recorded nothing.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    const D3DMATERIAL9 white{{1, 1, 1, 1}, {1, 1, 1, 1}, {}, {}, 0};
    device_->SetMaterial(&white);
    device_->SetFVF(kColorFvf);
    ASSERT_EQ(recorded->Apply(), D3D_OK);
    DWORD v = 0;
    device_->GetRenderState(D3DRS_ZFUNC, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCMP_GREATER));
    device_->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_ADD));
    D3DMATERIAL9 m{};
    device_->GetMaterial(&m);
    EXPECT_EQ(m.Diffuse.r, 0.5f);
    device_->GetFVF(&v);
    EXPECT_EQ(v, 0u);
    recorded->Release();
}

// Draws one triangle in both windings under the three cull modes. D3DCULL_CCW names the winding
// that is removed, so it leaves the clockwise one.
TEST_F(DeviceTest, CullingFollowsScreenWinding) {
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetFVF(kColorFvf);
    // Clockwise on screen (y up in clip space: top-left, top-right, bottom-left).
    ColorVertex cw[3] = {{-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFFFF0000}, {-1, -1, 0.5f, 0xFFFF0000}};
    // The same three corners with the last two swapped, which turns the winding round and leaves
    // the covered area as it was. Either form covers the top-left half of the target and with it
    // the pixel (8, 8).
    ColorVertex ccw[3] = {{-1, 1, 0.5f, 0xFF00FF00}, {-1, -1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00}};
    struct Case {
        DWORD cull;
        bool cwDrawn, ccwDrawn;
    } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    for (const Case &c : cases) {
        device_->SetRenderState(D3DRS_CULLMODE, c.cull);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(ColorVertex));
        // Compares two truth values: whether the triangle's colour arrived, and whether it should
        // have. The clear before each draw removes what the previous winding left.
        EXPECT_EQ(Pixel(8, 8) == 0xFFFF0000u, c.cwDrawn) << "cull mode " << c.cull;
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(ColorVertex));
        EXPECT_EQ(Pixel(8, 8) == 0xFF00FF00u, c.ccwDrawn) << "cull mode " << c.cull;
    }
}

TEST_F(DeviceTest, TransformsPlaceGeometryWithRowVectorsAndDepthZeroToOne) {
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // A small quad at the origin moved into the top-right quadrant by the world matrix.
    D3DMATRIX world{};
    // The factor 0.25 x 4 is 1, so the matrix does not scale; only the translation below moves the
    // quad.
    world._11 = world._22 = world._33 = world._44 = 0.25f * 4;
    // With row vectors the translation stands in the fourth row. The quad from -0.25 to 0.25 moves
    // to 0.25 to 0.75 on both axes, which is x 40 to 55 and y 8 to 23 on a 64-pixel target, with
    // (48, 16) in its middle. Reading the matrix transposed would put these values into w and
    // leave the quad around the centre.
    world._41 = 0.5f;
    world._42 = 0.5f;
    device_->SetTransform(D3DTS_WORLD, &world);
    ColorVertex quad[4] = {{-0.25f, 0.25f, 0.5f, 0xFFFFFFFF},
                           {0.25f, 0.25f, 0.5f, 0xFFFFFFFF},
                           {-0.25f, -0.25f, 0.5f, 0xFFFFFFFF},
                           {0.25f, -0.25f, 0.5f, 0xFFFFFFFF}};
    device_->SetFVF(kColorFvf);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    EXPECT_EQ(Pixel(48, 16), 0xFFFFFFFFu); // top right
    EXPECT_EQ(Pixel(16, 48), 0xFF000000u); // bottom left untouched
    D3DMATRIX back;
    device_->GetTransform(D3DTS_WORLD, &back);
    EXPECT_EQ(std::memcmp(&back, &world, sizeof back), 0);
    // Depth outside 0..1 is clipped: z = -0.5 is in front of the near plane.
    D3DMATRIX id{};
    id._11 = id._22 = id._33 = id._44 = 1;
    // The identity takes the quad back to the centre, so that only its depth can keep it from the
    // middle pixel. In a clip space with depths from -1 to 1 the value -0.5 would be visible, so
    // this check tells the two conventions apart.
    device_->SetTransform(D3DTS_WORLD, &id);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    for (auto &v : quad)
        v.z = -0.5f;
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    EXPECT_EQ(Pixel(32, 32), 0xFF000000u);
}

namespace {
// A quad of one colour over the left (side 0) or right (side 1) half of the target.
void WriteQuad(ColorVertex *v, int side, D3DCOLOR color) {
    // Side 0 spans x from -1 to 0 and side 1 from 0 to 1. The corners go top left, top right,
    // bottom left, bottom right, which serves both a triangle strip and the index pattern 0, 1, 2,
    // 2, 1, 3. The caller must provide room for four vertices.
    const float x0 = side ? 0.0f : -1.0f, x1 = side ? 1.0f : 0.0f;
    const ColorVertex quad[4] = {
        {x0, 1, 0.5f, color}, {x1, 1, 0.5f, color}, {x0, -1, 0.5f, color}, {x1, -1, 0.5f, color}};
    std::memcpy(v, quad, sizeof quad);
}
} // namespace

// Vertex and index buffers share one store: what reaches the GL buffer at the last Unlock is what
// the write locks covered, nested or not; a read-only lock brings nothing up; a discarding lock
// takes the whole copy. Each step draws the buffers and looks at both halves of the target.
TEST_F(DeviceTest, BufferStoresUploadWhatWriteLocksCovered) {
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    constexpr UINT kQuad = 4 * sizeof(ColorVertex);
    // The whole sequence runs for a static and for a dynamic buffer. A dynamic one is placed in
    // the default pool because Direct3D does not allow D3DUSAGE_DYNAMIC together with the managed
    // pool.
    for (const DWORD usage : {DWORD(0), DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY)}) {
        SCOPED_TRACE(usage ? "dynamic" : "static");
        const D3DPOOL pool = usage ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        IDirect3DVertexBuffer9 *vb = nullptr;
        ASSERT_EQ(device_->CreateVertexBuffer(2 * kQuad, usage, kColorFvf, pool, &vb, nullptr), D3D_OK);
        IDirect3DIndexBuffer9 *ib = nullptr;
        ASSERT_EQ(device_->CreateIndexBuffer(12 * 2, usage, D3DFMT_INDEX16, pool, &ib, nullptr), D3D_OK);
        device_->SetFVF(kColorFvf);
        device_->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
        device_->SetIndices(ib);
        // Draws both quads by index (indices 0-5 the first quad's, 6-11 the second's).
        auto draw = [&](D3DCOLOR left, D3DCOLOR right) {
            // Both halves are cleared and checked on each call, so a half that was not drawn shows
            // as black and not as the colour of an earlier step. The pixel at x 10 belongs to the
            // first quad and the one at x 54 to the second.
            device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 4), D3D_OK);
            EXPECT_EQ(Pixel(10, 32), left);
            EXPECT_EQ(Pixel(54, 32), right);
        };
        WORD *index = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void **>(&index), 0), D3D_OK);
        // The second six indices are the first six plus 4, which selects vertices 4 to 7. Each
        // index is two bytes, so the second run starts at byte 12; the ranged index lock below
        // relies on that.
        const WORD quads[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
        std::memcpy(index, quads, sizeof quads);
        ib->Unlock();

        ColorVertex *v = nullptr, *w = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void **>(&v), 0), D3D_OK);
        WriteQuad(v, 0, 0xFFFF0000);
        WriteQuad(v + 4, 1, 0xFF0000FF);
        vb->Unlock();
        draw(0xFFFF0000, 0xFF0000FF);

        // Nested write locks of the two halves: both ranges come up at the outer Unlock.
        ASSERT_EQ(vb->Lock(0, kQuad, reinterpret_cast<void **>(&v), 0), D3D_OK);
        ASSERT_EQ(vb->Lock(kQuad, kQuad, reinterpret_cast<void **>(&w), 0), D3D_OK);
        WriteQuad(v, 0, 0xFF00FF00);
        WriteQuad(w, 1, 0xFFFFFFFF);
        // The inner Unlock only ends the second lock; the buffer counts as locked until the outer
        // one. Both halves must have changed afterwards, so the range of the first lock may not be
        // lost when the second is taken.
        vb->Unlock();
        vb->Unlock();
        draw(0xFF00FF00, 0xFFFFFFFF);

        // A read-only lock nested in a write lock: only the written half comes up, even though
        // the copy behind the read-only pointer was scribbled on.
        ASSERT_EQ(vb->Lock(0, kQuad, reinterpret_cast<void **>(&v), 0), D3D_OK);
        ASSERT_EQ(vb->Lock(kQuad, kQuad, reinterpret_cast<void **>(&w), D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(w[0].color, 0xFFFFFFFFu); // the copy reads back what was written
        WriteQuad(v, 0, 0xFFFFFF00);
        // After this the copy in memory holds magenta for the right half while the GL buffer still
        // has white. That difference is kept on purpose and becomes visible in the discard step
        // further down.
        WriteQuad(w, 1, 0xFFFF00FF);
        vb->Unlock();
        vb->Unlock();
        draw(0xFFFFFF00, 0xFFFFFFFF);
        // A read-only lock alone uploads nothing either.
        ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void **>(&v), D3DLOCK_READONLY), D3D_OK);
        // Cyan goes into the left half of the copy only. The draw must still show the yellow
        // uploaded before, and the grey of the next step then replaces the cyan in the copy.
        WriteQuad(v, 0, 0xFF00FFFF);
        vb->Unlock();
        draw(0xFFFFFF00, 0xFFFFFFFF);

        // A discarding lock of a part takes the whole copy: both halves as the copy holds them.
        ASSERT_EQ(vb->Lock(0, kQuad, reinterpret_cast<void **>(&v), D3DLOCK_DISCARD), D3D_OK);
        // The lock names only the left half, yet the magenta scribbled into the right half earlier
        // must appear now. That shows the upload came from the whole copy and not from the locked
        // range.
        WriteQuad(v, 0, 0xFF808080);
        vb->Unlock();
        draw(0xFF808080, 0xFFFF00FF);

        // The index buffer's store behaves the same: a ranged write of the second quad's indices
        // turning them onto the first quad, then a discard that restores them.
        ASSERT_EQ(ib->Lock(6 * 2, 6 * 2, reinterpret_cast<void **>(&index), 0), D3D_OK);
        // Both index runs now point at vertices 0 to 3. The left quad is drawn twice and nothing
        // covers the right half, which therefore reads as the clear colour.
        const WORD onFirst[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(index, onFirst, sizeof onFirst);
        ib->Unlock();
        draw(0xFF808080, 0xFF000000);
        ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void **>(&index), D3DLOCK_READONLY), D3D_OK);
        std::memcpy(index + 6, quads + 6, 6 * 2); // through a read-only lock: not uploaded
        ib->Unlock();
        draw(0xFF808080, 0xFF000000);
        // Nothing is written under this lock, which covers a single index. The discard still sends
        // the whole copy, including the six indices put back through the read-only lock, and the
        // right quad returns.
        ASSERT_EQ(ib->Lock(0, 2, reinterpret_cast<void **>(&index), D3DLOCK_DISCARD), D3D_OK);
        ib->Unlock();
        draw(0xFF808080, 0xFFFF00FF);

        // Locks out of range are refused, whatever the flags; an Unlock without a Lock too.
        EXPECT_EQ(vb->Lock(kQuad, 2 * kQuad, reinterpret_cast<void **>(&v), D3DLOCK_READONLY),
                  D3DERR_INVALIDCALL);
        // Added in 32 bits, 0xFFFFFFF0 + 0x20 wraps round to 0x10, which would look like a valid
        // end inside this 24-byte buffer. The range check has to refuse the lock without being
        // fooled by the wrapped sum. The lock before it fails more plainly: offset and size reach
        // three quads in a buffer of two.
        EXPECT_EQ(ib->Lock(0xFFFFFFF0u, 0x20, reinterpret_cast<void **>(&index), 0), D3DERR_INVALIDCALL);
        EXPECT_EQ(ib->Unlock(), D3DERR_INVALIDCALL);
        // The device is made to let go of both buffers first. Release then has to return 0, which
        // shows that neither the bindings nor the draws kept a reference.
        device_->SetStreamSource(0, nullptr, 0, 0);
        device_->SetIndices(nullptr);
        EXPECT_EQ(vb->Release(), 0u);
        EXPECT_EQ(ib->Release(), 0u);
    }
}

// Draws from the same stream keep the vertex array's pointers; a buffer released and another made
// (which may get the released one's GL name), or another buffer on the stream, is drawn from.
TEST_F(DeviceTest, DrawsFollowTheStreamsBufferWhenItIsReplaced) {
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetFVF(kColorFvf);
    // Makes a managed buffer with one quad in it and passes the reference to the caller. If the
    // creation fails the result is null, which the callers check; if only the lock fails the
    // buffer comes back unwritten.
    auto quad = [&](int side, D3DCOLOR color) {
        IDirect3DVertexBuffer9 *vb = nullptr;
        EXPECT_EQ(
            device_->CreateVertexBuffer(4 * sizeof(ColorVertex), 0, kColorFvf, D3DPOOL_MANAGED, &vb, nullptr),
            D3D_OK);
        ColorVertex *v = nullptr;
        if (vb && SUCCEEDED(vb->Lock(0, 0, reinterpret_cast<void **>(&v), 0))) {
            WriteQuad(v, side, color);
            vb->Unlock();
        }
        return vb;
    };
    auto draw = [&](IDirect3DVertexBuffer9 *vb) {
        // The depth buffer is not cleared, but the quads all lie at 0.5 and pass the default
        // LESSEQUAL test again. The stream is set on each call, even when it is the buffer already
        // bound.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device_->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    };
    IDirect3DVertexBuffer9 *red = quad(0, 0xFFFF0000);
    ASSERT_NE(red, nullptr);
    draw(red);
    // The second draw repeats the first with nothing changed, the case in which the vertex array's
    // pointers may simply be kept.
    draw(red);
    EXPECT_EQ(Pixel(10, 32), 0xFFFF0000u);
    device_->SetStreamSource(0, nullptr, 0, 0);
    // A count of 0 means the buffer is really gone before the next one is made. Only then can its
    // GL name be handed out again, and a pointer remembered by name would look up to date although
    // it belongs to the old buffer.
    EXPECT_EQ(red->Release(), 0u);
    IDirect3DVertexBuffer9 *green = quad(1, 0xFF00FF00);
    ASSERT_NE(green, nullptr);
    draw(green);
    // The new quad lies on the right, so the left half must be black. Drawing from stale pointers
    // would bring back the red quad there.
    EXPECT_EQ(Pixel(10, 32), 0xFF000000u);
    EXPECT_EQ(Pixel(54, 32), 0xFF00FF00u);
    IDirect3DVertexBuffer9 *blue = quad(0, 0xFF0000FF);
    ASSERT_NE(blue, nullptr);
    draw(blue);
    EXPECT_EQ(Pixel(10, 32), 0xFF0000FFu);
    EXPECT_EQ(Pixel(54, 32), 0xFF000000u);
    // Returns to a buffer that was bound before the blue one and has not been written since, so
    // its contents must still be there.
    draw(green);
    EXPECT_EQ(Pixel(54, 32), 0xFF00FF00u);
    device_->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(green->Release(), 0u);
    EXPECT_EQ(blue->Release(), 0u);
}

namespace {

// Clears the target and depth and sets the state of blended, depth-tested screen quads that
// take their alpha from the vertex colour.
void ClearForBlendedQuads(IDirect3DDevice9 *device) {
    // The full set of states is given on each call because the tests build their picture several
    // times on one device, and the runs have to start alike. The depth test and depth writes stay
    // at their defaults.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Takes the vertex alpha into the blend: with no texture bound the texture argument is opaque
    // white, and white times the diffuse alpha is that alpha.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetFVF(sc::test::kScreenFvf);
}

// The colour, place and depth of quad `i` of a run of blended quads.
sc::test::ScreenVertex QuadCorner(int i, int corner) {
    // Places and depths follow fixed remainders, so any run produces the same quads. Quad 1 starts
    // at (7, 13) with depth 0.29. The remainder of 48 keeps left and top at 47 or less, and with
    // the 16-pixel side the quad stays inside the 64 x 64 target.
    const float left = static_cast<float>((i * 7) % 48), top = static_cast<float>((i * 13) % 48);
    const float z = static_cast<float>((i * 29) % 97) / 100.0f;
    // The alpha runs from 0x30 to 0x30 + 6 x 0x18 = 0xC0, so no quad is opaque and the order of
    // the draws affects the colour. For i = 1 it is 0x48 over the colour 0x2F1B37. The product is
    // unsigned and may wrap; the mask keeps its low 24 bits.
    const D3DCOLOR color = (0x30u + (i % 7) * 0x18u) << 24 | ((i * 0x2F1B37u) & 0xFFFFFFu);
    // Bit 0 of the corner number selects the right edge and bit 1 the bottom edge. Counting 0 to 3
    // gives the order of a triangle strip, and the same offsets divided by 16 give texture
    // coordinates from 0 to 1.
    const float dx = (corner & 1) ? 16.0f : 0.0f, dy = (corner & 2) ? 16.0f : 0.0f;
    return {left + dx, top + dy, z, 1, color, dx / 16.0f, dy / 16.0f};
}

} // namespace

// A long run of draws is handed to the rasterizer in batches while the caller goes on issuing
// draws. Blended, depth-tested quads from user pointers and from one vertex buffer rewritten
// before each of its draws, many batches' worth, give the same picture as the same draws each
// drawn to the end (a read-back) before the next is issued.
TEST_F(DeviceTest, DrawsHandedOnInBatchesGiveThePictureOfDrawsDrawnOneByOne) {
    constexpr int kDraws = 700;
    IDirect3DVertexBuffer9 *vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(sc::test::ScreenVertex), 0, sc::test::kScreenFvf, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    // Draws the whole run from a fresh clear and returns the picture. With oneByOne set the back
    // buffer is read after each draw; the result is thrown away, since the read is there only to
    // force the draw to finish.
    auto picture = [&](bool oneByOne) -> std::vector<D3DCOLOR> {
        ClearForBlendedQuads(device_);
        for (int i = 0; i < kDraws; ++i) {
            sc::test::ScreenVertex v[4] = {QuadCorner(i, 0), QuadCorner(i, 1), QuadCorner(i, 2), QuadCorner(i, 3)};
            // Every third quad, 234 of the 700, goes through the one vertex buffer. It is
            // overwritten while earlier draws from it may still be waiting, so those draws have to
            // see the contents they were issued with.
            if (i % 3 == 0) {
                sc::test::ScreenVertex *locked = nullptr;
                EXPECT_EQ(vb->Lock(0, 0, reinterpret_cast<void **>(&locked), 0), D3D_OK);
                std::memcpy(locked, v, sizeof v);
                vb->Unlock();
                device_->SetStreamSource(0, vb, 0, sizeof(sc::test::ScreenVertex));
                EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
            } else {
                // The vertices are in a local array that is gone with this turn of the loop. A
                // draw that is held back needs a copy of them made during the call.
                EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(sc::test::ScreenVertex)), D3D_OK);
            }
            if (oneByOne)
                BackBuffer();
        }
        return BackBuffer();
    };
    // The batched run comes first and the read-back run second, on the same device. The extra
    // batched run below guards against a result that is equal only by luck of timing.
    const std::vector<D3DCOLOR> batched = picture(false), oneByOne = picture(true);
    EXPECT_EQ(batched, picture(false)); // the same again
    EXPECT_TRUE(batched == oneByOne);
    // The draws reached the picture: many colours, most pixels drawn over.
    std::vector<D3DCOLOR> colours(batched);
    // Sorting brings equal colours together, so that std::unique can count the distinct ones. Two
    // empty or nearly empty pictures would also be equal; asking for more than 100 colours and for
    // less than a quarter of the pixels black rules that out.
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 100);
    EXPECT_LT(std::count(batched.begin(), batched.end(), 0xFF000000u), static_cast<long>(batched.size() / 4));
    device_->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(vb->Release(), 0u);
}

// Few user-pointer draws of many small triangles each (as a queue of glyph sprites is drawn)
// end batches by their primitives rather than their count of draws: blended and depth-tested,
// many such batches give the picture of the same draws each drawn to the end.
TEST_F(DeviceTest, ManyTrianglesFromUserPointersHandedOnInBatchesGiveThePictureOfDrawsDrawnOneByOne) {
    // In total 24 x 1500 = 36000 quads, drawn as 3000 triangles or 9000 vertices per call. The
    // volume lies in the primitives and not in the number of calls.
    constexpr int kDraws = 24, kQuadsPerDraw = 1500;
    std::vector<sc::test::ScreenVertex> list;
    auto picture = [&](bool oneByOne) -> std::vector<D3DCOLOR> {
        ClearForBlendedQuads(device_);
        for (int d = 0; d < kDraws; ++d) {
            // The vector is cleared and refilled for each draw, which overwrites the memory the
            // previous draw was given. A draw still waiting must not read from it any more.
            list.clear();
            // The quad number runs on across the draws, so the second draw starts at quad 1500 and
            // does not repeat the first one's places and colours.
            for (int q = d * kQuadsPerDraw; q < (d + 1) * kQuadsPerDraw; ++q)
                for (int corner : {0, 1, 2, 2, 1, 3})
                    list.push_back(QuadCorner(q, corner));
            EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kQuadsPerDraw * 2, list.data(),
                                               sizeof(sc::test::ScreenVertex)),
                      D3D_OK);
            if (oneByOne)
                BackBuffer();
        }
        return BackBuffer();
    };
    const std::vector<D3DCOLOR> batched = picture(false), oneByOne = picture(true);
    EXPECT_EQ(batched, picture(false));
    EXPECT_TRUE(batched == oneByOne);
    std::vector<D3DCOLOR> colours(batched);
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 100);
    EXPECT_LT(std::count(batched.begin(), batched.end(), 0xFF000000u), static_cast<long>(batched.size() / 4));
}

TEST_F(DeviceTest, BuffersWithRangedLocksBaseVertexAndBothIndexSizes) {
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    IDirect3DVertexBuffer9 *vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(8 * sizeof(ColorVertex), D3DUSAGE_WRITEONLY, kColorFvf,
                                          D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    // Vertices 0-3: a red quad on the left; vertices 4-7: a green quad on the right, written by a ranged
    // lock.
    ColorVertex *v = nullptr;
    ASSERT_EQ(vb->Lock(0, 4 * sizeof(ColorVertex), reinterpret_cast<void **>(&v), 0), D3D_OK);
    ColorVertex left[4] = {{-1, 1, 0.5f, 0xFFFF0000},
                           {0, 1, 0.5f, 0xFFFF0000},
                           {-1, -1, 0.5f, 0xFFFF0000},
                           {0, -1, 0.5f, 0xFFFF0000}};
    std::memcpy(v, left, sizeof left);
    vb->Unlock();
    // A size of 0 means from the offset to the end of the buffer, here vertices 4 to 7. The
    // pointer returned already stands at vertex 4, so the copy below starts at v and not at v + 4.
    ASSERT_EQ(vb->Lock(4 * sizeof(ColorVertex), 0, reinterpret_cast<void **>(&v), 0), D3D_OK);
    ColorVertex right[4] = {{0, 1, 0.5f, 0xFF00FF00},
                            {1, 1, 0.5f, 0xFF00FF00},
                            {0, -1, 0.5f, 0xFF00FF00},
                            {1, -1, 0.5f, 0xFF00FF00}};
    std::memcpy(v, right, sizeof right);
    vb->Unlock();
    // Nine vertices do not fit into a buffer of eight. The refused lock takes no hold of the
    // buffer, so no Unlock follows it.
    EXPECT_EQ(vb->Lock(0, 9 * sizeof(ColorVertex), reinterpret_cast<void **>(&v), 0), D3DERR_INVALIDCALL);

    IDirect3DIndexBuffer9 *ib16 = nullptr, *ib32 = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib16, nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(6 * 4, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &ib32, nullptr), D3D_OK);
    WORD *i16 = nullptr;
    ib16->Lock(0, 0, reinterpret_cast<void **>(&i16), 0);
    const WORD quad16[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(i16, quad16, sizeof quad16);
    ib16->Unlock();
    DWORD *i32 = nullptr;
    ib32->Lock(0, 0, reinterpret_cast<void **>(&i32), 0);
    const DWORD quad32[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(i32, quad32, sizeof quad32);
    ib32->Unlock();

    device_->SetFVF(kColorFvf);
    device_->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->SetIndices(ib16);
    // The arguments after the type are base vertex, lowest index, number of vertices, first index
    // and number of triangles. With base vertex 0 only the red quad on the left is drawn.
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(Pixel(10, 32), 0xFFFF0000u);
    EXPECT_EQ(Pixel(50, 32), 0xFF000000u);
    device_->SetIndices(ib32);
    // The 32-bit indices have the same values 0 to 3; the base vertex of 4 is added to each and
    // turns them into 4 to 7. The target was not cleared in between, so only the right pixel is
    // checked.
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK); // base vertex 4
    EXPECT_EQ(Pixel(50, 32), 0xFF00FF00u);
    // Drawing the second half by start vertex.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Reaches the same four vertices without indices, through the start vertex. The clear before
    // it is what makes the black left half meaningful.
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    EXPECT_EQ(Pixel(50, 32), 0xFF00FF00u);
    EXPECT_EQ(Pixel(10, 32), 0xFF000000u);
    // Reading back what was written.
    D3DVERTEXBUFFER_DESC desc;
    vb->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 8 * sizeof(ColorVertex));
    EXPECT_EQ(desc.FVF, kColorFvf);
    // Locks just vertex 4, so the pointer has to stand on the first green vertex. The buffer was
    // created write-only, and the read-only lock is expected to give back what was written all the
    // same.
    ASSERT_EQ(vb->Lock(4 * sizeof(ColorVertex), sizeof(ColorVertex), reinterpret_cast<void **>(&v),
                       D3DLOCK_READONLY),
              D3D_OK);
    EXPECT_EQ(v->color, 0xFF00FF00u);
    vb->Unlock();
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetIndices(nullptr);
    vb->Release();
    ib16->Release();
    ib32->Release();
}

TEST_F(DeviceTest, MeshVertexOf68BytesCarriesFiveCoordinateSets) {
    // The layout is 24 bytes of position and normal, 4 of colour and 5 x 8 of texture coordinates,
    // 68 in all. The static_assert guards against padding, since the struct is also the stride of
    // the draws.
    struct MeshVertex {
        float x, y, z, nx, ny, nz;
        D3DCOLOR c;
        float uv[5][2];
    };
    static_assert(sizeof(MeshVertex) == 68);
    const DWORD fvf = 0x552;
    ASSERT_EQ(fvf, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX5));
    IDirect3DVertexDeclaration9 *decl = nullptr;
    // Setting a vertex format makes the device describe it as a declaration too, and that
    // declaration is what the checks below read back.
    device_->SetFVF(fvf);
    ASSERT_EQ(device_->GetVertexDeclaration(&decl), D3D_OK);
    ASSERT_NE(decl, nullptr);
    D3DVERTEXELEMENT9 el[MAXD3DDECLLENGTH];
    UINT n = 0;
    decl->GetDeclaration(el, &n);
    ASSERT_EQ(n, 9u); // position, normal, colour, five sets, end
    // The colour follows six floats, so it is at 24. The coordinate sets start at 28 and take 8
    // bytes each: 28, 36, 44, 52 and 60. Element 7 is the last of them, with usage index 4.
    EXPECT_EQ(el[2].Offset, 24);
    EXPECT_EQ(el[7].Offset, 60);
    EXPECT_EQ(el[7].UsageIndex, 4);
    decl->Release();

    // Stage 0 reads set 1 when told so by its coordinate index.
    IDirect3DTexture9 *tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    static_cast<D3DCOLOR *>(lr.pBits)[0] = 0xFFFF0000;
    static_cast<D3DCOLOR *>(lr.pBits)[1] = 0xFF0000FF;
    tex->UnlockRect(0);
    device_->SetTexture(0, tex);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    MeshVertex q[4] = {};
    float pos[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        q[i] = {pos[i][0], pos[i][1], 0.5f, 0, 0, -1, 0xFFFFFFFF, {}};
        // On a texture two texels wide the coordinates 0.25 and 0.75 are the texel centres. All
        // four corners of the quad share the same value, so the whole target shows a single texel.
        q[i].uv[0][0] = 0.25f; // set 0: the red texel
        q[i].uv[1][0] = 0.75f; // set 1: the blue texel
    }
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(MeshVertex));
    EXPECT_EQ(Pixel(32, 32), 0xFFFF0000u);
    // The vertices are unchanged; only the set that stage 0 reads is switched. Blue after red
    // therefore shows that the index is honoured. The second draw passes the depth test because it
    // has the same depth as the first.
    device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(MeshVertex));
    EXPECT_EQ(Pixel(32, 32), 0xFF0000FFu);
    device_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(DeviceTest, RenderTargetTextureIsDrawnThenSampled) {
    IDirect3DTexture9 *rt = nullptr;
    IDirect3DSurface9 *rtSurface = nullptr, *backBuffer = nullptr;
    ASSERT_TRUE(DrawIntoTexture(32, rt, rtSurface, backBuffer));
    D3DVIEWPORT9 vp;
    device_->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 32u); // setting a target resets the viewport to it
    // Top half red, bottom half green in the target.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    DrawScreenQuad(0xFFFF0000, 0, 0, 32, 16);
    // The texture must stop being the target before it can be sampled, so the back buffer is put
    // back first.
    device_->SetRenderTarget(0, backBuffer);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetTexture(0, rt);
    DrawScreenQuad(0xFFFFFFFF); // texture x white over the whole back buffer
    // The 32 rows of the texture are stretched over 64, so row 8 falls on texture row 4 and row 56
    // on row 28. Red on top means that the drawn texture keeps Direct3D's orientation, in which
    // row 0 is the upper one.
    EXPECT_EQ(Pixel(32, 8), 0xFFFF0000u);
    EXPECT_EQ(Pixel(32, 56), 0xFF00FF00u);
    // The target's pixels can also be read through its surface.
    auto px = SurfacePixels(rtSurface, false);
    // Index 0 is the top-left pixel and 31 x 32 the first pixel of the last row. The direct read
    // has to agree with the sampled picture about which half is on top.
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[31 * 32], 0xFF00FF00u);
    device_->SetTexture(0, nullptr);
    rtSurface->Release();
    backBuffer->Release();
    rt->Release();
}

TEST_F(DeviceTest, PointSpritesCoverASquareWithTheTextureAcrossIt) {
    // Left half red, right half blue.
    IDirect3DTexture9 *tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    auto *t = static_cast<D3DCOLOR *>(lr.pBits);
    // Pitch counts bytes, so Pitch / 4 is the distance in texels from one row to the next. It may
    // be larger than the two texels the row holds.
    t[0] = t[lr.Pitch / 4] = 0xFFFF0000;
    t[1] = t[lr.Pitch / 4 + 1] = 0xFF0000FF;
    tex->UnlockRect(0);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->SetTexture(0, tex);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    // Position, point size and colour in the order the vertex format requires, with the size
    // between the other two. The point stands in the middle of the target.
    struct PointVertex {
        float x, y, z, size;
        D3DCOLOR c;
    } p = {0, 0, 0.5f, 16.0f, 0xFFFFFFFF};
    static_assert(sizeof(PointVertex) == 20);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof p), D3D_OK);
    auto px = BackBuffer();
    int covered = 0;
    for (D3DCOLOR c : px)
        covered += c != 0xFF000000u;
    // A point 16 pixels wide covers 16 x 16 = 256 pixels. The margin of 40 allows for an edge that
    // falls one or two rows to either side. The point spans about x 24 to 39, so 27 and 37 lie in
    // its two halves and 45 is outside.
    EXPECT_NEAR(covered, 256, 40);
    EXPECT_EQ(px[32 * 64 + 27], 0xFFFF0000u); // left part of the sprite
    EXPECT_EQ(px[32 * 64 + 37], 0xFF0000FFu); // right part
    EXPECT_EQ(px[32 * 64 + 45], 0xFF000000u); // outside

    // Scaled by distance: size x viewport height / distance with C = 1.
    device_->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    using sc::test::F2D;
    // The scale is the square root of 1 / (A + B x D + C x D x D). With A and B at 0 and C at 1 it
    // is 1 / D, which is 2 at the distance 0.5. These states hold floats in a DWORD parameter,
    // hence the conversion of each value.
    device_->SetRenderState(D3DRS_POINTSCALE_A, F2D(0.0f));
    device_->SetRenderState(D3DRS_POINTSCALE_B, F2D(0.0f));
    device_->SetRenderState(D3DRS_POINTSCALE_C, F2D(1.0f));
    device_->SetRenderState(D3DRS_POINTSIZE_MIN, F2D(0.0f));
    // The upper limit is set far above the 16 pixels expected, and the lower one to 0, so that
    // neither clamps the scaled size.
    device_->SetRenderState(D3DRS_POINTSIZE_MAX, F2D(500.0f));
    p = {0, 0, 0.5f, 0.125f, 0xFFFFFFFF}; // 0.125 x 64 / 0.5 = 16 pixels
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof p);
    px = BackBuffer();
    covered = 0;
    for (D3DCOLOR c : px)
        covered += c != 0xFF000000u;
    EXPECT_NEAR(covered, 256, 40);
    device_->SetTexture(0, nullptr);
    tex->Release();
}

// Triangles leave the point size out of their vertex program; points drawn after them with the
// same states still get the size of their vertices.
TEST_F(DeviceTest, PointsDrawnAfterTrianglesKeepTheirSize) {
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct PointVertex {
        float x, y, z, size;
        D3DCOLOR c;
    };
    // One vertex format serves both the triangle and the point. The primitive type is the only
    // thing that differs between the two draws, so it alone has to lead to a program that writes
    // the point size.
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE);
    const PointVertex triangle[3] = {
        {-1, -1, 0.5f, 1, 0xFF00FF00}, {-0.5f, -1, 0.5f, 1, 0xFF00FF00}, {-1, -0.5f, 0.5f, 1, 0xFF00FF00}};
    const PointVertex point = {0.5f, 0.5f, 0.5f, 8.0f, 0xFFFFFFFF};
    // In the second round both kinds of program exist already and the triangle follows a point, so
    // the switch is tried in both directions.
    for (int round = 0; round < 2; ++round) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(PointVertex)), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
        auto px = BackBuffer();
        int white = 0, green = 0;
        for (D3DCOLOR c : px) {
            white += c == 0xFFFFFFFFu;
            green += c == 0xFF00FF00u;
        }
        // A point 8 pixels wide covers 64. The triangle has legs of half a clip unit, 16 pixels,
        // and covers about 128; the lower limit of 20 only asks whether it was drawn at all.
        EXPECT_NEAR(white, 64, 16) << round << ": an 8 x 8 point";
        EXPECT_GT(green, 20) << round;
    }
}

TEST_F(DeviceTest, CompressedTextureDecodesItsBlocks) {
    IDirect3DTexture9 *tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // For block-compressed formats the pitch is the size of a row of blocks, not of a row of
    // texels. A level 4 texels wide has one 8-byte DXT1 block per row.
    EXPECT_EQ(lr.Pitch, 8);
    // Endpoints pure red and pure blue; the first row uses colour 0, the rest colour 1.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0x55, 0x55};
    std::memcpy(lr.pBits, block, 8);
    tex->UnlockRect(0);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetTexture(0, tex);
    DrawScreenQuad(0xFFFFFFFF);
    // The four texel rows are stretched over 64 pixels, 16 each. Row 4 lies in the first texel row
    // and row 40 in the third.
    EXPECT_EQ(Pixel(32, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(32, 40), 0xFF0000FFu);
    device_->SetTexture(0, nullptr);
    tex->Release();
}

// A level nobody wrote samples as zeros; one written after the texture was first drawn shows its texels.
TEST_F(DeviceTest, AnUnwrittenTextureLevelSamplesAsZeros) {
    IDirect3DTexture9 *tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    // The target is cleared to white so that the zeros of the unwritten texture show as black. Had
    // the quad not been drawn, the pixel would stay white.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    device_->SetTexture(0, tex);
    DrawScreenQuad(0xFFFFFFFF);
    // Only the colour is compared. The alpha of the zero texel is left out because this check is
    // about the texture's colour channels.
    EXPECT_EQ(Pixel(32, 32) & 0xFFFFFF, 0u) << std::hex << Pixel(32, 32);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(lr.pBits) + y * lr.Pitch)[x] = 0xFF00FF00u;
    tex->UnlockRect(0);
    // A read-only lock leaves what was sent.
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*static_cast<uint32_t *>(lr.pBits), 0xFF00FF00u);
    tex->UnlockRect(0);
    // Nothing was uploaded explicitly, and the texture had been drawn before it was written. The
    // write therefore has to mark the level as changed for this draw to bring up the new texels.
    DrawScreenQuad(0xFFFFFFFF);
    EXPECT_EQ(Pixel(32, 32), 0xFF00FF00u);
    device_->SetTexture(0, nullptr);
    tex->Release();
}

// Every level reads as zeros until written, whether read whole, in part or through its surface,
// and a part written leaves the rest of its level zero; a level filled whole takes the bytes
// given (and draws them), and a fill that cannot be taken leaves both the level and the bytes.
TEST_F(DeviceTest, UnwrittenLevelsReadAsZerosAndFilledLevelsAsTheirBytes) {
    IDirect3DTexture9 *tex = nullptr;
    // A level count of 0 asks for the full chain, halving each side down to 1: 8 x 4, 4 x 2, 2 x 1
    // and 1 x 1.
    ASSERT_EQ(device_->CreateTexture(8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    ASSERT_EQ(tex->GetLevelCount(), 4u);
    // Reads a level through a read-only lock and packs its rows tightly, leaving out any padding
    // the pitch adds, so the result can be compared with a plain byte array. If the lock fails it
    // returns an empty vector, so the level must not be locked when this is called.
    const auto levelBytes = [&](UINT level) {
        D3DSURFACE_DESC d;
        tex->GetLevelDesc(level, &d);
        std::vector<uint8_t> out;
        D3DLOCKED_RECT lr;
        if (tex->LockRect(level, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK)
            return out;
        for (UINT y = 0; y < d.Height; ++y) {
            const uint8_t *row = static_cast<const uint8_t *>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch;
            out.insert(out.end(), row, row + d.Width * 4);
        }
        tex->UnlockRect(level);
        return out;
    };
    // Level 1 (4 x 2) read part first, level 2 (2 x 1) through its surface, level 3 whole.
    D3DLOCKED_RECT lr;
    // The rectangle covers columns 1 and 2 of both rows. The pointer starts at its corner, so
    // row[0] is texel 1 of the level; only that texel is written and its neighbour is left at
    // zero.
    const RECT part{1, 0, 3, 2};
    ASSERT_EQ(tex->LockRect(1, &lr, &part, 0), D3D_OK);
    for (int y = 0; y < 2; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(lr.pBits) + y * lr.Pitch);
        EXPECT_EQ(row[0], 0u);
        EXPECT_EQ(row[1], 0u);
        row[0] = 0xFF112233u;
    }
    tex->UnlockRect(1);
    // The expected level is built by hand: zeros except for texel 1 of each row, at bytes 4 and
    // 20. A texel 0xFF112233 is stored low byte first, so blue leads and alpha comes last.
    std::vector<uint8_t> level1(4 * 2 * 4, 0);
    for (int y = 0; y < 2; ++y)
        std::memcpy(&level1[(static_cast<size_t>(y) * 4 + 1) * 4], "\x33\x22\x11\xFF", 4);
    EXPECT_EQ(levelBytes(1), level1);
    IDirect3DSurface9 *surface = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(2, &surface), D3D_OK);
    ASSERT_EQ(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(reinterpret_cast<const uint32_t *>(lr.pBits)[0] |
                  reinterpret_cast<const uint32_t *>(lr.pBits)[1],
              0u);
    surface->UnlockRect();
    surface->Release();
    EXPECT_EQ(levelBytes(3), std::vector<uint8_t>(4, 0));

    // One attempt at replacing a whole level. Levels 0, 1 and 2 take 128, 32 and 8 bytes; the
    // attempts with 9 bytes, with the level locked and with the missing level 4 have to be
    // refused.
    struct Fill {
        UINT level;
        size_t size;
        bool lockedFirst;
        HRESULT expected;
    };
    const Fill fills[] = {
        {0, 8 * 4 * 4, false, D3D_OK},
        {1, 4 * 2 * 4, false, D3D_OK},                 // over a level written in part
        {2, 2 * 1 * 4 + 1, false, D3DERR_INVALIDCALL}, // not the level's size
        {2, 2 * 1 * 4, true, D3DERR_INVALIDCALL},      // locked
        {4, 4, false, D3DERR_INVALIDCALL},             // no such level
    };
    for (const Fill &f : fills) {
        SCOPED_TRACE(testing::Message() << "level " << f.level << " size " << f.size);
        std::vector<uint8_t> bytes(f.size);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(0x40 + i * 7);
        // A copy is kept because a successful fill empties the vector passed to it. After a
        // refusal the same copy shows that the caller still has the bytes unchanged.
        const std::vector<uint8_t> given = bytes;
        const std::vector<uint8_t> before = f.level < 4 ? levelBytes(f.level) : std::vector<uint8_t>{};
        if (f.lockedFirst) {
            ASSERT_EQ(tex->LockRect(f.level, &lr, nullptr, 0), D3D_OK);
        }
        EXPECT_EQ(sc::FillTextureLevel(tex, f.level, bytes), f.expected);
        // The unlock has to come before the level is read back, since levelBytes takes a lock of
        // its own.
        if (f.lockedFirst)
            tex->UnlockRect(f.level);
        if (f.expected == D3D_OK) {
            EXPECT_TRUE(bytes.empty());
            EXPECT_EQ(levelBytes(f.level), given);
        } else {
            EXPECT_EQ(bytes, given);
            if (f.level < 4) {
                EXPECT_EQ(levelBytes(f.level), before);
            }
        }
    }
    // The filled top level is what the device draws.
    std::vector<uint8_t> green(8 * 4 * 4);
    for (size_t i = 0; i < green.size(); i += 4)
        std::memcpy(&green[i], "\x00\xFF\x00\xFF", 4);
    // Refills level 0, which the table has already filled once, so the draw also shows that a
    // later fill replaces an earlier one. The bytes are in the order blue, green, red, alpha.
    ASSERT_EQ(sc::FillTextureLevel(tex, 0, green), D3D_OK);
    device_->SetTexture(0, tex);
    DrawScreenQuad(0xFFFFFFFF);
    EXPECT_EQ(Pixel(32, 32), 0xFF00FF00u);
    device_->SetTexture(0, nullptr);
    tex->Release();

    // A texture without levels in memory (a render target) takes no fill, nor does no texture.
    IDirect3DTexture9 *target = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                     &target, nullptr),
              D3D_OK);
    std::vector<uint8_t> bytes(4 * 4 * 4, 1);
    // The vector has the right size for the level, so the refusal comes from the kind of texture.
    // The bytes must still be with the caller, and they are used again for the call without a
    // texture.
    EXPECT_EQ(sc::FillTextureLevel(target, 0, bytes), D3DERR_INVALIDCALL);
    EXPECT_EQ(bytes.size(), 4u * 4 * 4);
    target->Release();
    EXPECT_EQ(sc::FillTextureLevel(nullptr, 0, bytes), D3DERR_INVALIDCALL);
}

// Locks of parts of a level send what they changed and leave the rest of the level as it was on
// the device: each step's picture is the texture as its writes leave it, texel by texel, whether
// it is drawn after each write or after several (a managed texture sends them when drawn).
TEST_F(DeviceTest, RectangleLocksSendTheirRectanglesAndKeepTheRest) {
    // One lock and what is written through it, either on the texture or on the surface of its
    // level. Writes not marked as drawn pile up until a later one is, which makes several changed
    // rectangles wait together.
    struct Write {
        RECT rect; // all zeros: the whole level
        D3DCOLOR color;
        bool throughSurface;
        bool readOnly;
        bool drawn = true; // drawn right after; otherwise with a later write
    };
    struct Case {
        const char *name;
        std::vector<Write> writes;
    };
    constexpr UINT kSize = 8;
    // The zeroed rectangle marks a write of the whole level. The loop recognises it by right being
    // 0, which no real rectangle in the table has.
    const RECT whole{};
    const Case cases[] = {
        {"a rectangle of a level never sent", {{{2, 3, 5, 6}, 0xFF00FF00u, false, false}}},
        {"whole, then a rectangle",
         {{whole, 0xFFFF0000u, false, false}, {{1, 1, 4, 3}, 0xFF00FF00u, false, false}}},
        {"overlapping rectangles in turn",
         {{whole, 0xFFFF0000u, false, false},
          {{0, 0, 5, 5}, 0xFF00FF00u, false, false},
          {{3, 3, 8, 8}, 0xFF0000FFu, false, false},
          {{4, 0, 8, 2}, 0xFFFFFF00u, false, false}}},
        {"rectangles at the far edges",
         {{whole, 0xFF202020u, false, false},
          {{7, 0, 8, 8}, 0xFF00FF00u, false, false},
          {{0, 7, 8, 8}, 0xFF0000FFu, false, false}}},
        {"a rectangle through the level's surface",
         {{whole, 0xFFFF0000u, false, false}, {{2, 2, 6, 4}, 0xFF00FFFFu, true, false}}},
        {"a read-only rectangle lock changes nothing sent",
         {{whole, 0xFFFF0000u, false, false}, {{2, 2, 6, 6}, 0xFF00FF00u, false, true}}},
        {"rectangles written before the first draw",
         {{{0, 0, 3, 3}, 0xFF00FF00u, false, false, false}, {{5, 5, 8, 8}, 0xFF0000FFu, true, false}}},
        {"a few rectangles between two draws",
         {{whole, 0xFF404040u, false, false},
          {{0, 0, 4, 2}, 0xFFFF0000u, false, false, false},
          {{3, 1, 6, 5}, 0xFF00FF00u, true, false, false},
          {{1, 6, 8, 8}, 0xFF0000FFu, false, false}}},
        {"more rectangles between two draws than are sent one by one",
         {{whole, 0xFF404040u, false, false},
          {{0, 0, 1, 1}, 0xFFFF0000u, false, false, false},
          {{1, 1, 2, 2}, 0xFF00FF00u, false, false, false},
          {{2, 2, 3, 3}, 0xFF0000FFu, true, false, false},
          {{3, 3, 4, 4}, 0xFFFFFF00u, false, false, false},
          {{4, 4, 5, 5}, 0xFFFF00FFu, false, false, false},
          {{5, 5, 6, 6}, 0xFF00FFFFu, false, false, false},
          {{6, 6, 7, 7}, 0xFFFFFFFFu, false, false, false},
          {{7, 7, 8, 8}, 0xFF800000u, false, false, false},
          {{0, 7, 1, 8}, 0xFF008000u, false, false, false},
          {{7, 0, 8, 1}, 0xFF000080u, false, false, false},
          {{2, 5, 4, 7}, 0xFF808000u, false, false, false},
          {{1, 1, 3, 2}, 0xFF008080u, false, false}}},
        {"a whole write after rectangles waiting",
         {{whole, 0xFF404040u, false, false},
          {{1, 1, 4, 4}, 0xFF00FF00u, false, false, false},
          {whole, 0xFF0000FFu, false, false, false},
          {{2, 2, 3, 3}, 0xFFFF0000u, false, false}}},
    };
    // Each texel is magnified to a block of pixels, and point sampling keeps neighbours from
    // mixing, so the centre of a block shows the exact texel.
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    for (const Case &c : cases) {
        IDirect3DTexture9 *tex = nullptr;
        ASSERT_EQ(device_->CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
                  D3D_OK);
        // A model of the texture kept beside it, starting with zeros for the texels nobody writes.
        // Each write that is meant to count is repeated here, in the same order, so later
        // rectangles cover earlier ones just as they should on the device.
        std::array<D3DCOLOR, kSize * kSize> expected{}; // what the device should sample
        for (const Write &w : c.writes) {
            const bool all = w.rect.right == 0;
            const RECT r = all ? RECT{0, 0, kSize, kSize} : w.rect;
            D3DLOCKED_RECT lr{};
            const DWORD flags = w.readOnly ? D3DLOCK_READONLY : 0;
            IDirect3DSurface9 *surface = nullptr;
            if (w.throughSurface) {
                ASSERT_EQ(tex->GetSurfaceLevel(0, &surface), D3D_OK);
                ASSERT_EQ(surface->LockRect(&lr, all ? nullptr : &r, flags), D3D_OK) << c.name;
            } else {
                // For a whole write null is passed in place of a rectangle, so both forms of the
                // call are used. Inside a rectangle lock the pointer stands at the rectangle's
                // corner, which is why the loop below counts from 0 while the model is indexed
                // from r.left and r.top.
                ASSERT_EQ(tex->LockRect(0, &lr, all ? nullptr : &r, flags), D3D_OK) << c.name;
            }
            for (LONG y = 0; y < r.bottom - r.top; ++y)
                for (LONG x = 0; x < r.right - r.left; ++x)
                    reinterpret_cast<D3DCOLOR *>(static_cast<uint8_t *>(lr.pBits) + y * lr.Pitch)[x] = w.color;
            if (surface) {
                surface->UnlockRect();
                surface->Release();
            } else {
                tex->UnlockRect(0);
            }
            // A read-only lock is written through as well, but the model is left alone: these
            // texels change only the copy in memory and must not appear in the picture.
            if (!w.readOnly)
                for (LONG y = r.top; y < r.bottom; ++y)
                    for (LONG x = r.left; x < r.right; ++x)
                        expected[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)] = w.color;
            // Drawn after (most) writes, so that they are sent to a texture already on the device.
            if (!w.drawn)
                continue;
            device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
            device_->SetTexture(0, tex);
            DrawScreenQuad(0xFFFFFFFF);
        }
        // The picture is read once, after the last write of the case. That write therefore has to
        // be one that is drawn, as it is in all cases of the table.
        const std::vector<D3DCOLOR> px = BackBuffer();
        const UINT cell = kWidth / kSize;
        for (UINT y = 0; y < kSize; ++y)
            for (UINT x = 0; x < kSize; ++x) {
                // Unwritten texels are zeros, drawn as black (alpha is not blended).
                const D3DCOLOR want = expected[y * kSize + x] | 0xFF000000u;
                // Samples the centre of each texel's block. With 64 pixels over 8 texels a block
                // is 8 wide, so texel (2, 3) is read at pixel (20, 28).
                EXPECT_EQ(px[(y * cell + cell / 2) * kWidth + x * cell + cell / 2] | 0xFF000000u, want)
                    << c.name << " at texel " << x << "," << y;
            }
        device_->SetTexture(0, nullptr);
        tex->Release();
    }
}

// A managed texture reaches the device when first used, as Direct3D's managed pool does: a draw
// or PreLoad sends it, and a device reset keeps it; until then, and after, locks read exactly
// what was written, and each draw shows what the writes before it left.
TEST_F(DeviceTest, AManagedTextureGoesToTheDeviceWhenFirstUsed) {
    enum class Op { Write, Draw, PreLoad, Reset, Read };
    // One action in a texture's life. The colour means what is written, or what a draw or a read
    // must find; PreLoad and Reset do not use it.
    struct Step {
        Op op;
        D3DCOLOR color = 0; // written, or expected drawn or read
        // Checked after each step, so a texture that goes to the device too early fails as well as
        // one that goes too late. The writes and reads before the first use must leave it false.
        bool onDevice;      // whether the texture is on GL after the step
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"written, read and never drawn",
         {{Op::Write, 0xFF336699u, false}, {Op::Read, 0xFF336699u, false}, {Op::Write, 0xFF00FF00u, false},
          {Op::Read, 0xFF00FF00u, false}}},
        {"drawn, then written and drawn again",
         {{Op::Write, 0xFFFF0000u, false}, {Op::Draw, 0xFFFF0000u, true}, {Op::Write, 0xFF0000FFu, true},
          {Op::Read, 0xFF0000FFu, true}, {Op::Draw, 0xFF0000FFu, true}}},
        {"preloaded, then drawn",
         {{Op::Write, 0xFF00FF00u, false}, {Op::PreLoad, 0, true}, {Op::Draw, 0xFF00FF00u, true}}},
        {"never written, drawn as zeros", {{Op::Draw, 0xFF000000u, true}}},
        {"the device reset before its first draw",
         {{Op::Write, 0xFFFFFF00u, false}, {Op::Reset, 0, false}, {Op::Draw, 0xFFFFFF00u, true}}},
        {"drawn, the device reset, then written and drawn",
         {{Op::Write, 0xFFFF0000u, false}, {Op::Draw, 0xFFFF0000u, true}, {Op::Reset, 0, true},
          {Op::Draw, 0xFFFF0000u, true}, {Op::Write, 0xFF00FFFFu, true}, {Op::Draw, 0xFF00FFFFu, true}}},
    };
    constexpr UINT kSize = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9 *tex = nullptr;
        ASSERT_EQ(device_->CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
                  D3D_OK);
        for (const Step &step : c.steps) {
            D3DLOCKED_RECT lr{};
            switch (step.op) {
            case Op::Write:
            case Op::Read: {
                // Writing and reading share the loop over the texels. Only the write takes a plain
                // lock; the read uses a read-only one, so that it does not mark the level as
                // changed.
                const bool write = step.op == Op::Write;
                ASSERT_EQ(tex->LockRect(0, &lr, nullptr, write ? 0 : D3DLOCK_READONLY), D3D_OK);
                for (UINT y = 0; y < kSize; ++y)
                    for (UINT x = 0; x < kSize; ++x) {
                        auto &texel =
                            reinterpret_cast<D3DCOLOR *>(static_cast<uint8_t *>(lr.pBits) + y * lr.Pitch)[x];
                        if (write)
                            texel = step.color;
                        else
                            EXPECT_EQ(texel, step.color) << "texel " << x << "," << y;
                    }
                tex->UnlockRect(0);
                break;
            }
            case Op::Draw:
                // The grey clear matches none of the expected colours, so a quad that was not
                // drawn is noticed. The depth is cleared too, because earlier draws of the case
                // have left theirs.
                device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.0f, 0);
                device_->SetTexture(0, tex);
                DrawScreenQuad(0xFFFFFFFF);
                // Unbound right away, so that no stage holds the texture during a later write or
                // reset. The back buffer keeps the picture, which is read afterwards.
                device_->SetTexture(0, nullptr);
                EXPECT_TRUE(AllNear(BackBuffer(), step.color, 0));
                break;
            case Op::PreLoad:
                tex->PreLoad();
                break;
            case Op::Reset: {
                // The device is lost first and then reset, the order a program goes through. The
                // texture is managed and is not released for it, unlike what default-pool
                // resources require.
                sc::LoseDevice(device_);
                D3DPRESENT_PARAMETERS pp = WindowedParams(kWidth, kHeight);
                ASSERT_EQ(device_->Reset(&pp), D3D_OK);
                break;
            }
            }
            // The cast reaches the implementation class behind the interface, because Direct3D
            // itself has no call that tells whether a texture has reached GL.
            EXPECT_EQ(static_cast<sc::d3d9::Texture *>(tex)->OnGl(), step.onDevice);
        }
        tex->Release();
    }
}

// A managed texture whose lower levels are made from level 0 draws them from level 0 as last
// written, whether written before its first draw or after.
TEST_F(DeviceTest, AManagedTextureMakesItsMipmapsFromItsTopLevelWhenDrawn) {
    IDirect3DTexture9 *tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex,
                                     nullptr),
              D3D_OK);
    // The chain is 4 x 4, 2 x 2 and 1 x 1, so the smallest level has index 2.
    const UINT smallest = tex->GetLevelCount() - 1;
    ASSERT_EQ(smallest, 2u);
    // Only the 1 x 1 level is sampled.
    device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    device_->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, smallest);
    // The first colour is written before the texture's first draw, the other two after it. A chain
    // that was generated only once would go on showing red. The level has a single colour, so
    // averaging it down is exact and no tolerance is needed.
    for (const D3DCOLOR color : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
        SCOPED_TRACE(testing::Message() << std::hex << color);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x)
                reinterpret_cast<D3DCOLOR *>(static_cast<uint8_t *>(lr.pBits) + y * lr.Pitch)[x] = color;
        tex->UnlockRect(0);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
        device_->SetTexture(0, tex);
        DrawScreenQuad(0xFFFFFFFF);
        EXPECT_TRUE(AllNear(BackBuffer(), color, 0));
    }
    device_->SetTexture(0, nullptr);
    tex->Release();
}

namespace {

// A 4 x 4 level whose rows each repeat one texel value of bpp bytes (little endian).
std::vector<uint8_t> Rows(int bpp, std::array<uint32_t, 4> rows) {
    // Takes the low bpp bytes of each value, lowest first: with two bytes 0xF800 is stored as 00
    // F8. The result has 16 x bpp bytes without padding between the rows.
    std::vector<uint8_t> level;
    for (uint32_t v : rows)
        for (int x = 0; x < 4; ++x)
            for (int b = 0; b < bpp; ++b)
                level.push_back(static_cast<uint8_t>(v >> (8 * b)));
    return level;
}

// A DXT colour block with four rows of one index each.
std::vector<uint8_t> ColourBlock(uint16_t c0, uint16_t c1, std::array<uint8_t, 4> rowIndex) {
    // The two end points come first, low byte first, followed by one byte per row with two bits
    // per texel. Repeating an index four times fills the row: index 2 gives 0xAA. The index has to
    // be 0 to 3, or its bits would spill into the neighbouring texels.
    std::vector<uint8_t> b = {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8),
                              static_cast<uint8_t>(c1), static_cast<uint8_t>(c1 >> 8)};
    for (uint8_t i : rowIndex)
        b.push_back(static_cast<uint8_t>(i | i << 2 | i << 4 | i << 6));
    return b;
}

// Joins the alpha half and the colour half of a DXT3 or DXT5 block, with the alpha half given
// first. The first vector is taken by value and extended, so the caller's own is not changed.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A texture format with a level stored in it and the colours that sampling must return. Each of
// the four texel rows has one colour, so one pixel per row is enough to check it.
struct FormatCase {
    const char *name;
    D3DFORMAT format;
    std::vector<uint8_t> level;   // the 4 x 4 level as the caller stores it
    std::array<D3DCOLOR, 4> rows; // what sampling reads in each texel row
    int tolerance;
};

// GoogleTest finds this overload by the argument's namespace and prints the case by its name,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const FormatCase &c, std::ostream *os) {
    *os << c.name;
}

// Pure red and pure blue in 5-6-5 bits. As numbers red is the larger, and in DXT1 the order of the
// two end points decides between four colours and three with transparency; the cases swap them to
// get either.
const uint16_t kRed565 = 0xF800, kBlue565 = 0x001F;

} // namespace

class TextureFormats : public DeviceTest, public testing::WithParamInterface<FormatCase> {};

// Each row of the texture is drawn over a quarter of the target, once for its colour and once
// with its alpha replicated into the colour channels.
TEST_P(TextureFormats, SampleAsDirect3DReadsThem) {
    const FormatCase &c = GetParam();
    IDirect3DTexture9 *tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // A compressed 4 x 4 level is a single block and therefore one row of memory; the other
    // formats have four rows. DXT5 copies 16 bytes once, and R5G6B5 copies 8 bytes four times. The
    // copy goes row by row because the pitch may be larger than the row.
    size_t rowBytes = c.level.size() / (sc::IsCompressedFormat(c.format) ? 1 : 4);
    for (size_t row = 0; row * rowBytes < c.level.size(); ++row)
        std::memcpy(static_cast<uint8_t *>(lr.pBits) + row * lr.Pitch, &c.level[row * rowBytes], rowBytes);
    tex->UnlockRect(0);
    device_->SetTexture(0, tex);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The target's own alpha is not looked at; D3DTA_ALPHAREPLICATE brings the texture's alpha
    // into the three colour channels, where it can be read. A row of 0x40123456 is expected as
    // 0xFF123456 first and as 0xFF404040 in the second pass.
    for (DWORD replicate : {0u, static_cast<unsigned>(D3DTA_ALPHAREPLICATE)}) {
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | replicate);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawScreenQuad(0xFFFFFFFF);
        auto px = BackBuffer();
        for (int row = 0; row < 4; ++row) {
            D3DCOLOR want = c.rows[row] | 0xFF000000u;
            if (replicate) {
                DWORD a = c.rows[row] >> 24;
                want = 0xFF000000u | a << 16 | a << 8 | a;
            }
            // Each texel row covers 16 pixel rows, and 8 leads to the middle of them. The column
            // is free to choose, since the texels of a row are equal.
            D3DCOLOR got = px[(row * 16 + 8) * kWidth + 40];
            EXPECT_TRUE(Near(got, want, c.tolerance))
                << c.name << (replicate ? " alpha" : " colour") << " of row " << row << ": 0x" << std::hex
                << got << ", expected 0x" << want;
        }
    }
    device_->SetTexture(0, nullptr);
    tex->Release();
}

// The expected values follow from widening to 8 bits. In A4R4G4B4 a nibble is repeated, so 0x1234
// reads as 0x11223344. The DXT1 colours between the end points are 255 x 2 / 3 = 0xAA and 255 / 3
// = 0x55. With eight alphas code 2 gives 255 x 6 / 7 = 0xDA and code 7 gives 0x24; with six, codes
// 2 and 5 give 255 / 5 = 0x33 and 0xCC.
INSTANTIATE_TEST_SUITE_P(
    Format, TextureFormats,
    testing::Values(FormatCase{"A8R8G8B8",
                               D3DFMT_A8R8G8B8,
                               Rows(4, {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x40123456}),
                               {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x40123456},
                               0},
                    FormatCase{"X8R8G8B8 ignores the stored alpha",
                               D3DFMT_X8R8G8B8,
                               Rows(4, {0x00FF0000, 0x1200FF00, 0x800000FF, 0x00123456}),
                               {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF123456},
                               0},
                    FormatCase{"R5G6B5",
                               D3DFMT_R5G6B5,
                               Rows(2, {0xF800, 0x07E0, 0x001F, 0x8410}),
                               {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848184},
                               2},
                    FormatCase{"A1R5G5B5",
                               D3DFMT_A1R5G5B5,
                               Rows(2, {0x7C00, 0x83E0, 0x801F, 0x0000}),
                               {0x00FF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000},
                               0},
                    FormatCase{"A4R4G4B4",
                               D3DFMT_A4R4G4B4,
                               Rows(2, {0xF800, 0x80F0, 0x000F, 0x1234}),
                               {0xFF880000, 0x8800FF00, 0x000000FF, 0x11223344},
                               0},
                    FormatCase{"L8",
                               D3DFMT_L8,
                               Rows(1, {0x00, 0x80, 0xFF, 0x40}),
                               {0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFF404040},
                               0},
                    FormatCase{"A8L8",
                               D3DFMT_A8L8,
                               Rows(2, {0x80FF, 0xFF40, 0x0000, 0x4080}),
                               {0x80FFFFFF, 0xFF404040, 0x00000000, 0x40808080},
                               0},
                    // Red and blue end points; rows pick end point 0, 1 and the two thirds between.
                    FormatCase{"DXT1 four colours",
                               D3DFMT_DXT1,
                               ColourBlock(kRed565, kBlue565, {0, 1, 2, 3}),
                               {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA},
                               2},
                    // End point 0 not above end point 1: index 2 is the middle, index 3 transparent black.
                    FormatCase{"DXT1 three colours and transparent",
                               D3DFMT_DXT1,
                               ColourBlock(kBlue565, kRed565, {0, 1, 2, 3}),
                               {0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x00000000},
                               2},
                    // Explicit 4-bit alphas per row (F, 8, 0, 4) over red.
                    FormatCase{"DXT3",
                               D3DFMT_DXT3,
                               Cat({0xFF, 0xFF, 0x88, 0x88, 0x00, 0x00, 0x44, 0x44},
                                   ColourBlock(kRed565, kBlue565, {0, 0, 0, 1})),
                               {0xFFFF0000, 0x88FF0000, 0x00FF0000, 0x440000FF},
                               2},
                    // Alphas 255 and 0 with six steps between; rows use codes 0, 1, 2 and 7.
                    FormatCase{"DXT5 eight alphas",
                               D3DFMT_DXT5,
                               Cat({0xFF, 0x00, 0x00, 0x90, 0x24, 0x92, 0xF4, 0xFF},
                                   ColourBlock(kRed565, kBlue565, {0, 0, 0, 0})),
                               {0xFFFF0000, 0x00FF0000, 0xDAFF0000, 0x24FF0000},
                               2},
                    // Alphas 0 and 255 with four steps between plus 0 and 255; rows use codes 6, 7, 2 and 5.
                    FormatCase{"DXT5 six alphas",
                               D3DFMT_DXT5,
                               Cat({0x00, 0xFF, 0xB6, 0xFD, 0xFF, 0x92, 0xD4, 0xB6},
                                   ColourBlock(kRed565, kBlue565, {1, 1, 1, 1})),
                               {0x000000FF, 0xFF0000FF, 0x330000FF, 0xCC0000FF},
                               2}),
    [](const testing::TestParamInfo<FormatCase> &i) {
        // Same rule as for the stage cases: anything that is not a letter or digit becomes an
        // underscore, so "DXT5 six alphas" runs as DXT5_six_alphas.
        std::string n = i.param.name;
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST_F(DeviceTest, RectangleLocksOfGpuSurfacesReadAndWriteOnlyTheRectangle) {
    IDirect3DTexture9 *rt = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt,
                                     nullptr),
              D3D_OK);
    IDirect3DSurface9 *target = nullptr, *bb = nullptr;
    rt->GetSurfaceLevel(0, &target);
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    // A surface and its width, which also serves as its height, since both surfaces are square.
    // The two cases take the same steps through a texture's level and through the device's own
    // back buffer.
    struct Case {
        const char *name;
        IDirect3DSurface9 *surface;
        UINT width;
    } cases[] = {{"render target texture", target, 16}, {"back buffer", bb, kWidth}};
    for (const Case &c : cases) {
        // Each pixel a colour of its own: x in blue, y in green.
        std::vector<D3DCOLOR> all(c.width * c.width);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(c.surface->LockRect(&lr, nullptr, 0), D3D_OK) << c.name;
        // Fills the surface and the model together. The pixel at (3, 5) becomes 0xFF000503, so any
        // mix-up of rows, columns or origin gives a value that belongs to another place.
        for (UINT y = 0; y < c.width; ++y)
            for (UINT x = 0; x < c.width; ++x)
                static_cast<D3DCOLOR *>(lr.pBits)[y * (lr.Pitch / 4) + x] = all[y * c.width + x] =
                    0xFF000000u | y << 8 | x;
        c.surface->UnlockRect();

        // The edges are left, top, right, bottom, with right and bottom left out, so this is 4
        // pixels wide and 3 high. The locked pointer starts at (3, 5), hence the offsets in the
        // comparison.
        RECT r{3, 5, 7, 8};
        ASSERT_EQ(c.surface->LockRect(&lr, &r, D3DLOCK_READONLY), D3D_OK) << c.name;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(static_cast<const D3DCOLOR *>(lr.pBits)[y * (lr.Pitch / 4) + x],
                          all[(5 + y) * c.width + 3 + x])
                    << c.name << " at " << x << ", " << y;
        c.surface->UnlockRect();

        // Writing through a rectangle changes it and nothing around it.
        ASSERT_EQ(c.surface->LockRect(&lr, &r, 0), D3D_OK) << c.name;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<D3DCOLOR *>(lr.pBits)[y * (lr.Pitch / 4) + x] = 0xFFFF00FF;
        c.surface->UnlockRect();
        for (UINT y = 0; y < 3; ++y)
            for (UINT x = 3; x < 7; ++x)
                all[(5 + y) * c.width + x] = 0xFFFF00FF;
        // Reads the surface as a whole and compares it with the model, in which only the rectangle
        // was changed. This also catches pixels around the rectangle that a write-back might have
        // touched. The alpha is forced on because a back buffer without alpha need not return it.
        auto px = SurfacePixels(c.surface, false);
        int mismatches = 0;
        for (size_t i = 0; i < all.size(); ++i)
            mismatches += (px[i] | 0xFF000000u) != all[i];
        EXPECT_EQ(mismatches, 0) << c.name;

        // One rectangle ends a single column past the surface, and the other has equal left and
        // right edges and so no area. Both locks must fail and leave the surface unlocked, which
        // the refused UnlockRect confirms.
        RECT outside{0, 0, static_cast<LONG>(c.width) + 1, 1}, empty{2, 2, 2, 3};
        EXPECT_EQ(c.surface->LockRect(&lr, &outside, 0), D3DERR_INVALIDCALL) << c.name;
        EXPECT_EQ(c.surface->LockRect(&lr, &empty, 0), D3DERR_INVALIDCALL) << c.name;
        EXPECT_EQ(c.surface->UnlockRect(), D3DERR_INVALIDCALL) << c.name;
    }
    target->Release();
    bb->Release();
    rt->Release();
}

TEST_F(DeviceTest, StateBlocksCaptureApplyAndRecord) {
    IDirect3DStateBlock9 *all = nullptr;
    // A block of all states takes its values at creation, so it holds the device's defaults. The
    // changes that follow must all be undone when it is applied.
    ASSERT_EQ(device_->CreateStateBlock(D3DSBT_ALL, &all), D3D_OK);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    IDirect3DTexture9 *tex = SolidTexture(0xFFFFFFFF);
    device_->SetTexture(1, tex);
    ASSERT_EQ(all->Apply(), D3D_OK);
    DWORD v = 0;
    device_->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CCW));
    device_->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
    IDirect3DBaseTexture9 *bound = nullptr;
    device_->GetTexture(1, &bound);
    // The block was captured with nothing bound at stage 1, and applying it has to unbind the
    // texture again. GetTexture would add a reference to a bound texture; with null there is none
    // to give back.
    EXPECT_EQ(bound, nullptr);

    // A recorded block holds only what was set while recording, and setting does not reach the device.
    ASSERT_EQ(device_->BeginStateBlock(), D3D_OK);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    device_->GetRenderState(D3DRS_ZFUNC, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCMP_LESSEQUAL));
    IDirect3DStateBlock9 *recorded = nullptr;
    ASSERT_EQ(device_->EndStateBlock(&recorded), D3D_OK);
    // This state is not part of the recorded block. It has to keep its new value through Apply,
    // which separates a recorded block from one that holds all states.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    recorded->Apply();
    device_->GetRenderState(D3DRS_ZFUNC, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCMP_GREATER));
    device_->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CW));
    // Capture refreshes the held values.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    // Capture reads the device's present values for the states the block already holds. The block
    // goes from GREATER to EQUAL, and the LESS set afterwards is what the second Apply has to
    // replace.
    recorded->Capture();
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    recorded->Apply();
    device_->GetRenderState(D3DRS_ZFUNC, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCMP_EQUAL));
    recorded->Release();
    all->Release();
    tex->Release();
}

// Reads the states of a newly made device. Many of the other tests set only what they need and
// count on these defaults, among them LESSEQUAL, counter-clockwise culling and lighting being on.
TEST_F(DeviceTest, DefaultsMatchTheDirect3DDevice) {
    struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } rs[] = {{D3DRS_ZENABLE, D3DZB_TRUE},
              {D3DRS_CULLMODE, D3DCULL_CCW},
              {D3DRS_LIGHTING, TRUE},
              {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
              {D3DRS_SRCBLEND, D3DBLEND_ONE},
              {D3DRS_DESTBLEND, D3DBLEND_ZERO},
              {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
              {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
              {D3DRS_COLORVERTEX, TRUE},
              {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
              {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
              {D3DRS_FILLMODE, D3DFILL_SOLID},
              {D3DRS_AMBIENT, 0}};
    for (auto &r : rs) {
        // Starts from a value that none of the expected ones equals, so a getter that leaves the
        // variable untouched is noticed.
        DWORD v = 0xDEAD;
        device_->GetRenderState(r.state, &v);
        EXPECT_EQ(v, r.value) << "render state " << r.state;
    }
    DWORD v;
    device_->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
    device_->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));
    device_->GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_SELECTARG1));
    device_->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &v);
    // Each stage reads the coordinate set of its own number by default, so stage 3 must report 3
    // and not 0.
    EXPECT_EQ(v, 3u);
    device_->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_POINT));
    device_->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_WRAP));
    D3DVIEWPORT9 vp;
    device_->GetViewport(&vp);
    EXPECT_EQ(vp.Width, kWidth);
    EXPECT_EQ(vp.MaxZ, 1.0f);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(device_->GetDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    DWORD passes = 0;
    EXPECT_EQ(device_->ValidateDevice(&passes), D3D_OK);
    EXPECT_EQ(passes, 1u);
}

namespace {
// The query set with SetWindowSizeQuery is a plain function without captures, so the test steers
// its answer through these two variables. They outlive the test, which therefore sets them at its
// start.
int g_clientWidth = 64, g_clientHeight = 64;
bool ClientSize(HWND, int *w, int *h) {
    *w = g_clientWidth;
    *h = g_clientHeight;
    return true;
}
} // namespace

// Goes through a loss and a reset in order: a lost device refuses Present, the reset is refused
// while default-pool resources or back buffer references are alive, and after it the managed
// buffer, the states, presentation and newly made resources must all work.
TEST_F(DeviceTest, ResetNeedsDefaultPoolResourcesReleasedAndEndsALoss) {
    IDirect3DVertexBuffer9 *managed = nullptr, *dynamic = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    ASSERT_EQ(device_->CreateVertexBuffer(500 * 20, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_POINTS,
                                          0x62, D3DPOOL_DEFAULT, &dynamic, nullptr),
              D3D_OK);
    // Puts the device into the lost state without any real cause. Present then reports the loss,
    // while TestCooperativeLevel says that the device is ready to be reset.
    sc::LoseDevice(device_);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 16;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL); // the default-pool buffer is still alive
    IDirect3DSurface9 *bb = nullptr;
    // This reference is taken on purpose, so that the next Reset has only the back buffer to
    // object to once the dynamic buffer is gone. The two refusals are seen apart that way.
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    dynamic->Release();
    EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL); // and so is a reference to the back buffer
    bb->Release();
    ASSERT_EQ(device_->Reset(&pp), D3D_OK);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    D3DSURFACE_DESC d;
    bb->GetDesc(&d);
    EXPECT_EQ(d.Width, 32u);
    EXPECT_EQ(d.Height, 16u);
    bb->Release();
    // The format was left at zero in the structure, and Reset writes the one it chose back into
    // it. The caller's structure is therefore an output as well as an input.
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    // Managed resources survive and stay usable.
    void *data = nullptr;
    EXPECT_EQ(managed->Lock(0, 0, &data, 0), D3D_OK);
    managed->Unlock();
    managed->Release();
    // States are back to their defaults.
    DWORD v;
    device_->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DZB_TRUE));
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    sc::FrameImage f;
    // The structure given to Reset named no window, and the frame still has to arrive under the
    // window the device was created with, in the new size.
    ASSERT_TRUE(sc::GetLastFrame(Window(), f));
    EXPECT_EQ(f.width, 32);
    EXPECT_EQ(f.pixels[0], 0xFF00FF00u);

    // Default-pool resources made again after the reset draw as before: a dynamic buffer drawn
    // into a render-target texture whose colour then reaches the back buffer.
    ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                          sc::test::kScreenFvf, D3DPOOL_DEFAULT, &dynamic, nullptr),
              D3D_OK);
    IDirect3DTexture9 *rt = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt,
                                     nullptr),
              D3D_OK);
    ScreenVertex *q = nullptr;
    ASSERT_EQ(dynamic->Lock(0, 0, reinterpret_cast<void **>(&q), D3DLOCK_DISCARD), D3D_OK);
    const float corners[4][2] = {{0, 0}, {32, 0}, {0, 16}, {32, 16}};
    for (int i = 0; i < 4; ++i)
        q[i] = {corners[i][0] - 0.5f, corners[i][1] - 0.5f, 0.5f, 1, 0xFFFFFFFF,
                corners[i][0] / 32,   corners[i][1] / 16};
    dynamic->Unlock();
    IDirect3DSurface9 *level = nullptr;
    rt->GetSurfaceLevel(0, &level);
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    // The texture is filled by clearing it as a target. The back buffer then becomes the target
    // again before the texture is bound for sampling.
    device_->SetRenderTarget(0, level);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF80, 1.0f, 0);
    device_->SetRenderTarget(0, bb);
    device_->SetTexture(0, rt);
    device_->SetFVF(sc::test::kScreenFvf);
    device_->SetStreamSource(0, dynamic, 0, sizeof(ScreenVertex));
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    auto px = SurfacePixels(bb, false);
    EXPECT_EQ(px[8 * 32 + 16], 0xFF00FF80u); // the target's colour, sampled
    // The bindings are taken off before the resources are released. The frames kept for the window
    // are forgotten last, so that the next test does not find this one's picture.
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetTexture(0, nullptr);
    level->Release();
    bb->Release();
    rt->Release();
    dynamic->Release();
    sc::ForgetFrames(Window());
}

// The back and depth buffers a reset makes start cleared (black, far depth) also when the
// reset ends a loss, so that a draw with the depth test on shows before any clear.
TEST_F(DeviceTest, BuffersMadeByAResetStartCleared) {
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "after a loss" : "without a loss");
        // The old buffers are left grey with depth 0, the nearest there is. If either were carried
        // over, the reset would show grey, or the green quad would fail the depth test.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 0.0f, 0);
        if (lost)
            sc::LoseDevice(device_);
        D3DPRESENT_PARAMETERS pp = WindowedParams(kWidth, kHeight);
        ASSERT_EQ(device_->Reset(&pp), D3D_OK);
        EXPECT_TRUE(AllNear(BackBuffer(), 0xFF000000u, 0));
        // Drawn with the default depth test and no clear since the reset. It appears only if the
        // new depth buffer starts at the far value; the picture is black before and must be green
        // all over after.
        DrawScreenQuad(0xFF00FF00u);
        EXPECT_TRUE(AllNear(BackBuffer(), 0xFF00FF00u, 0));
    }
}

TEST_F(DeviceTest, PresentAfterAWindowResizeLosesTheDeviceUntilResetWithTheNewSize) {
    g_clientWidth = 64;
    g_clientHeight = 64;
    // From here on the device learns the window's size from ClientSize. The first Present still
    // succeeds because the answer equals the back buffer's 64 x 64.
    sc::SetWindowSizeQuery(ClientSize);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    g_clientWidth = 80;
    g_clientHeight = 40;
    // The window now reports 80 x 40 against a back buffer of 64 x 64. Present notices the
    // difference and turns it into a lost device, which is what makes a program call Reset.
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Draws while lost are accepted and do nothing.
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = Window();
    // Width and height are zero in the structure, so the size comes from the window, and Reset
    // writes the 80 and 40 it used back into it. After that the sizes agree again and Present goes
    // through.
    ASSERT_EQ(device_->Reset(&pp), D3D_OK); // zero size: the window's client size
    EXPECT_EQ(pp.BackBufferWidth, 80u);
    EXPECT_EQ(pp.BackBufferHeight, 40u);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    sc::FrameImage f;
    ASSERT_TRUE(sc::GetLastFrame(Window(), f));
    EXPECT_EQ(f.width, 80);
    // The query is shared by the whole process and not held by the device alone, so it is taken
    // off again; otherwise a later test would be measured against this one's window size.
    sc::SetWindowSizeQuery(nullptr);
    sc::ForgetFrames(Window());
}

TEST_F(DeviceTest, BadCallsFailWithoutSideEffects) {
    // The pointer starts with a value that is not null, so the check after the first failure shows
    // that CreateTexture clears its output and does not just leave it alone.
    IDirect3DTexture9 *t = reinterpret_cast<IDirect3DTexture9 *>(1);
    EXPECT_EQ(device_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(t, nullptr);
    // The three refusals have different reasons: a side of zero, a palette format the device does
    // not offer, and a render target, which Direct3D allows only in the default pool.
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &t, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1),
              D3DERR_INVALIDCALL); // no indices
    // Scenes have to be paired. An end without a beginning and a second beginning inside an open
    // scene are refused, and the refused calls must not disturb the pair around them.
    EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_EQ(device_->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    // The third field is the element's data type, and 99 is not one of the declared types. The
    // declaration is otherwise well formed, with its end marker, so the type is what has to be
    // refused.
    D3DVERTEXELEMENT9 bad[] = {{0, 0, 99, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9 *decl = nullptr;
    EXPECT_EQ(device_->CreateVertexDeclaration(bad, &decl), D3DERR_INVALIDCALL);
    EXPECT_EQ(decl, nullptr);
}

// Needs no device and so does not use the fixture: it asks the Direct3D object the questions a
// program puts before it creates one, about the adapter, its modes, the formats and the
// capabilities.
TEST(Direct3D, ReportsAnAdapterModesAndFormatsForAFramework) {
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // The argument is the version of the headers a program was built with, and one that does not
    // match D3D_SDK_VERSION gets no object.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    UINT n = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    ASSERT_GT(n, 0u);
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 640u);
    // Modes are numbered from 0, so n is the first index past the end and must be refused. Mode 0
    // exists because the count was checked to be above zero.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, n, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                     D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_TEXTURE,
                                     D3DFMT_X8R8G8B8),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5),
              D3D_OK);
    // The compressed format is offered for textures and the palette format is not, which agrees
    // with CreateTexture refusing D3DFMT_P8 on the device.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_P8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                     D3DRTYPE_SURFACE, D3DFMT_D24S8),
              D3D_OK);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // A program uses these capabilities to choose hardware vertex processing and its texture
    // stages. The version is compared as a lower bound, since the macro packs the major number
    // above the minor one and larger versions compare greater.
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_GE(caps.VertexShaderVersion, static_cast<DWORD>(D3DVS_VERSION(1, 1)));
    EXPECT_EQ(caps.MaxSimultaneousTextures, 8u);
    d3d->Release();
}
