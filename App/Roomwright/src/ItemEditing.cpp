// Item editing: adding items and controls from the explorer, placing them, sending the panel's
// attributes, deleting, the clipboard, and the undo stack that takes every change back.
#include <QComboBox>
#include <QTreeWidget>

#include "CRoomwrightDlg.h"
#include "EditorMessage.h"
#include "FormatText.h"
#include "vocab/ActionMethods.h"

using sc::vocab::Method;
using sc::vocab::MethodOf;

using namespace rw;

// ---- adding and placing ----

namespace {

void StorePlacement(ItemRecord &item, float x, float y, float z, float xs, float ys, float zs, float xr,
                    float yr, float zr) {
    item.XPosition = x;
    item.YPosition = y;
    item.ZPosition = z;
    item.XSize = xs;
    item.YSize = ys;
    item.ZSize = zs;
    item.XRotate = xr;
    item.YRotate = yr;
    item.ZRotate = zr;
}

} // namespace

// Adds an item of currentKind_ copied from explorerItem_, or a control made from the template at
// templateNode_, at a screen position. An id of -1 takes a new Id; any other value is used as
// given, which is how ReinsertItem brings an item back under its old one. On success the new
// record is selected and the explorer choice is used up; false means that the document holds
// nothing new.
bool CRoomwrightDlg::SendAddItem(bool recordUndo, const QPoint &screen, int id) {
    const ItemKind kind = currentKind_;
    if (IsRunMode() || IsItemMoveLocked())
        return false;
    // A control is refused while another one is selected, so ReinsertItem clears selectedCtrl_
    // before it comes here.
    if ((kind == ItemKind::Ctrl && selectedCtrl_) || (kind != ItemKind::Ctrl && !explorerItem_))
        return false;
    if (!IsItemCategory(kind) && kind != ItemKind::Ctrl)
        return false;
    const ItemList &backs = SpaceItems(ItemKind::Back);
    if (kind != ItemKind::Back && backs.empty()) {
        EditorMessageBox(L"Back Empty!");
        return false;
    }
    if (kind == ItemKind::Back && !backs.empty()) {
        EditorMessageBox(L"Back Already Exist!");
        return false;
    }
    QPoint point = client_->mapFromGlobal(screen);
    const bool spaceItem = sc::vocab::KindHas(kind, sc::vocab::kSpaceItem);
    // Space items are placed in space coordinates, so the scroll is added: a drop at x 100 with a
    // scroll of 250 lands at 350. Dialogs and controls keep the view's coordinates.
    if (spaceItem)
        point += QPoint(static_cast<int>(spaceScroll_[0]), static_cast<int>(spaceScroll_[1]));
    if (spaceItem) {
        const int newId = id == -1 ? NextSpaceItemId(kind) : id;
        const int entryId = explorerItem_->Id;
        // The entry itself takes the new Id, because both the copy and the message below are made
        // from it. The old Id is kept in entryId for the case that the add is turned down.
        explorerItem_->Id = newId;
        auto made = std::make_unique<ItemRecord>(*explorerItem_);
        made->Category = kind;
        made->XPosition = static_cast<float>(point.x());
        made->YPosition = static_cast<float>(point.y());
        made->ZPosition = 0.0f;
        ItemRecord *record = AddSpaceItem(kind, std::move(made));
        ItemRecord *const selectedBefore = selectedItem_;
        selectedItem_ = record;
        // A Back with an Id above 1 goes into the document without a message to the view.
        // SendItemPlacement likewise sends nothing for a Back whose Id is not 1.
        if (kind != ItemKind::Back || newId <= 1) {
            const std::wstring answer =
                view_.ResetView(AddItemMessage(kind, *explorerItem_, *record, StyleAlias));
            if (SPaceView::IsTooLargeAnswer(answer)) {
                // The engine holds as many items as it may: the document does not take the item.
                selectedItem_ = selectedBefore;
                // The selection has already moved off this record, so no pointer in selectedItem_
                // outlives it.
                RemoveSpaceItem(kind, record);
                explorerItem_->Id = entryId;
                EditorMessageBox(FormatText(
                    L"The item was not added: the space is too large for the engine.\n%s", Sz(answer)));
                return false;
            }
        }
    } else if (kind == ItemKind::Dialog) {
        const int newId = id == -1 ? NextSpaceItemId(ItemKind::Dialog) : id;
        auto made = std::make_unique<ItemRecord>(*explorerItem_);
        ItemRecord *record = made.get();
        record->Id = newId;
        record->Category = ItemKind::Dialog;
        // The drop point becomes the dialog's centre: a drop at x 400 with a width of 200 puts the
        // left edge at 300.
        record->XPosition = static_cast<float>(point.x()) - record->XSize * 0.5f;
        record->YPosition = static_cast<float>(point.y()) - record->YSize * 0.5f;
        // Controls with Id 0 stay behind in the explorer's dialog. The loop runs backwards so that
        // an erase does not shift the controls still to be looked at.
        for (int i = std::ssize(record->Ctrls) - 1; i >= 0; --i)
            if (record->Ctrls[i]->Id == 0)
                record->Ctrls.erase(record->Ctrls.begin() + i);
        AddSpaceItem(ItemKind::Dialog, std::move(made));
        selectedItem_ = record;
        view_.ResetView(AddDialogMessage(*record));
    } else {
        const ItemList &dialogs = SpaceItems(ItemKind::Dialog);
        if (dialogs.empty()) {
            EditorMessageBox(L"Dialog Empty!");
            return false;
        }
        // The control goes into the selected dialog, or into the first one when the selection is
        // not a dialog of the space.
        ItemRecord *dialog = IndexOfRecord(dialogs, selectedItem_) >= 0 ? selectedItem_ : dialogs[0].get();
        // The first dialog of the explorer holds the control templates. A template's index there
        // becomes the control's Type, which ReinsertItem and SelectClickedItem later use to find
        // the same template again, so the order of the templates matters.
        const ItemRecord &templates = *RecordAt(ExplorerList(ItemKind::Dialog), 0);
        int type = -1;
        for (int i = 0; i < std::ssize(templates.Ctrls); ++i)
            if (templates.Ctrls[i]->TreeNode == templateNode_)
                type = i;
        if (type < 0)
            return false;
        const CtrlRecord &tmpl = *templates.Ctrls[type];
        auto *ctrl = new CtrlRecord;
        int newId = id;
        if (id == -1) {
            // One past the largest control Id of the dialog, so no two controls share one.
            newId = 1;
            for (const auto &c : dialog->Ctrls)
                newId = std::max(newId, c->Id + 1);
        }
        ctrl->Id = newId;
        ctrl->Alias = tmpl.Alias;
        ctrl->Type = type;
        ctrl->TreeNode = templateNode_;
        ctrl->XSize = tmpl.XSize;
        ctrl->YSize = tmpl.YSize;
        // A control's position is relative to its dialog, centred on the drop point and never
        // negative. With the dialog at 250 and a width of 80, a drop at 300 gives 300 - 250 - 40 =
        // 10, while a drop at 280 gives -10 and is stored as 0.
        ctrl->XPosition = std::max(0, point.x() - static_cast<int>(dialog->XPosition) - ctrl->XSize / 2);
        ctrl->YPosition = std::max(0, point.y() - static_cast<int>(dialog->YPosition) - ctrl->YSize / 2);
        if (type == 2)
            ctrl->Attr.Align = 2;
        // The dialog owns the control from here on; the bare pointer stays good for the selection
        // below.
        dialog->Ctrls.emplace_back(ctrl);
        selectedItem_ = dialog;
        selectedCtrl_ = ctrl;
        // A control type without a style name is kept in the document but not sent to the view.
        // SendItemPlacement makes the same test.
        if (CtrlStyleName(type))
            view_.ResetView(AddCtrlMessage(dialog->Id, *ctrl, tmpl.Alias));
    }
    // The snapshot is taken after the add, since undoing it means finding this record by its Id
    // and deleting it.
    if (recordUndo)
        PushUndo(Snapshot(L"AddItem"));
    FillEventList(GetSelectedKind());
    explorerItem_ = nullptr;
    return true;
}

