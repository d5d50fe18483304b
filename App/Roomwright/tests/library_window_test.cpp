// The resource library window over the main window: the .lib file it keeps, the add dialog
// and the preview it sends to its own engine control.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "TestSupport.h"
#include "LibraryPreview.h"
#include "ParticleScriptFile.h"
#include "TextureAnimationFile.h"

using sc::vocab::ItemKind;

using namespace rw;

namespace {

bool Has(const std::wstring &text, const std::wstring &part) {
    return text.find(part) != std::wstring::npos;
}

// Runs the library window against real files under Resource/S. Most buttons are found by object
// name, which is the control's number written in decimal, so those numbers must match the names
// the windows give their widgets.
class LibraryWindowTest : public DialogFixture {
protected:
    // The files exist before a test opens the window, so the add dialog has a row to offer on the
    // Map, Mesh and Ani tabs. S.lib is only named here, not written; the first test relies on that
    // to see it appear on opening.
    void SetUp() override {
        DialogFixture::SetUp();
        dlg_->StyleAlias = L"S";
        Touch("Resource/S/Mesh/hero.cha");
        Touch("Resource/S/Mesh/ani.ani");
        Touch("Resource/S/Map/Bob's & Co.cha");
        dlg_->NewProject().LibraryPath = L"S.lib";
    }
    // One byte is enough where a test needs only the file's name. A failed ASSERT_TRUE returns
    // from this helper alone, so the calling test still goes on.
    void Touch(const QString &relative) {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    CLibraryDlg &L() { return dlg_->LibraryWindow(); }
    QAbstractButton *Button(const char *id) {
        return L().findChild<QAbstractButton *>(QString::fromLatin1(id));
    }
    QStringList Lines() {
        QStringList out;
        for (int i = 0; i < L().List()->count(); ++i)
            out << L().List()->item(i)->text();
        return out;
    }
    // Emitting the signal runs the slots connected to it without any mouse event. The tests count
    // tabs from 0: Map, Mesh, Ani, TransformAni, Particle, Texture.
    void ClickTab(int tab) { emit L().Tabs()->tabBarClicked(tab); }
    // Adds to whichever tab is current by driving the dialog itself: open, pick a file row, type
    // the alias, confirm. keyClicks types into what the field already holds, so a second Add
    // depends on the dialog not keeping the last alias. When the alias is refused the dialog stays
    // open, and the caller has to hide it.
    void Add(const QString &alias, int fileRow = 0) {
        Button("1068")->click();
        ASSERT_TRUE(L().AddDialog().isVisible());
        L().AddDialog().Files()->setCurrentRow(fileRow);
        QTest::keyClicks(L().AddDialog().AliasEdit(), alias);
        L().AddDialog().findChild<QAbstractButton *>(QStringLiteral("1030"))->click();
    }
    std::string Bytes(const QString &name) {
        const std::vector<unsigned char> b = ReadBytes(Path(name));
        return std::string(b.begin(), b.end());
    }
};

// Appends four bytes, lowest first, whatever the host's byte order: 19 becomes 13 00 00 00. The
// cast to unsigned keeps the shift well defined for negative values.
void Int(std::string &out, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}
// The count is in characters, not bytes, and each character takes two bytes with the low one
// first. "Hero" gives 04 00 00 00 48 00 65 00 72 00 6F 00, twelve bytes in all. The zero high byte
// is right only for ASCII input.
void Counted(std::string &out, const std::string &ascii) {
    Int(out, static_cast<int32_t>(ascii.size()));
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
}

} // namespace

// Follows one library through adding, reopening and removing, and compares the whole file with a
// hand-built image both after the first add and after the removal.
TEST_F(LibraryWindowTest, AddingAMeshWritesTheLibraryAndReopeningListsIt) {
    dlg_->OnResourceWindow();
    ASSERT_TRUE(L().isVisible());
    EXPECT_EQ(L().windowTitle(), QStringLiteral("Resource"));
    EXPECT_TRUE(QFile::exists(Path("S.lib"))); // read open-always
    EXPECT_TRUE(Lines().isEmpty());            // the Map tab has no "NONE"
    ClickTab(1);
    EXPECT_EQ(Lines(), (QStringList{"NONE"}));

    // An empty alias is refused and the dialog stays open.
    Add(QString());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], L"Alias Empty!");
    EXPECT_TRUE(L().AddDialog().isVisible());
    // Put away by hand, because Add asserts only that the dialog is visible after its click, and a
    // dialog left over from the refusal would pass that check without having been opened again.
    L().AddDialog().hide();

    Add(QStringLiteral("Hero"));
    EXPECT_FALSE(L().AddDialog().isVisible());
    // The image is a version string, then six counts that line up with tab indexes 0 to 5: no map,
    // one mesh followed by its three strings, and four empty sections. That makes 42 + 4 + 4 + 12
    // + 12 + 20 + 16 = 110 bytes. The list's "NONE" line has no place in it.
    std::string expected;
    Counted(expected, "SpaceLibrary ver0.1");
    Int(expected, 0);
    Int(expected, 1);
    Counted(expected, "Mesh");
    Counted(expected, "Hero");
    Counted(expected, "hero.cha");
    for (int i = 0; i < 4; ++i)
        Int(expected, 0);
    EXPECT_EQ(Bytes("S.lib"), expected);
    EXPECT_EQ(Lines(), (QStringList{"Hero - (hero.cha)", "NONE"}));
    EXPECT_EQ(L().List()->currentRow(), 0);
    EXPECT_EQ(L().Paths().Mesh, L"Resource\\S\\Mesh\\hero.cha");

    // A second alias for the same file is accepted as an entry of its own, and it goes after the
    // earlier one but before "NONE".
    Add(QStringLiteral("Twin"));
    EXPECT_EQ(Lines(), (QStringList{"Hero - (hero.cha)", "Twin - (hero.cha)", "NONE"}));
    L().SetLibraryPath(L"S.lib"); // reopening
    ClickTab(1);
    EXPECT_EQ(Lines(), (QStringList{"Hero - (hero.cha)", "Twin - (hero.cha)", "NONE"}));

    // Removing the last entry selects the one before it; "NONE" cannot be removed.
    L().List()->setCurrentRow(1);
    Button("1070")->click();
    EXPECT_EQ(Lines(), (QStringList{"Hero - (hero.cha)", "NONE"}));
    EXPECT_EQ(L().List()->currentRow(), 0);
    L().List()->setCurrentRow(1);
    Button("1070")->click();
    EXPECT_EQ(Lines().size(), 2);
    // The file is back to the one-mesh image, so removing an entry rewrites the library just as
    // adding does, and the refused removal of "NONE" left no trace.
    EXPECT_EQ(Bytes("S.lib"), expected);

    // The action editor's sections follow the library.
    ClickTab(2);
    Add(QStringLiteral("Walk"));
    ASSERT_EQ(std::ssize(dlg_->Library.Ani), 1);
    EXPECT_EQ(dlg_->Library.Ani[0]->File, L"ani.ani");
    SaveShot(L(), QStringLiteral("library.png"));

    // Closing also clears the chosen paths; Mesh held Hero's path right after the first Add.
    Button("1071")->click();
    EXPECT_FALSE(L().isVisible());
    EXPECT_TRUE(L().Paths().Mesh.empty());
    EXPECT_TRUE(L().Paths().BoneAni.empty());
}

