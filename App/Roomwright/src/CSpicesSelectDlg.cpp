/*
 * Asks a three-way question in a modal dialog and leaves the answer in two public fields. DoModal
 * resets the choice, then runs the dialog. OK and cancel both end in reject, so the value DoModal
 * returns doesn't tell them apart: callers read OkFlag first, and Result only when it is set.
 */
#include "CSpicesSelectDlg.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include "ControlTable.h"
#include "DialogUnits.h"
#include "WindowIds.h"

using namespace species_select_ids;

CSpicesSelectDlg::CSpicesSelectDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Species Select"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 150, 86);
    const CtlSpec rows[] = {
        {IDC_CHARACTER_ITEM, CtlKind::Radio, "Character Item", 20, 8, 110, 12},
        {IDC_NPC_ITEM, CtlKind::Radio, "NPC Item", 20, 24, 110, 12},
        {IDC_OBJECT_ITEM, CtlKind::Radio, "Object Item", 20, 40, 110, 12},
        {IDC_SPECIES_OK, CtlKind::Button, "OK", 20, 64, 50, 14},
        {IDC_SPECIES_CANCEL, CtlKind::Button, "CANCEL", 80, 64, 50, 14},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    auto *group = new QButtonGroup(this);
    // The order here fixes the result: OnButtonOK stores the index plus one, so "NPC Item" at
    // index 1 gives 2.
    const int radios[] = {IDC_CHARACTER_ITEM, IDC_NPC_ITEM, IDC_OBJECT_ITEM};
    for (int i = 0; i < 3; ++i) {
        choices_[i] = qobject_cast<QRadioButton *>(controls.at(radios[i]));
        group->addButton(choices_[i]);
    }
    auto *ok = qobject_cast<QPushButton *>(controls.at(IDC_SPECIES_OK));
    auto *cancel = qobject_cast<QPushButton *>(controls.at(IDC_SPECIES_CANCEL));
    connect(ok, &QPushButton::clicked, this, [this] { OnButtonOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnButtonCancel(); });
    LayOutWindow(this, LayoutUnits::Dialog);
}

int CSpicesSelectDlg::DoModal() {
    OnInitDialog();
    return exec();
}

void CSpicesSelectDlg::OnInitDialog() {
    // Esc closes the dialog without passing OnButtonCancel, so the flag must already be false
    // here. Result isn't reset and keeps an earlier run's value.
    OkFlag = false;
    choices_[0]->setChecked(true);
}

void CSpicesSelectDlg::OnButtonOK() {
    OkFlag = true;
    for (int i = 0; i < 3; ++i)
        if (choices_[i]->isChecked())
            Result = i + 1;
    reject();
}

void CSpicesSelectDlg::OnButtonCancel() {
    OkFlag = false;
    reject();
}

void CSpicesSelectDlg::keyPressEvent(QKeyEvent *event) {
    // Enter reaching the dialog counts as OK, whichever button QDialog would press by default.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnButtonOK();
        return;
    }
    QDialog::keyPressEvent(event); // Esc cancels
}
