// Loading and deleting items and maps: the Back by its header, script and new items, Ids,
// two-phase deletion, the item's own events and the references removal clears.
#include "base/path.h"
#include "base_testing/scratch_folder.h"
#include "EventHost.h"

#include "space/CSS_BackItem.h"
#include "space/CSS_CharacterItem.h"
#include "space/SpeciesInfo.h"
#include "render/CSR_MeshData.h"
#include "render_testing/model_file_writer.h"

#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <fstream>
#include <unistd.h>

namespace eventtest {
namespace {

namespace fs = std::filesystem;
using namespace modelfile;

class ItemLoadingTest : public EventSpaceTest {
protected:
    void SetUp() override {
        EventSpaceTest::SetUp();
        dir_ = scratch_.Enter("sc-items-");
        fs::create_directories("Resource/T/Mesh");
        fs::create_directories("Resource/T/Map");
        ChaFile f;
        f.objects = {QuadObject()};
        Write("Resource/T/Mesh/hero.cha", WriteCha(f));
    }
    void TearDown() override {
        EventSpaceTest::TearDown();
        scratch_.Leave();
    }
    // A Back whose map file holds `bytes`, loaded.
    CSS_BackItem *Back(const std::wstring &file) {
        Apply(L"<SpaceInfo><Resource StyleAlias='T'><Back Id='1' Alias='b' FileUrl='" + file +
              L"' Show='true'/></Resource></SpaceInfo>");
        space->LoadBackMap(1, false);
        return static_cast<CSS_BackItem *>(space->BackItems[0]);
    }
    CSS_BackItem *MeshBack() {
        Write("Resource/T/Map/room.cha", {'I', 'B', 'S', 'P', 0x2F, 0, 0, 0});
        return Back(L"Resource\\T\\Map\\room.cha");
    }
    static void NewItem(CSS_EventAnimation &a, const std::wstring &kind, const std::wstring &file,
                        int target = 5) {
        a.Method = L"LoadItem";
        a.TargetStyle = kind;
        a.TargetId = target;
        a.AnimationId = 1;
        a.Alias = L"new";
        a.ParamSource = L"VariableData";
        a.BoneAniParam = file;
        a.TransformX = 10.0f;
    }
    std::vector<int> Ids(ItemKind kind) {
        std::vector<int> out;
        CPtrArray &items = space->ItemArray(kind);
        for (INT_PTR i = 0; i < items.GetSize(); ++i)
            out.push_back(static_cast<CSS_ObjectItem *>(items[i])->Id);
        return out;
    }
    std::vector<std::wstring> OutgoingFlags() {
        std::vector<std::wstring> out;
        for (INT_PTR i = 0; i < Manager().OutgoingEvents.GetSize(); ++i)
            out.push_back(Outgoing(i)->EventFlag);
        return out;
    }
    // Runs definition `id` of the App once, as its echoed start event would.
    void RunStart(int id) {
        FiredEvent e;
        e.ID = id;
        e.SubID = 1;
        e.SourceType = L"App";
        e.SourceID = -1;
        e.EventFlag = L"ON_START";
        e.Animation = -1;
        e.SelfEvent = 1;
        Manager().RaiseFromFireEvent(&e);
        ASSERT_GT(Manager().ActiveEvents.GetSize(), 0) << "definition " << id << " did not match";
        Tick(2);
    }
    // Definitions of the item's own events carry the species of their source item.
    void SetSpecies(const std::wstring &species) {
        for (INT_PTR i = 0; i < space->Events.GetSize(); ++i)
            Definition(i)->Species = species;
    }
    sc::testing::ScratchFolder scratch_;
    fs::path dir_;
};

const std::wstring kHero = L"Resource\\T\\Mesh\\hero.cha";

// A model or map path is the style's when it begins with its folder, in any case and with
// either separator, and names something inside it.
TEST_F(ItemLoadingTest, StyleResourcePathsBeginWithTheStylesFolder) {
    Apply(L"<SpaceInfo><Resource StyleAlias='T'/></SpaceInfo>");
    const struct {
        const wchar_t *path;
        bool style;
    } cases[] = {
        {L"Resource\\T\\Mesh\\hero.cha", true},
        {L"resource/t/Mesh/hero.cha", true},
        {L"RESOURCE\\t/Mesh\\hero.cha", true},
        {L"Resource\\T\\Mesh\\none.cha", true}, // a missing file is left to its reader
        {L"Resource\\T\\", false},
        {L"Resource\\T", false},
        {L"Resource\\", false},
        {L"", false},
        {L"Resource\\TT\\Mesh\\hero.cha", false},
        {L"Resource\\X\\Mesh\\hero.cha", false},
        {L"Resourcex\\T\\Mesh\\hero.cha", false},
        {L"Resource\\T\\..\\..\\outside.cha", false},
        {L"Resource\\T\\..\\T\\Mesh\\hero.cha", false},
        {L"\\Resource\\T\\Mesh\\hero.cha", false},
        {L"Mesh\\Resource\\T\\hero.cha", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(space->IsStyleResourcePath(c.path), c.style);
    }
}

// The answer for a path is remembered while the style and the host's call are the same: a new
// style is checked again, and so is the file system in the next call, or outside one.
TEST_F(ItemLoadingTest, AStylePathAnswerHoldsForItsStyleAndCallOnly) {
    Apply(L"<SpaceInfo><Resource StyleAlias='T'/></SpaceInfo>");
    fs::create_directories("Resource/U/Mesh");
    fs::create_directories("outside");
    Write("outside/secret.cha", {'s'});
    fs::create_symlink("hero.cha", "Resource/T/Mesh/link.cha");
    const std::wstring link = L"Resource\\T\\Mesh\\link.cha", other = L"Resource\\U\\Mesh\\hero.cha";
    auto relink = [](const fs::path &to) {
        fs::remove("Resource/T/Mesh/link.cha");
        fs::create_symlink(to, "Resource/T/Mesh/link.cha");
    };
    {
        sc::KeptPathAnswers call;
        for (int again = 0; again < 2; ++again) {
            SCOPED_TRACE(again);
            SetStyleAlias(*space, L"T");
            EXPECT_TRUE(space->IsStyleResourcePath(link));
            EXPECT_TRUE(space->IsStyleResourcePath(link));
            EXPECT_FALSE(space->IsStyleResourcePath(other));
            EXPECT_FALSE(space->IsStyleResourcePath(other));
            SetStyleAlias(*space, L"U");
            EXPECT_TRUE(space->IsStyleResourcePath(other));
            EXPECT_FALSE(space->IsStyleResourcePath(link));
            EXPECT_FALSE(space->IsStyleResourcePath(link));
        }
        SetStyleAlias(*space, L"T");
        EXPECT_TRUE(space->IsStyleResourcePath(link));
        // The link leads out of the folder within the call: the call's answer stands.
        relink(dir_ / "outside/secret.cha");
        EXPECT_TRUE(space->IsStyleResourcePath(link));
    }
    {
        sc::KeptPathAnswers next; // the next call sees where the link leads now
        EXPECT_FALSE(space->IsStyleResourcePath(link));
    }
    // Outside a call every check sees the link as it is.
    EXPECT_FALSE(space->IsStyleResourcePath(link));
    relink("hero.cha");
    EXPECT_TRUE(space->IsStyleResourcePath(link));
    relink(dir_ / "outside/secret.cha");
    EXPECT_FALSE(space->IsStyleResourcePath(link));
    relink("hero.cha");
    sc::KeptPathAnswers last;
    EXPECT_TRUE(space->IsStyleResourcePath(link));
    EXPECT_TRUE(space->IsStyleResourcePath(link));
}

TEST_F(ItemLoadingTest, TheBackIsAMapOnlyByItsFullHeader) {
    // "IBSP" with another version byte: a mesh, here one that does not read.
    CSS_BackItem *back = MeshBack();
    EXPECT_EQ(back->MapType, L"NORMAL_VER1");
    EXPECT_TRUE(space->IsDeviceReady());
    CSR_RenderItem *record = space->Render.FindFirstOfKind(L"Back");
    EXPECT_TRUE(!record || !record->World);
    EXPECT_EQ(space->Render.SelectedKind, L"Back");

    // A readable mesh background: a Back render item with the mesh marked as background.
    ChaFile f;
    f.objects = {QuadObject()};
    Write("Resource/T/Map/room.cha", WriteCha(f));
    back = Back(L"Resource\\T\\Map\\room.cha");
    record = space->Render.FindItem(1, L"Back");
    ASSERT_TRUE(record && record->Mesh);
    EXPECT_EQ(record->Mesh->Objects[0]->DrawKind, 0);
    EXPECT_EQ(back->MapType, L"NORMAL_VER1");
}

TEST_F(ItemLoadingTest, TheFolderAloneMeansNoMapAndAMissingFileEmptiesTheType) {
    CSS_BackItem *back = Back(L"Resource\\\\Map\\");
    EXPECT_TRUE(space->IsDeviceReady());
    EXPECT_TRUE(back->MapType.empty());
    back->MapType = L"NORMAL_VER1";
    Back(L"Resource\\T\\Map\\none.bsp");
    EXPECT_TRUE(back->MapType.empty());
    // A file outside the style's folder is treated as one that cannot be opened.
    Write("outside.cha", {'I', 'B', 'S', 'P', 0x2F});
    back->MapType = L"NORMAL_VER1";
    Back(L"Resource\\T\\..\\..\\outside.cha");
    EXPECT_TRUE(back->MapType.empty());
}

TEST_F(ItemLoadingTest, NothingLoadsBeforeABackground) {
    Apply(L"<SpaceInfo><Resource StyleAlias='T'><Back Id='1' FileUrl=''/></Resource></SpaceInfo>");
    CSS_EventAnimation a;
    NewItem(a, L"Character", kHero);
    EXPECT_EQ(space->LoadItem(5, &a, nullptr, false), nullptr);
    EXPECT_TRUE(space->CharacterItems.IsEmpty());
    EXPECT_EQ(space->Render.Items.GetSize(), 0);
}

TEST_F(ItemLoadingTest, NewItemsTakeOnePastTheLargestId) {
    MeshBack();
    CSS_EventAnimation a;
    NewItem(a, L"Character", kHero, 5);
    CSS_CharacterItem *first = space->LoadItem(5, &a, nullptr, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Id, 5); // an empty list: the target node's Id
    EXPECT_EQ(first->FileUrl, kHero);
    EXPECT_FLOAT_EQ(first->OrgXPosition, 10.0f);
    ASSERT_NE(space->Render.FindItem(5, L"Character"), nullptr);
    EXPECT_EQ(space->Render.SelectedId, 5);

    Apply(L"<SpaceInfo><Resource><CharacterCluster><Character Id='9' SpaceItem='false'/>"
          L"<Character Id='7' SpaceItem='false'/></CharacterCluster></Resource></SpaceInfo>");
    CSS_CharacterItem *next = space->LoadItem(3, &a, nullptr, false);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Id, 10); // the list ends with 7; one past 9 keeps the Ids apart
    EXPECT_EQ(Ids(ItemKind::Character), (std::vector<int>{5, 9, 7, 10}));

    CSS_EventAnimation npc;
    NewItem(npc, L"NPC", kHero, 4);
    EXPECT_EQ(space->LoadItem(4, &npc, nullptr, false), nullptr); // only Characters come back
    EXPECT_EQ(Ids(ItemKind::NPC), (std::vector<int>{4}));
    EXPECT_EQ(space->LoadItem(-1, &npc, nullptr, false), nullptr);
    EXPECT_EQ(Ids(ItemKind::NPC), (std::vector<int>{4}));
}

// Items the space makes and removes itself keep its indexes by Id in step with the lists without
// a build, and the indexes answer for every Id what the walk over the list answers.
TEST_F(ItemLoadingTest, MadeAndRemovedItemsKeepTheIndexesByIdInStep) {
    MeshBack();
    Apply(L"<SpaceInfo><Resource><ObjectCluster><Object Id='3'/><Object Id='5'/><Object Id='2'/>"
          L"<Object Id='6'/></ObjectCluster><NPC Id='4'/></Resource></SpaceInfo>");
    auto inStep = [&](const char *step) {
        SCOPED_TRACE(step);
        for (ItemKind kind : {ItemKind::Object, ItemKind::NPC}) {
            CPtrArray &items = space->ItemArray(kind);
            EXPECT_TRUE(space->ItemPositionsOf(kind).Matches(items));
            for (int id = 0; id < 12; ++id) {
                std::vector<INT_PTR> plain;
                for (INT_PTR i = 0; i < items.GetSize(); ++i)
                    if (static_cast<CSS_ObjectItem *>(items[i])->Id == id)
                        plain.push_back(i);
                EXPECT_EQ(space->ItemPositionsOf(kind).FindKnown(id), plain) << "Id " << id;
            }
        }
    };
    ASSERT_NE(space->FindItem(ItemKind::Object, 2), nullptr);
    ASSERT_NE(space->FindItem(ItemKind::NPC, 4), nullptr);
    inStep("found");
    space->RemoveItem(sc::vocab::ItemKind::Object, 5);
    inStep("one removed from the middle");
    CSS_EventAnimation a;
    NewItem(a, L"Object", kHero, 9);
    ASSERT_EQ(space->LoadItem(9, &a, nullptr, false), nullptr); // made, but no Character
    EXPECT_EQ(Ids(ItemKind::Object), (std::vector<int>{3, 2, 6, 7}));
    inStep("one made");
    Apply(L"<SpaceInfo><Resource><NPC Id='8'/></Resource></SpaceInfo>");
    space->FindItem(ItemKind::NPC, 8);
    inStep("one read from a fragment");
    space->RemoveItem(sc::vocab::ItemKind::Object, 3);
    space->RemoveItem(sc::vocab::ItemKind::Object, 7);
    inStep("the first and the last removed");
}

TEST_F(ItemLoadingTest, AFailedMeshRemovesOnlyTheNewRecord) {
    MeshBack();
    Apply(L"<SpaceInfo><Resource><NPC Id='5' Alias='keep' FileUrl='Resource\\T\\Mesh\\hero.cha'/>"
          L"</Resource></SpaceInfo>");
    ASSERT_EQ(Ids(ItemKind::NPC), (std::vector<int>{5}));
    CSS_EventAnimation a;
    NewItem(a, L"NPC", L"Resource\\T\\Mesh\\missing.cha", 5);
    space->Render.SetItem(new CSR_MeshData, 5, 5, L"NPC", L"keep");
    EXPECT_EQ(space->LoadItem(2, &a, nullptr, false), nullptr);
    EXPECT_EQ(Ids(ItemKind::NPC), (std::vector<int>{5}));
    EXPECT_NE(space->Render.FindItem(5, L"NPC"), nullptr); // the action's target is untouched

    // Names that leave the style's folder load nothing either.
    a.BoneAniParam = L"Resource\\T\\..\\..\\Resource\\T\\Mesh\\hero.cha";
    EXPECT_EQ(space->LoadItem(2, &a, nullptr, false), nullptr);
    EXPECT_EQ(Ids(ItemKind::NPC), (std::vector<int>{5}));
}

TEST_F(ItemLoadingTest, ScriptItemsLoadTheirOwnMesh) {
    MeshBack();
    Apply(L"<SpaceInfo><Resource><ObjectCluster><Object Id='3' FileUrl='Resource\\T\\Mesh\\hero.cha' "
          L"XPosition='4'/><Object Id='4' SpaceItem='false' FileUrl='Resource\\T\\Mesh\\hero.cha'/>"
          L"</ObjectCluster></Resource></SpaceInfo>");
    CSS_EventAnimation a;
    a.Method = L"LoadItem";
    a.TargetStyle = L"Object";
    a.TargetId = 3;
    a.AnimationId = -1;
    EXPECT_EQ(space->LoadItem(-1, &a, nullptr, false), nullptr);
    EXPECT_NE(space->Render.FindItem(3, L"Object"), nullptr);
    EXPECT_EQ(space->FindItem(ItemKind::Object, 3)->PositionSet, 0); // the first push used it
    a.TargetId = 4;
    space->LoadItem(-1, &a, nullptr, false);
    EXPECT_EQ(space->Render.FindItem(4, L"Object"), nullptr); // no space item: left alone
}

TEST_F(ItemLoadingTest, LoadRaisesTheItemsEventInPlayModeElseIdleTime) {
    MeshBack();
    const std::wstring idle = L"<Event Id='2' SubId='1' SourceStyle='Character' SourceId='0' Species='hero' "
                              L"Flag='EVENT_ACTOR_IDLETIME'/>";
    Apply(L"", idle);
    SetSpecies(L"hero");
    CSS_EventAnimation a;
    NewItem(a, L"Character", kHero);
    a.SubParam = L"hero";
    space->LoadItem(5, &a, nullptr, false);
    EXPECT_TRUE(OutgoingFlags().empty()); // outside play mode nothing is raised
    SetPlayFlag(*space, true);
    space->LoadItem(6, &a, nullptr, false);
    EXPECT_EQ(OutgoingFlags(), (std::vector<std::wstring>{L"EVENT_ACTOR_IDLETIME"}));
    Manager().ClearQueues();
    Apply(L"", L"<Event Id='3' SubId='1' SourceStyle='Character' SourceId='0' Species='hero' "
               L"Flag='EVENT_ACTOR_LOAD'/>");
    SetSpecies(L"hero");
    space->LoadItem(7, &a, nullptr, false);
    ASSERT_EQ(OutgoingFlags(), (std::vector<std::wstring>{L"EVENT_ACTOR_LOAD"}));
    EXPECT_EQ(Outgoing(0)->ID, 3);
    EXPECT_EQ(Outgoing(0)->SourceID, 7);
    EXPECT_EQ(Outgoing(0)->TargetNode, 7);
    EXPECT_EQ(Outgoing(0)->SelfEvent, 1);
    EXPECT_FALSE(space->RaiseItemEvent(L"EVENT_ACTOR_LOAD", L"Character", L"hero", 99)); // gone
    EXPECT_TRUE(space->RaiseItemEvent(L"EVENT_ACTOR_LOAD", L"Character", L"hero", -1));  // not tested
}

TEST_F(ItemLoadingTest, DeletionIsTwoPhaseInPlayModeOnly) {
    MeshBack();
    CSS_EventAnimation a;
    NewItem(a, L"Character", kHero);
    a.SubParam = L"hero";
    space->LoadItem(5, &a, nullptr, false);
    space->LoadItem(6, &a, nullptr, false);
    space->DeleteItem(sc::vocab::ItemKind::Character, 5);
    EXPECT_EQ(Ids(ItemKind::Character), (std::vector<int>{6}));
    EXPECT_EQ(space->Render.FindItem(5, L"Character"), nullptr);

    Apply(L"", L"<Event Id='3' SubId='1' SourceStyle='Character' SourceId='0' Species='hero' "
               L"Flag='EVENT_ACTOR_DELETE'/>");
    SetSpecies(L"hero");
    SetPlayFlag(*space, true);
    space->DeleteItem(sc::vocab::ItemKind::Character, 6);
    EXPECT_EQ(Ids(ItemKind::Character), (std::vector<int>{6}));
    EXPECT_EQ(OutgoingFlags(), (std::vector<std::wstring>{L"EVENT_ACTOR_DELETE"}));
    EXPECT_TRUE(space->Render.SelectedKind.empty());
    space->RemoveItem(sc::vocab::ItemKind::Character, 6);
    EXPECT_TRUE(space->CharacterItems.IsEmpty());
}

TEST_F(ItemLoadingTest, RemovalLeavesNoReferenceBehind) {
    MeshBack();
    CSS_EventAnimation a;
    NewItem(a, L"Character", kHero);
    CSS_CharacterItem *actor = space->LoadItem(5, &a, nullptr, false);
    CSS_CharacterItem *other = space->LoadItem(6, &a, nullptr, false);
    ASSERT_TRUE(actor && other);
    SetCurrentCharacter(*space, actor);
    other->SetTargetItem(actor);
    other->SetCarrier(actor);
    auto *entry = new RunningEvent;
    entry->ActingItem = actor;
    Manager().AddActive(entry);
    auto *kept = new RunningEvent;
    kept->ActingItem = actor;
    Manager().KeptEvents.Add(kept);
    space->RemoveItem(sc::vocab::ItemKind::Character, 5);
    EXPECT_EQ(space->CurrentCharacterItem(), nullptr);
    EXPECT_EQ(other->TargetItem(), nullptr);
    EXPECT_EQ(other->Carrier(), nullptr);
    EXPECT_EQ(entry->ActingItem, nullptr);
    EXPECT_EQ(kept->ActingItem, nullptr);
}

// Targets given and items removed in a random order, with stretches where no item holds a
// target (so that removals skip their walk) and targets given again after them: after every
// step each item holds the target a plain record of the gives and removals says, and never one
// that is gone.
TEST_F(ItemLoadingTest, RemovalsClearTargetsGivenAtAnyTime) {
    MeshBack();
    CSS_EventAnimation a;
    NewItem(a, L"Character", kHero);
    std::vector<CSS_ObjectItem *> live;
    std::map<CSS_ObjectItem *, CSS_ObjectItem *> expected; // the plain record: item -> its target
    std::mt19937 random(7);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int step = 0; step < 400; ++step) {
        const size_t what = pick(6);
        if (live.size() < 2 || what < 2) {
            if (CSS_CharacterItem *made = space->LoadItem(5 + step, &a, nullptr, false))
                live.push_back(made);
        } else if (what < 4 && step % 100 < 60) { // no target given late in each hundred
            CSS_ObjectItem *item = live[pick(live.size())];
            CSS_ObjectItem *target = live[pick(live.size())];
            space->SetItemTarget(L"Character", item->Id, target);
            expected[item] = target;
        } else {
            const size_t at = pick(live.size());
            CSS_ObjectItem *gone = live[at];
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            expected.erase(gone);
            for (auto &[item, target] : expected)
                if (target == gone)
                    target = nullptr;
            space->RemoveItem(sc::vocab::ItemKind::Character, gone->Id);
        }
        for (CSS_ObjectItem *item : live) {
            auto it = expected.find(item);
            ASSERT_EQ(item->TargetItem(), it == expected.end() ? nullptr : it->second)
                << "step " << step << " item " << item->Id;
        }
    }
}

TEST_F(ItemLoadingTest, SpeciesGoOneByOneAndTheirItemsStay) {
    Apply(L"<SpaceInfo><Resource><CharacterSpecies Alias='hero'/><CharacterSpecies Alias='hero'/>"
          L"<CharacterSpecies Alias='foe'/><CharacterCluster><Character Id='2' Species='foe'/>"
          L"</CharacterCluster></Resource></SpaceInfo>");
    CPtrArray *list = space->SpeciesList(0);
    const INT_PTR before = list->GetSize();
    space->DeleteSpecies(sc::vocab::ItemKind::Character, L"foe");
    EXPECT_EQ(list->GetSize(), before - 1);
    EXPECT_EQ(space->FindSpecies(0, L"foe"), nullptr);
    EXPECT_EQ(Ids(ItemKind::Character), (std::vector<int>{2}));
    space->DeleteSpecies(sc::vocab::ItemKind::Dialog, L"hero");
    EXPECT_EQ(list->GetSize(), before - 1);
}

TEST_F(ItemLoadingTest, TheDispatcherLoadsAndDeletesThroughTheScript) {
    Write("Resource/T/Map/room.cha", {'I', 'B', 'S', 'P', 0x2F});
    Apply(
        L"<SpaceInfo><Resource StyleAlias='T'><Back Id='1' FileUrl='Resource\\T\\Map\\room.cha'/>"
        L"<CharacterCluster><Character Id='4' FileUrl='Resource\\T\\Mesh\\hero.cha'/></CharacterCluster>"
        L"</Resource><ResourceEvent><Event Id='1' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'>"
        L"<Animation AnimationId='-1' Method='LoadItem' TargetStyle='Back' TargetId='1'/></Event>"
        L"<Event Id='2' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'>"
        L"<Animation AnimationId='-1' Method='LoadItem' TargetStyle='Character' TargetId='4'/>"
        L"</Event></ResourceEvent></SpaceInfo>");
    Manager().Hold = true; // the one-shot definitions stay between the runs
    RunStart(1);
    RunStart(2);
    EXPECT_EQ(static_cast<CSS_BackItem *>(space->BackItems[0])->MapType, L"NORMAL_VER1");
    EXPECT_NE(space->Render.FindItem(4, L"Character"), nullptr);
    Apply(L"", L"<Event Id='3' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'>"
               L"<Animation AnimationId='-1' Method='DeleteItem' TargetStyle='Character' TargetId='4'/>"
               L"</Event>");
    RunStart(3);
    EXPECT_TRUE(space->CharacterItems.IsEmpty());
    EXPECT_EQ(space->Render.FindItem(4, L"Character"), nullptr);
}

// A script item's load copies the positions of every item up to the one it loads into their
// previous positions; it skips the items an earlier load already copied and nothing changed
// since. Through loads in any order, items with one Id, a fragment that moves an item, position
// actions, removal and new items, every item ends as a load that copies from the start of the
// list leaves it.
TEST_F(ItemLoadingTest, LoadsCopyThePreviousPositionsAsAWalkFromTheStartWould) {
    struct State {
        int id;
        float x, prevX, prevY, prevZ;
        int positionSet;
        bool operator==(const State &) const = default;
    };
    auto states = [&] {
        std::vector<State> out;
        CPtrArray &items = space->ItemArray(ItemKind::Object);
        for (INT_PTR i = 0; i < items.GetSize(); ++i) {
            auto *item = static_cast<CSS_ObjectItem *>(items[i]);
            out.push_back({item->Id, item->XPosition, item->PrevXPosition, item->PrevYPosition, item->PrevZPosition,
                           item->PositionSet});
        }
        return out;
    };
    auto load = [&](int id) {
        CSS_EventAnimation a;
        a.Method = L"LoadItem";
        a.TargetStyle = L"Object";
        a.TargetId = id;
        a.AnimationId = -1;
        space->LoadItem(-1, &a, nullptr, false);
    };
    auto setPos = [&](int id) {
        CSS_EventAnimation a;
        a.Method = L"SetItemPos";
        a.TargetStyle = L"Object";
        a.TransformX = 40.0f;
        a.TransformY = 50.0f;
        space->SetItemPos(nullptr, id, &a, 0);
    };
    const std::vector<std::function<void()>> steps = {
        [&] { load(3); },
        [&] { load(5); },
        [&] { load(2); }, // the first of two items with Id 2
        [&] { load(6); },
        [&] { Apply(L"<SpaceInfo><Resource><ObjectCluster><Object Id='4' XPosition='77'/></ObjectCluster>"
                    L"</Resource></SpaceInfo>"); },
        [&] { load(6); },
        [&] { setPos(1); },
        [&] { load(5); },
        [&] { space->PushItemTransform(2, L"Object", false); },
        [&] { load(6); },
        [&] { space->RemoveItem(sc::vocab::ItemKind::Object, 3); },
        [&] { load(6); },
        [&] {
            CSS_EventAnimation a;
            NewItem(a, L"Object", kHero, 9);
            space->LoadItem(9, &a, nullptr, false);
        },
        [&] { load(1); },
        [&] { load(6); },
    };
    auto run = [&](bool fromTheStart) {
        TearDown();
        SetUp();
        MeshBack();
        std::wstring objects;
        const int ids[] = {1, 2, 3, 2, 4, 5, 6};
        for (size_t i = 0; i < std::size(ids); ++i)
            objects += L"<Object Id='" + std::to_wstring(ids[i]) + L"' FileUrl='" + kHero + L"' XPosition='" +
                       std::to_wstring(10 * i + 1) + L"' YPosition='" + std::to_wstring(i) + L"'/>";
        Apply(L"<SpaceInfo><Resource><ObjectCluster>" + objects + L"</ObjectCluster></Resource></SpaceInfo>");
        std::vector<std::vector<State>> seen;
        for (const auto &step : steps) {
            if (fromTheStart)
                ForgetCopiedPositions(*space);
            step();
            seen.push_back(states());
        }
        return seen;
    };
    const std::vector<std::vector<State>> plain = run(true), kept = run(false);
    ASSERT_EQ(plain.size(), kept.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_TRUE(plain[i] == kept[i]) << "after step " << i;
    // The loads did copy: the last load, of Id 6, passed every item.
    for (const State &s : kept.back())
        EXPECT_EQ(s.prevX, s.x) << "item " << s.id;
}

} // namespace
} // namespace eventtest
