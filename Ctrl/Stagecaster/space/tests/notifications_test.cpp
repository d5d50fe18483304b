// The exact texts of the messages to the host, and link events.
#include "EventHost.h"

#include "base/format.h"
#include "space/CSS_ObjectItem.h"
#include "render/CSR_RenderItem.h"
#include "space/FireEventText.h"

#include <climits>

namespace eventtest {
namespace {

// Compares the texts sent to the host character by character, and checks the echo and link paths
// that start from such events. Most tests load these items, whose aliases and species hold
// apostrophes on purpose, so that a missing escape shows in the expected text. SendFireEvent and
// the report methods write to the host at once, while RaiseLinkEvent queues its event until a tick
// sends it. The wire names, such as Tranform, SucessFlag and TagetType, are part of the compared
// texts and have to keep their spelling.
const wchar_t kItems[] =
    L"<Resource><Back Id='1' Alias='st&apos;age'/><CharacterCluster>"
    L"<Character Id='2' Species='he&apos;ro' Alias='O&apos;Neil' FileUrl='hero.cha'><Attr Id='1' Value='30'/>"
    L"<Attr Id='2' Value='5'/></Character>"
    L"<Character Id='4' Species='he&apos;ro' Alias='Bo' FileUrl='bo.cha'/>"
    L"<Character Id='6' Species='foe' Alias='Cy' SpaceItem='false'/></CharacterCluster>"
    L"<NpcCluster><NPC Id='8' Species='he&apos;ro' Alias='Npc'/></NpcCluster></Resource>";

using NotificationsTest = EventSpaceTest;

// Item 2 supplies he'ro and O'Neil, so the species set on the event itself does not appear in the
// text. The markup characters and both kinds of quote come out as entities. SelfEvent is not set
// by the test, and the text carries it as true.
TEST_F(NotificationsTest, FireEventTakesSpeciesAndAliasFromTheItemAndEscapesEveryText) {
    Apply(L"<SpaceInfo>" + std::wstring(kItems) + L"</SpaceInfo>");
    FiredEvent e;
    e.ID = 3;
    e.SubID = 2;
    e.SourceType = L"Character";
    e.SourceID = 2;
    e.SourceSpecies = L"ignored";
    e.ParentId = -1;
    e.EventFlag = L"EVENT_COLLISION";
    e.MainParam = L"a<b & 'c'";
    e.SubParam = L"\"q\"";
    e.Animation = 1;
    e.TargetNode = 2;
    e.AloneAnimation = 1;
    e.FirstEvent = 0;
    e.Delta = -4;
    e.SensorType = L"NPC";
    e.SensorID = 8;
    space->SendFireEvent(&e);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(
        host.messages[0],
        L"<FireEvent><Event ID='3' SubID='2' SourceType='Character' SourceID='2' SourceSpecies='he&apos;ro' "
        L"SourceAlias='O&apos;Neil' ParentId='-1' EventFlag='EVENT_COLLISION' "
        L"MainParam='a&lt;b &amp; &apos;c&apos;' SubParam='&quot;q&quot;' Animation='1' TargetNode='2' "
        L"AloneAnimation='true' SelfEvent='true' FirstEvent='false' Delta='-4' SensorType='NPC' "
        L"SensorID='8'></Event></FireEvent>");

    // A source that no longer exists has no species or alias; a transform adds its child.
    e.SourceID = 77;
    // The lookup of source 77 finds nothing, and the species then stays empty instead of falling
    // back to the event's own value.
    e.HasTransform = 1;
    e.Transform.XPosition = 1.5f;
    e.Transform.ZActorPos = -2.0f;
    space->SendFireEvent(&e);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_NE(host.messages[1].find(L"SourceID='77' SourceSpecies='' SourceAlias='' "), std::wstring::npos);
    // Only two fields of the transform were set. The expected text shows what the others start
    // with: 100 for the three sizes and 0 for the rest.
    const std::wstring tail =
        L"SensorID='8'><Tranform XPosition='1.500000' YPosition='0.000000' ZPosition='0.000000' "
        L"XSize='100.000000' YSize='100.000000' ZSize='100.000000' XRotate='0.000000' YRotate='0.000000' "
        L"ZRotate='0.000000' XActorPos='0.000000' YActorPos='0.000000' ZActorPos='-2.000000'></Tranform>"
        L"</Event></FireEvent>";
    // The message has to be at least as long as the tail. If it were shorter, the unsigned
    // subtraction would wrap and substr would throw.
    EXPECT_EQ(host.messages[1].substr(host.messages[1].size() - tail.size()), tail);
}

TEST_F(NotificationsTest, FireEventWritesExtremeNumbersAndEndsATextAtItsFirstNul) {
    FiredEvent e;
    e.ID = INT_MIN;
    e.SubID = INT_MAX;
    e.SourceType = L"Ctrl";
    e.SourceID = 0;
    e.ParentId = -7;
    // The explicit length keeps the NUL inside the string; a plain literal would already end at
    // it. The text written is just a.
    e.EventFlag = std::wstring(L"a\0b", 3);
    e.MainParam = L"Zo\u00eb \u2713>";
    // This one starts with the NUL, so its attribute is written empty although the string has two
    // characters.
    e.SubParam = std::wstring(L"\0x", 2);
    e.Animation = -1;
    e.TargetNode = 1000000;
    e.FirstEvent = 1;
    e.Delta = -2147483647;
    // Each ampersand is escaped by itself, which gives two entities in a row.
    e.SensorType = L"&&";
    e.SensorID = 42;
    space->SendFireEvent(&e);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(
        host.messages[0],
        L"<FireEvent><Event ID='-2147483648' SubID='2147483647' SourceType='Ctrl' SourceID='0' "
        L"SourceSpecies='' SourceAlias='' ParentId='-7' EventFlag='a' MainParam='Zo\u00eb \u2713&gt;' "
        L"SubParam='' Animation='-1' TargetNode='1000000' AloneAnimation='false' SelfEvent='true' "
        L"FirstEvent='true' Delta='-2147483647' SensorType='&amp;&amp;' SensorID='42'></Event></FireEvent>");

    // The transform's reals are written as "%f" prints them.
    e.HasTransform = 1;
    // Chosen for the corners of "%f": a negative zero keeps its sign, 1e-7 rounds to 0.000000,
    // 3e38 needs 39 digits before the point, and 16777217 has no float of its own and becomes
    // 16777216.
    const float reals[] = {-0.0f,       1e-7f, -0.0000005f, 123456.789f, 3e38f,     -1.5f,
                           16777217.0f, 0.1f,  2.5f,        1e10f,       -7.25e-3f, 100.0f};
    EventTransform &t = e.Transform;
    // The pointers follow the order in which the attributes are written. The loop and the format
    // below pair them by position, so a swapped pair here would make the comparison fail.
    float *fields[] = {&t.XPosition, &t.YPosition, &t.ZPosition, &t.XSize,     &t.YSize,     &t.ZSize,
                       &t.XRotate,   &t.YRotate,   &t.ZRotate,   &t.XActorPos, &t.YActorPos, &t.ZActorPos};
    for (size_t i = 0; i < 12; ++i)
        *fields[i] = reals[i];
    space->SendFireEvent(&e);
    ASSERT_EQ(host.messages.size(), 2u);
    const std::wstring end = L"SensorID='42'>";
    const std::wstring tail = sc::Format(
        L"<Tranform XPosition='%f' YPosition='%f' ZPosition='%f' XSize='%f' YSize='%f' ZSize='%f' "
        L"XRotate='%f' YRotate='%f' ZRotate='%f' XActorPos='%f' YActorPos='%f' ZActorPos='%f'></Tranform>"
        L"</Event></FireEvent>",
        reals[0], reals[1], reals[2], reals[3], reals[4], reals[5], reals[6], reals[7], reals[8], reals[9],
        reals[10], reals[11]);
    const std::wstring &first = host.messages[0];
    // The second message has to repeat the first up to the end of the opening Event tag; only the
    // transform child may come between that tag and the closing ones.
    EXPECT_EQ(host.messages[1], first.substr(0, first.find(end) + end.size()) + tail);
}

// The definition holds the apostrophe as an entity and the fired event holds it as a plain
// character. They match only if the text is escaped on the way out and unescaped once on the way
// back.
TEST_F(NotificationsTest, TheEchoOfAnEscapedMessageComesBackWhole) {
    // A parameter with an apostrophe must survive the round trip through the host.
    Apply(L"", L"<Event Id='5' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN' "
               L"MainParam='it&apos;s'/>");
    host.echo = true;
    host.nestedFrame = false;
    FiredEvent e;
    e.ID = 5;
    e.SubID = 1;
    e.SourceType = L"App";
    e.SourceID = 1;
    e.EventFlag = L"ON_KEYDOWN";
    e.MainParam = L"it's";
    space->SendFireEvent(&e);
    // No tick has run: the host's echo is handled while SendFireEvent is still working, so the
    // event is already active when the call returns.
    ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
    EXPECT_EQ(Active(0)->EventId, 5);
}

// The space remembers an event it has sent, so that the echo of a plain message need not be
// parsed. TakeSentEcho returns the remembered event when the text matches, and ReleaseSentEcho
// ends its use. Where an event is returned, it has to equal what FireEventText reads from the same
// text, so that both ways lead to the same result.
TEST_F(NotificationsTest, AMessageSentIsKnownBackExactlyAsTheDirectReaderReadsIt) {
    Apply(L"<SpaceInfo>" + std::wstring(kItems) + L"</SpaceInfo>");
    struct Row {
        const wchar_t *sourceType;
        int sourceId;
        const wchar_t *flag, *mainParam, *sensorType;
        int id, animation, delta;
        BYTE alone, first, transform;
        bool plain; // the message needs no reading to be known
    };
    // The first three rows need no escaping, even with odd punctuation and the extreme ints. The
    // others each bring one thing that rules the shortcut out: an apostrophe from the alias, the
    // species or the parameter, an ampersand, a letter outside ASCII, a tab, angle brackets, or a
    // transform.
    const Row rows[] = {
        {L"App", -1, L"ON_START", L"", L"", 7, -1, 0, 0, 1, 0, true},
        {L"Character", 6, L"EVENT_SHOW", L"x y", L"NPC", 2, 3, -5, 1, 0, 0, true}, // species and alias of the item
        {L"Ctrl", 8, L"ON_KEYDOWN", L"~!#$%^*()", L"", INT_MIN, INT_MAX, 1, 1, 1, 0, true},
        {L"Character", 2, L"EVENT_SHOW", L"", L"", 1, 1, 0, 0, 0, 0, false}, // alias O'Neil
        {L"NPC", 8, L"EVENT_SHOW", L"", L"", 1, 1, 0, 0, 0, 0, false},       // species he'ro
        {L"App", 1, L"ON_KEYDOWN", L"it's", L"", 5, 1, 0, 0, 0, 0, false},
        {L"App", 1, L"ON_KEYDOWN", L"a&b", L"", 5, 1, 0, 0, 0, 0, false},
        {L"App", 1, L"ON_KEYDOWN", L"Zo\u00eb", L"", 5, 1, 0, 0, 0, 0, false},
        {L"App", 1, L"ON_KEYDOWN", L"tab\there", L"", 5, 1, 0, 0, 0, 0, false},
        {L"App", 1, L"ON_KEYDOWN", L"<", L">", 5, 1, 0, 0, 0, 0, false},
        {L"App", 1, L"ON_START", L"", L"", 5, 1, 0, 0, 0, 1, false}, // a transform
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "row of id " << row.id << " flag " << row.flag);
        FiredEvent e;
        e.ID = row.id;
        e.SubID = 1;
        e.SourceType = row.sourceType;
        e.SourceID = row.sourceId;
        // This text must not turn up in the remembered event either, since that is compared with
        // an event read from the message, where the species comes from the item.
        e.SourceSpecies = L"not written";
        e.ParentId = -1;
        e.EventFlag = row.flag;
        e.MainParam = row.mainParam;
        e.SubParam = L"sub";
        e.Animation = row.animation;
        e.TargetNode = row.sourceId;
        e.AloneAnimation = row.alone;
        e.FirstEvent = row.first;
        e.SelfEvent = 0;
        e.Delta = row.delta;
        e.SensorType = row.sensorType;
        e.SensorID = 3;
        e.IsCurrentCharacter = 1;
        e.HasTransform = row.transform;
        e.Transform.XPosition = 0.1234567f;
        host.messages.clear();
        space->SendFireEvent(&e);
        ASSERT_EQ(host.messages.size(), 1u);
        const std::wstring &text = host.messages[0];
        const FiredEvent *known = space->TakeSentEcho(text);
        // For the rows that are not plain, a null result is the correct answer: it tells the
        // caller to parse the text.
        ASSERT_EQ(known != nullptr, row.plain);
        if (!row.plain)
            continue;
        ::FireEventText echo;
        ASSERT_TRUE(echo.Read(text));
        FiredEvent read;
        ASSERT_TRUE(echo.Parse(read));
        EXPECT_TRUE(*known == read);
        // The event was taken: the same text again is read from it, not taken empty.
        const std::wstring first = text; // the message list grows below
        // A second take of the same text gives null even before the release, so one sent message
        // answers one echo.
        EXPECT_EQ(space->TakeSentEcho(first), nullptr);
        // Until the taken event is released, a message sent is not remembered over it.
        space->SendFireEvent(&e);
        ASSERT_EQ(host.messages.back(), first);
        EXPECT_EQ(space->TakeSentEcho(first), nullptr);
        // The pointer from the first take still shows the same values after another send, so a
        // caller can go on using it while it handles the event.
        EXPECT_TRUE(*known == read);
        space->ReleaseSentEcho();
        space->SendFireEvent(&e);
        ASSERT_EQ(host.messages.back(), first);
        // After the release the next message sent is remembered again, so holding one event blocks
        // the shortcut only for a time.
        const FiredEvent *again = space->TakeSentEcho(first);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(*again == read);
        space->ReleaseSentEcho();
        // Any other text is read, and leaves the sent one known.
        space->SendFireEvent(&e);
        std::wstring other = first;
        // The offset 7 skips SubID=' and lands on the digit. The changed text has the same length
        // as the original, so a comparison of lengths alone would not notice it.
        other[other.find(L"SubID='1'") + 7] = L'2';
        EXPECT_EQ(space->TakeSentEcho(other), nullptr);
        // One character missing at the end is enough for a mismatch.
        EXPECT_EQ(space->TakeSentEcho(first.substr(0, first.size() - 1)), nullptr);
        // The two misses above did not use up the remembered event, so the right text still finds
        // it.
        EXPECT_NE(space->TakeSentEcho(first), nullptr);
        space->ReleaseSentEcho();
    }
}

// The exit message and the dump have fixed texts, and only the dump ends with a line break.
TEST_F(NotificationsTest, FixedMessages) {
    space->SendExitApplication();
    space->SendSpaceDump();
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0],
              L"<FromSpaceEvent EventTag='ExitApplication' SourceType='App' SourceId='-1' "
              L"SourceAlias='' ParentId='-1' ParentType='' EventParam=''></FromSpaceEvent>");
    EXPECT_EQ(host.messages[1], L"<SpaceDump><DumpMap EventID='1'></DumpMap></SpaceDump>\r\n");
    // Without an owner control nothing is fired.
    CSS_Space alone(nullptr, nullptr);
    alone.SendExitApplication();
    alone.SendSpaceDump();
    // The count is still 2 after both calls on the space without a control, so they neither reach
    // this host nor fail on the null owner.
    EXPECT_EQ(host.messages.size(), 2u);
}

