/*
 * Draws text, sprites and shaded quads on the fixture's device and judges them by the pixels read
 * back. A test usually clears the target to opaque black, draws, takes the picture with BackBuffer
 * and either measures its ink box or compares it whole with a reference picture. Whole-picture
 * comparison is how shared faces, joined flushes and long runs are checked: the same scene is
 * drawn two ways and must match exactly. Device state and the back buffer carry over from one draw
 * to the next within a test, so the clears and the order of calls matter.
 */
#include "d3dx/d3dx9.h"
#include "d3d9_testing/device_fixture.h"
#include "d3dx/font_metrics.h"

#include <climits>
#include <cstring>
#include <string>

using sc::test::DeviceTest;
using sc::test::Near;

namespace {

// Right and bottom are inclusive, the last inked column and row. Without ink the box stays
// inverted, with left and top at 1 << 30 and right and bottom at -1, so count is what tells
// whether anything was drawn.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};

// The bounding box of pixels that differ from the background.
Box Ink(const std::vector<D3DCOLOR> &px, int width, D3DCOLOR background) {
    Box b;
    for (size_t i = 0; i < px.size(); ++i) {
        if (px[i] == background)
            continue;
        // The pixels are taken as tightly packed rows, so width must be the width of the picture
        // that was read. At a width of 64, index 130 is x 2, y 2.
        int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
        b.left = std::min(b.left, x), b.top = std::min(b.top, y);
        b.right = std::max(b.right, x), b.bottom = std::max(b.bottom, y);
        ++b.count;
    }
    return b;
}

// An Arial font of the height and weight on the device (null, with a failure, when it cannot be made).
ID3DXFont *ArialFont(IDirect3DDevice9 *device, INT height, UINT weight) {
    // An EXPECT is used because a fatal assertion cannot return from a function that has a value.
    // The caller has to test the pointer itself and owns the one reference it gets.
    ID3DXFont *font = nullptr;
    EXPECT_EQ(D3DXCreateFontW(device, height, 0, weight, 1, FALSE, DEFAULT_CHARSET, 0, 0, 0, L"Arial", &font),
              D3D_OK);
    return font;
}

} // namespace

