// Projects: the .spa file written and read, the space script read into the document, and the
// File menu's Load, Save, Save As, Close and Save Space Script.
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QScrollBar>

#include "CRoomwrightDlg.h"
#include "EditorMessage.h"
#include "FormatText.h"
#include "SpaceProjectFile.h"
#include "XmlReader.h"
#include "base/atomicfile.h"
#include "base/strings.h"

using namespace rw;

namespace {

// The result ends in a backslash, so a file name can be added directly. Base D:\Work and style Oak
// give D:\Work\Resource\Oak\lib\, the folder passed to the load, save and script dialogs.
std::wstring LibraryFolder(const std::wstring &base, const std::wstring &style) {
    return FormatText(L"%s\\Resource\\%s\\lib\\", Sz(base), Sz(style));
}

} // namespace

// Empties the document but not the explorer, whose records ClearExplorer() drops. The order
// matters: windows let go of the items first, then the lists are cleared, then the pointers into
// them are reset.
void CRoomwrightDlg::ClearDocument() {
    // No window may keep a record of the document that goes; the action editor also works on
    // the document's events and variables, so it closes whatever its source.
    effect_.ForgetSource();
    attribute_.OnClose();
    // Must run while the lists are still filled, since ForgetItem() is handed each item's address.
    for (int c = 0; c < kItemCategories; ++c)
        for (const auto &item : SpaceItems(sc::vocab::KindOfCode(c)))
            ForgetItem(item.get());
    ClearDocumentLists();
    selectedItem_ = nullptr;
    selectedCtrl_ = nullptr;
    pendingMove_.reset();
    currentKind_ = ItemKind::None;
    // Even the NONE rows go, so OnLoadSpace() and OnCloseSpace() both call OnTypeSelChange() later
    // on.
    ControlAs<QComboBox>(IDC_ITEM_COMBO)->clear();
    ControlAs<QComboBox>(IDC_CTRL_COMBO)->clear();
}

// Writes to ProjectPath, which the caller must have set. Returns 1 or 0 and leaves Modified alone,
// so clearing that flag after a success is the caller's part.
int CRoomwrightDlg::SaveSpaceProject(const std::wstring &title, const std::wstring &templateName) {
    // The engine's script is the current one; if it gives none, the last text kept is written
    // instead of an empty space.
    const std::wstring script = view_.Control().GetSpaceScript();
    if (!script.empty())
        view_.ScriptText = script;
    // Sections are known by position: 0 Back, 1 Character, 2 NPC, 3 Object. LoadSpaceProject()
    // puts section s back into ExplorerLists[s], so both orders must agree.
    const std::vector<std::unique_ptr<ItemRecord>> *sections[4] = {
        &ExplorerList(ItemKind::Back), &ExplorerList(ItemKind::Character), &ExplorerList(ItemKind::NPC),
        &ExplorerList(ItemKind::Object)};
    lastSaveOk_ = WriteSpaceProjectFile(ProjectPath, title, templateName, VariableProjectPath, sections,
                                        view_.ScriptText);
    SetTitle();
    return lastSaveOk_ ? 1 : 0;
}

// Reads ProjectPath into a local record first and touches the open project only once the file and
// the engine have both accepted it. It fills the explorer and keeps the script text; reading that
// script into the document is left to OnLoadSpace(). Returns 1 when loaded, 0 when refused.
int CRoomwrightDlg::LoadSpaceProject() {
    SpaceProjectData data;
    const ProjectReadResult result = ReadSpaceProjectFile(ProjectPath, data);
    if (result != ProjectReadResult::Ok) {
        // A refused file changes nothing: the open space keeps its records and its changes.
        EditorMessageBox(
            result == ProjectReadResult::WrongMagic
                ? FormatText(L"%s is not a space project!", Sz(ProjectPath))
                : FormatText(L"%s is cut short or damaged and was not loaded!", Sz(ProjectPath)));
        return 0;
    }
    // The engine takes the space before the document changes: a space too large for it is not
    // opened, so the document never holds what the engine does not, and no later Save writes
    // the engine's lesser space over a project. Play stops and the view scrolls home first, as
    // the space is read at no scroll.
    SetRunMode(false);
    eventInfo_.Clear();
    ControlAs<QScrollBar>(IDC_VSCROLL)->setValue(0);
    ControlAs<QScrollBar>(IDC_HSCROLL)->setValue(0);
    // Setting the bars from code does not reach the scroll handlers, so the stored offsets are
    // zeroed here by hand.
    spaceScroll_[0] = spaceScroll_[1] = spaceScroll_[2] = 0;
    std::wstring answer;
    if (!view_.TakeScript(data.Script, answer)) {
        SendSpaceSize();
        EditorMessageBox(FormatText(L"%s is too large for the engine and was not loaded!\n%s",
                                    Sz(ProjectPath), Sz(answer)));
        return 0;
    }
    // The load can no longer be refused from here on, so the old project's change flag, undo steps
    // and explorer records may go.
    Modified = false;
    ClearUndo();
    const std::wstring styleBefore = StyleAlias;
    ClearExplorer();
    ProjectTitle = data.Title;
    TemplateName = data.TemplateName;
    VariableProjectPath = data.VariableProject;
    UsesProjectVariables = !VariableProjectPath.empty();
    for (int s = 0; s < 4; ++s) {
        for (std::unique_ptr<ItemRecord> &entry : data.Sections[s]) {
            // The plain pointer is taken before the move, which leaves entry null. The record
            // itself stays where it is, so the pointer is still good for setting TreeNode.
            ItemRecord *item = entry.get();
            ExplorerLists[s]->push_back(std::move(entry));
            item->TreeNode = InsertTreeNode(categoryNodes_[s], item->Alias);
        }
        data.Sections[s].clear();
        if (categoryNodes_[s])
            categoryNodes_[s]->setExpanded(true);
    }
    view_.ScriptText = data.Script;
    SpaceSource = FormatText(L"Resource\\%s\\lib\\%s", Sz(styleBefore), Sz(TemplateName));
    return 1;
}

