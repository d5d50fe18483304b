// Reading the ResourceEvent section, texture animation files and FireEvent echoes, and writing the
// event definitions back.
#include "base_testing/scratch_folder.h"
#include "events/CSS_EventAnimation.h"
#include "events/EventCondition.h"
#include "events/FiredEvent.h"
#include "events/SpaceEvent.h"

#include "control/CSS_NPCItem.h"
#include "control/CSS_Space.h"
#include "control/TextureAnimationData.h"
#include "control/XmlReader.h"
#include "base/strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Drives the space script reader and writer with small scripts and checks the resulting event
// definitions field by field. Apply and ApplyEvents push a script into the one space the fixture
// holds, so consecutive calls in a test build on what earlier ones left, and their order matters.
// The small accessors then look into the space's arrays by position, and Script runs the writer
// over the same space. Some tests go below that entry and call the section reader, the FireEvent
// parser or the texture animation loader directly. GoogleTest builds a new fixture for each test,
// so no definitions carry over.
struct ReaderFixture : ::testing::Test {
    CSS_Space space{nullptr, nullptr};

    void Apply(const std::wstring &body) {
        // Starts at a value other than the expected 1, so the check below proves that the call
        // itself reported the load. A failed ASSERT here leaves Apply but not the test that called
        // it.
        short load = -1;
        CSS_Space::ApplySpaceXml(&load, &space, L"<SpaceInfo>" + body + L"</SpaceInfo>");
        ASSERT_EQ(load, 1);
    }
    void ApplyEvents(const std::wstring &events) { Apply(L"<ResourceEvent>" + events + L"</ResourceEvent>"); }
    // The cast is unchecked and the position must exist, so tests compare sizes or keys before
    // they rely on an index that a delete may have moved.
    SpaceEvent *Event(INT_PTR i) { return static_cast<SpaceEvent *>(space.Events[i]); }
    // Lists (Id, SubId) in array order, so comparing with a KeyList checks the order of the
    // definitions as well as which ones exist.
    std::vector<std::pair<int, int>> Keys() {
        std::vector<std::pair<int, int>> keys;
        for (INT_PTR i = 0; i < space.Events.GetSize(); ++i)
            keys.emplace_back(Event(i)->Id, Event(i)->SubId);
        return keys;
    }
    static CSS_EventAnimation *Action(SpaceEvent *d, INT_PTR i) {
        return static_cast<CSS_EventAnimation *>(d->Animations[i]);
    }
    static EventCondition *Start(SpaceEvent *d, INT_PTR i) {
        return static_cast<EventCondition *>(d->StartConditions[i]);
    }
    std::wstring Script() {
        std::wstring out;
        CSS_Space::BuildSpaceScript(&space, out);
        return out;
    }
};

using KeyList = std::vector<std::pair<int, int>>;

