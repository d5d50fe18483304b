// The action editor: edits the chain of Actions of one event of one source (the App, an item or
// a control): each Action's Animations with their commands, targets and parameters, its start
// and success conditions, start time, actor distance and next event, and the space's variables.
#pragma once

#include <QDialog>
#include <map>
#include <memory>
#include <string>

#include "CAddVariableDlg.h"
#include "EventRecord.h"
#include "ItemRecord.h"
#include "LibraryEntry.h"
#include "SpeciesInfo.h"

class CRoomwrightDlg;
class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

class CEffectDlg : public QDialog {
    Q_OBJECT
public:
    explicit CEffectDlg(QWidget *parent = nullptr);
    ~CEffectDlg() override;
    bool Create(CRoomwrightDlg *owner);
    bool OnInitDialog();

    // Opening, in the event panel's order.
    // `type` is the Type label: the source's kind word, or for a control the panel's type label.
    void SetSourceItem(ItemRecord *item, CtrlRecord *ctrl, SpeciesLists *appSet, SpeciesLists *speciesSets,
                       const ItemKindText &type);
    void FillTargetLists(int preferredRow);
    void LoadEvent(int eventId, const EventRecord *existing, const std::wstring &flag,
                   const ItemKindText &style, int sourceId, int parentId, const std::wstring &key,
                   const std::wstring &alt);
    void FillNextActionList(int initialRow);
    // The item (and control) the editor is open on; null for none.
    const ItemRecord *SourceItem() const { return sourceItem_; }
    const CtrlRecord *SourceCtrl() const { return sourceCtrl_; }
    // Closes the editor and lets go of its source, whose records are about to be freed.
    void ForgetSource();
    // Selects a row of the Animation combo and shows that Animation when there is one.
    void SetAnimationRow(int row);

    // Display.
    void ShowAction();
    void OnSelchangeAnimation();
    void OnSelchangeAction();
    void StoreDataType();
    void UpdateMainDataPanel();
    void EnableByDataType();
    void FillAttributeList();
    void FillAttrAliasList();
    void FillVariableList();
    void RefreshConditionGroups();
    void RefreshSuccessGroup();

    // Target and command.
    void OnSelchangeType();
    void OnSelchangeAlias();
    void OnSelchangeCtrlItem();
    void OnSelchangeCommand();
    void OnSelchangeDataType();
    void OnSelchangeTypeCombo();
    void OnSelchangeSpecies();
    void OnSelchangeBone();
    void OnSelchangeVariable();
    void OnSelchangeParticle();
    void OnSelchangeTexture();
    void OnSelchangeAttrAlias();
    void OnSelchangeAttr();
    void OnShortestItem();
    void OnChangeMainData();
    void OnChangeTransformX();
    void OnChangeSkin(int side);
    void OnBrowse();
    void OnSound();

    // Chain fields and conditions (group 0 start, 1 success).
    void OnChangeStartTime();
    void OnChangeRadius();
    void OnSelchangeNextAction();
    void OnSelchangeConditionNumber(int group);
    void OnSelchangeConditionAttr(int group, bool target);
    void OnSelchangeConditionFlag(int group, bool target);
    void OnChangeConditionValue(int group, bool target);
    void OnAddCondition(int group);
    void OnRemoveCondition(int group);

    // Commit and chain editing, variables.
    void OnSet();
    void OnAddAction();
    void OnRemoveAction();
    void OnAddAnimation();
    void OnRemoveAnimation();
    void OnAddToVariable();
    void OnDeleteFromVariable();
    void OnLoadVar();
    void OnResetVar();
    void OnClose();

    QWidget *Control(int id) const;
    template <class T> T *ControlAs(int id) const { return qobject_cast<T *>(Control(id)); }
    EventRecord *Working() const { return working_.get(); }
    const std::vector<std::unique_ptr<EventRecord>> &Chain() const { return chain_; }
    int CurrentAction() const { return current_; }
    bool LoadSpaceFlag() const { return loadSpace_; }
    AnimationRecord *Animation() const;
    CAddVariableDlg &AliasDialog() { return aliasDlg_; }

public slots:
    void accept() override {} // Enter does not close the editor
    // Esc and the close box: hidden, the working Action kept.
    void reject() override;

private:
    void BuildControls();
    void ConnectControls();
    int Row(int id) const;
    std::wstring RowText(int id) const;
    void SetRow(int id, int row);
    void Fill(int id, const std::vector<std::wstring> &rows);
    void SelectText(int id, const std::wstring &text);
    void Enable(int id, bool on);
    void Show(int id, bool on);
    void SetText(int id, const std::wstring &text);
    std::wstring Text(int id) const;
    void Message(const std::wstring &text);

    bool IsFirstAnimation() const;
    bool SourceIsActorItem() const;
    bool StartGroupUsable() const;
    bool SuccessGroupUsable() const;
    void ApplyActorLock();
    void RecomputeLoadSpace();
    void FillActionList();
    void RefreshNextActionList();
    void FillNextActionLines(int initialRow, bool withInitial);
    void PositionAnimationLists();
    void RefreshGroup(int group);
    void ShowCondition(int group);
    std::vector<std::unique_ptr<ConditionRecord>> &Conditions(int group) const;
    ConditionRecord *Condition(int group) const;
    // The space items of a category that are in the space, in list order.
    std::vector<ItemRecord *> SpaceItems(sc::vocab::ItemKind category) const;
    ItemRecord *SpaceItemAt(sc::vocab::ItemKind category, int row) const;
    ItemRecord *AliasRowItem() const;
    ItemRecord *ExplorerEntry(sc::vocab::ItemKind kind, int row) const;
    sc::vocab::ItemKind TypeComboKind() const; // Character, NPC, Object; None for "NONE"
    std::vector<std::wstring> SpeciesAttributes(sc::vocab::ItemKind kind, const std::wstring &species) const;
    std::vector<std::wstring> AppAttributes(bool everyEntry) const;
    std::wstring MeshPath(const std::wstring &file) const;
    std::wstring Style() const;
    const std::vector<std::unique_ptr<LibraryEntry>> *Section(int which) const;

    CRoomwrightDlg *owner_ = nullptr;
    ItemRecord *sourceItem_ = nullptr;
    CtrlRecord *sourceCtrl_ = nullptr;
    ItemKindText sourceType_; // the Type label, as SetSourceItem shows it
    SpeciesLists *appSet_ = nullptr;
    SpeciesLists *speciesSets_ = nullptr;
    std::unique_ptr<EventRecord> working_;
    sc::vocab::ItemKind sourceKind_ = sc::vocab::ItemKind::None;
    int sourceIndex_ = -1;
    int current_ = -1;
    bool loadSpace_ = false;
    bool actorEvent_ = false;
    std::vector<std::unique_ptr<EventRecord>> chain_;
    CAddVariableDlg aliasDlg_;
    std::map<int, QWidget *> controls_;
};
