/*
 * Compares the XML messages built for items, dialogs, controls and space settings with fixed
 * texts. Records are filled in by hand, passed to one message function at a time, and the result
 * is matched whole or searched for a telling fragment with Has. No state passes between tests and
 * nothing is sent. Whole matches fix attribute order, number format and line breaks, so a
 * harmless-looking change of layout fails them too.
 */
#include <gtest/gtest.h>

#include "ItemMessages.h"

using sc::vocab::ItemKind;

using namespace rw;

namespace {

bool Has(const std::wstring &text, const std::wstring &part) {
    return text.find(part) != std::wstring::npos;
}

// Species, Alias and FileUrl each hold characters that XML must escape: an ampersand, a quote and
// angle brackets. The sizes keep their defaults.
ItemRecord Hero() {
    ItemRecord r;
    r.Id = 4;
    r.Species = L"Fish & Chips";
    r.Alias = L"Bob's";
    r.FileUrl = L"a<b>.cha";
    r.XPosition = 350;
    r.YPosition = 300;
    r.ZPosition = 0;
    return r;
}

} // namespace

TEST(ItemMessagesTest, FreeTextsAndTheStyleAliasAreEscapedEverywhere) {
    const ItemRecord hero = Hero();
    const std::wstring style = L"A&B";
    for (const std::wstring &xml :
         {SpeciesEntryMessage(ItemKind::Character, hero, style),
          AddItemMessage(ItemKind::Character, hero, hero, style),
          AddItemMessage(ItemKind::Back, hero, hero, style), PlaceItemMessage(ItemKind::NPC, hero, style),
          PlaceItemMessage(ItemKind::Back, hero, style), BackStyleMessage(style)}) {
        // Both checks are needed. The first fails if even one place leaves the alias raw, the
        // second if the alias is absent or escaped twice. The copy to std::string only serves the
        // failure message.
        EXPECT_FALSE(Has(xml, L"A&B")) << std::string(xml.begin(), xml.end());
        EXPECT_TRUE(Has(xml, L"A&amp;B"));
    }
    const std::wstring add = AddItemMessage(ItemKind::Character, hero, hero, style);
    // The file name is first joined to Resource, the style and Mesh; the whole path then appears
    // escaped, style included.
    EXPECT_TRUE(Has(add, L"Species='Fish &amp; Chips' Alias='Bob&apos;s' FileUrl='Resource\\A&amp;B\\Mesh\\a&lt;b&gt;.cha'"));
    EXPECT_TRUE(Has(SystemDeleteItemMessage(ItemKind::Character, 4, L"Fish & Chips"),
                    L"SubParam='Fish &amp; Chips'"));
    EXPECT_TRUE(
        Has(ItemAttributesMessage(ItemKind::Object, 4, L"x&y", Placement(), true), L"Alias='x&amp;y'"));
}

TEST(ItemMessagesTest, AddAndPlaceAnActorExactly) {
    ItemRecord hero;
    hero.Id = 2;
    hero.Species = L"Woman";
    hero.Alias = L"Woman";
    hero.FileUrl = L"Woman.cha";
    hero.XPosition = 350;
    hero.YPosition = 300;
    hero.ZPosition = 0;
    // The sizes of 100 were never set here, so they are the defaults of ItemRecord. The message
    // declares the item and then loads it through an event with Id 0, source App, SourceId -1 and
    // ON_START, the same mark by which the script reader's tests expect such startup events to be
    // dropped.
    EXPECT_EQ(
        AddItemMessage(ItemKind::Character, hero, hero, L"S"),
        L"<SpaceInfo>\r\n<Resource>\r\n<CharacterCluster>\r\n<Character Id='2' Species='Woman' Alias='Woman' "
        L"FileUrl='Resource\\S\\Mesh\\Woman.cha' XPosition='350.000000' YPosition='300.000000' "
        L"ZPosition='0.000000' XSize='100.000000' YSize='100.000000' ZSize='100.000000' XRotate='0.000000' "
        L"YRotate='0.000000' ZRotate='0.000000'>\r\n</Character>\r\n</CharacterCluster>\r\n</Resource>\r\n"
        L"<ResourceEvent>\r\n<Event Id='0' Alias='LoadInitUser' SourceStyle='App' SourceId='-1'\r\n"
        L"Flag='ON_START' ParamType='APP_VARIABLE' Time='0' MatchEvent='-1' LinkEvent=''>\r\n"
        L"<Animation Method='LoadItem' TargetStyle='Character' TargetId='2' Alias='Woman' AnimationId='-1'>"
        L"\r\n</Animation>\r\n</Event>\r\n</ResourceEvent>\r\n</SpaceInfo>");
    // Placing an NPC uses its own cluster and tag, leaves out Species, and moves the item through
    // SetItemPos with the record's position.
    const std::wstring place = PlaceItemMessage(ItemKind::NPC, hero, L"S");
    EXPECT_TRUE(Has(place, L"<NpcCluster>\r\n<NPC Id='2' Alias='Woman' FileUrl='Resource\\S\\Mesh\\Woman.cha' "
                           L"XSize='100.000000'"));
    EXPECT_TRUE(Has(place, L"Method='SetItemPos' TargetStyle='NPC' TargetId='2' Alias='Woman' AnimationId='-1' "
                           L"TransformX='350.000000' TransformY='300.000000' TransformZ='0.000000'>"));
}