// Stores a placement in the selected record, sends it to the view and refreshes the panel. What
// counts as selected depends on currentKind_: for Ctrl it is selectedCtrl_, with x and y including
// the dialog's position. The withSize flag matters to controls alone.
void CRoomwrightDlg::SendItemPlacement(float x, float y, float z, float xs, float ys, float zs, float xr,
                                       float yr, float zr, bool withSize) {
    if (IsRunMode() || !selectedItem_)
        return;
    ItemRecord &item = *selectedItem_;
    switch (currentKind_) {
    case ItemKind::Back:
        if (item.Id != 1)
            return;
        // The sizes passed in are ignored for a Back; its record keeps the ones it has.
        view_.ResetView(BackStyleMessage(StyleAlias));
        item.XPosition = x;
        item.YPosition = y;
        item.ZPosition = z;
        item.XRotate = xr;
        item.YRotate = yr;
        item.ZRotate = zr;
        view_.ResetView(PlaceItemMessage(ItemKind::Back, item, StyleAlias));
        break;
    case ItemKind::Character:
    case ItemKind::NPC:
    case ItemKind::Object:
        StorePlacement(item, x, y, z, xs, ys, zs, xr, yr, zr);
        view_.ResetView(PlaceItemMessage(currentKind_, item, StyleAlias));
        break;
    case ItemKind::Dialog:
        // A dialog with a negative coordinate is refused as a whole: its size is not stored
        // either, and the panel is not refreshed.
        if (x < 0.0f || y < 0.0f)
            return;
        StorePlacement(item, x, y, z, xs, ys, zs, xr, yr, zr);
        view_.ResetView(PlaceDialogMessage(item));
        break;
    case ItemKind::Ctrl: {
        if (item.Category != ItemKind::Dialog || !selectedCtrl_)
            return;
        CtrlRecord &c = *selectedCtrl_;
        // Callers add the dialog's position and it comes off again here: x 350 in a dialog at 300
        // is stored as 50.
        c.XPosition = static_cast<int>(x - item.XPosition);
        c.YPosition = static_cast<int>(y - item.YPosition);
        // A negative size leaves the stored one alone, although the message below still gets the
        // value as passed.
        if (xs >= 0.0f)
            c.XSize = static_cast<int>(xs);
        if (ys >= 0.0f)
            c.YSize = static_cast<int>(ys);
        if (CtrlStyleName(c.Type))
            view_.ResetView(
                PlaceCtrlMessage(item.Id, c, withSize, static_cast<int>(xs), static_cast<int>(ys)));
        break;
    }
    default:
        return;
    }
    ShowItemPanel();
}