TEST_F(ReaderFixture, EventKeysUpdateAppendAndDelete) {
    // Sub-events 1 to 3 of Id 5 prepare the range delete further down; Id 4 leaves out SubId to
    // show the key it gets.
    ApplyEvents(L"<Event Id='5' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START' StartTime='120.9'/>"
                L"<Event Id='5' SubId='2' SourceStyle='App'/>"
                L"<Event Id='5' SubId='3' SourceStyle='App'/>"
                L"<Event Id='4' SourceStyle='Character' Radius='2.5'/>");
    EXPECT_EQ(Keys(), (KeyList{{5, 1}, {5, 2}, {5, 3}, {4, 0}})); // no SubId reads as 0
    EXPECT_EQ(Event(0)->StartTime, 120);                          // truncated
    EXPECT_EQ(Event(0)->SourceId, -1);
    EXPECT_FLOAT_EQ(Event(3)->Radius, 2.5f);
    // The first definition gives no Radius, so this is the default, which the writer also puts out
    // as -1.000000.
    EXPECT_FLOAT_EQ(Event(0)->Radius, -1.0f);

    // A known key updates only what it gives; a new key appends.
    ApplyEvents(L"<Event Id='5' SubId='1' MainParam='m'/><Event Id='6' SubId='1' SourceStyle='NPC'/>");
    // The updated (5, 1) keeps its place at the front and (6, 1) goes to the end, so an update
    // neither moves nor duplicates a definition.
    EXPECT_EQ(Keys(), (KeyList{{5, 1}, {5, 2}, {5, 3}, {4, 0}, {6, 1}}));
    EXPECT_EQ(Event(0)->MainParam, L"m");
    EXPECT_EQ(Event(0)->Flag, L"ON_START");

    // SubId -n deletes that Id's sub-events n and above.
    ApplyEvents(L"<Event Id='5' SubId='-2'/>");
    // With n = 2, (5, 2) and (5, 3) go, while (5, 1) lies below the bound and stays.
    EXPECT_EQ(Keys(), (KeyList{{5, 1}, {4, 0}, {6, 1}}));

    // An explicitly empty SourceStyle with a SourceId deletes; without the attribute a new
    // definition with a SourceId is deleted at once.
    ApplyEvents(
        L"<Event Id='6' SubId='1' SourceStyle='' SourceId='3'/><Event Id='8' SubId='1' SourceId='2'/>");
    EXPECT_EQ(Keys(), (KeyList{{5, 1}, {4, 0}}));
    // The attributes match the (8, 1) case above, but here the key already exists with SourceStyle
    // 'App' from the first call, so the missing attribute does not count as an empty one.
    ApplyEvents(L"<Event Id='5' SubId='1' SourceId='3'/>"); // keeps its SourceStyle: only updated
    EXPECT_EQ(Event(0)->SourceId, 3);
    EXPECT_EQ(Keys(), (KeyList{{5, 1}, {4, 0}}));
}

TEST_F(ReaderFixture, AnIdZeroDefinitionAsksForTheStartEvents) {
    // The section reader alone: the script entry sends the start events (and clears the flag)
    // right after the sections are read.
    auto read = [&](const std::wstring &events) {
        XmlReader reader;
        std::wstring message;
        ASSERT_EQ(
            reader.Load(L"<SpaceInfo><ResourceEvent>" + events + L"</ResourceEvent></SpaceInfo>", message),
            1);
        space.ReadResourceEvent(reader);
    };
    // Cleared by hand so the Id 3 check does not depend on the flag's earlier value. The negative
    // case has to run first, because once Id 0 has set the flag it could no longer show that Id 3
    // leaves it alone.
    space.AppStartPending = false;
    read(L"<Event Id='3' SubId='1' SourceStyle='App'/>");
    EXPECT_FALSE(space.AppStartPending);
    read(L"<Event Id='0' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'/>");
    EXPECT_TRUE(space.AppStartPending);
}

TEST_F(ReaderFixture, ItemSourcesTakeTheSpeciesOfTheirItem) {
    auto *npc = new CSS_NPCItem;
    npc->Id = 2;
    npc->Species = L"Guard";
    // The item has to be in the space before the script is applied, because the species is looked
    // up while the event is being read.
    space.NpcItems.Add(npc);
    ApplyEvents(L"<Event Id='1' SubId='1' SourceStyle='NPC' SourceId='2'/>");
    EXPECT_EQ(Event(0)->Species, L"Guard");
    ApplyEvents(L"<Event Id='1' SubId='1' SourceId='7'/>"); // no NPC 7: the species stays
    EXPECT_EQ(Event(0)->Species, L"Guard");
    // The space does hold an item with Id 2, but it is an NPC. The lookup goes by the source
    // style, so an equal number in another kind of item must not supply a species.
    ApplyEvents(L"<Event Id='2' SubId='1' SourceStyle='Character' SourceId='2'/>"); // no Character 2
    EXPECT_TRUE(Event(1)->Species.empty());
}

