#include "CAddVariableDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DialogUnits.h"
#include "WindowIds.h"

using namespace add_variable_ids;

CAddVariableDlg::CAddVariableDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Variable Add"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 129, 49);
    auto *label = new QLabel(QStringLiteral("Variable Alias"), this);
    PlaceInUnits(label, 7, 9, 50, 8);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QString::number(IDC_VARIABLE_NAME));
    PlaceInUnits(edit_, 58, 7, 64, 12);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDC_VARIABLE_OK));
    ok->setDefault(true);
    PlaceInUnits(ok, 18, 28, 46, 14);
    auto *cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    cancel->setObjectName(QString::number(IDC_VARIABLE_CANCEL));
    cancel->setAutoDefault(false);
    PlaceInUnits(cancel, 70, 28, 46, 14);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    LayOutWindow(this, LayoutUnits::Dialog);
}

bool CAddVariableDlg::Create(QWidget *owner) {
    setParent(owner, windowFlags() | Qt::Dialog);
    hide();
    return true;
}

void CAddVariableDlg::OnOK() {
    result_ = edit_->text().toStdWString();
    edit_->clear();
    done(QDialog::Accepted);
}

void CAddVariableDlg::OnCancel() {
    edit_->clear();
    done(QDialog::Rejected);
}