// Carries the panel's fields into the selected record and on to the view. The panel must already
// show the selection when this runs, so callers fill it with ShowItemPanel first; otherwise the
// previous item's values would be written over the new one.
void CRoomwrightDlg::ApplyItemAttributes(bool dragging) {
    UpdateData(TRUE);
    Placement p;
    p.Position[0] = TextToFloat(panel_.PosX);
    p.Position[1] = TextToFloat(panel_.PosY);
    float &z = p.Position[2];
    z = TextToFloat(panel_.Zoom);
    p.Size[0] = TextToFloat(panel_.SizeX);
    p.Size[1] = TextToFloat(panel_.SizeY);
    p.Size[2] = TextToFloat(panel_.SizeZ);
    p.Rotation[0] = TextToFloat(panel_.RotateX);
    p.Rotation[1] = TextToFloat(panel_.RotateY);
    p.Rotation[2] = TextToFloat(panel_.RotateZ);
    // The sign of the depth comes from the combo, not from the typed text: row 0 makes it
    // negative, any other row positive. Typing 50 with row 0 gives -50, and typing -50 with row 1
    // gives 50.
    if (ComboSelection(IDC_ZOOM_COMBO) == 0) {
        if (z > 0.0f)
            z = -z;
    } else if (z < 0.0f) {
        z = -z;
    }
    if (!selectedItem_)
        return;
    const bool show = IsChecked(IDC_VISIBLE);
    const ItemKind kind = currentKind_;
    if (IsItemCategory(kind)) {
        selectedItem_->Show = show;
        view_.ResetView(ItemAttributesMessage(kind, selectedItem_->Id, panel_.Alias, p, show));
        SetItemAlias(*selectedItem_, panel_.Alias);
    } else if (kind == ItemKind::Ctrl) {
        if (!selectedCtrl_)
            return;
        selectedCtrl_->Show = show;
        selectedCtrl_->Alias = panel_.Alias;
        view_.ResetView(CtrlAttributesMessage(selectedItem_->Id, *selectedCtrl_, selectedCtrl_->Alias,
                                              p.Position[0], p.Position[1], p.Size[0], p.Size[1], show));
        // The panel shows a control relative to its dialog, but SendItemPlacement expects the
        // dialog's position included. A field of 50 in a dialog at 300 goes out as 350 and is
        // stored as 50 again.
        p.Position[0] += selectedItem_->XPosition;
        p.Position[1] += selectedItem_->YPosition;
    }
    // During a drag the alias and visibility are stored and the attributes sent, but the stored
    // placement is left alone.
    if (!dragging)
        SendItemPlacement(p.Position[0], p.Position[1], p.Position[2], p.Size[0], p.Size[1], p.Size[2],
                          p.Rotation[0], p.Rotation[1], p.Rotation[2], false);
}

