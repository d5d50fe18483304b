/*
 * Loads small space scripts from strings and checks the document and settings that come out, with
 * weight on incomplete, repeated and unknown input. The Loaded helper sets the style and runs the
 * reader once, and the tests then look into its doc and settings. The style has to be set before
 * loading because it decides how file paths are shortened. The last test also writes an event back
 * to XML, to show that words the reader does not recognise survive.
 */
#include <gtest/gtest.h>

#include "EventScript.h"
#include "SpaceScriptReader.h"

using sc::vocab::ItemKind;

namespace {

// Loads in its constructor, so a test can check the result at once. The records belong to doc, so
// references taken from it are good only while this object lives.
struct Loaded {
    SpaceDocument doc;
    ScriptSettings settings;
    explicit Loaded(const std::wstring &script, const std::wstring &style = L"Style1",
                    const AnimationLibrary *library = nullptr) {
        // Only a starting value: a StyleAlias in the script replaces it during loading. library
        // may be null, in which case no list indexes are found.
        settings.StyleAlias = style;
        LoadSpaceScript(script, doc, settings, library);
    }
};

} // namespace

TEST(SpaceScriptReaderTest, NoBackGivesOneDefaultBack) {
    // The third script is malformed, as <a> is never closed, and has to end in the same default
    // document as an empty one.
    for (const std::wstring script : {L"", L"<SpaceInfo/>", L"<SpaceInfo><a></SpaceInfo>"}) {
        Loaded l(script);
        ASSERT_EQ(std::ssize(l.doc.SpaceItems(ItemKind::Back)), 1);
        const ItemRecord &back = *RecordAt(l.doc.SpaceItems(ItemKind::Back), 0);
        EXPECT_EQ(back.Id, 0);
        EXPECT_TRUE(back.Alias.empty());
        // The default back is flat: Z size 0 against 100 for the other two.
        EXPECT_EQ(back.ZSize, 0.0f);
        EXPECT_EQ(back.XSize, 100.0f);
        EXPECT_EQ(back.YSize, 100.0f);
        for (int k = 1; k < 5; ++k)
            EXPECT_TRUE(l.doc.SpaceItems(sc::vocab::KindOfCode(k)).empty());
    }
}

TEST(SpaceScriptReaderTest, FileUrlLosesThePrefixLengthOfTheCurrentStyle) {
    const std::wstring script = L"<SpaceInfo><Resource><CharacterCluster><Character Id='1' Species='W' "
                                L"FileUrl='Resource\\Style1\\Mesh\\Woman.cha'/></CharacterCluster>"
                                L"<Back Id='1' FileUrl='Resource\\Style1\\Map\\q3dm1.bsp'/></Resource></SpaceInfo>";
    Loaded same(script, L"Style1");
    EXPECT_EQ(RecordAt(same.doc.SpaceItems(ItemKind::Character), 0)->FileUrl, L"Woman.cha");
    EXPECT_EQ(RecordAt(same.doc.SpaceItems(ItemKind::Back), 0)->FileUrl, L"q3dm1.bsp");
    // The reader cuts by length and does not compare text. "Resource\S2\Mesh\" has 17 characters;
    // taking 17 off "Resource\Style1\Mesh\Woman.cha" removes "Resource\Style1\" (16) and the M,
    // which leaves "esh\Woman.cha". With Style1 the length is 21 and just the file name remains.
    Loaded other(script, L"S2");
    EXPECT_EQ(RecordAt(other.doc.SpaceItems(ItemKind::Character), 0)->FileUrl, L"esh\\Woman.cha");
    // The script's own style alias decides the prefix.
    Loaded own(L"<SpaceInfo><Resource StyleAlias='Style1'><Character Id='2' "
               L"FileUrl='Resource\\Style1\\Mesh\\Woman.cha'/></Resource></SpaceInfo>",
               L"S2");
    EXPECT_EQ(own.settings.StyleAlias, L"Style1");
    EXPECT_EQ(RecordAt(own.doc.SpaceItems(ItemKind::Character), 0)->FileUrl, L"Woman.cha");
    // Five characters are fewer than the prefix of 21, so nothing is left. The item is found
    // although it has neither a Resource nor a cluster around it.
    Loaded shortUrl(L"<SpaceInfo><Character Id='1' FileUrl='a.cha'/></SpaceInfo>");
    EXPECT_EQ(RecordAt(shortUrl.doc.SpaceItems(ItemKind::Character), 0)->FileUrl, L"");
}

