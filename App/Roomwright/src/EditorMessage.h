// Every message box of the editor goes through EditorMessageBox: a GUI run shows it with
// Qt (no owner window), tests install a hook that records it and answers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/types.h"

namespace rw {
constexpr UINT kMbOk = 0x0;       // MB_OK
constexpr UINT kMbOkCancel = 0x1; // MB_OKCANCEL
constexpr int kIdOk = 1;          // IDOK
constexpr int kIdCancel = 2;      // IDCANCEL
constexpr UINT kMbYesNo = 0x4;    // MB_YESNO
constexpr int kIdYes = 6;         // IDYES
constexpr int kIdNo = 7;          // IDNO
} // namespace rw

using EditorMessageHook =
    std::function<int(const std::wstring &text, const std::wstring &caption, UINT type)>;

// Hands the box to the window layer's host (a GUI run shows it, a headless run records it)
// and returns the button pressed (IDOK or IDCANCEL, IDYES or IDNO).
int EditorMessageBox(const std::wstring &text, const std::wstring &caption = L"Stagecaster",
                     UINT type = rw::kMbOk);
// Replaces the way the editor's boxes are shown; an empty hook restores the host's.
void SetEditorMessageHook(EditorMessageHook hook);
// The Qt box itself (no owner window), as the GUI host shows every box.
int ShowEditorMessageBox(const std::wstring &text, const std::wstring &caption, UINT type);

// File dialogs of the editor, replaceable in the same way. Returns the chosen full path, or
// an empty text when cancelled. `filter` uses the "Name (*.ext)|*.ext|" form.
using EditorFileDialogHook =
    std::function<std::wstring(bool open, const std::wstring &filter, const std::wstring &defaultExtension,
                               const std::wstring &initialFolder)>;
std::wstring EditorFileDialog(bool open, const std::wstring &filter, const std::wstring &defaultExtension,
                              const std::wstring &initialFolder);
void SetEditorFileDialogHook(EditorFileDialogHook hook);

// The open dialog with several files chosen at once (the import commands); an empty list when
// cancelled. Replaceable in the same way.
using EditorOpenFilesHook = std::function<std::vector<std::wstring>(
    const std::wstring &filter, const std::wstring &defaultExtension, const std::wstring &initialFolder)>;
std::vector<std::wstring> EditorOpenFilesDialog(const std::wstring &filter,
                                                const std::wstring &defaultExtension,
                                                const std::wstring &initialFolder);
void SetEditorOpenFilesHook(EditorOpenFilesHook hook);
