// The dialog and control attribute editor over the main window: MoreInfo on a Dialog item, the
// attribute and skin edits, what Set Attribute stores, pushes and sends, and the skin preview.
#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTreeWidget>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "DialogUnits.h"
#include "ResourcePicker.h"

using sc::vocab::ItemKind;

using namespace rw;

namespace {

bool Has(const std::wstring &text, const std::wstring &part) {
    return text.find(part) != std::wstring::npos;
}

// The widget style may shade a group box's inside a little over what the window painted.
bool Near(const QColor &a, const QColor &b) {
    // Allows a difference of up to 8 in each channel: (200, 100, 50) matches (206, 104, 53) but
    // not (209, 100, 50).
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

// The exact message for the dialog that OkDialog builds, with no value changed. Two tests compare
// it for equality, after Set Attribute and after Undo, so any change to the attribute order,
// spacing, line ends or default values shows up in both.
const wchar_t kOkExample[] =
    L"<SpaceInfo>\r\n<Resource>\r\n<Dialog Id='3' ColorR='10' ColorG='20' ColorB='30' Alpha='200'>"
    L"<Ctrl Id='1' Alias='OK'><Attr Texture='' Enable='true' Checked='true' Min='0' Max='100' Border='1' "
    L"ScrollBarWidth='20' TextColor='0' CaretColor='16777215' SelectedTextColor='0' "
    L"SelectedBackColor='65280' "
    L"Space='2' FontName='Arial' FontSize='16' Bold='false' MultiLine='false' MultiSelect='false' "
    L"VScroll='true' AutoVScroll='true' Align='0' LeftScroll='false'><SkinMap Id='2' UseFlag='true' Top='0' "
    L"Left='0' Bottom='32' Right='64'></SkinMap></Attr></Ctrl></Dialog>\r\n</Resource>\r\n</SpaceInfo>";

// Builds dialogs and their controls straight in the document and works the attribute window
// through its own controls. Most form edits stay in the window until Set Attribute (1240), whereas
// skin edits and the skin image go into the record at once; the tests rely on that difference.
class DialogAttributesTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // The style alias is handed to the resource picker and forms the folder in skin paths, as
        // in Resource\S\CtrlSkin.
        dlg_->StyleAlias = L"S";
    }
    void TearDown() override {
        // A hook set by a test captures that test's local variables by reference, and they are
        // gone by now, so it has to be removed before anything can call it again.
        SetResourcePickerHook(nullptr);
        DialogFixture::TearDown();
    }
    CAttributeDlg &W() { return dlg_->DialogAttributes(); }
    QLineEdit *Edit(int id) { return W().ControlAs<QLineEdit>(id); }
    QCheckBox *Check(int id) { return W().ControlAs<QCheckBox>(id); }
    QComboBox *Combo(int id) { return W().ControlAs<QComboBox>(id); }
    QListWidget *List(int id) { return W().ControlAs<QListWidget>(id); }
    QString Label(int id) { return W().ControlAs<QLabel>(id)->text(); }
    void Click(int id) { W().ControlAs<QAbstractButton>(id)->click(); }
    // An empty text sends no keys and would leave the old one standing, so this cannot be used to
    // clear an edit.
    void Retype(int id, const QString &text) {
        Edit(id)->selectAll();
        QTest::keyClicks(Edit(id), text);
    }
    QStringList Items(QComboBox *c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    // The dialog owns the new control. The returned pointer holds while further controls are
    // added, and ends with the removal of this one. Type 1 is an edit box and type 2 a button.
    CtrlRecord *AddCtrl(ItemRecord &dialog, int type, int id, const std::wstring &alias) {
        auto *c = new CtrlRecord;
        c->Type = type;
        c->Id = id;
        c->Alias = alias;
        dialog.Ctrls.emplace_back(c);
        return c;
    }
    // Dialog 3, RGB(10, 20, 30), Alpha 200, one button "OK" with the default attributes and skin
    // entry 2 at (0, 0, 64, 32).
    ItemRecord *OkDialog() {
        ItemRecord *dialog = AddSpaceItem(ItemKind::Dialog, 3, 40, 50);
        dialog->Alias = L"Menu";
        // Red sits in the lowest byte: 10 + 20 * 256 + 30 * 65536 = 1971210. The message splits it
        // again into ColorR='10' ColorG='20' ColorB='30'.
        dialog->Color = 10 | 20 << 8 | 30 << 16;
        dialog->Alpha = 200;
        CtrlRecord *button = AddCtrl(*dialog, 2, 1, L"OK");
        auto *skin = new SkinMapEntry;
        skin->Id = 2;
        // Left and Top keep their default of 0 and UseFlag its default of true, as the SkinMap
        // element in kOkExample shows.
        skin->Right = 64;
        skin->Bottom = 32;
        button->Attr.SkinMap->emplace_back(skin);
        return dialog;
    }
    // With a control the selection is of kind Ctrl and the window opens on that control; without
    // one it is the dialog itself and the window opens on its first control.
    void MoreInfo(ItemRecord *item, CtrlRecord *ctrl = nullptr) {
        dlg_->SetSelection(ctrl ? ItemKind::Ctrl : ItemKind::Dialog, item, ctrl);
        dlg_->ControlAs<QAbstractButton>(IDC_MORE_INFO)->click();
    }
    // The order is top, bottom, left, right. The entry made by OkDialog therefore reads "0", "32",
    // "0", "64".
    QStringList SkinTexts() {
        return {Edit(1128)->text(), Edit(1257)->text(), Edit(1133)->text(), Edit(1136)->text()};
    }
    bool SkinEditsEnabled() {
        return Edit(1128)->isEnabled() && Edit(1257)->isEnabled() && Edit(1133)->isEnabled() &&
               Edit(1136)->isEnabled();
    }
    // Writes a 4 x 2 image of one colour; the path is relative to the working folder.
    void WriteImage(const QString &relative, const QColor &colour, const char *format) {
        // QImage::save does not create missing folders, so the path is made first.
        QDir().mkpath(QFileInfo(relative).path());
        QImage image(4, 2, QImage::Format_RGB32);
        image.fill(colour);
        // A failed assertion here returns from this helper only; the test goes on and fails later
        // at the preview.
        ASSERT_TRUE(image.save(relative, format));
    }
    // grab paints the widget anew, so a changed image is seen without running the event loop.
    QColor PreviewPixel(int x, int y) { return W().Preview().grab().toImage().pixelColor(x, y); }
    void SaveShot(const QString &name) { ::SaveShot(W(), name); }
};

} // namespace

