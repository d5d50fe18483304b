// The written script's exact text: a space holding every record kind with awkward values
// (escapes, the widest and negative numbers, fractions, non-ASCII text, a null character inside
// a text) written by each of the writer's entry points and compared with the expected text kept
// beside this test.
#include "space/CSS_BackItem.h"
#include "space/CSS_CharacterItem.h"
#include "space/CSS_Space.h"
#include "space/SpaceVariable.h"
#include "space/SpeciesInfo.h"
#include "events/CSS_EventAnimation.h"
#include "events/EventCondition.h"
#include "events/SpaceEvent.h"
#include "events/TextureAnimationData.h"
#include "base/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

// Every record kind. Ids, numbers and texts are chosen so that each number form the writer has
// is reached: the widest and narrowest integers, floats written as whole numbers, with six
// rounded decimals, beyond 2^64 and below the smallest decimal; texts with every escaped
// character, characters outside ASCII and outside the basic plane.
const wchar_t kEveryRecord[] =
    LR"(<SpaceInfo><Resource StyleAlias='Ünï &amp; c&apos;o' RenderMethod='pencil' ShadowMethod='mirror' SpaceWidth='-2147483648' SpaceHeight='2147483647'>
<AppCluster Alias='Stagecaster App'><Attr Id='1' Alias='scöre &lt;1&gt;' InitValue='-7' MinValue='-2147483648' MaxValue='2147483647'/><Attr Id='2' Alias='plain' InitValue='0' MinValue='0' MaxValue='9'/></AppCluster>
<FullScreen XSize='1024' YSize='-768' ColorBit='32'/>
<Back Id='3' MapType='BSP&amp;3' Species='&apos;b&apos;' Alias='舞台 &quot;one&quot;' FileUrl='maps\über &lt;a&gt;.bsp' XPosition='-0.5' YPosition='1e20' ZPosition='3.4e38' XRotate='0.1' YRotate='-1e-7' ZRotate='123456.789' Show='false'/>
<CharacterCluster><CharacterSpecies Alias='Hérö &amp; co' SensorRadius='2.5'><AliasTagInfo FontName='Sans &lt;b&gt;' FontSize='-9' FontBold='true' Show='false' Align='2' FontColor='16777215' YPosition='-5' XPosition='-2147483648' YSize='10' XSize='90'/><Attr Id='1' Alias='hp &apos;max&apos;' InitValue='10' MinValue='-1' MaxValue='100'/><Attr Id='2' Alias='😀' InitValue='5' MinValue='0' MaxValue='9'/></CharacterSpecies>
<CharacterSpecies Alias='plain'/>
<Character Id='1' Species='Hérö &amp; co' Alias='Tom &amp; &apos;Jerry&apos; &lt;x&gt; &quot;y&quot;' SpaceItem='false' FileUrl='hero.cha' XPosition='1.25' YPosition='-2.75' ZPosition='0.000001' OrgXPosition='10' OrgYPosition='-20.125' OrgZPosition='30' XSize='50' YSize='1e-30' ZSize='-3.4e38' XRotate='45' YRotate='-0' ZRotate='359.9999' Show='true'/>
<Character Id='2147483647' Species='plain' Alias='' FileUrl='' Show='false'/></CharacterCluster>
<NpcCluster><NpcSpecies Alias='Guard' SensorRadius='-1'/><NPC Id='-4' Species='Guard' Alias='g&#x9;tab' SpaceItem='false' OrgXPosition='16777217' OrgYPosition='0.0000005'/></NpcCluster>
<ObjectCluster><ObjectSpecies Alias='Sword &amp; shield'><Attr Id='2' Alias='dmg' InitValue='7' MinValue='1' MaxValue='20'/></ObjectSpecies>
<ObjectSpecies Alias='a&gt;b &quot;q&quot;'/>
<ObjectFunctionAttr Species='Sword &amp; shield' Type='3' GunShot='1.5' AccuracyType='-1' AccuracyParam='0.333' BuckType='2147483647' BuckParam='-2.5' ChangeValue='-2147483648' MultiPlayer='true'><ParentAttr Type='1' Species='Hérö &amp; co' AttrID='1'/><ParentAttr Type='2' Species='Guard' AttrID='-3'/></ObjectFunctionAttr>
<Object Id='9' Species='Sword &amp; shield' Alias='blade' Show='false' ZRotate='-90'/><Object Id='10' Species='none' Alias='ünknown'/></ObjectCluster>
<Dialog Id='5' Alias='Dïalog &amp; box' XPosition='-10' YPosition='20' XSize='300' YSize='200' Show='true' ColorR='255' ColorG='0' ColorB='-1' Alpha='2147483647' Caption='Tïtle &lt;1&gt;'><Ctrl Id='1' Style='Button' Alias='ok &apos;go&apos;' XPosition='1' YPosition='2' XSize='30' YSize='40' Show='true'><Attr Texture='tex &amp;.png' Enable='true' Checked='false' Min='-5' Max='5' Border='1' ScrollBarWidth='16' TextColor='-16777216' CaretColor='255' SelectedTextColor='0' SelectedBackColor='-1' Space='2' FontName='Mönö' FontSize='12' Bold='true' MultiLine='false' MultiSelect='true' VScroll='false' AutoVScroll='true' Align='-2147483648' LeftScroll='true'><SkinMap Id='1' UseFlag='true' Top='0' Left='-1' Bottom='2147483647' Right='3'/><SkinMap Id='2' UseFlag='false' Top='4' Left='5' Bottom='6' Right='7'/></Attr></Ctrl><Ctrl Id='2' Style='radiobutton' Alias='r'/></Dialog>
<Dialog Id='6' Alias='bare'/></Resource>
<ResourceEvent><Event Id='40' SubId='2' SourceStyle='Character' SourceId='1' ParentId='-2147483648' Flag='ON_CLICK &amp; &apos;x&apos;' MainParam='mäin' SubParam='&lt;sub&gt;' StartTime='2147483647' LinkEvent='-1' Radius='12.5'>
<Condition Flag='1' SourceAttr='hp &amp; mp' SourceAttrID='1' SourceFlag='&lt;=' SourceValue='-2147483648' TargetAttr='t' TargetAttrID='2' TargetFlag='&gt;' TargetValue='2147483647'/>
<Condition Flag='2' SourceAttr='' SourceAttrID='-1' SourceFlag='NONE' SourceValue='0' TargetAttr='ü' TargetAttrID='3' TargetFlag='=' TargetValue='5'/>
<Animation Method='SetAttribute' TargetStyle='NPC' TargetId='-4' ParentId='7' AnimationId='8' ParamType='p&amp;t' ParamSource='SpaceItem' MainParam='m' SubParam='s' BoneAniParam='b' CharacterAniUrl='walk &lt;1&gt;.ani' ObjectAniUrl='o.ani' TransformX='-1.5' TransformY='1e10' TransformZ='0.1' AttrID='1' AttrValue='-2147483648' MediaUrl='sound &apos;1&apos;.wav' ParticleUrl='p.par' TextureUrl='t.png' VariableId='3' TargetType='Character' SelectType='true' SkinLeft='-1' SkinTop='2' SkinRight='2147483647' SkinBottom='-2147483648' SizeX='150' SizeY='-0.5' SizeZ='3.4e38' RotateX='90' RotateY='-0.000001' RotateZ='1e-9'/>
<Animation Method='LoadItem' TargetStyle='Object' TargetId='9' SelectType='false'/></Event>
<Event Id='-5' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'><Animation Method='LoadItem' TargetStyle='Character' TargetId='1' ParentId='-1' AnimationId='-1'/></Event>
<Event Id='12' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'><Animation Method='LoadItem' TargetStyle='Character' TargetId='1' ParentId='-1' AnimationId='-1' SizeX='99'/></Event>
<Event Id='13' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START' Radius='0'><Animation Method='LoadItem' TargetStyle='Object' TargetId='9' ParentId='-1' AnimationId='-1'/></Event>
<Event Id='14' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'><Animation Method='LoadItem' TargetStyle='NPC' TargetId='-4' ParentId='-1' AnimationId='-1' SkinBottom='1'/></Event>
<Event Id='15' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'><Condition Flag='1'/><Animation Method='LoadItem' TargetStyle='Back' TargetId='3' ParentId='-1' AnimationId='-1'/></Event>
<Event Id='16' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'><Animation Method='LoadItem' TargetStyle='Object' TargetId='77' ParentId='-1' AnimationId='-1'/></Event>
<Event Id='17' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'><Animation Method='LoadItem' TargetStyle='Back' TargetId='3' ParentId='-1' AnimationId='-1'/></Event>
<Event Id='18' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'><Animation Method='LoadItem' TargetStyle='NPC' TargetId='-4' ParentId='-1' AnimationId='-1' MainParam='x'/></Event>
<Event Id='19' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' Flag='ON_START'><Animation Method='LoadItem' TargetStyle='Object' TargetId='10' ParentId='-1' AnimationId='-1'/><Animation Method='LoadItem' TargetStyle='Object' TargetId='9' ParentId='-1' AnimationId='-1'/></Event>
</ResourceEvent>
<MiniMeInfo Show='false' XPosition='-1.5' YPosition='2e9' ZPosition='-101.5' XSize='0.25' YSize='1' ZSize='-3.4e38'/>
<VariableCluster><Variable Id='3' Alias='vär &lt;1&gt;' SourceId='-1' ParentId='2147483647' TargetType='Character' Species='Hérö &amp; co' AniUrl='a&amp;b.ani'/><Variable Id='7' Alias='seven' SourceId='1' ParentId='2' TargetType='' Species='' AniUrl='&quot;q&quot;'/><Variable Id='2' Alias='two'/></VariableCluster></SpaceInfo>)";

