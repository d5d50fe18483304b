// Item visibility, animations and effects: showing and hiding, bone animations played by actions,
// particle effects and texture animations on items, and their life through play mode.
#include "base_testing/scratch_folder.h"
#include "EventHost.h"

#include "space/CSS_BackItem.h"
#include "space/CSS_CharacterItem.h"
#include "events/TextureAnimationData.h"
#include "events/CtrlDataRow.h"
#include "render/BoneAnimationSet.h"
#include "render/CParticleEmitter.h"
#include "render/CSR_MeshData.h"
#include "render_testing/model_file_writer.h"
#include "win/host.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace eventtest {
namespace {

namespace fs = std::filesystem;
using namespace modelfile;

const wchar_t kFire[] = L"Resource\\T\\Particle\\fire.par";

class ItemEffectsTest : public EventSpaceTest {
protected:
    void SetUp() override {
        EventSpaceTest::SetUp();
        dir_ = scratch_.Enter("sc-effects-");
        fs::create_directories("Resource/T/Mesh");
        fs::create_directories("Resource/T/Map");
        fs::create_directories("Resource/T/Particle");
        ChaFile f;
        f.objects = {QuadObject()};
        Write("Resource/T/Map/room.cha", WriteCha(f));
        // The item's mesh has the two skin bones of the walk animation.
        for (size_t b = 0; b < 2; ++b) {
            ChaBone bone;
            bone.parent = b == 0 ? 0xFFFF : static_cast<uint16_t>(b - 1);
            bone.bind = {0, float(b), 0};
            bone.weights = {{0, 1.0f}};
            f.objects[0].bones.push_back(bone);
        }
        Write("Resource/T/Mesh/hero.cha", WriteCha(f));
        Write("Resource/T/Mesh/walk.ani", WriteAni(TwoBoneAni({0, 40, 80})));
        std::ofstream("Resource/T/Particle/fire.par")
            << "ParticleSystem \"fire\" 1 { EventSequence \"s\" { EmitRate = 10 } }";
        // A mesh Back and one Object with a mesh.
        Apply(L"<SpaceInfo><Resource StyleAlias='T'><Back Id='1' Alias='b' "
              L"FileUrl='Resource\\T\\Map\\room.cha' "
              L"Show='true'/><ObjectCluster><Object Id='5' Species='Box' Alias='box' "
              L"FileUrl='Resource\\T\\Mesh\\hero.cha'/></ObjectCluster></Resource></SpaceInfo>");
        space->LoadBackMap(1, false);
        CSS_EventAnimation load;
        load.Method = L"LoadItem";
        load.TargetStyle = L"Object";
        load.TargetId = 5;
        load.AnimationId = -1;
        space->LoadItem(5, &load, nullptr, false);
    }
    void TearDown() override {
        EventSpaceTest::TearDown();
        scratch_.Leave();
    }
    CSS_ObjectItem *Box() { return space->FindItem(ItemKind::Object, 5); }
    CSS_ObjectItem *Back() { return static_cast<CSS_ObjectItem *>(space->BackItems[0]); }
    CSR_RenderItem *BoxRecord() { return space->Render.FindItem(5, L"Object"); }
    // A texture animation with one (empty) texture slot, owned by the test.
    TextureAnimationData *Animation() {
        animation_.FileName = L"Resource\\T\\Texture\\glow.xml";
        animation_.Textures.assign(1, nullptr);
        return &animation_;
    }
    sc::testing::ScratchFolder scratch_;
    fs::path dir_;
    TextureAnimationData animation_;
};

TEST_F(ItemEffectsTest, ItemsExistWithTheirRenderRecords) {
    ASSERT_NE(Box(), nullptr);
    ASSERT_NE(BoxRecord(), nullptr);
    ASSERT_NE(BoxRecord()->Mesh, nullptr);
    ASSERT_NE(space->Render.FindItem(1, L"Back"), nullptr);
}

// A LoadItem that makes a new item makes none once the space holds as many items as it may, and
// says so in a message box: the space never holds more than its own script may bring back.
TEST_F(ItemEffectsTest, ALoadItemMakesNoItemOnceTheSpaceIsFull) {
    std::wstring objects;
    // With the Back and the box, one item short of the limit.
    for (int id = 10; id < 10 + static_cast<int>(kMaxSpaceItems) - 3; ++id)
        objects += L"<Object Id='" + std::to_wstring(id) + L"'/>";
    Apply(L"<SpaceInfo><Resource>" + objects + L"</Resource></SpaceInfo>");
    const auto items = [this] {
        return static_cast<size_t>(space->BackItems.GetSize() + space->CharacterItems.GetSize() +
                                   space->NpcItems.GetSize() + space->ObjectItems.GetSize());
    };
    ASSERT_EQ(items(), kMaxSpaceItems - 1);
    sc::win::TakeMessageBoxes();
    CSS_EventAnimation load;
    load.Method = L"LoadItem";
    load.TargetStyle = L"Object";
    load.AnimationId = 1;
    load.BoneAniParam = L"Resource\\T\\Mesh\\hero.cha";
    struct Case {
        const char *name;
        int node;
        size_t items;
        bool box;
    };
    for (const Case &c : {Case{"the last item the space may hold", 7, kMaxSpaceItems, false},
                          Case{"one more", 8, kMaxSpaceItems, true}}) {
        SCOPED_TRACE(c.name);
        space->LoadItem(c.node, &load, nullptr, false);
        EXPECT_EQ(items(), c.items);
        const std::vector<sc::win::MessageBoxRecord> boxes = sc::win::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(boxes[0].text,
                      L"The item is not made: the space holds as many items as it may (100001 items, at "
                      L"most 100000).");
        }
    }
}

