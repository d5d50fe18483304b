// The editor's main window. Its members are defined by area: the frame, menus and commands
// (CRoomwrightDlg.cpp), the controls and their data exchange (MainDialogControls.cpp), the item
// explorer (ExplorerTree.cpp), the selection and the item attribute panel (ItemPanel.cpp), item
// messages, deletion, clipboard and undo (ItemEditing.cpp), the space settings and resource
// import (SpaceSettings.cpp), the event panel and run mode (EventPanel.cpp), the event and
// attribute messages (EventMessages.cpp), target selection (TargetSelection.cpp), styles
// (StyleCommands.cpp) and projects (ProjectCommands.cpp). The space document itself is the SpaceDocument
// base.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CAboutDlg.h"
#include "CAttributeDlg.h"
#include "CAvatarInfoDlg.h"
#include "CEffectDlg.h"
#include "CEventInfoDlg.h"
#include "CExtAttributeDlg.h"
#include "CFullScreenInfo.h"
#include "CHelpDlg.h"
#include "CLibraryDlg.h"
#include "CNewProjectDlg.h"
#include "CTemplatelist.h"
#include "ControlIds.h"
#include "ItemMessages.h"
#include "LibraryEntry.h"
#include "NodeSelection.h"
#include "SPaceView.h"
#include "SpaceDocument.h"
#include "SpaceScriptReader.h"

class QAction;
class QMenu;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;
class QTimer;

class CRoomwrightDlg : public QDialog, public SpaceDocument {
    Q_OBJECT
public:
    // Texts bound to the item panel and the space size edits.
    struct PanelTexts {
        std::wstring Alias, PosX, PosY, Zoom, SizeX, SizeY, SizeZ, RotateX, RotateY, RotateZ;
        std::wstring TypeCaption, Unit1, Unit2, Unit3, SpaceWidth, SpaceHeight;
        std::wstring PosCaptionX, PosCaptionY, PosCaptionZ;
    };

    explicit CRoomwrightDlg(QWidget *parent = nullptr);
    ~CRoomwrightDlg() override;

    // ---- frame and commands ----
    // WM_CREATE and the initialisation of the dialog; DoModal runs both, then the dialog.
    int OnCreate();
    BOOL OnInitDialog();
    int DoModal();
    void OnSysCommand(int id);
    // The About box the system menu runs modally, while it runs.
    CAboutDlg *ModalAbout() const { return modalAbout_; }
    // The system menu's items (the window's context menu stands in for it).
    QMenu *SystemMenu() const { return systemMenu_; }
    void OnExit();
    void OnAbout();
    void OnHelp();
    void OnResourceWindow();
    void OnMiniMe();
    void OnFullScreen();
    void OnEventInformation();
    void done(int result) override;

    QWidget *Client() const { return client_; }
    QWidget *Control(int id) const;
    template <class T> T *ControlAs(int id) const { return qobject_cast<T *>(Control(id)); }
    QAction *MenuItem(int id) const;
    QMenuBar *MenuBar() const { return menuBar_; }
    // Timer 300: the first tick after start-up opens New Space or New Space Style.
    QTimer *StartupTimer() const { return startupTimer_; }
    SPaceView &View() { return view_; }
    CEventInfoDlg &EventInfo() { return eventInfo_; }
    CEffectDlg &ActionEditor() { return effect_; }
    CAvatarInfoDlg &MiniMeWindow() { return miniMe_; }
    CExtAttributeDlg &SpeciesAttributes() { return extAttribute_; }
    CAttributeDlg &DialogAttributes() { return attribute_; }
    CLibraryDlg &LibraryWindow() { return library_; }
    CFullScreenInfo &FullScreenWindow() { return fullScreen_; }
    CHelpDlg &HelpWindow() { return help_; }
    CAboutDlg &About() { return about_; }
    CNewProjectDlg &NewProject() { return newProject_; }
    CTemplatelist &TemplateList() { return templateList_; }

    void UpdateData(BOOL save);
    PanelTexts &Panel() { return panel_; }