TEST_F(ReaderFixture, ConditionKeysAndDeletes) {
    // Flag picks the list: 1 for the start conditions, 2 for the success conditions. Flag 0, a
    // missing Flag and the unknown element Other add nothing, so seven children leave 3 + 1
    // conditions.
    ApplyEvents(L"<Event Id='1' SubId='1' SourceStyle='App'>"
                L"<Condition Flag='1' Id='1' SourceAttrID='3' SourceFlag='&gt;=' SourceValue='10'/>"
                L"<Condition Flag='1' Id='2'/><Condition Flag='1' Id='3'/><Condition Flag='2' Id='1'/>"
                L"<Condition Flag='0' Id='4'/><Condition Id='5'/><Other/></Event>");
    // This pointer is used again after the next ApplyEvents. That holds because an update of a
    // known key changes the existing definition in place; a reader that replaced the object would
    // leave it dangling.
    SpaceEvent *d = Event(0);
    ASSERT_EQ(d->StartConditions.GetSize(), 3);
    ASSERT_EQ(d->SuccessConditions.GetSize(), 1);
    EXPECT_EQ(Start(d, 0)->SourceFlag, L">=");
    EXPECT_EQ(Start(d, 0)->SourceAttrID, 3);
    EXPECT_EQ(Start(d, 0)->SourceValue, 10);
    EXPECT_EQ(Start(d, 1)->SourceFlag, L"<"); // default comparison
    EXPECT_TRUE(d->Animations.IsEmpty());

    // Flag 1 with the known Id 1 updates that condition, 10 becoming 11, instead of appending. A
    // negative Flag asks for a delete in the list its absolute value names: -1 cuts the start
    // conditions, -2 addresses the success conditions.
    ApplyEvents(L"<Event Id='1' SubId='1'><Condition Flag='1' Id='1' SourceValue='11'/>"
                L"<Condition Flag='-1' Id='2'/><Condition Flag='-2' Id='9'/></Event>");
    ASSERT_EQ(d->StartConditions.GetSize(), 1); // from Id 2 to the end
    EXPECT_EQ(Start(d, 0)->SourceValue, 11);
    EXPECT_EQ(d->SuccessConditions.GetSize(), 1); // no Id 9: nothing changes
}

TEST_F(ReaderFixture, AnimationKeysAndDeletes) {
    ApplyEvents(
        L"<Event Id='7' SubId='1' SourceStyle='App'>"
        L"<Animation AnimationId='3' TargetStyle='Character' Method='LoadItem' SizeX='50' SkinLeft='4.8' "
        L"SelectType='true' TextureUrl=''/>"
        L"<Animation AnimationId='0' TargetStyle='Back' Method='ShowItem'/>"
        L"<Animation TargetStyle='Back' Method='NoKey'/></Event>");
    SpaceEvent *d = Event(0);
    // Three elements make two actions: the one without AnimationId is dropped, while AnimationId 0
    // counts as given.
    ASSERT_EQ(d->Animations.GetSize(), 2);
    CSS_EventAnimation *a = Action(d, 0);
    EXPECT_EQ(a->TargetId, 7); // a new action aims at its event's Id
    EXPECT_EQ(a->Method, L"LoadItem");
    EXPECT_FLOAT_EQ(a->SizeX, 50.0f);
    // SizeY is absent and falls back to 100, while SizeX took the given 50. Below, SkinLeft '4.8'
    // loses its fraction and SelectType 'true' becomes 1.
    EXPECT_FLOAT_EQ(a->SizeY, 100.0f);
    EXPECT_EQ(a->SkinLeft, 4);
    EXPECT_EQ(a->SelectType, 1);
    EXPECT_EQ(a->TextureAnimation, nullptr); // an empty TextureUrl loads nothing
    EXPECT_EQ(Action(d, 1)->AnimationId, 0);

    // AnimationId 0 is matched as -1, so it appends again; a TargetStyle with a Method updates.
    ApplyEvents(L"<Event Id='7' SubId='1'><Animation AnimationId='0' TargetStyle='Back' Method='ShowItem'/>"
                L"<Animation AnimationId='3' TargetStyle='NPC' TargetId='12'/></Event>");
    // The element with AnimationId 3 finds its action and adds nothing, so only the repeated 0
    // raises the count from 2 to 3.
    ASSERT_EQ(d->Animations.GetSize(), 3);
    EXPECT_EQ(Action(d, 0)->TargetStyle, L"NPC");
    EXPECT_EQ(Action(d, 0)->TargetId, 12);
    // The update gave no Method, so the stored one has to survive, just as an event keeps the
    // attributes an update leaves out.
    EXPECT_EQ(Action(d, 0)->Method, L"LoadItem");

    // An empty TargetStyle with a Method changes nothing; without or with an empty Method deletes.
    ApplyEvents(
        L"<Event Id='7' SubId='1'><Animation AnimationId='3' TargetStyle='' Method='LoadItem'/></Event>");
    EXPECT_EQ(d->Animations.GetSize(), 3);
    ApplyEvents(L"<Event Id='7' SubId='1'><Animation AnimationId='3' TargetStyle='' Method=''/></Event>");
    // Exactly one action goes, although AnimationId 3 stood first and two actions followed it. A
    // condition delete differs: it cuts from the matching Id to the end of the list.
    EXPECT_EQ(d->Animations.GetSize(), 2);
    // No action has AnimationId 9, so this delete request finds nothing and the count stays at 2.
    ApplyEvents(L"<Event Id='7' SubId='1'><Animation AnimationId='9' TargetStyle=''/></Event>");
    EXPECT_EQ(d->Animations.GetSize(), 2);
}

