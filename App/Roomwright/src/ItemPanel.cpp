// The selection (the item or control that the panel shows, the view's mouse edits and the event
// panel lists events for) and the "Item Attribute" panel that shows and edits it.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "CRoomwrightDlg.h"
#include "FormatText.h"

#include <algorithm>
#include <unordered_map>

using namespace rw;

bool CRoomwrightDlg::IsRunMode() const {
    return IsChecked(IDC_EXECUTE);
}

bool CRoomwrightDlg::IsItemMoveLocked() const {
    return IsChecked(IDC_LOCK_ITEM_MOVE);
}

// Sets the three fields that belong together: a control is selected along with the dialog that
// owns it, and the kind decides which of the two is edited. The panel and the event list are not
// refreshed here; callers do that.
void CRoomwrightDlg::SetSelection(ItemKind kind, ItemRecord *item, CtrlRecord *ctrl) {
    currentKind_ = kind;
    selectedItem_ = item;
    selectedCtrl_ = ctrl;
}

// Gives the index of the event list for the selection, or -1 when there is none. Controls of Type
// 0 to 7 map to 5 to 12, so a control of Type 2 gives 7.
int CRoomwrightDlg::GetSelectedKind() const {
    // The event lists of the item categories are at their codes, those of the controls follow.
    if (IsItemCategory(currentKind_))
        return sc::vocab::KindCode(currentKind_);
    if (currentKind_ == ItemKind::Ctrl && selectedCtrl_ && selectedCtrl_->Type >= 0 &&
        selectedCtrl_->Type < 8)
        return 5 + selectedCtrl_->Type;
    return -1;
}

// Copies the selected records, so later edits do not reach the entry. A set Ctrl is what makes
// Undo treat an entry on a dialog as one about a control, even though the item's copy holds that
// control as well.
UndoCommand CRoomwrightDlg::Snapshot(const wchar_t *command) const {
    UndoCommand entry;
    entry.Command = command;
    if (selectedItem_) {
        entry.Item = std::make_unique<ItemRecord>(*selectedItem_);
        // PushUndo refuses an entry without this mark, so it is set explicitly on the copy.
        entry.Item->SpaceItem = selectedItem_->SpaceItem;
    }
    if (selectedCtrl_)
        entry.Ctrl = std::make_unique<CtrlRecord>(*selectedCtrl_);
    return entry;
}

// Compares alias, visibility and placement with the live selection, plus the Id for an item. A
// change in any other field is not noticed, and a missing item on either side counts as no
// difference.
bool CRoomwrightDlg::SelectionDiffers(const UndoCommand &entry) const {
    if (!entry.Item || !selectedItem_)
        return false;
    const ItemRecord &a = *entry.Item, &b = *selectedItem_;
    if (a.Id != b.Id || a.Alias != b.Alias || a.Show != b.Show || a.XPosition != b.XPosition ||
        a.YPosition != b.YPosition || a.ZPosition != b.ZPosition || a.XSize != b.XSize ||
        a.YSize != b.YSize || a.ZSize != b.ZSize || a.XRotate != b.XRotate || a.YRotate != b.YRotate ||
        a.ZRotate != b.ZRotate)
        return true;
    if (entry.Ctrl && selectedCtrl_) {
        const CtrlRecord &c = *entry.Ctrl, &d = *selectedCtrl_;
        return c.Alias != d.Alias || c.Show != d.Show || c.XPosition != d.XPosition ||
               c.YPosition != d.YPosition || c.XSize != d.XSize || c.YSize != d.YSize;
    }
    return false;
}