// Nor does it make one after which the space would write a longer script than it may read back:
// the refusal is told in a message box and the space keeps what it holds.
TEST_F(ItemEffectsTest, ALoadItemMakesNoItemTheWrittenScriptCouldNotHold) {
    CSS_EventAnimation load;
    load.Method = L"LoadItem";
    load.TargetStyle = L"Object";
    load.AnimationId = 1;
    load.Alias = std::wstring(200, L'n');
    load.BoneAniParam = L"Resource\\T\\Mesh\\hero.cha";
    struct Case {
        const char *name;
        size_t room; // characters the limit leaves over what the space writes
        bool made;
    };
    for (const Case &c : {Case{"room for the item", 100000, true}, Case{"no room for it", 100, false}}) {
        SCOPED_TRACE(c.name);
        sc::win::TakeMessageBoxes();
        const INT_PTR before = space->ObjectItems.GetSize();
        const size_t written = CSS_Space::CountSpaceScript(space.get());
        SetWrittenScriptLimit(*space, written + c.room);
        space->LoadItem(20, &load, nullptr, false);
        EXPECT_EQ(space->ObjectItems.GetSize(), before + (c.made ? 1 : 0));
        const std::vector<sc::win::MessageBoxRecord> boxes = sc::win::TakeMessageBoxes();
        EXPECT_LE(CSS_Space::CountSpaceScript(space.get()), space->WrittenScriptLimit());
        if (c.made) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_GT(CSS_Space::CountSpaceScript(space.get()), written);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text.rfind(L"The item is not made: the space would write a longer script than it "
                                          L"may read (",
                                          0),
                      0u);
            EXPECT_EQ(CSS_Space::CountSpaceScript(space.get()), written);
        }
    }
}

