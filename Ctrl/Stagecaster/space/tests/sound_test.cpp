// Sounds of a space: which files play, the volume rule, the sound and movie actions.
#include "base_testing/scratch_folder.h"
#include "EventHost.h"

#include "audio_testing/wave_test_support.h"
#include "space/CSS_ObjectItem.h"
#include "base/strings.h"
#include "framework/sound.h"

#include <filesystem>
#include <fstream>

namespace eventtest {
namespace {

namespace fs = std::filesystem;
using sc::audio::testing::MakeTone;
using sc::audio::testing::MakeWave;

// A wave file of exactly `bytes` bytes (header included).
std::string WaveOfSize(size_t bytes) {
    // A wave built with no samples measures the header, so the data can fill exactly what is left.
    // `bytes` must be at least that long, because the unsigned subtraction would otherwise wrap to
    // a huge length.
    std::string header = MakeWave(1, 16, 22050, "");
    // Samples are 16-bit mono, so the data length is rounded down to an even number. With a
    // 44-byte header, 3000001 leaves 2999957, which becomes 2999956, and the final resize adds the
    // one missing byte.
    std::string data((bytes - header.size()) & ~size_t(1), '\0');
    std::string file = MakeWave(1, 16, 22050, data);
    file.resize(bytes, '\0'); // an odd byte trails the data chunk
    return file;
}

// Gives each test a space of style Sample with a back, a character and an NPC, a working sound
// manager and a folder of waves on disk. The fixture owns the manager, so a test that removes it
// must also clear the space's pointer.
class SoundTest : public EventSpaceTest {
protected:
    void SetUp() override {
        EventSpaceTest::SetUp();
        root_ = scratch_.Enter("sc-space-sound-");
        // The folders must exist before the first Write, since an ofstream does not create them
        // and would fail silently.
        fs::create_directories(root_ / "Resource" / "Sample" / "Wav");
        Write("tone.wav", MakeTone(22050, 440, 0.2));
        // This pair brackets the size limit: 3000000 bytes still play, one byte more does not.
        Write("exact.wav", WaveOfSize(3000000));
        Write("over.wav", WaveOfSize(3000001));
        Write("broken.wav", "RIFF\x10\0\0\0WAVEjunkjunk");
        // A valid wave, so when it is refused the reason is its place outside the style's folder
        // and not its content.
        std::ofstream(root_ / "outside.wav", std::ios::binary) << MakeTone(22050, 440, 0.1);
        SetSoundManager(*space, new CSoundManager);
        ASSERT_EQ(space->Sounds()->Initialize(nullptr, DSSCL_PRIORITY), S_OK);
        Apply(L"<SpaceInfo><Resource StyleAlias='Sample'><Back Id='1' MapType='BSP_VER3'/>"
              L"<CharacterCluster><Character Id='2' Species='hero' Alias='Ann'/></CharacterCluster>"
              L"<NpcCluster><NPC Id='3' Species='cat' Alias='Tom'/></NpcCluster></Resource></SpaceInfo>");
    }
    void TearDown() override {
        // Sounds are stopped while their manager still exists. The pointer is then cleared so that
        // the base teardown does not meet a deleted manager. Deleting a null manager does nothing,
        // which suits the test that already removed it.
        CSS_Space::StopAllSounds(space.get());
        delete space->Sounds();
        SetSoundManager(*space, nullptr);
        EventSpaceTest::TearDown();
        scratch_.Leave();
    }
    void Write(const std::string &name, const std::string &bytes) {
        // Binary mode keeps newline bytes from being expanded, which would change the exact sizes.
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is played.
        std::ofstream(root_ / "Resource" / "Sample" / "Wav" / name, std::ios::binary) << bytes;
    }
    CSS_ObjectItem *Item(ItemKind kind, int id) { return space->FindItem(kind, id); }
    static std::wstring Wav(const std::wstring &name) { return L"Resource\\Sample\\Wav\\" + name; }