// ---- deleting and the clipboard ----

void CRoomwrightDlg::ForgetCtrl(const CtrlRecord *ctrl) {
    // Must run before the control is destroyed or replaced, because the effect source and
    // selectedCtrl_ are bare pointers that would be left dangling.
    if (!ctrl)
        return;
    if (effect_.SourceCtrl() == ctrl)
        effect_.ForgetSource();
    if (selectedCtrl_ == ctrl)
        selectedCtrl_ = nullptr;
}

void CRoomwrightDlg::ForgetCtrls(const ItemRecord *item) {
    if (!item)
        return;
    for (const auto &ctrl : item->Ctrls)
        ForgetCtrl(ctrl.get());
}

// Clears what points at an item or at one of its controls, and closes the attribute editor if it
// has the item open. It comes before the record's removal. explorerItem_ is included because
// OnTypeSelChange points it at items of the space.
void CRoomwrightDlg::ForgetItem(const ItemRecord *item) {
    if (!item)
        return;
    ForgetCtrls(item);
    if (effect_.SourceItem() == item)
        effect_.ForgetSource();
    if (attribute_.EditedItem() == item)
        attribute_.OnClose();
    if (selectedItem_ == item) {
        selectedItem_ = nullptr;
        selectedCtrl_ = nullptr;
    }
    if (explorerItem_ == item)
        explorerItem_ = nullptr;
}

void CRoomwrightDlg::RemoveSelectedRecord() {
    // Held in a local because ForgetItem sets selectedItem_ to null before the record is removed.
    // DeleteItem has already made sure that it is not null.
    ItemRecord *item = selectedItem_;
    if (currentKind_ == ItemKind::Ctrl) {
        const int index = IndexOfRecord(item->Ctrls, selectedCtrl_);
        if (index >= 0) {
            ForgetCtrl(item->Ctrls[index].get());
            item->Ctrls.erase(item->Ctrls.begin() + index);
        }
        return;
    }
    // An item that is not in the list of its kind is left as it is.
    if (IndexOfRecord(SpaceItems(item->Category.Kind()), item) >= 0) {
        ForgetItem(item);
        RemoveSpaceItem(item->Category.Kind(), item);
    }
}

// Deletes the selected control when currentKind_ is Ctrl, and the selected item otherwise. Undo
// passes false, so taking back an add does not record a new entry.
void CRoomwrightDlg::DeleteItem(bool recordUndo) {
    if (!selectedItem_)
        return;
    const ItemRecord &item = *selectedItem_;
    // The Back goes last, matching SendAddItem, which refuses any other kind while there is no
    // Back.
    if (item.Category == ItemKind::Back && HasItemsBesideBack()) {
        EditorMessageBox(L"Delete Another Objects befor BackItem delete!");
        return;
    }
    // A hidden species entry is never deleted as an item.
    if (IsActorKind(item.Category.Kind()) && !item.SpaceItem)
        return;
    const ItemKind kind = currentKind_;
    if ((!IsItemCategory(kind) && kind != ItemKind::Ctrl) || (kind == ItemKind::Ctrl && !selectedCtrl_))
        return;
    // Both the snapshot and the message read the record, so they come before RemoveSelectedRecord.
    if (recordUndo)
        PushUndo(Snapshot(L"DeleteItem"));
    view_.ResetView(DeleteItemMessage(kind, kind == ItemKind::Ctrl ? selectedCtrl_->Id : item.Id, item.Id));
    // The attribute editor lets go of a dialog that is deleted or loses a control.
    if ((kind == ItemKind::Dialog || kind == ItemKind::Ctrl) && attribute_.EditedDialogId() == item.Id)
        attribute_.OnClose();
    // Copied because item refers to the record itself, which RemoveSelectedRecord may destroy;
    // item must not be read after that.
    const std::wstring species = item.Species;
    RemoveSelectedRecord();
    // The species editor stops showing a species whose item is gone; an Object always closes it.
    if (kind == ItemKind::Object ||
        ((kind == ItemKind::Character || kind == ItemKind::NPC) && extAttribute_.ShowsSpecies(kind, species)))
        extAttribute_.hide();
    // A drag that had begun on the deleted item must not record a move of it.
    if (pendingMove_)
        pendingMove_.reset();
    SetSelection(ItemKind::None, nullptr, nullptr);
    ShowItemPanel();
    FillEventList(-1);
    // The handlers run from kind to item to control, since each reads the combos that the ones
    // before it may have changed.
    OnTypeSelChange();
    OnItemSelChange();
    OnCtrlSelChange();
}