// The click falls back to the Back item, and only if there is one. In the empty space the same
// point sends nothing; with the items loaded it reports Back 1.
TEST_F(NotificationsTest, EditClickReportsTheBackItemWhenNoItemIsHit) {
    space->ReportEditClick(POINT{5, 5});
    EXPECT_TRUE(host.messages.empty()); // no Back item: nothing is hit
    Apply(L"<SpaceInfo>" + std::wstring(kItems) + L"</SpaceInfo>");
    space->ReportEditClick(POINT{5, 5});
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], L"<FromSpaceEvent EventTag='OnClick' SourceType='Back' SourceId='1' "
                                L"SourceAlias='st&apos;age' ParentId='0' ParentType='' EventParam=''>"
                                L"</FromSpaceEvent>");
    // The click also changes the renderer's selection, not just the message. The dialog id of -1
    // goes with a selection that is not in a dialog.
    EXPECT_EQ(space->Render.SelectedKind, L"Back");
    EXPECT_EQ(space->Render.SelectedDialogId, -1);
    EXPECT_EQ(space->Render.SelectedId, 1);
}

// The outcome flag comes from the definition's condition. For event 9, attribute 1 of character 2
// is 30 and 30 > 10 holds, so the flag is true. For event 10 the same 30 is tested against < 10
// and the flag is false. An attribute list appears only for a side that is an item with
// attributes.
TEST_F(NotificationsTest, SpaceEventEndListsTheAttributesAndTheOutcome) {
    Apply(
        kItems,
        L"<Event Id='9' SubId='1' SourceStyle='Character' SourceId='2' Flag='EVENT_COLLISION'>"
        L"<Condition Flag='2' Id='1' SourceAttrID='1' SourceFlag='&gt;' SourceValue='10' TargetFlag='NONE'/>"
        L"<Animation AnimationId='1' TargetStyle='Character' TargetId='4' "
        L"Method='SetAttributeOnSucess'/></Event>"
        L"<Event Id='10' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'>"
        L"<Condition Flag='2' Id='1' SourceFlag='NONE' TargetAttrID='1' TargetFlag='&lt;' TargetValue='10'/>"
        L"<Animation AnimationId='1' TargetStyle='Character' TargetId='2' "
        L"Method='SetAttributeOnSucess'/></Event>");
    ASSERT_EQ(space->Events.GetSize(), 2);
    auto action = [&](int d) { return static_cast<CSS_EventAnimation *>(Definition(d)->Animations[0]); };
    // Character 2 has two attributes and character 4 has none. Using one as the target in each
    // report shows the text with and without a TargetAttr element.
    CSS_ObjectItem *ann = space->FindItem(ItemKind::Character, 2);
    CSS_ObjectItem *bo = space->FindItem(ItemKind::Character, 4);

    // A Character source with attributes; a target without attributes has no TargetAttr.
    space->ReportEventEnd(Definition(0), action(0), 2, bo);
    // An App source has no SourceAttr; the target's value 30 fails "< 10".
    space->ReportEventEnd(Definition(1), action(1), 1, ann);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0],
              L"<SpaceEventEnd EventID='9' SourceType='Character' SourceID='2' SucessFlag='true'>\r\n"
              L"<SourceAttr Type='Character' Id='2' Species='he&apos;ro'><Attr ID='1' Value='30'></Attr>"
              L"<Attr ID='2' Value='5'></Attr></SourceAttr></SpaceEventEnd>");
    EXPECT_EQ(host.messages[1],
              L"<SpaceEventEnd EventID='10' SourceType='App' SourceID='1' SucessFlag='false'>\r\n"
              L"<TargetAttr Type='Character' Id='2' Species='he&apos;ro'><Attr ID='1' Value='30'></Attr>"
              L"<Attr ID='2' Value='5'></Attr></TargetAttr></SpaceEventEnd>");
}

