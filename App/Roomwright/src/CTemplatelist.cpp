/*
 * Offers the style templates found on disk in a modal list and records which one was picked.
 * DoModal refills the list on each run, so files added or removed since the last one are seen, and
 * the selection is carried over by index. Both buttons end the dialog through reject, so the
 * result of exec tells nothing: a caller reads Chosen, then uses SelectedIndex to find the record
 * in Entries.
 */
#include "CTemplatelist.h"

#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

#include "StyleFiles.h"
#include "base/path.h"
#include "ControlTable.h"
#include "DialogUnits.h"
#include "WindowIds.h"

using namespace template_list_ids;

std::vector<std::wstring> FindTemplateFiles() {
    std::vector<std::wstring> files;
    QDir folder(QString::fromStdString(sc::ResolvePath(std::wstring(L"Resource\\Style"))));
    // Sorting by name regardless of case keeps indices steady between runs while the folder's
    // files stay the same. A missing folder gives an empty list.
    const QStringList names = folder.entryList(QStringList() << QStringLiteral("*.tmpl"), QDir::Files,
                                               QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names)
        files.push_back(name.toStdWString());
    return files;
}

CTemplatelist::CTemplatelist(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Space Style"));
    SizeInUnits(this, 260, 230);
    const CtlSpec rows[] = {
        {IDC_TEMPLATE_LIST, CtlKind::List, "", 10, 10, 240, 170},
        {IDC_TEMPLATE_SET, CtlKind::Button, "Set Style", 90, 190, 76, 26},
        {IDC_TEMPLATE_CLOSE, CtlKind::Button, "Close", 174, 190, 76, 26},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    list_ = qobject_cast<QListWidget *>(controls.at(IDC_TEMPLATE_LIST));
    auto *set = qobject_cast<QPushButton *>(controls.at(IDC_TEMPLATE_SET));
    auto *close = qobject_cast<QPushButton *>(controls.at(IDC_TEMPLATE_CLOSE));
    LayOutWindow(this, LayoutUnits::DrawnPixels);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int) { OnSelChange(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *) { OnSetStyle(); });
    connect(set, &QPushButton::clicked, this, &CTemplatelist::OnSetStyle);
    connect(close, &QPushButton::clicked, this, &CTemplatelist::OnClose);
}

int CTemplatelist::DoModal() {
    // Reset first, so closing the window by its frame counts as no choice.
    Chosen = FALSE;
    OnInitDialog();
    return exec();
}

bool CTemplatelist::OnInitDialog() {
    FillList();
    return true;
}

void CTemplatelist::FillList() {
    ClearList();
    // Clearing and refilling would otherwise emit currentRowChanged, and OnSelChange would
    // overwrite the remembered SelectedIndex before it is restored below.
    const QSignalBlocker block(list_);
    list_->clear();
    for (const std::wstring &file : FindTemplateFiles()) {
        auto *entry = new Entry;
        entry->FileName = file;
        // Cuts at the last dot only: "a.b.tmpl" gives "a.b".
        entry->Title = file.substr(0, file.rfind(L'.'));
        entry->Path = std::wstring(kStyleFolder) + file;
        Entries.emplace_back(entry);
        list_->addItem(QString::fromStdWString(entry->Title));
    }
    // LB_SETCURSEL with an index that no longer fits selects nothing.
    list_->setCurrentRow(SelectedIndex >= 0 && SelectedIndex < list_->count() ? SelectedIndex : -1);
}

void CTemplatelist::OnSelChange() {
    SelectedIndex = list_->currentRow();
}

void CTemplatelist::OnSetStyle() {
    Chosen = TRUE;
    reject();
}

void CTemplatelist::OnClose() {
    Chosen = FALSE;
    reject();
}

void CTemplatelist::keyPressEvent(QKeyEvent *event) {
    // Swallowed here, because QDialog would close on Escape.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