void CRoomwrightDlg::OnCut() {
    DeleteItem(true);
}

void CRoomwrightDlg::OnCopy() {
    if (!selectedItem_)
        return;
    clipboardItem_ = *selectedItem_;
    clipboardItem_.Category = selectedItem_->Category;
    clipboardCtrl_ = CtrlRecord();
    // A Type of -1 marks a clipboard that holds an item and no control; OnPaste branches on it.
    clipboardCtrl_.Type = -1;
    if (selectedCtrl_)
        clipboardCtrl_ = *selectedCtrl_;
    EnableMenu(ID_EDIT_PASTE, true);
}

void CRoomwrightDlg::OnPaste() {
    if (clipboardCtrl_.Type == -1) {
        const ItemKind category = clipboardItem_.Category.Kind();
        if (!IsItemCategory(category))
            return;
        // One past the largest Id in use (and reserved by undo), so the pasted item never
        // takes the Id of an item that exists.
        ItemRecord paste(clipboardItem_);
        paste.Category = category;
        paste.Id = NextSpaceItemId(category);
        // Centres the item in the view: a view 800 wide and an item 200 wide give 400 - 100 = 300.
        paste.XPosition = static_cast<float>(view_.width() / 2 - static_cast<int>(paste.XSize) / 2);
        paste.YPosition = static_cast<float>(view_.height() / 2 - static_cast<int>(paste.YSize) / 2);
        ReinsertItem(paste, nullptr);
        ApplyItemAttributes(false);
        return;
    }
    // A control is pasted into the dialog it was copied from, looked up by Id, so nothing happens
    // once that dialog is gone.
    ItemRecord *dialog = FindSpaceItem(ItemKind::Dialog, clipboardItem_.Id);
    if (clipboardItem_.Ctrls.empty() || !dialog)
        return;
    CtrlRecord paste(clipboardCtrl_);
    paste.Id = 1;
    for (const auto &c : dialog->Ctrls)
        paste.Id = std::max(paste.Id, c->Id + 1);
    // The control's corner, not its centre, goes to the middle of the dialog; the position is
    // relative to the dialog.
    paste.XPosition = static_cast<int>(dialog->XSize * 0.5f);
    paste.YPosition = static_cast<int>(dialog->YSize * 0.5f);
    ReinsertItem(*dialog, &paste);
    ApplyItemAttributes(false);
}

// ---- undo ----

void CRoomwrightDlg::ClearUndo() {
    ClearUndoStack();
    // Without this, the end of a drag in progress would put an entry on the stack just emptied.
    pendingMove_.reset();
    AppAttributeSet.clear();
    EnableMenu(ID_EDIT_UNDO, false);
}

void CRoomwrightDlg::PushUndo(const UndoCommand &entry) {
    // An entry whose record is not marked SpaceItem is dropped silently. Snapshot carries that
    // mark over for this test.
    if (!entry.Item || !entry.Item->SpaceItem)
        return;
    EnableMenu(ID_EDIT_UNDO, true);
    PushUndoEntry(std::make_unique<UndoCommand>(entry));
    Modified = true;
}