// Makes the clicked item or control the selection and prepares the undo entry for a drag. Clicks
// in run mode and events other than OnClick are ignored.
void CRoomwrightDlg::SelectClickedItem(const NodeSelection &selection) {
    if (IsRunMode() || selection.EventTag != L"OnClick")
        return;
    selectedCtrl_ = nullptr;
    ItemKind kind = KindFromElement(selection.SourceType.Kind());
    const bool control = selection.SourceType.Is(ItemKind::Ctrl);
    // A control is found through its dialog, so the search runs for a Dialog; currentKind_ becomes
    // Ctrl once the dialog is found.
    if (control)
        kind = ItemKind::Dialog;
    if (kind == ItemKind::None)
        return;
    EnableItemPanel(kind != ItemKind::Back, true);
    // For a click on a control, ParentId names the dialog and SourceId the control within it.
    const int id = control ? selection.ParentId : selection.SourceId;
    if (ItemRecord *item = FindSpaceItem(kind, id)) {
        selectedItem_ = item;
        currentKind_ = kind;
        if (control) {
            currentKind_ = ItemKind::Ctrl;
            for (const auto &ctrl : item->Ctrls)
                if (ctrl->Id == selection.SourceId) {
                    selectedCtrl_ = ctrl.get();
                    break;
                }
            // The template node follows the clicked control, so that it names the template of the
            // same Type.
            if (selectedCtrl_ && std::ssize(ExplorerList(ItemKind::Dialog)) > 0) {
                const ItemRecord *templates = RecordAt(ExplorerList(ItemKind::Dialog), 0);
                if (selectedCtrl_->Type >= 0 && selectedCtrl_->Type < std::ssize(templates->Ctrls))
                    templateNode_ = templates->Ctrls[selectedCtrl_->Type]->TreeNode;
            }
        }
    }
    ShowItemPanel();
    // The engine reports the click when the button goes down: the entry holds the placement from
    // before the drag that may follow. It is recorded when the drag ends, and only when the item
    // changed, so a mere click leaves the space unmodified.
    pendingMove_ = std::make_unique<UndoCommand>(Snapshot(L"MoveItem"));
    FillEventList(GetSelectedKind());
}

void CRoomwrightDlg::EndItemDrag() {
    // Moved out first, so pendingMove_ is empty afterwards whether or not the entry is recorded.
    std::unique_ptr<UndoCommand> entry = std::move(pendingMove_);
    if (entry && SelectionDiffers(*entry))
        PushUndo(*entry);
}

// Selects the first item of the chosen kind and fills the panel from it. SendItemPlacement and the
// panel then work on that item until the selection changes again.
void CRoomwrightDlg::OnTypeSelChange() {
    auto *kindCombo = ControlAs<QComboBox>(IDC_KIND_COMBO);
    int index = kindCombo->currentIndex();
    if (index < 0)
        return;
    // Row 5 is NONE: the selection is cleared and the panel is left without editable fields.
    if (index == 5) {
        SetSelection(ItemKind::None, nullptr, nullptr);
        FillEventList(GetSelectedKind());
        ShowItemPanel();
        EnableItemPanel(true, false);
        return;
    }
    if (index > 5) {
        index = 0;
        kindCombo->setCurrentIndex(0);
    }
    // The rows above NONE are the item categories at their codes.
    const ItemList *list = &SpaceItems(sc::vocab::KindOfCode(index));
    // A kind without items falls back to the Back at row 0. That list may be empty too, in which
    // case the selection stays as it was.
    if (list->empty()) {
        list = &SpaceItems(ItemKind::Back);
        index = 0;
        kindCombo->setCurrentIndex(0);
    }
    bool editable = true;
    if (!list->empty()) {
        ItemRecord *p = RecordAt(*list, 0);
        FillItemCombo(*list, p->Id);
        SetComboSelection(IDC_ITEM_COMBO, 0);
        auto *ctrlCombo = ControlAs<QComboBox>(IDC_CTRL_COMBO);
        // The last row of the control combo is NONE, which stands for the item as a whole.
        ctrlCombo->setCurrentIndex(ctrlCombo->count() - 1);
        currentKind_ = sc::vocab::KindOfCode(index);
        selectedItem_ = p;
        // This points at an item of the space, not at an explorer entry, so ForgetItem has to
        // clear it when the item goes.
        explorerItem_ = p;
        selectedCtrl_ = nullptr;
        ShowItemPanel();
        FillEventList(GetSelectedKind());
        editable = p->SpaceItem;
    }
    EnableItemPanel(true, editable);
    // EnableItemPanel may switch on the depth and rotation fields, and showing the panel again
    // turns them off for a dialog. It also has to come before ApplyItemAttributes, which reads the
    // fields back into the record.
    ShowItemPanel();
    ApplyItemAttributes(false);
}

