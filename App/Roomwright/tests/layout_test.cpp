// Every window of the editor laid out with the fonts installed here: each caption, button,
// check box, group title and drop-list entry fits the room its widget's style gives its text.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QScrollBar>
#include <QTabBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CNodeSelect.h"
#include "CResourceSelectDlg.h"
#include "DialogFixture.h"
#include "DialogUnits.h"
#include "ProgramIcon.h"

using sc::vocab::ItemKind;

namespace {

struct Overflow {
    std::string window, widget, text;
    int need, room;
};

std::string Name(QWidget *w) {
    std::string name = w->metaObject()->className();
    if (!w->objectName().isEmpty())
        name += " " + w->objectName().toStdString();
    return name;
}

int TextWidth(const QFontMetrics &fm, const QString &text) {
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

QStyleOptionButton ButtonOption(QAbstractButton *b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (b->isChecked())
        opt.state |= QStyle::State_On;
    return opt;
}

// The room the widget's style leaves for its text, or an empty rectangle for widgets without one.
QRect TextRoom(QWidget *w) {
    QStyle *style = w->style();
    if (auto *label = qobject_cast<QLabel *>(w)) {
        const int inset = label->margin() + std::max(0, label->indent());
        return label->contentsRect().adjusted(inset, label->margin(), -inset, -label->margin());
    }
    if (auto *check = qobject_cast<QCheckBox *>(w)) {
        const QStyleOptionButton opt = ButtonOption(check);
        return style->subElementRect(QStyle::SE_CheckBoxContents, &opt, check);
    }
    if (auto *radio = qobject_cast<QRadioButton *>(w)) {
        const QStyleOptionButton opt = ButtonOption(radio);
        return style->subElementRect(QStyle::SE_RadioButtonContents, &opt, radio);
    }
    if (auto *push = qobject_cast<QPushButton *>(w)) {
        const QStyleOptionButton opt = ButtonOption(push);
        return style->subElementRect(QStyle::SE_PushButtonContents, &opt, push);
    }
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        opt.frame = combo->hasFrame();
        // The closed list draws its entry one pixel inside each side of the field, clipped to it.
        return style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo)
            .adjusted(1, 0, -1, 0);
    }
    if (auto *group = qobject_cast<QGroupBox *>(w)) {
        // The title sits in the frame's top edge, indented from both sides as the style draws it.
        QStyleOptionGroupBox opt;
        opt.initFrom(group);
        opt.text = group->title();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect title = style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
        const int indent = title.left();
        return QRect(indent, title.top(), group->width() - 2 * indent, title.height());
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
        // The edit keeps two pixels of its own on each side of the text.
        return style->subElementRect(QStyle::SE_LineEditContents, &opt, edit).adjusted(2, 0, -2, 0);
    }
    return QRect();
}

QStringList Texts(QWidget *w) {
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->pixmap().isNull() && !label->text().isEmpty() ? QStringList{label->text()}
                                                                    : QStringList{};
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text().isEmpty() ? QStringList{} : QStringList{button->text()};
    if (auto *group = qobject_cast<QGroupBox *>(w))
        return group->title().isEmpty() ? QStringList{} : QStringList{group->title()};
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text().isEmpty() ? QStringList{} : QStringList{edit->text()};
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i)
            entries << combo->itemText(i);
        return entries;
    }
    return {};
}

// Every text of the window's own widgets (shown or hidden; child windows are walked on their
// own) that is wider or taller than the room its widget gives it.
std::vector<Overflow> Overflows(QWidget *window) {
    std::vector<Overflow> found;
    const std::string windowName = Name(window);
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        if (w->window() != window && w != window)
            continue;
        const QStringList texts = Texts(w);
        if (texts.isEmpty())
            continue;
        const QRect room = TextRoom(w);
        if (room.isNull())
            continue;
        const QFontMetrics fm(w->font());
        for (const QString &text : texts) {
            const int lines = int(text.count(QLatin1Char('\n'))) + 1;
            const int width = TextWidth(fm, text);
            const int height = lines * fm.height();
            if (width > room.width())
                found.push_back({windowName, Name(w), text.toStdString(), width, room.width()});
            // A group title and a drop list draw their text across their edges' height.
            if (!qobject_cast<QGroupBox *>(w) && !qobject_cast<QLineEdit *>(w) && height > room.height())
                found.push_back(
                    {windowName, Name(w) + " (height)", text.toStdString(), height, room.height()});
        }
    }
    return found;
}