// Puts an item back, or with ctrl a control into its dialog, by way of SendAddItem under the
// recorded Id, then sends its attributes and placement again. OnPaste and Undo share it. It ends
// early, with no placement sent, when the add is refused.
void CRoomwrightDlg::ReinsertItem(const ItemRecord &item, const CtrlRecord *ctrl) {
    // SendAddItem writes an Id into the explorer entry it is given, so it gets a local copy and
    // not the caller's record.
    ItemRecord snapshot(item);
    snapshot.Category = item.Category;
    currentKind_ = snapshot.Category.Kind();
    QPoint at(static_cast<int>(snapshot.XPosition), static_cast<int>(snapshot.YPosition));
    if (snapshot.Category == ItemKind::Dialog && ctrl) {
        ItemRecord *dialog = FindSpaceItem(ItemKind::Dialog, snapshot.Id);
        if (!dialog)
            return;
        currentKind_ = ItemKind::Ctrl;
        selectedItem_ = dialog;
        selectedCtrl_ = nullptr;
        // A record restored from a snapshot may already hold the control: it comes back once.
        for (int i = std::ssize(dialog->Ctrls) - 1; i >= 0; --i)
            if (dialog->Ctrls[i]->Id == ctrl->Id) {
                ForgetCtrl(dialog->Ctrls[i].get());
                dialog->Ctrls.erase(dialog->Ctrls.begin() + i);
            }
        const ItemRecord &templates = *RecordAt(ExplorerList(ItemKind::Dialog), 0);
        // Type is an index into the templates; without a template there is no node for SendAddItem
        // to find the type by.
        if (ctrl->Type < 0 || ctrl->Type >= std::ssize(templates.Ctrls))
            return;
        templateNode_ = templates.Ctrls[ctrl->Type]->TreeNode;
        // Any point will do for a control, because its recorded position is placed after the add.
        at = QPoint(0, 0);
    } else {
        explorerItem_ = &snapshot;
    }
    const bool added = SendAddItem(false, client_->mapToGlobal(at), ctrl ? ctrl->Id : snapshot.Id);
    // On the item path this still points at the local snapshot when the add was refused, and would
    // dangle after the return.
    explorerItem_ = nullptr;
    if (!added)
        return;
    if (ctrl) {
        // The copy overwrites the whole control, so the tree node that the add took from the
        // current template is saved and put back.
        HTREEITEM node = selectedCtrl_->TreeNode;
        *selectedCtrl_ = *ctrl;
        selectedCtrl_->TreeNode = node;
        SendItemPlacement(static_cast<float>(ctrl->XPosition) + selectedItem_->XPosition,
                          static_cast<float>(ctrl->YPosition) + selectedItem_->YPosition, 0.0f,
                          static_cast<float>(ctrl->XSize), static_cast<float>(ctrl->YSize), 100.0f, 0.0f,
                          0.0f, 0.0f, true);
        // The control's attributes and skins follow its placement.
        attribute_.SendDialogXml(selectedItem_);
    } else {
        // A dialog's attributes and its controls' go before its placement.
        attribute_.SendDialogXml(selectedItem_);
        SendItemPlacement(snapshot.XPosition, snapshot.YPosition, snapshot.ZPosition, snapshot.XSize,
                          snapshot.YSize, snapshot.ZSize, snapshot.XRotate, snapshot.YRotate,
                          snapshot.ZRotate, true);
    }
    ShowItemPanel();
}

// Tells whether an entry can still act, before Undo changes anything. Undoing the delete of an
// item needs its Id to be free, undoing the delete of a control needs the dialog to be there, and
// the other commands need the item, and the control if one is named, to exist.
bool CRoomwrightDlg::UndoTargetExists(const UndoCommand &entry) const {
    if (!entry.Item)
        return false;
    const ItemRecord &snapshot = *entry.Item;
    const ItemKind category = snapshot.Category.Kind();
    if (!IsItemCategory(category))
        return false;
    // The item is the one of that kind with the entry's Id and species: an Id may have passed
    // to an item of another species after the entry's item went with its explorer entry.
    const ItemRecord *item = FindSpaceItem(category, snapshot.Id);
    const bool same = item && item->SpaceItem && item->Species == snapshot.Species;
    const bool control = category == ItemKind::Dialog && entry.Ctrl;
    if (MethodOf(entry.Command) == Method::DeleteItem) {
        if (control)
            return same;
        // A second item of the same Id is not made; the one Back is refused by the add itself.
        if (item && category != ItemKind::Back)
            return false;
        // An item whose species left the explorer cannot come back.
        if (IsActorKind(category))
            return HasSpeciesItem(category, snapshot.Species);
        return true;
    }
    if (!same)
        return false;
    if (control) {
        for (const auto &c : item->Ctrls)
            if (c->Id == entry.Ctrl->Id)
                return true;
        return false;
    }
    return true;
}