void CRoomwrightDlg::OnItemSelChange() {
    auto *itemCombo = ControlAs<QComboBox>(IDC_ITEM_COMBO);
    // A single row is NONE alone, so there is no item to select.
    if (itemCombo->count() <= 1) {
        itemCombo->setCurrentIndex(0);
        return;
    }
    const ItemKind kind = sc::vocab::KindOfCode(ComboSelection(IDC_KIND_COMBO));
    if (!IsItemCategory(kind))
        return;
    const ItemList &list = SpaceItems(kind);
    // Rows match the positions in the list. NONE lies one past the last item and falls back to the
    // first: with three items, row 3 becomes 0.
    int j = itemCombo->currentIndex();
    if (j < 0 || j >= std::ssize(list))
        j = 0;
    ItemRecord *q = nullptr;
    if (!list.empty()) {
        q = list[j].get();
        FillCtrlCombo(*q, -1);
        selectedItem_ = q;
        selectedCtrl_ = nullptr;
        currentKind_ = q->Category.Kind();
    } else {
        auto *ctrlCombo = ControlAs<QComboBox>(IDC_CTRL_COMBO);
        ctrlCombo->clear();
        ctrlCombo->addItem(QStringLiteral("NONE"));
    }
    FillEventList(GetSelectedKind());
    EnableItemPanel(q && kind != ItemKind::Back, q ? q->SpaceItem : false);
    ShowItemPanel();
    ApplyItemAttributes(false);
}

void CRoomwrightDlg::OnCtrlSelChange() {
    auto *ctrlCombo = ControlAs<QComboBox>(IDC_CTRL_COMBO);
    // The last row is NONE and hands over to OnItemSelChange, which selects the item itself. An
    // empty combo takes the same way, as 0 is not below -1.
    int j = std::max(0, ctrlCombo->currentIndex());
    if (j >= ctrlCombo->count() - 1) {
        OnItemSelChange();
        return;
    }
    const ItemKind kind = sc::vocab::KindOfCode(ComboSelection(IDC_KIND_COMBO));
    const int row = ComboSelection(IDC_ITEM_COMBO);
    if (!IsItemCategory(kind) || row < 0 || row >= std::ssize(SpaceItems(kind)))
        return;
    // The item is found by its row in the item combo, which is why that combo must list the items
    // in the order of the space.
    ItemRecord *dialog = RecordAt(SpaceItems(kind), row);
    if (dialog->Ctrls.empty()) {
        ctrlCombo->setCurrentIndex(0);
        return;
    }
    if (j >= std::ssize(dialog->Ctrls))
        j = 0;
    currentKind_ = ItemKind::Ctrl;
    selectedItem_ = dialog;
    selectedCtrl_ = dialog->Ctrls[j].get();
    FillEventList(GetSelectedKind());
    ShowItemPanel();
    ApplyItemAttributes(false);
}

// The three mode handlers keep editMode_ and the checks in step: 0 moves, 1 rotates, 2 sizes, with
// one of them checked at a time.
void CRoomwrightDlg::OnMoveMode() {
    editMode_ = 0;
    SetCheck(IDC_MOVE_MODE, true);
    SetCheck(IDC_ROTATE_MODE, false);
    SetCheck(IDC_SIZE_MODE, false);
}

void CRoomwrightDlg::OnRotateMode() {
    editMode_ = 1;
    SetCheck(IDC_MOVE_MODE, false);
    SetCheck(IDC_ROTATE_MODE, true);
    SetCheck(IDC_SIZE_MODE, false);
}

void CRoomwrightDlg::OnSizeMode() {
    editMode_ = 2;
    SetCheck(IDC_MOVE_MODE, false);
    SetCheck(IDC_ROTATE_MODE, false);
    SetCheck(IDC_SIZE_MODE, true);
}

// Switches between 1 and 0; the button names the axes in force, "X-Y Axis" while the value is 1.
void CRoomwrightDlg::OnMoveAxis() {
    dragAxis_ = dragAxis_ == 1 ? 0 : 1;
    ControlAs<QPushButton>(IDC_DRAG_AXIS)
        ->setText(dragAxis_ == 1 ? QStringLiteral("X-Y Axis") : QStringLiteral("X-Z Axis"));
}

// ---- the panel ----