// The root comes from the SC_SOURCE_DIR macro, so the expected texts are read from the source tree
// and not from a copy beside the test program.
std::filesystem::path ExpectedFile(const char *name) {
    return std::filesystem::path(SC_SOURCE_DIR) / "Ctrl" / "Stagecaster" / "space" / "tests" / "written" /
           name;
}

// The expected text (UTF-8 in the file) as the wide text the writer makes.
std::wstring Expected(const char *name) {
    // Binary mode keeps the line ends as they are in the file. The written script ends its lines
    // with \r\n, and a text-mode read on Windows would turn these into \n and make the comparison
    // fail.
    std::ifstream in(ExpectedFile(name), std::ios::binary);
    std::ostringstream bytes;
    // Reading through rdbuf() copies the bytes as they stand, blanks and line ends included, and
    // leaves the state flags of the stream itself alone.
    bytes << in.rdbuf();
    // A file that can't be opened leaves the fail bit set, so both good() and eof() are false and
    // the path is reported. This is an EXPECT because a fatal ASSERT can't be used in a function
    // that returns a value; the caller then goes on with an empty text.
    EXPECT_TRUE(in.good() || in.eof()) << ExpectedFile(name);
    return sc::Utf8ToWide(bytes.str());
}

// GoogleTest makes a new fixture object for each TEST_F, so a test may change the space freely
// without the others seeing it.
struct ScriptTextFixture : ::testing::Test {
    CSS_Space space{nullptr, nullptr};

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a script that didn't load
        // is reported here once and not as a row of text differences.
        ASSERT_EQ(CSS_Space::ApplySpaceXml(nullptr, &space, kEveryRecord), L"SUCCESS!");
        // The script gives two characters, Ids 1 and 2147483647. The size is checked before index
        // 1 is used below.
        ASSERT_EQ(space.CharacterItems.GetSize(), 2);
        // Ten is the number of Event elements in the script. Those that look like start-up
        // definitions (LoadItem on ON_START) are also held as events after reading, whether or not
        // the writer later takes them for generated ones.
        ASSERT_EQ(space.Events.GetSize(), 10);
        // Values no script can give: a null character inside texts ("%s" ends there), numbers
        // beyond every float, not a number, and the smallest float.
        auto *c = static_cast<CSS_ObjectItem *>(space.CharacterItems[1]);
        // The length has to be given, since a string made from the bare pointer would stop at the
        // null. 6 characters, the null and 9 more make 16; the & and < behind the null would need
        // escaping if the writer got that far.
        c->Alias = std::wstring(L"before\0after & <", 16);
        // The null comes first here, so up to the null this text is empty although its size is 7.
        c->FileUrl = std::wstring(L"\0hidden", 7);
        c->XPosition = std::numeric_limits<float>::infinity();
        c->YPosition = -std::numeric_limits<float>::infinity();
        c->ZPosition = std::nanf("");
        // This is above zero but far below the sixth decimal, so it differs from zero as a value
        // and not when rounded to six decimals.
        c->XSize = std::numeric_limits<float>::denorm_min();
        // The largest finite float has 39 digits before the point when written out in plain
        // decimals, which makes this and its negative below the longest such numbers a float can
        // give.
        c->YSize = std::numeric_limits<float>::max();
        c->ZSize = -std::numeric_limits<float>::max();
        // This is the third Variable of the script, Id 2, which was given no Species there.
        auto *v = static_cast<SpaceVariable *>(space.Variables[2]);
        // The apostrophe stands behind the null, so it shows in the output, escaped or not, if the
        // writer goes by the string's size.
        v->Species = std::wstring(L"s\0'", 3);
        auto *e = static_cast<SpaceEvent *>(space.Events[0]);
        e->SubParam = std::wstring(L"cut\0&", 5);
        // With the null as the last character, the text is one character long up to the null and
        // two by its size, so a length taken from the size would count one too many.
        static_cast<CSS_EventAnimation *>(e->Animations[0])->MediaUrl = std::wstring(L"m\0", 2);
    }
};

} // namespace