// Takes back the latest entry in two steps: the recorded copy is written over the live record,
// then the command's counterpart runs so that the view follows. An add is deleted, a delete is
// reinserted, and a change or move is sent again with the old values.
void CRoomwrightDlg::Undo() {
    if (UndoStack().empty())
        return;
    const int index = std::ssize(UndoStack()) - 1;
    // This refers into the stack, so the entry is erased after its last use. What runs in between
    // must not record undo, which is why DeleteItem and SendAddItem are called with false.
    const UndoCommand &entry = *UndoStack()[static_cast<size_t>(index)];
    // An entry acts only on the item it names: once that item is gone, the entry is dropped
    // and nothing else changes.
    if (!UndoTargetExists(entry)) {
        EraseUndoEntry(index);
        if (UndoStack().empty())
            EnableMenu(ID_EDIT_UNDO, false);
        return;
    }
    const ItemRecord &snapshot = *entry.Item;
    const ItemKind category = snapshot.Category.Kind();
    int ctrlPosition = 0;
    if (IsItemCategory(category)) {
        // For a deleted item there is nothing to find here and ReinsertItem does the work. For a
        // deleted control the dialog is found and its copy brings the control back; ReinsertItem
        // then replaces it with a freshly added one.
        if (ItemRecord *item = FindSpaceItem(category, snapshot.Id)) {
            // The copy replaces the item's controls: whatever held one of them lets go.
            ForgetCtrls(item);
            ReplaceSpaceItem(category, *item, snapshot);
            selectedItem_ = item;
            if (entry.Ctrl) {
                for (int i = 0; i < std::ssize(item->Ctrls); ++i)
                    if (item->Ctrls[i]->Id == entry.Ctrl->Id) {
                        *item->Ctrls[i] = *entry.Ctrl;
                        selectedCtrl_ = item->Ctrls[i].get();
                        ctrlPosition = i;
                        break;
                    }
            }
        }
    }
    const bool control = category == ItemKind::Dialog && entry.Ctrl;
    if (entry.Command == L"AddItem") {
        currentKind_ = control ? ItemKind::Ctrl : category;
        DeleteItem(false);
    } else if (MethodOf(entry.Command) == Method::DeleteItem) {
        ReinsertItem(snapshot, entry.Ctrl.get());
    } else if (entry.Command == L"SetItem") {
        currentKind_ = control ? ItemKind::Ctrl : category;
        // ApplyItemAttributes reads the panel, so the restored values have to be shown there
        // first.
        ShowItemPanel();
        ApplyItemAttributes(false);
        attribute_.SendDialogXml(selectedItem_);
        if (attribute_.isVisible() && selectedItem_ && selectedItem_->Category == ItemKind::Dialog)
            attribute_.OpenDialogItem(selectedItem_, ctrlPosition);
    } else if (entry.Command == L"MoveItem") {
        currentKind_ = category;
        if (control) {
            currentKind_ = ItemKind::Ctrl;
            SendItemPlacement(static_cast<float>(entry.Ctrl->XPosition) + snapshot.XPosition,
                              static_cast<float>(entry.Ctrl->YPosition) + snapshot.YPosition, 0.0f,
                              static_cast<float>(entry.Ctrl->XSize), static_cast<float>(entry.Ctrl->YSize),
                              100.0f, 0.0f, 0.0f, 0.0f, false);
        } else {
            SendItemPlacement(snapshot.XPosition, snapshot.YPosition, snapshot.ZPosition, snapshot.XSize,
                              snapshot.YSize, snapshot.ZSize, snapshot.XRotate, snapshot.YRotate,
                              snapshot.ZRotate, false);
        }
        ShowItemPanel();
    }
    EraseUndoEntry(index);
    explorerItem_ = nullptr;
    // With no control selected, the call below returns early if the kind is still Ctrl; for an
    // item it sends the attributes and placement once more.
    selectedCtrl_ = nullptr;
    ApplyItemAttributes(false);
    if (UndoStack().empty())
        EnableMenu(ID_EDIT_UNDO, false);
}