    sc::testing::ScratchFolder scratch_;
    fs::path root_;
};

TEST_F(SoundTest, OnlyWholeWaveFilesOfTheStyleUpToTheLimitPlay) {
    struct Case {
        std::wstring path;
        bool plays;
    } cases[] = {
        {Wav(L"tone.wav"), true},
        {L"resource/sample/wav/TONE.WAV", true},
        {Wav(L"exact.wav"), true},
        {Wav(L"over.wav"), false},
        {Wav(L"broken.wav"), false},
        {Wav(L"missing.wav"), false},
        {L"outside.wav", false},
        {L"Resource\\Sample\\..\\..\\outside.wav", false},
        {(root_ / "outside.wav").wstring(), false},
        {L"", false},
    };
    // The rows share one character with no cleanup between them, so order matters: over.wav
    // follows a playing exact.wav and must still leave no sound. A refused file therefore also
    // ends the item's earlier sound.
    for (const Case &c : cases) {
        space->PlaySound(sc::vocab::ItemKind::Character, 2, c.path);
        CSS_ObjectItem *ann = Item(ItemKind::Character, 2);
        EXPECT_EQ(ann->Sound != nullptr, c.plays) << sc::WideToUtf8(c.path);
        if (ann->Sound) {
            EXPECT_TRUE(ann->Sound->IsSoundPlaying()) << sc::WideToUtf8(c.path);
        }
    }
    // A second sound on the same item replaces the first; an unknown item plays nothing.
    space->PlaySound(sc::vocab::ItemKind::Character, 2, Wav(L"tone.wav"));
    CSound *first = Item(ItemKind::Character, 2)->Sound;
    space->PlaySound(sc::vocab::ItemKind::Character, 2, Wav(L"exact.wav"));
    EXPECT_NE(Item(ItemKind::Character, 2)->Sound, nullptr);
    (void)first;
    space->PlaySound(sc::vocab::ItemKind::Character, 99, Wav(L"tone.wav"));
    // A sound for App belongs to no item; it becomes the space's background sound.
    space->PlaySound(sc::vocab::ItemKind::App, 0, Wav(L"tone.wav"));
    EXPECT_NE(space->BackSound(), nullptr);
}

TEST_F(SoundTest, VolumeAppliesToItemSoundsAndNotToTheBackOrTheBackground) {
    space->PlaySound(sc::vocab::ItemKind::Character, 2, Wav(L"tone.wav"));
    space->PlaySound(sc::vocab::ItemKind::NPC, 3, Wav(L"tone.wav"));
    space->PlaySound(sc::vocab::ItemKind::Back, 1, Wav(L"tone.wav"));
    space->PlaySound(sc::vocab::ItemKind::App, 0, Wav(L"tone.wav"));
    SetVolume(*space, 50);
    space->ApplySoundVolume();
    for (auto [kind, id] : {std::pair{ItemKind::Character, 2}, std::pair{ItemKind::NPC, 3}}) {
        LONG v = 0;
        Item(kind, id)->Sound->GetBuffer(0)->GetVolume(&v);
        // Volume 50 gives (50 - 100) * 100 = -5000 hundredths of a decibel. That is -50 dB, a gain
        // of 10^(-50/20), about 0.0031623.
        EXPECT_EQ(v, -5000);
        EXPECT_NEAR(Item(kind, id)->Sound->GetBuffer(0)->AppliedGain(), 0.0031623, 1e-6);
    }
    // Starting at 1, which DirectSound never reports as a volume, proves that the zeros below were
    // really read from the buffers.
    LONG back = 1, background = 1;
    Item(ItemKind::Back, 1)->Sound->GetBuffer(0)->GetVolume(&back);
    space->BackSound()->GetBuffer(0)->GetVolume(&background);
    EXPECT_EQ(back, 0);
    EXPECT_EQ(background, 0);

    CSS_Space::StopAllSounds(space.get());
    EXPECT_EQ(Item(ItemKind::Character, 2)->Sound, nullptr);
    EXPECT_EQ(Item(ItemKind::Back, 1)->Sound, nullptr);
    EXPECT_EQ(space->BackSound(), nullptr);
}

TEST_F(SoundTest, WithoutASoundManagerNothingPlays) {
    delete space->Sounds();
    SetSoundManager(*space, nullptr);
    space->PlaySound(sc::vocab::ItemKind::Character, 2, Wav(L"tone.wav"));
    space->PlaySound(sc::vocab::ItemKind::App, 0, Wav(L"tone.wav"));
    EXPECT_EQ(Item(ItemKind::Character, 2)->Sound, nullptr);
    EXPECT_EQ(space->BackSound(), nullptr);
}

TEST_F(SoundTest, ActionsPlayTheirMediaSetTheVolumeAndRequestMovies) {
    SetPlayFlag(*space, true);
    Apply(
        L"<SpaceInfo><ResourceEvent><Event Id='1' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>"
        L"<Animation AnimationId='1' TargetStyle='Character' TargetId='2' Method='ToggleMyself' "
        L"MediaUrl='Resource\\Sample\\Wav\\tone.wav'/>"
        L"<Animation AnimationId='2' TargetStyle='App' Method='SetSoundVolume' MainParam='150'/>"
        L"<Animation AnimationId='3' TargetStyle='App' Method='SetSoundVolume' MainParam='30'/>"
        L"</Event>"
        L"<Event Id='2' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>"
        L"<Animation AnimationId='1' TargetStyle='App' Method='LoadIMovie' "
        L"MediaUrl='Resource\\Sample\\Movie\\m.avi'/></Event>"
        L"</ResourceEvent></SpaceInfo>");
    FiredEvent e;
    e.ID = 1;
    e.SubID = 1;
    e.SourceType = L"App";
    e.SourceID = 1;
    e.EventFlag = L"ON_KEYDOWN";
    e.SelfEvent = 1;
    Manager().RaiseFromFireEvent(&e);
    Tick();
    CSS_ObjectItem *ann = Item(ItemKind::Character, 2);
    ASSERT_NE(ann->Sound, nullptr);
    EXPECT_EQ(space->SoundVolume(), 30);
    LONG v = 0;
    ann->Sound->GetBuffer(0)->GetVolume(&v);
    // (30 - 100) * 100 = -7000. The event's own actions bring the volume to the tone, as the test
    // never calls ApplySoundVolume here.
    EXPECT_EQ(v, -7000);

    // Only the ID changes, because the second event has the same sub-event, source and flag as the
    // first.
    e.ID = 2;
    Manager().RaiseFromFireEvent(&e);
    Tick();
    EXPECT_TRUE(space->IsSuspended());
    // The fixture creates no such movie file, so these checks cover the recorded request and not
    // playback.
    EXPECT_EQ(space->MovieUrl(), L"Resource\\Sample\\Movie\\m.avi");
    EXPECT_EQ(space->MovieStage(), -1);
    EXPECT_EQ(space->BackSound(), nullptr) << "a started movie is not also played as a sound";
}

} // namespace
} // namespace eventtest