// Nothing is edited between opening and Set Attribute, so this checks the round trip: each value
// goes from the record into the form and back into the message unchanged.
TEST_F(DialogAttributesTest, SetAttributeSendsTheWholeDialogAndPushesTheOldState) {
    ItemRecord *dialog = OkDialog();
    MoreInfo(dialog);
    ASSERT_TRUE(W().isVisible());
    EXPECT_EQ(W().windowTitle(), QStringLiteral("Attribute"));
    EXPECT_EQ(W().size(), WindowUnitsToPixels(&W(), QRect(0, 0, 714, 486)).size());
    EXPECT_EQ(W().EditedItem(), dialog);
    EXPECT_EQ(W().EditedDialogId(), 3);
    EXPECT_EQ(Label(1187), QStringLiteral("Menu"));
    EXPECT_EQ(Edit(1236)->text(), QStringLiteral("200"));
    EXPECT_EQ(W().ControlAs<QSlider>(1331)->value(), 200);
    ASSERT_EQ(List(1237)->count(), 1);
    EXPECT_EQ(List(1237)->currentRow(), 0);
    EXPECT_EQ(List(1237)->item(0)->text(), QStringLiteral("OK"));
    EXPECT_EQ(W().Colour(kSwatchDialog), dialog->Color);
    // White is the default caret colour, and the same value appears in kOkExample as the decimal
    // 16777215.
    EXPECT_EQ(W().Colour(kSwatchCaret), 0xFFFFFFu);
    // The row of an element is also the Id of its skin entry: Pressed is 0 and MouseOver is 2.
    // OkDialog has an entry for Id 2 alone, so the window opens with the skin edits off.
    EXPECT_EQ(Items(Combo(1255)), QStringList({"Pressed", "Default", "MouseOver", "Focus"}));
    EXPECT_EQ(Combo(1410)->currentText(), QStringLiteral("LEFT"));
    EXPECT_EQ(Edit(1103)->text(), QStringLiteral("100"));
    EXPECT_EQ(Edit(1116)->text(), QStringLiteral("20"));
    EXPECT_EQ(Edit(1005)->text(), QStringLiteral("16"));
    EXPECT_TRUE(Check(1056)->isChecked());
    EXPECT_FALSE(Check(1238)->isChecked());
    // A button: no range, no list options, no multi-line or checked state; layout and skin on.
    for (int id : {1241, 1103, 1409, 1411, 1053, 1264, 1051, 1059})
        EXPECT_FALSE(W().Control(id)->isEnabled()) << id;
    for (int id : {1109, 1116, 1123, 1410, 1256})
        EXPECT_TRUE(W().Control(id)->isEnabled()) << id;
    // Element 0 (Pressed) has no entry.
    EXPECT_FALSE(Check(1256)->isChecked());
    EXPECT_EQ(SkinTexts(), QStringList({"-1", "-1", "-1", "-1"}));
    EXPECT_FALSE(SkinEditsEnabled());
    SaveShot("dialog_attributes.png");

    // Drops what opening may have sent, so the count below covers the click alone.
    engine_.resets.clear();
    Click(1240);
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_EQ(engine_.resets[0], kOkExample);
    // The undo entry holds the item and the control as they were opened.
    ASSERT_EQ(std::ssize(dlg_->UndoStack()), 1);
    const UndoCommand &entry = *dlg_->UndoStack()[0];
    EXPECT_EQ(entry.Command, L"SetItem");
    // Item and control are both stored, because one Set Attribute changes the two together and
    // Undo has to bring both back. The check comes before they are read through.
    ASSERT_TRUE(entry.Item && entry.Ctrl);
    EXPECT_EQ(entry.Item->Id, 3);
    EXPECT_EQ(entry.Item->Category, ItemKind::Dialog);
    EXPECT_EQ(entry.Ctrl->Alias, L"OK");
    EXPECT_FALSE(entry.Camera);
    EXPECT_TRUE(dlg_->Modified);
}