// The script for hosts, written by each entry point that writes it: the same text, which is the
// expected one; writing again (also after the room went out as a string and came back) gives it
// again, and the count is its length.
TEST_F(ScriptTextFixture, EveryRecordKindIsWrittenAsExpected) {
    const std::wstring expected = Expected("every-record.txt");
    // Expected only records a non-fatal failure for a missing file and hands back an empty text.
    // This stops the test there, and also when the file has been cut short.
    ASSERT_GT(expected.size(), 1000u);

    // Counting is done before anything has been written from this space, so the number can't come
    // from the length of an earlier write.
    EXPECT_EQ(CSS_Space::CountSpaceScript(&space), expected.size());
    // The text already in the string must survive: BuildSpaceScript appends to what it is given
    // and does not replace it.
    std::wstring built = L"kept ";
    CSS_Space::BuildSpaceScript(&space, built);
    EXPECT_EQ(built, L"kept " + expected);

    // WriteSpaceScript writes into room the space keeps between calls. The second call finds the
    // first text there and must give the same text, not one joined to it.
    EXPECT_EQ(CSS_Space::WriteSpaceScript(&space), expected);
    EXPECT_EQ(CSS_Space::WriteSpaceScript(&space), expected) << "written again into the kept room";
    // The script is handed over as a BSTR that the caller must release with SysFreeString, as is
    // done below.
    BSTR handed = space.HandWrittenScript();
    ASSERT_NE(handed, nullptr);
    // SysStringLen reads the length stored with the BSTR, so a wrong stored length fails here even
    // if the characters and their terminator are right.
    EXPECT_EQ(std::wstring(handed, SysStringLen(handed)), expected);
    // The handed string is still held by the caller at this point, so the space has to write
    // without relying on that room.
    EXPECT_EQ(CSS_Space::WriteSpaceScript(&space), expected) << "written while the room is out";
    SysFreeString(handed);
    EXPECT_EQ(CSS_Space::WriteSpaceScript(&space), expected) << "written into the room come back";
}

