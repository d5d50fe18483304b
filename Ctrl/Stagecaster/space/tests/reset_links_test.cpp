// A device reset in play mode ends the actions the items were running: each item's pending link
// continues once, Characters before NPCs before Objects, and is not raised again afterwards.
#include "EventHost.h"

#include "base_testing/scratch_folder.h"

#include "space/CSS_ObjectItem.h"
#include "d3d9_testing/device_fixture.h"
#include "render/CSR_MeshData.h"
#include "render/CSR_MeshObject.h"
#include "render/CSR_RenderItem.h"
#include "render_testing/model_file_writer.h"

#include <filesystem>
#include <fstream>

namespace eventtest {
namespace {

namespace fs = std::filesystem;
using namespace modelfile;

// Definition 30 (an Object's) links to 31 and 32 (a Character's) to 33; both go through the host.
const wchar_t kScript[] =
    L"<SpaceInfo><Resource StyleAlias='T'><Back Id='1' Alias='b' Show='true'/>"
    L"<CharacterCluster><Character Id='2' Species='hero' Alias='ann' FileUrl='Resource\\T\\Mesh\\hero.cha'/>"
    L"<Character Id='3' Species='hero' Alias='bo' FileUrl='Resource\\T\\Mesh\\hero.cha'/></CharacterCluster>"
    L"<ObjectCluster><Object Id='5' Species='box' Alias='box' FileUrl='Resource\\T\\Mesh\\hero.cha'/>"
    L"</ObjectCluster></Resource><ResourceEvent>"
    L"<Event Id='30' SubId='1' SourceStyle='Object' SourceId='5' Flag='EVENT_COLLISION' LinkEvent='31'/>"
    L"<Event Id='31' SubId='2' SourceStyle='App' SourceId='1' Flag='ON_KEYUP'/>"
    L"<Event Id='32' SubId='1' SourceStyle='Character' SourceId='2' Flag='EVENT_COLLISION' LinkEvent='33'/>"
    L"<Event Id='33' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'/>"
    L"</ResourceEvent></SpaceInfo>";

class ResetLinks : public sc::test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_FALSE(scratch_.Enter("sc-resetlinks-").empty());
        fs::create_directories("Resource/T/Mesh");
        ChaFile f;
        f.objects = {QuadObject()};
        const std::vector<uint8_t> bytes = WriteCha(f);
        std::ofstream("Resource/T/Mesh/hero.cha", std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        space_ = std::make_unique<CSS_Space>(&host_, nullptr);
        host_.space = space_.get();
        ASSERT_EQ(space_->OnCreateDevice(device_), S_OK);
        CSS_Space::ApplySpaceXml(nullptr, space_.get(), kScript);
        // The first reset, outside play, gives every item its render record.
        ASSERT_EQ(space_->OnResetDevice(device_), S_OK);
        ASSERT_NE(space_->Render.FindItem(2, L"Character"), nullptr);
        ASSERT_NE(space_->Render.FindItem(5, L"Object"), nullptr);
    }
    void TearDown() override {
        if (space_)
            space_->OnLostDevice();
        space_.reset();
        scratch_.Leave();
        DeviceTest::TearDown();
    }

    void Reset() {
        space_->OnLostDevice();
        ASSERT_EQ(space_->OnResetDevice(device_), S_OK);
    }
    // The ids of the queued events, in queue order.
    std::vector<int> Queued() {
        std::vector<int> ids;
        const EventQueue &out = space_->EventManager.OutgoingEvents;
        for (INT_PTR i = 0; i < out.GetSize(); ++i)
            ids.push_back(static_cast<FiredEvent *>(out[i])->ID);
        return ids;
    }
    // What an action playing an animation on the item leaves: the link on its record and on it.
    void Pend(ItemKind kind, int id, int eventId, int subId, int animationId) {
        CSS_ObjectItem *item = space_->FindItem(kind, id);
        ASSERT_NE(item, nullptr);
        item->PendingEventId = eventId;
        item->PendingSubId = subId;
        item->PendingAnimationId = animationId;
        if (CSR_RenderItem *record = space_->Render.FindItem(id, KindWord(kind))) {
            record->PendingEventId = eventId;
            record->PendingSubId = subId;
            record->PendingSourceId = animationId;
        }
    }