TEST_F(DialogAttributesTest, AlphaIsClampedToAByteAndFollowsTheTrackbar) {
    ItemRecord *dialog = OkDialog();
    MoreInfo(dialog);
    auto *slider = W().ControlAs<QSlider>(1331);
    // A number outside 0 to 255 is rewritten in the edit: "300" becomes "255" and "-7" becomes
    // "0". Text that is no number stays as typed, so "abc" is still shown while the slider and the
    // record take 0.
    const struct {
        const char *typed;
        const char *shown;
        int value;
    } rows[] = {{"300", "255", 255}, {"17", "17", 17}, {"-7", "0", 0}, {"abc", "abc", 0}};
    for (const auto &row : rows) {
        Retype(1236, QString::fromLatin1(row.typed));
        EXPECT_EQ(Edit(1236)->text(), QString::fromLatin1(row.shown)) << row.typed;
        EXPECT_EQ(slider->value(), row.value) << row.typed;
        engine_.resets.clear();
        Click(1240);
        EXPECT_EQ(dialog->Alpha, row.value) << row.typed;
        ASSERT_EQ(engine_.resets.size(), 1u);
        // The closing quote and bracket belong to the search, so a value cannot match as the
        // beginning of a longer one.
        EXPECT_TRUE(Has(engine_.resets[0], L"Alpha='" + std::to_wstring(row.value) + L"'>")) << row.typed;
    }
    // Letting go of the trackbar writes its position into the text.
    slider->setValue(90);
    QTest::mouseRelease(slider, Qt::LeftButton);
    EXPECT_EQ(Edit(1236)->text(), QStringLiteral("90"));
}