TEST_F(ItemEffectsTest, AParticleScriptGivesTheItemARunningEmitter) {
    space->LoadItemParticle(5, L"Object", kFire);
    ASSERT_NE(Box()->Emitter, nullptr);
    EXPECT_TRUE(Box()->Emitter->IsRunning());
    EXPECT_EQ(Box()->ParticleUrl, kFire);
    EXPECT_EQ(Box()->Emitter->StyleFolder, L"T");

    // A missing file leaves no emitter but keeps the path; an empty one keeps nothing.
    space->LoadItemParticle(5, L"Object", L"Resource\\T\\Particle\\none.par");
    EXPECT_EQ(Box()->Emitter, nullptr);
    EXPECT_EQ(Box()->ParticleUrl, L"Resource\\T\\Particle\\none.par");
    space->LoadItemParticle(5, L"Object", kFire);
    space->LoadItemParticle(5, L"Object", L"");
    EXPECT_EQ(Box()->Emitter, nullptr);

    // "Back" takes the first Back item whatever the Id; an unknown item gets nothing.
    space->LoadItemParticle(77, L"Back", kFire);
    EXPECT_NE(Back()->Emitter, nullptr);
    space->LoadItemParticle(77, L"Object", kFire);
    space->LoadItemParticle(5, L"Dialog", kFire);
    EXPECT_EQ(Box()->Emitter, nullptr);
}