TEST_F(LibraryWindowTest, ThePreviewSendsBothScriptsAndEchoesSpaceActions) {
    dlg_->OnResourceWindow();
    EXPECT_EQ(engine_.resets.front(), PreviewStartScript());
    Add(QStringLiteral("Level"), 0);
    // Cleared so that the count below covers the click alone and not the scripts sent while
    // opening and adding.
    engine_.resets.clear();
    L().List()->setCurrentRow(0);
    // setCurrentRow does not emit itemClicked, which Qt sends for mouse clicks only, so the test
    // emits it by hand.
    emit L().List()->itemClicked(L().List()->item(0));
    ASSERT_EQ(engine_.resets.size(), 2u);
    EXPECT_EQ(engine_.resets[0], PreviewResetScript());
    // The attribute value stands between single quotes, so the apostrophe in "Bob's" would end it
    // early if it were not escaped, and a bare ampersand is not valid XML.
    EXPECT_TRUE(Has(engine_.resets[1], L"FileUrl='Resource\\S\\Map\\Bob&apos;s &amp; Co.cha'"));
    EXPECT_TRUE(Has(engine_.resets[1], L"Method='LoadItemAnimation' TargetStyle='Back'")); // no mesh chosen

    engine_.resets.clear();
    // What the preview's engine fires as a space action must come back to it as a script,
    // unchanged and exactly once.
    FireSpaceAction(L"<SpaceInfo><Event Id='0'/></SpaceInfo>");
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_EQ(engine_.resets[0], L"<SpaceInfo><Event Id='0'/></SpaceInfo>");

    // Starting the action editor empties the preview and hides the window.
    dlg_->OnAction();
    EXPECT_FALSE(L().isVisible());
}

