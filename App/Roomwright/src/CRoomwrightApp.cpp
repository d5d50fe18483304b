/*
 * Starts the editor: it checks the engine, hands over to an editor that already runs, or runs the
 * main window until it closes. The two functions at the end plug the editor's message boxes and
 * the system clipboard into the window layer.
 */
#include "CRoomwrightApp.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

#include "CRoomwrightDlg.h"
#include "EditorMessage.h"
#include "EngineBackend.h"
#include "FormatText.h"
#include "SingleInstance.h"
#include "win/clipboard.h"
#include "win/host.h"
#include "win/registry.h"

bool CRoomwrightApp::EngineRegistered() {
    HKEY key = nullptr;
    // The key is opened only to see that it exists, and closed again at once.
    if (RegOpenKeyW(HKEY_CLASSES_ROOT, kEngineProgId, &key) != 0)
        return false;
    RegCloseKey(key);
    return true;
}

BOOL CRoomwrightApp::InitInstance() {
    if (!EngineRegistered()) {
        EditorMessageBox(L"Component Missing, Please Reinstall Application!", L"Stagecaster", rw::kMbOk);
        return TRUE;
    }
    // This comes before the engine is loaded, so a second start ends without loading it.
    if (SingleInstance::HandOverToRunningInstance())
        return FALSE;
    // A registration whose library is gone or broken would leave the editor without its view.
    if (!CreateEngineControl()) {
        EditorMessageBox(L"The Stagecaster engine is registered but cannot be loaded. Please reinstall the "
                         L"application!",
                         L"Stagecaster", rw::kMbOk);
        return TRUE;
    }

    CRoomwrightDlg dialog;
    dialog_ = &dialog;
    // Declared after dialog and therefore destroyed before it, as the callback below holds a
    // reference to the dialog.
    SingleInstance instance;
    instance.Listen([this, &dialog] {
        ++restoreRequests_;
        dialog.showNormal();
        dialog.raise();
        dialog.activateWindow();
    });
    // The base directory is the working directory at start, not the program's folder.
    dialog.BaseDirectory = FormatText(L"%s", QDir::currentPath().toStdWString().c_str());
    dialog.DoModal();
    // Reset before the local dialog is destroyed, so MainDialog() does not return a dangling
    // pointer.
    dialog_ = nullptr;
    return FALSE;
}

void InstallEditorMessageBoxHost() {
    sc::win::SetMessageBoxHandler([](HWND, const std::wstring &text, const std::wstring &caption, UINT type) {
        return ShowEditorMessageBox(text, caption, type);
    });
}

void InstallEditorClipboardHost() {
    sc::win::SetClipboardHost(
        [](std::wstring &text) {
            QClipboard *clipboard = QGuiApplication::clipboard();
            // With no text on the clipboard the host reports false and leaves the caller's string
            // unchanged.
            if (!clipboard || clipboard->text().isEmpty())
                return false;
            text = clipboard->text().toStdWString();
            return true;
        },
        [](const std::wstring &text) {
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(QString::fromStdWString(text));
        });
}
