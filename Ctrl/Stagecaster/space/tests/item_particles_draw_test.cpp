// Item particle effects drawn on a headless device through the renderer's emitter hook: an
// emitter in front of the camera changes the frame, hiding its item removes it, and an item's
// emitter draws only while the item is in view.
#include "base_testing/scratch_folder.h"
#include "space/CSS_Space.h"
#include "space_testing/SpaceTestAccess.h"
#include "space/CSS_ObjectItem.h"
#include "events/TextureAnimationData.h"
#include "d3d9_testing/device_fixture.h"
#include "render/CParticleEmitter.h"
#include "d3dx/d3dx9.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Draws item particle effects into a back buffer and counts the red pixels, so each test can tell
// whether an emitter is showing. SetUp writes a particle script, gives the space its device and
// builds one Back (Id 1) and one Object (Id 5). A test then attaches the script to an item,
// advances the emitters with UpdateEmitters and calls Frame, which clears, runs the renderer's
// emitter hook and reads the pixels back. The later tests take the device through loss and reset,
// where effects and texture animations must be dropped and rebuilt. TearDown destroys the space
// while the device still exists.
class ItemParticlesDraw : public sc::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        dir_ = scratch_.Enter("sc-particles-");
        // The output streams below create files but not folders, so the folder has to exist first.
        fs::create_directories("Resource/T/Particle");
        // Red particles 20 units in front of the camera.
        std::ofstream("Resource/T/Particle/glow.par")
            << "ParticleSystem \"glow\" 1 { Position = XYZ(0, 0, 20) EventSequence \"s\" { Lifetime = 100 "
               "EmitRate = 1000 NumParticles = 50 EmitRadius = XYZ(Random(-1, 1), Random(-1, 1), 0) "
               "initial Size = 4 initial Color = RGBA(1, 0, 0, 1) } }";
        space_ = std::make_unique<CSS_Space>(nullptr, nullptr);
        // As the framework does: the device is created on the space before any reset.
        ASSERT_EQ(space_->OnCreateDevice(device_), S_OK);
        CSS_Space::ApplySpaceXml(nullptr, space_.get(),
                                 L"<SpaceInfo><Resource StyleAlias='T'><Back Id='1' Alias='b' Show='true'/>"
                                 L"<ObjectCluster><Object Id='5' Species='Box' Alias='box'/></ObjectCluster>"
                                 L"</Resource></SpaceInfo>");
        // With an identity view the left-handed camera sits at the origin and looks along +z. The
        // 90 degree field of view makes the visible half-height equal to the depth: at z = 20 the
        // frame spans 40 units, so a particle 4 units wide covers about a tenth of it.
        D3DXMATRIX view, projection;
        D3DXMatrixIdentity(&view);
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2.0f, 1.0f, 1.0f, 1000.0f);
        device_->SetTransform(D3DTS_VIEW, &view);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
    }
    void TearDown() override {
        space_.reset(); // its emitters release their device objects
        scratch_.Leave();
        DeviceTest::TearDown();
    }
    // One frame: cleared, then the pass's emitter step.
    std::vector<D3DCOLOR> Frame() {
        // Clearing to opaque black keeps the previous frame's particles out of the count.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        EXPECT_NE(space_->Render.RenderItemEmitters, nullptr);
        space_->Render.RenderItemEmitters(space_.get());
        std::vector<D3DCOLOR> frame = BackBuffer();
        // When the variable names a folder, every frame is also saved there as item0.bmp,
        // item1.bmp and so on. The number belongs to the fixture and restarts at 0 in each test,
        // so a later test overwrites the files of an earlier one.
        if (const char *keep = std::getenv("SC_PARTICLE_FRAMES")) {
            IDirect3DSurface9 *bb = nullptr;
            if (device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb) == D3D_OK) {
                const std::string file = std::string(keep) + "/item" + std::to_string(frames_++) + ".bmp";
                D3DXSaveSurfaceToFileW(std::wstring(file.begin(), file.end()).c_str(), D3DXIFF_BMP, bb,
                                       nullptr, nullptr);
                // GetBackBuffer added a reference; one left held would make a later device reset
                // fail.
                bb->Release();
            }
        }
        return frame;
    }
    // Counts pixels with red above 200 and green below 50. The green limit keeps white or grey
    // pixels out, since those are strong in red too.
    static int Red(const std::vector<D3DCOLOR> &frame) {
        int n = 0;
        for (D3DCOLOR c : frame)
            if (sc::test::Channel(c, 16) > 200 && sc::test::Channel(c, 8) < 50)
                ++n;
        return n;
    }
    CSS_ObjectItem *Back() { return static_cast<CSS_ObjectItem *>(space_->BackItems[0]); }
    // Looks the item up on every call, so a test sees the space's present item and not a pointer
    // kept from before a change.
    CSS_ObjectItem *Box() { return space_->FindItem(ItemKind::Object, 5); }
    sc::testing::ScratchFolder scratch_;
    fs::path dir_;
    std::unique_ptr<CSS_Space> space_;
    int frames_ = 0;
};