TEST_F(ReaderFixture, NodeAnswersClearTheRequestAndQueueTheChosenItem) {
    // Scale and offset get distinct values other than 1 and 0, so their effect on the queued
    // event's transform can be told apart below.
    space.Render.XScale = 2.0f;
    space.Render.MapOffset = {1.0f, 2.0f, 3.0f};
    space.NodeRequestPending = true;
    ApplyEvents(
        L"<Event Id='4' SubId='2' SourceStyle='Character' SourceId='5' Flag='ON_KEYDOWN' ParentId='-1'>"
        L"<Animation AnimationId='6' TargetStyle='Character' Method='ActorLoad' GetID='0'/></Event>");
    // GetID 0 answers without a chosen item: the request is over and the definition is stored, but
    // no event is queued.
    EXPECT_FALSE(space.NodeRequestPending);
    EXPECT_TRUE(space.EventManager.OutgoingEvents.IsEmpty());

    // Raised again because the first answer cleared it; otherwise the next check of the flag would
    // pass without proving anything.
    space.NodeRequestPending = true;
    // This answer leaves out SourceStyle, Flag and ParentId. The queued event still carries them,
    // so they come from the definition stored by the first answer.
    ApplyEvents(L"<Event Id='4' SubId='2'><Animation AnimationId='6' TargetStyle='Character' TransformX='10' "
                L"TransformY='4' TransformZ='5' SizeX='50' RotateY='90' GetID='12'/></Event>");
    EXPECT_FALSE(space.NodeRequestPending);
    ASSERT_EQ(space.EventManager.OutgoingEvents.GetSize(), 1);
    auto *e = static_cast<FiredEvent *>(space.EventManager.OutgoingEvents[0]);
    EXPECT_EQ(e->ID, 4);
    EXPECT_EQ(e->SubID, 2);
    EXPECT_EQ(e->SourceType, L"Character");
    // The definition's own SourceId is 5. It gives way to the chosen 12 because source and target
    // are both 'Character'.
    EXPECT_EQ(e->SourceID, 12); // the source kind is the target kind: the chosen item
    EXPECT_EQ(e->ParentId, -1);
    EXPECT_EQ(e->EventFlag, L"ON_KEYDOWN");
    EXPECT_EQ(e->Animation, 6);
    EXPECT_EQ(e->TargetNode, 12);
    EXPECT_EQ(e->AloneAnimation, 1);
    EXPECT_EQ(e->HasTransform, 1);
    // TransformX 10 divided by XScale 2 gives 5. Y and Z, whose scales the test leaves alone,
    // arrive as 4 and 5, and the size of 50 is not scaled. ZActorPos below equals the third part
    // of MapOffset, 3.
    EXPECT_FLOAT_EQ(e->Transform.XPosition, 5.0f);
    EXPECT_FLOAT_EQ(e->Transform.YPosition, 4.0f);
    EXPECT_FLOAT_EQ(e->Transform.ZPosition, 5.0f);
    EXPECT_FLOAT_EQ(e->Transform.XSize, 50.0f);
    EXPECT_FLOAT_EQ(e->Transform.YRotate, 90.0f);
    EXPECT_FLOAT_EQ(e->Transform.ZActorPos, 3.0f);
    EXPECT_EQ(e->SubID, 2);
}