// Entries of lists and trees that are cut short instead of scrolling into view.
std::vector<Overflow> ShortEntries(QWidget *window) {
    std::vector<Overflow> found;
    for (QListWidget *list : window->findChildren<QListWidget *>()) {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            const int need = list->fontMetrics().horizontalAdvance(item->text());
            const int room = list->visualItemRect(item).width();
            if (need > room)
                found.push_back({Name(window), Name(list), item->text().toStdString(), need, room});
        }
    }
    for (QTreeWidget *tree : window->findChildren<QTreeWidget *>()) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            QTreeWidgetItem *item = *it;
            const int icon = item->icon(0).isNull() ? 0 : tree->iconSize().width() + 4;
            const int need = tree->fontMetrics().horizontalAdvance(item->text(0)) + icon;
            const int room = tree->visualItemRect(item).width();
            if (need > room)
                found.push_back({Name(window), Name(tree), item->text(0).toStdString(), need, room});
        }
    }
    return found;
}

std::string Describe(const std::vector<Overflow> &found) {
    std::string out;
    for (const Overflow &o : found)
        out += o.window + " / " + o.widget + " \"" + o.text + "\": needs " + std::to_string(o.need) +
               " px, has " + std::to_string(o.room) + "\n";
    return out;
}

class LayoutTest : public DialogFixture {};

} // namespace