// Reads a script into the document and carries its settings over to the controls and members. It
// does not empty the document first; OnLoadSpace() calls ClearDocument() beforehand.
void CRoomwrightDlg::LoadSpaceScript(const std::wstring &script) {
    // Filled with the present values, so a setting the reader leaves alone comes back unchanged.
    ScriptSettings settings;
    settings.StyleAlias = StyleAlias;
    settings.FullScreen = FullScreen;
    settings.MiniMe = MiniMe;
    ::LoadSpaceScript(script, *this, settings, nullptr);
    SetComboSelection(IDC_RENDER_COMBO, settings.RenderRow);
    SetComboSelection(IDC_SHADOW_COMBO, settings.ShadowRow);
    StyleAlias = settings.StyleAlias;
    // Without a width or height in the script, the panel keeps the number it had.
    // UpdateData(FALSE) then shows the result.
    if (settings.HasSpaceWidth)
        panel_.SpaceWidth = FormatText(L"%d", settings.SpaceWidth);
    if (settings.HasSpaceHeight)
        panel_.SpaceHeight = FormatText(L"%d", settings.SpaceHeight);
    UpdateData(FALSE);
    FullScreen = settings.FullScreen;
    MiniMe = settings.MiniMe;
    SendSpaceSize();
}

// The leading :: picks the free function; a bare name would find this member instead.
void CRoomwrightDlg::LoadVariables(const std::wstring &script) {
    ::LoadVariables(script, VariableList);
}

void CRoomwrightDlg::OnLoadSpace() {
    if (Modified) {
        SetRunMode(false);
        if (EditorMessageBox(L"Save file before load?", L"Stagecaster", kMbOkCancel) == kIdOk)
            OnSaveSpace();
    }
    const std::wstring path = EditorFileDialog(true, L"Space File (*.spa)|*.spa|", L".spa",
                                               LibraryFolder(BaseDirectory, StyleAlias));
    if (path.empty())
        return;
    // LoadSpaceProject() takes its file from ProjectPath, so the new path is set before the call
    // and the old one kept for a refusal.
    const std::wstring previous = ProjectPath;
    ProjectPath = path;
    if (!LoadSpaceProject()) {
        // A refused file must not become the target of the next Save.
        ProjectPath = previous;
        return;
    }
    // The explorer's old records are already gone, so the pointer is dropped before anything can
    // use it. The selection follows before ClearDocument() removes the items it may refer to.
    explorerItem_ = nullptr;
    SetSelection(ItemKind::None, nullptr, nullptr);
    FillEventList(-1);
    scrollAxis_ = 0;
    ControlAs<QPushButton>(IDC_SCROLL_AXIS)->setText(QStringLiteral("X-Y Scroll"));
    HideSpaceWindows(true);
    ClearDocument();
    EnableControl(IDC_RESOURCE_BUTTON, true);
    EnableMenu(ID_ACTION_WINDOW, true);
    EnableMenu(ID_NEW_SPACE_STYLE, false);
    for (int id : {ID_SAVE_SPACE, ID_SAVE_SPACE_AS, ID_NEW_SPACE, ID_SAVE_SPACE_SCRIPT, ID_MINI_ME,
                   ID_FULL_SCREEN, ID_RESOURCE_WINDOW})
        EnableMenu(id, true);
    EnableMenu(ID_EDIT_PASTE, false);
    UpdateMenus(true);
    // Comes after ClearDocument(), which would otherwise throw away the items just read.
    LoadSpaceScript(view_.ScriptText);
    SendSpaceSize();
    currentKind_ = ItemKind::None;
    ShowItemPanel();
    SetTitle();
    FillEventList(GetSelectedKind());
    // Choosing the row from code notifies nobody, hence the direct call of OnTypeSelChange().
    SetComboSelection(IDC_KIND_COMBO, 0);
    OnTypeSelChange();
    // A stored path that reads "(null)" counts as no variable project, just like an empty one.
    if (!VariableProjectPath.empty() && VariableProjectPath != L"(null)") {
        std::wstring script;
        // If the file cannot be read, LoadVariables() still runs, with an empty script rather than
        // a partly read one.
        if (!ReadProjectScript(VariableProjectPath, script))
            script.clear();
        LoadVariables(script);
    }
}