    // ---- the document's names and state ----
    std::wstring ProjectPath = L"Noname.spa";
    std::wstring ProjectTitle;
    std::wstring TemplateName;
    std::wstring SpaceSource;
    std::wstring VariableProjectPath;
    bool UsesProjectVariables = false;
    bool Modified = false;
    float CameraValues[6] = {0, 0, 0, 0, 0, 0};
    std::wstring BaseDirectory;
    std::wstring StyleAlias;
    rw::MiniMeSettings MiniMe;
    rw::FullScreenSettings FullScreen;
    // The resource library's sections that the action editor offers.
    LibrarySections Library;

    void ClearDocument();
    void ClearExplorer();

    // ---- undo ----
    void ClearUndo();
    void PushUndo(const UndoCommand &entry);
    void Undo();
    void OnUndo() { Undo(); }
    void ReinsertItem(const ItemRecord &item, const CtrlRecord *ctrl);

    // ---- item explorer ----
    void InitExplorer();
    QTreeWidgetItem *InsertTreeNode(QTreeWidgetItem *parent, const std::wstring &text);
    QTreeWidgetItem *CategoryNode(sc::vocab::ItemKind category) const;
    QTreeWidgetItem *DialogItemNode() const { return dialogItemNode_; }
    QTreeWidgetItem *CtrlItemNode() const { return ctrlItemNode_; }
    QTreeWidget *Tree() const;
    void InsertLibraryEntry(sc::vocab::ItemKind category, const LibraryEntry &entry);
    // Set while an entry is dragged from the library window.
    bool DragState = false;
    bool DragOverTree(const QPoint &screen);
    bool DropLibraryEntry(int tab, const LibraryEntry &entry, const QPoint &screen);
    void AddItemRecord(sc::vocab::ItemKind category, QTreeWidgetItem *node, ItemRecord *record);
    bool SelectTreeNode(QTreeWidgetItem *node);
    void OnTreeDblClk();
    void OnTreeKeyDown(int key);

    // ---- selection and mouse editing ----
    sc::vocab::ItemKind CurrentKind() const { return currentKind_; }
    ItemRecord *SelectedItem() const { return selectedItem_; }
    CtrlRecord *SelectedCtrl() const { return selectedCtrl_; }
    ItemRecord *ExplorerItem() const { return explorerItem_; }
    void SetSelection(sc::vocab::ItemKind kind, ItemRecord *item, CtrlRecord *ctrl);
    int GetSelectedKind() const;
    int EditMode() const { return editMode_; }
    int DragAxis() const { return dragAxis_; }
    bool IsRunMode() const;
    bool IsItemMoveLocked() const;
    void SelectClickedItem(const NodeSelection &selection);
    // The positions the engine reports for many items at once, the panel refreshed once.
    struct ReportedPosition {
        sc::vocab::ItemKind Kind; // an actor kind
        int Id;
        float X, Y, Z;
    };
    void StoreReportedPositions(const std::vector<ReportedPosition> &items);
    void OnTypeSelChange();
    void OnItemSelChange();
    void OnCtrlSelChange();
    void OnMoveMode();
    void OnRotateMode();
    void OnSizeMode();
    void OnMoveAxis();
    // The end of a drag in the view: records the place from before the click when it changed.
    void EndItemDrag();
    void ClearPendingMove() { pendingMove_.reset(); }

    // ---- item attribute panel ----
    void ShowItemPanel();
    void EnableItemPanel(bool enabled, bool editable);
    void EnableItemPanelForSelection();
    void FillItemCombo(const std::vector<std::unique_ptr<ItemRecord>> &list, int id);
    void FillCtrlCombo(const ItemRecord &dialog, int id);
    void SetZoomSelection(int index);
    void ApplyItemPanel();
    void OnVisible();
    void OnZoomSelChange();
    void OnEditKillFocus();

    // ---- item messages, deletion and clipboard ----
    bool SendAddItem(bool recordUndo, const QPoint &screen, int id);
    void SendItemPlacement(float x, float y, float z, float xs, float ys, float zs, float xr, float yr,
                           float zr, bool withSize);
    void ApplyItemAttributes(bool dragging);
    void DeleteItem(bool recordUndo);
    void OnCut();
    void OnCopy();
    void OnPaste();