TEST(DialogUnitsTest, RectanglesConvertWithTheBaseUnitsOfTheFont) {
    struct Case {
        LayoutUnits layout;
        QSizeF base;
        QRect units, pixels;
    } cases[] = {
        // Dialog units: a quarter of the letter width, an eighth of the height; edges round to
        // the nearest pixel, halves away from zero.
        {LayoutUnits::Dialog, {6, 13}, {7, 9, 24, 10}, {11, 15, 36, 16}},
        {LayoutUnits::Dialog, {8, 16}, {10, 10, 40, 8}, {20, 20, 80, 16}},
        {LayoutUnits::Dialog, {6.4, 12}, {0, 0, 252, 155}, {0, 0, 403, 233}},
        // Rectangles that meet in units meet in pixels, whatever the rounding.
        {LayoutUnits::Dialog, {6, 13}, {1, 1, 1, 1}, {2, 2, 1, 1}},
        {LayoutUnits::Dialog, {6, 13}, {2, 2, 1, 1}, {3, 3, 2, 2}},
        // Drawn pixels stay as drawn with the font they were drawn for, or a narrower one...
        {LayoutUnits::DrawnPixels, {6, 13}, {816, 375, 177, 145}, {816, 375, 177, 145}},
        {LayoutUnits::DrawnPixels, {5, 12}, {816, 375, 177, 145}, {816, 375, 177, 145}},
        // ...and grow with a wider or taller one.
        {LayoutUnits::DrawnPixels, {7.5, 13}, {40, 10, 80, 20}, {50, 10, 100, 20}},
        {LayoutUnits::DrawnPixels, {6, 26}, {40, 10, 80, 20}, {40, 20, 80, 40}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UnitsToPixels(c.units, c.base, c.layout), c.pixels)
            << c.units.x() << "," << c.units.y() << " " << c.base.width() << "x" << c.base.height();
}

TEST(DialogUnitsTest, AWindowFollowsItsFontAndWidensWhereACaptionWouldBeCut) {
    EnsureApp();
    struct Case {
        int points;
        const char *caption;
    } cases[] = {{8, "Ab"}, {14, "Ab"}, {8, "A caption far too long for four units"}};
    for (const Case &c : cases) {
        QWidget window;
        window.setFont(DialogFont(QStringLiteral("MS Shell Dlg"), c.points));
        auto *label = new QLabel(QString::fromLatin1(c.caption), &window);
        PlaceInUnits(label, 4, 4, 40, 8);
        auto *edit = new QLineEdit(&window);
        PlaceInUnits(edit, 44, 2, 60, 12);
        auto *list = new QComboBox(&window);
        list->addItem(QStringLiteral("Entry"));
        PlaceInUnits(list, 4, 20, 100, 4); // a drop list's rectangle too low for its text
        SizeInUnits(&window, 110, 40);
        LayOutWindow(&window, LayoutUnits::Dialog);

        const QSizeF base = DialogBaseUnits(window.font());
        EXPECT_EQ(base.height(), QFontMetrics(window.font()).height()) << c.points;
        const int textWidth = QFontMetrics(label->font()).horizontalAdvance(label->text());
        EXPECT_GE(label->width(), textWidth) << c.caption;
        // The caption still ends where the edit begins, and the window holds both.
        EXPECT_EQ(label->geometry().right() + 1, edit->x()) << c.caption;
        EXPECT_GE(window.width(), edit->geometry().right() + 1) << c.caption;
        EXPECT_GE(list->height(), QFontMetrics(list->font()).height()) << c.caption;
        if (textWidth <= UnitsToPixels(QRect(4, 4, 40, 8), base, LayoutUnits::Dialog).width()) {
            // A caption that fits leaves the font's own units.
            EXPECT_EQ(label->geometry(), UnitsToPixels(QRect(4, 4, 40, 8), base, LayoutUnits::Dialog))
                << c.points;
            EXPECT_EQ(window.size(), UnitsToPixels(QRect(0, 0, 110, 40), base, LayoutUnits::Dialog).size());
        } else {
            EXPECT_GT(window.width(), UnitsToPixels(QRect(0, 0, 110, 40), base, LayoutUnits::Dialog).width());
            EXPECT_EQ(window.height(),
                      UnitsToPixels(QRect(0, 0, 110, 40), base, LayoutUnits::Dialog).height());
        }
        EXPECT_EQ(WindowUnitsToPixels(&window, QRect(4, 4, 40, 8)), label->geometry()) << c.caption;
    }
    // A caption given no room at all widens the window only so far.
    {
        QWidget window;
        window.setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
        PlaceInUnits(new QLabel(QStringLiteral("No room"), &window), 4, 4, 0, 8);
        SizeInUnits(&window, 100, 40);
        LayOutWindow(&window, LayoutUnits::Dialog);
        const QSize plain =
            UnitsToPixels(QRect(0, 0, 100, 40), DialogBaseUnits(window.font()), LayoutUnits::Dialog).size();
        EXPECT_LE(window.width(), 3 * plain.width() + 1);
        EXPECT_EQ(window.height(), plain.height());
    }
    // A larger font makes a larger window.
    QWidget small, large;
    for (QWidget *w : {&small, &large}) {
        w->setFont(DialogFont(QStringLiteral("MS Shell Dlg"), w == &small ? 8 : 14));
        SizeInUnits(w, 100, 50);
        LayOutWindow(w, LayoutUnits::Dialog);
    }
    EXPECT_GT(large.width(), small.width() * 3 / 2);
    EXPECT_GT(large.height(), small.height() * 3 / 2);
}

TEST_F(LayoutTest, AWindowMadeBeforeAnyOtherFindsTheStandInOfItsFace) {
    // As in a fresh program: no stand-ins yet when the first window is made.
    for (const char *face : {"Microsoft Sans Serif", "MS Shell Dlg", "MS Sans Serif", "Arial", "Tahoma"})
        QFont::removeSubstitutions(QString::fromLatin1(face));
    struct Case {
        const char *name;
        std::function<QWidget *()> make;
    } cases[] = {
        {"CAttributeDlg", [] { return new CAttributeDlg; }},
        {"CExtAttributeDlg", [] { return new CExtAttributeDlg; }},
        {"CAboutDlg", [] { return new CAboutDlg; }},
        {"CRoomwrightDlg", [] { return new CRoomwrightDlg; }},
    };
    const char *standIn = QFontDatabase::families().contains(QStringLiteral("Liberation Sans"))
                              ? "Liberation Sans"
                              : "DejaVu Sans";
    for (const Case &c : cases) {
        std::unique_ptr<QWidget> window(c.make());
        EXPECT_EQ(QFontInfo(window->font()).family().toStdString(), standIn) << c.name;
    }
}

TEST_F(LayoutTest, TheMainWindowsCaptionsFitInEveryStateOfThePanel) {
    AddSpaceItem(ItemKind::Back, 1, 0, 0);
    dlg_->show();
    std::vector<Overflow> found = Overflows(dlg_.get());
    // A Back relabels the position captions; run mode relabels the Execute switch.
    dlg_->SetComboSelection(rw::IDC_KIND_COMBO, 0);
    dlg_->OnTypeSelChange();
    ASSERT_EQ(dlg_->ControlAs<QLabel>(rw::IDC_POSX_CAPTION)->text(), QStringLiteral("ScrollX"));
    std::vector<Overflow> more = Overflows(dlg_.get());
    found.insert(found.end(), more.begin(), more.end());
    dlg_->ControlAs<QAbstractButton>(rw::IDC_EXECUTE)->click();
    ASSERT_EQ(dlg_->ControlAs<QAbstractButton>(rw::IDC_EXECUTE)->text(), QStringLiteral("Action Enabled"));
    more = Overflows(dlg_.get());
    found.insert(found.end(), more.begin(), more.end());
    EXPECT_TRUE(found.empty()) << Describe(found);
    // The explorer scrolls to an entry wider than itself and shows it whole, as the library does.
    auto *tree = dlg_->ControlAs<QTreeWidget>(rw::IDC_ITEM_TREE);
    new QTreeWidgetItem(tree->topLevelItem(0),
                        QStringList{QStringLiteral("am_underworks - the long alias of a map")});
    tree->expandAll();
    auto *library = dlg_->LibraryWindow().List();
    library->addItem(QStringLiteral("am_underworks - (\\bsp\\maps\\am_underworks.bsp)"));
    dlg_->LibraryWindow().show();
    QApplication::processEvents();
    found = ShortEntries(dlg_.get());
    more = ShortEntries(&dlg_->LibraryWindow());
    found.insert(found.end(), more.begin(), more.end());
    EXPECT_TRUE(found.empty()) << Describe(found);
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
    // The controls beside the view stay clear of it and of its scroll bars.
    const QRect view = dlg_->View()
                           .geometry()
                           .united(dlg_->Control(rw::IDC_VSCROLL)->geometry())
                           .united(dlg_->Control(rw::IDC_HSCROLL)->geometry());
    for (int id : {rw::IDC_ITEM_TREE, rw::IDC_RESOURCE_BUTTON, rw::IDC_SPACE_GROUP, rw::IDC_ATTRIBUTE_GROUP,
                   rw::IDC_EVENT_GROUP, rw::IDC_SCROLL_AXIS})
        EXPECT_FALSE(dlg_->Control(id)->geometry().intersects(view)) << id;
    EXPECT_GE(dlg_->Client()->width(), dlg_->Control(rw::IDC_EVENT_GROUP)->geometry().right() + 1);
    EXPECT_GE(dlg_->Client()->height(), dlg_->Control(rw::IDC_EVENT_GROUP)->geometry().bottom() + 1);
}

// Every window of the editor, the modal ones made as their owners make them.
class EveryWindowTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        dlg_->LibraryWindow().OnInitDialog();
        nodes_ = std::make_unique<CNodeSelect>(dlg_.get());
        files_ = std::make_unique<CResourceSelectDlg>(dlg_.get());
    }
    void TearDown() override {
        files_.reset();
        nodes_.reset();
        LayoutTest::TearDown();
    }
    std::vector<QWidget *> Windows() {
        return {
            dlg_.get(),
            &dlg_->About(),
            &dlg_->NewProject(),
            &dlg_->TemplateList(),
            &dlg_->ActionEditor(),
            &dlg_->ActionEditor().AliasDialog(),
            &dlg_->EventInfo(),
            &dlg_->MiniMeWindow(),
            &dlg_->FullScreenWindow(),
            &dlg_->SpeciesAttributes(),
            &dlg_->DialogAttributes(),
            &dlg_->HelpWindow(),
            &dlg_->LibraryWindow(),
            &dlg_->LibraryWindow().AddDialog(),
            &dlg_->LibraryWindow().SpeciesPicker(),
            &dlg_->LibraryWindow().ParticlePage().ItemDialog(),
            &dlg_->LibraryWindow().TexturePage().Picker(),
            nodes_.get(),
            &nodes_->Message(),
            files_.get(),
        };
    }
    std::unique_ptr<CNodeSelect> nodes_;
    std::unique_ptr<CResourceSelectDlg> files_;
};

