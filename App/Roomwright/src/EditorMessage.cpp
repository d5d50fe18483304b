/*
 * Shows the editor's message boxes and file dialogs, giving a hook the first chance to answer each
 * request. When a hook is set, its return value goes straight back to the caller and no dialog
 * opens; otherwise the request goes to MessageBoxW or to a Qt file dialog without a parent.
 * ShowEditorMessageBox is the separate Qt box, and it does not look at the hook. The three hooks
 * last for the whole program, so one that is set affects later calls until it is replaced.
 */
#include "EditorMessage.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "base/path.h"
#include "win/window.h"

namespace {
// The hook is built on first use, so it can be set or read during static initialisation too. The
// reference lets the setter assign the same object that the box function tests.
EditorMessageHook &MessageHook() {
    static EditorMessageHook hook;
    return hook;
}
EditorFileDialogHook &FileHook() {
    static EditorFileDialogHook hook;
    return hook;
}
EditorOpenFilesHook &FilesHook() {
    static EditorOpenFilesHook hook;
    return hook;
}
// "Space File (*.spa)|*.spa|" -> "Space File (*.spa)"
QString NameFilters(const std::wstring &filter) {
    QStringList parts = QString::fromStdWString(filter).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList names;
    // Names and patterns alternate, so a step of two keeps the names: "A (*.a)|*.a|B (*.b)|*.b|"
    // becomes "A (*.a);;B (*.b)", the form Qt expects.
    for (int i = 0; i < parts.size(); i += 2)
        names << parts[i];
    return names.join(QStringLiteral(";;"));
}
} // namespace

int EditorMessageBox(const std::wstring &text, const std::wstring &caption, UINT type) {
    if (MessageHook())
        return MessageHook()(text, caption, type);
    return MessageBoxW(nullptr, text.c_str(), caption.c_str(), type);
}

int ShowEditorMessageBox(const std::wstring &text, const std::wstring &caption, UINT type) {
    // The low four bits hold the button set, so flags above them do not disturb the comparison:
    // 0x24 & 0xF is 4, a Yes/No box.
    if ((type & 0xF) == rw::kMbYesNo) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdWString(caption), QString::fromStdWString(text),
                        QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? rw::kIdYes : rw::kIdNo;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdWString(caption), QString::fromStdWString(text),
                    (type & 0xF) == rw::kMbOkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                    : QMessageBox::Ok);
    // Qt makes a lone button the escape button, so dismissing a plain OK box with Escape still
    // gives kIdOk.
    return box.exec() == QMessageBox::Ok ? rw::kIdOk : rw::kIdCancel;
}

void SetEditorMessageHook(EditorMessageHook hook) {
    MessageHook() = std::move(hook);
}

std::wstring EditorFileDialog(bool open, const std::wstring &filter, const std::wstring &defaultExtension,
                              const std::wstring &initialFolder) {
    if (FileHook())
        return FileHook()(open, filter, defaultExtension, initialFolder);
    // "Space File (*.spa)|*.spa|" -> "Space File (*.spa)"
    QStringList parts = QString::fromStdWString(filter).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList names;
    for (int i = 0; i < parts.size(); i += 2)
        names << parts[i];
    QFileDialog dialog(nullptr, QString(), QString::fromStdString(sc::ResolvePath(initialFolder)),
                       names.join(";;"));
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QString ext = QString::fromStdWString(defaultExtension);
    // Both ".spa" and "spa" end up as the suffix "spa".
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    dialog.setDefaultSuffix(ext);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::wstring();
    return dialog.selectedFiles().first().toStdWString();
}

void SetEditorFileDialogHook(EditorFileDialogHook hook) {
    // An empty std::function tests false, so setting one brings the Qt dialog back.
    FileHook() = std::move(hook);
}

std::vector<std::wstring> EditorOpenFilesDialog(const std::wstring &filter,
                                                const std::wstring &defaultExtension,
                                                const std::wstring &initialFolder) {
    if (FilesHook())
        return FilesHook()(filter, defaultExtension, initialFolder);
    QFileDialog dialog(nullptr, QString(), QString::fromStdString(sc::ResolvePath(initialFolder)),
                       NameFilters(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    std::vector<std::wstring> files;
    if (dialog.exec() != QDialog::Accepted)
        return files;
    for (const QString &f : dialog.selectedFiles())
        files.push_back(f.toStdWString());
    return files;
}

void SetEditorOpenFilesHook(EditorOpenFilesHook hook) {
    FilesHook() = std::move(hook);
}