const wchar_t kGlow[] = L"Resource\\T\\Particle\\glow.par";

TEST_F(ItemParticlesDraw, AnEmitterInFrontOfTheCameraChangesTheFrameUntilItsItemHides) {
    EXPECT_EQ(Red(Frame()), 0);
    space_->LoadItemParticle(1, L"Back", kGlow);
    ASSERT_NE(Back()->Emitter, nullptr);
    ASSERT_EQ(Back()->Emitter->Sequences.size(), 1u);
    space_->UpdateEmitters(0.1f, 0.0);
    const std::vector<D3DCOLOR> lit = Frame();
    EXPECT_GT(Red(lit), 20);
    // Particles start at most 1 unit off the camera's axis and reach 2 units to each side, so even
    // one at the edge of the emit radius still covers the axis.
    EXPECT_GT(sc::test::Channel(lit[32 * kWidth + 32], 16), 200) << std::hex << lit[32 * kWidth + 32];

    // Hiding drops the emitter itself, unlike leaving the view, which only skips its drawing.
    space_->ShowItem(nullptr, 1, sc::vocab::ItemKind::Back, false, true);
    EXPECT_EQ(Back()->Emitter, nullptr);
    EXPECT_EQ(Red(Frame()), 0);
}

TEST_F(ItemParticlesDraw, AnItemsEmitterDrawsOnlyWhileTheItemIsInView) {
    space_->LoadItemParticle(5, L"Object", kGlow);
    ASSERT_NE(Box()->Emitter, nullptr);
    space_->UpdateEmitters(0.1f, 0.0);
    EXPECT_GT(Red(Frame()), 20);
    Box()->InView = 0;
    EXPECT_EQ(Red(Frame()), 0);
    // The emitter survived being out of view, so its particles show again without another
    // UpdateEmitters.
    Box()->InView = 1;
    EXPECT_GT(Red(Frame()), 20);
    // A script that does not compile leaves the item without an emitter.
    std::ofstream("Resource/T/Particle/bad.par") << "ParticleSystem glow 1 { }";
    // The failed load still replaces what was there: the working emitter goes, while the item
    // records the new script's path.
    space_->LoadItemParticle(5, L"Object", L"Resource\\T\\Particle\\bad.par");
    EXPECT_EQ(Box()->Emitter, nullptr);
    EXPECT_EQ(Box()->ParticleUrl, L"Resource\\T\\Particle\\bad.par");
    EXPECT_EQ(Red(Frame()), 0);
}

} // namespace

namespace {

TEST_F(ItemParticlesDraw, ADeviceResetInPlayModeAttachesTheEffectsAgain) {
    SetPlayFlag(*space_, true);
    space_->LoadItemParticle(5, L"Object", kGlow);
    space_->LoadItemParticle(1, L"Back", kGlow);
    space_->OnLostDevice();
    EXPECT_EQ(Box()->Emitter, nullptr);
    EXPECT_EQ(Back()->Emitter, nullptr);
    EXPECT_EQ(Red(Frame()), 0);
    ASSERT_EQ(space_->OnResetDevice(device_), S_OK);
    ASSERT_NE(Box()->Emitter, nullptr);
    ASSERT_NE(Back()->Emitter, nullptr);
    // The reset must start the new emitter as well as create it.
    EXPECT_TRUE(Box()->Emitter->IsRunning());
    // The particles are drawn again.
    space_->UpdateEmitters(0.1f, 0.0);
    EXPECT_GT(Red(Frame()), 20);

    // Outside play mode a reset attaches nothing.
    space_->OnLostDevice();
    // Only the flag is changed here. SetPlayMode would also clear ParticleUrl, and then a reset
    // that attaches nothing would prove nothing about the mode.
    SetPlayFlag(*space_, false);
    ASSERT_EQ(space_->OnResetDevice(device_), S_OK);
    EXPECT_EQ(Box()->Emitter, nullptr);
    // The reset's shaders, targets and ramps go with the device.
    space_->OnLostDevice();
}

TEST_F(ItemParticlesDraw, SwitchingPlayModeStopsTheEmittersAndForgetsTheirScripts) {
    space_->LoadItemParticle(5, L"Object", kGlow);
    ASSERT_NE(Box()->Emitter, nullptr);
    CSS_Space::SetPlayMode(space_.get(), true);
    // Fetched after the switch, so the checks do not rely on the item object outliving it.
    CSS_ObjectItem *box = Box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Emitter, nullptr);
    EXPECT_TRUE(box->ParticleUrl.empty());
    EXPECT_EQ(Red(Frame()), 0);
}

} // namespace