// Only a regular file inside the style's folder, symbolic links followed, is read as a particle
// script; a FIFO is refused at once instead of waited on. The path is stored all the same.
TEST_F(ItemEffectsTest, AParticleScriptOutsideTheStyleFolderOrNoRegularFileGivesNoEmitter) {
    fs::create_directories("outside");
    fs::copy_file("Resource/T/Particle/fire.par", "outside/fire.par");
    fs::create_symlink(dir_ / "outside/fire.par", "Resource/T/Particle/out.par");
    fs::create_symlink("../../../outside", "Resource/T/Particle/away");
    fs::create_symlink("fire.par", "Resource/T/Particle/alias.par");
    fs::create_directories("Resource/T/Particle/folder.par");
    ASSERT_EQ(::mkfifo("Resource/T/Particle/pipe.par", 0600), 0);
    const std::wstring absolute = (dir_ / "outside/fire.par").wstring();
    struct Case {
        std::wstring path;
        bool emitter;
    } cases[] = {
        {absolute, false},
        {L"Resource\\T\\Particle\\..\\..\\..\\outside\\fire.par", false},
        {L"Resource\\T\\Particle\\out.par", false},
        {L"Resource\\T\\Particle\\away\\fire.par", false},
        {L"Resource\\T\\Particle\\pipe.par", false},
        {L"Resource\\T\\Particle\\folder.par", false},
        {L"Resource\\T\\Particle\\alias.par", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        space->LoadItemParticle(5, L"Object", c.path);
        EXPECT_EQ(Box()->Emitter != nullptr, c.emitter);
        EXPECT_EQ(Box()->ParticleUrl, c.path);
    }
}

TEST_F(ItemEffectsTest, HidingRemovesTheEffectsAndShowingDoesNotBringThemBack) {
    space->LoadItemParticle(5, L"Object", kFire);
    space->LoadItemTextureAnimation(5, L"Object", Animation());
    ASSERT_EQ(Box()->TextureAnimation, &animation_);
    EXPECT_TRUE(Box()->Sprite.Timer.Running);
    space->ShowItem(nullptr, 5, sc::vocab::ItemKind::Object, false, true);
    EXPECT_EQ(Box()->Show, 0);
    EXPECT_EQ(Box()->Emitter, nullptr);
    EXPECT_EQ(Box()->ParticleUrl, L"NONE");
    EXPECT_EQ(Box()->TextureAnimation, nullptr);
    EXPECT_EQ(Box()->Sequence, nullptr);
    for (auto &object : BoxRecord()->Mesh->Objects)
        EXPECT_EQ(object->Visible, 0);
    space->ShowItem(nullptr, 5, sc::vocab::ItemKind::Object, true, true);
    EXPECT_EQ(Box()->Show, 1);
    EXPECT_EQ(Box()->Emitter, nullptr);
    EXPECT_EQ(Box()->TextureAnimation, nullptr);
    for (auto &object : BoxRecord()->Mesh->Objects)
        EXPECT_EQ(object->Visible, 1);
}

TEST_F(ItemEffectsTest, AnItemThatIsNoSpaceItemStaysHidden) {
    Box()->SpaceItem = 0;
    space->ShowItem(nullptr, 5, sc::vocab::ItemKind::Object, true, true);
    EXPECT_EQ(Box()->Show, 0);
}

TEST_F(ItemEffectsTest, TheBackTogglesItsMapWithoutAnEvent) {
    SetPlayFlag(*space, true);
    Apply(L"<SpaceInfo><ResourceEvent><Event Id='3' SubId='1' SourceStyle='Object' SourceId='5' "
          L"Flag='EVENT_HIDE' "
          L"Species='Box'><Animation Method='SetLightMapOff' TargetStyle='App' AnimationId='1'/></Event>"
          L"<Event Id='4' SubId='1' SourceStyle='Back' SourceId='1' Flag='EVENT_HIDE'>"
          L"<Animation Method='SetLightMapOff' TargetStyle='App' "
          L"AnimationId='1'/></Event></ResourceEvent></SpaceInfo>");
    const INT_PTR before = Manager().OutgoingEvents.GetSize();
    space->ShowItem(nullptr, 1, sc::vocab::ItemKind::Back, false, true);
    CSR_RenderItem *back = space->Render.FindItem(1, L"Back");
    for (auto &object : back->Mesh->Objects)
        EXPECT_EQ(object->Visible, 0);
    EXPECT_EQ(Manager().OutgoingEvents.GetSize(), before);
    space->ShowItem(nullptr, 1, sc::vocab::ItemKind::Back, true, true);
    for (auto &object : back->Mesh->Objects)
        EXPECT_EQ(object->Visible, 1);
    // An item raises its own EVENT_HIDE in play mode.
    space->ShowItem(nullptr, 5, sc::vocab::ItemKind::Object, false, true);
    ASSERT_EQ(Manager().OutgoingEvents.GetSize(), before + 1);
    EXPECT_EQ(Outgoing(before)->EventFlag, L"EVENT_HIDE");
}

struct AnimationCase {
    const wchar_t *file;
    bool moving;
    bool result;
    int pendingEvent; // the record's pending event id after the call
    bool stopped;     // the running bone clock was stopped
};

TEST_F(ItemEffectsTest, LoadItemAnimationByFile) {
    const AnimationCase cases[] = {
        {L"SKIP", false, false, -1, false},
        {L"NONE", false, true, 7, true},
        {L"Resource\\T\\Mesh\\walk.ani", false, true, 7, false},
        {L"Resource\\T\\Mesh\\missing.ani", false, false, -1, true},
        {L"..\\..\\walk.ani", false, false, -1, true},
        {L"Resource\\T\\Mesh\\walk.ani", true, false, -1, false},
    };
    SpaceEvent definition;
    definition.Id = 7;
    definition.SubId = 2;
    for (const AnimationCase &c : cases) {
        CSR_RenderItem *record = BoxRecord();
        record->PendingEventId = record->PendingSubId = record->PendingSourceId = -1;
        record->Moving = c.moving;
        for (auto &object : record->Mesh->Objects)
            object->BoneFrameTime = 5;
        Box()->PendingEventId = -1;
        CSS_EventAnimation action;
        action.Method = L"LoadItemAnimation";
        action.TargetStyle = L"Object";
        action.ParamSource = L"SpaceItem";
        action.CharacterAniUrl = c.file;
        action.AnimationId = 3;
        sc::vocab::ItemKindText kind;
        int keys = -1, duration = -1;
        EXPECT_EQ(space->LoadItemAnimation(&definition, 5, &action, nullptr, kind, keys, duration), c.result)
            << c.file;
        EXPECT_EQ(kind, L"Object");
        EXPECT_EQ(record->PendingEventId, c.pendingEvent) << c.file;
        EXPECT_EQ(Box()->PendingEventId, c.pendingEvent) << c.file;
        EXPECT_EQ(record->Mesh->Objects[0]->BoneFrameTime == -1, c.stopped) << c.file;
        if (c.pendingEvent == 7) {
            EXPECT_EQ(record->PendingSubId, 2);
            EXPECT_EQ(record->PendingSourceId, 3);
            EXPECT_EQ(Box()->PendingAnimationId, 3);
        }
        if (c.result && std::wstring(c.file) != L"NONE") {
            EXPECT_EQ(keys, 3);
            EXPECT_EQ(duration, 80);
            EXPECT_NE(space->KeptBoneAnimation(), nullptr);
        }
        record->Moving = false;
    }
}

TEST_F(ItemEffectsTest, AnimationFromTheParameterRecordTakesItsKindAndFile) {
    SpaceEvent definition;
    definition.Id = 9;
    CSS_EventAnimation action;
    action.ParamSource = L"VariableData";
    action.TargetStyle = L"NPC";
    CtrlDataRow row;
    row.TargetType = L"Object";
    row.BoneAniParam = L"Resource\\T\\Mesh\\walk.ani";
    CSR_RenderItem *record = BoxRecord();
    record->MoveKey.Position = D3DXVECTOR3(4, 4, 4);
    sc::vocab::ItemKindText kind;
    int keys = 0, duration = 0;
    EXPECT_TRUE(space->LoadItemAnimation(&definition, 5, &action, &row, kind, keys, duration));
    EXPECT_EQ(kind, L"Object");
    EXPECT_EQ(record->PendingEventId, 9);
    EXPECT_FLOAT_EQ(record->MoveKey.Position.x, 0.0f);
    // No render item of that kind and Id: nothing happens and the answer is true.
    EXPECT_TRUE(space->LoadItemAnimation(&definition, 6, &action, &row, kind, keys, duration));
}

TEST_F(ItemEffectsTest, TextureAnimationsReplaceEachOtherAndFreeOnlyWhatTheItemOwns) {
    space->LoadItemTextureAnimation(5, L"Object", Animation());
    EXPECT_EQ(Box()->TextureAnimation, &animation_);
    EXPECT_EQ(Box()->TextureUrl, L"Resource\\T\\Texture\\glow.xml");
    auto *owned = new TextureAnimationData;
    owned->Shared = 1;
    Box()->TextureAnimation = owned; // the item's own data is freed when replaced
    TextureAnimationData empty;
    space->LoadItemTextureAnimation(5, L"Object", &empty);
    EXPECT_EQ(Box()->TextureAnimation, nullptr); // no textures: the item keeps none
    space->LoadItemTextureAnimation(5, L"Object", nullptr);
    EXPECT_EQ(Box()->TextureAnimation, nullptr);
}

TEST_F(ItemEffectsTest, PlayModeAndDeviceLossStopTheEmitters) {
    space->LoadItemParticle(5, L"Object", kFire);
    space->LoadItemParticle(1, L"Back", kFire);
    space->OnLostDevice();
    EXPECT_EQ(Box()->Emitter, nullptr);
    EXPECT_EQ(Back()->Emitter, nullptr);
    EXPECT_EQ(Box()->ParticleUrl, kFire); // kept for the device reset
    space->LoadItemParticle(5, L"Object", kFire);
    CSS_Space::StopAllEmitters(space.get(), true);
    EXPECT_EQ(Box()->Emitter, nullptr);
    EXPECT_TRUE(Box()->ParticleUrl.empty());
}

TEST_F(ItemEffectsTest, EmittersAdvanceWithTheFrame) {
    space->LoadItemParticle(5, L"Object", kFire);
    ASSERT_NE(Box()->Emitter, nullptr);
    // Without a device the script is not compiled: the emitter is empty but updates safely.
    space->UpdateEmitters(0.1f, 0.0);
    space->RenderItemEmitters();
    EXPECT_TRUE(Box()->Emitter->IsRunning());
}

// The effects through the event engine: definitions run by their echoed start events.
TEST_F(ItemEffectsTest, ActionsShowHideAndAnimateItems) {
    SetPlayFlag(*space, true);
    // Each start definition is dropped once it has run, so each is read just before.
    auto run = [&](const std::wstring &action) {
        Apply(L"<SpaceInfo><ResourceEvent><Event Id='1' SubId='1' SourceStyle='App' SourceId='-1' "
              L"Flag='ON_START'>" +
              action + L"</Event></ResourceEvent></SpaceInfo>");
        FiredEvent e;
        e.ID = 1;
        e.SubID = 1;
        e.SourceType = L"App";
        e.SourceID = -1;
        e.EventFlag = L"ON_START";
        e.Animation = -1;
        e.SelfEvent = 1;
        Manager().RaiseFromFireEvent(&e);
        ASSERT_GT(Manager().ActiveEvents.GetSize(), 0);
        Tick(2);
    };
    run(L"<Animation Method='LoadItemAnimation' TargetStyle='Object' TargetId='5' AnimationId='1' "
        L"ParamSource='SpaceItem' CharacterAniUrl='NONE' ParticleUrl='Resource\\T\\Particle\\fire.par'/>");
    ASSERT_NE(Box()->Emitter, nullptr);
    EXPECT_EQ(BoxRecord()->PendingEventId, 1); // "NONE": the pending event is recorded
    run(L"<Animation Method='HideItem' TargetStyle='Object' TargetId='5' AnimationId='1' "
        L"ParamSource='SpaceItem'/>");
    EXPECT_EQ(Box()->Show, 0);
    EXPECT_EQ(Box()->Emitter, nullptr);
    EXPECT_EQ(Box()->ParticleUrl, L"NONE");
    run(L"<Animation Method='ShowItem' TargetStyle='Object' TargetId='5' AnimationId='1' "
        L"ParamSource='SpaceItem'/>");
    EXPECT_EQ(Box()->Show, 1);
    EXPECT_EQ(Box()->Emitter, nullptr);
    // On the Back the map is shown and its particles attached.
    space->ShowItem(nullptr, 1, sc::vocab::ItemKind::Back, false, true);
    run(L"<Animation Method='LoadItemAnimation' TargetStyle='Back' TargetId='1' AnimationId='1' "
        L"ParamSource='SpaceItem' CharacterAniUrl='SKIP' ParticleUrl='Resource\\T\\Particle\\fire.par'/>");
    EXPECT_EQ(Back()->Show, 1);
    EXPECT_NE(Back()->Emitter, nullptr);
    for (auto &object : space->Render.FindItem(1, L"Back")->Mesh->Objects)
        EXPECT_EQ(object->Visible, 1);
    // A bone animation that does not load: the event does not wait on it but goes on.
    run(L"<Animation Method='LoadItemAnimation' TargetStyle='Object' TargetId='5' AnimationId='1' "
        L"ParamSource='SpaceItem' CharacterAniUrl='Resource\\T\\Mesh\\missing.ani'/>");
    EXPECT_EQ(BoxRecord()->PendingEventId, -1);
}

TEST_F(ItemEffectsTest, AMovingItemMakesTheAnimationWait) {
    SetPlayFlag(*space, true);
    Apply(
        L"<SpaceInfo><ResourceEvent><Event Id='1' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'>"
        L"<Animation Method='LoadItemAnimation' TargetStyle='Object' TargetId='5' AnimationId='1' "
        L"ParamSource='SpaceItem' CharacterAniUrl='NONE'/></Event></ResourceEvent></SpaceInfo>");
    BoxRecord()->Moving = true;
    BoxRecord()->MoveKey.Frame = 100000;
    FiredEvent e;
    e.ID = 1;
    e.SubID = 1;
    e.SourceType = L"App";
    e.SourceID = -1;
    e.EventFlag = L"ON_START";
    e.Animation = -1;
    e.SelfEvent = 1;
    Manager().RaiseFromFireEvent(&e);
    ASSERT_TRUE(space->Render.IsItemMoving(L"Object", 5));
    Manager().EventTick(50.0f);
    ASSERT_EQ(Manager().TimedEvents.GetSize(), 1);
    EXPECT_FLOAT_EQ(Timed(0)->Elapsed, 500.0f);
    EXPECT_EQ(Timed(0)->TargetNode, 5);
    EXPECT_EQ(Timed(0)->AnimationIndex, 0);
    EXPECT_EQ(BoxRecord()->PendingEventId, -1); // not run yet
    // Once the item stands still the event runs.
    BoxRecord()->Moving = false;
    Tick(2);
    EXPECT_EQ(BoxRecord()->PendingEventId, 1);
}

} // namespace
} // namespace eventtest