// RequestCurrentNode builds the question that lets the host choose an item, and hands it back in
// text. Its return value says whether there is something to ask. The action's target style limits
// the kind and its SubParam the species.
TEST_F(NotificationsTest, CurrentNodeRequests) {
    Apply(
        kItems,
        L"<Event Id='11' SubId='2' SourceStyle='App' SourceId='3' Flag='ON_KEYDOWN'>"
        L"<Animation AnimationId='4' TargetStyle='Character' Method='LoadItem' SubParam='he&apos;ro'/>"
        L"<Animation AnimationId='5' TargetStyle='Character' Method='ShowItem' SubParam='nobody'/>"
        L"<Animation AnimationId='6' TargetStyle='Character' Method='LoadItem' SubParam=''/>"
        L"<Animation AnimationId='7' TargetStyle='Dialog' Method='LoadItem' SubParam='he&apos;ro'/></Event>");
    SpaceEvent *d = Definition(0);
    auto action = [&](int i) { return static_cast<CSS_EventAnimation *>(d->Animations[i]); };
    std::wstring text;
    // A target of -1 offers all matching items. Characters 2 and 4 qualify; 6 has another species,
    // and NPC 8 shares the species but is not a Character.
    ASSERT_TRUE(space->RequestCurrentNode(d, -1, action(0), text));
    EXPECT_TRUE(space->IsNodeRequestPending());
    // Only SpaceItems of the species are offered; the Url is the first such item's mesh.
    EXPECT_EQ(text,
              L"<FromSpaceEvent EventTag='OnCurrentNode' EventId='11' SubID='2' SourceId='3' AnimationId='4' "
              L"Method='LoadItem' TagetType='Character' Species='he&apos;ro' Url='hero.cha'>"
              L"<Species Id='2' Alias='O&apos;Neil'/><Species Id='4' Alias='Bo'/></FromSpaceEvent>");
    // A named target id keeps only that item.
    ASSERT_TRUE(space->RequestCurrentNode(d, 4, action(0), text));
    EXPECT_NE(text.find(L"Url='hero.cha'><Species Id='4' Alias='Bo'/></FromSpaceEvent>"), std::wstring::npos);

    // A request that finds no item is not sent, except for the load actions, which always ask.
    SetNodeRequestPending(*space, false);
    // Cleared so that the check for an empty text speaks about the next call and not about the
    // last request.
    text.clear();
    EXPECT_FALSE(space->RequestCurrentNode(d, -1, action(1), text));
    EXPECT_TRUE(text.empty());
    // A refused request must not set the pending flag, or the space would wait for an answer that
    // nobody was asked for.
    EXPECT_FALSE(space->IsNodeRequestPending());
    // The species is empty and matches no item, but LoadItem asks all the same, with an empty Url
    // and no Species children.
    ASSERT_TRUE(space->RequestCurrentNode(d, -1, action(2), text));
    EXPECT_EQ(text,
              L"<FromSpaceEvent EventTag='OnCurrentNode' EventId='11' SubID='2' SourceId='3' AnimationId='6' "
              L"Method='LoadItem' TagetType='Character' Species='' Url=''></FromSpaceEvent>");
    // Not an item kind: no request.
    EXPECT_FALSE(space->RequestCurrentNode(d, -1, action(3), text));
}