TEST_F(LibraryWindowTest, AFileThatIsNoLibraryIsReportedAndNeverOverwritten) {
    // Taken as a library, the first four bytes, "not ", would be a string length of 0x20746F6E,
    // more than 544 million characters in a file of nine bytes.
    WriteBytes(Path("S.lib"), {'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 'b'});
    dlg_->OnResourceWindow();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(Has(messages_[0], L"is not a resource library file"));
    ClickTab(1);
    Add(QStringLiteral("Hero"));
    EXPECT_EQ(Bytes("S.lib"), "not a lib");
    EXPECT_EQ(Lines(), (QStringList{"Hero - (hero.cha)", "NONE"})); // kept for this session only
}

TEST_F(LibraryWindowTest, DoubleClickingAMeshAsksForTheSpecies) {
    dlg_->OnResourceWindow();
    ClickTab(1);
    Add(QStringLiteral("Hero"));
    // Queued before the call because OnDblclkList does not return until the picker is answered;
    // the zero timer fires inside the picker's own event loop. The results are read right after
    // the call, so nothing else would run this lambda in time.
    QTimer::singleShot(0, [this] {
        L().SpeciesPicker().Choice(1)->setChecked(true);
        L().SpeciesPicker().findChild<QAbstractButton *>(QStringLiteral("1234"))->click();
    });
    L().List()->setCurrentRow(0);
    L().OnDblclkList();
    ASSERT_EQ(std::ssize(*dlg_->ExplorerLists[2]), 1);
    EXPECT_EQ((*dlg_->ExplorerLists[2])[0]->Alias, L"Hero");
    // The explorer entry keeps the bare file name, without the Resource\S\Mesh folder that the
    // preview path carries.
    EXPECT_EQ((*dlg_->ExplorerLists[2])[0]->FileUrl, L"hero.cha");
}

TEST_F(LibraryWindowTest, TheTexturePageSavesTheAnimationByteForByte) {
    Touch("Resource/S/Texture/Img/a.png");
    Touch("Resource/S/Texture/Img/b.png");
    QFile::remove(Path("Resource/S/Texture/x.Img"));
    Touch("Resource/S/Texture/walk.Img");
    QFile::remove(Path("Resource/S/Texture/walk.Img"));
    QDir().mkpath(Path("Resource/S/Texture"));
    // What counts when the window opens is that the Texture folder holds an empty walk.Img for the
    // add dialog to list; the two images lie one folder deeper, in Img.
    WriteBytes(Path("Resource/S/Texture/walk.Img"), {});
    dlg_->OnResourceWindow();
    ClickTab(5);
    Add(QStringLiteral("Walk"));
    // The library entry stays while its file goes, so the check after opening the page can tell
    // whether opening alone would create the file.
    QFile::remove(Path("Resource/S/Texture/walk.Img"));
    auto *edit = Button("1073");
    EXPECT_EQ(edit->text(), QStringLiteral("Edit Texture"));
    ASSERT_TRUE(edit->isEnabled());
    edit->click();
    CTextureDlg &page = L().TexturePage();
    ASSERT_TRUE(page.isVisible());
    EXPECT_FALSE(QFile::exists(Path("Resource/S/Texture/walk.Img"))); // opening creates nothing

    // The picker blocks the click on 1314 in the same way, so its answer is queued first. Both
    // rows are selected together and arrive in the page in list order.
    QTimer::singleShot(0, [&page] {
        page.Picker().MultiList()->item(0)->setSelected(true);
        page.Picker().MultiList()->item(1)->setSelected(true);
        page.Picker().findChild<QAbstractButton *>(QStringLiteral("1225"))->click();
    });
    page.findChild<QAbstractButton *>(QStringLiteral("1314"))->click();
    ASSERT_EQ(page.Images()->count(), 2);
    EXPECT_EQ(page.Images()->item(0)->text(), QStringLiteral("\\Texture\\Img\\a.png"));
    page.Images()->setCurrentRow(0);
    page.findChild<QAbstractButton *>(QStringLiteral("1154"))->click(); // the first line cannot go up
    EXPECT_EQ(page.Images()->item(0)->text(), QStringLiteral("\\Texture\\Img\\a.png"));
    // The four fields are X, Y, Z and Size in that order. Saving writes them with six decimals, so
    // "1.5" becomes 1.500000 and "50" becomes 50.000000.
    const QString values[4] = {"1.5", "0", "0", "50"};
    for (int i = 0; i < 4; ++i)
        page.Edit(i)->setText(values[i]);
    page.Loop()->setChecked(true);
    SaveShot(L(), QStringLiteral("texture_page.png"));
    page.findChild<QAbstractButton *>(QStringLiteral("1313"))->click();
    EXPECT_FALSE(page.isVisible());

    // The attribute names, their order, the quotes and the line breaks are all part of the
    // comparison, so any change of spelling here must match what the page writes.
    const std::wstring text =
        L"<TextureAnimation PositonX='1.500000' PositonY='0.000000' PositonZ='0.000000' "
        L"Size='50.000000' Loop='true'>\r\n"
        L"<TextureItem FileUrl='\\Texture\\Img\\a.png'></TextureItem>\r\n"
        L"<TextureItem FileUrl='\\Texture\\Img\\b.png'></TextureItem>\r\n"
        L"</TextureAnimation>\r\n";
    // Two bytes for each character, low byte first, with no byte-order mark in front: the opening
    // '<' is 3C 00. Two bytes are enough because every character of the text is ASCII.
    std::string expected;
    for (wchar_t c : text) {
        expected.push_back(static_cast<char>(c & 0xFF));
        expected.push_back(static_cast<char>(c >> 8));
    }
    EXPECT_EQ(Bytes("Resource/S/Texture/walk.Img"), expected);

    // Reopening shows the saved values.
    page.Images()->clear();
    // The page is emptied by hand so that the values seen after reopening can only come from the
    // file. They return without trailing zeros: 1.500000 shows as 1.5.
    for (int i = 0; i < 4; ++i)
        page.Edit(i)->clear();
    page.Loop()->setChecked(false);
    edit->click();
    EXPECT_EQ(page.Edit(0)->text(), QStringLiteral("1.5"));
    EXPECT_EQ(page.Edit(1)->text(), QStringLiteral("0"));
    EXPECT_EQ(page.Edit(3)->text(), QStringLiteral("50"));
    EXPECT_TRUE(page.Loop()->isChecked());
    EXPECT_EQ(page.Images()->count(), 2);

    // No images: only the two root lines.
    page.Images()->clear();
    page.findChild<QAbstractButton *>(QStringLiteral("1313"))->click();
    const std::wstring back = TextureAnimationFromBytes(Bytes("Resource/S/Texture/walk.Img"));
    EXPECT_EQ(back, L"<TextureAnimation PositonX='1.500000' PositonY='0.000000' PositonZ='0.000000' "
                    L"Size='50.000000' Loop='true'>\r\n</TextureAnimation>\r\n");
}

TEST_F(LibraryWindowTest, TheParticlePageEditsTheScriptInTheAnsiCodePage) {
    QDir().mkpath(Path("Resource/S/Particle"));
    // 0xE9 is é in Windows-1252 and would be malformed as UTF-8 here, so reading it correctly
    // shows which encoding is used. The edit box shows each "\r\n" as a single "\n".
    WriteBytes(Path("Resource/S/Particle/fire.par"), {'F', 'i', 'r', 'e', '\r', '\n', 0xE9, '\r', '\n'});
    Touch("Resource/S/Particle/B's & smoke.par");
    dlg_->OnResourceWindow();
    ClickTab(4);
    // "B's & smoke.par" comes first in the dialog, so fire.par is row 1. The library list keeps
    // the order of adding instead, which puts Fire at row 0 and Smoke at row 1.
    Add(QStringLiteral("Fire"), 1);
    Add(QStringLiteral("Smoke"), 0);
    ASSERT_EQ(Lines(), (QStringList{"Fire - (fire.par)", "Smoke - (B's & smoke.par)", "NONE"}));
    auto *edit = Button("1073");
    EXPECT_EQ(edit->text(), QStringLiteral("Edit Particle"));
    ASSERT_TRUE(edit->isEnabled());
    CParticleDlg &page = L().ParticlePage();

    // The "NONE" line has no script to open.
    L().List()->setCurrentRow(2);
    emit L().List()->itemClicked(L().List()->item(2));
    edit->click();
    EXPECT_FALSE(page.isVisible());

    // The selected path goes to the preview escaped.
    L().List()->setCurrentRow(1);
    engine_.resets.clear();
    emit L().List()->itemClicked(L().List()->item(1));
    ASSERT_EQ(engine_.resets.size(), 2u);
    EXPECT_TRUE(Has(engine_.resets[1], L"ParticleUrl='Resource\\S\\Particle\\B&apos;s &amp; smoke.par'"));

    L().List()->setCurrentRow(0);
    emit L().List()->itemClicked(L().List()->item(0));
    engine_.resets.clear();
    edit->click();
    ASSERT_TRUE(page.isVisible());
    // The page and the preview control take turns in the window: opening the page hides the
    // preview, and saving or changing tabs brings it back.
    EXPECT_FALSE(L().Preview().Control().isVisible());
    EXPECT_EQ(page.Edit()->toPlainText(), QStringLiteral("Fire\n\u00e9\n"));
    EXPECT_TRUE(page.RepaintTimer().isActive());
    // The preview is sent again without the particle.
    ASSERT_EQ(engine_.resets.size(), 2u);
    EXPECT_TRUE(Has(engine_.resets[1], L"ParticleUrl='' TextureUrl=''"));
    EXPECT_FALSE(page.ItemDialog().isVisible());
    // Escape closes a QDialog by default, which would throw away the script being typed, so the
    // page has to stay open.
    QTest::keyClick(page.Edit(), Qt::Key_Escape);
    EXPECT_TRUE(page.isVisible());
    SaveShot(L(), QStringLiteral("particle_page.png"));

    // Saving writes the code page's bytes, "\r\n" line breaks and '?' for what it cannot hold,
    // then previews the saved script.
    page.Edit()->setPlainText(QStringLiteral("Fire \u20ac\n\u4e2d"));
    engine_.resets.clear();
    page.findChild<QAbstractButton *>(QStringLiteral("1097"))->click();
    EXPECT_EQ(Bytes("Resource/S/Particle/fire.par"), "Fire \x80\r\n?");
    EXPECT_FALSE(page.isVisible());
    EXPECT_TRUE(L().Preview().Control().isVisible());
    ASSERT_EQ(engine_.resets.size(), 2u);
    EXPECT_TRUE(Has(engine_.resets[1], L"ParticleUrl='Resource\\S\\Particle\\fire.par'"));

    // A missing script opens empty and is made only by Save.
    QFile::remove(Path("Resource/S/Particle/fire.par"));
    edit->click();
    ASSERT_TRUE(page.isVisible());
    EXPECT_TRUE(page.Edit()->toPlainText().isEmpty());
    EXPECT_FALSE(QFile::exists(Path("Resource/S/Particle/fire.par")));
    QTest::keyClicks(page.Edit(), QStringLiteral("Rate"));
    page.findChild<QAbstractButton *>(QStringLiteral("1097"))->click();
    EXPECT_EQ(Bytes("Resource/S/Particle/fire.par"), "Rate");
    // Neither the character that could not be stored nor the missing script raised a message.
    EXPECT_TRUE(messages_.empty());

    // Another tab puts the preview back.
    edit->click();
    ClickTab(1);
    EXPECT_FALSE(page.isVisible());
    EXPECT_TRUE(L().Preview().Control().isVisible());
}

TEST_F(LibraryWindowTest, TheParticleItemDialogAndTheObjectEditPageOnlyShowAndHide) {
    dlg_->OnResourceWindow();
    CParticleItemDlg &item = L().ParticlePage().ItemDialog();
    EXPECT_EQ(item.windowTitle(), QStringLiteral("Particle Item"));
    item.show();
    item.findChild<QAbstractButton *>(QStringLiteral("1127"))->click();
    EXPECT_FALSE(item.isVisible());

    EXPECT_FALSE(Button("1036")->isEnabled());
    CObjectEditDlg &page = L().ObjectEditPage();
    EXPECT_FALSE(page.isVisible());
    // Button 1036 is disabled, so a click would do nothing; the handler is called directly to
    // bring the page up.
    L().OnEditObject();
    EXPECT_TRUE(page.isVisible());
    EXPECT_FALSE(L().Preview().Control().isVisible());
    for (const char *id : {"1146", "1149"})
        EXPECT_NE(page.findChild<QAbstractButton *>(QString::fromLatin1(id)), nullptr);
    auto *path = page.findChild<QLineEdit *>(QStringLiteral("1098"));
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->isReadOnly());
    Button("1034")->click(); // Execute on the Map tab previews again
    EXPECT_TRUE(page.isVisible());
    ClickTab(3);
    // Called again so that the page is showing before Execute, whatever the change of tab did to
    // it.
    L().OnEditObject();
    Button("1034")->click(); // on the TransformAni tab it returns to the preview
    EXPECT_FALSE(page.isVisible());
    EXPECT_TRUE(L().Preview().Control().isVisible());
}

namespace {

// Plays a drag by hand. Press, move and release all go to the list's viewport, even when the
// pointer is over the explorer, because Qt keeps sending mouse events to the widget that took the
// press. The viewport's cursor shape is the feedback under test.
class LibraryDragTest : public LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        // The main window must be on screen before Over can turn an explorer node into a
        // meaningful screen point.
        dlg_->show();
        dlg_->OnResourceWindow();
    }
    QWidget *Viewport() { return L().List()->viewport(); }
    // In viewport coordinates, as mousePress expects, whereas Over returns a screen point for Move
    // and Release.
    QPoint Row(int row) { return L().List()->visualItemRect(L().List()->item(row)).center(); }
    // The screen point of an explorer node.
    QPoint Over(QTreeWidgetItem *node) {
        return dlg_->Tree()->viewport()->mapToGlobal(dlg_->Tree()->visualItemRect(node).center());
    }
    // Takes a screen point and derives the local one, which falls outside the viewport when the
    // pointer is over the explorer. Following Qt's convention, a move names no button but lists
    // the left one as held, and a release names the left one with none held.
    void Send(QEvent::Type type, const QPoint &screen, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(Viewport()->mapFromGlobal(screen)), QPointF(screen), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &event);
    }
    void Press(int row) { QTest::mousePress(Viewport(), Qt::LeftButton, {}, Row(row)); }
    void Move(const QPoint &screen) { Send(QEvent::MouseMove, screen, Qt::NoButton, Qt::LeftButton); }
    void Release(const QPoint &screen) { Send(QEvent::MouseButtonRelease, screen, Qt::LeftButton, {}); }
    Qt::CursorShape Cursor() { return Viewport()->cursor().shape(); }
    QStringList Children(ItemKind category) {
        QStringList out;
        for (int i = 0; i < dlg_->CategoryNode(category)->childCount(); ++i)
            out << dlg_->CategoryNode(category)->child(i)->text(0);
        return out;
    }
};

} // namespace