namespace {

TEST_F(ItemParticlesDraw, AttachingAnItemsEffectRendersAFrameFirst) {
    ASSERT_EQ(space_->OnResetDevice(device_), S_OK); // the renderer's shaders and targets
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    space_->LoadItemParticle(1, L"Back", kGlow); // the Back's effect renders nothing
    EXPECT_EQ(BackBuffer()[32 * kWidth + 32], 0xFF000000u);
    // No frame or emitter step is run by this test, so a changed pixel can only come from the load
    // itself.
    space_->LoadItemParticle(5, L"Object", kGlow);
    EXPECT_NE(BackBuffer()[32 * kWidth + 32], 0xFF000000u); // the frame's passes cleared it
    space_->OnLostDevice();
}

} // namespace

namespace {

// A 1 x 1 24-bit BMP file.
void WriteBmp(const std::string &name) {
    const unsigned char bytes[58] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,    0,    54, 0,   0,    0,    40,
                                     0,   0,   0,  1, 0, 0, 0, 1, 0,    0,    0,  1,   0,    24,   0,
                                     0,   0,   0,  0, 4, 0, 0, 0, 0x13, 0x0B, 0,  0,   0x13, 0x0B, 0,
                                     0,   0,   0,  0, 0, 0, 0, 0, 0,    0,    0,  255, 0};
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded.
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char *>(bytes), sizeof(bytes));
}

TEST_F(ItemParticlesDraw, ADeviceResetInPlayModeRebuildsTheItemsTextureAnimation) {
    fs::create_directories("Resource/T/Texture/Img");
    WriteBmp("Resource/T/Texture/Img/a.bmp");
    // Written as two bytes per character after a byte order mark. Both entries name the same
    // bitmap, yet two textures are expected: one per entry, not one per file.
    const std::u16string xml = u"\xFEFF<TextureAnimation Size='100' Loop='true'><TextureItem "
                               u"FileUrl='Texture\\Img\\a.bmp'/><TextureItem FileUrl='Texture\\Img\\a.bmp'/>"
                               u"</TextureAnimation>";
    std::ofstream("Resource/T/Texture/glow.xml", std::ios::binary)
        .write(reinterpret_cast<const char *>(xml.data()), static_cast<std::streamsize>(xml.size() * 2));
    auto *data = new TextureAnimationData;
    data->Shared = 1; // the item's own, freed with its last holder
    ASSERT_TRUE(space_->LoadTextureAnimation(L"Resource\\T\\Texture\\glow.xml", data));
    ASSERT_EQ(data->Textures.size(), 2u);
    space_->LoadItemTextureAnimation(5, L"Object", data);
    FreeTextureAnimation(data); // the test's own reference: the item holds the data now
    ASSERT_NE(Box()->Sequence, nullptr);

    SetPlayFlag(*space_, true);
    space_->OnLostDevice();
    // The item's reference keeps the data alive through the loss, so this pointer stays valid:
    // only the textures go, and the reset refills the same object.
    EXPECT_TRUE(data->Textures.empty());
    ASSERT_EQ(space_->OnResetDevice(device_), S_OK);
    ASSERT_EQ(Box()->TextureAnimation, data);
    EXPECT_EQ(data->Textures.size(), 2u);
    ASSERT_NE(Box()->Sequence, nullptr);
    EXPECT_TRUE(Box()->Sprite.Timer.Running);
    // The rebuilt animation runs from its beginning instead of resuming where it was.
    EXPECT_FLOAT_EQ(Box()->Sprite.Timer.Time, 0.0f);
    space_->OnLostDevice();
}

} // namespace