void CRoomwrightDlg::ShowItemPanel() {
    // Fills the panel from the selection, the reverse of ApplyItemAttributes. With %g a value
    // keeps six significant digits, so 1234.567 is shown as 1234.57, and that is what a later
    // apply reads back and stores.
    const auto g = [](float v) { return FormatText(L"%g", double(v)); };
    const auto d = [](int v) { return FormatText(L"%d", v); };
    if (currentKind_ == ItemKind::Ctrl && selectedCtrl_ && selectedItem_) {
        const CtrlRecord &c = *selectedCtrl_;
        panel_.TypeCaption = CtrlStyleName(c.Type) ? CtrlStyleName(c.Type) : L"";
        // The kind combo has no row for controls, so it shows the one for Dialog, and the item
        // combo shows the dialog that owns the control.
        SetComboSelection(IDC_KIND_COMBO, 4);
        FillItemCombo(SpaceItems(ItemKind::Dialog), selectedItem_->Id);
        FillCtrlCombo(*selectedItem_, c.Id);
        panel_.Alias = c.Alias;
        panel_.PosX = d(c.XPosition);
        panel_.PosY = d(c.YPosition);
        // A control has no depth or rotation; the fields get fixed zeros so that values of an
        // earlier item do not stay behind.
        panel_.Zoom = L"0";
        panel_.SizeX = d(c.XSize);
        panel_.SizeY = d(c.YSize);
        panel_.SizeZ = panel_.RotateX = panel_.RotateY = panel_.RotateZ = L"0";
        SetCheck(IDC_VISIBLE, c.Show);
        EnableControl(IDC_ZOOM_COMBO, false);
        EnableControl(IDC_ZOOM, false);
    } else if (currentKind_ == ItemKind::None) {
        panel_.Alias = panel_.TypeCaption = L"NONE";
        panel_.PosX = panel_.PosY = panel_.Zoom = L"0";
        panel_.SizeX = panel_.SizeY = panel_.SizeZ = L"100";
        panel_.RotateX = panel_.RotateY = panel_.RotateZ = L"0";
        SetCheck(IDC_VISIBLE, true);
        // NONE is the last row in each of these combos, however many items are listed.
        for (int id : {IDC_KIND_COMBO, IDC_ITEM_COMBO, IDC_CTRL_COMBO})
            if (auto *combo = ControlAs<QComboBox>(id))
                combo->setCurrentIndex(combo->count() - 1);
        EnableControl(IDC_ZOOM_COMBO, false);
        EnableControl(IDC_ZOOM, false);
    } else if (IsItemCategory(currentKind_) && selectedItem_) {
        ItemRecord &item = *selectedItem_;
        panel_.Alias = item.Alias;
        panel_.TypeCaption = KindElement(currentKind_);
        if (currentKind_ == ItemKind::Dialog) {
            // Showing a dialog also changes its record: depth and depth size are set to 0, so what
            // is applied later agrees with the panel.
            item.ZPosition = 0.0f;
            item.ZSize = 0.0f;
        }
        SetComboSelection(IDC_KIND_COMBO, sc::vocab::KindCode(currentKind_));
        FillItemCombo(SpaceItems(currentKind_), item.Id);
        FillCtrlCombo(item, -1);
        panel_.PosX = g(item.XPosition);
        panel_.PosY = g(item.YPosition);
        panel_.Zoom = g(item.ZPosition);
        panel_.SizeX = g(item.XSize);
        panel_.SizeY = g(item.YSize);
        panel_.SizeZ = g(item.ZSize);
        panel_.RotateX = g(item.XRotate);
        panel_.RotateY = g(item.YRotate);
        panel_.RotateZ = g(item.ZRotate);
        SetCheck(IDC_VISIBLE, item.Show);
        const bool positioned = sc::vocab::KindHas(currentKind_, sc::vocab::kSpaceItem);
        EnableControl(IDC_ZOOM_COMBO, positioned);
        EnableControl(IDC_ZOOM, positioned);
        // A depth of exactly 0 has no sign, so the combo keeps the row it had. Otherwise row 0
        // stands for negative and row 1 for positive, as ApplyItemAttributes reads them.
        if (positioned) {
            if (item.ZPosition < 0.0f)
                SetComboSelection(IDC_ZOOM_COMBO, 0);
            else if (item.ZPosition > 0.0f)
                SetComboSelection(IDC_ZOOM_COMBO, 1);
        }
    }
    // Dialogs and controls show no percent unit and cannot be rotated, so the rotation fields go
    // off here whatever EnableItemPanel did before.
    if (currentKind_ == ItemKind::Dialog || currentKind_ == ItemKind::Ctrl) {
        panel_.Unit1 = panel_.Unit2 = panel_.Unit3 = L"";
        for (int id : {IDC_ROTATEX, IDC_ROTATEY, IDC_ROTATEZ})
            EnableControl(id, false);
    } else {
        panel_.Unit1 = panel_.Unit2 = panel_.Unit3 = L"%";
    }
    // For a Back the position fields hold the scroll, hence the other captions over the same
    // fields.
    if (currentKind_ == ItemKind::Back) {
        panel_.PosCaptionX = L"ScrollX";
        panel_.PosCaptionY = L"ScrollY";
        panel_.PosCaptionZ = L"ScrollZ";
    } else {
        panel_.PosCaptionX = L"PosX";
        panel_.PosCaptionY = L"PosY";
        panel_.PosCaptionZ = L"PosZ";
    }
    UpdateData(FALSE);
}