// Link events.
const wchar_t kLinks[] =
    L"<Event Id='20' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN' LinkEvent='20'>"
    L"<Animation AnimationId='1' TargetStyle='App' Method='ToggleMyself'/>"
    L"<Animation AnimationId='2' TargetStyle='App' Method='ToggleLightMap'/></Event>"
    L"<Event Id='21' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN' LinkEvent='22'/>"
    L"<Event Id='22' SubId='3' SourceStyle='App' SourceId='1' ParentId='-1' Flag='ON_KEYUP'/>"
    L"<Event Id='23' SubId='1' SourceStyle='Character' SourceId='2' Flag='EVENT_COLLISION' LinkEvent='24'/>"
    L"<Event Id='24' SubId='1' SourceStyle='Character' SourceId='4' Flag='EVENT_ACTOR_IDLETIME'/>"
    L"<Event Id='25' SubId='1' SourceStyle='App' SourceId='1' Flag='ON_KEYDOWN'/>";

// Definition 20 names itself as its link, so the next action goes straight to the active queue.
// Neither the outgoing queue nor the host sees it.
TEST_F(NotificationsTest, ASelfLinkContinuesAtOnceWithoutTheHost) {
    SetPlayFlag(*space, true);
    Apply(kItems, kLinks);
    EXPECT_TRUE(space->RaiseLinkEvent(L"App", nullptr, 20, 1, 2, true));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(Manager().OutgoingEvents.IsEmpty());
    ASSERT_EQ(Manager().ActiveEvents.GetSize(), 1);
    EXPECT_EQ(Active(0)->EventId, 20);
    // The link is raised with animation id 2, while the running entry holds a position counted
    // from 0, hence 1.
    EXPECT_EQ(Active(0)->AnimationIndex, 1);
    EXPECT_EQ(Active(0)->AloneAnimation, -1);
    Tick();
    EXPECT_EQ(space->Render.Myself, 0); // only the named action ran
    EXPECT_FALSE(space->Render.LightMap);
}