// The whole space as play mode keeps it: the actions' host-given transforms as well.
TEST_F(ScriptTextFixture, TheWholeSpaceIsWrittenAsExpected) {
    // SnapshotSpaceScript appends as BuildSpaceScript does, so the text in front has to be kept
    // here too.
    std::wstring whole = L"kept ";
    CSS_Space::SnapshotSpaceScript(&space, whole);
    EXPECT_EQ(whole, L"kept " + Expected("every-record-whole.txt"));
    std::wstring complete;
    // The third argument asks for the whole form; the calls that leave it out get the script for
    // hosts. Both ways to the whole form are held to the same expected file, so they can't drift
    // apart.
    CSS_Space::BuildSpaceScript(&space, complete, true);
    EXPECT_EQ(complete, Expected("every-record-whole.txt"));
}

// Records longer than any piece buffer the writer may use: a text of 20,000 characters, escaped
// and not, is written whole.
TEST_F(ScriptTextFixture, TextsLongerThanAnyBufferAreWrittenWhole) {
    std::wstring plain, awkward;
    for (int i = 0; i < 20000; ++i) {
        // The letters run in a cycle of 26, so a piece lost, doubled or misplaced at a buffer's
        // edge breaks the sequence as well as the length.
        plain += static_cast<wchar_t>(L'a' + i % 26);
        // Index 0 and each seventh after it is an ampersand, 2858 in all; the others are single
        // wide characters from U+4E00 to U+4E31. As each & grows to five characters, the escaped
        // text is 20,000 + 2858 * 4 = 31,432 long, well beyond the unescaped length.
        awkward += i % 7 == 0 ? L'&' : static_cast<wchar_t>(0x4E00 + i % 50);
    }
    // The first character is used because SetUp left it as the script gave it, with
    // SpaceItem='false', which the search below relies on.
    auto *c = static_cast<CSS_ObjectItem *>(space.CharacterItems[0]);
    c->Alias = awkward;
    static_cast<SpaceVariable *>(space.Variables[0])->Alias = plain;
    // The expected form is made here, apart from the writer's own escaping. The ampersand is the
    // one character in this text that needs it.
    std::wstring escaped;
    for (wchar_t ch : awkward)
        escaped += ch == L'&' ? std::wstring(L"&amp;") : std::wstring(1, ch);
    // The result is copied into a string of the test's own, so the later calls on the same space
    // can't change what is compared.
    const std::wstring written(CSS_Space::WriteSpaceScript(&space));
    // The search takes in the quote before and the attribute after the value, so a text cut short,
    // or with something added at its end, is not found.
    EXPECT_NE(written.find(L"' Alias='" + escaped + L"' SpaceItem='false'"), std::wstring::npos);
    EXPECT_NE(written.find(L"<Variable Id='3' Alias='" + plain + L"' SourceId='-1'"), std::wstring::npos);
    // The count has to include the growth from escaping, not just the 20,000 characters of the
    // text.
    EXPECT_EQ(CSS_Space::CountSpaceScript(&space), written.size());
    std::wstring built;
    CSS_Space::BuildSpaceScript(&space, built);
    EXPECT_EQ(built, written);
}