TEST_F(DeviceTest, FontDrawsTextInItsColourInsideTheRectangle) {
    ID3DXFont *font = nullptr;
    // A negative height asks for the height of the characters, not of the line cell, so one drawn
    // line comes out at 14 pixels or more.
    ASSERT_EQ(D3DXCreateFontW(device_, -14, 0, FW_NORMAL, 1, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Arial", &font),
              D3D_OK);
    ASSERT_EQ(font->PreloadTextW(L"Hello", -1), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    RECT r{10, 20, 60, 44};
    // With no sprite passed in, the text is on the target when the call returns, so the back
    // buffer can be read at once. The return value is the height of the text, not a status.
    INT h = font->DrawTextW(nullptr, L"Hello", -1, &r, DT_LEFT | DT_TOP, 0xFF00FF00);
    EXPECT_GE(h, 14);
    auto px = BackBuffer();
    Box b = Ink(px, kWidth, 0xFF000000);
    ASSERT_GT(b.count, 20);
    EXPECT_GE(b.left, 10);
    EXPECT_GE(b.top, 20);
    EXPECT_LT(b.right, 60);
    EXPECT_LT(b.bottom, 44);
    // Fully covered pixels carry the colour; partly covered ones only a fraction of it.
    int pure = 0;
    for (D3DCOLOR c : px) {
        // The mask keeps red and blue. Green text blended over black can only give some level of
        // green, so either channel being set would mean a wrong colour or wrong blending.
        EXPECT_EQ(c & 0x00FF00FF, 0u) << std::hex << c;
        pure += c == 0xFF00FF00u;
    }
    EXPECT_GT(pure, 5);

    // Clipped: nothing leaves a small rectangle; centred text sits in the middle.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The rectangle is smaller than the word both ways, 8 rows against a 14-pixel font, so glyphs
    // have to be cut and not merely left out.
    RECT small{0, 0, 12, 8};
    font->DrawTextW(nullptr, L"Hello", -1, &small, DT_LEFT | DT_TOP, 0xFFFFFFFF);
    b = Ink(BackBuffer(), kWidth, 0xFF000000);
    EXPECT_LT(b.right, 12);
    EXPECT_LT(b.bottom, 8);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    RECT whole{0, 0, 64, 64};
    font->DrawTextW(nullptr, L"ii", -1, &whole, DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0xFFFFFFFF);
    b = Ink(BackBuffer(), kWidth, 0xFF000000);
    // The text is centred by its advance widths and line height, while the box measures ink, so
    // the two centres differ a little. The vertical tolerance is wider because a line also holds
    // room for descenders, which this text does not use.
    EXPECT_NEAR((b.left + b.right) / 2.0, 32, 3);
    EXPECT_NEAR((b.top + b.bottom) / 2.0, 32, 5);

    // Measuring draws nothing and widens the rectangle to the text.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The rectangle starts empty, so its final size comes from the measuring alone. Its left and
    // top stay the origin, which is why the height below is taken as bottom minus top.
    RECT calc{5, 5, 5, 5};
    INT ch = font->DrawTextW(nullptr, L"Hello\nWorld", -1, &calc, DT_CALCRECT, 0xFFFFFFFF);
    EXPECT_EQ(Ink(BackBuffer(), kWidth, 0xFF000000).count, 0);
    EXPECT_GT(calc.right, 20);
    EXPECT_EQ(calc.bottom - calc.top, ch);
    RECT one{5, 5, 5, 5};
    // One line must be exactly half of the two measured above, so no extra gap is put between
    // lines.
    EXPECT_EQ(font->DrawTextW(nullptr, L"Hello", -1, &one, DT_CALCRECT, 0), ch / 2);
    // Word breaking wraps onto more lines.
    RECT narrow{0, 0, 30, 0};
    // The width of 30 is the limit for wrapping, and the bottom of 0 does not matter when
    // measuring. As ch is two lines high, ch * 3 / 2 is three: with 16-pixel lines ch is 32 and
    // the bound 48, one line for each word.
    INT wrapped = font->DrawTextW(nullptr, L"aaa bbb ccc", -1, &narrow, DT_CALCRECT | DT_WORDBREAK, 0);
    EXPECT_GE(wrapped, ch * 3 / 2);

    D3DXFONT_DESCW desc;
    font->GetDescW(&desc);
    EXPECT_EQ(desc.Height, -14);
    EXPECT_EQ(std::wstring(desc.FaceName), L"Arial");
    // No reset happens between these two calls; a font has to accept the pair on a healthy device
    // as well.
    EXPECT_EQ(font->OnLostDevice(), D3D_OK);
    EXPECT_EQ(font->OnResetDevice(), D3D_OK);
    font->Release();
}

TEST_F(DeviceTest, FontHeightsFarOutOfRangeAreMadeAtTheLargestSize) {
    // Heights beyond 1024 pixels either way (a negated INT_MIN among them) give the 1024-pixel
    // font; the description keeps the height asked for.
    for (INT height : {INT_MIN, -100000, 100000, INT_MAX}) {
        ID3DXFont *font = nullptr;
        ASSERT_EQ(D3DXCreateFontW(device_, height, 0, FW_NORMAL, 1, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial", &font),
                  D3D_OK)
            << height;
        TEXTMETRICW tm{};
        ASSERT_TRUE(font->GetTextMetricsW(&tm));
        // The bounds are loose because the two signs mean different things: a positive height is
        // that of the line cell, a negative one that of the characters, whose cell is taller than
        // 1024.
        EXPECT_GT(tm.tmHeight, 500) << height;
        EXPECT_LT(tm.tmHeight, 1600) << height;
        D3DXFONT_DESCW desc{};
        ASSERT_EQ(font->GetDescW(&desc), D3D_OK);
        EXPECT_EQ(desc.Height, height);
        RECT r{0, 0, 64, 32};
        // The glyphs are far larger than this rectangle, so the draw exercises big glyphs and
        // clipping together. Only getting through it matters here, and the pixels are not read.
        font->DrawTextW(nullptr, L"Ab", -1, &r, 0, 0xFFFFFFFF);
        font->Release();
    }
}

namespace {

// Needs a live font whose DC is known to FromDC, as the result is dereferenced directly. The face
// is borrowed from the font and is used here only to compare identities.
FT_Face FaceOf(ID3DXFont *font) {
    return sc::d3dx::FontMetrics::FromDC(font->GetDC())->Face();
}

} // namespace

TEST_F(DeviceTest, FontsOfOneFaceSizeAndWeightShareOneFaceAndItsGlyphs) {
    auto make = [&](INT height, UINT weight) { return ArialFont(device_, height, weight); };
    ID3DXFont *first = make(-14, FW_NORMAL);
    ID3DXFont *second = make(-14, FW_NORMAL);
    ID3DXFont *bold = make(-14, FW_BOLD);
    ID3DXFont *larger = make(-20, FW_NORMAL);
    // The four fonts are alive together while their faces are compared. Were one released earlier,
    // a new face could land at the freed address and look shared.
    ASSERT_TRUE(first && second && bold && larger);
    EXPECT_NE(first, second);                 // two fonts ...
    EXPECT_EQ(FaceOf(first), FaceOf(second)); // ... over one face
    EXPECT_NE(FaceOf(first), FaceOf(bold));
    EXPECT_NE(FaceOf(first), FaceOf(larger));

    // Both draw the same pixels; the second goes on drawing once the first is gone.
    RECT r{4, 4, 80, 30};
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    first->DrawTextW(nullptr, L"Hig", -1, &r, 0, 0xFFFFFFFF);
    // A copy of the picture, kept as the reference for the second font and for the one made later.
    const std::vector<D3DCOLOR> drawn = BackBuffer();
    ASSERT_GT(Ink(drawn, kWidth, 0xFF000000).count, 20);
    // Released before the second font draws, so that drawing can rely only on what the second font
    // itself keeps alive.
    first->Release();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    second->DrawTextW(nullptr, L"Hig", -1, &r, 0, 0xFFFFFFFF);
    EXPECT_EQ(BackBuffer(), drawn);
    second->Release();

    // A font made after every font of its face is gone makes the face again.
    ID3DXFont *again = make(-14, FW_NORMAL);
    // The bold and larger fonts still exist at this point, but they hold other faces, so this one
    // cannot be borrowed from them.
    ASSERT_TRUE(again);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    again->DrawTextW(nullptr, L"Hig", -1, &r, 0, 0xFFFFFFFF);
    EXPECT_EQ(BackBuffer(), drawn);
    again->Release();
    bold->Release();
    larger->Release();
}

TEST_F(DeviceTest, FontDrawsThroughACallersSprite) {
    ID3DXFont *font = nullptr;
    ID3DXSprite *sprite = nullptr;
    ASSERT_EQ(D3DXCreateFontW(device_, 16, 0, FW_BOLD, 1, FALSE, DEFAULT_CHARSET, 0, 0, 0, L"Arial", &font),
              D3D_OK);
    ASSERT_EQ(D3DXCreateSprite(device_, &sprite), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Text handed to a caller's sprite is queued between that sprite's Begin and End, and the
    // caller decides when it reaches the target.
    ASSERT_EQ(sprite->Begin(D3DXSPRITE_ALPHABLEND), D3D_OK);
    RECT r{0, 0, 64, 32};
    font->DrawTextW(sprite, L"W", -1, &r, 0, 0xFFFF0000);
    EXPECT_EQ(Ink(BackBuffer(), kWidth, 0xFF000000).count, 0); // queued until the sprite flushes
    sprite->End();
    EXPECT_GT(Ink(BackBuffer(), kWidth, 0xFF000000).count, 10);
    sprite->Release();
    font->Release();
}

TEST_F(DeviceTest, FontAndSpriteGoOnDrawingAcrossADeviceReset) {
    ID3DXFont *font = nullptr;
    ID3DXSprite *sprite = nullptr;
    ASSERT_EQ(D3DXCreateFontW(device_, 16, 0, FW_NORMAL, 1, FALSE, DEFAULT_CHARSET, 0, 0, 0, L"Arial", &font),
              D3D_OK);
    ASSERT_EQ(D3DXCreateSprite(device_, &sprite), D3D_OK);
    RECT r{0, 0, 64, 32};
    font->DrawTextW(nullptr, L"Ab", -1, &r, 0, 0xFFFFFFFF); // glyph pages exist before the reset
    // Both objects are told of the loss before Reset and of the recovery after it, the order D3D9
    // programs follow for anything that might hold device resources.
    ASSERT_EQ(font->OnLostDevice(), D3D_OK);
    ASSERT_EQ(sprite->OnLostDevice(), D3D_OK);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // The new size differs from the fixture's, so the picture is read below from the surface
    // itself and measured with a width of 48 in place of kWidth.
    pp.BackBufferWidth = 48;
    pp.BackBufferHeight = 40;
    ASSERT_EQ(device_->Reset(&pp), D3D_OK); // neither holds default-pool resources
    ASSERT_EQ(font->OnResetDevice(), D3D_OK);
    ASSERT_EQ(sprite->OnResetDevice(), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(sprite->Begin(D3DXSPRITE_ALPHABLEND), D3D_OK);
    font->DrawTextW(sprite, L"Ab", -1, &r, 0, 0xFFFF0000);
    sprite->End();
    IDirect3DSurface9 *bb = nullptr;
    device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    Box b = Ink(SurfacePixels(bb, true), 48, 0xFF000000);
    EXPECT_GT(b.count, 10);
    // The rectangle ends at row 32 and the new target at 40, so this checks clipping to the
    // rectangle and not to the edge of the screen.
    EXPECT_LT(b.bottom, 32);
    sprite->Release();
    font->Release();
}

TEST_F(DeviceTest, SpriteDrawsTextureRectanglesAndRestoresState) {
    IDirect3DTexture9 *tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    // Columns 0 to 3 are opaque red and columns 4 to 7 half-transparent blue. Pitch counts bytes,
    // so it is divided by the 4 bytes of a texel to step from row to row.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            static_cast<D3DCOLOR *>(lr.pBits)[y * (lr.Pitch / 4) + x] = x < 4 ? 0xFFFF0000 : 0x800000FF;
    tex->UnlockRect(0);
    ID3DXSprite *sprite = nullptr;
    ASSERT_EQ(D3DXCreateSprite(device_, &sprite), D3D_OK);
    // Set to something other than the device default of counter-clockwise culling, so a sprite
    // that merely went back to defaults would be caught at the end.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(sprite->Begin(D3DXSPRITE_ALPHABLEND), D3D_OK);
    D3DXVECTOR3 pos(10, 20, 0);
    ASSERT_EQ(sprite->Draw(tex, nullptr, nullptr, &pos, 0xFFFFFFFF), D3D_OK);
    // Picks the blue half. The centre given with it is measured from the corner of this rectangle,
    // not from that of the texture.
    RECT right{4, 0, 8, 8};
    D3DXVECTOR3 pos2(40, 40, 0), centre(2, 2, 0);
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2, 2, 1);
    sprite->Draw(tex, &right, &centre, &pos2, 0xFFFFFFFF);
    ASSERT_EQ(sprite->End(), D3D_OK);
    // The whole texture at (10, 20), texel for pixel.
    EXPECT_EQ(Pixel(10, 20), 0xFFFF0000u);
    EXPECT_EQ(Pixel(13, 27), 0xFFFF0000u);
    EXPECT_TRUE(Near(Pixel(14, 20), 0xFF000080, 2)) << std::hex << Pixel(14, 20); // half blue over black
    EXPECT_EQ(Pixel(18, 20), 0xFF000000u);
    EXPECT_EQ(Pixel(9, 20), 0xFF000000u);
    // The right half, its centre (2, 2) on (40, 40): covers 38..41.
    EXPECT_TRUE(Near(Pixel(38, 38), 0xFF000080, 2)) << std::hex << Pixel(38, 38);
    EXPECT_EQ(Pixel(42, 42), 0xFF000000u);
    // A transform scales around the origin.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The transform belongs to the sprite and applies to the draws that follow. A scale of 2 makes
    // the 8 texels cover pixels 0 to 15, so pixel 16 is the first one outside.
    sprite->SetTransform(&scale);
    sprite->Begin(0);
    D3DXVECTOR3 origin(0, 0, 0);
    sprite->Draw(tex, nullptr, nullptr, &origin, 0xFFFFFFFF);
    sprite->End();
    EXPECT_EQ(Pixel(3, 15), 0xFFFF0000u); // texel 1, stretched over pixels 2-3
    EXPECT_EQ(Pixel(16, 0), 0xFF000000u);
    // States come back as they were.
    DWORD v;
    device_->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CW));
    device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(FALSE));
    IDirect3DBaseTexture9 *bound = nullptr;
    device_->GetTexture(0, &bound);
    // Nothing was bound to stage 0 before the sprite ran, so null is the restored state. It also
    // means GetTexture handed out no reference to release.
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(sprite->Draw(tex, nullptr, nullptr, nullptr, 0), D3DERR_INVALIDCALL); // outside Begin/End
    sprite->Release();
    tex->Release();
}

// Joined flushes draw at End the picture the flushes would have drawn: each flush's quads sorted
// among themselves only, the state restored after. Quads of two textures overlap across flushes,
// so a sort over the whole batch, or none, would blend them in another order.
TEST_F(DeviceTest, JoinedSpriteFlushesDrawThePictureOfTheFlushes) {
    // The textures are all translucent, so where two quads overlap the result depends on which was
    // drawn first. Opaque or separate quads could hide a wrong order.
    auto solid = [&](D3DCOLOR c) { return SolidTexture(c, 8); };
    IDirect3DTexture9 *red = solid(0x80FF0000), *blue = solid(0x800000FF), *green = solid(0xC000FF00);
    struct Quad {
        IDirect3DTexture9 *texture;
        float x, y;
        D3DCOLOR color;
    };
    // Each inner list is what one flush ends.
    const std::vector<std::vector<Quad>> flushes = {
        {{blue, 10, 10, 0xFFFFFFFF}, {red, 14, 12, 0xFFFFFFFF}, {blue, 18, 10, 0xFF808080}},
        {{red, 12, 14, 0xFFFFFFFF}, {green, 16, 16, 0xFFFFFFFF}, {blue, 11, 15, 0xFFFFFFFF}},
        {{green, 13, 9, 0xFF80FF80}},
        {{red, 15, 11, 0xFFFFFFFF}, {red, 17, 13, 0xFF8080FF}, {blue, 9, 12, 0xFFFFFFFF}},
    };
    ID3DXSprite *sprite = nullptr;
    ASSERT_EQ(D3DXCreateSprite(device_, &sprite), D3D_OK);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // Flushes draws at each flush, Joined makes the same calls but holds the drawing until End,
    // and OneFlush never flushes, so the whole batch is sorted by texture as one group.
    enum class Way { Flushes, Joined, OneFlush };
    auto picture = [&](Way way) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        const DWORD flags = D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE;
        EXPECT_EQ(sprite->Begin(way == Way::Joined ? flags | D3DXSPRITE_JOINFLUSHES : flags), D3D_OK);
        for (const auto &flush : flushes) {
            for (const Quad &q : flush) {
                D3DXVECTOR3 at(q.x, q.y, 0);
                EXPECT_EQ(sprite->Draw(q.texture, nullptr, nullptr, &at, q.color), D3D_OK);
            }
            // In the joined case these calls still matter: they mark where one group ends, and
            // sorting may not move a quad past that mark.
            if (way != Way::OneFlush) {
                EXPECT_EQ(sprite->Flush(), D3D_OK);
            }
        }
        if (way == Way::Joined) {
            EXPECT_EQ(Ink(BackBuffer(), kWidth, 0xFF000000).count, 0) << "joined flushes draw at End";
        }
        EXPECT_EQ(sprite->End(), D3D_OK);
        return BackBuffer();
    };
    const std::vector<D3DCOLOR> flushed = picture(Way::Flushes);
    // A quad covers 64 pixels, so more than 150 needs at least three of them to show. It keeps the
    // comparisons below from passing on empty pictures.
    EXPECT_GT(Ink(flushed, kWidth, 0xFF000000).count, 150);
    EXPECT_EQ(picture(Way::Joined), flushed);
    EXPECT_NE(picture(Way::OneFlush), flushed) << "the fixture must tell the orders apart";
    // The joined batch gives the state back as the flushes do, and the sprite goes on unjoined.
    DWORD v;
    device_->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CW));
    device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(FALSE));
    EXPECT_EQ(picture(Way::Flushes), flushed);
    sprite->Release();
    red->Release();
    blue->Release();
    green->Release();
}