    // ---- space settings and resource import ----
    void OnRenderChange();
    void OnShadowChange();
    void SendSpaceSize();
    void OnHScroll(int code, int position);
    void OnVScroll(int code, int position);
    void SendSpaceScroll();
    void ResetSpaceScroll();
    void OnInitScrollPosition();
    void OnScrollAxis();
    void SendMiniMeInfo();
    void SendFullScreenInfo();
    void UpdateMenus(bool styleOpen);
    // Copies the chosen files into the style's folder; the number of files copied.
    int ImportToResource(const std::wstring &filter, const std::wstring &defaultExtension,
                         const std::wstring &folder);
    int ScrollAxis() const { return scrollAxis_; }
    const float *SpaceScroll() const { return spaceScroll_; }

    // ---- event panel ----
    void InitEventNameLists();
    void FillEventList(int kind);
    void UpdateKeyCombos();
    void OnSelchangeEventList();
    void OnSelchangeKey();
    void SetRunMode(bool on);
    void OnExecute();
    // "Action": opens the action editor on the chosen event name of the selection.
    void OnAction();
    bool OpenActionEditor();
    // The space ended run mode by itself.
    void StopRunMode();
    const std::vector<QStringList> &EventNameLists() const { return eventNameLists_; }
    // The controls locked while the space runs.
    static const std::vector<int> &RunModeLockedControls();

    // ---- event and attribute messages ----
    // Stores the Action into the event list and sends it with the variables; a negative SubId
    // cuts the chain there.
    void WriteEventScript(const EventRecord &action);
    void WriteVariableCluster(std::wstring &out) const;
    // The species `alias` of an actor kind, or the App's set for App.
    void SendSpeciesAttributes(sc::vocab::ItemKind kind, const std::wstring &alias, SpeciesInfo *info);
    void SendAppAttributes(SpeciesInfo *info);
    // "MoreInfo": opens the attribute editor of the selected item.
    void OnMoreInfo();
    void DropSourceAttrConditions(int pass, EventRecord *action, sc::vocab::ItemKind kind,
                                  const std::wstring &alias, int id);
    void DropTargetAttrConditions(int pass, EventRecord *action, sc::vocab::ItemKind kind,
                                  const std::wstring &alias, int id);
    // Sends one message of the event panel or the attribute editors; an answer of the engine
    // other than success (a message it could not read) is shown to the author.
    bool SendChecked(const std::wstring &xml);

    // ---- target selection ----
    void RunNodeSelect(const NodeSelection &request,
                       const std::vector<std::unique_ptr<NodeCandidate>> &candidates);
    void ApplyNodeSelection(const NodeSelection &request, int index, const std::wstring &alias);

    // ---- styles and templates ----
    void OnNewSpaceStyle();
    void MakeStyleFolders(const std::wstring &alias);
    void NewSpaceFromTemplate();
    void OnNewSpace();
    void OnTimer(int id);

    // ---- project file and project commands ----
    int SaveSpaceProject(const std::wstring &title, const std::wstring &templateName);
    int LoadSpaceProject();
    void LoadSpaceScript(const std::wstring &script);
    void LoadVariables(const std::wstring &script);
    void OnLoadSpace();
    void OnSaveSpace();
    void OnSaveSpaceAs();
    void OnCloseSpace();
    void OnSaveSpaceScript();
    // Whether the last SaveSpaceProject wrote the whole file.
    bool LastSaveSucceeded() const { return lastSaveOk_; }

