// Styles and templates: New Space Style, New Space from a style's template, and the first tick
// of the start-up timer that opens one of them.
#include "CRoomwrightDlg.h"
#include "EditorFile.h"
#include "EditorMessage.h"
#include "FormatText.h"
#include "StyleFiles.h"

using namespace rw;

// Nothing is touched until the dialog reports a created style, so leaving it without one keeps the
// edit state, the menus and StyleAlias as they were.
void CRoomwrightDlg::OnNewSpaceStyle() {
    newProject_.DoModal();
    if (!newProject_.Created)
        return;
    Modified = false;
    ClearUndo();
    eventInfo_.Clear();
    // Reading the style's library opens it open-always, which creates the empty library file.
    {
        // The block ends this object's life before the same path is handed to library_ further
        // down.
        EditorFile library;
        library.OpenAlways(newProject_.LibraryPath);
    }
    EnableControl(IDC_RESOURCE_BUTTON, true);
    EnableMenu(ID_ACTION_WINDOW, true);
    EnableMenu(ID_NEW_SPACE_STYLE, false);
    for (int id : {ID_NEW_SPACE, ID_LOAD_SPACE, ID_SAVE_SPACE, ID_SAVE_SPACE_AS, ID_SAVE_SPACE_SCRIPT})
        EnableMenu(id, true);
    // These stay off while there is only a style; OnNewSpace turns the same three on once a space
    // has begun.
    for (int id : {ID_MINI_ME, ID_FULL_SCREEN, ID_RESOURCE_WINDOW})
        EnableMenu(id, false);
    HideSpaceWindows(true);
    MakeStyleFolders(newProject_.Alias);
    StyleAlias = newProject_.Alias;
    library_.SetLibraryPath(newProject_.LibraryPath);
    UpdateMenus(true);
}

void CRoomwrightDlg::HideSpaceWindows(bool speciesEditor) {
    effect_.ForgetSource();
    library_.hide();
    attribute_.OnClose();
    if (speciesEditor)
        extAttribute_.hide();
}

void CRoomwrightDlg::MakeStyleFolders(const std::wstring &alias) {
    MakeStyleFolderTree(alias);
}

// Reports back through templateList_.Chosen, which OnNewSpace reads after the call: a cleared flag
// ends that command.
void CRoomwrightDlg::NewSpaceFromTemplate() {
    templateList_.DoModal();
    if (!templateList_.Chosen)
        return;
    // The library's preview shows nothing of the style that was open.
    library_.Preview().Control().ClearView();
    if (templateList_.Entries.empty())
        return;
    const int index = templateList_.SelectedIndex;
    // The list is indexed below without a further check, so a bad index has to stop here: with 3
    // entries, both -1 and 3 return.
    if (index < 0 || index >= std::ssize(templateList_.Entries))
        return;
    const CTemplatelist::Entry &entry = *templateList_.Entries[index];
    // Cuts the name off the end and keeps the separator: abc/room.tpl has 12 characters and
    // room.tpl has 8, so the first 4, abc/, remain. Path has to end with FileName for this to
    // hold.
    const std::wstring folder = entry.Path.substr(0, entry.Path.size() - entry.FileName.size());
    // A template whose header is wrong names no library: the space is not begun on it.
    if (!newProject_.ReadTemplate(folder, entry.Title)) {
        EditorMessageBox(FormatText(L"%s is not a space template!", Sz(entry.Path)));
        // Without this, OnNewSpace would take the refused template as chosen and go on to clear
        // the document.
        templateList_.Chosen = FALSE;
        return;
    }
    explorerItem_ = nullptr;
    selectedItem_ = nullptr;
    selectedCtrl_ = nullptr;
    FillEventList(-1);
    SpaceSource = TemplateName = entry.FileName;
    StyleAlias = entry.Title;
    library_.SetLibraryPath(newProject_.LibraryPath);
    EnableControl(IDC_RESOURCE_BUTTON, true);
    for (int id : {ID_ACTION_WINDOW, ID_NEW_SPACE, ID_LOAD_SPACE})
        EnableMenu(id, true);
    UpdateMenus(true);
}

// OnCloseSpace runs before the list is shown, so its effects stand even when the list is cancelled
// or the template is refused.
void CRoomwrightDlg::OnNewSpace() {
    OnCloseSpace();
    NewSpaceFromTemplate();
    if (!templateList_.Chosen)
        return;
    Modified = false;
    ClearUndo();
    eventInfo_.Clear();
    view_.ScriptText.clear();
    SetRunMode(false);
    explorerItem_ = nullptr;
    SetSelection(ItemKind::None, nullptr, nullptr);
    FillEventList(-1);
    HideSpaceWindows(true);
    ProjectPath = L"Noname.spa";
    ClearDocument();
    ClearExplorer();
    view_.Control().ClearView();
    EnableMenu(ID_NEW_SPACE_STYLE, false);
    for (int id : {ID_SAVE_SPACE, ID_SAVE_SPACE_AS, ID_SAVE_SPACE_SCRIPT})
        EnableMenu(id, true);
    EnableMenu(ID_EDIT_PASTE, false);
    for (int id : {ID_MINI_ME, ID_FULL_SCREEN, ID_RESOURCE_WINDOW})
        EnableMenu(id, true);
    currentKind_ = ItemKind::None;
    ShowItemPanel();
    SetComboSelection(IDC_KIND_COMBO, 0);
    OnTypeSelChange();
    SetTitle();
}

void CRoomwrightDlg::OnTimer(int id) {
    if (id != 300)
        return;
    // A space is begun from a template, so with no template file found the style dialog opens
    // instead.
    if (!FindTemplateFiles().empty())
        OnNewSpace();
    else
        OnNewSpaceStyle();
}