TEST(SpaceScriptReaderTest, DialogColourAndControls) {
    Loaded l(L"<SpaceInfo><Resource><Dialog Id='3' Alias='D' ColorR='255' ColorG='0' ColorB='128' Alpha='200'>"
             L"<Ctrl Id='1' Style='Slider' XPosition='4'><Attr Min='5' Max='50' Bold='true'>"
             L"<SkinMap Id='2' UseFlag='false' Right='64'/><SkinMap Id='3'/></Attr></Ctrl>"
             L"<Ctrl Alias='no id'/><Ctrl Id='2' Style='button'/></Dialog>"
             L"<Dialog Id='4' ColorR='255' ColorG='0'/></Resource></SpaceInfo>");
    ASSERT_EQ(std::ssize(l.doc.SpaceItems(ItemKind::Dialog)), 2);
    const ItemRecord &d = *RecordAt(l.doc.SpaceItems(ItemKind::Dialog), 0);
    // Red is the lowest byte: 255 + 0 * 256 + 128 * 65536 = 0x8000FF.
    EXPECT_EQ(d.Color, 0x8000FFu);
    EXPECT_EQ(d.Alpha, 200);
    // The second dialog has no ColorB. One missing part drops the whole colour to the default
    // grey; the red of 255 is not kept.
    EXPECT_EQ(RecordAt(l.doc.SpaceItems(ItemKind::Dialog), 1)->Color, 0x808080u);
    // The control without an Id is skipped and does not end the reading, since the button after it
    // is still there.
    ASSERT_EQ(std::ssize(d.Ctrls), 2);
    const CtrlRecord &slider = *d.Ctrls[0];
    EXPECT_EQ(slider.Type, 7);
    EXPECT_EQ(slider.XPosition, 4);
    EXPECT_EQ(slider.Attr.Min, 5);
    EXPECT_EQ(slider.Attr.Max, 50);
    EXPECT_TRUE(slider.Attr.Bold);
    ASSERT_EQ(std::ssize(*slider.Attr.SkinMap), 2);
    EXPECT_FALSE(RecordAt(*slider.Attr.SkinMap, 0)->UseFlag);
    EXPECT_EQ(RecordAt(*slider.Attr.SkinMap, 0)->Right, 64);
    // A SkinMap without UseFlag counts as used; just an explicit 'false' turned the first one off.
    EXPECT_TRUE(RecordAt(*slider.Attr.SkinMap, 1)->UseFlag);
    EXPECT_EQ(d.Ctrls[1]->Type, 2);
}

