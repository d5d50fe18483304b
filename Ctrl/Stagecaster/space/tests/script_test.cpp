// The space script through the space's own entry points: reading sections, key rules, and the
// writer's exact text.
#include "EventHost.h"
#include "space/CSS_BackItem.h"
#include "space/CSS_CharacterItem.h"
#include "space/CSS_Space.h"
#include "space/SpaceVariable.h"
#include "space/SpeciesInfo.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ScriptFixture : ::testing::Test {
    CSS_Space space{nullptr, nullptr};
    std::wstring Apply(const std::wstring &text) {
        short load = -1;
        std::wstring message = CSS_Space::ApplySpaceXml(&load, &space, text);
        EXPECT_TRUE(load == 0 || load == 1);
        return message;
    }
    std::wstring Script() {
        std::wstring out;
        CSS_Space::BuildSpaceScript(&space, out);
        return out;
    }
    std::vector<int> VariableIds() {
        std::vector<int> ids;
        for (INT_PTR i = 0; i < space.Variables.GetSize(); ++i)
            ids.push_back(static_cast<SpaceVariable *>(space.Variables[i])->Id);
        return ids;
    }
};

const wchar_t kBackOnly[] =
    L"<SpaceInfo><Resource StyleAlias='Sample' RenderMethod='cartoon' ShadowMethod='general' "
    L"SpaceWidth='640' "
    L"SpaceHeight='480'><FullScreen XSize='800' YSize='600' ColorBit='16'/><Back Id='1' MapType='BSP_VER3' "
    L"Species='' Alias='Stage' FileUrl='maps\\a.bsp' XPosition='1' YPosition='2' ZPosition='3' XRotate='0' "
    L"YRotate='90' ZRotate='0' Show='true'/></Resource></SpaceInfo>";

const wchar_t kBackOnlyWritten[] =
    L"<SpaceInfo>\r\n"
    L"<Resource StyleAlias='Sample' RenderMethod='cartoon' ShadowMethod='general' SpaceWidth='640' "
    L"SpaceHeight='480'>\r\n"
    L"<FullScreen XSize='800' YSize='600' ColorBit='16'>\r\n</FullScreen>\r\n"
    L"<Back MapType='BSP_VER3' Id='1' Species='' Alias='Stage' FileUrl='maps\\a.bsp' XPosition='1.000000' "
    L"YPosition='2.000000' ZPosition='3.000000' XRotate='0.000000' YRotate='90.000000' ZRotate='0.000000' "
    L"Show='true'>\r\n</Back>\r\n"
    L"<CharacterCluster>\r\n</CharacterCluster>\r\n"
    L"<NpcCluster>\r\n</NpcCluster>\r\n"
    L"<ObjectCluster>\r\n</ObjectCluster>\r\n"
    L"</Resource>\r\n"
    L"<ResourceEvent>\r\n"
    L"<Event Id='1' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START' "
    L"ParamType='APP_VARIABLE'>\r\n<Animation Method='LoadItem' TargetStyle='Back' TargetId='1' "
    L"ParentId='-1' "
    L"Alias='' AnimationId='-1' MainParam='' SubParam=''>\r\n</Animation>\r\n</Event>\r\n"
    L"</ResourceEvent>\r\n"
    L"<MiniMeInfo Show='true' XPosition='0.000000' YPosition='0.000000' ZPosition='-101.500000' "
    L"XSize='1.000000' YSize='1.000000' ZSize='1.000000'></MiniMeInfo>"
    L"<VariableCluster>\r\n"
    L"<Variable Id='-1' Alias='' SourceId='-1' ParentId='-1' TargetType='' Species='' AniUrl=''></Variable>"
    L"</VariableCluster>"
    L"</SpaceInfo>\r\n";

} // namespace

TEST_F(ScriptFixture, BackOnlySpaceIsWrittenExactly) {
    EXPECT_EQ(Apply(kBackOnly), L"SUCCESS!");
    EXPECT_EQ(Script(), kBackOnlyWritten);
}

TEST_F(ScriptFixture, SpaceWithoutBackWritesNothing) {
    Apply(L"<SpaceInfo><Resource><CharacterCluster><Character "
          L"Id='2'/></CharacterCluster></Resource></SpaceInfo>");
    EXPECT_EQ(space.CharacterItems.GetSize(), 1);
    EXPECT_EQ(Script(), L"");
}

TEST_F(ScriptFixture, RenderAndShadowMethodsAreNormalised) {
    struct Case {
        const wchar_t *attr;
        int render;
    } cases[] = {{L"RenderMethod='CARTOON'", 1},
                 {L"RenderMethod='comic'", 1},
                 {L"RenderMethod=''", -1},
                 {L"RenderMethod='Pencil'", 2},
                 {L"", 2},
                 {L"RenderMethod='character'", 0}};
    for (const Case &c : cases) {
        Apply(std::wstring(L"<SpaceInfo><Resource ") + c.attr + L"></Resource></SpaceInfo>");
        EXPECT_EQ(space.Render.RenderMethod, c.render) << c.attr;
    }
    Apply(L"<SpaceInfo><Resource ShadowMethod='MIRROR' CheckViewState='TRUE'/></SpaceInfo>");
    EXPECT_EQ(space.Render.ShadowMethod, 1);
    EXPECT_TRUE(space.ChecksViewState()); // only "true" and "false" count
    Apply(L"<SpaceInfo><Resource CheckViewState='false'/></SpaceInfo>");
    EXPECT_FALSE(space.ChecksViewState());
}