TEST_F(ReaderFixture, FireEventEchoesAreParsedAsTheHostSentThem) {
    // For a text that must be refused, expected is left at its defaults and is not compared.
    struct Case {
        const wchar_t *text;
        bool parsed;
        FiredEvent expected;
    };
    FiredEvent plain;
    plain.ID = 3;
    plain.SubID = 1;
    plain.SourceType = L"Character";
    plain.SourceID = 2;
    plain.EventFlag = L"EVENT_COLLISION";
    plain.SensorID = 0; // absent integers read as 0
    FiredEvent withTransform = plain;
    // Both marks are expected as 1 in the second case, even though its text says
    // AloneAnimation='false'. The child element's name is spelled Tranform in the text the parser
    // reads, so that spelling has to stay.
    withTransform.AloneAnimation = 1;
    withTransform.HasTransform = 1;
    withTransform.Transform = EventTransform{};
    withTransform.Transform.XSize = 0.0f; // absent sizes read as 0, not 100
    withTransform.Transform.YSize = 50.0f;
    withTransform.Transform.ZSize = 0.0f;
    withTransform.Transform.XActorPos = 1.5f;
    FiredEvent flags = plain;
    flags.MainParam = L"it's <a>";
    // FirstEvent='true' gives 1, while the upper-case SelfEvent='TRUE' in the same text adds
    // nothing to the expected record.
    flags.FirstEvent = 1;
    // The first text holds two events and expects the first alone. The last two are refused: one
    // spells its key Id instead of ID, the other has a ResourceEvent section ahead of FireEvent,
    // and both lack a SubID.
    const Case cases[] = {
        {L"<FireEvent><Event ID='3' SubID='1' SourceType='Character' SourceID='2' "
         L"EventFlag='EVENT_COLLISION'/>"
         L"<Event ID='9' SubID='1' SourceType='App'/></FireEvent>",
         true, plain},
        {L"<FireEvent><Event ID='3' SubID='1' SourceType='Character' SourceID='2' "
         L"EventFlag='EVENT_COLLISION' "
         L"AloneAnimation='false'><Tranform YSize='50' XActorPos='1.5'/></Event></FireEvent>",
         true, withTransform},
        {L"<FireEvent><Event ID='3' SubID='1' SourceType='Character' SourceID='2' "
         L"EventFlag='EVENT_COLLISION' "
         L"MainParam='it&apos;s &lt;a&gt;' SelfEvent='TRUE' FirstEvent='true'/></FireEvent>",
         true, flags},
        {L"<FireEvent><Event Id='3' SourceType='App'/></FireEvent>", false, {}},
        {L"<ResourceEvent><Event Id='1' SubId='1'/></ResourceEvent><FireEvent><Event ID='3' "
         L"SourceType='App'/>"
         L"</FireEvent>",
         false,
         {}},
    };
    for (const Case &c : cases) {
        XmlReader reader;
        std::wstring message;
        ASSERT_EQ(reader.Load(L"<SpaceInfo>" + std::wstring(c.text) + L"</SpaceInfo>", message), 1)
            << message;
        // A new record for each case, so values parsed from one text cannot hide a field that the
        // next text fails to set.
        FiredEvent got;
        EXPECT_EQ(CSS_Space::ParseFireEvent(reader, got), c.parsed) << c.text;
        if (c.parsed) {
            EXPECT_TRUE(got == c.expected) << c.text;
        }
    }
}