// A long run of overlapping quads of one texture, more than one draw takes, lands in the order
// it was queued: the picture is that of each quad flushed on its own, in screen and object space.
TEST_F(DeviceTest, LongSpriteRunsDrawInTheirOrder) {
    IDirect3DTexture9 *white = SolidTexture(0x80FFFFFF, 8);
    ID3DXSprite *sprite = nullptr;
    ASSERT_EQ(D3DXCreateSprite(device_, &sprite), D3D_OK);
    // Begin takes the extra flag as it is: 0 gives screen space. Both elements are spelled as
    // DWORD so that the list has one type to deduce.
    for (const DWORD space : {DWORD{0}, DWORD{D3DXSPRITE_OBJECTSPACE}}) {
        auto picture = [&](bool flushEach) {
            device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            EXPECT_EQ(sprite->Begin(D3DXSPRITE_ALPHABLEND | space), D3D_OK);
            for (int i = 0; i < 3000; ++i) {
                // The places repeat after 120 quads, the common period of 40 columns and 30 rows,
                // so 3000 quads pile up 25 deep on each place. Quad 10 lies at x 70 % 40 = 30, y
                // 110 % 30 = 20.
                const D3DXVECTOR3 at(static_cast<float>((i * 7) % 40), static_cast<float>((i * 11) % 30), 0.0f);
                // The colour changes with the index, keeping the low 24 bits of the product: quad
                // 1 gets 0xFF02F1B5. With the half-transparent texture, swapped neighbours would
                // leave a different blend.
                const D3DCOLOR color = 0xFF000000u | ((static_cast<D3DCOLOR>(i) * 0x2F1B5u) & 0xFFFFFFu);
                EXPECT_EQ(sprite->Draw(white, nullptr, nullptr, &at, color), D3D_OK);
                if (flushEach) {
                    EXPECT_EQ(sprite->Flush(), D3D_OK);
                }
            }
            EXPECT_EQ(sprite->End(), D3D_OK);
            return BackBuffer();
        };
        // The reference is drawn with a flush after each quad, which leaves no run to split or
        // reorder. The second picture queues all 3000 and leaves them to End.
        const std::vector<D3DCOLOR> each = picture(true);
        EXPECT_GT(Ink(each, kWidth, 0xFF000000).count, 300) << space;
        EXPECT_EQ(picture(false), each) << space;
    }
    sprite->Release();
    white->Release();
}