TEST(SpaceScriptReaderTest, ConditionsAddUpdateAndClose) {
    // start and success are the numbers of conditions left in each list. Flag 1 adds a start
    // condition and -1 removes the one with the same Id, so 1, 2 and closing 2 leaves one. A
    // repeated Id updates in place and does not add. Closing Id 5, which is not there, and the
    // unknown Flag 3 change no count. Without a Flag or an Id nothing is stored.
    struct Case {
        const wchar_t *conditions;
        int start, success;
    } cases[] = {
        {L"<Condition Flag='1' Id='1'/><Condition Flag='1' Id='2'/>", 2, 0},
        {L"<Condition Flag='1' Id='1'/><Condition Flag='1' Id='2'/><Condition Flag='-1' Id='2'/>", 1, 0},
        {L"<Condition Flag='1' Id='1'/><Condition Flag='1' Id='1' SourceFlag='='/>", 1, 0},
        {L"<Condition Flag='2' Id='1'/><Condition Flag='-2' Id='5'/><Condition Flag='3' Id='1'/>", 0, 1},
        {L"<Condition Id='1'/><Condition Flag='1'/>", 0, 0},
    };
    for (const Case &c : cases) {
        Loaded l(std::wstring(L"<SpaceInfo><ResourceEvent><Event Id='1' SubId='1' SourceStyle='Character' "
                              L"SourceId='2' Flag='EVENT_SHOW'>") +
                 c.conditions + L"</Event></ResourceEvent></SpaceInfo>");
        ASSERT_EQ(std::ssize(l.doc.EventList), 1) << c.conditions;
        EXPECT_EQ(std::ssize(l.doc.EventList[0]->StartConditions), c.start) << c.conditions;
        EXPECT_EQ(std::ssize(l.doc.EventList[0]->SuccessConditions), c.success) << c.conditions;
    }
}

TEST(SpaceScriptReaderTest, RenderAndShadowRows) {
    // Render words match in any letter case, so "PENCIL" is row 3. Shadow words must be lower
    // case: "General" falls back to row 0 while "general" is row 1.
    struct Case {
        const wchar_t *render, *shadow;
        int renderRow, shadowRow;
    } cases[] = {{L"Cartoon", L"General", 2, 0}, {L"character", L"general", 1, 1},
                 {L"PENCIL", L"mirror", 3, 2},   {L"", L"", 0, 0}};
    for (const Case &c : cases) {
        Loaded l(std::wstring(L"<SpaceInfo><Resource RenderMethod='") + c.render + L"' ShadowMethod='" + c.shadow +
                 L"' SpaceWidth='640'/></SpaceInfo>");
        EXPECT_EQ(l.settings.RenderRow, c.renderRow) << c.render;
        EXPECT_EQ(l.settings.ShadowRow, c.shadowRow) << c.shadow;
        // The Has flags tell a size that was given from one that was absent, so the width is taken
        // and the missing height is not.
        EXPECT_TRUE(l.settings.HasSpaceWidth);
        EXPECT_EQ(l.settings.SpaceWidth, 640);
        EXPECT_FALSE(l.settings.HasSpaceHeight);
    }
}

TEST(SpaceScriptReaderTest, EditorStartupEventsAreDropped) {
    Loaded l(L"<SpaceInfo><ResourceEvent>"
             L"<Event Id='0' SourceStyle='App' SourceId='-1' Flag='ON_START'><Animation AnimationId='-1' "
             L"Method='LoadItem'/></Event>"
             L"<Event Id='2' SubId='1' SourceStyle='App' SourceId='0' Flag='ON_START' StartTime='2.5' Radius='3'>"
             L"<Animation AnimationId='1' Method='ShowItem' TargetStyle='Character' SkinLeft='7.9' "
             L"CharacterAniUrl='Resource\\Style1\\Mesh\\walk.ani'/><Condition Flag='1' Id='1'/></Event>"
             L"</ResourceEvent></SpaceInfo>");
    // Both events come from App with ON_START. The first, with Id 0 and SourceId -1, is the
    // editor's own and is dropped; the second has Id 2 and SourceId 0 and stays.
    ASSERT_EQ(std::ssize(l.doc.EventList), 1);
    const EventRecord &e = *l.doc.EventList[0];
    EXPECT_EQ(e.Id, 2);
    EXPECT_EQ(e.StartTime, 2.5f);
    EXPECT_EQ(e.Radius, 3.0f);
    ASSERT_EQ(std::ssize(e.Animations), 1);
    // The fraction is cut off, not rounded: 7.9 becomes 7.
    EXPECT_EQ(e.Animations[0]->SkinLeft, 7);
    EXPECT_EQ(e.Animations[0]->ParamSource, L"");
    // No library was passed, so the animation file cannot be looked up.
    EXPECT_EQ(e.Animations[0]->BoneListIndex, -1);
    EXPECT_EQ(std::ssize(e.StartConditions), 1);

    // The search uses the name left after the path prefix is cut: "walk.ani" is second in
    // BoneFiles, hence index 1. The animation names no object file, so its transform index stays
    // -1.
    AnimationLibrary library;
    library.BoneFiles = {L"run.ani", L"walk.ani"};
    Loaded withLibrary(L"<SpaceInfo><Event Id='2' SourceStyle='App' SourceId='0'><Animation AnimationId='1' "
                       L"TargetStyle='Character' CharacterAniUrl='Resource\\Style1\\Mesh\\walk.ani'/></Event>"
                       L"</SpaceInfo>",
                       L"Style1", &library);
    EXPECT_EQ(withLibrary.doc.EventList[0]->Animations[0]->BoneListIndex, 1);
    EXPECT_EQ(withLibrary.doc.EventList[0]->Animations[0]->TransformListIndex, -1);
}