TEST_F(ReaderFixture, TextureAnimationFilesAreReadAsUtf16) {
    sc::testing::ScratchFolder scratch;
    const std::filesystem::path dir = scratch.Enter("texanim");
    // The folders mirror the script path used below, with the style's name as the second part,
    // because the loader accepts a file only inside the current style's folder.
    std::filesystem::create_directories(dir / "Resource" / "Sample" / "Texture");
    const std::u16string text = u"\uFEFF<TextureAnimation PositonX='1.5' PositonY='2' Size='50' Loop='true'>"
                                u"<TextureItem FileUrl='Texture\\Img\\missing.png'/><TextureItem/>"
                                u"</TextureAnimation>";
    const std::filesystem::path file = dir / "Resource" / "Sample" / "Texture" / "anim.xml";
    {
        // Binary mode keeps the bytes exactly as they are put. The enclosing block closes the
        // stream, so the whole file is on disk before the loader opens it.
        std::ofstream out(file, std::ios::binary);
        for (char16_t u : text) {
            // The low byte goes first, so the leading mark U+FEFF is written as FF FE, which
            // announces little-endian UTF-16.
            out.put(static_cast<char>(u & 0xFF));
            out.put(static_cast<char>(u >> 8));
        }
    }
    const std::wstring path = L"Resource\\Sample\\Texture\\anim.xml";
    TextureAnimationData data;
    // Has to run before StyleAlias is set: the file exists and the same path is read later, so the
    // missing style is the only reason for this refusal.
    EXPECT_FALSE(space.LoadTextureAnimation(path, &data)); // no style yet
    EXPECT_TRUE(data.FileName.empty());
    space.StyleAlias = L"Sample";
    // The same file named outside the style's folder is not read.
    for (const std::wstring &outside :
         {file.wstring(), std::wstring(L"Resource\\Other\\..\\Sample\\Texture\\anim.xml"),
          std::wstring(L"Resource\\Sample\\..\\Sample\\Texture\\anim.xml")}) {
        // All three spellings lead to the existing file, one by its absolute path and two through
        // '..', so it is the path itself that is refused. The last one even starts and ends in the
        // style's folder. The empty FileName and the untouched PositonX show that nothing was
        // read.
        EXPECT_FALSE(space.LoadTextureAnimation(outside, &data)) << sc::WideToUtf8(outside);
        EXPECT_TRUE(data.FileName.empty());
        EXPECT_FLOAT_EQ(data.PositonX, 0.0f);
    }
    // No image loads (the file is missing and this space has no device), so the action would
    // keep no texture animation; the file's settings are read all the same.
    EXPECT_FALSE(space.LoadTextureAnimation(path, &data));
    EXPECT_FLOAT_EQ(data.PositonX, 1.5f);
    EXPECT_FLOAT_EQ(data.PositonY, 2.0f);
    // The file gives Size as a percentage and the data holds a fraction: 50 / 100 = 0.5.
    EXPECT_FLOAT_EQ(data.Size, 0.5f);
    EXPECT_EQ(data.Loop, 1);
    // FileName is filled in although the call returned false, so the result tells whether there is
    // something to play, not whether the file was read.
    EXPECT_EQ(data.FileName, path);
    EXPECT_FALSE(space.LoadTextureAnimation(L"Resource\\Sample\\Texture\\none.xml", &data));

    ApplyEvents(L"<Event Id='1' SubId='1' SourceStyle='App'><Animation AnimationId='1' TargetStyle='Back' "
                L"Method='LoadTextureAnimation' TextureUrl='" +
                path + L"'/></Event>");
    // The same load through the event reader: the action drops the animation data because the
    // loader returned false, but keeps the TextureUrl, which the writer needs to put the attribute
    // out again.
    EXPECT_EQ(Action(Event(0), 0)->TextureAnimation, nullptr);
    EXPECT_EQ(Action(Event(0), 0)->TextureUrl, path);
}

