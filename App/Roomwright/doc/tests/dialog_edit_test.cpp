/*
 * Tests the functions behind the dialog attribute editor: the XML message sent for a dialog, which
 * skin elements, fields and colour swatches a control type uses, how skin entries are switched and
 * resized, and a few small conversions. Several tests start from the dialog OkDialog builds and
 * change their own copy of it. The message is compared as exact text, so attribute order, quoting
 * and line ends are part of what is fixed here.
 */
#include <gtest/gtest.h>

#include "DialogAttributeEdit.h"

using sc::vocab::ItemKind;

using namespace rw;

namespace {

// Dialog 3, RGB(10, 20, 30), Alpha 200, one button "OK" (Id 1) with the default attributes and
// skin entry 2 at (0, 0, 64, 32).
ItemRecord OkDialog() {
    ItemRecord dialog;
    dialog.Category = ItemKind::Dialog;
    dialog.Id = 3;
    // Red sits in the lowest byte: 10 + 20 * 256 + 30 * 65536 = 1971210, which the message has to
    // split into ColorR 10, ColorG 20 and ColorB 30.
    dialog.Color = 10 | 20 << 8 | 30 << 16;
    dialog.Alpha = 200;
    auto *button = new CtrlRecord;
    button->Type = 2;
    button->Id = 1;
    button->Alias = L"OK";
    auto *skin = new SkinMapEntry;
    skin->Id = 2;
    skin->UseFlag = true;
    skin->Right = 64;
    skin->Bottom = 32;
    // The raw pointers are handed to the lists here and on the next line, so nothing in this
    // function deletes them.
    button->Attr.SkinMap->emplace_back(skin);
    dialog.Ctrls.emplace_back(button);
    return dialog;
}

// The attributes of a control nobody has edited, in the order they are sent. Colours stand as
// single packed numbers: 16777215 is 0xFFFFFF and 65280 is 0x00FF00. The tag is left open at the
// end because the skin entries and the closing tag follow it.
const wchar_t kOkAttr[] =
    L"<Attr Texture='' Enable='true' Checked='true' Min='0' Max='100' Border='1' ScrollBarWidth='20' "
    L"TextColor='0' CaretColor='16777215' SelectedTextColor='0' SelectedBackColor='65280' Space='2' "
    L"FontName='Arial' FontSize='16' Bold='false' MultiLine='false' MultiSelect='false' VScroll='true' "
    L"AutoVScroll='true' Align='0' LeftScroll='false'>";

} // namespace

TEST(DialogEditTest, TheMessageOfAButtonDialogHasFiveLines) {
    // The five lines are the two opening tags, the whole dialog, and the two closing tags, with no
    // line end after the last. The control's Type of 2 does not appear in the text.
    const std::wstring expected =
        std::wstring(L"<SpaceInfo>\r\n<Resource>\r\n"
                     L"<Dialog Id='3' ColorR='10' ColorG='20' ColorB='30' Alpha='200'>"
                     L"<Ctrl Id='1' Alias='OK'>") +
        kOkAttr +
        L"<SkinMap Id='2' UseFlag='true' Top='0' Left='0' Bottom='32' Right='64'>"
        L"</SkinMap></Attr></Ctrl></Dialog>\r\n</Resource>\r\n</SpaceInfo>";
    EXPECT_EQ(DialogAttributesMessage(OkDialog()), expected);
}