TEST_F(ScriptFixture, ItemKeysUpdateOrAppendAndAbsentAttributesLeaveFields) {
    space.Render.SpaceScrollZ = 4;
    Apply(L"<SpaceInfo><Resource><CharacterCluster><Character Id='7' OrgXPosition='100' OrgYPosition='50' "
          L"OrgZPosition='10' Alias='a'/></CharacterCluster></Resource></SpaceInfo>");
    ASSERT_EQ(space.CharacterItems.GetSize(), 1);
    auto *c = static_cast<CSS_CharacterItem *>(space.CharacterItems[0]);
    EXPECT_FLOAT_EQ(c->OrgXPosition, 100.0f);
    EXPECT_FLOAT_EQ(c->OrgZPosition, 10.0f);
    EXPECT_FLOAT_EQ(c->ZPosition, 6.0f);
    EXPECT_FLOAT_EQ(c->XPosition, 0.0f);
    EXPECT_EQ(c->KindCode, 1);
    Apply(L"<SpaceInfo><Character Id='7' XSize='abc' Show='yes'/></SpaceInfo>");
    EXPECT_EQ(space.CharacterItems.GetSize(), 1);
    EXPECT_EQ(c->Alias, L"a");       // absent: unchanged
    EXPECT_FLOAT_EQ(c->XSize, 0.0f); // not a number: 0
    EXPECT_EQ(c->Show, 0);           // only "true" shows
    EXPECT_EQ(c->PositionSet, 1);
    Apply(L"<SpaceInfo><Character Alias='no id'/></SpaceInfo>");
    EXPECT_EQ(space.CharacterItems.GetSize(), 1);
}

TEST_F(ScriptFixture, SpeciesAttributesAreAppliedAndTruncatedByNegativeIds) {
    Apply(
        L"<SpaceInfo><CharacterCluster><CharacterSpecies Alias='A' SensorRadius='2.5'>"
        L"<AliasTagInfo FontName='Sans' FontSize='12' FontBold='true' Align='1'/>"
        L"<Attr Id='1' Alias='hp' InitValue='10'/><Attr Id='2' Alias='mp' InitValue='5'/>"
        L"<Attr Id='3' Alias='xp'/></CharacterSpecies>"
        L"<Character Id='1' Species='A'><Attr Id='9' Value='4'/></Character></CharacterCluster></SpaceInfo>");
    CPtrArray *list = space.SpeciesList(0);
    ASSERT_EQ(list->GetSize(), 1);
    auto *species = static_cast<SpeciesInfo *>(list->GetAt(0));
    EXPECT_FLOAT_EQ(species->SensorRadius, 2.5f);
    EXPECT_EQ(species->Attributes.GetSize(), 3);
    auto *c = static_cast<CSS_CharacterItem *>(space.CharacterItems[0]);
    // The species' attribute list replaces the item's own values.
    ASSERT_EQ(c->Attributes.GetSize(), 3);
    EXPECT_EQ(c->FindAttribute(1)->Value, 10);
    EXPECT_EQ(c->FindAttribute(9), nullptr);
    EXPECT_EQ(c->NameTag.FontName, L"Sans");
    EXPECT_EQ(c->NameTag.FontBold, 1);

    Apply(L"<SpaceInfo><CharacterSpecies Alias='A'><Attr Id='-2'/><Attr Id='7' Alias='late'/>"
          L"</CharacterSpecies></SpaceInfo>");
    EXPECT_EQ(species->Attributes.GetSize(), 1);
    EXPECT_EQ(species->FindAttr(7), nullptr); // children after the negative one are not read
}

TEST_F(ScriptFixture, VariableKeysAndTheClosingVariable) {
    Apply(L"<SpaceInfo><VariableCluster><Variable Id='1' Alias='a'/><Variable Id='2'/><Variable Id='3'/>"
          L"<Variable Id='4'/><Variable Id='7' TargetType='t'/><Variable Id='0'/><Variable Alias='x'/>"
          L"</VariableCluster></SpaceInfo>");
    EXPECT_EQ(VariableIds(), (std::vector<int>{1, 2, 3, 4, 7}));
    Apply(L"<SpaceInfo><VariableCluster><Variable Id='2' Alias='hp'/></VariableCluster></SpaceInfo>");
    auto *v2 = space.FindVariable(2);
    EXPECT_EQ(v2->Alias, L"hp");
    EXPECT_EQ(v2->SourceId, 0);
    EXPECT_EQ(v2->TargetType.Word(), L"");
    Apply(L"<SpaceInfo><VariableCluster><Variable Id='-3'/><Variable Id='9'/></VariableCluster></SpaceInfo>");
    EXPECT_EQ(VariableIds(), (std::vector<int>{1, 2}));
    space.Play.ReplacedByAction();
    Apply(L"<SpaceInfo><Variable Id='-1'/></SpaceInfo>");
    EXPECT_EQ(VariableIds(), (std::vector<int>{1, 2}));
    Apply(L"<SpaceInfo><Variable Id='-2'/></SpaceInfo>");
    EXPECT_EQ(VariableIds(), (std::vector<int>{1}));
}

