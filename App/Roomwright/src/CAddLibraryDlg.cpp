/*
 * Collects an alias and a file name for a new library entry and passes them to the owning library
 * dialog. Create sets the owner, FillFileList then picks the kind and its files, and OnAdd
 * combines that kind with the user's input into the entry.
 */
#include "CAddLibraryDlg.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "CLibraryDlg.h"
#include "ControlTable.h"
#include "DialogUnits.h"
#include "EditorMessage.h"
#include "ResourceLibrary.h"
#include "WindowIds.h"

using namespace add_library_ids;

CAddLibraryDlg::CAddLibraryDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Add To Resource"));
    setFont(DialogFont(QStringLiteral("MS Shell Dlg"), 8));
    SizeInUnits(this, 160, 200);
    const CtlSpec rows[] = {
        {0, CtlKind::Static, "Alias", 7, 9, 24, 10},
        {IDC_LIBRARY_ALIAS, CtlKind::Edit, "", 34, 7, 119, 12},
        {IDC_LIBRARY_FILES, CtlKind::List, "", 7, 24, 146, 150},
        {IDC_LIBRARY_ADD, CtlKind::Button, "Add", 40, 180, 50, 14},
        {IDC_LIBRARY_CLOSE, CtlKind::Button, "Close", 96, 180, 50, 14},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    alias_ = qobject_cast<QLineEdit *>(controls.at(IDC_LIBRARY_ALIAS));
    files_ = qobject_cast<QListWidget *>(controls.at(IDC_LIBRARY_FILES));
    auto *add = qobject_cast<QPushButton *>(controls.at(IDC_LIBRARY_ADD));
    auto *close = qobject_cast<QPushButton *>(controls.at(IDC_LIBRARY_CLOSE));
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    // Close only hides the window, so the alias text and the file list stay as they are.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    LayOutWindow(this, LayoutUnits::Dialog);
}

// The owner is kept in its own type because OnAdd calls its AddEntry. Without a Create call owner_
// stays null and OnAdd drops the entry.
bool CAddLibraryDlg::Create(CLibraryDlg *owner) {
    owner_ = owner;
    setParent(owner, windowFlags() | Qt::Dialog);
    hide();
    return true;
}

// The kind is remembered because OnAdd stamps it on the entry. It must therefore be the kind whose
// files are listed.
void CAddLibraryDlg::FillFileList(const std::wstring &style, int kind) {
    kind_ = kind;
    files_->clear();
    for (const std::wstring &name : rw::LibraryFileChoices(kind, style))
        files_->addItem(QString::fromStdWString(name));
    // On an empty list this selects nothing, which leaves currentItem null for OnAdd to catch.
    files_->setCurrentRow(0);
}

void CAddLibraryDlg::OnAdd() {
    const std::wstring alias = alias_->text().toStdWString();
    // An empty alias leaves the window open so that the user can correct it.
    if (alias.empty()) {
        EditorMessageBox(L"Alias Empty!");
        return;
    }
    // Without a file there is nothing to enter.
    QListWidgetItem *file = files_->currentItem();
    if (!file)
        return;
    // The window is gone before the owner reacts to the new entry.
    hide();
    LibraryEntry entry;
    entry.Kind = rw::LibraryKind(kind_);
    entry.Alias = alias;
    entry.File = file->text().toStdWString();
    if (owner_)
        owner_->AddEntry(entry);
}