void CRoomwrightDlg::OnSaveSpace() {
    if (SpaceSource.empty()) {
        EditorMessageBox(L"SpaceNot Loaded!");
        return;
    }
    // Noname.spa stands for a project that has no file yet, as OnCloseSpace() sets it; such a
    // project goes to Save As.
    if (ProjectPath != L"Noname.spa") {
        if (SaveSpaceProject(ProjectTitle, TemplateName))
            Modified = false;
        else
            EditorMessageBox(FormatText(L"Cannot save %s!", Sz(ProjectPath)));
        return;
    }
    OnSaveSpaceAs();
}

void CRoomwrightDlg::OnSaveSpaceAs() {
    const std::wstring path = EditorFileDialog(false, L"Space File (*.spa)|*.spa|", L".spa",
                                               LibraryFolder(BaseDirectory, StyleAlias));
    if (path.empty())
        return;
    std::wstring name;
    GetFileName(path, name);
    std::wstring ext;
    GetFileExt(name, ext);
    // SaveSpaceProject() works from the members, so they take the new name before the write, and
    // the old values are kept for a failure.
    const std::wstring oldTitle = ProjectTitle, oldPath = ProjectPath;
    // Cuts as many characters from the end as the extension has: Hall.spa with the extension .spa
    // keeps 8 - 4 = 4 characters, Hall.
    ProjectTitle = name.substr(0, name.size() - ext.size());
    ProjectPath = path;
    if (SaveSpaceProject(ProjectTitle, TemplateName)) {
        Modified = false;
        return;
    }
    // The space was not saved there: it keeps the project it had.
    EditorMessageBox(FormatText(L"Cannot save %s!", Sz(path)));
    ProjectTitle = oldTitle;
    ProjectPath = oldPath;
    // SaveSpaceProject() has already set the title under the refused name, so it is set again from
    // the restored one.
    SetTitle();
}

void CRoomwrightDlg::OnCloseSpace() {
    // Clearing the button does not run its handler, so play is stopped by the separate call.
    SetCheck(IDC_EXECUTE, false);
    SetRunMode(false);
    // The offer has to come before the path, the script text and the engine's view are cleared, as
    // a save needs all three. Modified is then dropped whatever the answer was.
    if (Modified)
        OfferSave(L"Save file before CloseSpace?");
    Modified = false;
    ClearUndo();
    eventInfo_.Clear();
    ProjectPath = L"Noname.spa";
    view_.ScriptText.clear();
    view_.Control().ClearView();
    HideSpaceWindows(false);
    ClearDocument();
    ClearExplorer();
    explorerItem_ = nullptr;
    SetSelection(ItemKind::None, nullptr, nullptr);
    FillEventList(-1);
    for (int id : {ID_NEW_SPACE_STYLE, ID_NEW_SPACE, ID_LOAD_SPACE, ID_CLOSE_SPACE})
        EnableMenu(id, true);
    for (int id : {ID_SAVE_SPACE, ID_SAVE_SPACE_AS, ID_SAVE_SPACE_SCRIPT, ID_MINI_ME, ID_FULL_SCREEN,
                   ID_RESOURCE_WINDOW})
        EnableMenu(id, false);
    EnableControl(IDC_RESOURCE_BUTTON, false);
    EnableMenu(ID_ACTION_WINDOW, false);
    currentKind_ = ItemKind::None;
    ShowItemPanel();
    SetComboSelection(IDC_KIND_COMBO, 0);
    OnTypeSelChange();
    StyleAlias.clear();
    SetTitle();
    UpdateMenus(false);
}

// Exports the engine's script alone; ProjectPath and Modified stay as they are, so this does not
// count as saving the project.
void CRoomwrightDlg::OnSaveSpaceScript() {
    const std::wstring path = EditorFileDialog(false, L"Script File (*.xml)|*.xml|", L".xml",
                                               LibraryFolder(BaseDirectory, StyleAlias));
    if (path.empty())
        return;
    // Goes through UTF-16 because the width of wchar_t differs between platforms, while the file
    // needs units of two bytes.
    const std::u16string units = sc::WideToUtf16(view_.Control().GetSpaceScript());
    std::string bytes;
    bytes.reserve(units.size() * 2);
    // Writes each unit low byte first, whatever the machine's own byte order: the letter A,
    // 0x0041, becomes 41 00. No byte order mark is added in front.
    for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    std::string error;
    if (!sc::WriteFileAtomic(path, bytes.data(), bytes.size(), &error))
        EditorMessageBox(FormatText(L"Cannot save %s!", Sz(path)));
}