TEST_F(ScriptFixture, ClosingVariableLiesAboveTheLargestIdSoReadingBackKeepsEveryVariable) {
    Apply(kBackOnly);
    Apply(L"<SpaceInfo><VariableCluster><Variable Id='5' Alias='five'/><Variable Id='2' Alias='two'/>"
          L"</VariableCluster></SpaceInfo>");
    const std::wstring script = Script();
    EXPECT_NE(script.find(L"<Variable Id='-6' Alias=''"), std::wstring::npos);
    Apply(script);
    EXPECT_EQ(VariableIds(), (std::vector<int>{5, 2}));
}

TEST_F(ScriptFixture, AVariableOfTheLargestIdSurvivesReadingBack) {
    Apply(kBackOnly);
    // A huge Id saturates to the largest integer; the closing Id then lies beyond it.
    Apply(L"<SpaceInfo><VariableCluster><Variable Id='99999999999' Alias='big'/><Variable Id='4'/>"
          L"</VariableCluster></SpaceInfo>");
    EXPECT_EQ(VariableIds(), (std::vector<int>{2147483647, 4}));
    const std::wstring script = Script();
    EXPECT_NE(script.find(L"<Variable Id='-2147483648' Alias=''"), std::wstring::npos);
    Apply(script);
    EXPECT_EQ(VariableIds(), (std::vector<int>{2147483647, 4}));
    // The start-up definitions read back are dropped by the first tick.
    space.EventManager.Hold = false;
    space.EventManager.EventTick(0.1f);
    EXPECT_EQ(Script(), script);
}

TEST_F(ScriptFixture, MiniMeReadsOnlyWhatIsGiven) {
    Apply(L"<SpaceInfo><MiniMeInfo Show='' XPosition='3' ZPosition='5'/></SpaceInfo>");
    EXPECT_TRUE(space.MiniViewShown());
    EXPECT_FLOAT_EQ(space.MiniMePosition().x, 3.0f);
    EXPECT_FLOAT_EQ(space.MiniMePosition().z, -101.5f);
    Apply(L"<SpaceInfo><MiniMeInfo Show='false'/></SpaceInfo>");
    EXPECT_FALSE(space.MiniViewShown());
}

TEST_F(ScriptFixture, RoundTripWithEveryRecordKindAndEscapedNames) {
    Apply(kBackOnly);
    Apply(
        LR"(<SpaceInfo><Resource><AppCluster Alias='Stagecaster App'><Attr Id='1' Alias='score' InitValue='0' MinValue='0' MaxValue='99'/></AppCluster>
<CharacterCluster><CharacterSpecies Alias='Hero' SensorRadius='3'><AliasTagInfo FontName='Sans' FontSize='9' FontBold='false' Show='true' Align='2' FontColor='255' YPosition='-5' XPosition='-10' YSize='10' XSize='90'/><Attr Id='1' Alias='a &amp; &lt;b&gt; &apos;c&apos; &quot;d&quot;' InitValue='3' MinValue='0' MaxValue='9'/></CharacterSpecies>
<Character Id='1' Species='Hero' Alias='Tom &amp; &apos;Jerry&apos; &lt;x&gt; &quot;y&quot;' FileUrl='hero.cha' OrgXPosition='10' OrgYPosition='20' OrgZPosition='30' XSize='50' YRotate='45' Show='true'/></CharacterCluster>
<NpcCluster><NpcSpecies Alias='Guard'/><NPC Id='4' Species='Guard' Alias='g' SpaceItem='false'/></NpcCluster>
<ObjectCluster><ObjectSpecies Alias='Sword'><Attr Id='2' Alias='dmg' InitValue='7' MinValue='1' MaxValue='20'/></ObjectSpecies>
<ObjectFunctionAttr Species='Sword' Type='0' GunShot='1.5' MultiPlayer='true'><ParentAttr Type='1' Species='Hero' AttrID='1'/></ObjectFunctionAttr>
<Object Id='9' Species='Sword' Alias='blade' Show='false'/></ObjectCluster></Resource>
<VariableCluster><Variable Id='3' Alias='v' SourceId='1' ParentId='2' TargetType='t' Species='s' AniUrl='u'/></VariableCluster></SpaceInfo>)");
    const std::wstring first = Script();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.find(L"Alias='Tom &amp; &apos;Jerry&apos; &lt;x&gt; &quot;y&quot;'"), std::wstring::npos);

    space.ClearSpace(true);
    EXPECT_EQ(space.CharacterItems.GetSize(), 0);
    std::wstring message = Apply(first);
    EXPECT_EQ(message, L"SUCCESS!");
    auto *c = static_cast<CSS_CharacterItem *>(space.CharacterItems[0]);
    EXPECT_EQ(c->Alias, L"Tom & 'Jerry' <x> \"y\"");
    // The generated start-up definitions read back are one-shot: the first tick after the
    // start-up (which ends the hold that clearing set) drops them.
    space.EventManager.Hold = false;
    space.EventManager.EventTick(0.1f);
    EXPECT_EQ(Script(), first);
}

