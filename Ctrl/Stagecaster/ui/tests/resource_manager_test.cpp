/*
 * Checks the resources that dialogs draw with: colour blending, the shared font and texture cache,
 * the ring of registered dialogs, default control elements and the built-in skin image. Dialog
 * tests run on the UiTest fixture and look at the same state from two sides, since a dialog's
 * slots hold indexes into the node lists of manager_. Texture cases depend on order: a texture set
 * before CreateDeviceObjects has a node but no pixels until that call, while one added later is
 * created at once. The blend and skin-image tests need neither dialog nor device.
 */
#include "ui_fixture.h"

#include "CUIButton.h"
#include "UIDefaultSkin.h"

#include <cmath>
#include <fstream>

using sc::uitest::UiTest;

namespace {

// A small 32-bit BMP of opaque grey.
void WriteBmp(const std::string &path, int width, int height) {
    // The 54 bytes are a 14-byte file header plus a 40-byte info header. Rows need no padding
    // because 4-byte pixels already end on the 4-byte boundary BMP requires.
    std::vector<unsigned char> b(54 + width * height * 4, 0);
    // Stores the low bytes of v least significant first, as BMP fields require, whatever the host
    // byte order.
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 32, 2);
    put(34, width * height * 4, 4);
    for (size_t i = 54; i < b.size(); i += 4)
        put(i, 0xFF808080, 4);
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // when the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
}

TEST(UIBlendColor, MovesTowardTheStateByTheRateOverElapsedTime) {
    // The rate is the share of the distance left after 1/30 second, so the fraction covered is 1 -
    // rate^(30 * elapsed). With 0.7, one step covers 0.3 and two cover 1 - 0.49 = 0.51; rate 0
    // arrives at once, and zero elapsed time moves nothing.
    struct Case {
        float rate, elapsed, expected; // fraction of the way to the state colour
    } cases[] = {{0.7f, 1.0f / 30, 0.3f}, {0.7f, 2.0f / 30, 0.51f}, {0.0f, 1.0f / 30, 1.0f}, {0.8f, 0, 0}};
    for (const Case &c : cases) {
        CUIBlendColor color;
        // Going from all-zero hidden to opaque white makes each channel run from 0 to 1, so
        // Current.r and Current.a read directly as the fraction covered.
        color.Init(0xFFFFFFFF, 0xC8808080, 0);
        EXPECT_EQ(color.CurrentColor(), 0u) << "current starts at the hidden colour";
        color.Blend(UI_STATE_NORMAL, c.elapsed, c.rate);
        EXPECT_NEAR(color.Current.r, c.expected, 1e-4) << c.rate << " " << c.elapsed;
        EXPECT_NEAR(color.Current.a, c.expected, 1e-4);
    }
    CUIBlendColor color;
    color.Init(0xFF204080);
    EXPECT_EQ(color.States[UI_STATE_DISABLED], 0xC8808080u);
    EXPECT_EQ(color.States[UI_STATE_HIDDEN], 0u);
    EXPECT_EQ(color.States[UI_STATE_PRESSED], 0xFF204080u);
    color.Blend(UI_STATE_PRESSED, 1, 0);
    EXPECT_EQ(color.CurrentColor(), 0xFF204080u);
    // Red 1.5 clamps to FF and green -0.2 to 00, while blue 0.5 * 255 = 127.5 rounds up to 80;
    // truncation would give 7F.
    color.Current = D3DXCOLOR(1.5f, -0.2f, 0.5f, 1.0f);
    EXPECT_EQ(color.CurrentColor(), 0xFFFF0080u) << "channels clamp, rounding to nearest";
}

TEST_F(UiTest, FontSlotsGrowWithUnsetEntriesAndTheCacheMatchesWholeNamesIgnoringCase) {
    CUIDialog *d = NewDialog();
    // Slot 0 already holds the dialog's default font, so filling slot 1 gives a count of two.
    d->SetFont(1, L"Arial", 16, FW_NORMAL);
    ASSERT_EQ(d->GetFontSlotCount(), 2);
    d->SetFont(7, L"arial", 14, FW_NORMAL);
    ASSERT_EQ(d->GetFontSlotCount(), 8);
    // Slots skipped by the jump from 1 to 7 must read -1, because 0 would be a valid font index.
    for (int slot = 2; slot <= 6; ++slot)
        EXPECT_EQ(d->GetFontSlot(slot), -1) << slot;
    EXPECT_EQ(d->GetFontSlot(7), d->GetFontSlot(0)) << "'arial' 14 is the default 'Arial' 14";
    // Fonts are appended, so the count taken now is also the index the next new font receives.
    int before = manager_.GetFontCount();
    EXPECT_EQ(manager_.AddFont(L"ARIAL", 14, FW_NORMAL), d->GetFontSlot(0));
    EXPECT_EQ(manager_.AddFont(L"Arial", 14, FW_BOLD), before) << "a different weight adds one";
    EXPECT_EQ(manager_.GetFontCount(), before + 1);
    // A face whose name starts with a cached one is another face.
    int black = manager_.AddFont(L"Arial Black", 14, FW_NORMAL);
    EXPECT_NE(black, d->GetFontSlot(0));
    EXPECT_NE(manager_.AddFont(L"Ari", 14, FW_NORMAL), d->GetFontSlot(0));
    EXPECT_EQ(manager_.AddFont(L"arial black", 14, FW_NORMAL), black);
}