TEST(DialogEditTest, TheMessageEscapesTextsAndSendsEveryControlAndEntry) {
    ItemRecord dialog = OkDialog();
    CtrlRecord &button = *dialog.Ctrls[0];
    button.Alias = L"Tom's & Jerry";
    button.Attr.Texture = L"Resource\\a&b\\CtrlSkin\\it's.png";
    button.Attr.FontName = L"<Sans>";
    // Switching the entry off must not drop it from the message; it is still sent, with UseFlag
    // false and its rectangle.
    RecordAt(*button.Attr.SkinMap, 0)->UseFlag = false;
    auto *second = new CtrlRecord;
    second->Id = 7;
    second->Alias = L"Name";
    second->Attr.Bold = true;
    second->Attr.Align = 2;
    dialog.Ctrls.emplace_back(second);

    const std::wstring xml = DialogAttributesMessage(dialog);
    // Backslashes pass through as they are; only the XML characters are replaced, in the alias,
    // the texture path and the font name alike.
    EXPECT_NE(xml.find(L"<Ctrl Id='1' Alias='Tom&apos;s &amp; Jerry'>"), std::wstring::npos) << xml.c_str();
    EXPECT_NE(xml.find(L"Texture='Resource\\a&amp;b\\CtrlSkin\\it&apos;s.png'"), std::wstring::npos);
    EXPECT_NE(xml.find(L"FontName='&lt;Sans&gt;'"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<SkinMap Id='2' UseFlag='false' Top='0' Left='0' Bottom='32' Right='64'></SkinMap>"),
              std::wstring::npos);
    // The second control follows the first without a line break, and having no skin entries its
    // Attr element closes straight after its attributes.
    EXPECT_NE(xml.find(L"</Attr></Ctrl><Ctrl Id='7' Alias='Name'><Attr Texture=''"), std::wstring::npos);
    // Only the second control can supply this, as the first keeps the default Bold of false.
    EXPECT_NE(xml.find(L"Bold='true'"), std::wstring::npos);
    EXPECT_NE(xml.find(L"Align='2' LeftScroll='false'></Attr></Ctrl></Dialog>"), std::wstring::npos);
    EXPECT_EQ(xml.find(L"Style="), std::wstring::npos);
    EXPECT_EQ(xml.find(L"Show="), std::wstring::npos);
}

TEST(DialogEditTest, OnlyADialogIsSentAndAnEmptyOneHasNoControls) {
    ItemRecord item = OkDialog();
    // Code 4 is left out of the list. The item keeps its control throughout, so the empty text
    // must come from the category and not from a lack of content.
    for (int category : {0, 1, 2, 3, 5}) {
        item.Category = ItemCategory::FromStored(category);
        EXPECT_EQ(DialogAttributesMessage(item), L"") << category;
    }
    ItemRecord empty;
    empty.Category = ItemKind::Dialog;
    empty.Id = 9;
    empty.Color = 0xFFFFFF;
    // The message sends Alpha unclamped; limiting it to 0 .. 255 is the separate job of
    // ClampAlpha.
    empty.Alpha = -4;
    EXPECT_EQ(DialogAttributesMessage(empty),
              L"<SpaceInfo>\r\n<Resource>\r\n<Dialog Id='9' ColorR='255' ColorG='255' ColorB='255' "
              L"Alpha='-4'></Dialog>\r\n</Resource>\r\n</SpaceInfo>");
}

TEST(DialogEditTest, SkinElementsAndFieldsByControlType) {
    EXPECT_EQ(SkinElementNames(2),
              (std::vector<std::wstring>{L"Pressed", L"Default", L"MouseOver", L"Focus"}));
    // An ASSERT, because front() below must not run on an empty list.
    ASSERT_EQ(SkinElementNames(6).size(), 9u);
    EXPECT_EQ(SkinElementNames(6).front(), L"SelectBack");
    EXPECT_EQ(SkinElementNames(5).size(), 7u);
    EXPECT_EQ(SkinElementNames(5).back(), L"SelItem");
    for (int type : {0, 1})
        EXPECT_EQ(SkinElementNames(type), (std::vector<std::wstring>{L"Back"}));
    for (int type : {3, 4, 7})
        EXPECT_EQ(SkinElementNames(type), (std::vector<std::wstring>{L"Back", L"Button"}));
    // The known types run from 0 to 7; a number on either side of them gives an empty list.
    EXPECT_TRUE(SkinElementNames(8).empty());
    EXPECT_TRUE(SkinElementNames(-1).empty());

    // type: list options, multi-line, checked, range, layout; then the five swatches.
    const struct {
        // Type 7 stands apart: it alone has the range fields, and it lacks the layout fields and
        // all swatches but the first. The third swatch belongs to type 1 only, the last two to
        // types 5 and 6.
        int type;
        bool fields[5];
        bool swatches[kSwatchCount];
    } rows[] = {
        {0, {false, false, false, false, true}, {true, true, false, false, false}},
        {1, {false, true, false, false, true}, {true, true, true, false, false}},
        {2, {false, false, false, false, true}, {true, true, false, false, false}},
        {3, {false, false, true, false, true}, {true, true, false, false, false}},
        {4, {false, false, true, false, true}, {true, true, false, false, false}},
        {5, {true, false, false, false, true}, {true, true, false, true, true}},
        {6, {false, false, false, false, true}, {true, true, false, true, true}},
        {7, {false, false, false, true, false}, {true, false, false, false, false}},
    };
    for (const auto &row : rows) {
        const CtrlFieldUse use = FieldsForType(row.type);
        // The flags are put in the column order of the table, so a new field has to be added at
        // the same place in both.
        const bool got[5] = {use.ListOptions, use.MultiLine, use.Checked, use.Range, use.Layout};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(got[i], row.fields[i]) << "type " << row.type << " field " << i;
        for (int s = 0; s < kSwatchCount; ++s)
            EXPECT_EQ(SwatchActive(s, row.type), row.swatches[s]) << "type " << row.type << " swatch " << s;
    }
}

TEST(DialogEditTest, SkinEntriesAreAddedSwitchedAndNeverRemoved) {
    CtrlRecord ctrl;
    // With no entry for the element the view shows -1 in its rectangle, and SetSkinRect refuses
    // instead of creating an entry.
    SkinEntryView view = ShowSkinEntry(ctrl, 1);
    EXPECT_FALSE(view.Used);
    EXPECT_EQ(view.Top, -1);
    EXPECT_EQ(view.Right, -1);
    EXPECT_FALSE(SetSkinRect(ctrl, 1, 1, 2, 3, 4));

    // Switching on is what creates the missing entry, with a rectangle of zeros.
    UseSelectSkin(ctrl, 1, true);
    ASSERT_EQ(std::ssize(*ctrl.Attr.SkinMap), 1);
    view = ShowSkinEntry(ctrl, 1);
    EXPECT_TRUE(view.Used);
    EXPECT_EQ(view.Top + view.Bottom + view.Left + view.Right, 0);

    // The arguments run top, bottom, left, right, which differs from the order Top, Left, Bottom,
    // Right in the message.
    EXPECT_TRUE(SetSkinRect(ctrl, 1, 5, 6, 7, 8));
    view = ShowSkinEntry(ctrl, 1);
    EXPECT_EQ(view.Top, 5);
    EXPECT_EQ(view.Bottom, 6);
    EXPECT_EQ(view.Left, 7);
    EXPECT_EQ(view.Right, 8);

    // A second entry for the same element: off clears both, on sets only the first.
    auto *twin = new SkinMapEntry;
    twin->Id = 1;
    ctrl.Attr.SkinMap->emplace_back(twin);
    UseSelectSkin(ctrl, 1, false);
    EXPECT_EQ(std::ssize(*ctrl.Attr.SkinMap), 2);
    EXPECT_FALSE(RecordAt(*ctrl.Attr.SkinMap, 0)->UseFlag);
    EXPECT_FALSE(RecordAt(*ctrl.Attr.SkinMap, 1)->UseFlag);
    EXPECT_FALSE(ShowSkinEntry(ctrl, 1).Used);
    // An unused entry still takes a rectangle.
    EXPECT_TRUE(SetSkinRect(ctrl, 1, 9, 9, 9, 9));
    // Switching on again reuses the first entry, so the count stays at 2. The Top of 9 read below
    // shows that the rectangle set while the entry was off was kept.
    UseSelectSkin(ctrl, 1, true);
    EXPECT_EQ(std::ssize(*ctrl.Attr.SkinMap), 2);
    EXPECT_TRUE(RecordAt(*ctrl.Attr.SkinMap, 0)->UseFlag);
    EXPECT_FALSE(RecordAt(*ctrl.Attr.SkinMap, 1)->UseFlag);
    EXPECT_EQ(ShowSkinEntry(ctrl, 1).Top, 9);
    EXPECT_FALSE(ShowSkinEntry(ctrl, 0).Used);
}

TEST(DialogEditTest, AlphaTexturePathPreviewFormatAndFont) {
    // Both limits are tested together with the values just past or beyond them: 255 stays, 256
    // becomes 255, -5 becomes 0.
    const std::pair<int, int> alphas[] = {{-5, 0}, {0, 0}, {200, 200}, {255, 255}, {256, 255}, {300, 255}};
    for (const auto &a : alphas)
        EXPECT_EQ(ClampAlpha(a.first), a.second) << a.first;

    EXPECT_EQ(SkinTexturePath(L"oa", L"button.png"), L"Resource\\oa\\CtrlSkin\\button.png");
    // The name "NONE" stands for no texture and gives an empty path.
    EXPECT_EQ(SkinTexturePath(L"oa", L"NONE"), L"");

    // Only the last extension decides, in either case, so "x.png.txt" has no preview format
    // although it contains ".png".
    const std::pair<const wchar_t *, const char *> formats[] = {
        {L"a\\b.png", "PNG"}, {L"b.PNG", "PNG"},       {L"c.jpg", "JPEG"},  {L"c.JPEG", "JPEG"},
        {L"c.jpe", "JPEG"},   {L"d.Bmp", "BMP"},       {L"e.gif", nullptr}, {L"", nullptr},
        {L"noext", nullptr},  {L"x.png.txt", nullptr},
    };
    for (const auto &f : formats) {
        const char *got = PreviewImageFormat(f.first);
        // EXPECT_STREQ compares the characters; comparing the pointers would only compare
        // addresses.
        if (f.second)
            EXPECT_STREQ(got, f.second) << f.first;
        else
            EXPECT_EQ(got, nullptr) << f.first;
    }

    // The third argument wins only when the flag is true and the text is not empty; otherwise the
    // first name stays.
    EXPECT_EQ(ChosenFontName(L"Arial", true, L"Sans"), L"Sans");
    EXPECT_EQ(ChosenFontName(L"Gone Font", false, L"Sans"), L"Gone Font");
    EXPECT_EQ(ChosenFontName(L"Arial", true, L""), L"Arial");

    ItemRecord dialog = OkDialog();
    auto *second = new CtrlRecord;
    second->Id = 5;
    dialog.Ctrls.emplace_back(second);
    // The result is a position in the list and not an Id: Id 5 is second, so 1. An Id no control
    // has gives -1.
    EXPECT_EQ(CtrlIndexById(dialog, 5), 1);
    EXPECT_EQ(CtrlIndexById(dialog, 1), 0);
    EXPECT_EQ(CtrlIndexById(dialog, 2), -1);
}