// A script read back before its start-up ran is written as it was, its start-up definitions
// recognised whatever the order of the items' Ids (ascending, descending, negative, mixed) and
// of the definitions read back.
TEST(ScriptTextReadBack, StartUpDefinitionsAreRecognisedInAnyOrder) {
    // The Ids leave out 4, which the Back added below has. In the last case the two extremes are
    // further apart than an int can hold, so an order worked out by subtracting Ids would go wrong
    // there.
    const struct {
        const char *name;
        const wchar_t *items;
    } cases[] = {
        {"ascending", L"<CharacterCluster><Character Id='1'/><Character Id='2'/></CharacterCluster>"
                      L"<ObjectCluster><Object Id='3'/><Object Id='40'/></ObjectCluster>"},
        {"descending", L"<CharacterCluster><Character Id='9'/><Character Id='5'/><Character Id='-1'/>"
                       L"</CharacterCluster><NpcCluster><NPC Id='7'/><NPC Id='6'/></NpcCluster>"},
        {"mixed and negative", L"<ObjectCluster><Object Id='-2147483648'/><Object Id='12'/><Object Id='-3'/>"
                               L"<Object Id='2147483647'/><Object Id='0'/></ObjectCluster>"},
    };
    for (const auto &c : cases) {
        // The case's name is added to any failure reported from this turn of the loop.
        SCOPED_TRACE(c.name);
        CSS_Space space(nullptr, nullptr);
        ASSERT_EQ(CSS_Space::ApplySpaceXml(nullptr, &space,
                                           std::wstring(L"<SpaceInfo><Resource><Back Id='4'/>") + c.items +
                                               L"</Resource></SpaceInfo>"),
                  L"SUCCESS!");
        // No event is in the script just read, so the definitions in this text are those the
        // writer generated itself.
        const std::wstring first(CSS_Space::WriteSpaceScript(&space));
        // Counted from the space as read and not from the case's text. The ascending case gives 2
        // + 0 + 2 = 4 items, the other two give 5.
        const size_t items = static_cast<size_t>(space.CharacterItems.GetSize() + space.NpcItems.GetSize() +
                                                 space.ObjectItems.GetSize());
        size_t definitions = 0;
        // The space after the name keeps this from matching the enclosing ResourceEvent tag, and
        // searching on from at + 1 moves past the match just counted.
        for (size_t at = first.find(L"<Event "); at != std::wstring::npos;
             at = first.find(L"<Event ", at + 1))
            ++definitions;
        // One definition for each item and one for the Back, so 5 in the ascending case and 6 in
        // the others.
        EXPECT_EQ(definitions, items + 1);

        // Read back in the order written, and with the definitions' order reversed.
        const size_t from = first.find(L"<Event "), to = first.find(L"</ResourceEvent>");
        // Both places are used as positions in substr below, which throws when given npos.
        ASSERT_TRUE(from != std::wstring::npos && to != std::wstring::npos);
        std::vector<std::wstring> each;
        // The definitions stand one after another, so each piece starts where the one before it
        // ended, and the last one ends at the closing ResourceEvent tag.
        for (size_t at = from; at < to;) {
            const size_t close = first.find(L"</Event>\r\n", at);
            // The loop must stop here if no end is found: npos + 10 wraps round to 9, which would
            // send it back to the start of the text again and again.
            ASSERT_NE(close, std::wstring::npos) << "a definition without its end";
            // 10 is the length of the end tag, 8 characters, and the \r\n behind it, so the pieces
            // can be put together in another order with their line ends intact.
            const size_t end = close + 10;
            each.push_back(first.substr(at, end - at));
            at = end;
        }
        // All that stands before the first definition and from the closing tag on is kept as it
        // was; the definitions between them are the part that changes order.
        std::wstring reversed = first.substr(0, from);
        for (auto e = each.rbegin(); e != each.rend(); ++e)
            reversed += *e;
        reversed += first.substr(to);
        // The cast makes both pointers the same type, const, without which the type of the list
        // can't be deduced.
        for (const std::wstring *text : {&first, static_cast<const std::wstring *>(&reversed)}) {
            CSS_Space again(nullptr, nullptr);
            ASSERT_EQ(CSS_Space::ApplySpaceXml(nullptr, &again, *text), L"SUCCESS!");
            // Once read back, the definitions are held as events of the space. It is the writer
            // that must recognise them, not the reader that drops them.
            EXPECT_EQ(again.Events.GetSize(), static_cast<INT_PTR>(items + 1));
            // A definition that wasn't recognised would be written a second time beside the
            // generated one. Comparing with the first text for both orders also shows that the
            // output does not follow the order read.
            EXPECT_EQ(CSS_Space::WriteSpaceScript(&again), first);
        }
    }
}