TEST_F(UiTest, TexturesLoadOnDeviceCreationOrAtOnceAndMatchWholeNames) {
    std::string dir = ::testing::TempDir();
    std::string file = dir + "/ui_btn.bmp";
    WriteBmp(file, 2, 2);
    // Widens byte by byte, which is correct only while the temporary path is plain ASCII.
    std::wstring wfile(file.begin(), file.end());
    CUIDialog *d = NewDialog();
    d->SetTexture(3, wfile.c_str());
    ASSERT_EQ(d->GetTextureSlotCount(), 4);
    EXPECT_EQ(d->GetTextureSlot(1), -1);
    // The node pointer is kept across device creation: the texture is filled into the existing
    // node, so slots and pointers obtained earlier stay usable.
    UITextureNode *node = d->GetTexture(3);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->pTexture, nullptr) << "no device yet";
    EXPECT_EQ(d->GetTexture(0)->pTexture, nullptr);
    CreateDeviceObjects();
    EXPECT_NE(node->pTexture, nullptr) << "loaded by OnCreateDevice";
    EXPECT_EQ(node->dwWidth, 2u);
    UITextureNode *skin = d->GetTexture(0);
    ASSERT_NE(skin->pTexture, nullptr);
    EXPECT_EQ(skin->dwWidth, 256u);
    EXPECT_EQ(skin->dwHeight, 256u);

    // Same file in other letter case: the same node; a longer name sharing the prefix: another.
    std::wstring upper = wfile;
    // Only the three extension letters change, so the rest of the path still matches exactly.
    upper.replace(upper.size() - 3, 3, L"BMP");
    EXPECT_EQ(manager_.AddTexture(upper.c_str()), d->GetTextureSlot(3));
    std::wstring longer = wfile + L"2";
    int missing = manager_.AddTexture(longer.c_str());
    EXPECT_NE(missing, d->GetTextureSlot(3));
    // Added after the device: created at once; a missing file falls back to the built-in skin
    // and is reported.
    UITextureNode *fallback = manager_.GetTextureNode(missing);
    ASSERT_NE(fallback->pTexture, nullptr);
    EXPECT_EQ(fallback->dwWidth, 256u);
    // Exactly one report is expected: the bitmap loaded properly, so only the name with the extra
    // "2" is listed.
    auto reported = manager_.TakeMissingTextures();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].file, longer);
    EXPECT_EQ(reported[0].error, FWERR_MEDIANOTFOUND);
    std::remove(file.c_str());

    EXPECT_EQ(manager_.AddBuiltInTexture(), d->GetTextureSlot(0)) << "one built-in node";
}

TEST_F(UiTest, AMissingSkinFileDoesNotFailDeviceCreation) {
    CUIDialog *d = NewDialog();
    d->SetTexture(1, L"no/such/skin.png");
    CreateDeviceObjects();
    UITextureNode *node = d->GetTexture(1);
    ASSERT_NE(node->pTexture, nullptr) << "drawn with the built-in skin";
    // Taking the list also empties it, so the size must be checked on this first call; the next
    // one finds nothing.
    ASSERT_EQ(manager_.TakeMissingTextures().size(), 1u);
    EXPECT_TRUE(manager_.TakeMissingTextures().empty());
}

TEST_F(UiTest, DialogRingFollowsRegistration) {
    CUIDialog *a = NewDialog(), *b = NewDialog(), *c = NewDialog();
    // NewDialog has already registered b, which makes this a repeat; it still returns true and
    // leaves the ring order a, b, c.
    EXPECT_TRUE(manager_.RegisterDialog(b));
    ASSERT_EQ(manager_.m_Dialogs.size(), 3u) << "registering twice keeps one entry";
    EXPECT_EQ(a->GetNextDialog(), b);
    EXPECT_EQ(b->GetNextDialog(), c);
    EXPECT_EQ(c->GetNextDialog(), a);
    EXPECT_EQ(a->GetPrevDialog(), c);
    // Removing the first dialog is the case where both ends of the ring need relinking: c must now
    // lead to b, and b back to c.
    manager_.UnregisterDialog(a);
    ASSERT_EQ(manager_.m_Dialogs.size(), 2u);
    EXPECT_EQ(c->GetNextDialog(), b) << "the last links to the new first";
    EXPECT_EQ(b->GetPrevDialog(), c);
    // Unregistering a dialog that is no longer listed changes nothing.
    manager_.UnregisterDialog(a);
    EXPECT_EQ(manager_.m_Dialogs.size(), 2u);
    manager_.UnregisterDialog(c);
    // A lone dialog is its own neighbour, so walking the ring never meets a null link.
    EXPECT_EQ(b->GetNextDialog(), b);
}