TEST_F(DialogAttributesTest, SkinEntriesAreSwitchedAndEditedInTheDocument) {
    ItemRecord *dialog = OkDialog();
    MoreInfo(dialog);
    // A reference to the stored control, not to the window's copy: the skin edits below are
    // expected to show here before Set Attribute is pressed.
    CtrlRecord &button = *dialog->Ctrls[0];
    // MouseOver (Id 2) has its rectangle.
    Combo(1255)->setCurrentIndex(2);
    // Qt raises activated for a user's choice and not for setCurrentIndex, so the test has to emit
    // it for the window to load the element.
    emit Combo(1255)->activated(2);
    EXPECT_TRUE(Check(1256)->isChecked());
    EXPECT_EQ(SkinTexts(), QStringList({"0", "32", "0", "64"}));
    EXPECT_TRUE(SkinEditsEnabled());

    // Unchecked: the entry stays, unused, with its rectangle; Set sends it so.
    QTest::mouseClick(Check(1256), Qt::LeftButton);
    EXPECT_FALSE(Check(1256)->isChecked());
    // The edits show -1 for an unused entry just as for a missing one, although the record keeps
    // its rectangle, as the message below confirms.
    EXPECT_EQ(SkinTexts(), QStringList({"-1", "-1", "-1", "-1"}));
    EXPECT_FALSE(SkinEditsEnabled());
    ASSERT_EQ(std::ssize(*button.Attr.SkinMap), 1);
    EXPECT_FALSE(RecordAt(*button.Attr.SkinMap, 0)->UseFlag);
    EXPECT_EQ(std::ssize(dlg_->UndoStack()), 0); // skin edits push no undo entry
    engine_.resets.clear();
    Click(1240);
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_TRUE(Has(engine_.resets[0],
                    L"<SkinMap Id='2' UseFlag='false' Top='0' Left='0' Bottom='32' Right='64'></SkinMap>"))
        << std::string(engine_.resets[0].begin(), engine_.resets[0].end());

    // Checking Pressed (Id 0) adds an entry with a zero rectangle; typing edits it.
    Combo(1255)->setCurrentIndex(0);
    emit Combo(1255)->activated(0);
    EXPECT_EQ(SkinTexts(), QStringList({"-1", "-1", "-1", "-1"}));
    QTest::mouseClick(Check(1256), Qt::LeftButton);
    EXPECT_EQ(SkinTexts(), QStringList({"0", "0", "0", "0"}));
    ASSERT_EQ(std::ssize(*button.Attr.SkinMap), 2);
    // The new entry is appended, so Id 0 stands at index 1 behind Id 2. Entries have to be found
    // by their Id and not by their position.
    const SkinMapEntry &added = *RecordAt(*button.Attr.SkinMap, 1);
    EXPECT_EQ(added.Id, 0);
    EXPECT_TRUE(added.UseFlag);
    Retype(1128, QStringLiteral("12"));
    Retype(1136, QStringLiteral("48"));
    // Text that is no number counts as 0, so Bottom stays at 0 while Top and Right take 12 and 48.
    Retype(1257, QStringLiteral("x"));
    EXPECT_EQ(added.Top, 12);
    EXPECT_EQ(added.Right, 48);
    EXPECT_EQ(added.Bottom, 0);
    EXPECT_EQ(RecordAt(*button.Attr.SkinMap, 0)->Right, 64); // the other element's entry is untouched
}

// The message quotes its values with apostrophes, so a raw apostrophe in an alias would end the
// value early and a raw ampersand would start an entity. The list and the label show the plain
// text; escaping takes place in the message alone.
TEST_F(DialogAttributesTest, AliasesAndPathsAreEscapedAndEveryControlIsSent) {
    ItemRecord *dialog = OkDialog();
    dialog->Ctrls[0]->Alias = L"Tom's & Co";
    CtrlRecord *list = AddCtrl(*dialog, 5, 4, L"Names");
    list->Attr.Texture = L"Resource\\S\\CtrlSkin\\a&b's.png";
    MoreInfo(dialog, list);
    EXPECT_EQ(List(1237)->currentRow(), 1);
    EXPECT_EQ(List(1237)->item(0)->text(), QStringLiteral("Tom's & Co"));
    EXPECT_EQ(Label(1303), QStringLiteral("Resource\\S\\CtrlSkin\\a&b's.png"));
    // The elements on offer depend on the control's type: seven here, four for the button and two
    // for type 7.
    EXPECT_EQ(Items(Combo(1255)).size(), 7);
    for (int id : {1409, 1411, 1053, 1264, 1109})
        EXPECT_TRUE(W().Control(id)->isEnabled()) << id;
    // Changes the form only. The record and the message take the value with the click on 1240.
    Check(1053)->setChecked(true);
    engine_.resets.clear();
    Click(1240);
    ASSERT_EQ(engine_.resets.size(), 1u);
    const std::wstring &xml = engine_.resets[0];
    EXPECT_TRUE(Has(xml, L"<Ctrl Id='1' Alias='Tom&apos;s &amp; Co'><Attr Texture=''"));
    EXPECT_TRUE(
        Has(xml, L"<Ctrl Id='4' Alias='Names'><Attr Texture='Resource\\S\\CtrlSkin\\a&amp;b&apos;s.png'"));
    EXPECT_TRUE(list->Attr.MultiSelect);
    EXPECT_TRUE(Has(xml, L"MultiSelect='true'"));
    // Only the selected control took the form; the button kept its own attributes.
    EXPECT_FALSE(dialog->Ctrls[0]->Attr.MultiSelect);
}

