#include "CTemplatelist.h"

#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

#include "StyleFiles.h"
#include "base/path.h"
#include "DialogUnits.h"
#include "WindowIds.h"

using namespace template_list_ids;

std::vector<std::wstring> FindTemplateFiles() {
    std::vector<std::wstring> files;
    QDir folder(QString::fromStdString(sc::ResolvePath(std::wstring(L"Resource\\Style"))));
    const QStringList names = folder.entryList(QStringList() << QStringLiteral("*.tmpl"), QDir::Files,
                                               QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names)
        files.push_back(name.toStdWString());
    return files;
}

CTemplatelist::CTemplatelist(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Space Style"));
    SizeInUnits(this, 260, 230);
    list_ = new QListWidget(this);
    list_->setObjectName(QString::number(IDC_TEMPLATE_LIST));
    PlaceInUnits(list_, 10, 10, 240, 170);
    auto *set = new QPushButton(QStringLiteral("Set Style"), this);
    set->setObjectName(QString::number(IDC_TEMPLATE_SET));
    set->setAutoDefault(false);
    PlaceInUnits(set, 90, 190, 76, 26);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QString::number(IDC_TEMPLATE_CLOSE));
    close->setAutoDefault(false);
    PlaceInUnits(close, 174, 190, 76, 26);
    LayOutWindow(this, LayoutUnits::DrawnPixels);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int) { OnSelChange(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *) { OnSetStyle(); });
    connect(set, &QPushButton::clicked, this, &CTemplatelist::OnSetStyle);
    connect(close, &QPushButton::clicked, this, &CTemplatelist::OnClose);
}

int CTemplatelist::DoModal() {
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
    const QSignalBlocker block(list_);
    list_->clear();
    for (const std::wstring &file : FindTemplateFiles()) {
        auto *entry = new Entry;
        entry->FileName = file;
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
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
