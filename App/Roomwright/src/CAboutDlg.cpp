/*
 * Builds the About box from a table of controls and fills in its description. The constructor
 * makes the widgets, and Create then attaches the box to its owner, loads the text through
 * OnInitDialog and leaves it hidden until someone shows it. Until OnInitDialog has run, Text() is
 * empty.
 */
#include "CAboutDlg.h"
#include "ControlTable.h"
#include "DialogUnits.h"
#include "EditorMessage.h"
#include "ProgramIcon.h"
#include "WindowIds.h"

using namespace about_ids;

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Roomwright"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 252, 155);
    // Rows with id 0 are plain captions that nothing looks up later. The others are fetched below
    // with at(), which throws if their row is removed from this table.
    const CtlSpec rows[] = {
        {IDC_ABOUT_ICON, CtlKind::Static, "", 11, 17, 21, 20},
        {0, CtlKind::Static, "Roomwright Version", 78, 10, 69, 8},
        {0, CtlKind::Static, "1.2.0", 149, 9, 96, 10},
        {0, CtlKind::Static, "Manufacturer", 78, 22, 69, 8},
        {0, CtlKind::Static, "Roomwright developers", 149, 21, 96, 10},
        {0, CtlKind::Static, "Technicalsupport", 78, 33, 69, 8},
        {0, CtlKind::Static, "https://roomwright.invalid/support", 148, 32, 97, 10},
        {0, CtlKind::Static, "Mail", 79, 44, 69, 8},
        {0, CtlKind::Static, "support@roomwright.invalid", 147, 43, 97, 10},
        {0, CtlKind::Static, "Product details:", 10, 61, 69, 8},
        {IDC_ABOUT_TEXT, CtlKind::Text, "", 7, 71, 238, 59},
        {rw::kIdOk, CtlKind::Button, "OK", 195, 132, 50, 16},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    // Icon 130 beside the texts, named by what it shows.
    auto *icon = qobject_cast<QLabel *>(controls.at(IDC_ABOUT_ICON));
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);
    edit_ = qobject_cast<QPlainTextEdit *>(controls.at(IDC_ABOUT_TEXT));
    edit_->setReadOnly(true);
    // Read-only alone would still let the text take focus and be selected; disabling it stops that
    // too.
    edit_->setEnabled(false);
    // Enter closes the box.
    auto *ok = qobject_cast<QPushButton *>(controls.at(rw::kIdOk));
    ok->setAutoDefault(true);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CAboutDlg::accept);
    LayOutWindow(this, LayoutUnits::Dialog);
}

bool CAboutDlg::Create(QWidget *owner) {
    // The flags must be passed again with Qt::Dialog, since setParent with a parent alone would
    // turn the box into a child embedded in the owner.
    setParent(owner, windowFlags() | Qt::Dialog);
    OnInitDialog();
    hide();
    return true;
}

// Needs edit_ from the constructor. Running it again simply sets the same text.
bool CAboutDlg::OnInitDialog() {
    text_ = QStringLiteral("Roomwright is a tool and engine for making games.\r\n"
                           "It lets you make a game with simple source code.\r\n"
                           "It configures the 3D space and its events with an XML document.\r\n"
                           "A game can be made with an XML document alone.\r\n"
                           "It shortens development time.\r\n"
                           "It helps in developing 3D games or applications.");
    edit_->setPlainText(text_);
    return true;
}

// The base call still records the result and emits accepted and finished.
void CAboutDlg::accept() {
    hide();
    QDialog::accept();
}

// Esc also arrives here through QDialog.
void CAboutDlg::reject() {
    hide();
    QDialog::reject();
}