    void EnableMenu(int id, bool on);
    void EnableControl(int id, bool on);
    void SetCheck(int id, bool on);
    bool IsChecked(int id) const;
    void SetComboSelection(int id, int index);
    int ComboSelection(int id) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void BuildControls();
    void LayOutClient();
    void ConnectControls();
    void InitControlContents();
    void BuildMenus();
    QAction *AddMenuItem(QMenu *menu, int id, const QString &text, const QKeySequence &shortcut = {});
    void RouteCommands();
    void SetTitle();
    void DestroyWindowSteps();
    // Leaving run mode: the item panel, the menu commands and the selection's attributes again.
    void LeaveRunModeSteps();
    // Asks the question until the space is saved or the author declines; false when declined.
    bool OfferSave(const wchar_t *question);
    bool IsPanelEdit(int id) const;
    // Whether the key is one of the window's shortcuts (accelerator table 104).
    bool IsAcceleratorKey(const QKeyEvent *key) const;
    // Undo entry of the selection's current state.
    UndoCommand Snapshot(const wchar_t *command) const;
    // Whether the item (and control) an undo entry names is there for it to act on; for a
    // "DeleteItem" entry, whether the item can come back.
    bool UndoTargetExists(const UndoCommand &entry) const;
    bool SelectionDiffers(const UndoCommand &entry) const;
    void RemoveSelectedRecord();
    // Before a record is freed, every window and member that holds it lets go of it: an item
    // with its controls, the controls of an item whose controls are replaced, or one control.
    void ForgetItem(const ItemRecord *item);
    void ForgetCtrls(const ItemRecord *item);
    void ForgetCtrl(const CtrlRecord *ctrl);
    // Hides the windows that work on the space's records when the space goes or begins: the
    // action editor, the library, the dialog attribute editor and, when asked, the species editor.
    void HideSpaceWindows(bool speciesEditor);
    QTreeWidgetItem *CategoryOf(QTreeWidgetItem *node) const;
    void ImportCommand(int id);

    QMenuBar *menuBar_ = nullptr;
    QMenu *systemMenu_ = nullptr;
    CAboutDlg *modalAbout_ = nullptr;
    QTimer *startupTimer_ = nullptr;
    QWidget *client_ = nullptr;
    std::map<int, QWidget *> controls_;
    std::map<int, QAction *> menuItems_;
    PanelTexts panel_;

    CNewProjectDlg newProject_;
    CTemplatelist templateList_;
    CEffectDlg effect_;
    CEventInfoDlg eventInfo_;
    CAvatarInfoDlg miniMe_;
    CExtAttributeDlg extAttribute_;
    CAttributeDlg attribute_;
    CLibraryDlg library_;
    CFullScreenInfo fullScreen_;
    CHelpDlg help_;
    CAboutDlg about_;
    SPaceView view_;

    // The explorer's image list: image 1 on every node, image 0 while the node is selected.
    QIcon explorerImages_;
    QIcon icon_; // icon 130
    QTreeWidgetItem *categoryNodes_[5] = {};
    QTreeWidgetItem *dialogItemNode_ = nullptr;
    QTreeWidgetItem *ctrlItemNode_ = nullptr;

    sc::vocab::ItemKind currentKind_ = sc::vocab::ItemKind::None;
    ItemRecord *selectedItem_ = nullptr;
    CtrlRecord *selectedCtrl_ = nullptr;
    ItemRecord *explorerItem_ = nullptr;
    QTreeWidgetItem *templateNode_ = nullptr;
    int editMode_ = 0;
    int dragAxis_ = 1;
    float spaceScroll_[3] = {0, 0, 0};
    int scrollAxis_ = 0;
    // The click's "MoveItem" entry, kept until the drag that may follow shows whether it moved.
    std::unique_ptr<UndoCommand> pendingMove_;
    ItemRecord clipboardItem_;
    CtrlRecord clipboardCtrl_;
    std::vector<QStringList> eventNameLists_;
    // What the item combo lists before its "NONE": the alias and kind of entry of each row.
    struct ItemComboRow {
        std::wstring Alias;
        bool SpaceItem = true;
    };
    std::vector<ItemComboRow> itemComboRows_;
    // The list the combo was last filled from, the document's item revision then, and the Ids
    // of its rows, so that a list unchanged since is not compared again row by row.
    const void *itemComboList_ = nullptr;
    uint64_t itemComboRevision_ = 0;
    std::vector<int> itemComboIds_;
    bool initialised_ = false;
    bool destroyed_ = false;
    bool lastSaveOk_ = true;
};