// A start-up definition read back is written once, made again by the writer, only while every
// field it has is as generated. Changed in any one field (a float also to nan), it is a
// definition of the space's own and is written besides the generated one; a float changed to
// the negative zero still compares equal to the zero generated.
TEST(ScriptTextReadBack, AStartUpDefinitionChangedInAnyFieldIsWrittenAsItsOwn) {
    // A Back and one character are the least that give two definitions, so a definition can be
    // changed while another stays as generated.
    CSS_Space source(nullptr, nullptr);
    ASSERT_EQ(CSS_Space::ApplySpaceXml(nullptr, &source,
                                       L"<SpaceInfo><Resource><Back Id='4'/><CharacterCluster>"
                                       L"<Character Id='2'/></CharacterCluster></Resource></SpaceInfo>"),
              L"SUCCESS!");
    const std::wstring first(CSS_Space::WriteSpaceScript(&source));
    using Change = void (*)(SpaceEvent &, CSS_EventAnimation &);
    // Each entry changes one field of the character's definition after it was read, which also
    // allows values a script can't give. Several entries set 0, such as SourceId, AnimationId and
    // SizeZ: the generated value there isn't zero, so a check for empty or zero fields would not
    // do.
    const struct {
        // Names with "of its length" mark texts as long as the generated one but different at the
        // end, such as "Apq" for "App", which a comparison of lengths alone would pass. The longer
        // and shorter ones catch a comparison that looks at the common beginning only.
        const char *name;
        // Floats count by value, not as written. TransformY at 1e-30 makes the definition its own
        // though it rounds to zero at six decimals, while -0.0 equals 0.0 and does not. A nan is
        // unequal to any number but neither below nor above it, so a test made of < and > would
        // miss it.
        bool own; // written as a definition of the space's own
        Change change;
    } cases[] = {
        {"unchanged", false, [](SpaceEvent &, CSS_EventAnimation &) {}},
        {"SubId", true, [](SpaceEvent &d, CSS_EventAnimation &) { d.SubId = 2; }},
        {"SourceStyle of its length", true, [](SpaceEvent &d, CSS_EventAnimation &) { d.SourceStyle = L"Apq"; }},
        {"SourceStyle longer", true, [](SpaceEvent &d, CSS_EventAnimation &) { d.SourceStyle = L"Apps"; }},
        {"SourceId", true, [](SpaceEvent &d, CSS_EventAnimation &) { d.SourceId = 0; }},
        {"ParentId", true, [](SpaceEvent &d, CSS_EventAnimation &) { d.ParentId = 5; }},
        {"Flag of its length", true, [](SpaceEvent &d, CSS_EventAnimation &) { d.Flag = L"ON_STARX"; }},
        {"Flag shorter", true, [](SpaceEvent &d, CSS_EventAnimation &) { d.Flag = L"ON_STAR"; }},
        {"MainParam", true, [](SpaceEvent &d, CSS_EventAnimation &) { d.MainParam = L"m"; }},
        {"SubParam", true, [](SpaceEvent &d, CSS_EventAnimation &) { d.SubParam = L"s"; }},
        {"StartTime", true, [](SpaceEvent &d, CSS_EventAnimation &) { d.StartTime = 1; }},
        {"LinkEvent", true, [](SpaceEvent &d, CSS_EventAnimation &) { d.LinkEvent = -1; }},
        {"Radius", true, [](SpaceEvent &d, CSS_EventAnimation &) { d.Radius = 1.0f; }},
        {"Radius nan", true, [](SpaceEvent &d, CSS_EventAnimation &) { d.Radius = std::nanf(""); }},
        {"a start condition", true,
         [](SpaceEvent &d, CSS_EventAnimation &) { d.StartConditions.Add(new EventCondition); }},
        {"a success condition", true,
         [](SpaceEvent &d, CSS_EventAnimation &) { d.SuccessConditions.Add(new EventCondition); }},
        {"a second action", true,
         [](SpaceEvent &d, CSS_EventAnimation &) { d.Animations.Add(new CSS_EventAnimation); }},
        {"Method of its length", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.Method = L"LoadIten"; }},
        {"Method longer", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.Method = L"LoadItems"; }},
        {"TargetStyle of another kind", true,
         [](SpaceEvent &, CSS_EventAnimation &m) { m.TargetStyle = L"Object"; }},
        {"TargetStyle of no kind", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.TargetStyle = L"Charactex"; }},
        {"TargetId of no item", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.TargetId = 3; }},
        {"action ParentId", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.ParentId = 0; }},
        {"AnimationId", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.AnimationId = 0; }},
        {"Alias", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.Alias = L"a"; }},
        {"ParamType", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.ParamType = L"p"; }},
        {"ParamSource", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.ParamSource = L"p"; }},
        {"action MainParam", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.MainParam = L"m"; }},
        {"TargetType", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.TargetType = L"t"; }},
        {"action SubParam", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.SubParam = L"s"; }},
        {"BoneAniParam", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.BoneAniParam = L"b"; }},
        {"CharacterAniUrl", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.CharacterAniUrl = L"c"; }},
        {"ObjectAniUrl", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.ObjectAniUrl = L"o"; }},
        {"MediaUrl", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.MediaUrl = L"m"; }},
        {"ParticleUrl", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.ParticleUrl = L"p"; }},
        {"TextureUrl", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.TextureUrl = L"t"; }},
        {"a texture animation", true,
         [](SpaceEvent &, CSS_EventAnimation &m) { m.TextureAnimation = new TextureAnimationData; }},
        {"TransformX", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.TransformX = 1.0f; }},
        {"TransformX negative zero", false, [](SpaceEvent &, CSS_EventAnimation &m) { m.TransformX = -0.0f; }},
        {"TransformY", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.TransformY = 1e-30f; }},
        {"TransformZ", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.TransformZ = -1.0f; }},
        {"SizeX", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.SizeX = 99.0f; }},
        {"SizeY nan", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.SizeY = std::nanf(""); }},
        {"SizeZ", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.SizeZ = 0.0f; }},
        {"RotateX", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.RotateX = 90.0f; }},
        {"RotateY", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.RotateY = -90.0f; }},
        {"RotateZ", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.RotateZ = 1.0f; }},
        {"RotateZ nan", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.RotateZ = std::nanf(""); }},
        {"RotateZ negative zero", false, [](SpaceEvent &, CSS_EventAnimation &m) { m.RotateZ = -0.0f; }},
        {"AttrID", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.AttrID = 0; }},
        {"AttrValue", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.AttrValue = 1; }},
        {"VariableId", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.VariableId = 0; }},
        {"SkinLeft", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.SkinLeft = 1; }},
        {"SkinTop", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.SkinTop = -1; }},
        {"SkinRight", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.SkinRight = 1; }},
        {"SkinBottom", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.SkinBottom = INT_MIN; }},
        {"SelectType", true, [](SpaceEvent &, CSS_EventAnimation &m) { m.SelectType = 1; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads the unchanged text into a new space, so the changes do not add up from
        // case to case.
        CSS_Space again(nullptr, nullptr);
        ASSERT_EQ(CSS_Space::ApplySpaceXml(nullptr, &again, first), L"SUCCESS!");
        ASSERT_EQ(again.Events.GetSize(), 2); // the Back's and the Character's
        // The character's definition is looked up by the kind its action targets, so the test does
        // not depend on the order in which events are held.
        SpaceEvent *character = nullptr;
        for (INT_PTR i = 0; i < again.Events.GetSize(); ++i) {
            auto *d = static_cast<SpaceEvent *>(again.Events[i]);
            if (static_cast<CSS_EventAnimation *>(d->Animations[0])->TargetStyle.Is(ItemKind::Character))
                character = d;
        }
        // The pointer is dereferenced next, so the test has to end here if no definition targets a
        // character.
        ASSERT_NE(character, nullptr);
        c.change(*character, *static_cast<CSS_EventAnimation *>(character->Animations[0]));
        const std::wstring written(CSS_Space::WriteSpaceScript(&again));
        size_t definitions = 0;
        for (size_t at = written.find(L"<Event "); at != std::wstring::npos; at = written.find(L"<Event ", at + 1))
            ++definitions;
        // The writer generates the definitions for the Back and the character in either case. A
        // changed one is written besides them, giving 3; one still recognised is left out, giving
        // 2.
        EXPECT_EQ(definitions, c.own ? 3u : 2u); // the generated two, and the own one
        if (!c.own) {
            // For the negative zeros this also shows that the value held is not what gets written,
            // since the generated definition takes its place.
            EXPECT_EQ(written, first);
        }
        // Counting must decide in the same way as writing which definitions are generated;
        // otherwise its number would be off by a whole definition.
        EXPECT_EQ(CSS_Space::CountSpaceScript(&again), written.size());
    }
}