TEST_F(DialogAttributesTest, ADialogWithoutControlsIsReportedAndNotShown) {
    ItemRecord *dialog = AddSpaceItem(ItemKind::Dialog, 6, 0, 0);
    MoreInfo(dialog);
    EXPECT_EQ(messages_, std::vector<std::wstring>{L"Empty Dialog!"});
    EXPECT_FALSE(W().isVisible());
    // Set Attribute without a control does nothing.
    engine_.resets.clear();
    // Called directly, since the window was not opened and has no control on show. It must return
    // before it pushes an undo entry or sends anything.
    W().ApplyCtrlAttributes(0);
    EXPECT_TRUE(engine_.resets.empty());
    EXPECT_EQ(std::ssize(dlg_->UndoStack()), 0);
}

TEST_F(DialogAttributesTest, MoreInfoOpensTheSelectedControlAndNothingForAVanishedOne) {
    ItemRecord *dialog = OkDialog();
    CtrlRecord *slider = AddCtrl(*dialog, 7, 9, L"Volume");
    MoreInfo(dialog, slider);
    ASSERT_TRUE(W().isVisible());
    EXPECT_EQ(List(1237)->currentRow(), 1);
    EXPECT_EQ(Items(Combo(1255)), QStringList({"Back", "Button"}));
    EXPECT_TRUE(W().Control(1241)->isEnabled());
    EXPECT_FALSE(W().Control(1109)->isEnabled());
    // Whether a swatch can be used follows from the type of the control on show. Type 7 has no
    // text colour to choose.
    EXPECT_FALSE(SwatchActive(kSwatchText, W().CtrlSnapshot().Type));

    // Choosing the other control in the list shows it.
    List(1237)->setCurrentRow(0);
    // CtrlSnapshot is the window's copy of the chosen control, so it has to be replaced when the
    // list row changes.
    EXPECT_EQ(W().CtrlSnapshot().Alias, L"OK");
    EXPECT_FALSE(W().Control(1241)->isEnabled());

    // A selected control the dialog no longer has: MoreInfo hides the window and opens nothing.
    CtrlRecord gone;
    // This record is in no dialog and its Id matches none of the controls. It lives on the stack,
    // so the later MoreInfo without a control also takes the selection off it before it goes out
    // of scope.
    gone.Id = 77;
    MoreInfo(dialog, &gone);
    EXPECT_FALSE(W().isVisible());
    // Run mode and the action editor hide the window too.
    MoreInfo(dialog);
    ASSERT_TRUE(W().isVisible());
    dlg_->SetRunMode(true);
    EXPECT_FALSE(W().isVisible());
    dlg_->SetRunMode(false);
}