TEST_F(LibraryDragTest, AMapGoesOnlyOntoBack) {
    Add(QStringLiteral("Level"), 0);
    Press(0);
    // The drag begins with the press itself, before any movement.
    EXPECT_TRUE(dlg_->DragState);
    Move(Over(dlg_->CategoryNode(ItemKind::Dialog))); // DIALOG takes nothing
    EXPECT_EQ(Cursor(), Qt::ForbiddenCursor);
    Move(Over(dlg_->CategoryNode(ItemKind::Character)));
    // The cursor tells only whether the category takes drops at all. It invites here although the
    // release then refuses the map, so hovering and dropping are decided by separate checks.
    EXPECT_EQ(Cursor(), Qt::PointingHandCursor);
    Release(Over(dlg_->CategoryNode(ItemKind::Character))); // a map is refused outside BACK
    EXPECT_FALSE(dlg_->DragState);
    EXPECT_EQ(Cursor(), Qt::ArrowCursor);
    EXPECT_TRUE(Children(ItemKind::Character).isEmpty());

    Press(0);
    Move(Over(dlg_->CategoryNode(ItemKind::Back)));
    EXPECT_EQ(Cursor(), Qt::PointingHandCursor);
    Release(Over(dlg_->CategoryNode(ItemKind::Back)));
    EXPECT_EQ(Children(ItemKind::Back), QStringList{"Level"});
    ASSERT_EQ(std::ssize(*dlg_->ExplorerLists[0]), 1);
    EXPECT_EQ((*dlg_->ExplorerLists[0])[0]->FileUrl, L"Bob's & Co.cha");
    EXPECT_EQ(dlg_->Tree()->currentItem(), dlg_->CategoryNode(ItemKind::Back)->child(0));

    // Dropping it again only expands BACK.
    Press(0);
    // No move comes before this release, so the target is found from the release point itself.
    Release(Over(dlg_->CategoryNode(ItemKind::Back)));
    EXPECT_EQ(Children(ItemKind::Back), QStringList{"Level"});
}