// Texts of two fonts (each with its own glyph page) drawn through one joined sprite, a flush after
// each, make the picture of the texts drawn one by one through the fonts' own sprites.
TEST_F(DeviceTest, TextsThroughOneJoinedSpriteDrawAsTheyDoOneByOne) {
    auto make = [&](INT height, UINT weight) { return ArialFont(device_, height, weight); };
    ID3DXFont *small = make(-11, FW_NORMAL), *bold = make(-15, FW_BOLD);
    ASSERT_TRUE(small && bold);
    // The font is borrowed from the test, and the same entries feed both passes, so the two
    // pictures can differ only in the way they are drawn.
    struct Text {
        ID3DXFont *font;
        const wchar_t *text;
        RECT rect;
        DWORD format;
        D3DCOLOR color;
    };
    // The rectangles overlap, the fonts alternate and one colour is half transparent, so drawing
    // out of order would show. The fourth rectangle starts at -10, left of the target, so clipping
    // at the edge is covered too.
    const Text texts[] = {
        {small, L"Duck1", {2, 2, 60, 20}, DT_LEFT, 0xFFFF0000},
        {bold, L"Duck2", {4, 6, 62, 26}, DT_CENTER, 0xFF00FF00},
        {small, L"Duck3", {0, 8, 64, 28}, DT_RIGHT, 0xFF0000FF},
        {bold, L"Hero", {-10, 10, 40, 40}, DT_LEFT, 0x80FFFF00},
        {small, L"Wqj|", {6, 12, 50, 30}, DT_LEFT, 0xFFFFFFFF},
    };
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    for (const Text &t : texts) {
        // DrawTextW takes a rectangle it may write to, so each pass hands it a copy and the table
        // stays the same for the second.
        RECT r = t.rect;
        t.font->DrawTextW(nullptr, t.text, -1, &r, t.format, t.color);
    }
    const std::vector<D3DCOLOR> oneByOne = BackBuffer();
    EXPECT_GT(Ink(oneByOne, kWidth, 0xFF000000).count, 100);

    ID3DXSprite *sprite = nullptr;
    ASSERT_EQ(D3DXCreateSprite(device_, &sprite), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(sprite->Begin(D3DXSPRITE_FONTDEFAULT | D3DXSPRITE_JOINFLUSHES), D3D_OK);
    for (const Text &t : texts) {
        RECT r = t.rect;
        t.font->DrawTextW(sprite, t.text, -1, &r, t.format, t.color);
        // Ends the group after each text, so that a text's glyphs stay behind those of the next
        // although the two fonts use different pages.
        sprite->Flush();
    }
    sprite->End();
    EXPECT_EQ(BackBuffer(), oneByOne);
    sprite->Release();
    small->Release();
    bold->Release();
}

namespace {

// The position is a row vector multiplied from the left, matching the row order of D3DX matrices.
// vT2.x carries the light and vD0 the brightness: FarClip divided by its own initializer is 1,
// while a FarClip left at 0 would turn the picture black.
const char kVertexShader[] = R"(
uniform mat4 WorldViewProjMatrix;
uniform vec4 LightDirection;
uniform float FarClip = 236.30769;
void vs_main() {
    gl_Position = iPosition * WorldViewProjMatrix;
    vT0 = iTexCoord0;
    vT2 = vec4(max(dot(LightDirection.xyz, iNormal.xyz), 0.0), 0.5, 0.0, 1.0);
    vD0 = vec4(FarClip / 236.30769);
}
)";

// The result is texture times light times vD0, doubled when ModulateRatio0 is 2 and replaced by
// ScreenLightPos when DrawShadow is set, so each constant has a visible effect. ps_main does not
// read Tex1 or Density, yet the test expects both in the constant table.
const char kPixelShader[] = R"(
uniform sampler2D Tex0;
uniform sampler2D Tex1;
uniform int ModulateRatio0 = 1;
uniform bool DrawShadow;
uniform vec4 ScreenLightPos;
uniform int NUM_SAMPLES = 50;
uniform float Density = 0.6;
vec4 ps_main() {
    vec4 t0 = texture(Tex0, vT0.xy);
    if (ModulateRatio0 == 2) t0 *= 2.0;
    vec4 c = t0 * vT2.x * vD0;
    if (DrawShadow) c.rgb = ScreenLightPos.rgb;
    return vec4(c.rgb, 1.0);
}
)";