// Sets the fields in layers, where a later one overrides an earlier one: first the general state,
// then the exceptions for a Back and for a Dialog, and last the lock for an item that is not
// editable. Their order must be kept.
void CRoomwrightDlg::EnableItemPanel(bool enabled, bool editable) {
    for (int id : {IDC_ALIAS, IDC_EVENT_LIST, IDC_ACTION_BUTTON})
        EnableControl(id, true);
    EnableMenu(ID_SIZE_MODE, true);
    EnableMenu(ID_ROTATE_MODE, true);
    for (int id : {IDC_VISIBLE, IDC_POSX, IDC_POSY, IDC_ZOOM, IDC_ZOOM_COMBO, IDC_SIZEX, IDC_SIZEY, IDC_SIZEZ,
                   IDC_ROTATEX, IDC_ROTATEY, IDC_ROTATEZ, IDC_MOVE_MODE, IDC_ROTATE_MODE, IDC_SIZE_MODE})
        EnableControl(id, enabled);
    // This case goes by the text of the type label and the next by the kind combo, not by
    // currentKind_, so the result depends on what the panel shows at the time.
    if (KindOfWord(ControlAs<QLabel>(IDC_ITEM_TYPE)->text().toStdWString()) == ItemKind::Back) {
        for (int id : {IDC_POSX, IDC_POSY, IDC_ZOOM, IDC_ROTATEX, IDC_ROTATEY, IDC_ROTATEZ, IDC_MOVE_MODE,
                       IDC_ROTATE_MODE})
            EnableControl(id, true);
        for (int id : {IDC_SIZEX, IDC_SIZEY, IDC_SIZEZ, IDC_SIZE_MODE, IDC_VISIBLE})
            EnableControl(id, false);
        EnableMenu(ID_SIZE_MODE, false);
    }
    if (sc::vocab::KindOfCode(ComboSelection(IDC_KIND_COMBO)) == ItemKind::Dialog) {
        EnableControl(IDC_MOVE_MODE, true);
        EnableControl(IDC_SIZE_MODE, true);
        EnableControl(IDC_ROTATE_MODE, false);
        EnableMenu(ID_ROTATE_MODE, false);
        // Rotation is not offered for a dialog, so an active rotate mode is changed to move mode.
        if (IsChecked(IDC_ROTATE_MODE))
            OnMoveMode();
    }
    if (!editable)
        for (int id : {IDC_VISIBLE, IDC_POSX, IDC_POSY, IDC_ZOOM, IDC_ZOOM_COMBO, IDC_SIZEX, IDC_SIZEY,
                       IDC_SIZEZ, IDC_SIZE_MODE, IDC_ROTATEX, IDC_ROTATEY, IDC_ROTATEZ, IDC_ALIAS})
            EnableControl(id, false);
}

