/*
 * Builds the main dialog in-process with a recording engine in place of a real one, then checks
 * its layout, starting state, fonts, drawing, keyboard handling and closing prompt. The fixture
 * makes the start-up calls itself and stops the start-up timer, so tests begin from one known
 * state. Message boxes go to a hook that logs them and returns an answer the test can set, so
 * nothing waits for a user. Controls and menu items are looked up by number, and failures print
 * that number where a loop covers several.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "CRoomwrightDlg.h"
#include "DialogUnits.h"
#include "EditorMessage.h"
#include "RecordingEngine.h"
#include "TestSupport.h"

namespace {

class MainWindowTest : public WorkFolderTest {
protected:
    void SetUp() override {
        WorkFolderTest::SetUp();
        // Both hooks are installed before the dialog exists, so whatever it creates or reports
        // during start-up already reaches the fixture.
        SetEngineControlFactory([this] { return std::make_unique<RecordingEngine>(&engine_); });
        // Messages are stored as caption, colon, text. The third argument is ignored, so tests do
        // not see which buttons were offered.
        SetEditorMessageHook([this](const std::wstring &text, const std::wstring &caption, UINT) {
            messages_.push_back(caption + L": " + text);
            return answer_;
        });
        dlg_ = std::make_unique<CRoomwrightDlg>();
        dlg_->OnCreate();
        dlg_->OnInitDialog();
        // Stopped before a test processes events, so a timed start-up step cannot run in the
        // middle of its checks.
        dlg_->StartupTimer()->stop();
    }
    void TearDown() override {
        // The dialog goes first, while the log its engine writes to and the hooks are still there.
        // The hooks capture this fixture, so they must be cleared before it is destroyed. The file
        // dialog hook is cleared as well, so one set inside a test does not outlive it.
        dlg_.reset();
        SetEngineControlFactory(nullptr);
        SetEditorMessageHook(nullptr);
        SetEditorFileDialogHook(nullptr);
        WorkFolderTest::TearDown();
    }

    // Declared before dlg_: members are destroyed in reverse order, so the log outlives the dialog
    // whose engine holds a pointer to it.
    RecordingEngine::Log engine_;
    std::vector<std::wstring> messages_;
    // Read when a message box is raised, not when the hook is set, so a test may change it at any
    // time.
    int answer_ = rw::kIdOk;
    std::unique_ptr<CRoomwrightDlg> dlg_;
};

// Gives the visible caption of a label, button or group box. Push buttons and check boxes both
// match QAbstractButton; other widgets, such as a line edit, give an empty string.
QString Text(QWidget *w) {
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    return QString();
}

} // namespace

TEST_F(MainWindowTest, ControlsSitAtTheirRectanglesWithTheirCaptions) {
    // Rectangles are x, y, width, height in window units, except for the scroll bars, which are in
    // pixels. An empty text means the caption is not checked.
    struct Case {
        int id;
        const char *type;
        const char *text;
        QRect rect;
    } cases[] = {
        {1345, "QLabel", "Item Explorer", {822, 16, 92, 13}},
        {1144, "QPushButton", "Resource", {909, 13, 84, 20}},
        {1013, "QTreeWidget", "", {821, 36, 170, 324}},
        {1346, "QGroupBox", "Space", {816, 375, 177, 145}},
        {1200, "QPushButton", "Action Disabled", {869, 462, 111, 24}}, // run mode left at start
        {1249, "QCheckBox", "LockItemMove", {870, 492, 110, 16}},
        {1010, "QScrollBar", "", {797, 2, 15, 533}},
        {1211, "QScrollBar", "", {0, 533, 798, 18}},
        {1348, "QGroupBox", "Item Attribute", {11, 553, 672, 135}},
        {1032, "QLineEdit", "", {60, 602, 150, 19}},
        {1323, "QPushButton", "X-Y Axis", {302, 655, 131, 23}},
        {1326, "QPushButton", "Rotate", {596, 655, 74, 24}},
        {1347, "QGroupBox", "Event", {684, 553, 309, 135}},
        {1194, "QListWidget", "", {698, 574, 284, 76}},
        {1148, "QPushButton", "Action", {899, 653, 83, 23}},
        {1352, "QLabel", "SpaceHeight", {160, 659, 82, 16}},
    };
    // The rectangles are those of the window's font; they never shrink below the drawn pixels.
    for (const Case &c : cases) {
        QWidget *w = dlg_->Control(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_TRUE(w->inherits(c.type)) << c.id;
        const bool framesTheView = c.id == 1010 || c.id == 1211; // the scroll bars
        const QRect expected = framesTheView ? c.rect : WindowUnitsToPixels(dlg_.get(), c.rect);
        EXPECT_EQ(w->geometry(), expected) << c.id;
        // The equality above takes its expected value from WindowUnitsToPixels, so a conversion
        // that shrank everything would still pass it. These bounds catch that case.
        EXPECT_GE(w->x(), c.rect.x()) << c.id;
        EXPECT_GE(w->width(), c.rect.width()) << c.id;
        EXPECT_GE(w->height(), c.rect.height()) << c.id;
        if (*c.text) {
            EXPECT_EQ(Text(w), QString::fromUtf8(c.text)) << c.id;
        }
    }
    // The engine view and the scroll bars around it keep their pixels: the view is the space's size.
    EXPECT_EQ(dlg_->View().geometry(), QRect(0, 0, 798, 530));
    EXPECT_EQ(dlg_->width(), WindowUnitsToPixels(dlg_.get(), QRect(0, 0, 1010, 700)).width());
    EXPECT_GE(dlg_->width(), 1010);
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Stagecaster"));
}

TEST_F(MainWindowTest, InitialStateOfMenusAndCombos) {
    for (int id : {32813, 32815, 32808, 57637, 32824, 32855, 32787, 32810, 32788, 57643, 32832, 32854})
        EXPECT_FALSE(dlg_->MenuItem(id)->isEnabled()) << id;
    for (int id : {32771, 32809, 32816, 32819, 32856, 32860})
        EXPECT_TRUE(dlg_->MenuItem(id)->isEnabled()) << id;
    EXPECT_EQ(dlg_->MenuItem(32809)->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(dlg_->MenuItem(32807)->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(dlg_->MenuItem(32858)->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));

    auto *key = dlg_->ControlAs<QComboBox>(1222);
    EXPECT_EQ(key->count(), 56);
    EXPECT_EQ(key->itemText(0), QStringLiteral("NONE"));
    // VK_F2 directly follows VK_RIGHT because the list leaves out VK_F1, the key that menu item
    // 32807 has as its shortcut.
    EXPECT_EQ(key->itemText(44), QStringLiteral("VK_RIGHT"));
    EXPECT_EQ(key->itemText(45), QStringLiteral("VK_F2"));
    EXPECT_EQ(key->findText(QStringLiteral("VK_F1")), -1);
    EXPECT_FALSE(key->isEnabled());
    EXPECT_EQ(dlg_->ControlAs<QComboBox>(1019)->currentText(), QStringLiteral("None"));
    EXPECT_EQ(dlg_->ControlAs<QComboBox>(1159)->count(), 6);
    EXPECT_EQ(dlg_->ControlAs<QScrollBar>(1211)->minimum(), -1600);
    EXPECT_EQ(dlg_->ControlAs<QScrollBar>(1010)->maximum(), 1000);
    EXPECT_EQ(dlg_->ControlAs<QLineEdit>(1022)->text(), QStringLiteral("795"));
    EXPECT_EQ(dlg_->ControlAs<QLineEdit>(1319)->text(), QStringLiteral("530"));
    EXPECT_EQ(dlg_->ControlAs<QLineEdit>(1032)->text(), QStringLiteral("NONE"));
    EXPECT_EQ(dlg_->ControlAs<QLineEdit>(1038)->text(), QStringLiteral("100"));
    EXPECT_TRUE(dlg_->ControlAs<QPushButton>(1325)->isChecked());
    EXPECT_FALSE(dlg_->Control(1144)->isEnabled());
    EXPECT_EQ(dlg_->ProjectPath, L"Noname.spa");

    // The explorer's fixed nodes and the Dialog template with its eight control templates.
    auto *tree = dlg_->ControlAs<QTreeWidget>(1013);
    // Fatal on failure, because topLevelItem(4) returns null when there are fewer than five nodes
    // and the next check dereferences it.
    ASSERT_EQ(tree->topLevelItemCount(), 5);
    EXPECT_EQ(tree->topLevelItem(4)->text(0), QStringLiteral("DIALOG"));
    // Index 4 here matches the tree's DIALOG node, which is also at index 4.
    ASSERT_EQ(std::ssize(*dlg_->ExplorerLists[4]), 1);
    EXPECT_EQ(std::ssize(RecordAt(*dlg_->ExplorerLists[4], 0)->Ctrls), 8);
    EXPECT_EQ(RecordAt(*dlg_->ExplorerLists[4], 0)->Ctrls[5]->YSize, 140);
}

TEST_F(MainWindowTest, CaptionFontsResolveToInstalledFaces) {
    dlg_->show();
    const QStringList families = QFontDatabase::families();
    for (int id : {1345, 1349, 1351, 1356}) {
        auto *label = dlg_->ControlAs<QLabel>(id);
        // QFontInfo describes the font really used after matching, not the one requested, so a
        // substituted face shows up here.
        const QFontInfo info(label->font());
        EXPECT_TRUE(families.contains(info.family())) << info.family().toStdString();
        EXPECT_TRUE(info.family() == QStringLiteral("Liberation Sans") ||
                    info.family() == QStringLiteral("DejaVu Sans"))
            << info.family().toStdString();
        // Demands more than 3 pixels per character on average: the 13 characters of "Item
        // Explorer" must be wider than 39 pixels, which fails if the glyphs have no real width.
        EXPECT_GT(label->fontMetrics().horizontalAdvance(label->text()), label->text().size() * 3);
        EXPECT_TRUE(QFontMetrics(label->font()).inFont(label->text().at(0)));
    }
}

TEST_F(MainWindowTest, ScreenshotOfTheMainWindow) {
    dlg_->show();
    QApplication::processEvents();
    const QPixmap shot = dlg_->grab();
    ASSERT_FALSE(shot.isNull());
    const QString path = QStringLiteral(SC_BINARY_DIR "/roomwright-main-window.png");
    ASSERT_TRUE(shot.save(path));
    const QImage image = shot.toImage();
    EXPECT_GE(image.width(), 1010);
    // The caption "Item Explorer" is drawn: dark pixels inside its rectangle.
    const QRect caption = dlg_->Control(1345)->geometry().translated(dlg_->Client()->pos());
    // The loop walks window coordinates and scales them to image pixels, since a grab can hold
    // more pixels than the window's logical size. With a 2020 pixel image of a 1010 wide window, x
    // 822 reads column 1644. The caption's position is relative to the client widget, hence the
    // shift above.
    int dark = 0;
    for (int y = caption.top(); y <= caption.bottom(); ++y)
        for (int x = caption.left(); x <= caption.right(); ++x)
            if (qGray(image.pixel(x * image.width() / dlg_->width(), y * image.height() / dlg_->height())) <
                100)
                ++dark;
    EXPECT_GT(dark, 20);
}

TEST_F(MainWindowTest, EscapeAndEnterNeverCloseTheMainWindow) {
    dlg_->show();
    QApplication::processEvents();
    // A plain QDialog rejects on Escape and presses its default button on Return, so the main
    // window has to handle both keys differently to stay visible.
    QTest::keyClick(dlg_.get(), Qt::Key_Escape);
    QTest::keyClick(dlg_.get(), Qt::Key_Return);
    EXPECT_TRUE(dlg_->isVisible());
}

TEST_F(MainWindowTest, ShortcutWorksWhileTheViewHasFocus) {
    dlg_->show();
    QApplication::processEvents();
    dlg_->activateWindow();
    // Focus goes to the engine view's own widget and the keys are sent there, so the shortcut has
    // to work from inside the view and not just from the dialog.
    dlg_->View().Control().setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(dlg_->ControlAs<QPushButton>(1325)->isChecked());
    QTest::keyClick(&dlg_->View().Control(), Qt::Key_R, Qt::ControlModifier);
    // Ctrl+R sets mode 1 and moves the checked state from button 1325 to 1326. The assertion
    // before the key press makes sure this is a real change.
    EXPECT_EQ(dlg_->EditMode(), 1);
    EXPECT_TRUE(dlg_->ControlAs<QPushButton>(1326)->isChecked());
    EXPECT_FALSE(dlg_->ControlAs<QPushButton>(1325)->isChecked());
    // A greyed item's shortcut sends nothing.
    dlg_->MenuItem(32856)->setEnabled(false);
    QTest::keyClick(&dlg_->View().Control(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(dlg_->EditMode(), 1);
}

TEST_F(MainWindowTest, DragAxisButtonFlipsItsCaption) {
    // The button starts at "X-Y Axis", so one click gives "X-Z Axis" with drag axis 0 and a second
    // click returns to the first caption.
    dlg_->ControlAs<QPushButton>(1323)->click();
    EXPECT_EQ(Text(dlg_->Control(1323)), QStringLiteral("X-Z Axis"));
    EXPECT_EQ(dlg_->DragAxis(), 0);
    dlg_->ControlAs<QPushButton>(1323)->click();
    EXPECT_EQ(Text(dlg_->Control(1323)), QStringLiteral("X-Y Axis"));
}

TEST_F(MainWindowTest, ClosingAsksToSaveOnlyWhenModified) {
    dlg_->show();
    dlg_->reject();
    EXPECT_TRUE(messages_.empty());

    // A new dialog is needed because the first was just closed. It repeats the fixture's start-up
    // calls by hand, uses the same hooks, and is destroyed at the end of the test body, before
    // TearDown clears them.
    CRoomwrightDlg second;
    second.OnCreate();
    second.OnInitDialog();
    second.StartupTimer()->stop();
    second.Modified = true;
    answer_ = rw::kIdCancel;
    second.show();
    second.reject();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], L"Stagecaster: Save file before terminate application?");
    // The window is expected to be gone even though the answer was rw::kIdCancel: that answer does
    // not keep it open.
    EXPECT_FALSE(second.isVisible());
}