TEST(SpaceScriptReaderTest, SpeciesAppAttributesAndItemFunction) {
    Loaded l(L"<SpaceInfo><Resource><AppCluster Alias='Stagecaster App'><Attr Id='1' Alias='a'/>"
             L"<Attr Id='2' Alias='b'/><Attr Id='3'/><Attr Id='4'/><Attr Id='-3'/></AppCluster>"
             L"<ObjectCluster><ObjectSpecies Alias='Gun' SensorRadius='2.5'><Attr Id='1' Alias='hp' InitValue='9'/>"
             L"<AliasTagInfo FontName='Courier' FontBold='true' FontColor='255'/></ObjectSpecies>"
             L"<ObjectFunctionAttr Species='Gun' Type='2' GunShot='1.5' MultiPlayer='true'>"
             L"<ParentAttr Type='1' Species='Orc' AttrID='3'/><ParentAttr Type='7' Species='X'/>"
             L"<ParentAttr Type='1' Species='Orc' AttrID='4'/></ObjectFunctionAttr>"
             L"<Object Id='5' Species='Gun'/></ObjectCluster></Resource></SpaceInfo>");
    SpeciesInfo &app = l.doc.AppAttributes();
    // Attributes 1 and 2 are kept; those with Id 3, 4 and -3, none of which has an Alias, are not.
    ASSERT_EQ(std::ssize(app.Attrs), 2);
    EXPECT_EQ(app.Attrs[1]->Alias, L"b");
    ASSERT_EQ(std::ssize(*l.doc.SpeciesSets[2]), 1);
    const SpeciesInfo &gun = *RecordAt(*l.doc.SpeciesSets[2], 0);
    EXPECT_EQ(gun.SensorRadius, 2.5f);
    EXPECT_EQ(gun.Attrs[0]->InitValue, 9);
    EXPECT_EQ(gun.AliasTagInfo.FontName, L"Courier");
    EXPECT_EQ(gun.AliasTagInfo.FontBold, 1);
    EXPECT_EQ(gun.AliasTagInfo.FontColor, 255);
    // The function attributes stand in an element of their own, beside the species, and are joined
    // to it by Species='Gun'.
    EXPECT_EQ(gun.ObjectFunctionAttr.Type, 2);
    EXPECT_TRUE(gun.ObjectFunctionAttr.MultiPlayer);
    // Two entries share Type 1 and species Orc, so the later one takes over and AttrID is 4, not
    // 3.
    ASSERT_EQ(std::ssize(*gun.ObjectFunctionAttr.ParentAttrs[1]), 1);
    EXPECT_EQ(RecordAt(*gun.ObjectFunctionAttr.ParentAttrs[1], 0)->AttrID, 4);
    // A ParentAttr of an unknown Type does not end the reading: the Object still comes.
    EXPECT_EQ(std::ssize(l.doc.SpaceItems(ItemKind::Object)), 1);
}