// Makes the item combo list the given items, followed by NONE, and selects the item with that Id.
// itemComboRows_ mirrors the rows without NONE and itemComboIds_ holds their Ids; both must be
// kept in step with the combo, since the shortcuts below rely on them.
void CRoomwrightDlg::FillItemCombo(const std::vector<std::unique_ptr<ItemRecord>> &list, int id) {
    auto *combo = ControlAs<QComboBox>(IDC_ITEM_COMBO);
    // Changing rows and selection would otherwise emit the combo's signals while it is half
    // filled.
    const QSignalBlocker block(combo);
    const auto text = [](const ItemRecord &item) {
        // An item that is not marked SpaceItem is listed in brackets, so the alias Lamp reads
        // (Lamp).
        return QString::fromStdWString(item.SpaceItem ? item.Alias : FormatText(L"(%s)", Sz(item.Alias)));
    };
    const auto same = [](const ItemComboRow &row, const ItemRecord &item) {
        return row.SpaceItem == item.SpaceItem && row.Alias == item.Alias;
    };
    const int count = static_cast<int>(std::ssize(list));
    std::vector<ItemComboRow> &rows = itemComboRows_;
    const int held = static_cast<int>(std::ssize(rows));
    // The row of the first item with that Id, from the Ids the rows were filled with.
    const auto rowOf = [this](int wanted) {
        const auto at = std::find(itemComboIds_.begin(), itemComboIds_.end(), wanted);
        // An unknown Id gives -1, which leaves the combo without a selected row.
        return at == itemComboIds_.end() ? -1 : static_cast<int>(at - itemComboIds_.begin());
    };
    // The same list, unchanged since the combo was filled from it: only the selection moves.
    if (itemComboList_ == &list && itemComboRevision_ == ItemsRevision() && held == count &&
        combo->count() == held + 1) {
        combo->setCurrentIndex(rowOf(id));
        return;
    }
    // The rows at either end that the document says are as they were when the combo was filled
    // from this list need not be looked at again.
    int knownFirst = 0;
    int knownTail = 0;
    if (itemComboList_ == &list && std::ssize(itemComboIds_) == held) {
        // The document answers by kind, so the kind whose list this is has to be found first. When
        // it cannot vouch for the ends, both counts go back to 0 and every row is compared.
        for (int c = 0; c < kItemCategories; ++c)
            if (&SpaceItems(sc::vocab::KindOfCode(c)) == &list &&
                !UnchangedEnds(sc::vocab::KindOfCode(c), itemComboRevision_, knownFirst, knownTail))
                knownFirst = knownTail = 0;
        // The known ends must not overlap in either the old rows or the new list. With 10 rows
        // held, 9 items, 6 known at the front and 5 at the back, the front stays 6 and the back
        // becomes min(5, 4, 3) = 3.
        knownFirst = std::min({knownFirst, held, count});
        knownTail = std::min({knownTail, held - knownFirst, count - knownFirst});
    }
    itemComboList_ = &list;
    itemComboRevision_ = ItemsRevision();
    // Only the Ids between the known ends are replaced. With the 6 and 3 from above, one of 10 Ids
    // is erased and none is added, which leaves the 9 of the list.
    itemComboIds_.erase(itemComboIds_.begin() + knownFirst, itemComboIds_.end() - knownTail);
    std::vector<int> ids;
    for (int i = knownFirst; i < count - knownTail; ++i)
        ids.push_back(list[i]->Id);
    itemComboIds_.insert(itemComboIds_.begin() + knownFirst, ids.begin(), ids.end());
    // Looked up after the Ids are renewed and applied once the rows are in place, as removing and
    // inserting rows can move the combo's own selection.
    const int selected = rowOf(id);
    // The combo already lists the rows it was last filled with (and "NONE"); only the rows
    // between the first and the last that differ are replaced, so that an edit of one item of a
    // large space does not list the whole space again.
    if (combo->count() != held + 1) {
        // The combo does not hold the rows that were remembered, so nothing can be reused and it
        // is filled from scratch.
        combo->clear();
        rows.clear();
        QStringList texts;
        texts.reserve(count + 1);
        for (const auto &item : list) {
            texts.append(text(*item));
            rows.push_back({item->Alias, item->SpaceItem});
        }
        texts.append(QStringLiteral("NONE"));
        combo->addItems(texts);
        combo->setCurrentIndex(selected);
        return;
    }
    int first = knownFirst;
    while (first < held && first < count && same(rows[first], *list[first]))
        ++first;
    // The tail is held to what the front has not matched, or equal rows would be counted twice.
    // With rows A, A, A and items A, A, first reaches 2 and tail stays 0, so exactly one row is
    // removed.
    int tail = std::min(knownTail, std::min(held, count) - first);
    while (tail < held - first && tail < count - first &&
           same(rows[held - 1 - tail], *list[count - 1 - tail]))
        ++tail;
    // Removed from the end, so the indexes of the rows still to go do not shift. NONE lies behind
    // them and stays.
    for (int i = held - tail - 1; i >= first; --i)
        combo->removeItem(i);
    rows.erase(rows.begin() + first, rows.begin() + (held - tail));
    QStringList texts;
    std::vector<ItemComboRow> added;
    for (int i = first; i < count - tail; ++i) {
        texts.append(text(*list[i]));
        added.push_back({list[i]->Alias, list[i]->SpaceItem});
    }
    if (!texts.isEmpty())
        combo->insertItems(first, texts);
    rows.insert(rows.begin() + first, added.begin(), added.end());
    combo->setCurrentIndex(selected);
}

