/*
 * Shows a warning line in a single label and places it relative to the owner's candidate list,
 * which Create looks up by object name once the owner is known.
 */
#include "CMessageDlg.h"

#include <QLabel>

#include "ControlTable.h"
#include "DialogUnits.h"
#include "WindowIds.h"

using namespace message_ids;

CMessageDlg::CMessageDlg(QWidget *parent) : QWidget(parent) {
    setFont(DialogFont(QStringLiteral("Microsoft Sans Serif"), 10));
    SizeInUnits(this, 156, 17, false);
    const CtlSpec rows[] = {{IDC_MESSAGE_TEXT, CtlKind::Static, "", 0, 0, 156, 17}};
    text_ = qobject_cast<QLabel *>(BuildControlTable(this, rows).at(IDC_MESSAGE_TEXT));
    LayOutWindow(this, LayoutUnits::Dialog);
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
    // Coordinates are the owner's: a list at (10, 10) with height 160 puts the strip at (8, 198).
    // Without such a list the strip stays where it is.
    if (QWidget *list = owner_->findChild<QWidget *>(QString::number(node_select_ids::IDC_NODE_LIST)))
        move(list->geometry().left() - 2, list->geometry().top() + list->height() + 28);
    return true;
}

void CMessageDlg::SetMessage(const std::wstring &text) {
    text_->setText(QStringLiteral("Warning Message  :  ") + QString::fromStdWString(text));
}

QString CMessageDlg::Text() const {
    return text_->text();
}
