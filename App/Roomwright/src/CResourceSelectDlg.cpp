/*
 * Lets the user pick one file, or several for kind 4, from a list filled anew at each DoModal. The
 * caller sets RequestedKind and StyleAlias, calls DoModal, then reads OkFlag and after that
 * ChosenName or ChosenNames. The result of exec() tells nothing, since OK and CANCEL both end in
 * reject().
 */
#include "CResourceSelectDlg.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

#include "ControlTable.h"
#include "DialogUnits.h"
#include "ResourceFiles.h"
#include "WindowIds.h"

using namespace resource_select_ids;

CResourceSelectDlg::CResourceSelectDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("File Select"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 186, 170);
    // One list for a single file, one for several, in the same place.
    const CtlSpec rows[] = {
        {IDC_SELECT_SINGLE, CtlKind::List, "", 7, 7, 172, 136},
        {IDC_SELECT_MULTI, CtlKind::List, "", 7, 7, 172, 136},
        {IDC_SELECT_OK, CtlKind::Button, "OK", 40, 150, 50, 14},
        {IDC_SELECT_CANCEL, CtlKind::Button, "CANCEL", 96, 150, 50, 14},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    single_ = qobject_cast<QListWidget *>(controls.at(IDC_SELECT_SINGLE));
    multi_ = qobject_cast<QListWidget *>(controls.at(IDC_SELECT_MULTI));
    multi_->setSelectionMode(QAbstractItemView::MultiSelection);
    auto *ok = qobject_cast<QPushButton *>(controls.at(IDC_SELECT_OK));
    auto *cancel = qobject_cast<QPushButton *>(controls.at(IDC_SELECT_CANCEL));
    connect(ok, &QPushButton::clicked, this, [this] { OnButtonOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnButtonCancel(); });
    connect(single_, &QListWidget::itemDoubleClicked, this, [this] { OnButtonOK(); });
    single_->installEventFilter(this);
    multi_->installEventFilter(this);
    LayOutWindow(this, LayoutUnits::Dialog);
}

int CResourceSelectDlg::DoModal() {
    OnInitDialog();
    return exec();
}

void CResourceSelectDlg::OnInitDialog() {
    // Cleared before the dialog shows, so closing it by the window frame counts as no choice.
    OkFlag = false;
    // The kind is copied, so OnButtonOK reads the same list that was filled here even if
    // RequestedKind changes meanwhile.
    kind_ = RequestedKind;
    single_->show();
    single_->clear();
    multi_->hide();
    multi_->clear();
    QListWidget *list = single_;
    if (kind_ == 4) {
        single_->hide();
        multi_->show();
        list = multi_;
    }
    for (const std::wstring &name : rw::ResourceFileList(kind_, StyleAlias))
        list->addItem(QString::fromStdWString(name));
    // The first file is preselected, so Enter or OK works at once; for kind 4 this list is empty
    // and the step is skipped.
    if (single_->count() > 0)
        single_->setCurrentRow(0);
    multi_->clearSelection();
}

void CResourceSelectDlg::OnButtonOK() {
    OkFlag = true;
    if (kind_ == 4) {
        // Names come out in list order, not in the order of clicking: selecting c and then a gives
        // a, c. With nothing selected the result is empty while OkFlag is still true.
        ChosenNames.clear();
        for (int i = 0; i < multi_->count(); ++i)
            if (multi_->item(i)->isSelected())
                ChosenNames.push_back(multi_->item(i)->text().toStdWString());
    } else if (QListWidgetItem *item = single_->currentItem()) {
        ChosenName = item->text().toStdWString();
    } else {
        // An empty list has no current item; the name is cleared so that one from an earlier run
        // is not returned.
        ChosenName.clear();
    }
    reject();
}

void CResourceSelectDlg::OnButtonCancel() {
    OkFlag = false;
    reject();
}

bool CResourceSelectDlg::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter confirms only in the single list. Returning true stops the key here, so the dialog
        // does not handle it a second time.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched == single_) {
            OnButtonOK();
            return true;
        }
        if (key == Qt::Key_Escape)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CResourceSelectDlg::keyPressEvent(QKeyEvent *event) {
    // Esc never closes the picker.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