// Input for the two writer tests. Quotes and angle brackets in the values exercise escaping in
// both directions, and condition Ids 7 and 4 differ from their positions so that renumbering
// shows. The Back resource is what the generated start definition loads.
const wchar_t kEventsScript[] =
    L"<SpaceInfo><Resource StyleAlias='Sample'><Back Id='1' MapType='BSP_VER3' FileUrl='a.bsp'/></Resource>"
    L"<ResourceEvent>"
    L"<Event Id='3' SubId='1' SourceStyle='Character' SourceId='2' ParentId='-1' Flag='ON_KEYDOWN' "
    L"MainParam='it&apos;s' SubParam='a&lt;b' StartTime='120' LinkEvent='3' Radius='40'>"
    L"<Condition Flag='1' Id='7' SourceAttr='HP' SourceAttrID='1' SourceFlag='&lt;=' SourceValue='5' "
    L"TargetAttr='' TargetAttrID='-1' TargetFlag='NONE' TargetValue='-1'/>"
    L"<Condition Flag='2' Id='4' SourceFlag='=' SourceValue='1'/>"
    L"<Animation AnimationId='2' Method='Say&apos;Hi' TargetStyle='Dialog' TargetId='4' ParentId='3' "
    L"ParamType='GetCurrentNode' ParamSource='ControllItem' MainParam='&quot;q&quot;' SubParam='s' "
    L"BoneAniParam='b' CharacterAniUrl='walk.ani' ObjectAniUrl='o.obj' TransformX='1.5' TransformY='2' "
    L"TransformZ='3' AttrID='2' AttrValue='-4' MediaUrl='m.wav' ParticleUrl='p.par' VariableId='5' "
    L"TargetType='NPC' SelectType='true' SkinLeft='1' SkinTop='2' SkinRight='3' SkinBottom='4'/>"
    L"<Animation AnimationId='-1' Method='ShowItem' TargetStyle='Back'/>"
    L"</Event>"
    L"<Event Id='9' SubId='2' SourceStyle='App' SourceId='-1' Flag='ON_START'/>"
    L"</ResourceEvent></SpaceInfo>";