TEST_F(DialogAttributesTest, TheSwatchesOpenTheColourDialogOnlyWhereActive) {
    ItemRecord *dialog = OkDialog();
    CtrlRecord *edit = AddCtrl(*dialog, 1, 2, L"Name");
    MoreInfo(dialog, edit);
    int opened = 0;
    QTimer chooser;
    // The colour dialog is modal and keeps the click from returning until it closes. A timer with
    // interval 0 fires inside the dialog's own event loop, where it can choose a colour and
    // accept.
    chooser.setInterval(0);
    QObject::connect(&chooser, &QTimer::timeout, [&opened] {
        if (auto *colours = qobject_cast<QColorDialog *>(QApplication::activeModalWidget())) {
            ++opened;
            colours->setCurrentColor(QColor(200, 100, 50));
            colours->accept();
        }
    });
    chooser.start();
    // The dialog swatch lies in the "Dialog" group and the caret swatch in "Ctrl": the click
    // goes through the group box to the window.
    const auto clickAt = [this](int groupId, QPoint windowPoint) {
        auto *group = W().findChild<QGroupBox *>(QString::number(groupId));
        // Swatch rectangles are in window coordinates, while mouseClick wants a point in the
        // widget it is sent to, so the point is mapped into the group box first.
        QTest::mouseClick(group, Qt::LeftButton, {}, group->mapFrom(&W(), windowPoint));
    };
    clickAt(1374, W().SwatchRect(kSwatchDialog).center());
    EXPECT_EQ(opened, 1);
    clickAt(1375, W().SwatchRect(kSwatchCaret).center());
    EXPECT_EQ(opened, 2);
    clickAt(1375, W().SwatchRect(kSwatchSelectedBack).center()); // inactive for an edit box
    EXPECT_EQ(opened, 2);
    chooser.stop();
    // The colour chosen was (200, 100, 50). With red in the lowest byte that is 0x32 for blue,
    // 0x64 for green and 0xC8 for red, or 3302600 in decimal, as the message gives it for
    // CaretColor.
    EXPECT_EQ(W().Colour(kSwatchDialog), 0x3264C8u);
    EXPECT_EQ(W().Colour(kSwatchCaret), 0x3264C8u);
    // The painted swatch shows the colour; the inactive one only its outline.
    const QImage shot = W().grab().toImage();
    EXPECT_TRUE(Near(shot.pixelColor(W().SwatchRect(kSwatchDialog).center()), QColor(200, 100, 50)));
    EXPECT_TRUE(Near(shot.pixelColor(W().SwatchRect(kSwatchCaret).center()), QColor(200, 100, 50)));
    EXPECT_TRUE(Near(shot.pixelColor(W().SwatchRect(kSwatchSelectedBack).topLeft()), QColor(200, 200, 200)));
    // The default colour for a selected background is 65280, which is pure green. An inactive
    // swatch must not be filled with it.
    EXPECT_FALSE(Near(shot.pixelColor(W().SwatchRect(kSwatchSelectedBack).center()), QColor(0, 255, 0)));
    // Nothing reaches the records before Set.
    EXPECT_EQ(dialog->Color, static_cast<uint32_t>(10 | 20 << 8 | 30 << 16));
    Click(1240);
    EXPECT_EQ(dialog->Color, 0x3264C8u);
    EXPECT_EQ(edit->Attr.CaretColor, 0x3264C8);
    EXPECT_TRUE(Has(engine_.resets.back(), L"ColorR='200' ColorG='100' ColorB='50'"));
    EXPECT_TRUE(Has(engine_.resets.back(), L"CaretColor='3302600'"));
}

TEST_F(DialogAttributesTest, AFontTheListLacksIsKeptUntilTheAuthorChoosesOne) {
    ItemRecord *dialog = OkDialog();
    CtrlRecord &button = *dialog->Ctrls[0];
    button.Attr.FontName = L"No Such Font 4711";
    MoreInfo(dialog);
    // No row of the list stands for this font, so Set Attribute has to keep the stored name
    // instead of taking an empty or neighbouring one.
    Click(1240);
    EXPECT_EQ(button.Attr.FontName, L"No Such Font 4711");
    EXPECT_TRUE(Has(engine_.resets.back(), L"FontName='No Such Font 4711'"));

    QListWidget *fonts = List(1239);
    ASSERT_GT(fonts->count(), 0);
    const int row = fonts->count() > 1 ? 1 : 0;
    // Setting the row that is already current raises no change signal, so row 1 is taken, or row 0
    // if row 1 is the current one.
    fonts->setCurrentRow(row == fonts->currentRow() ? 0 : row);
    const std::wstring chosen = fonts->currentItem()->text().toStdWString();
    Click(1240);
    EXPECT_EQ(button.Attr.FontName, chosen);
}

