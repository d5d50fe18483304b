// The editor's main window: its controls, menus and shortcuts, the space document, the
// selection and item panel, and the commands of styles and projects.
#pragma once

#include <QDialog>
#include <map>
#include <memory>
#include <string>

#include "CAboutDlg.h"
#include "CEventInfoDlg.h"
#include "CNewProjectDlg.h"
#include "CTemplatelist.h"
#include "ItemRecord.h"
#include "EventRecord.h"
#include "NodeSelection.h"
#include "OwnedList.h"
#include "SPaceView.h"
#include "SpeciesInfo.h"
#include "UndoCommand.h"

class QAction;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;
class QTimer;

class CRoomwrightDlg : public QDialog {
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

    // WM_CREATE and the initialisation of the dialog; DoModal runs both, then the dialog.
    int OnCreate();
    BOOL OnInitDialog();
    int DoModal();

    QWidget *Client() const { return client_; }
    QWidget *Control(int id) const;
    template <class T> T *ControlAs(int id) const { return qobject_cast<T *>(Control(id)); }
    QAction *MenuItem(int id) const;
    QMenuBar *MenuBar() const { return menuBar_; }
    // Timer 300: the first tick after start-up opens New Space or New Space Style.
    QTimer *StartupTimer() const { return startupTimer_; }
    SPaceView &View() { return view_; }
    CEventInfoDlg &EventInfo() { return eventInfo_; }
    CAboutDlg &About() { return about_; }
    CNewProjectDlg &NewProject() { return newProject_; }
    CTemplatelist &TemplateList() { return templateList_; }

    void UpdateData(BOOL save);
    PanelTexts &Panel() { return panel_; }

    // The space document.
    OwnedList<OwnedList<ItemRecord>> ExplorerLists;
    OwnedList<OwnedList<ItemRecord>> SpaceItemLists;
    OwnedList<EventRecord> EventList;
    OwnedList<VariableRecord> VariableList;
    OwnedList<OwnedList<SpeciesInfo>> SpeciesSets;
    OwnedList<OwnedList<SpeciesInfo>> AppAttributeSet;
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
    OwnedList<UndoCommand> UndoStack;

    void ClearDocument();
    void ClearExplorer();
    void ClearUndo();
    void PushUndo(const UndoCommand &entry);

    // Explorer tree.
    void InitExplorer();
    QTreeWidgetItem *InsertTreeNode(QTreeWidgetItem *parent, const std::wstring &text);
    QTreeWidgetItem *CategoryNode(int category) const;

    // Selection, item panel and item messages.
    int CurrentKind() const { return currentKind_; }
    ItemRecord *SelectedItem() const { return selectedItem_; }
    CtrlRecord *SelectedCtrl() const { return selectedCtrl_; }
    void SetSelection(int kind, ItemRecord *item, CtrlRecord *ctrl);
    int EditMode() const { return editMode_; }
    int DragAxis() const { return dragAxis_; }
    bool IsRunMode() const;
    bool IsItemMoveLocked() const;
    void SelectClickedItem(const NodeSelection &selection);
    void StoreReportedPosition(const std::wstring &kind, int id, float x, float y, float z);
    void ShowItemPanel();
    void EnableItemPanel(bool enabled, bool editable);
    void EnableItemPanelForSelection();
    void FillItemCombo(const OwnedList<ItemRecord> &list, int id);
    void FillCtrlCombo(const ItemRecord &dialog, int id);
    void SetZoomSelection(int index);
    void ApplyItemPanel();
    void ApplyItemAttributes(bool dragging);
    void SendItemPlacement(float x, float y, float z, float xs, float ys, float zs, float xr, float yr,
                           float zr, bool withSize);
    void OnMoveMode();
    void OnRotateMode();
    void OnSizeMode();
    void OnMoveAxis();
    void OnEditKillFocus();

    // Styles and templates.
    void OnNewSpaceStyle();
    void MakeStyleFolders(const std::wstring &alias);
    void NewSpaceFromTemplate();
    void OnNewSpace();
    void OnTimer(int id);
    void UpdateMenus(bool styleOpen);

    // Project file and project commands.
    int SaveSpaceProject(const std::wstring &title, const std::wstring &templateName);
    int LoadSpaceProject();
    void OnLoadSpace();
    void OnSaveSpace();
    void OnSaveSpaceAs();
    void OnCloseSpace();
    void OnSaveSpaceScript();
    // Whether the last SaveSpaceProject wrote the whole file.
    bool LastSaveSucceeded() const { return lastSaveOk_; }

    void OnExit();
    void OnAbout();
    void OnEventInformation();

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void BuildMenus();
    QAction *AddMenuItem(class QMenu *menu, int id, const QString &text, const QKeySequence &shortcut = {});
    void SetTitle();
    void EnableMenu(int id, bool on);
    void ResetSelectionCombos();
    void SetCheck(int id, bool on);
    bool IsChecked(int id) const;
    void EnableControl(int id, bool on);
    void SetComboSelection(int id, int index);
    int ComboSelection(int id) const;
    void DestroyWindowSteps();

    QMenuBar *menuBar_ = nullptr;
    QTimer *startupTimer_ = nullptr;
    QWidget *client_ = nullptr;
    std::map<int, QWidget *> controls_;
    std::map<int, QAction *> menuItems_;
    PanelTexts panel_;

    CNewProjectDlg newProject_;
    CTemplatelist templateList_;
    CEventInfoDlg eventInfo_;
    CAboutDlg about_;
    SPaceView view_;

    QTreeWidgetItem *categoryNodes_[5] = {};
    QTreeWidgetItem *dialogItemNode_ = nullptr;
    QTreeWidgetItem *ctrlItemNode_ = nullptr;

    int currentKind_ = -1;
    ItemRecord *selectedItem_ = nullptr;
    CtrlRecord *selectedCtrl_ = nullptr;
    ItemRecord *explorerItem_ = nullptr;
    QTreeWidgetItem *templateNode_ = nullptr;
    int editMode_ = 0;
    int dragAxis_ = 1;
    int spaceScroll_[3] = {0, 0, 0};
    bool initialised_ = false;
    bool destroyed_ = false;
    bool lastSaveOk_ = true;
};