TEST_F(LibraryDragTest, TheMeshUnderThePointerGoesOntoAnActorCategory) {
    ClickTab(1);
    Add(QStringLiteral("Hero"));
    Add(QStringLiteral("Twin"));
    // Leaves the selection on the other row, so a drop that used the old selection would add Hero
    // instead of Twin.
    L().List()->setCurrentRow(0);
    Press(1); // Twin, while Hero is still selected
    Move(Over(dlg_->CategoryNode(ItemKind::NPC)));
    EXPECT_EQ(L().List()->currentRow(), 1); // the dragged entry stays selected
    Release(Over(dlg_->CategoryNode(ItemKind::NPC)));
    EXPECT_EQ(Children(ItemKind::NPC), QStringList{"Twin"});
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::NPC)), 1); // the species' hidden entry
    EXPECT_FALSE((dlg_->SpaceItems(ItemKind::NPC))[0]->SpaceItem);

    Press(0);
    Release(Over(dlg_->CategoryNode(ItemKind::Back))); // a mesh is refused on BACK
    EXPECT_TRUE(Children(ItemKind::Back).isEmpty());

    // Other tabs start no drag, and "NONE" drops nothing.
    Press(2);
    Release(Over(dlg_->CategoryNode(ItemKind::Character)));
    EXPECT_TRUE(Children(ItemKind::Character).isEmpty());
    ClickTab(2);
    Add(QStringLiteral("Walk"));
    // The Ani tab has an ordinary entry in this row, so it is the tab and not the row that keeps
    // the drag from starting; the release afterwards must then add nothing.
    Press(0);
    EXPECT_FALSE(dlg_->DragState);
    Release(Over(dlg_->CategoryNode(ItemKind::Character)));
    EXPECT_TRUE(Children(ItemKind::Character).isEmpty());
}
