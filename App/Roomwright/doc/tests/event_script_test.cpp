// The event script messages, the species and App attribute messages, and the action editor's
// chain model, without windows.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "ActionEditing.h"
#include "EventScript.h"
#include "SpeciesMessages.h"
#include "XmlReader.h"
#include "base/strings.h"

using sc::vocab::ItemKind;

using namespace rw;

namespace {

// A plain substring search with no parsing, so the order of attributes, the quotes and the spaces
// in the expected fragments all count. A fragment that ends inside a tag leaves the rest of that
// tag unchecked.
bool Has(const std::wstring &text, const std::wstring &part) {
    return text.find(part) != std::wstring::npos;
}

// The search resumes one character after the start of the last match, so overlapping matches would
// count separately. The opening-tag pattern "<Animation " cannot overlap itself, and its trailing
// space keeps closing tags and longer tag names out of the count.
int Count(const std::wstring &text, const std::wstring &part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// pugixml's char loader takes UTF-8, hence the conversion first. The parse result turns into true
// only when the load succeeded, so this tells whether the text can be read back as XML and nothing
// about its contents.
bool Parses(const std::wstring &xml) {
    pugi::xml_document doc;
    return static_cast<bool>(doc.load_string(sc::WideToUtf8(xml).c_str()));
}

// The two records that end the condition lists: Flag -1 closes the start conditions and Flag -2
// the success conditions. Their numbers are 0, unlike the -1 that a default ConditionRecord sends.
// Id='1' holds only for empty lists, because the closing Id is one past the conditions before it,
// so this text suits only actions without conditions.
const wchar_t kClosingConditions[] =
    L"<Condition Flag='-1' Id='1' SourceAttr='' SourceAttrID='0' SourceFlag='' SourceValue='0' TargetAttr='' "
    L"TargetAttrID='0' TargetFlag='' TargetValue='0'></Condition>\r\n"
    L"<Condition Flag='-2' Id='1' SourceAttr='' SourceAttrID='0' SourceFlag='' SourceValue='0' TargetAttr='' "
    L"TargetAttrID='0' TargetFlag='' TargetValue='0'></Condition>\r\n";

// Baseline record for the tests, returned by value so that a test can change its own copy.
// StartTime, Radius and the parameters keep their defaults, which the first test pins as 0.000000,
// -1.000000 and empty text.
EventRecord StartAction() {
    EventRecord e;
    e.Id = 1;
    e.SubId = 1;
    e.SourceStyle = L"App";
    e.SourceId = 1;
    e.ParentId = -1;
    e.Flag = L"ON_START";
    e.LinkEvent = 1;
    return e;
}

// The event owns the new record and the returned pointer only borrows it, so it must not outlive
// the event. The list holds pointers, so adding further animations does not move a record already
// handed out.
AnimationRecord *AddAnimation(EventRecord &e, const std::wstring &method, const std::wstring &style) {
    auto *a = new AnimationRecord;
    a->Method = method;
    a->TargetStyle = style;
    e.Animations.emplace_back(a);
    return a;
}

} // namespace

// Compares the whole string instead of fragments, so a change to attribute order, the six decimals
// or a line break fails here first.
TEST(EventScriptTest, AnEmptyActionIsItsOpeningLineTheTwoClosingConditionsAndTheEnd) {
    EventRecord e = StartAction();
    // The first literal is wrapped in std::wstring because two wide character pointers cannot be
    // joined with +.
    EXPECT_EQ(
        EventElement(e),
        std::wstring(L"<Event Id='1' SubId='1' SourceStyle='App' SourceId='1' ParentId='-1' Flag='ON_START' "
                     L"StartTime='0.000000' LinkEvent='1' MainParam='' SubParam='' Radius='-1.000000'>\r\n") +
            kClosingConditions + L"</Event>\r\n");
}

// Two real animations against a sent count of 5 give three blank elements with the ids 3, 4 and 5.
// The records start with values that the normalising has to overwrite, so a skipped step shows up.
TEST(EventScriptTest, AnimationsAreRenumberedNormalisedAndPaddedWithBlanks) {
    EventRecord e = StartAction();
    AnimationRecord *load = AddAnimation(e, L"LoadItemAnimation", L"Back");
    // Both values are planted to be replaced: the id becomes the position in the list, 1, and
    // GetID goes back to -1.
    load->AnimationId = 9;
    load->GetID = 5;
    AnimationRecord *space = AddAnimation(e, L"LoadSpace", L"Back");
    // LoadSpace must lose this ParamType and have its target changed from Back to App, whereas
    // LoadItemAnimation on Back gains GetCurrentNode and SpaceItem without either being set here.
    space->ParamType = L"GetCurrentNode";
    // The number of animations in the earlier message sets how far this one is padded. With 2
    // records and a count of 5, positions 3 to 5 go out blank.
    e.SentAnimationCount = 5;
    const std::wstring xml = EventElement(e);
    EXPECT_TRUE(Has(xml,
                    L"<Animation Method='LoadItemAnimation' TargetStyle='Back' TargetId='-1' ParentId='-1' "
                    L"AnimationId='1' ParamType='GetCurrentNode' ParamSource='SpaceItem' MainParam='' "
                    L"SubParam='' BoneAniParam='' GetID='-1' "));
    EXPECT_TRUE(Has(xml, L"<Animation Method='LoadSpace' TargetStyle='App' TargetId='-1' ParentId='-1' "
                         L"AnimationId='2' ParamType='' "));
    // The blank element is matched up to its closing tag and line break, so each default is
    // pinned, including SelectType='false' and the zeros for the transform and skin values.
    for (int id : {3, 4, 5})
        EXPECT_TRUE(
            Has(xml, L"<Animation Method='' TargetStyle='' TargetId='-1' ParentId='-1' AnimationId='" +
                         std::to_wstring(id) +
                         L"' ParamType='' ParamSource='' MainParam='' SubParam='' BoneAniParam='' GetID='-1' "
                         L"CharacterAniUrl='' ObjectAniUrl='' TransformX='0.000000' TransformY='0.000000' "
                         L"TransformZ='0.000000' AttrID='0' AttrValue='0' MediaUrl='' ParticleUrl='' "
                         L"TextureUrl='' VariableId='0' TargetType='' SelectType='false' SkinLeft='0' "
                         L"SkinTop='0' SkinRight='0' SkinBottom='0'></Animation>\r\n"));
    // The padding stops exactly at the sent count: five elements in all and no sixth id.
    EXPECT_EQ(Count(xml, L"<Animation "), 5);
    EXPECT_EQ(Count(xml, L"AnimationId='6'"), 0);
    // The stored records were normalised too.
    EXPECT_EQ(load->AnimationId, 1);
    // EventElement takes the record by reference and writes the corrections into it, so code that
    // reads the event after sending sees the values that were sent.
    EXPECT_EQ(load->GetID, -1);
    EXPECT_EQ(space->TargetStyle.Word(), L"App");
    EXPECT_TRUE(space->ParamType.empty());
}

// First the link rule, then the escaping. A link of 7 survives on SubId 1, a link of 0 becomes -1,
// and a negative SubId, which marks a cut, forces -1 even when the link is 7.
TEST(EventScriptTest, LinkAndEscapingFollowTheRules) {
    struct Case {
        int link, subId;
        const wchar_t *expected;
    } cases[] = {{7, 1, L"LinkEvent='7'"}, {0, 1, L"LinkEvent='-1'"}, {7, -3, L"LinkEvent='-1'"}};
    for (const Case &c : cases) {
        EventRecord e = StartAction();
        e.LinkEvent = c.link;
        e.SubId = c.subId;
        EXPECT_TRUE(Has(EventElement(e), c.expected)) << c.link << " " << c.subId;
    }
    EventRecord e = StartAction();
    e.MainParam = L"a<b";
    AnimationRecord *a = AddAnimation(e, L"ShowItem", L"Character");
    a->MainParam = L"x<y & z";
    a->MediaUrl = L"Resource\\S\\Wav\\it's.wav";
    // Only the attribute name and the comparison are set, so the expected element also pins the
    // defaults of a condition: ids and values of -1 and a target comparison of "<", which goes out
    // as &lt;.
    auto *c = new ConditionRecord;
    c->SourceAttr = L"HP&MP";
    c->SourceFlag = L"<=";
    e.StartConditions.emplace_back(c);
    const std::wstring xml = EventElement(e);
    EXPECT_TRUE(Has(xml, L"MainParam='a&lt;b'"));
    EXPECT_TRUE(Has(xml, L"MainParam='x&lt;y &amp; z'"));
    EXPECT_TRUE(Has(xml, L"MediaUrl='Resource\\S\\Wav\\it&apos;s.wav'"));
    EXPECT_TRUE(Has(xml,
                    L"<Condition Flag='1' Id='1' SourceAttr='HP&amp;MP' SourceAttrID='-1' SourceFlag='&lt;=' "
                    L"SourceValue='-1' TargetAttr='' TargetAttrID='-1' TargetFlag='&lt;' TargetValue='-1'>"));
    // One start condition moves the closing Id of that list to 2, while the empty success list
    // still closes with Id 1. The two lists are numbered independently.
    EXPECT_TRUE(Has(xml, L"<Condition Flag='-1' Id='2' "));
    EXPECT_TRUE(Has(xml, L"<Condition Flag='-2' Id='1' "));
    // The method and target type go as they are.
    a->Method = L"A<B";
    EXPECT_TRUE(Has(EventElement(e), L"Method='A<B'"));
}

// The closing variable carries the negative of the last Id plus one: after Id 3 it is -4, although
// only one variable is stored. With no variables it is -1.
TEST(EventScriptTest, VariableClusterEndsWithTheClosingVariable) {
    std::vector<std::unique_ptr<VariableRecord>> vars;
    // The cluster has no line break after its closing tag; the caller puts </SpaceInfo> directly
    // behind it, as the check of the message's tail in the next test shows.
    EXPECT_EQ(VariableClusterElement(vars, false),
              L"<VariableCluster>\r\n<Variable Id='-1' Alias='' SourceId='-1' ParentId='-1' TargetType='' "
              L"Species='' AniUrl=''></Variable></VariableCluster>");
    auto *v = new VariableRecord;
    v->Id = 3;
    v->Alias = L"Tom & Jerry";
    v->TargetType = L"Character";
    v->Species = L"Cat's";
    v->AniUrl = L"Resource\\S\\Mesh\\<w>.ani";
    vars.emplace_back(v);
    const std::wstring xml = VariableClusterElement(vars, false);
    EXPECT_TRUE(Has(xml,
                    L"<Variable Id='3' Alias='Tom &amp; Jerry' SourceId='-1' ParentId='-1' "
                    L"TargetType='Character' Species='Cat&apos;s' AniUrl='Resource\\S\\Mesh\\&lt;w&gt;.ani'>"
                    L"</Variable><Variable Id='-4' "));
    EXPECT_TRUE(Parses(xml));
    // With the second argument true the stored variables are left out and the cluster closes with
    // -1, the same ending as an empty list.
    const std::wstring linked = VariableClusterElement(vars, true);
    EXPECT_FALSE(Has(linked, L"Id='3'"));
    EXPECT_TRUE(Has(linked, L"<Variable Id='-1' "));
}

// Follows one event list through adding, replacing and cutting. The steps build on each other: the
// later counts rely on the five records stored by the first loop.
TEST(EventScriptTest, WritingStoresReplacesAndCutsTheChain) {
    std::vector<std::unique_ptr<EventRecord>> events;
    std::vector<std::unique_ptr<VariableRecord>> vars;
    // The five events share Id 1 and differ only in SubId, so the pair of both must be the key. If
    // Id alone decided, each write would replace the one before and the count would stay at 1.
    for (int sub = 1; sub <= 5; ++sub) {
        EventRecord e = StartAction();
        e.SubId = sub;
        const std::wstring xml = WriteEventAction(events, e, vars, false, {});
        EXPECT_TRUE(Parses(xml));
        // rfind with start position 0 can match only at the very beginning, which makes it a test
        // for a prefix that does not scan the rest of the text.
        EXPECT_EQ(
            xml.rfind(L"<SpaceInfo>\r\n<ResourceEvent>\r\n<Event Id='1' SubId='" + std::to_wstring(sub), 0),
            0u);
        EXPECT_TRUE(Has(xml, L"</Event>\r\n</ResourceEvent>\r\n<VariableCluster>\r\n"));
        // 32 is the length of the expected tail: 18 characters for </VariableCluster>, 12 for
        // </SpaceInfo> and 2 for the line break. The number has to change along with the literal.
        EXPECT_EQ(xml.substr(xml.size() - 32), L"</VariableCluster></SpaceInfo>\r\n");
    }
    ASSERT_EQ(std::ssize(events), 5);
    // The same pair replaces.
    EventRecord again = StartAction();
    again.SubId = 2;
    again.StartTime = 4.5f;
    WriteEventAction(events, again, vars, false, {});
    ASSERT_EQ(std::ssize(events), 5);
    // The record with SubId 2 is still at index 1, so replacing keeps the order of the list and
    // does not append.
    EXPECT_FLOAT_EQ(events[1]->StartTime, 4.5f);
    // A negative SubId sends the cut and removes only the record of that sub id.
    EventRecord cut;
    cut.Id = 1;
    cut.SubId = -3;
    const std::wstring xml = WriteEventAction(events, cut, vars, false, {});
    EXPECT_TRUE(Has(xml, L"<Event Id='1' SubId='-3' "));
    // Of the SubIds 1 to 5 only 3 is gone. 4 and 5 keep their numbers, and the cut record itself
    // is sent but not stored.
    ASSERT_EQ(std::ssize(events), 4);
    for (const auto &e : events)
        EXPECT_NE(e->SubId, 3);
    // A cut of a sub id that is not stored adds nothing.
    cut.SubId = -9;
    WriteEventAction(events, cut, vars, false, {});
    EXPECT_EQ(std::ssize(events), 4);
}

// Two corrections made while writing: a key event takes its parameters from the key argument, and
// a control's own style name is sent as Ctrl.
TEST(EventScriptTest, KeyEventsTakeThePanelsKeyAndControlsTheirDialog) {
    std::vector<std::unique_ptr<EventRecord>> events;
    std::vector<std::unique_ptr<VariableRecord>> vars;
    EventRecord key = StartAction();
    key.Flag = L"ON_KEYDOWN";
    // The record has no key of its own. The pair {A, 1} supplies MainParam 'A' and SubParam
    // 'true', and the checks below show that the stored copy receives them too.
    const std::wstring xml = WriteEventAction(events, key, vars, false, {L"A", 1});
    EXPECT_TRUE(
        Has(xml, L"Flag='ON_KEYDOWN' StartTime='0.000000' LinkEvent='1' MainParam='A' SubParam='true'"));
    EXPECT_EQ(events[0]->MainParam, L"A");
    EXPECT_EQ(events[0]->SubParam, L"true");
    EventRecord ctrl = StartAction();
    // A new Id for each record keeps these writes from replacing the key event, which has the same
    // SubId.
    ctrl.Id = 2;
    ctrl.SourceStyle = L"button";
    ctrl.ParentId = 4;
    EXPECT_TRUE(Has(WriteEventAction(events, ctrl, vars, false, {}), L"SourceStyle='Ctrl'"));
    // The copy keeps ParentId 4, so having a parent is not what turns a style into Ctrl: "button"
    // is changed and "Dialog" goes out as it is.
    EventRecord dialog = ctrl;
    dialog.Id = 3;
    dialog.SourceStyle = L"Dialog";
    EXPECT_TRUE(Has(WriteEventAction(events, dialog, vars, false, {}), L"SourceStyle='Dialog'"));
}

// Covers the case where the event passed in is the very record held by the list. Clearing or
// freeing the old record before its contents are taken over would send and keep an empty action.
TEST(EventScriptTest, ResendingAStoredRecordKeepsItsContents) {
    std::vector<std::unique_ptr<EventRecord>> events;
    std::vector<std::unique_ptr<VariableRecord>> vars;
    EventRecord e = StartAction();
    AddAnimation(e, L"ShowItem", L"Character");
    e.StartConditions.push_back(std::make_unique<ConditionRecord>());
    WriteEventAction(events, e, vars, false, {});
    // A reference into the list, used again after the second write. The record therefore has to
    // stay at its address when it is replaced by itself.
    EventRecord &stored = *events[0];
    const std::wstring xml = WriteEventAction(events, stored, vars, false, {});
    EXPECT_EQ(std::ssize(events), 1);
    EXPECT_EQ(std::ssize(stored.Animations), 1);
    EXPECT_EQ(std::ssize(stored.StartConditions), 1);
    EXPECT_TRUE(Has(xml, L"Method='ShowItem'"));
    EXPECT_TRUE(Has(xml, L"<Condition Flag='1' Id='1' "));
}

// Stores a character species, checks the message and the stored record, then stores it again to
// show that the alias finds the existing record.
TEST(SpeciesMessagesTest, SpeciesAreStoredRenumberedAndSent) {
    SpaceDocument doc;
    SpeciesInfo info;
    info.SensorRadius = 2.5f;
    // Ids with gaps and aliases built from them: after renumbering to 1, 2 and 3 the aliases A7
    // and A9 still show which attribute went where, so the order must be kept.
    for (int id : {4, 7, 9}) {
        auto *a = new SpeciesAttr;
        a->Id = id;
        a->Alias = L"A" + std::to_wstring(id);
        info.Attrs.emplace_back(a);
    }
    info.Attrs[0]->Alias = L"Hit & Run";
    const std::wstring xml = StoreSpeciesAttributes(doc, ItemKind::Character, L"Woman", info);
    // Only the beginning is compared. The alias tag values are the defaults of SpeciesInfo, as
    // nothing here sets them, and the alias Woman comes from the argument, not from info.
    EXPECT_EQ(
        xml.rfind(L"<SpaceInfo>\r\n<Resource>\r\n<CharacterCluster>\r\n<CharacterSpecies Alias='Woman' "
                  L"SensorRadius='2.500000'>\r\n<AliasTagInfo FontName='Arial' FontSize='8' FontBold='false' "
                  L"Show='true' Align='0' FontColor='9868950' YPosition='0' XPosition='0' YSize='25' "
                  L"XSize='100'></AliasTagInfo><Attr Id='1' Alias='Hit &amp; Run' InitValue='-1' "
                  L"MinValue='-1' MaxValue='-1' ></Attr>\r\n",
                  0),
        0u);
    EXPECT_TRUE(Has(xml, L"<Attr Id='2' Alias='A7' "));
    EXPECT_TRUE(Has(xml, L"<Attr Id='3' Alias='A9' "));
    // The list ends with an attribute whose Id is the negative of the count plus one, here -4
    // after three attributes. The space before the closing bracket belongs to the format of
    // species attributes.
    EXPECT_TRUE(Has(xml, L"<Attr Id='-4' Alias='' InitValue='-1' MinValue='-1' MaxValue='-1' ></Attr>\r\n"
                         L"</CharacterSpecies>\r\n</CharacterCluster>\r\n</Resource>\r\n</SpaceInfo>"));
    EXPECT_FALSE(Has(xml, L"ObjectFunctionAttr"));
    EXPECT_TRUE(Parses(xml));
    // Characters are kept in set 0 and objects in set 2, as the next test shows. ASSERT stops the
    // test here if the set is empty, before the record is read.
    ASSERT_EQ(std::ssize(*doc.SpeciesSets[0]), 1);
    const SpeciesInfo &stored = *RecordAt(*doc.SpeciesSets[0], 0);
    EXPECT_EQ(stored.Alias, L"Woman");
    EXPECT_FLOAT_EQ(stored.SensorRadius, 2.5f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stored.Attrs[i]->Id, i + 1);
    // A second Set updates the same record.
    info.SensorRadius = 7.0f;
    StoreSpeciesAttributes(doc, ItemKind::Character, L"Woman", info);
    ASSERT_EQ(std::ssize(*doc.SpeciesSets[0]), 1);
    EXPECT_FLOAT_EQ(RecordAt(*doc.SpeciesSets[0], 0)->SensorRadius, 7.0f);
    // A dialog has no species, so the result is an empty string and no message.
    EXPECT_TRUE(StoreSpeciesAttributes(doc, ItemKind::Dialog, L"Woman", info).empty());
}

// For objects the function record comes after </ObjectSpecies> but still inside the cluster, tied
// to its species by name and not by nesting. Other kinds do not send it, as the character test
// checks.
TEST(SpeciesMessagesTest, ObjectSpeciesCarryTheirItemFunctionAfterTheSpecies) {
    SpaceDocument doc;
    SpeciesInfo info;
    info.AliasTagInfo.FontName = L"Fancy <Font>";
    EXPECT_TRUE(
        Has(StoreSpeciesAttributes(doc, ItemKind::Object, L"Box", info),
            L"</ObjectSpecies>\r\n<ObjectFunctionAttr Species='Box' Type='0' GunShot='-1.000000' "
            L"AccuracyType='0' AccuracyParam='-1.000000' BuckType='0' BuckParam='-1.000000' ChangeValue='0' "
            L"MultiPlayer='false'></ObjectFunctionAttr></ObjectCluster>\r\n"));
    // The entry goes into the second of the parent lists and carries Type 1. Without any entry the
    // function element has no children, as the first message shows.
    auto *entry = new ParentAttrEntry;
    entry->Type = 1;
    entry->AttrID = 2;
    entry->Species = L"R&D";
    info.ObjectFunctionAttr.ParentAttrs[1]->emplace_back(entry);
    info.ObjectFunctionAttr.MultiPlayer = true;
    // The new alias adds a second record beside Box, which the count at the end confirms. Its
    // apostrophe has to be escaped because attributes are delimited by single quotes.
    const std::wstring xml = StoreSpeciesAttributes(doc, ItemKind::Object, L"Bo'x", info);
    EXPECT_TRUE(Has(xml, L"<ObjectSpecies Alias='Bo&apos;x' "));
    EXPECT_TRUE(Has(xml, L"FontName='Fancy &lt;Font&gt;'"));
    EXPECT_TRUE(Has(xml, L"MultiPlayer='true'><ParentAttr Type='1' Species='R&amp;D' AttrID='2'></ParentAttr>"
                         L"</ObjectFunctionAttr>"));
    EXPECT_TRUE(Parses(xml));
    EXPECT_EQ(std::ssize(*doc.SpeciesSets[2]), 2);
}

// Unlike a species, the stored App set keeps the ids 5 and 6. The caller's info is renumbered to 1
// and 2, and those are the ids in the message.
TEST(SpeciesMessagesTest, TheAppSetKeepsItsIdsWhileTheWorkingCopyIsRenumbered) {
    SpaceDocument doc;
    // Called for its side effect: it creates the App set. Without it the store below would have
    // nowhere to put the attributes, which is the case checked at the end with a bare document.
    doc.AppAttributes();
    SpeciesInfo info;
    for (int id : {5, 6}) {
        auto *a = new SpeciesAttr;
        a->Id = id;
        a->Alias = id == 5 ? L"Score & Time" : L"Lives";
        info.Attrs.emplace_back(a);
    }
    const std::wstring xml = StoreSpeciesAttributes(doc, ItemKind::App, L"App", info);
    // Two attributes give the closing Id -3, here with the alias Default. App attributes have no
    // space before the closing bracket, unlike species attributes, so the two formats cannot share
    // one literal.
    EXPECT_EQ(xml,
              L"<SpaceInfo>\r\n<Resource>\r\n<AppCluster Alias='Stagecaster App'><Attr Id='1' "
              L"Alias='Score &amp; Time' InitValue='-1' MinValue='-1' MaxValue='-1'></Attr>\r\n<Attr Id='2' "
              L"Alias='Lives' InitValue='-1' MinValue='-1' MaxValue='-1'></Attr>\r\n<Attr Id='-3' "
              L"Alias='Default' InitValue='-1' MinValue='-1' MaxValue='-1'></Attr>\r\n</AppCluster>\r\n"
              L"</Resource>\r\n</SpaceInfo>");
    // The stored attributes must be separate copies. Were they shared with info, the renumbering
    // would have changed this 5 to 1 as well.
    EXPECT_EQ(doc.AppAttributes().Attrs[0]->Id, 5);
    EXPECT_EQ(info.Attrs[0]->Id, 1);
    // Without an App set nothing is stored.
    SpaceDocument bare;
    StoreAppAttributes(bare, info);
    EXPECT_TRUE(bare.AppAttributeSet.empty());
}

// When an attribute is removed from a species, conditions that use its id must go, but only in
// actions whose source, or in the second function whose animation target, is of that species.
TEST(SpeciesMessagesTest, RemovedAttributesDropTheConditionsOfThatSpeciesOnly) {
    SpaceDocument doc;
    // The species is recorded on the item, not on the event, so an event's source can be matched
    // to Woman or Man only by looking up its SourceId among these items.
    const auto item = [&doc](ItemKind category, int id, const wchar_t *species) {
        auto *i = new ItemRecord;
        i->Category = category;
        i->Id = id;
        i->Species = species;
        doc.AddSpaceItem(category, std::unique_ptr<ItemRecord>(i));
    };
    item(ItemKind::Character, 2, L"Woman");
    item(ItemKind::Character, 3, L"Man");
    const auto action = [](int source) {
        EventRecord e;
        e.SourceStyle = L"Character";
        e.SourceId = source;
        // Attribute 2 appears twice, so that erasing must not stop at the first hit or skip the
        // neighbour that moves into its place. Dropping attribute 2 leaves one condition out of
        // three.
        for (int id : {1, 2, 2}) {
            auto *c = new ConditionRecord;
            c->SourceAttrID = id;
            c->TargetAttrID = id;
            e.StartConditions.emplace_back(c);
            e.SuccessConditions.push_back(std::make_unique<ConditionRecord>(*c));
        }
        auto *a = new AnimationRecord;
        a->TargetStyle = L"Character";
        // The target species is held in the animation's SubParam. It is Woman for both actions, so
        // the source check and the target check give different answers for Man's action.
        a->SubParam = L"Woman";
        e.Animations.emplace_back(a);
        return e;
    };
    EventRecord woman = action(2), man = action(3);
    // Only the first row matches in full. The others each differ in one respect: pass 2 in place
    // of 1, the kind NPC or App, or a source that is a Man.
    struct Case {
        int pass;
        ItemKind kind;
        EventRecord *action;
        bool changed;
    } cases[] = {{1, ItemKind::Character, &woman, true},
                 {2, ItemKind::Character, &woman, false},
                 {1, ItemKind::NPC, &woman, false},
                 {1, ItemKind::App, &woman, false},
                 {1, ItemKind::Character, &man, false}};
    for (const Case &c : cases) {
        // The function edits the event it is given, so each case works on its own copy and starts
        // again from three conditions in both lists. This relies on copying an EventRecord also
        // copying its conditions.
        EventRecord copy = *c.action;
        EXPECT_EQ(DropSourceAttrConditions(doc, c.pass, copy, c.kind, L"Woman", 2), c.changed);
        EXPECT_EQ(std::ssize(copy.StartConditions), c.changed ? 1 : 3);
        EXPECT_EQ(std::ssize(copy.SuccessConditions), c.changed ? 1 : 3);
    }
    // The target pass looks at the Animations: Man's Action targets a Woman too.
    EXPECT_TRUE(DropTargetAttrConditions(1, man, ItemKind::Character, L"Woman", 1));
    // The call above changed man itself. Attribute 1 occurred once in the start conditions, so two
    // of the three remain. The next call finds no animation that targets a Man and reports no
    // change.
    EXPECT_EQ(std::ssize(man.StartConditions), 2);
    EXPECT_FALSE(DropTargetAttrConditions(1, man, ItemKind::Character, L"Man", 2));
}

// A quick check of the table sizes and of two rows in each table; the next test compares the full
// lists.
TEST(ActionEditingTest, CommandTablesHaveTheirRows) {
    struct Case {
        int table;
        size_t rows;
        const wchar_t *first, *tenth;
    } cases[] = {{0, 20, L"LoadItemAnimation", L"SetSoundVolume"},
                 {1, 29, L"LoadItem", L"LoadItemAnimation"},
                 {2, 29, L"LoadItem", L"LoadItemAnimation"},
                 {3, 19, L"LoadItem", L"LoadItemAnimation"},
                 {4, 2, L"ShowDialog", nullptr},
                 {5, 12, L"ShowCtrl", L"SetVariableData"}};
    for (const Case &c : cases) {
        // The size is asserted before any row is read, so a short table ends the test instead of
        // being indexed past its end.
        ASSERT_EQ(CommandTable(c.table).size(), c.rows) << c.table;
        EXPECT_EQ(CommandTable(c.table)[0], c.first);
        // The second row checked is index 9 in table 0 and index 10 in the others. Table 4 has
        // only two rows, so its null entry skips the check.
        if (c.tenth) {
            EXPECT_EQ(CommandTable(c.table)[c.table == 0 ? 9 : 10], c.tenth);
        }
    }
    EXPECT_EQ(CommandTableOf(L"Ctrl"), 5);
    EXPECT_EQ(CommandTableOf(L"App"), 0);
    EXPECT_EQ(CommandTableOf(L"NPC"), 2);
}

// Each target's command list in the order the action editor offers it.
TEST(ActionEditingTest, CommandTablesListTheirMethodsInOrder) {
    // Tables 1 and 2 are both compared with this one list. The strings must match letter for
    // letter, "OnSucess" included, because methods are recognised by their exact names.
    const std::vector<std::wstring> actor = {L"LoadItem",
                                             L"DeleteItem",
                                             L"ShowItem",
                                             L"HideItem",
                                             L"SetItemPos",
                                             L"ChangeItemPos",
                                             L"SetItemRotate",
                                             L"ChangeItemRotate",
                                             L"SetItemSize",
                                             L"ChangeItemSize",
                                             L"LoadItemAnimation",
                                             L"ActorLoad",
                                             L"ActorDelete",
                                             L"ActorTurnLeft",
                                             L"ActorTurnRight",
                                             L"ActorTurnUp",
                                             L"ActorTurnDown",
                                             L"ActorWalkForward",
                                             L"ActorWalkBack",
                                             L"ActorWalkLeft",
                                             L"ActorWalkRight",
                                             L"ActorJumpUp",
                                             L"ActorJumpDown",
                                             L"SetAttribute",
                                             L"ChangeAttribute",
                                             L"SetAttributeOnSucess",
                                             L"ChangeAttributeOnSucess",
                                             L"DoAttack",
                                             L"DoDefense"};
    // The array index is the table number, with App at 0, NPC at 2 and Ctrl at 5. Order matters as
    // well as content: a method moved within its table fails the comparison.
    const std::vector<std::wstring> tables[6] = {
        {L"LoadItemAnimation", L"LoadIMovie",       L"SetLightMapOn",     L"SetLightMapOff",
         L"ToggleLightMap",    L"LoadSpace",        L"SetAttribute",      L"ChangeAttribute",
         L"ToggleFullscreen",  L"SetSoundVolume",   L"ShowMiniMe",        L"HideMiniMe",
         L"ToggleMiniMe",      L"ToggleMyself",     L"ExitApplication",   L"ShowFrameTime",
         L"HideFrameTime",     L"SetVolumeLightOn", L"SetVolumeLightOff", L"ToggleVolumeLight"},
        actor,
        actor,
        {L"LoadItem", L"DeleteItem", L"ShowItem", L"HideItem", L"SetItemPos", L"ChangeItemPos",
         L"SetItemRotate", L"ChangeItemRotate", L"SetItemSize", L"ChangeItemSize", L"LoadItemAnimation",
         L"SetAttribute", L"ChangeAttribute", L"SetAttributeOnSucess", L"ChangeAttributeOnSucess",
         L"ActorGetItem", L"ActorReleaseItem", L"ActorWearItem", L"ActorTakeoffItem"},
        {L"ShowDialog", L"HideDialog"},
        {L"ShowCtrl", L"HideCtrl", L"EnableCtrl", L"DisableCtrl", L"EditCaption", L"SetStatus",
         L"SetImageInfo", L"AddData", L"RemoveCell", L"SetCurrentCell", L"SetVariableData", L"ResetContents"},
    };
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(CommandTable(t), tables[t]) << t;
    // Out of range gives the App list.
    EXPECT_EQ(CommandTable(6), tables[0]);
    EXPECT_EQ(CommandTable(-1), tables[0]);
}

// What the editor asks of a method: whether the host's node is its parameter, whether it takes
// "All Species", and which kind of command it is.
TEST(ActionEditingTest, MethodsSortIntoTheirKinds) {
    struct Case {
        const wchar_t *method;
        // The columns are related in these rows: node is true exactly where item or attribute is,
        // walkOrJump and turn occur only with item, and success only with attribute. ActorWearItem
        // shows that a name starting with Actor does not by itself allow all species.
        bool node, allSpecies, item, attribute, success, walkOrJump, turn;
    } cases[] = {
        {L"LoadItem", true, false, true, false, false, false, false},
        {L"ActorDelete", true, true, true, false, false, false, false},
        {L"ShowItem", true, false, true, false, false, false, false},
        {L"ChangeItemSize", true, false, true, false, false, false, false},
        {L"ActorJumpUp", true, true, true, false, false, true, false},
        {L"ActorWalkLeft", true, true, true, false, false, true, false},
        {L"ActorTurnDown", true, true, true, false, false, false, true},
        {L"SetAttribute", true, true, false, true, false, false, false},
        {L"ChangeAttributeOnSucess", true, true, false, true, true, false, false},
        {L"DoDefense", true, true, true, false, false, false, false},
        {L"ActorWearItem", true, false, true, false, false, false, false},
        {L"LoadIMovie", false, false, false, false, false, false, false},
        {L"ShowDialog", false, false, false, false, false, false, false},
        {L"SetVariableData", false, false, false, false, false, false, false},
        {L"NoSuchMethod", false, false, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        // Adds the method name to any failure below, as the seven checks look alike for each row.
        SCOPED_TRACE(c.method);
        EXPECT_EQ(IsNodeMethod(c.method), c.node);
        EXPECT_EQ(AllowsAllSpecies(c.method), c.allSpecies);
        EXPECT_EQ(IsItemCommand(c.method), c.item);
        EXPECT_EQ(IsAttributeCommand(c.method), c.attribute);
        EXPECT_EQ(IsSuccessAttributeCommand(c.method), c.success);
        EXPECT_EQ(IsWalkOrJumpCommand(c.method), c.walkOrJump);
        EXPECT_EQ(IsTurnCommand(c.method), c.turn);
    }
    // Actor events come in two spellings, EV_ACTOR_ and EVENT_ACTOR_, and both must be recognised.
    EXPECT_TRUE(IsActorEvent(L"EV_ACTOR_TOUCHCLUSTERPORTAL"));
    EXPECT_TRUE(IsActorEvent(L"EVENT_ACTOR_WEAR_ITEM"));
    EXPECT_FALSE(IsActorEvent(L"ON_KEYDOWN"));
    EXPECT_TRUE(IsGlobalEventName(L"ON_MOUSEMOVE_WHEEL_DOWN"));
    EXPECT_FALSE(IsGlobalEventName(L"EVENT_SHOW"));
    EXPECT_TRUE(IsMouseMoveEvent(L"ON_MOUSEMOVE_UP"));
    EXPECT_FALSE(IsMouseMoveEvent(L"ON_START"));
}

// Without a stored event, LoadEvent builds a working action with one animation: on Back for an App
// source, or on the source item itself when that is an actor.
TEST(ActionEditingTest, ANewEventGivesOneAnimationOnBackOrOnTheActorSource) {
    SpaceDocument doc;
    auto *hero = new ItemRecord;
    hero->Category = ItemKind::Character;
    hero->Id = 2;
    hero->Species = L"Woman";
    // A blank item goes in first so that the hero sits at index 1. A SourceIndex left at 0 would
    // then be noticed.
    doc.AddSpaceItem(ItemKind::Character, std::make_unique<ItemRecord>());
    doc.AddSpaceItem(ItemKind::Character, std::unique_ptr<ItemRecord>(hero));
    // The fields are the event id, name, source style, source id, parent id, key and Alt flag. The
    // key NONE must not reach MainParam, which is expected to be empty for this event.
    EventSource start{1, L"ON_START", L"App", 1, -1, L"NONE", L"false"};
    LoadedEvent app = LoadEvent(start, nullptr, nullptr, doc);
    ASSERT_EQ(std::ssize(app.Working->Animations), 1);
    EXPECT_EQ(app.Working->Animations[0]->TargetStyle.Word(), L"Back");
    EXPECT_EQ(app.Working->LinkEvent, 1);
    EXPECT_EQ(app.Working->MainParam, L"");
    EXPECT_EQ(app.SourceKind, ItemKind::None);
    EventSource collide{4, L"EVENT_COLLISION", L"Character", 2, -1, L"A", L"true"};
    LoadedEvent actor = LoadEvent(collide, nullptr, hero, doc);
    const AnimationRecord &first = *actor.Working->Animations[0];
    EXPECT_EQ(first.TargetStyle.Word(), L"Character");
    EXPECT_EQ(first.TargetType.Word(), L"Character");
    EXPECT_EQ(first.TargetId, 2);
    EXPECT_EQ(first.SubParam, L"Woman");
    EXPECT_EQ(first.ParamSource, L"ExplorerItem");
    EXPECT_EQ(actor.SourceKind, ItemKind::Character);
    EXPECT_EQ(actor.SourceIndex, 1);
    // A new action links to its own event id: 4 here and 1 for the App event above.
    EXPECT_EQ(actor.Working->LinkEvent, 4);
    // A key event takes its key; a document copy replaces the working Action but not its source.
    EventRecord stored;
    stored.Id = 6;
    stored.LinkEvent = 9;
    stored.StartTime = 3;
    // The planted 8 differs from the source's parent -1, so the check shows which side wins.
    // LinkEvent 9 also differs from the event id 6, which proves that it is taken from the stored
    // copy.
    stored.ParentId = 8;
    EventSource key{6, L"ON_KEYDOWN", L"App", 1, -1, L"B", L"false"};
    LoadedEvent loaded = LoadEvent(key, &stored, nullptr, doc);
    EXPECT_EQ(loaded.Working->LinkEvent, 9);
    EXPECT_FLOAT_EQ(loaded.Working->StartTime, 3);
    EXPECT_EQ(loaded.Working->ParentId, -1);
    EXPECT_EQ(loaded.Working->SourceStyle.Word(), L"App");
    EXPECT_EQ(loaded.Working->MainParam, L"B");
    EXPECT_EQ(loaded.Working->SubParam, L"false");
}

// Follows a chain from the document through removal and commit. A commit reports the actions in
// order and then one cut, whose SubId is the negative of the count plus one.
TEST(ActionEditingTest, ChainsAreBuiltRenumberedCommittedAndCut) {
    SpaceDocument doc;
    // The stored SubIds have a gap at 2, so the chain must be numbered anew as 1, 2, 3. The event
    // with Id 2 added below must stay out of it.
    for (int sub : {1, 3, 4}) {
        auto *e = new EventRecord;
        e->Id = 5;
        e->SubId = sub;
        doc.EventList.emplace_back(e);
    }
    auto *other = new EventRecord;
    other->Id = 2;
    doc.EventList.emplace_back(other);
    EventRecord working;
    working.Id = 5;
    std::vector<std::unique_ptr<EventRecord>> chain;
    BuildActionChain(chain, doc.EventList, working);
    ASSERT_EQ(std::ssize(chain), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(chain[i]->SubId, i + 1);
    // Remove the second and commit: SubIds 1 and 2, then the cut -3.
    int current = 1;
    // current is passed by reference. Removing index 1 of three leaves current at 1, which is now
    // the former third action.
    ASSERT_TRUE(RemoveChainAction(chain, current));
    EXPECT_EQ(current, 1);
    std::vector<int> written;
    // The callback receives the records to write and here only notes their SubIds. The working
    // action passed is the chain's own current record, so committing must cope with both being the
    // same object.
    CommitChain(chain, *chain[current], current, [&](const EventRecord &e) { written.push_back(e.SubId); });
    EXPECT_EQ(written, (std::vector<int>{1, 2, -3}));
    // Removing the last keeps the index on the new last; one Action cannot be removed.
    ASSERT_TRUE(RemoveChainAction(chain, current));
    EXPECT_EQ(current, 0);
    EXPECT_FALSE(RemoveChainAction(chain, current));
    written.clear();
    CommitChain(chain, *chain[0], 0, [&](const EventRecord &e) { written.push_back(e.SubId); });
    EXPECT_EQ(written, (std::vector<int>{1, -2}));
    written.clear();
    // An index of -1 means that there is no current action, and nothing is written, not even a
    // cut.
    CommitChain(chain, working, -1, [&](const EventRecord &e) { written.push_back(e.SubId); });
    EXPECT_TRUE(written.empty());
    // A new chain is the working Action alone.
    EventRecord fresh;
    fresh.Id = 12;
    // The chain still holds an action with Id 5 from before. Building must clear it, and because
    // no stored event has Id 12 the result is a single action.
    BuildActionChain(chain, doc.EventList, fresh);
    ASSERT_EQ(std::ssize(chain), 1);
    EXPECT_EQ(chain[0]->Id, 12);
}

// A new action inherits the time and link of the working one but not its radius of 40, which goes
// back to -1. With 3 actions in the chain it receives SubId 4.
TEST(ActionEditingTest, AddedActionsAndTheLoadSpaceRule) {
    EventRecord working;
    working.Id = 3;
    working.Flag = L"EVENT_COLLISION";
    working.SourceStyle = L"NPC";
    working.StartTime = 2;
    working.LinkEvent = 8;
    working.Radius = 40;
    ItemRecord source;
    source.Species = L"Guard";
    auto added = NewChainAction(working, 3, true, L"NPC", &source);
    EXPECT_EQ(added->SubId, 4);
    EXPECT_FLOAT_EQ(added->Radius, -1.0f);
    EXPECT_FLOAT_EQ(added->StartTime, 2);
    EXPECT_EQ(added->LinkEvent, 8);
    ASSERT_EQ(std::ssize(added->Animations), 1);
    EXPECT_EQ(added->Animations[0]->TargetStyle.Word(), L"NPC");
    EXPECT_EQ(added->Animations[0]->SubParam, L"Guard");
    EXPECT_EQ(added->Animations[0]->ParamSource, L"ExplorerItem");
    // With the flag false the same actor source is ignored and the animation starts on Back.
    EXPECT_EQ(NewChainAction(working, 0, false, L"NPC", &source)->Animations[0]->TargetStyle.Word(), L"Back");

    std::vector<std::unique_ptr<EventRecord>> chain;
    chain.push_back(std::make_unique<EventRecord>());
    chain.push_back(std::make_unique<EventRecord>());
    // working has no animations and stands in for index 0, so only index 1 of the chain counts.
    // Adding LoadSpace there turns the answer to true; with 1 as the current index that record is
    // passed over.
    EXPECT_FALSE(ChainHasLoadSpace(chain, 0, working));
    AddAnimation(*chain[1], L"LoadSpace", L"App");
    EXPECT_TRUE(ChainHasLoadSpace(chain, 0, working));
    // The working copy stands for the current Action.
    EXPECT_FALSE(ChainHasLoadSpace(chain, 1, working));
}

// The line has the form [style] name (flag), with the key added for key events. An unknown or
// absent name leaves two spaces, as the App rows and the last row show.
TEST(ActionEditingTest, NextActionLinesNameTheSource) {
    SpaceDocument doc;
    auto *dialog = new ItemRecord;
    dialog->Category = ItemKind::Dialog;
    dialog->Id = 2;
    // A control is found through its dialog: the event's ParentId selects the dialog and SourceId
    // the control in it. Source 7 with parent 2 gives OK, while parent 5 matches no dialog and the
    // name stays empty.
    auto *ok = new CtrlRecord;
    ok->Id = 7;
    ok->Alias = L"OK";
    dialog->Ctrls.emplace_back(ok);
    doc.AddSpaceItem(ItemKind::Dialog, std::unique_ptr<ItemRecord>(dialog));
    auto *npc = new ItemRecord;
    npc->Id = 3;
    npc->Alias = L"Guard";
    doc.AddSpaceItem(ItemKind::NPC, std::unique_ptr<ItemRecord>(npc));
    struct Case {
        const wchar_t *style, *flag, *key, *alt;
        int source, parent;
        const wchar_t *line;
    } cases[] = {
        {L"App", L"ON_KEYDOWN", L"A", L"true", 1, -1, L"[App]  (ON_KEYDOWN : Alt+A)"},
        {L"App", L"ON_KEYDOWN", L"VK_F2", L"false", 1, -1, L"[App]  (ON_KEYDOWN : VK_F2)"},
        {L"NPC", L"EVENT_COLLISION", L"", L"", 3, -1, L"[NPC] Guard (EVENT_COLLISION)"},
        {L"Ctrl", L"EVENT_BUTTON_CLICKED", L"", L"", 7, 2, L"[Ctrl] OK (EVENT_BUTTON_CLICKED)"},
        {L"Ctrl", L"EVENT_BUTTON_CLICKED", L"", L"", 7, 5, L"[Ctrl]  (EVENT_BUTTON_CLICKED)"},
    };
    for (const Case &c : cases) {
        EventRecord e;
        e.SourceStyle = c.style;
        e.Flag = c.flag;
        e.MainParam = c.key;
        e.SubParam = c.alt;
        e.SourceId = c.source;
        e.ParentId = c.parent;
        EXPECT_EQ(NextActionLine(e, doc), c.line);
    }
}

TEST(ActionEditingTest, VariableAndEventIdsFollowTheLast) {
    std::vector<std::unique_ptr<VariableRecord>> vars;
    EXPECT_EQ(NextVariableId(vars), 1);
    for (int i = 0; i < 3; ++i) {
        auto *v = new VariableRecord;
        v->Id = NextVariableId(vars);
        vars.emplace_back(v);
    }
    vars.erase(vars.begin() + 1);
    // The remaining ids are 1 and 3, so the next is 4. Counting the two records would give 3,
    // which is still in use.
    EXPECT_EQ(NextVariableId(vars), 4);
    std::vector<std::unique_ptr<EventRecord>> events;
    EXPECT_EQ(NextEventId(events), 1);
    for (int id : {3, 9, 4}) {
        auto *e = new EventRecord;
        e->Id = id;
        events.emplace_back(e);
    }
    // For events the highest id decides: 9 gives 10, although the last record in the list has Id
    // 4.
    EXPECT_EQ(NextEventId(events), 10);
}

// A chain is looked up by event name and source. Key events must also agree in key and Alt flag,
// and for characters another source of the same species counts as a match.
TEST(ActionEditingTest, TheEventPanelFindsTheChainOfTheSource) {
    SpaceDocument doc;
    const auto item = [&doc](ItemKind category, int id, const wchar_t *species) {
        auto *i = new ItemRecord;
        i->Category = category;
        i->Id = id;
        i->Species = species;
        doc.AddSpaceItem(category, std::unique_ptr<ItemRecord>(i));
    };
    item(ItemKind::Character, 2, L"Woman");
    item(ItemKind::Character, 3, L"Woman");
    item(ItemKind::Character, 4, L"Man");
    const auto event = [&doc](int id, const wchar_t *style, int source, const wchar_t *flag,
                              const wchar_t *key, const wchar_t *alt) {
        auto *e = new EventRecord;
        e->Id = id;
        e->SourceStyle = style;
        e->SourceId = source;
        e->Flag = flag;
        e->MainParam = key;
        e->SubParam = alt;
        doc.EventList.emplace_back(e);
    };
    event(1, L"App", 1, L"ON_KEYDOWN", L"A", L"false");
    event(2, L"App", 1, L"ON_KEYDOWN", L"A", L"true");
    event(3, L"Character", 2, L"EVENT_COLLISION", L"", L"");
    // No item has Id 9, so this event's source has no species to compare. It must not be taken for
    // the chain of the Man in the fifth row.
    event(4, L"Character", 9, L"EVENT_COLLISION", L"", L"");
    event(5, L"Character", 4, L"EVENT_LBUTTONDOWN", L"", L"");
    // The last row asks for Man with source 2, which is a Woman, and finds event 5 through its
    // source 4: the species argument decides, not the species of the source item.
    struct Case {
        const wchar_t *name, *style;
        int source;
        const wchar_t *key, *alt, *species;
        int id, index;
    } cases[] = {
        {L"ON_KEYDOWN", L"App", 1, L"A", L"true", L"", 2, 0},
        {L"ON_KEYDOWN", L"App", 1, L"A", L"false", L"", 1, 0},
        {L"ON_KEYDOWN", L"App", 1, L"B", L"false", L"", -1, -1},
        // Another Woman finds the species' chain.
        {L"EVENT_COLLISION", L"Character", 3, L"", L"", L"Woman", 3, 0},
        {L"EVENT_COLLISION", L"Character", 4, L"", L"", L"Man", -1, -1},
        {L"EVENT_LBUTTONDOWN", L"Character", 2, L"", L"", L"Man", 5, 0},
    };
    for (const Case &c : cases) {
        // The event id is 0 in every row, so the search cannot depend on it.
        EventSource source{0, c.name, c.style, c.source, -1, c.key, c.alt};
        // Starts at 0 so that the expected -1 after a miss must have been written by the search.
        // Event 2 is second in the list and still gives 0, so the index is not a position in
        // EventList.
        int index = 0;
        const EventRecord *found = FindActionChain(doc, c.name, source, c.species, index);
        // A miss returns null, which is turned into -1 so that both outcomes compare as one
        // number.
        EXPECT_EQ(found ? found->Id : -1, c.id) << c.name << " " << c.species;
        EXPECT_EQ(index, c.index);
    }
}

// The result combines bits: 1 for the position edits, 2 for size and 4 for rotation. Walking and
// SetItemPos give 1, turning gives 4, and loading gives all three, 1 + 2 + 4 = 7. ShowItem and the
// attribute methods enable none, whereas ShowDialog gives 7 although it is not a node method.
TEST(ActionEditingTest, TargetSelectionEnablesTheEditsOfTheMethod) {
    struct Case {
        const wchar_t *method;
        int edits;
    } cases[] = {{L"LoadItem", 7},     {L"ActorLoad", 7},        {L"ActorWalkBack", 1}, {L"SetItemPos", 1},
                 {L"ActorTurnUp", 4},  {L"ChangeItemRotate", 4}, {L"SetItemSize", 2},   {L"ShowItem", 0},
                 {L"SetAttribute", 0}, {L"ActorTakeoffItem", 0}, {L"ShowDialog", 7}};
    for (const Case &c : cases)
        EXPECT_EQ(NodeSelectEdits(c.method), c.edits) << c.method;
}
