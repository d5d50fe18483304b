#include "CMessageDlg.h"

#include <QLabel>

#include "DialogUnits.h"

CMessageDlg::CMessageDlg(QWidget *parent) : QWidget(parent) {
    resize(DialogUnits(0, 0, 156, 17).size());
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("1332"));
    text_->setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 10));
    text_->setGeometry(rect());
}

bool CMessageDlg::Create(QWidget *owner) {
    owner_ = owner;
    setParent(owner);
    OnInitDialog();
    return true;
}

bool CMessageDlg::OnInitDialog() {
    if (!owner_)
        return true;
    if (QWidget *list = owner_->findChild<QWidget *>(QStringLiteral("1206")))
        move(list->geometry().left() - 2, list->geometry().top() + list->height() + 28);
    return true;
}

void CMessageDlg::SetMessage(const std::wstring &text) {
    text_->setText(QStringLiteral("Warning Message  :  ") + QString::fromStdWString(text));
}

QString CMessageDlg::Text() const {
    return text_->text();
}