// The member order has to follow the FVF used for the draw: position, normal, then one pair of
// texture coordinates, eight floats with no padding.
struct ShaderVertex {
    float x, y, z, nx, ny, nz, u, v;
};

} // namespace

TEST_F(DeviceTest, CompiledShadersDrawWithConstantsSetThroughTheTable) {
    ID3DXBuffer *code = nullptr, *errors = nullptr;
    ID3DXConstantTable *vct = nullptr, *pct = nullptr;
    // The length leaves out the terminating zero of the array. The message after the check guards
    // against null, since errors may hold no buffer.
    ASSERT_EQ(D3DXCompileShader(kVertexShader, sizeof kVertexShader - 1, nullptr, nullptr, "vs_main",
                                "vs_3_0", D3DXSHADER_DEBUG, &code, &errors, &vct),
              D3D_OK)
        << (errors ? static_cast<const char *>(errors->GetBufferPointer()) : "");
    IDirect3DVertexShader9 *vs = nullptr;
    ASSERT_EQ(device_->CreateVertexShader(static_cast<const DWORD *>(code->GetBufferPointer()), &vs), D3D_OK);
    // The device keeps its own copy of the byte code, so the buffer can go now. It must, because
    // the next compile writes a new pointer into the same variable.
    code->Release();
    ASSERT_EQ(D3DXCompileShader(kPixelShader, sizeof kPixelShader - 1, nullptr, nullptr, "ps_main", "ps_3_0",
                                0, &code, &errors, &pct),
              D3D_OK)
        << (errors ? static_cast<const char *>(errors->GetBufferPointer()) : "");
    IDirect3DPixelShader9 *ps = nullptr;
    ASSERT_EQ(device_->CreatePixelShader(static_cast<const DWORD *>(code->GetBufferPointer()), &ps), D3D_OK);
    code->Release();

    D3DXHANDLE wvp = vct->GetConstantByName(nullptr, "WorldViewProjMatrix");
    D3DXHANDLE light = vct->GetConstantByName(nullptr, "LightDirection");
    ASSERT_NE(wvp, nullptr);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(vct->GetConstantByName(nullptr, "NoSuchConstant"), nullptr);
    D3DXHANDLE ratio = pct->GetConstantByName(nullptr, "ModulateRatio0");
    D3DXHANDLE shadow = pct->GetConstantByName(nullptr, "DrawShadow");
    D3DXHANDLE screen = pct->GetConstantByName(nullptr, "ScreenLightPos");
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(pct->GetSamplerIndex(pct->GetConstantByName(nullptr, "Tex1")), 1u);
    D3DXCONSTANT_DESC cd;
    // Goes in as the room available, one description, and comes back as the number written.
    UINT n = 1;
    ASSERT_EQ(pct->GetConstantDesc(pct->GetConstantByName(nullptr, "Density"), &cd, &n), D3D_OK);
    EXPECT_FLOAT_EQ(*static_cast<const float *>(cd.DefaultValue), 0.6f);
    EXPECT_EQ(cd.RegisterSet, D3DXRS_FLOAT4);

    // A quad in the middle, moved right by the matrix; light straight into the normal.
    D3DXMATRIX m;
    // On a 64-pixel-wide target the quad spans pixels 24 to 40 unmoved and 40 to 56 once shifted
    // by 0.5, so pixel 48 is its middle. Shifted the wrong way it would cover 8 to 24 and light up
    // pixel 20.
    D3DXMatrixTranslation(&m, 0.5f, 0, 0);
    vct->SetMatrix(device_, wvp, &m);
    D3DXVECTOR4 l(0, 0, 1, 0);
    vct->SetVector(device_, light, &l);
    vct->SetDefaults(device_); // restores FarClip's initializer and zeroes the others
    // The defaults have just wiped the matrix and the light, so both are set again. Without this
    // the positions would collapse to zero and nothing would show.
    vct->SetMatrix(device_, wvp, &m);
    vct->SetVector(device_, light, &l);
    pct->SetDefaults(device_);
    IDirect3DTexture9 *grey = SolidTexture(0xFF606060);
    device_->SetTexture(0, grey);
    device_->SetVertexShader(vs);
    device_->SetPixelShader(ps);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ShaderVertex q[4] = {{-0.25f, 0.25f, 0.5f, 0, 0, 1, 0, 0},
                         {0.25f, 0.25f, 0.5f, 0, 0, 1, 1, 0},
                         {-0.25f, -0.25f, 0.5f, 0, 0, 1, 0, 1},
                         {0.25f, -0.25f, 0.5f, 0, 0, 1, 1, 1}};
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ShaderVertex)), D3D_OK);
    // The light and the normal are both (0, 0, 1), so their dot product is 1, as are vD0 and the
    // ratio, and the texture's 0x60 comes through unchanged.
    EXPECT_TRUE(Near(Pixel(48, 32), 0xFF606060, 2)) << std::hex << Pixel(48, 32);
    EXPECT_EQ(Pixel(20, 32), 0xFF000000u);
    // Integer and boolean constants reach the pixel shader.
    pct->SetInt(device_, ratio, 2);
    // Drawn over the last quad without a clear; equal depth passes the default less-or-equal test.
    // With the ratio at 2, 0x60 becomes 0xC0, still below the point where it would saturate.
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ShaderVertex));
    EXPECT_TRUE(Near(Pixel(48, 32), 0xFFC0C0C0, 2)) << std::hex << Pixel(48, 32);
    D3DXVECTOR4 sl(0, 1, 0, 0);
    pct->SetVector(device_, screen, &sl);
    pct->SetBool(device_, shadow, TRUE);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ShaderVertex));
    EXPECT_EQ(Pixel(48, 32), 0xFF00FF00u);
    // A vertex shader paired with the fixed-function pixel stage: texture x diffuse.
    device_->SetPixelShader(nullptr);
    // The fixed-function stage takes vD0 as the diffuse colour. It is white as long as FarClip
    // holds its default, so the plain 0x60 returns and the shadow colour no longer applies.
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ShaderVertex));
    EXPECT_TRUE(Near(Pixel(48, 32), 0xFF606060, 2)) << std::hex << Pixel(48, 32);

    device_->SetVertexShader(nullptr);
    device_->SetTexture(0, nullptr);
    grey->Release();
    vs->Release();
    ps->Release();
    vct->Release();
    pct->Release();
}