TEST_F(EveryWindowTest, EveryTextOfEveryWindowFitsItsWidget) {
    const std::vector<QWidget *> windows = Windows();
    std::vector<Overflow> found;
    // The Windows faces every window names resolve to one installed stand-in.
    const QString mainFace = QFontInfo(dlg_->font()).family();
    for (QWidget *window : windows) {
        const QString named = window->font().family();
        if (named == QStringLiteral("MS Shell Dlg") || named == QStringLiteral("Microsoft Sans Serif")) {
            EXPECT_EQ(QFontInfo(window->font()).family().toStdString(), mainFace.toStdString())
                << window->metaObject()->className();
        }
        window->show();
        QApplication::processEvents();
        const std::vector<Overflow> more = Overflows(window);
        found.insert(found.end(), more.begin(), more.end());
        SaveShot(*window, QString::fromLatin1(window->metaObject()->className()) + QStringLiteral(".png"));
    }
    EXPECT_TRUE(found.empty()) << Describe(found);
}

// The program's icon on every window, and in the About box beside its texts.
TEST_F(EveryWindowTest, EveryWindowShowsTheProgramIcon) {
    const QImage icon = ProgramIcon().pixmap(32, 32).toImage();
    ASSERT_FALSE(icon.isNull());
    for (QWidget *window : Windows()) {
        if (window == &nodes_->Message())
            continue; // a strip inside the target selection dialog, not a window of its own
        window->show();
        EXPECT_EQ(window->windowIcon().pixmap(32, 32).toImage(), icon) << window->metaObject()->className();
    }
    auto *picture = dlg_->About().findChild<QLabel *>(QStringLiteral("icon"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().toImage(), icon);
    EXPECT_EQ(picture->geometry(), WindowUnitsToPixels(&dlg_->About(), QRect(11, 17, 21, 20)));
}