// Definition 21 links to 22. The event takes its id, source and flag from 22, but its SubID is -1
// and not the 3 of that definition.
TEST_F(NotificationsTest, OtherLinksGoThroughTheHost) {
    Apply(kItems, kLinks);
    EXPECT_TRUE(space->RaiseLinkEvent(L"App", nullptr, 21, 1, 0, true));
    ASSERT_EQ(Manager().OutgoingEvents.GetSize(), 1);
    FiredEvent *e = Outgoing(0);
    EXPECT_EQ(e->ID, 22);
    EXPECT_EQ(e->SubID, -1);
    EXPECT_EQ(e->SourceType, L"App");
    EXPECT_EQ(e->SourceID, 1);
    EXPECT_EQ(e->ParentId, -1);
    EXPECT_EQ(e->EventFlag, L"ON_KEYUP");
    EXPECT_EQ(e->Animation, -1);
    EXPECT_EQ(e->TargetNode, -1);
    EXPECT_EQ(e->AloneAnimation, 1);
    EXPECT_EQ(e->FirstEvent, 1);
    EXPECT_TRUE(Manager().ActiveEvents.IsEmpty());
    // This tick also empties the outgoing queue, so the check for emptiness at the end covers only
    // the calls that raise nothing.
    Tick();
    ASSERT_EQ(host.messages.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(host.messages[0].rfind(L"<FireEvent><Event ID='22' SubID='-1' SourceType='App'", 0), 0u);

    // No link, an unknown definition, or a -1 id: nothing.
    for (int id : {25, 99})
        EXPECT_TRUE(space->RaiseLinkEvent(L"App", nullptr, id, 1, 0, false));
    // These calls return true as well, so the result does not tell a caller whether a link was
    // raised. A sub id or an action id of -1 stops the link even though definition 21 has one.
    EXPECT_TRUE(space->RaiseLinkEvent(L"App", nullptr, 21, -1, 0, false));
    EXPECT_TRUE(space->RaiseLinkEvent(L"App", nullptr, 21, 1, -1, false));
    EXPECT_TRUE(Manager().OutgoingEvents.IsEmpty());
    EXPECT_TRUE(Manager().ActiveEvents.IsEmpty());
}

// A link raised for an item also has to clean up after the event that led to it. The kept entry
// goes, the raised flags are reset so that the item can react again, and both the render item and
// the space item move on from definition 23 to 24.
TEST_F(NotificationsTest, AnItemsLinkTakesItsKeptEntryAndNamesTheItem) {
    Apply(kItems, kLinks);
    CSS_ObjectItem *ann = space->FindItem(ItemKind::Character, 2);
    // Both flags start at 1, so the zeros checked below can only come from the link.
    ann->SensorRaised = ann->CollisionRaised = 1;
    auto *kept = new RunningEvent;
    kept->EventId = 23;
    kept->SubId = 1;
    kept->SourceId = 2;
    kept->ActingItem = ann;
    Manager().KeptEvents.Add(kept);
    // The render item has no species set. The one in the raised event therefore comes from the
    // space item.
    CSR_RenderItem render;
    render.Id = 2;
    render.Kind = L"Character";
    render.PendingEventId = 23;

    EXPECT_TRUE(space->RaiseLinkEvent(L"Character", &render, 23, 1, 0, true));
    EXPECT_TRUE(Manager().KeptEvents.IsEmpty());
    EXPECT_EQ(ann->SensorRaised, 0);
    EXPECT_EQ(ann->CollisionRaised, 0);
    // The render item and its space item now wait for the linked definition.
    EXPECT_EQ(render.PendingEventId, 24);
    // The sub id is that of definition 24.
    EXPECT_EQ(render.PendingSubId, 1);
    EXPECT_EQ(ann->PendingEventId, 24);
    ASSERT_EQ(Manager().OutgoingEvents.GetSize(), 1);
    FiredEvent *e = Outgoing(0);
    EXPECT_EQ(e->ID, 24);
    EXPECT_EQ(e->SourceType, L"Character");
    // Definition 24 itself names character 4 as its source, so a 4 here would mean that the
    // definition had been used instead of the kept entry.
    EXPECT_EQ(e->SourceID, 2); // the kept entry's source
    // In memory the species has its plain apostrophe; escaping happens when the text is written.
    EXPECT_EQ(e->SourceSpecies, L"he'ro");
    // The link between App events above sets AloneAnimation to 1; here the linked definition has
    // the idle time flag and the value is 0.
    EXPECT_EQ(e->AloneAnimation, 0); // an idle link runs its whole definition
    EXPECT_EQ(e->TargetNode, 2);     // on the linked item
}

} // namespace
} // namespace eventtest
