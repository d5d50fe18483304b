/*
 * Asks for one alias and keeps it for the caller. OK stores the text and Cancel leaves the earlier
 * result alone, so the caller must look at the dialog code before using Result().
 */
#include "CAddVariableDlg.h"

#include <QLineEdit>
#include <QPushButton>

#include "ControlTable.h"
#include "DialogUnits.h"
#include "WindowIds.h"

using namespace add_variable_ids;

CAddVariableDlg::CAddVariableDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Variable Add"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 129, 49);
    const CtlSpec rows[] = {
        {0, CtlKind::Static, "Variable Alias", 7, 9, 50, 8},
        {IDC_VARIABLE_NAME, CtlKind::Edit, "", 58, 7, 64, 12},
        {IDC_VARIABLE_OK, CtlKind::Button, "OK", 18, 28, 46, 14},
        {IDC_VARIABLE_CANCEL, CtlKind::Button, "CANCEL", 70, 28, 46, 14},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    edit_ = qobject_cast<QLineEdit *>(controls.at(IDC_VARIABLE_NAME));
    // Enter in the alias takes it.
    auto *ok = qobject_cast<QPushButton *>(controls.at(IDC_VARIABLE_OK));
    ok->setAutoDefault(true);
    ok->setDefault(true);
    auto *cancel = qobject_cast<QPushButton *>(controls.at(IDC_VARIABLE_CANCEL));
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    LayOutWindow(this, LayoutUnits::Dialog);
}

bool CAddVariableDlg::Create(QWidget *owner) {
    // Qt::Dialog keeps this a separate window although it now has a parent.
    setParent(owner, windowFlags() | Qt::Dialog);
    hide();
    return true;
}

// The text is copied before the edit is cleared, and an empty alias is passed on unchecked. It
// ends with done() because accept() is overridden to call OnOK and would recurse.
void CAddVariableDlg::OnOK() {
    result_ = edit_->text().toStdWString();
    edit_->clear();
    done(QDialog::Accepted);
}

// Esc comes here too, through the overridden reject().
void CAddVariableDlg::OnCancel() {
    edit_->clear();
    done(QDialog::Rejected);
}
