#include "CSpicesSelectDlg.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include "DialogUnits.h"
#include "WindowIds.h"

using namespace species_select_ids;

CSpicesSelectDlg::CSpicesSelectDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Species Select"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 150, 86);
    const struct {
        int id;
        const char *text;
    } radios[] = {
        {IDC_CHARACTER_ITEM, "Character Item"}, {IDC_NPC_ITEM, "NPC Item"}, {IDC_OBJECT_ITEM, "Object Item"}};
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        choices_[i] = new QRadioButton(QString::fromLatin1(radios[i].text), this);
        choices_[i]->setObjectName(QString::number(radios[i].id));
        PlaceInUnits(choices_[i], 20, 8 + i * 16, 110, 12);
        group->addButton(choices_[i]);
    }
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDC_SPECIES_OK));
    PlaceInUnits(ok, 20, 64, 50, 14);
    auto *cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    cancel->setObjectName(QString::number(IDC_SPECIES_CANCEL));
    PlaceInUnits(cancel, 80, 64, 50, 14);
    for (QPushButton *button : {ok, cancel})
        button->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] { OnButtonOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnButtonCancel(); });
    LayOutWindow(this, LayoutUnits::Dialog);
}

int CSpicesSelectDlg::DoModal() {
    OnInitDialog();
    return exec();
}

void CSpicesSelectDlg::OnInitDialog() {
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
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnButtonOK();
        return;
    }
    QDialog::keyPressEvent(event); // Esc cancels
}