// Values the script writes raw (species aliases, font names, parent species, variable texts)
// are escaped only when they hold what would break the document; the rest stay raw.
TEST_F(ScriptFixture, RawValuesThatWouldBreakTheScriptAreEscapedAndReadBack) {
    Apply(kBackOnly);
    Apply(
        LR"(<SpaceInfo><Resource><AppCluster Alias='Stagecaster App'><Attr Id='1' Alias='it&apos;s' InitValue='0' MinValue='0' MaxValue='9'/></AppCluster>
<CharacterCluster><CharacterSpecies Alias='Bob&apos;s &lt;kin&gt; &amp; co' SensorRadius='3'><AliasTagInfo FontName='A&amp;B' FontSize='9'/></CharacterSpecies>
<Character Id='1' Species='Bob&apos;s &lt;kin&gt; &amp; co' Alias='b'/></CharacterCluster>
<ObjectCluster><ObjectSpecies Alias='a&gt;b &quot;q&quot;'/>
<ObjectFunctionAttr Species='a&gt;b &quot;q&quot;' Type='0'><ParentAttr Type='1' Species='Bob&apos;s &lt;kin&gt; &amp; co' AttrID='1'/></ObjectFunctionAttr></ObjectCluster></Resource>
<VariableCluster><Variable Id='3' Alias='x&lt;y' TargetType='t' Species='s&apos;' AniUrl='a&amp;b.ani'/></VariableCluster></SpaceInfo>)");
    const std::wstring first = Script();
    EXPECT_NE(first.find(L"<CharacterSpecies Alias='Bob&apos;s &lt;kin&gt; &amp; co'"), std::wstring::npos);
    EXPECT_NE(first.find(L"FontName='A&amp;B'"), std::wstring::npos);
    EXPECT_NE(first.find(L"Alias='it&apos;s'"), std::wstring::npos);
    EXPECT_NE(first.find(L"<ParentAttr Type='1' Species='Bob&apos;s &lt;kin&gt; &amp; co'"),
              std::wstring::npos);
    EXPECT_NE(first.find(L"<Variable Id='3' Alias='x&lt;y'"), std::wstring::npos);
    EXPECT_NE(first.find(L"Species='s&apos;' AniUrl='a&amp;b.ani'"), std::wstring::npos);
    // '>' and '"' keep a single-quoted attribute readable: written raw as before.
    EXPECT_NE(first.find(L"<ObjectSpecies Alias='a>b \"q\"'"), std::wstring::npos);

    space.ClearSpace(true);
    EXPECT_EQ(Apply(first), L"SUCCESS!");
    ASSERT_EQ(space.SpeciesList(0)->GetSize(), 1);
    auto *species = static_cast<SpeciesInfo *>(space.SpeciesList(0)->GetAt(0));
    EXPECT_EQ(species->Alias, L"Bob's <kin> & co");
    EXPECT_EQ(species->FontName, L"A&B");
    auto *v = space.FindVariable(3);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Alias, L"x<y");
    EXPECT_EQ(v->AniUrl, L"a&b.ani");
    space.EventManager.Hold = false;
    space.EventManager.EventTick(0.1f);
    EXPECT_EQ(Script(), first);
}