TEST_F(UiTest, NewControlsCopyTheDefaultElementsOfTheirType) {
    CUIDialog *d = NewDialog();
    CUIButton *button = nullptr;
    ASSERT_EQ(d->AddButton(1, L"OK", 10, 10, 80, 30, false, &button), S_OK);
    ASSERT_EQ(button->m_Elements.size(), 4u);
    for (UINT i = 0; i < 4; ++i) {
        const CUIElement *def = d->GetDefaultElement(UI_CONTROL_BUTTON, i);
        ASSERT_NE(def, nullptr);
        EXPECT_TRUE(EqualRect(&button->GetElement(i)->rcTexture, &def->rcTexture)) << i;
        EXPECT_EQ(button->GetElement(i)->TextureColor.States[UI_STATE_NORMAL],
                  def->TextureColor.States[UI_STATE_NORMAL]);
        // The pointers must differ even though the contents match; with a shared element, editing
        // one button would alter the default and every other button using it.
        EXPECT_NE(button->GetElement(i), def) << "owned copies";
    }
    EXPECT_EQ(button->GetElement(0)->rcTexture.right, 136);
    EXPECT_EQ(button->GetElement(0)->TextureColor.States[UI_STATE_NORMAL], 0x96FFFFFFu);
    EXPECT_EQ(button->GetElement(1)->TextureColor.States[UI_STATE_MOUSEOVER], 0xA0FFFFFFu);
    // Same white as the mouse-over colour but with zero alpha, so this layer is invisible at rest
    // and only its alpha changes when fading in.
    EXPECT_EQ(button->GetElement(1)->TextureColor.States[UI_STATE_NORMAL], 0x00FFFFFFu);
    // Replacing a default changes later controls only; SetElement grows with zeroed elements.
    CUIElement red;
    red.SetTexture(0, nullptr, 0xFFFF0000);
    EXPECT_EQ(d->SetDefaultElement(UI_CONTROL_BUTTON, 0, &red), S_OK);
    // Counted after the first replacement, so the repeat shows that setting the same type and
    // index reuses its entry.
    int holders = d->GetDefaultElementCount();
    EXPECT_EQ(d->SetDefaultElement(UI_CONTROL_BUTTON, 0, &red), S_OK);
    EXPECT_EQ(d->GetDefaultElementCount(), holders);
    EXPECT_EQ(button->GetElement(0)->TextureColor.States[UI_STATE_NORMAL], 0x96FFFFFFu);
    // Index 6 on a button with four elements extends the list to seven, leaving 4 and 5 as zeroed
    // fillers.
    EXPECT_EQ(button->SetElement(6, &red), S_OK);
    ASSERT_EQ(button->m_Elements.size(), 7u);
    EXPECT_EQ(button->GetElement(5)->iTexture, 0);
    EXPECT_TRUE(IsRectEmpty(&button->GetElement(5)->rcTexture));
    EXPECT_EQ(button->SetElement(0, nullptr), E_INVALIDARG);
}

TEST(UIDefaultSkin, IsA256SquareDdsWithTheRegionsFilled) {
    const std::vector<BYTE> &dds = UIDefaultSkinDDS();
    // 0x40080 is the 128-byte DDS signature and header plus 256 * 256 * 4 = 0x40000 bytes of
    // pixels, so there are no mip levels.
    ASSERT_EQ(dds.size(), 0x40080u);
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(dds.data(), static_cast<UINT>(dds.size()), &info), D3D_OK);
    EXPECT_EQ(info.Width, 256u);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    // Opaque inside the button face, the edit text area and the list area; clear between parts.
    EXPECT_EQ(UIDefaultSkinPixel(68, 27) >> 24, 0xFFu);
    EXPECT_EQ(UIDefaultSkinPixel(100, 100), 0xFFFFFFFFu);
    EXPECT_EQ(UIDefaultSkinPixel(100, 140), 0xFFFFFFFFu);
    EXPECT_EQ(UIDefaultSkinPixel(0, 0) >> 24, 0u) << "rounded corner";
    EXPECT_EQ(UIDefaultSkinPixel(120, 70) >> 24, 0u);
}

} // namespace
