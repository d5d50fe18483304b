/*
 * Turns a typed alias into the file names of a new style and writes its template, the only file
 * made here. OnOK reads the alias, checks it, derives the paths, looks for existing files and then
 * writes, leaving at the first failure with the dialog still open. ReadTemplate goes the other way
 * and fills the library and effect names and paths from an existing template. Callers learn the
 * outcome from Created and not from the result of DoModal.
 */
#include "CNewProjectDlg.h"

#include "FormatText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "ControlTable.h"
#include "EditorMessage.h"
#include "StyleFiles.h"
#include "DialogUnits.h"
#include "WindowIds.h"

using namespace new_project_ids;

CNewProjectDlg::CNewProjectDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("NewSpaceStyle"));
    SizeInUnits(this, 300, 100);
    const CtlSpec rows[] = {
        {0, CtlKind::Static, "Space Style Alias", 12, 14, 110, 20},
        {IDC_PROJECT_ALIAS, CtlKind::Edit, "", 126, 12, 162, 22},
        {IDC_PROJECT_CREATE, CtlKind::Button, "Create", 126, 56, 78, 26},
        {IDC_PROJECT_CLOSE, CtlKind::Button, "Close", 210, 56, 78, 26},
    };
    const std::map<int, QWidget *> controls = BuildControlTable(this, rows);
    aliasEdit_ = qobject_cast<QLineEdit *>(controls.at(IDC_PROJECT_ALIAS));
    auto *create = qobject_cast<QPushButton *>(controls.at(IDC_PROJECT_CREATE));
    auto *close = qobject_cast<QPushButton *>(controls.at(IDC_PROJECT_CLOSE));
    LayOutWindow(this, LayoutUnits::DrawnPixels);
    connect(create, &QPushButton::clicked, this, &CNewProjectDlg::OnOK);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Created is cleared first, so closing the dialog cannot report an earlier success. The edit
// starts with the alias of the last attempt.
int CNewProjectDlg::DoModal() {
    Created = FALSE;
    UpdateData(FALSE);
    return exec();
}

void CNewProjectDlg::UpdateData(BOOL save) {
    if (save)
        Alias = aliasEdit_->text().toStdWString();
    else
        aliasEdit_->setText(QString::fromStdWString(Alias));
}

void CNewProjectDlg::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape)
        return; // Esc is swallowed
    // Enter is handled here and not passed on, since QDialog would click its default button for
    // it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CNewProjectDlg::OnOK() {
    if (!owner_)
        return;
    UpdateData(TRUE);
    if (Alias.empty()) {
        EditorMessageBox(L"TemplateName Empty!");
        Created = FALSE;
        return;
    }
    // The alias becomes a folder name under Resource; one that climbs out of it or names a
    // nested folder is refused before anything is written.
    if (!IsPlainStyleAlias(Alias)) {
        EditorMessageBox(L"TemplateName Invalid!");
        Created = FALSE;
        return;
    }
    const std::wstring folder = kStyleFolder;
    // The paths are set before the checks below, so after a refusal they name the refused style.
    // The alias "loft" gives loft.lib, loft.eft and loft.tmpl in the style folder.
    LibraryPath = folder + Alias + L".lib";
    EffectPath = folder + Alias + L".eft";
    TemplatePath = folder + Alias + L".tmpl";
    LibraryName = Alias + L".lib";
    EffectName = Alias + L".eft";
    const wchar_t *exists = nullptr;
    // One existing file is enough to refuse, so a new style never takes over another's files; only
    // the first one found is reported.
    if (FileExists(TemplatePath))
        exists = L"TemplateFile already exit!";
    else if (FileExists(LibraryPath))
        exists = L"LibrartFile already exit!";
    else if (FileExists(EffectPath))
        exists = L"EffectFile already exit!";
    if (exists) {
        EditorMessageBox(exists);
        Created = FALSE;
        return;
    }
    // Without a writable style folder no style can be made: say so and make nothing.
    if (!WriteTemplate()) {
        EditorMessageBox(FormatText(L"Cannot write %s!", Sz(TemplatePath)));
        Created = FALSE;
        return;
    }
    Created = TRUE;
    reject(); // the modal result is always cancel; callers test Created
}

bool CNewProjectDlg::WriteTemplate() {
    // The template receives bare file names without a folder; ReadTemplate puts the folder in
    // front again.
    return !TemplatePath.empty() && WriteTemplateFile(TemplatePath, LibraryName, EffectName);
}

bool CNewProjectDlg::ReadTemplate(const std::wstring &folder, const std::wstring &title) {
    if (title.empty())
        return false;
    // Read into locals first, so a failed read leaves the members untouched. The folder is joined
    // as it is and must end with a separator. TemplatePath is not changed.
    std::wstring library, effect;
    if (!ReadTemplateFile(folder + title + L".tmpl", library, effect))
        return false;
    LibraryName = library;
    EffectName = effect;
    LibraryPath = folder + library;
    EffectPath = folder + effect;
    return true;
}