TEST(SpaceScriptReaderTest, ItemWalkEndsAtIdZeroAndVariablesSkipNonPositive) {
    Loaded l(L"<SpaceInfo><Resource><NpcCluster><NPC Id='1'/><NPC Id='2' SpaceItem='false'/><NPC Id='0'/>"
             L"<NPC Id='3'/></NpcCluster></Resource><VariableCluster><Variable Id='1' Alias='v'/>"
             L"<Variable Id='0'/><Variable Id='-1'/><Variable Id='4' SourceId='2'/></VariableCluster></SpaceInfo>");
    // Id 0 ends the walk over items, so NPC 3 behind it is never read. An NPC with
    // SpaceItem='false' still counts and just carries the flag.
    ASSERT_EQ(std::ssize(l.doc.SpaceItems(ItemKind::NPC)), 2);
    EXPECT_FALSE(RecordAt(l.doc.SpaceItems(ItemKind::NPC), 1)->SpaceItem);
    // Variables are different: Ids 0 and -1 are passed over and the one with Id 4 after them is
    // still read.
    ASSERT_EQ(std::ssize(l.doc.VariableList), 2);
    EXPECT_EQ(l.doc.VariableList[1]->SourceId, 2);

    std::vector<std::unique_ptr<VariableRecord>> variables;
    // A record already in the list must be gone after loading, or the size below would be 2.
    variables.push_back(std::make_unique<VariableRecord>());
    LoadVariables(L"<SpaceInfo><VariableCluster><Variable Id='7'/></VariableCluster></SpaceInfo>", variables);
    ASSERT_EQ(std::ssize(variables), 1);
    EXPECT_EQ(variables[0]->Id, 7);
    // Text that cannot be parsed empties the list too; the previous variables are not kept.
    LoadVariables(L"not xml", variables);
    EXPECT_TRUE(variables.empty());
}

TEST(SpaceScriptReaderTest, KindWordsResolveOnceAndWriteBackAsGiven) {
    // Words must match exactly: "npc" in small letters is no kind. None is also the answer for an
    // unknown or an empty word.
    struct Case {
        const wchar_t *word;
        ItemKind kind;
    } cases[] = {{L"Character", ItemKind::Character},
                 {L"NPC", ItemKind::NPC},
                 {L"App", ItemKind::App},
                 {L"npc", ItemKind::None},
                 {L"Actor", ItemKind::None},
                 {L"", ItemKind::None}};
    for (const Case &c : cases) {
        // A std::wstring is needed here, since two wide literals or pointers cannot be joined with
        // +.
        const std::wstring word = c.word;
        Loaded l(L"<SpaceInfo><ResourceEvent><Event Id='1' SubId='1' SourceStyle='" + word +
                 L"' SourceId='2' Flag='EVENT_SHOW'><Animation Method='SetVisible' TargetStyle='" + word +
                 L"' TargetType='" + word +
                 L"' TargetId='2' AnimationId='1'/></Event></ResourceEvent></SpaceInfo>");
        ASSERT_EQ(std::ssize(l.doc.EventList), 1) << word;
        EventRecord &e = *l.doc.EventList[0];
        ASSERT_EQ(std::ssize(e.Animations), 1) << word;
        AnimationRecord &a = *e.Animations[0];
        // The kind and the original word are kept side by side, so resolving a word to None does
        // not lose it.
        for (const ItemKindText *text : {&e.SourceStyle, &a.TargetStyle, &a.TargetType}) {
            EXPECT_EQ(text->Kind(), c.kind) << word;
            EXPECT_EQ(text->Word(), word);
        }
        // Writing takes the word and not the kind. Otherwise "Actor" would come back empty or
        // changed after a load and a save.
        const std::wstring xml = rw::EventElement(e);
        for (const wchar_t *attribute : {L"SourceStyle='", L"TargetStyle='", L"TargetType='"})
            EXPECT_NE(xml.find(attribute + word + L"'"), std::wstring::npos) << attribute << word;
    }
}
