#include "CAddLibraryDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "CLibraryDlg.h"
#include "DialogUnits.h"
#include "EditorMessage.h"
#include "ResourceLibrary.h"
#include "WindowIds.h"

using namespace add_library_ids;

CAddLibraryDlg::CAddLibraryDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Add To Resource"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 160, 200);
    auto *label = new QLabel(QStringLiteral("Alias"), this);
    PlaceInUnits(label, 7, 9, 24, 10);
    alias_ = new QLineEdit(this);
    alias_->setObjectName(QString::number(IDC_LIBRARY_ALIAS));
    PlaceInUnits(alias_, 34, 7, 119, 12);
    files_ = new QListWidget(this);
    files_->setObjectName(QString::number(IDC_LIBRARY_FILES));
    PlaceInUnits(files_, 7, 24, 146, 150);
    auto *add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName(QString::number(IDC_LIBRARY_ADD));
    PlaceInUnits(add, 40, 180, 50, 14);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QString::number(IDC_LIBRARY_CLOSE));
    PlaceInUnits(close, 96, 180, 50, 14);
    add->setAutoDefault(false);
    close->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    LayOutWindow(this, LayoutUnits::Dialog);
}

bool CAddLibraryDlg::Create(CLibraryDlg *owner) {
    owner_ = owner;
    setParent(owner, windowFlags() | Qt::Dialog);
    hide();
    return true;
}

void CAddLibraryDlg::FillFileList(const std::wstring &style, int kind) {
    kind_ = kind;
    files_->clear();
    for (const std::wstring &name : rw::LibraryFileChoices(kind, style))
        files_->addItem(QString::fromStdWString(name));
    files_->setCurrentRow(0);
}

void CAddLibraryDlg::OnAdd() {
    const std::wstring alias = alias_->text().toStdWString();
    if (alias.empty()) {
        EditorMessageBox(L"Alias Empty!");
        return;
    }
    // Without a file there is nothing to enter.
    QListWidgetItem *file = files_->currentItem();
    if (!file)
        return;
    hide();
    LibraryEntry entry;
    entry.Kind = rw::LibraryKind(kind_);
    entry.Alias = alias;
    entry.File = file->text().toStdWString();
    if (owner_)
        owner_->AddEntry(entry);
}
