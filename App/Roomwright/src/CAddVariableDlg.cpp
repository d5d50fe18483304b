#include "CAddVariableDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DialogUnits.h"
#include "WindowIds.h"

using namespace add_variable_ids;

CAddVariableDlg::CAddVariableDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Variable Add"));
    setFont(QFont(QStringLiteral("MS Shell Dlg"), 8));
    setFixedSize(DialogUnits(0, 0, 129, 49).size());
    auto *label = new QLabel(QStringLiteral("Variable Alias"), this);
    label->setGeometry(DialogUnits(7, 9, 50, 8));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QString::number(IDC_VARIABLE_NAME));
    edit_->setGeometry(DialogUnits(58, 7, 64, 12));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDC_VARIABLE_OK));
    ok->setDefault(true);
    ok->setGeometry(DialogUnits(18, 28, 46, 14));
    auto *cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    cancel->setObjectName(QString::number(IDC_VARIABLE_CANCEL));
    cancel->setAutoDefault(false);
    cancel->setGeometry(DialogUnits(70, 28, 46, 14));
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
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