TEST_F(DialogAttributesTest, TheSkinImageIsChosenFromTheStyleAndPreviewedInAnyLetterCase) {
    ItemRecord *dialog = OkDialog();
    WriteImage(QStringLiteral("Resource/S/CtrlSkin/skin.PNG"), QColor(255, 0, 0), "PNG");
    WriteImage(QStringLiteral("Resource/S/CtrlSkin/blue.bmp"), QColor(0, 0, 255), "BMP");
    MoreInfo(dialog);
    // Without a Texture the preview is plain black, which is also what "NONE" has to bring back at
    // the end.
    EXPECT_EQ(PreviewPixel(100, 100), QColor(Qt::black)); // no Texture yet
    EXPECT_EQ(W().Preview().geometry(), WindowUnitsToPixels(&W(), QRect(484, 143, 202, 205)));

    std::vector<std::pair<int, std::wstring>> asked;
    std::wstring answer = L"skin.PNG";
    // Takes the place of the picker window. It captures asked and answer by reference, so the test
    // sets the next reply by changing answer; an empty one returns false, which stands for Cancel.
    SetResourcePickerHook([&](int kind, const std::wstring &style, std::wstring &chosen) {
        asked.emplace_back(kind, style);
        chosen = answer;
        return !answer.empty();
    });
    Click(1258);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(2, std::wstring(L"S")));
    CtrlRecord &button = *dialog->Ctrls[0];
    // The name from the picker becomes a full path with backslashes, although the file was written
    // under forward slashes, so the preview has to convert the separators to find it. The path is
    // in the record before Set Attribute is pressed.
    EXPECT_EQ(button.Attr.Texture, L"Resource\\S\\CtrlSkin\\skin.PNG");
    EXPECT_EQ(Label(1303), QStringLiteral("Resource\\S\\CtrlSkin\\skin.PNG"));
    // Stretched over the whole square.
    for (const QPoint p : {QPoint(0, 0), QPoint(100, 100), QPoint(199, 199)})
        EXPECT_EQ(PreviewPixel(p.x(), p.y()), QColor(255, 0, 0)) << p.x();
    SaveShot("dialog_attributes_skin.png");

    // A click on the preview asks too.
    answer = L"blue.bmp";
    QTest::mouseClick(&W().Preview(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(PreviewPixel(10, 190), QColor(0, 0, 255));

    // Cancelled: nothing changes.
    answer.clear();
    Click(1258);
    // The image from the previous choice remains, since a cancelled picker must not touch the
    // record or the preview.
    EXPECT_EQ(button.Attr.Texture, L"Resource\\S\\CtrlSkin\\blue.bmp");

    // "NONE" chooses no skin at all.
    answer = L"NONE";
    Click(1258);
    EXPECT_EQ(button.Attr.Texture, L"");
    EXPECT_EQ(Label(1303), QString());
    EXPECT_EQ(PreviewPixel(100, 100), QColor(Qt::black));
    engine_.resets.clear();
    Click(1240);
    EXPECT_TRUE(Has(engine_.resets.back(), L"<Attr Texture='' "));
}

// Alpha belongs to the dialog and Border to its control, so changing one of each shows that a
// single undo entry covers both records.
TEST_F(DialogAttributesTest, UndoRestoresTheDialogAndReopensTheWindow) {
    ItemRecord *dialog = OkDialog();
    MoreInfo(dialog);
    Retype(1236, QStringLiteral("100"));
    Retype(1109, QStringLiteral("5"));
    Click(1240);
    EXPECT_EQ(dialog->Alpha, 100);
    EXPECT_EQ(dialog->Ctrls[0]->Attr.Border, 5);
    ASSERT_EQ(std::ssize(dlg_->UndoStack()), 1);

    engine_.resets.clear();
    dlg_->SetSelection(ItemKind::Dialog, dialog, nullptr);
    dlg_->Undo();
    // Undo writes the old values back into the existing record, so the pointers taken at the start
    // can still be read.
    EXPECT_EQ(dialog->Alpha, 200);
    EXPECT_EQ(dialog->Ctrls[0]->Attr.Border, 1);
    EXPECT_EQ(std::ssize(dlg_->UndoStack()), 0);
    ASSERT_FALSE(engine_.resets.empty());
    // Undo may send further messages around this one, so the test looks for the full text anywhere
    // in the list and does not fix its position.
    bool sent = false;
    for (const std::wstring &xml : engine_.resets)
        sent = sent || xml == kOkExample;
    EXPECT_TRUE(sent);
    ASSERT_TRUE(W().isVisible());
    EXPECT_EQ(Edit(1236)->text(), QStringLiteral("200"));
    EXPECT_EQ(Edit(1109)->text(), QStringLiteral("1"));
}

TEST_F(DialogAttributesTest, CloseEscDeletionAndANewDocumentLetGoOfTheDialog) {
    ItemRecord *dialog = OkDialog();
    MoreInfo(dialog);
    // Neither Esc nor Return may close this window, unlike the species editor, where both can.
    QTest::keyClick(Edit(1236), Qt::Key_Escape);
    QTest::keyClick(&W(), Qt::Key_Return);
    EXPECT_TRUE(W().isVisible());
    Click(1088);
    EXPECT_FALSE(W().isVisible());
    // Closing drops the pointer to the record, so a later change to the document cannot leave it
    // dangling. The dialog's id is kept, being a plain number.
    EXPECT_EQ(W().EditedItem(), nullptr);
    EXPECT_EQ(W().EditedDialogId(), 3);

    MoreInfo(dialog);
    W().close();
    EXPECT_FALSE(W().isVisible());
    EXPECT_EQ(W().EditedItem(), nullptr);

    // Deleting the edited dialog hides the window.
    MoreInfo(dialog);
    ASSERT_TRUE(W().isVisible());
    dlg_->SetSelection(ItemKind::Dialog, dialog, nullptr);
    dlg_->DeleteItem(false);
    EXPECT_FALSE(W().isVisible());
    EXPECT_EQ(W().EditedItem(), nullptr);

    // A cleared document takes the window's dialog with it.
    ItemRecord *other = OkDialog();
    MoreInfo(other);
    ASSERT_TRUE(W().isVisible());
    dlg_->ClearDocument();
    EXPECT_FALSE(W().isVisible());
    EXPECT_EQ(W().EditedItem(), nullptr);
}

TEST_F(DialogAttributesTest, TheExplorerAndUndoOfADeleteSendTheDialogsAttributes) {
    // Gives the index of the first message equal to the text, or -1 if there is none. Callers
    // check for -1 before comparing two positions, as it would otherwise count as earlier than any
    // other.
    const auto position = [this](const std::wstring &xml) {
        for (size_t i = 0; i < engine_.resets.size(); ++i)
            if (engine_.resets[i] == xml)
                return static_cast<int>(i);
        return -1;
    };
    // A button double-clicked into the selected dialog: the whole dialog follows its placement.
    AddSpaceItem(ItemKind::Back, 1, 0, 0);
    ItemRecord *dialog = OkDialog();
    dlg_->SetSelection(ItemKind::Dialog, dialog, nullptr);
    dlg_->Tree()->setCurrentItem(dlg_->CtrlItemNode()->child(2));
    dlg_->OnTreeDblClk();
    ASSERT_EQ(std::ssize(dialog->Ctrls), 2)
        << (messages_.empty() ? "" : std::string(messages_[0].begin(), messages_[0].end()));
    ASSERT_FALSE(engine_.resets.empty());
    EXPECT_EQ(engine_.resets.back(), DialogAttributesMessage(*dialog));

    // A deleted dialog comes back with its attributes sent before its placement.
    dialog->Ctrls[0]->Attr.Border = 7;
    dlg_->SetSelection(ItemKind::Dialog, dialog, nullptr);
    dlg_->DeleteItem(true);
    ASSERT_TRUE(dlg_->SpaceItems(ItemKind::Dialog).empty());
    engine_.resets.clear();
    dlg_->Undo();
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Dialog)), 1);
    // The record is looked up again after Undo, because the old pointer does not survive the
    // deletion. The expected messages are then built from the restored record.
    ItemRecord *restored = RecordAt(dlg_->SpaceItems(ItemKind::Dialog), 0);
    ASSERT_EQ(std::ssize(restored->Ctrls), 2);
    const int attributes = position(DialogAttributesMessage(*restored));
    ASSERT_GE(attributes, 0);
    EXPECT_TRUE(Has(engine_.resets[attributes], L"Border='7'"));
    const int placed = position(PlaceDialogMessage(*restored));
    ASSERT_GE(placed, 0);
    EXPECT_LT(attributes, placed);

    // A deleted control comes back with the dialog's attributes sent after its placement.
    CtrlRecord *button = restored->Ctrls[1].get();
    // The id is copied before the deletion, since the pointer to the control cannot be read
    // afterwards.
    const int buttonId = button->Id;
    dlg_->SetSelection(ItemKind::Ctrl, restored, button);
    dlg_->DeleteItem(true);
    ASSERT_EQ(std::ssize(restored->Ctrls), 1);
    engine_.resets.clear();
    dlg_->Undo();
    ASSERT_EQ(std::ssize(restored->Ctrls), 2);
    EXPECT_EQ(restored->Ctrls[1]->Id, buttonId);
    const int sent = position(DialogAttributesMessage(*restored));
    ASSERT_GE(sent, 0);
    const CtrlRecord &back = *restored->Ctrls[1];
    const int placement = position(PlaceCtrlMessage(restored->Id, back, true, back.XSize, back.YSize));
    ASSERT_GE(placement, 0);
    // This is the reverse of the order for a whole dialog above: here the placement comes first
    // and the dialog's attributes, which include the restored control, follow it.
    EXPECT_LT(placement, sent);
}