TEST_F(ScriptFixture, ASavedScriptReadBackAndSavedBeforeItsStartUpRanIsTheSameText) {
    Apply(kBackOnly);
    // Items, a definition of the space's own that loads an item, and one of the generated shape
    // for an item the space does not hold.
    Apply(
        L"<SpaceInfo><Resource><CharacterCluster><Character Id='1' Alias='a'/><Character Id='2' Alias='b'/>"
        L"</CharacterCluster><ObjectCluster><Object Id='5' Alias='o'/></ObjectCluster></Resource>"
        L"<ResourceEvent><Event Id='7' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' "
        L"Flag='ON_START'><Animation AnimationId='1' TargetStyle='Character' TargetId='1' Method='LoadItem'/>"
        L"</Event><Event Id='3' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'>"
        L"<Animation Method='LoadItem' TargetStyle='Character' TargetId='3' ParentId='-1' AnimationId='-1'/>"
        L"</Event></ResourceEvent></SpaceInfo>");
    const std::wstring first = Script();
    // One generated definition per item, above the largest Id: Back, the two Characters, the Object.
    for (const wchar_t *generated :
         {L"<Event Id='8' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START' "
          L"ParamType='APP_VARIABLE'>\r\n<Animation Method='LoadItem' TargetStyle='Back' TargetId='1' ",
          L"<Event Id='11' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START' "
          L"ParamType='APP_VARIABLE'>\r\n<Animation Method='LoadItem' TargetStyle='Object' TargetId='5' "})
        EXPECT_NE(first.find(generated), std::wstring::npos) << generated;
    EXPECT_EQ(first.find(L"<Event Id='12' "), std::wstring::npos);

    // Read into a fresh space and saved before any tick (the start-up definitions are still
    // held), twice over: the same text each time, the two definitions of the space's own kept.
    std::wstring text = first;
    for (int round = 0; round < 2; ++round) {
        CSS_Space fresh(nullptr, nullptr);
        EXPECT_EQ(CSS_Space::ApplySpaceXml(nullptr, &fresh, text), L"SUCCESS!");
        EXPECT_EQ(fresh.Events.GetSize(), 6); // read back: the two own and four start-up definitions
        std::wstring again;
        CSS_Space::BuildSpaceScript(&fresh, again);
        EXPECT_EQ(again, first) << "round " << round;
        text = again;
    }

    // A script saved with its start-up definitions twice, the second time under fresh Ids (as
    // the space wrote it before), comes back with them once.
    const size_t from = first.find(L"<Event Id='8' ");
    const size_t to = first.find(L"<Event Id='7' ");
    ASSERT_TRUE(from != std::wstring::npos && to != std::wstring::npos && from < to);
    std::wstring copy = first.substr(from, to - from);
    for (int id = 8; id <= 11; ++id) {
        const std::wstring was = L"<Event Id='" + std::to_wstring(id) + L"' ";
        copy.replace(copy.find(was), was.size(), L"<Event Id='" + std::to_wstring(id + 4) + L"' ");
    }
    std::wstring grown = first;
    grown.insert(to, copy);
    CSS_Space fresh(nullptr, nullptr);
    EXPECT_EQ(CSS_Space::ApplySpaceXml(nullptr, &fresh, grown), L"SUCCESS!");
    std::wstring healed;
    CSS_Space::BuildSpaceScript(&fresh, healed);
    EXPECT_EQ(healed, first);
}