TEST(ItemMessagesTest, DeleteByKind) {
    // dialog is passed in every case but matters only for code 5, a control. The others pass 9 and
    // still expect ParentId -1 in the action, while control 3 of dialog 2 gets ParentId 2 and a
    // head with ParentId -1 instead of 0.
    struct Case {
        int kind, id, dialog;
        const wchar_t *head, *action;
    } cases[] = {
        {0, 1, 9, L"SourceId='-1' ParentId='0'", L"Method='DeleteItem' TargetStyle='Back' TargetId='1' ParentId='-1'"},
        {3, 5, 9, L"SourceId='-1' ParentId='0'", L"Method='DeleteItem' TargetStyle='Object' TargetId='5' ParentId='-1'"},
        {4, 2, 9, L"SourceId='-1' ParentId='0'", L"Method='DeleteDialog' TargetStyle='Dialog' TargetId='2' ParentId='-1'"},
        {5, 3, 2, L"SourceId='-1' ParentId='-1'", L"Method='DeleteCtrl' TargetStyle='Ctrl' TargetId='3' ParentId='2'"},
    };
    for (const Case &c : cases) {
        const std::wstring xml = DeleteItemMessage(sc::vocab::KindOfCode(c.kind), c.id, c.dialog);
        EXPECT_TRUE(Has(xml, c.head)) << c.kind;
        EXPECT_TRUE(Has(xml, c.action)) << c.kind;
    }
}

TEST(ItemMessagesTest, SpaceSettings) {
    EXPECT_EQ(RenderMethodMessage(2), L"<SpaceInfo><Resource RenderMethod='cartoon'></Resource></SpaceInfo>");
    // Row 0 still sends a message, with an empty method, whereas a row of -1, no selection, gives
    // no message at all.
    EXPECT_EQ(RenderMethodMessage(0), L"<SpaceInfo><Resource RenderMethod=''></Resource></SpaceInfo>");
    EXPECT_EQ(RenderMethodMessage(-1), L"");
    EXPECT_EQ(ShadowMethodMessage(1), L"<SpaceInfo><Resource ShadowMethod='general'></Resource></SpaceInfo>");
    EXPECT_EQ(SpaceSizeMessage(795, 530),
              L"<SpaceInfo>\r\n<Resource SpaceWidth='795' SpaceHeight='530'>\r\n</Resource>\r\n</SpaceInfo>");
    // Scroll offsets are whole numbers and may be negative; zeros are written out, not omitted.
    EXPECT_EQ(SpaceScrollMessage(0, -5, 0),
              L"<SpaceInfo><Resource SpaceScrollX='0' SpaceScrollY='-5' SpaceScrollZ='0'></Resource></SpaceInfo>");
    // Default settings show a MiniMe of size 1, not the 100 that items start with.
    EXPECT_EQ(MiniMeMessage(MiniMeSettings()),
              L"<SpaceInfo><MiniMeInfo Show='true' XPosition='0.000000' YPosition='0.000000' ZPosition='0.000000' "
              L"XSize='1.000000' YSize='1.000000' ZSize='1.000000'></MiniMeInfo></SpaceInfo>");
    EXPECT_EQ(FullScreenMessage(FullScreenSettings()),
              L"<SpaceInfo><Resource><FullScreen XSize='1024' YSize='768' ColorBit='32'>\r\n</FullScreen>"
              L"</Resource></SpaceInfo>\r\n");
}

TEST(ItemMessagesTest, DialogAndControls) {
    ItemRecord dialog;
    dialog.Id = 1;
    dialog.Alias = L"Dialog";
    dialog.XPosition = 125;
    dialog.YPosition = 75;
    dialog.XSize = 250;
    dialog.YSize = 250;
    // The pointer goes into dialog.Ctrls and is used again further down, so dialog must stay alive
    // and keep this control until the end of the test.
    auto *button = new CtrlRecord;
    button->Id = 1;
    button->Type = 2;
    button->Alias = L"Button";
    button->XPosition = 50;
    button->YPosition = 50;
    button->XSize = 135;
    button->YSize = 20;
    dialog.Ctrls.emplace_back(button);
    // The dialog's own numbers have six decimals, but those of a control inside it are whole. Type
    // 2 is written as the word 'button'.
    EXPECT_EQ(AddDialogMessage(dialog),
              L"<SpaceInfo>\r\n<Resource>\r\n<Dialog Id='1' Alias='Dialog' XPosition='125.000000' "
              L"YPosition='75.000000' XSize='250.000000' YSize='250.000000'><Ctrl Id='1' Style='button' "
              L"Alias='Button' XPosition='50' YPosition='50' XSize='135' YSize='20'></Ctrl></Dialog>\r\n"
              L"</Resource>\r\n</SpaceInfo>\r\n");
    // With false the size is left out and the two zeros are ignored. With true, as below, the
    // passed size is written as given, even -2, and not the record's 135 by 20.
    EXPECT_EQ(PlaceCtrlMessage(1, *button, false, 0, 0),
              L"<SpaceInfo>\r\n<Resource>\r\n<Dialog Id='1'><Ctrl Id='1' Style='button' XPosition='50' "
              L"YPosition='50'></Ctrl></Dialog></Resource>\r\n</SpaceInfo>");
    EXPECT_TRUE(Has(PlaceCtrlMessage(1, *button, true, 135, -2), L"XSize='135' YSize='-2'"));
    // Here the style word is the tag itself, numbers have decimals, and the alias comes from the
    // argument, not from the record.
    EXPECT_TRUE(Has(CtrlAttributesMessage(1, *button, L"OK", 50, 50, 135, 20, false),
                    L"<button Id='1' Alias='OK' XPosition='50.000000' YPosition='50.000000' XSize='135.000000' "
                    L"YSize='20.000000' Show='false'></button></Dialog>"));
}
