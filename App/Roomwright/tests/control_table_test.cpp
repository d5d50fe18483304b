// The windows' control tables: each row becomes the control of its kind and style, named by its
// id, placed at its rectangle and stacked in the order of the rows.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTreeWidget>
#include <QValidator>
#include <gtest/gtest.h>

#include <string>

#include "ControlTable.h"
#include "DialogUnits.h"
#include "TestSupport.h"

namespace {

// The columns are id, kind, text, x, y, width and height, with an optional style last. The order
// matters to the test: the frame comes first so that it lies below the controls inside it, and the
// caption with id 0 has to stay at index 1, where it is looked up by position.
const CtlSpec kRows[] = {
    {10, CtlKind::Group, "Frame", 4, 4, 300, 200},
    {0, CtlKind::Static, "Caption", 10, 20, 60, 13},
    {11, CtlKind::Static, "Label", 80, 20, 60, 13},
    {12, CtlKind::Edit, "", 10, 40, 60, 19},
    {13, CtlKind::Edit, "", 80, 40, 60, 19, kCtlNumber},
    {14, CtlKind::List, "", 10, 70, 60, 50},
    {15, CtlKind::Tree, "", 80, 70, 60, 50},
    {16, CtlKind::Button, "Push", 150, 20, 70, 23},
    {17, CtlKind::Button, "Toggle", 150, 50, 70, 23, kCtlToggle},
    {18, CtlKind::Check, "Tick", 150, 80, 70, 16},
    {19, CtlKind::DropList, "", 150, 100, 70, 21},
    {20, CtlKind::Trackbar, "", 10, 130, 130, 21},
    {21, CtlKind::VScroll, "", 320, 0, 15, 210, kCtlPixels},
    {22, CtlKind::HScroll, "", 0, 210, 320, 18, kCtlPixels},
    {23, CtlKind::Radio, "Choice", 230, 20, 70, 16},
    {24, CtlKind::Text, "", 230, 40, 70, 60},
    {25, CtlKind::Tabs, "", 10, 160, 130, 14},
    {26, CtlKind::Pane, "", 150, 130, 150, 60},
};

} // namespace

TEST(ControlTableTest, EachRowBecomesTheControlOfItsKindAndStyleAtItsRectangle) {
    EnsureApp();
    QWidget window;
    // The font is set before the layout because rows without kCtlPixels are scaled by it.
    window.setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    const std::map<int, QWidget *> built = BuildControlTable(&window, kRows);
    SizeInUnits(&window, 340, 230);
    LayOutWindow(&window, LayoutUnits::DrawnPixels);

    struct Expected {
        int id;
        const char *className;
        const char *text;
    };
    // One entry for each row with an id: 18 rows less the caption give 17. The class name is
    // compared exactly, so a control built as a subclass with its own meta object would fail here.
    const Expected cases[] = {
        {10, "QGroupBox", "Frame"},  {11, "QLabel", "Label"},
        {12, "QLineEdit", ""},       {13, "QLineEdit", ""},
        {14, "QListWidget", ""},     {15, "QTreeWidget", ""},
        {16, "QPushButton", "Push"}, {17, "QPushButton", "Toggle"},
        {18, "QCheckBox", "Tick"},   {19, "QComboBox", ""},
        {20, "QSlider", ""},         {21, "QScrollBar", ""},
        {22, "QScrollBar", ""},      {23, "QRadioButton", "Choice"},
        {24, "QPlainTextEdit", ""},  {25, "QTabBar", ""},
        {26, "QWidget", ""},
    };
    // The caption of id 0 is built but neither named nor handed back.
    EXPECT_EQ(built.size(), std::size(cases));
    EXPECT_EQ(built.count(0), 0u);
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.id);
        // Stops the test when the id is missing, since at() would otherwise throw.
        ASSERT_EQ(built.count(c.id), 1u);
        QWidget *w = built.at(c.id);
        EXPECT_STREQ(w->metaObject()->className(), c.className);
        EXPECT_EQ(w->objectName(), QString::number(c.id));
        EXPECT_EQ(w->parentWidget(), &window);
        // Push, toggle, check and radio controls are all read through QAbstractButton. Kinds
        // without a caption match none of the casts, so their text stays empty, as the table
        // expects.
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            text = group->title();
        EXPECT_EQ(text, QString::fromLatin1(c.text));
    }

    // Rows stack in their order (frames first, below what they hold), the unnamed caption second.
    const QList<QWidget *> children = window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // An assertion, because the loop below indexes the children by row and must not run past their
    // end.
    ASSERT_EQ(children.size(), qsizetype(std::size(kRows)));
    for (size_t i = 0; i < std::size(kRows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(children[qsizetype(i)]->objectName(),
                  kRows[i].id ? QString::number(kRows[i].id) : QString());
        const QRect rect(kRows[i].x, kRows[i].y, kRows[i].w, kRows[i].h);
        // Pixel rows keep their rectangle; the others follow the window's layout of its font.
        EXPECT_EQ(children[qsizetype(i)]->geometry(),
                  kRows[i].style & kCtlPixels ? rect : WindowUnitsToPixels(&window, rect));
    }
    // Having no id, the caption is absent from the map and can be reached only through its place
    // among the children.
    auto *caption = qobject_cast<QLabel *>(children[1]);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Caption"));

    // Buttons never become the default; a toggle stays down by itself, apart from the others.
    auto *push = qobject_cast<QPushButton *>(built.at(16));
    auto *toggle = qobject_cast<QPushButton *>(built.at(17));
    EXPECT_FALSE(push->autoDefault());
    // Only kCtlToggle makes a button checkable; both buttons come from the same CtlKind::Button,
    // so the style alone tells them apart.
    EXPECT_FALSE(push->isCheckable());
    EXPECT_FALSE(toggle->autoDefault());
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_FALSE(toggle->autoExclusive());

    // A number edit takes digits only.
    EXPECT_EQ(qobject_cast<QLineEdit *>(built.at(12))->validator(), nullptr);
    const QValidator *digits = qobject_cast<QLineEdit *>(built.at(13))->validator();
    ASSERT_NE(digits, nullptr);
    // validate takes the text and the cursor position by reference, hence the two variables. "12a"
    // must be Invalid and not Intermediate, because a line edit still accepts keys that lead to an
    // Intermediate text.
    QString typed = QStringLiteral("12a");
    int at = 0;
    EXPECT_EQ(digits->validate(typed, at), QValidator::Invalid);
    typed = QStringLiteral("120");
    EXPECT_EQ(digits->validate(typed, at), QValidator::Acceptable);

    // Sliders and scroll bars are vertical in Qt unless told otherwise, so the two horizontal
    // results show that the orientation was set on purpose for the kind.
    EXPECT_EQ(qobject_cast<QSlider *>(built.at(20))->orientation(), Qt::Horizontal);
    EXPECT_EQ(qobject_cast<QScrollBar *>(built.at(21))->orientation(), Qt::Vertical);
    EXPECT_EQ(qobject_cast<QScrollBar *>(built.at(22))->orientation(), Qt::Horizontal);
}