TEST_F(ScriptFixture, BadScriptsLeaveTheSpaceConsistent) {
    // Each text applied to a back-only space: the message it gives, and the one change it makes
    // to the written script (the text `from` becomes `to`; none when `from` is empty).
    const struct {
        const wchar_t *text, *message, *from, *to;
    } cases[] = {
        // Not well-formed: refused, nothing read.
        {L"<SpaceInfo><Resource>", L"[Lines:1, Cols:21]  Start-end tags mismatch", L"", L""},
        // An unknown element and an item without Id are skipped.
        {L"<SpaceInfo><Unknown Id='1'/><Character/></SpaceInfo>", L"SUCCESS!", L"", L""},
        // A huge Id saturates to the largest integer and adds one variable.
        {L"<SpaceInfo><Variable Id='99999999999999999999'/></SpaceInfo>", L"SUCCESS!",
         L"<Variable Id='-1' Alias=''",
         L"<Variable Id='2147483647' Alias='' SourceId='0' ParentId='0' TargetType='' Species='' "
         L"AniUrl=''></Variable><Variable Id='-2147483648' Alias=''"},
        // The smallest integer as an attribute Id is a deletion mark past every definition: the
        // species is added without attributes.
        {L"<SpaceInfo><CharacterSpecies Alias='S'><Attr Id='-2147483648'/></CharacterSpecies></SpaceInfo>",
         L"SUCCESS!", L"<CharacterCluster>\r\n",
         L"<CharacterCluster>\r\n<CharacterSpecies Alias='S' SensorRadius='0.000000'>\r\n<AliasTagInfo "
         L"FontName='Arial' FontSize='8' "
         L"FontBold='false' Show='true' Align='0' FontColor='0' YPosition='0' XPosition='0' YSize='20' "
         L"XSize='150'></AliasTagInfo></CharacterSpecies>\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        space.ClearSpace(true);
        ASSERT_EQ(Apply(kBackOnly), L"SUCCESS!");
        const std::wstring before = Script();
        EXPECT_EQ(Apply(c.text), c.message);
        std::wstring expected = before;
        if (*c.from) {
            const size_t at = expected.find(c.from);
            ASSERT_NE(at, std::wstring::npos);
            expected.replace(at, std::wcslen(c.from), c.to);
        }
        EXPECT_EQ(Script(), expected);
        EXPECT_LE(space.Variables.GetSize(), 1);
        EXPECT_EQ(space.BackItems.GetSize(), 1);
        EXPECT_EQ(space.CharacterItems.GetSize(), 0);
    }
}

// Records whose keys come in any order within one script: each key's first record is updated and
// new keys are appended in document order, whether the keys ascend or not.
TEST_F(ScriptFixture, KeysInAnyOrderUpdateTheFirstRecordOfTheirKey) {
    struct Case {
        const char *name;
        std::vector<int> ids;      // Character and Variable Ids, in document order
        std::vector<int> expected; // the records' Ids afterwards, in array order
    };
    const Case cases[] = {
        {"ascending", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"descending", {4, 3, 2, 1}, {4, 3, 2, 1}},
        {"repeats", {5, 2, 5, 9, 2, 1, 9}, {5, 2, 9, 1}},
        {"ascending then lower", {10, 20, 30, 15, 20, 5, 30}, {10, 20, 30, 15, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        space.ClearSpace(true);
        std::wstring items, variables;
        for (size_t n = 0; n < c.ids.size(); ++n) {
            const std::wstring id = std::to_wstring(c.ids[n]), step = std::to_wstring(n);
            items += L"<Character Id='" + id + L"' Alias='a" + step + L"' FileUrl='f" + id + L"'/>";
            variables += L"<Variable Id='" + id + L"' Alias='a" + step + L"' SourceId='" + step + L"'/>";
        }
        Apply(L"<SpaceInfo><CharacterCluster>" + items + L"</CharacterCluster><VariableCluster>" + variables +
              L"</VariableCluster></SpaceInfo>");
        std::vector<int> itemIds;
        for (INT_PTR i = 0; i < space.CharacterItems.GetSize(); ++i)
            itemIds.push_back(static_cast<CSS_CharacterItem *>(space.CharacterItems[i])->Id);
        EXPECT_EQ(itemIds, c.expected);
        EXPECT_EQ(VariableIds(), c.expected);
        // Each record holds what the last element of its key gave.
        for (int id : c.expected) {
            size_t last = 0;
            for (size_t n = 0; n < c.ids.size(); ++n)
                if (c.ids[n] == id)
                    last = n;
            const std::wstring alias = L"a" + std::to_wstring(last);
            EXPECT_EQ(space.FindVariable(id)->Alias, alias) << id;
            EXPECT_EQ(space.FindVariable(id)->SourceId, static_cast<int>(last)) << id;
            EXPECT_EQ(space.FindItem(ItemKind::Character, id)->Alias, alias) << id;
        }
    }
    // A second script of the same keys in another order updates the records in place.
    space.ClearSpace(true);
    Apply(L"<SpaceInfo><VariableCluster><Variable Id='3' Alias='x'/><Variable Id='1' Alias='y'/>"
          L"</VariableCluster></SpaceInfo>");
    Apply(L"<SpaceInfo><VariableCluster><Variable Id='1' Alias='p'/><Variable Id='2' Alias='q'/>"
          L"<Variable Id='3'/><Variable Id='-3'/></VariableCluster></SpaceInfo>");
    EXPECT_EQ(VariableIds(), (std::vector<int>{1, 2}));
    EXPECT_EQ(space.FindVariable(1)->Alias, L"p");
    Apply(L"<SpaceInfo><VariableCluster><Variable Id='3' Alias='back'/></VariableCluster></SpaceInfo>");
    EXPECT_EQ(VariableIds(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(space.FindVariable(3)->Alias, L"back");
}

// An item takes exactly its species' attribute list with the initial values, whatever number of
// attributes it held before; items of no species keep their own.
TEST_F(ScriptFixture, ItemsTakeTheirSpeciesAttributesWhateverTheyHeld) {
    const int ownCounts[] = {0, 1, 3, 6};
    for (int own : ownCounts) {
        SCOPED_TRACE(own);
        space.ClearSpace(true);
        std::wstring attrs;
        for (int a = 0; a < own; ++a)
            attrs += L"<Attr Id='" + std::to_wstring(20 + a) + L"' Value='" + std::to_wstring(a) + L"'/>";
        Apply(L"<SpaceInfo><NpcCluster><NpcSpecies Alias='B'><Attr Id='5' InitValue='50'/></NpcSpecies>"
              L"<NpcSpecies Alias='A'><Attr Id='3' InitValue='30'/><Attr Id='1' InitValue='10'/>"
              L"<Attr Id='2' InitValue='20'/></NpcSpecies>"
              L"<NPC Id='1' Species='A'>" +
              attrs + L"</NPC><NPC Id='2' Species='none'>" + attrs + L"</NPC><NPC Id='3' Species='B'>" +
              attrs + L"</NPC></NpcCluster></SpaceInfo>");
        ASSERT_EQ(space.NpcItems.GetSize(), 3);
        auto values = [&](int id) {
            std::vector<std::pair<int, int>> out;
            CSS_ObjectItem *item = space.FindItem(ItemKind::NPC, id);
            for (INT_PTR i = 0; i < item->Attributes.GetSize(); ++i) {
                auto *attr = static_cast<ItemAttribute *>(item->Attributes[i]);
                out.emplace_back(attr->Id, attr->Value);
            }
            return out;
        };
        using Values = std::vector<std::pair<int, int>>;
        EXPECT_EQ(values(1), (Values{{3, 30}, {1, 10}, {2, 20}}));
        EXPECT_EQ(values(3), (Values{{5, 50}}));
        Values kept;
        for (int a = 0; a < own; ++a)
            kept.emplace_back(20 + a, a);
        EXPECT_EQ(values(2), kept);
        // Applying a species again to one item gives the same list.
        space.ApplySpeciesToItem(1, space.FindItem(ItemKind::NPC, 3));
        EXPECT_EQ(values(3), (Values{{5, 50}}));
    }
}

// A text handed over to the script entry reads as the same text kept by the caller: the same
// load flag, message, ScriptText and space.
TEST(ScriptEntry, AHandedOverTextReadsAsAKeptOne) {
    const std::wstring texts[] = {
        L"<SpaceInfo><Resource StyleAlias='Sample'><Back Id='1' Alias='Stage'/><CharacterCluster>"
        L"<Character Id='2' Alias='c'/></CharacterCluster></Resource><ResourceEvent><Event Id='4' SubId='1' "
        L"SourceStyle='App' Flag='ON_CLICK'/></ResourceEvent><VariableCluster><Variable Id='3' Alias='v'/>"
        L"</VariableCluster></SpaceInfo>",
        L"<FireEvent><Event ID='3' SubID='1' SourceType='App'/></FireEvent>",
        L"",
        L"<SpaceInfo><Back Id='1'></SpaceInfo>",
        std::wstring(L"<SpaceInfo><Variable Id='5' Alias='") + std::wstring(64, L'x') + L"'/></SpaceInfo>",
        // Characters beyond one byte and beyond two are kept as given.
        L"<SpaceInfo><Variable Id='6' Alias='\u65e5\u672c \U0001F600 caf\u00e9'/></SpaceInfo>",
    };
    for (const std::wstring &text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        CSS_Space kept(nullptr, nullptr), handed(nullptr, nullptr);
        short keptLoad = -1, handedLoad = -1;
        const std::wstring keptMessage = CSS_Space::ApplySpaceXml(&keptLoad, &kept, text);
        const std::wstring handedMessage = CSS_Space::ApplySpaceXml(&handedLoad, &handed, std::wstring(text));
        EXPECT_EQ(handedLoad, keptLoad);
        EXPECT_EQ(handedMessage, keptMessage);
        EXPECT_EQ(handed.ScriptText, text);
        EXPECT_EQ(kept.ScriptText, text);
        std::wstring keptScript, handedScript;
        CSS_Space::BuildSpaceScript(&kept, keptScript, true);
        CSS_Space::BuildSpaceScript(&handed, handedScript, true);
        EXPECT_EQ(handedScript, keptScript);
        EXPECT_EQ(handed.EventManager.OutgoingEvents.GetSize(), kept.EventManager.OutgoingEvents.GetSize());
    }
}

// Species aliases in any order within one script: each alias's first species is updated and new
// aliases are appended; combat settings and their parent entries go to the first of their name.
TEST_F(ScriptFixture, SpeciesAndParentEntriesInAnyOrderUpdateTheFirstOfTheirName) {
    Apply(L"<SpaceInfo><ObjectCluster><ObjectSpecies Alias='C' SensorRadius='1'/>"
          L"<ObjectSpecies Alias='A' SensorRadius='2'/><ObjectSpecies Alias='C' SensorRadius='3'/>"
          L"<ObjectSpecies Alias='B' SensorRadius='4'/><ObjectSpecies Alias='A' SensorRadius='5'/>"
          L"<ObjectSpecies SensorRadius='9'/>"
          L"<ObjectFunctionAttr Species='A' Type='1'><ParentAttr Type='1' Species='x' AttrID='1'/>"
          L"<ParentAttr Type='0' Species='x' AttrID='2'/><ParentAttr Type='1' Species='y' AttrID='3'/>"
          L"<ParentAttr Type='1' Species='x' AttrID='4'/><ParentAttr Type='2' Species='x' AttrID='5'/>"
          L"<ParentAttr Species='z' AttrID='6'/></ObjectFunctionAttr>"
          L"<ObjectFunctionAttr Species='none' Type='7'/><ObjectFunctionAttr Species='C' GunShot='2.5'/>"
          L"<ObjectFunctionAttr Species='A' ChangeValue='8'><ParentAttr Type='1' Species='y' AttrID='9'/>"
          L"<ParentAttr Type='1' Species='w' AttrID='10'/></ObjectFunctionAttr>"
          L"</ObjectCluster></SpaceInfo>");
    CPtrArray *list = space.SpeciesList(2);
    ASSERT_EQ(list->GetSize(), 3);
    const std::pair<const wchar_t *, float> expected[] = {{L"C", 3.0f}, {L"A", 5.0f}, {L"B", 4.0f}};
    for (INT_PTR i = 0; i < 3; ++i) {
        auto *s = static_cast<SpeciesInfo *>(list->GetAt(i));
        EXPECT_EQ(s->Alias, expected[i].first);
        EXPECT_FLOAT_EQ(s->SensorRadius, expected[i].second);
    }
    const SpeciesInfo *a = space.FindSpecies(2, L"A");
    EXPECT_EQ(a->Function.Type, 1);
    EXPECT_EQ(a->Function.ChangeValue, 8);
    EXPECT_FLOAT_EQ(space.FindSpecies(2, L"C")->Function.GunShot, 2.5f);
    EXPECT_EQ(space.FindSpecies(2, L"B")->Function.Type, 0);
    auto entries = [](const CPtrArray *parents) {
        std::vector<std::pair<std::wstring, int>> out;
        for (INT_PTR i = 0; i < parents->GetSize(); ++i) {
            auto *p = static_cast<ParentAttr *>(parents->GetAt(i));
            out.emplace_back(p->Species, p->AttrID);
        }
        return out;
    };
    using Entries = std::vector<std::pair<std::wstring, int>>;
    // An entry without a Type, or of a Type with no list, is passed over.
    EXPECT_EQ(entries(a->Function.ParentList(0)), (Entries{{L"x", 2}}));
    EXPECT_EQ(entries(a->Function.ParentList(1)), (Entries{{L"x", 4}, {L"y", 9}, {L"w", 10}}));

    // A later script finds the species it names among those read before.
    Apply(L"<SpaceInfo><ObjectSpecies Alias='B' SensorRadius='6'/><ObjectSpecies Alias='D'/>"
          L"<ObjectFunctionAttr Species='B' Type='3'/></SpaceInfo>");
    ASSERT_EQ(list->GetSize(), 4);
    EXPECT_FLOAT_EQ(space.FindSpecies(2, L"B")->SensorRadius, 6.0f);
    EXPECT_EQ(space.FindSpecies(2, L"B")->Function.Type, 3);
}

namespace {

// The space's text after a script whose start-up events raise FireEvent messages to the host: the
// last text given, whichever call gave it. Each case says what the host does with the messages.
class ScriptTextAfterStartUp : public eventtest::EventSpaceTest {
protected:
    // Two ducks, each loaded by a start-up event.
    static std::wstring Script() {
        std::wstring objects, events;
        for (int i = 1; i <= 2; ++i) {
            objects += L"<Object Id='" + std::to_wstring(i) + L"' Alias='duck" + std::to_wstring(i) + L"'/>";
            events += L"<Event Id='" + std::to_wstring(i) +
                      L"' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'><Animation Method='LoadItem' "
                      L"TargetStyle='Object' TargetId='" +
                      std::to_wstring(i) + L"' AnimationId='-1'/></Event>";
        }
        return L"<SpaceInfo><Resource><ObjectCluster>" + objects + L"</ObjectCluster></Resource><ResourceEvent>" +
               events + L"</ResourceEvent></SpaceInfo>";
    }
    std::vector<std::wstring> Raised() const { return host.Starting(L"<FireEvent>"); }
};

TEST_F(ScriptTextAfterStartUp, IsTheLastTextGiven) {
    const std::wstring script = Script();
    const std::wstring fragment =
        L"<SpaceInfo><VariableCluster><Variable Id='7' Alias='given inside'/></VariableCluster></SpaceInfo>";
    struct Case {
        const char *name;
        bool echo;           // each raised event handed back
        bool giveFragment;   // the host gives `fragment` from inside the first raised event
        bool fragmentTooLong; // ... with the space's written length so bound that it is refused
    };
    const Case cases[] = {
        {"events heard and not handed back", false, false, false},
        {"every event handed back", true, false, false},
        {"a fragment given from inside an event", false, true, false},
        {"a refused fragment given from inside an event", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        space->ClearSpace(true);
        host.messages.clear();
        host.echo = c.echo;
        SetWrittenScriptLimit(*space, kMaxScriptCharacters);
        bool given = false;
        host.answer = [&](const std::wstring &xml) {
            if (!c.giveFragment || given || xml.rfind(L"<FireEvent>", 0) != 0)
                return;
            given = true;
            if (c.fragmentTooLong)
                SetWrittenScriptLimit(*space, CSS_Space::CountSpaceScript(space.get()) + 8);
            Apply(fragment);
        };
        EXPECT_EQ(Apply(script), L"SUCCESS!");
        host.answer = nullptr;
        const std::vector<std::wstring> raised = Raised();
        // (A refused fragment's undoing reads the space's own script again, and its start-up
        // events with it.)
        ASSERT_GE(raised.size(), 2u);
        EXPECT_NE(space->FindItem(ItemKind::Object, 2), nullptr);
        EXPECT_EQ(given, c.giveFragment);
        EXPECT_EQ(space->FindVariable(7) != nullptr, c.giveFragment && !c.fragmentTooLong);
        // A refused fragment leaves the text as it was: the script's.
        const std::wstring expected = c.echo ? raised.back() : c.giveFragment && !c.fragmentTooLong ? fragment : script;
        EXPECT_EQ(space->ScriptText, expected);
    }
}

} // namespace