    EchoHost host_;
    std::unique_ptr<CSS_Space> space_;
    sc::testing::ScratchFolder scratch_;
};

TEST_F(ResetLinks, AResetInPlayRaisesEachPendingLinkOnceCharactersFirst) {
    SetPlayFlag(*space_, true);
    // Through the action: the bone animation's link is pending on the Object and its record.
    SpaceEvent definition;
    definition.Id = 30;
    definition.SubId = 1;
    CSS_EventAnimation action;
    action.Method = L"LoadItemAnimation";
    action.TargetStyle = L"Object";
    action.ParamSource = L"SpaceItem";
    action.CharacterAniUrl = L"NONE";
    action.AnimationId = 4;
    sc::vocab::ItemKindText kind;
    int keys = 0, duration = 0;
    ASSERT_TRUE(space_->LoadItemAnimation(&definition, 5, &action, nullptr, kind, keys, duration));
    ASSERT_EQ(space_->FindItem(ItemKind::Object, 5)->PendingEventId, 30);
    Pend(ItemKind::Character, 2, 32, 1, 7);
    ASSERT_TRUE(Queued().empty());

    Reset();
    // The Character's link first, though the Object's was pending first; Character 3 had none.
    EXPECT_EQ(Queued(), (std::vector<int>{33, 31}));
    for (auto [k, id] : {std::pair{ItemKind::Character, 2}, std::pair{ItemKind::Object, 5}})
        EXPECT_EQ(space_->FindItem(k, id)->PendingEventId, -1) << id;
    // The new render record waits for the linked definition, as after an action's end.
    EXPECT_EQ(space_->Render.FindItem(5, L"Object")->PendingEventId, 31);
    EXPECT_EQ(space_->Render.FindItem(5, L"Object")->PendingSourceId, 4);

    // Each reaches the host once.
    EchoHost::Frame(*space_, 50.0f);
    const std::vector<std::wstring> fired = host_.Starting(L"<FireEvent>");
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].rfind(L"<FireEvent><Event ID='33' SubID='-1' SourceType='App'", 0), 0u);
    EXPECT_EQ(fired[1].rfind(L"<FireEvent><Event ID='31' SubID='-1' SourceType='App'", 0), 0u);

    // A later reset, and later frames of the items' animations, raise nothing more.
    Reset();
    space_->Render.AdvanceItemAnimations(space_.get(), 10.0f);
    EXPECT_TRUE(Queued().empty());
    EchoHost::Frame(*space_, 50.0f);
    EXPECT_EQ(host_.Starting(L"<FireEvent>").size(), 2u);
}

struct ResetCase {
    const char *name;
    bool play;
    int pendingEvent; // -1: nothing pending on Character 2
    std::vector<int> queued;
};

TEST_F(ResetLinks, OnlyAPendingLinkInPlayIsRaised) {
    const ResetCase cases[] = {
        {"play, pending", true, 32, {33}},
        {"edit, pending", false, 32, {}},
        {"play, nothing pending", true, -1, {}},
    };
    for (const ResetCase &c : cases) {
        SetPlayFlag(*space_, c.play);
        Pend(ItemKind::Character, 2, c.pendingEvent, c.pendingEvent == -1 ? -1 : 1, 0);
        const size_t before = Queued().size();
        Reset();
        const std::vector<int> queued = Queued();
        EXPECT_EQ(std::vector<int>(queued.begin() + static_cast<std::ptrdiff_t>(before), queued.end()),
                  c.queued)
            << c.name;
    }
}

// The end of an item's animation raises its link; the space item no longer holds it, so a
// device reset after it does not raise it a second time.
TEST_F(ResetLinks, ALinkRaisedByTheAnimationsEndIsNotRaisedAgainByAReset) {
    SetPlayFlag(*space_, true);
    Pend(ItemKind::Character, 2, 32, 1, 7);
    CSR_MeshObject &object = *space_->Render.FindItem(2, L"Character")->Mesh->Objects[0];
    object.BoneFrameTime = 0;
    object.BoneTime = 0.0f;
    object.BoneLastKeyTime = 10;
    space_->Render.AdvanceItemAnimations(space_.get(), 1.0f);
    EXPECT_EQ(Queued(), (std::vector<int>{33}));
    EXPECT_EQ(space_->FindItem(ItemKind::Character, 2)->PendingEventId, -1);
    Reset();
    EXPECT_EQ(Queued(), (std::vector<int>{33}));
}

} // namespace
} // namespace eventtest