TEST_F(DeviceTest, ShaderCompileErrorsComeBackAsText) {
    ID3DXBuffer *code = nullptr, *errors = nullptr;
    ID3DXConstantTable *table = nullptr;
    const char bad[] = "void vs_main() { gl_Position = undefined_thing; }";
    EXPECT_TRUE(FAILED(D3DXCompileShader(bad, sizeof bad - 1, nullptr, nullptr, "vs_main", "vs_3_0", 0, &code,
                                         &errors, &table)));
    // A failed compile leaves the code and table pointers null, so the error text is the one
    // object the caller has to release.
    EXPECT_EQ(code, nullptr);
    EXPECT_EQ(table, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_GT(errors->GetBufferSize(), 1u);
    errors->Release();
    // Cleared so that the check after the second compile sees a buffer made by that call and not
    // the released one.
    errors = nullptr;
    const char noEntry[] = "void other() {}";
    EXPECT_TRUE(FAILED(D3DXCompileShader(noEntry, sizeof noEntry - 1, nullptr, nullptr, "vs_main", "vs_3_0",
                                         0, &code, &errors, &table)));
    ASSERT_NE(errors, nullptr);
    // The source itself is valid here, so the failure can only be told apart by its text, which
    // has to name the missing entry point.
    EXPECT_NE(std::string(static_cast<const char *>(errors->GetBufferPointer())).find("vs_main"),
              std::string::npos);
    errors->Release();
    // The entry point exists this time, which leaves the profile as the reason to fail. Null is
    // passed for the errors and the table, so the failure path must cope without either.
    EXPECT_TRUE(FAILED(D3DXCompileShader(noEntry, sizeof noEntry - 1, nullptr, nullptr, "other", "gs_4_0", 0,
                                         &code, nullptr, nullptr)));
}