TEST_F(ReaderFixture, EventsAreWrittenExactlyAfterTheGeneratedStartDefinitions) {
    short load = 0;
    CSS_Space::ApplySpaceXml(&load, &space, kEventsScript);
    const std::wstring script = Script();
    // Compared character for character, including the double space after TransformX and the places
    // without a line break. The generated definition takes the highest Id plus one, 9 + 1 = 10.
    // Conditions are numbered within their own list, so 7 and 4 both become 1, and the second
    // action, which has no TargetId, shows its event's Id 3.
    const std::wstring expected =
        L"<ResourceEvent>\r\n"
        L"<Event Id='10' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START' "
        L"ParamType='APP_VARIABLE'>\r\n<Animation Method='LoadItem' TargetStyle='Back' TargetId='1' "
        L"ParentId='-1' "
        L"Alias='' AnimationId='-1' MainParam='' SubParam=''>\r\n</Animation>\r\n</Event>\r\n"
        L"<Event Id='3' SubId='1' SourceStyle='Character' SourceId='2' ParentId='-1' Flag='ON_KEYDOWN' "
        L"MainParam='it&apos;s' SubParam='a&lt;b' StartTime='120.000000' LinkEvent='3' "
        L"Radius='40.000000'>\r\n"
        L"<Condition Flag='1' Id='1' SourceAttr='HP' SourceAttrID='1' SourceFlag='&lt;=' SourceValue='5' "
        L"TargetAttr='' TargetAttrID='-1' TargetFlag='NONE' TargetValue='-1'></Condition>\r\n"
        L"<Condition Flag='2' Id='1' SourceAttr='' SourceAttrID='-1' SourceFlag='=' SourceValue='1' "
        L"TargetAttr='' TargetAttrID='-1' TargetFlag='&lt;' TargetValue='-1'></Condition>\r\n"
        L"<Animation Method='Say&apos;Hi' TargetStyle='Dialog' TargetId='4' ParentId='3' AnimationId='2' "
        L"ParamType='GetCurrentNode' ParamSource='ControllItem' MainParam='&quot;q&quot;' SubParam='s' "
        L"BoneAniParam='b' CharacterAniUrl='walk.ani' ObjectAniUrl='o.obj' TransformX='1.500000'  "
        L"TransformY='2.000000' TransformZ='3.000000' AttrID='2' AttrValue='-4' MediaUrl='m.wav' "
        L"ParticleUrl='p.par' TextureUrl='' VariableId='5' TargetType='NPC' SelectType='true' SkinLeft='1' "
        L"SkinTop='2' SkinRight='3' SkinBottom='4'></Animation>"
        L"<Animation Method='ShowItem' TargetStyle='Back' TargetId='3' ParentId='-1' AnimationId='-1' "
        L"ParamType='' ParamSource='' MainParam='' SubParam='' BoneAniParam='' CharacterAniUrl='' "
        L"ObjectAniUrl='' TransformX='0.000000'  TransformY='0.000000' TransformZ='0.000000' AttrID='-1' "
        L"AttrValue='0' MediaUrl='' ParticleUrl='' TextureUrl='' VariableId='-1' TargetType='' SelectType='' "
        L"SkinLeft='0' SkinTop='0' SkinRight='0' SkinBottom='0'></Animation>"
        L"</Event>"
        L"<Event Id='9' SubId='2' SourceStyle='App' SourceId='-1' ParentId='0' Flag='ON_START' MainParam='' "
        L"SubParam='' StartTime='0.000000' LinkEvent='0' Radius='-1.000000'>\r\n</Event>"
        L"</ResourceEvent>\r\n";
    // A search rather than an equality check, because the script holds other sections around this
    // one. Narrowing each character for the message works since these texts are plain ASCII.
    EXPECT_NE(script.find(expected), std::wstring::npos) << std::string(script.begin(), script.end());
}

TEST_F(ReaderFixture, WrittenEventsReadBackIntoTheSameScript) {
    short load = 0;
    CSS_Space::ApplySpaceXml(&load, &space, kEventsScript);
    const std::wstring first = Script();

    CSS_Space copy{nullptr, nullptr};
    CSS_Space::ApplySpaceXml(&load, &copy, first);
    ASSERT_EQ(load, 1);
    std::wstring second;
    CSS_Space::BuildSpaceScript(&copy, second);
    // The copy also holds the first script's generated definition (Id 10), so its own
    // generated one takes Id 11; everything else reads back as it was written.
    ASSERT_EQ(copy.Events.GetSize(), 3);
    auto *generated = static_cast<SpaceEvent *>(copy.Events[0]);
    EXPECT_EQ(generated->Id, 10);
    EXPECT_EQ(generated->SourceId, -1);
    auto *d = static_cast<SpaceEvent *>(copy.Events[1]);
    EXPECT_EQ(d->MainParam, L"it's");
    // Written as '120.000000' and read back as the whole number 120, so the added decimals do no
    // harm.
    EXPECT_EQ(d->StartTime, 120);
    ASSERT_EQ(d->Animations.GetSize(), 2);
    EXPECT_EQ(Action(d, 0)->Method, L"Say'Hi");
    EXPECT_EQ(Action(d, 0)->MainParam, L"\"q\"");
    EXPECT_EQ(Start(d, 0)->Id, 1); // renumbered by position
    // The whole scripts cannot match, since the second has one more definition at the front. The
    // comparison therefore runs from Id 3 to the end of the section, which covers Ids 3 and 9 in
    // their written order.
    const size_t from = first.find(L"<Event Id='3'");
    const size_t to = first.find(L"</ResourceEvent>");
    ASSERT_NE(from, std::wstring::npos);
    EXPECT_NE(second.find(first.substr(from, to - from)), std::wstring::npos);
}

} // namespace