// Lists the item's controls and then NONE. An Id that no control has, such as the -1 that callers
// pass for a whole item, selects NONE; among equal Ids the first one is taken.
void CRoomwrightDlg::FillCtrlCombo(const ItemRecord &dialog, int id) {
    auto *combo = ControlAs<QComboBox>(IDC_CTRL_COMBO);
    const QSignalBlocker block(combo);
    combo->clear();
    int selected = -1;
    for (int i = 0; i < std::ssize(dialog.Ctrls); ++i) {
        combo->addItem(QString::fromStdWString(dialog.Ctrls[i]->Alias));
        if (selected < 0 && dialog.Ctrls[i]->Id == id)
            selected = i;
    }
    combo->addItem(QStringLiteral("NONE"));
    combo->setCurrentIndex(selected >= 0 ? selected : combo->count() - 1);
}

// Writes reported positions into the records and refreshes the panel. Nothing is sent to the view
// and no undo entry is made; rotation and size are left alone.
void CRoomwrightDlg::StoreReportedPositions(const std::vector<ReportedPosition> &items) {
    // One index per kind, so a report of every item of a large space is read in one pass.
    std::unordered_map<int, ItemRecord *> index[std::size(sc::vocab::kActorKinds)];
    bool indexed[std::size(sc::vocab::kActorKinds)] = {};
    for (const ReportedPosition &r : items) {
        const int k = sc::vocab::SpeciesIndex(r.Kind);
        // A kind outside kActorKinds has no index and is skipped, as is an Id that is no longer in
        // the space.
        if (k < 0)
            continue;
        // The index of a kind is built at its first report, so kinds that are not reported cost
        // nothing. On a repeated Id emplace keeps the first record.
        if (!indexed[k]) {
            indexed[k] = true;
            for (const auto &item : SpaceItems(r.Kind))
                index[k].emplace(item->Id, item.get());
        }
        auto it = index[k].find(r.Id);
        if (it == index[k].end())
            continue;
        it->second->XPosition = r.X;
        it->second->YPosition = r.Y;
        it->second->ZPosition = r.Z;
    }
    ShowItemPanel();
}

void CRoomwrightDlg::EnableItemPanelForSelection() {
    // The Back is passed as not enabled because EnableItemPanel switches on the fields it uses by
    // itself.
    const bool enabled = (IsItemCategory(currentKind_) && currentKind_ != ItemKind::Back) ||
                         (currentKind_ == ItemKind::Ctrl && selectedCtrl_);
    EnableItemPanel(enabled, selectedItem_ ? selectedItem_->SpaceItem : true);
}

void CRoomwrightDlg::SetZoomSelection(int index) {
    SetComboSelection(IDC_ZOOM_COMBO, index);
}

// Applies the panel and, when DragPhase is not 0, records the change for undo. The snapshot has to
// be made before ApplyItemAttributes, which overwrites the record.
void CRoomwrightDlg::ApplyItemPanel() {
    std::unique_ptr<UndoCommand> entry;
    if (view_.DragPhase != 0) {
        entry = std::make_unique<UndoCommand>(Snapshot(L"SetItem"));
        entry->Camera = std::make_unique<CameraSnapshot>();
        // The first three camera values are the position and the next three the rotation.
        entry->Camera->XPosition = CameraValues[0];
        entry->Camera->YPosition = CameraValues[1];
        entry->Camera->ZPosition = CameraValues[2];
        entry->Camera->XRotate = CameraValues[3];
        entry->Camera->YRotate = CameraValues[4];
        entry->Camera->ZRotate = CameraValues[5];
    }
    ApplyItemAttributes(false);
    // The entry holds the state from before; it is recorded only when something changed.
    if (entry && SelectionDiffers(*entry))
        PushUndo(*entry);
}

void CRoomwrightDlg::OnVisible() {
    ApplyItemPanel();
    ApplyItemAttributes(false);
}

void CRoomwrightDlg::OnZoomSelChange() {
    // A new row flips the sign of the depth when the fields are read; no undo entry is made for
    // it.
    ApplyItemAttributes(false);
}

void CRoomwrightDlg::OnEditKillFocus() {
    // Writes the stored panel values back to the fields, so text that was typed but not applied is
    // replaced.
    UpdateData(FALSE);
}
