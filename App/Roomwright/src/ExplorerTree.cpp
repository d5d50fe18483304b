// The item explorer: the tree of what can be put into the space, the library entries dropped
// or inserted into it with the hidden species entry of a new species, the double-click that
// adds an item, and the Delete key that removes an entry with every item made from it.
#include <cwctype>
#include <string>

#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

#include "CRoomwrightDlg.h"
#include "EditorMessage.h"
#include "ItemMessages.h"
#include "win/messages.h"

using namespace rw;

QTreeWidget *CRoomwrightDlg::Tree() const {
    return ControlAs<QTreeWidget>(IDC_ITEM_TREE);
}

namespace {

// One image of the explorer's list, 18 x 16: a small sheet, filled blue when it marks the
// selected node.
QPixmap ExplorerImage(bool selected) {
    QPixmap image(18, 16);
    // A new QPixmap has undefined contents, so it must be filled before the sheet is drawn on it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(selected ? QColor(48, 96, 208) : QColor(240, 208, 96));
    painter.drawRect(3, 2, 11, 11);
    painter.setPen(selected ? QColor(255, 255, 255) : QColor(128, 96, 32));
    painter.drawLine(6, 6, 11, 6);
    painter.drawLine(6, 9, 11, 9);
    return image;
}

} // namespace

// Creates a node and hands it to its parent, or to the tree when parent is null. They own it from
// then on; the returned pointer is for reference only.
QTreeWidgetItem *CRoomwrightDlg::InsertTreeNode(QTreeWidgetItem *parent, const std::wstring &text) {
    auto *node = new QTreeWidgetItem(QStringList(QString::fromStdWString(text)));
    node->setIcon(0, explorerImages_);
    if (parent)
        parent->addChild(node);
    else
        Tree()->addTopLevelItem(node);
    return node;
}

// The array is indexed by kind code, so the category test has to come first; other kinds give
// null.
QTreeWidgetItem *CRoomwrightDlg::CategoryNode(ItemKind category) const {
    return IsItemCategory(category) ? categoryNodes_[sc::vocab::KindCode(category)] : nullptr;
}

// Builds the fixed part of the tree: the category nodes, and below the fifth one the dialog and
// control templates. The first category node marks the work as done, so a second call changes
// nothing.
void CRoomwrightDlg::InitExplorer() {
    if (categoryNodes_[0])
        return;
    if (explorerImages_.isNull()) {
        explorerImages_.addPixmap(ExplorerImage(false), QIcon::Normal);
        explorerImages_.addPixmap(ExplorerImage(true), QIcon::Selected);
    }
    Tree()->setIconSize(QSize(18, 16));
    Tree()->setIndentation(12);
    // A node per item category, at its code, named by its kind word in capitals.
    for (const sc::vocab::ItemKindRow &row : sc::vocab::kItemKinds)
        if (IsItemCategory(row.kind)) {
            std::wstring name(row.word);
            for (wchar_t &ch : name)
                ch = static_cast<wchar_t>(std::towupper(ch));
            categoryNodes_[sc::vocab::KindCode(row.kind)] = InsertTreeNode(nullptr, name);
        }
    // The category nodes must exist by now, since a null parent would put these two at the top
    // level.
    dialogItemNode_ = InsertTreeNode(categoryNodes_[4], L"DialogItem");
    ctrlItemNode_ = InsertTreeNode(categoryNodes_[4], L"CtrlItem");
    // One hidden-from-space template dialog carries the control templates in its Ctrls. It is
    // created by plain new and owned by the explorer list once it is added below.
    auto *dialog = new ItemRecord;
    dialog->Category = ItemKind::Dialog;
    dialog->Alias = L"Dialog";
    dialog->XSize = 250.0f;
    dialog->YSize = 250.0f;
    dialog->TreeNode = dialogItemNode_;
    const struct {
        const wchar_t *alias;
        int w, h;
    } templates[] = {{L"Static", 50, 20},        {L"Edit Control", 135, 32}, {L"Button", 135, 20},
                     {L"Radio Button", 135, 20}, {L"Check Box", 135, 20},    {L"List Box", 135, 140},
                     {L"Combo Box", 135, 20},    {L"Slider", 135, 20}};
    for (int type = 0; type < 8; ++type) {
        auto *ctrl = new CtrlRecord;
        ctrl->Id = 0;
        // The position in the table is the control's type number: the third entry, Button, gets
        // type 2.
        ctrl->Type = type;
        ctrl->Alias = templates[type].alias;
        ctrl->XSize = templates[type].w;
        ctrl->YSize = templates[type].h;
        ctrl->TreeNode = InsertTreeNode(ctrlItemNode_, ctrl->Alias);
        dialog->Ctrls.emplace_back(ctrl);
    }
    ExplorerList(ItemKind::Dialog).emplace_back(dialog);
    Tree()->setCurrentItem(categoryNodes_[0]);
}

// Empties the first four categories. The fifth node keeps its children, which are the fixed
// templates.
void CRoomwrightDlg::ClearExplorer() {
    for (int c = 0; c < 4; ++c) {
        if (QTreeWidgetItem *node = categoryNodes_[c])
            qDeleteAll(node->takeChildren());
        // ForgetItem needs the records alive, so it runs for each of them before
        // ClearExplorerLists.
        for (const auto &record : *ExplorerLists[c])
            ForgetItem(record.get());
    }
    ClearExplorerLists();
}

namespace {

// Looks at direct children only and compares the whole text, case included. Returns null when
// there is none.
QTreeWidgetItem *ChildWithText(QTreeWidgetItem *parent, const std::wstring &text) {
    const QString t = QString::fromStdWString(text);
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == t)
            return parent->child(i);
    return nullptr;
}

} // namespace

// Adds a library entry under its category and selects it. If the category already has a node with
// that name, it is only expanded. A kind that is not a space item is ignored.
void CRoomwrightDlg::InsertLibraryEntry(ItemKind category, const LibraryEntry &entry) {
    QTreeWidgetItem *parent = sc::vocab::KindHas(category, sc::vocab::kSpaceItem)
                                  ? categoryNodes_[sc::vocab::KindCode(category)]
                                  : nullptr;
    if (!parent)
        return;
    if (ChildWithText(parent, entry.Alias)) {
        parent->setExpanded(true);
        return;
    }
    auto *record = new ItemRecord;
    record->Alias = entry.Alias;
    record->FileUrl = entry.File;
    record->Species = entry.Alias;
    QTreeWidgetItem *node = InsertTreeNode(parent, entry.Alias);
    // Hands over the record: from here on the explorer list owns it.
    AddItemRecord(category, node, record);
    Tree()->setCurrentItem(node);
    node->setExpanded(true);
    Tree()->setFocus();
}

// Gives the category a node belongs to. One of the first four category nodes is its own category,
// so a drop on the heading works like a drop on an entry below it; other nodes yield their parent,
// which is null at the top level.
QTreeWidgetItem *CRoomwrightDlg::CategoryOf(QTreeWidgetItem *node) const {
    if (!node)
        return nullptr;
    for (int c = 0; c < 4; ++c)
        if (node == categoryNodes_[c])
            return node;
    return node->parent();
}

bool CRoomwrightDlg::DragOverTree(const QPoint &screen) {
    QTreeWidget *tree = Tree();
    QTreeWidgetItem *node = tree->itemAt(tree->viewport()->mapFromGlobal(screen));
    QTreeWidgetItem *category = CategoryOf(node);
    // The dialog branch takes no drops. Its templates have one of these three nodes as parent, and
    // its top node has none, so the whole branch is refused.
    if (!node || !category || category == categoryNodes_[4] || category == dialogItemNode_ ||
        category == ctrlItemNode_)
        return false;
    // The drop highlight.
    tree->setCurrentItem(node);
    return true;
}

// Adds the entry dropped at a screen position. Returns true only if a node was added; a name
// already present expands the category and gives false.
bool CRoomwrightDlg::DropLibraryEntry(int tab, const LibraryEntry &entry, const QPoint &screen) {
    QTreeWidget *tree = Tree();
    QTreeWidgetItem *node = tree->itemAt(tree->viewport()->mapFromGlobal(screen));
    QTreeWidgetItem *category = CategoryOf(node);
    int index = -1;
    for (int c = 0; c < 4; ++c)
        if (category && category == categoryNodes_[c])
            index = c;
    if (!node || index < 0)
        return false;
    // Entries of tab 0 go to category 0 and only there. Tab 0 over category 2 compares true with
    // false and is refused; tab 1 over category 2 compares false with false and passes.
    if ((tab == 0) != (index == 0))
        return false;
    if (ChildWithText(category, entry.Alias)) {
        category->setExpanded(true);
        return false;
    }
    QTreeWidgetItem *added = InsertTreeNode(category, entry.Alias);
    // Only these two kinds get an item record; other entries get a tree node alone.
    if (entry.Kind == L"Mesh" || entry.Kind == L"Map") {
        auto *record = new ItemRecord;
        record->Alias = entry.Alias;
        record->FileUrl = entry.File;
        record->Species = entry.Alias;
        AddItemRecord(sc::vocab::KindOfCode(index), added, record);
    }
    tree->setCurrentItem(added);
    added->setExpanded(true);
    tree->setFocus();
    return true;
}

// Takes ownership of the record and ties it to its tree node. For an actor kind whose species is
// new to the space, it also adds the hidden species entry and tells the engine. Other kinds return
// early, without the call to OnTypeSelChange.
void CRoomwrightDlg::AddItemRecord(ItemKind category, QTreeWidgetItem *node, ItemRecord *record) {
    std::vector<std::unique_ptr<ItemRecord>> &explorer = ExplorerList(category);
    // One past the largest Id: "count + 1" would repeat an Id after an entry was removed.
    record->Id = NextExplorerId(explorer);
    record->Category = category;
    record->TreeNode = node;
    explorer.emplace_back(record);
    if (!IsActorKind(category))
        return;
    if (!HasSpeciesItem(category, record->Species)) {
        // The hidden entry is a copy with an Id from the numbering of the space, not that of the
        // explorer. SpaceItem false tells it from a placed item, and the node is cleared because
        // that belongs to the explorer's record.
        auto made = std::make_unique<ItemRecord>(*record);
        made->Id = NextSpaceItemId(category);
        made->SpaceItem = false;
        made->TreeNode = nullptr;
        // The space takes over the copy by move, so the message has to be built from the pointer
        // AddSpaceItem returns.
        const ItemRecord *hidden = AddSpaceItem(category, std::move(made));
        view_.ResetView(SpeciesEntryMessage(category, *hidden, StyleAlias));
    }
    OnTypeSelChange();
}

// Makes a node the source of the next item to add, setting currentKind_ and explorerItem_ or
// templateNode_. Returns false for nodes that cannot be added, such as the category headings.
bool CRoomwrightDlg::SelectTreeNode(QTreeWidgetItem *node) {
    // Nothing is added while the dialog attribute editor works on a dialog.
    if (attribute_.isVisible() || IsItemMoveLocked())
        return false;
    // With the mouse button held, the choice made earlier stays in force and the node is not
    // looked at.
    if (view_.MouseDown)
        return true;
    if (node)
        Tree()->setCurrentItem(node);
    if (!node || node == ctrlItemNode_ || node == categoryNodes_[4])
        return false;
    for (int c = 0; c < 4; ++c)
        if (node == categoryNodes_[c])
            return false;
    selectedCtrl_ = nullptr;
    // The dialog template node is selected itself, so it stands as its own category; for other
    // nodes the parent decides.
    QTreeWidgetItem *category = node == dialogItemNode_ ? node : node->parent();
    int list = -1;
    for (int c = 0; c < 4; ++c)
        if (category == categoryNodes_[c]) {
            currentKind_ = sc::vocab::KindOfCode(c);
            list = c;
        }
    if (category == dialogItemNode_) {
        currentKind_ = ItemKind::Dialog;
        list = 4;
    } else if (category == ctrlItemNode_) {
        // A control can only go into a dialog, so one must be selected beforehand.
        if (!selectedItem_ || selectedItem_->Category != ItemKind::Dialog) {
            EditorMessageBox(L"Select dialog to insert control!");
            return false;
        }
        templateNode_ = node;
        currentKind_ = ItemKind::Ctrl;
        list = 4;
    }
    if (list < 0)
        return false;
    // For a control template this finds nothing, as list 4 holds the dialog record with a
    // different node; templateNode_ identifies the control instead. A found record has its species
    // set back to its alias.
    for (const auto &record : *ExplorerLists[list])
        if (record->TreeNode == node) {
            explorerItem_ = record.get();
            record->Species = record->Alias;
        }
    return true;
}

// Adds the item of the current node without a drag: SendAddItem creates it, SendItemPlacement then
// gives it its position and size, and the panel is brought up to date.
void CRoomwrightDlg::OnTreeDblClk() {
    if (IsItemMoveLocked())
        return;
    OnMoveMode();
    QTreeWidgetItem *node = Tree()->currentItem();
    if (!node || node == ctrlItemNode_ || node == categoryNodes_[4])
        return;
    for (int c = 0; c < 4; ++c)
        if (node == categoryNodes_[c])
            return;
    selectedCtrl_ = nullptr;
    if (!SelectTreeNode(node) || !SendAddItem(true, QPoint(-6350, -6300), -1))
        return;
    QTreeWidgetItem *parent = node->parent();
    // No dialog is selected to hold the control, so the kind and the drag state are reset and no
    // placement is sent.
    if (parent == ctrlItemNode_ && !selectedItem_) {
        currentKind_ = ItemKind::None;
        view_.DragPhase = -1;
        view_.MouseDown = false;
        return;
    }
    Placement p;
    p.Position[0] = 350.0f;
    p.Position[1] = 300.0f;
    // Items of category 0 start at the origin; the others keep the default position 350, 300
    // unless a case below replaces it.
    if (parent == categoryNodes_[0])
        p.Position[0] = p.Position[1] = 0.0f;
    if (node == dialogItemNode_) {
        const ItemRecord &dialog = *RecordAt(ExplorerList(ItemKind::Dialog), 0);
        p.Position[0] = 250.0f;
        p.Position[1] = 200.0f;
        p.Size[0] = dialog.XSize;
        p.Size[1] = dialog.YSize;
        p.Size[2] = 0.0f;
    } else if (parent == ctrlItemNode_ && selectedItem_) {
        // A control takes its size from its template and sits 50 in from the dialog's position: in
        // a dialog at 250, 200 it lands at 300, 250.
        for (const auto &t : RecordAt(ExplorerList(ItemKind::Dialog), 0)->Ctrls)
            if (t->TreeNode == node) {
                p.Size[0] = static_cast<float>(t->XSize);
                p.Size[1] = static_cast<float>(t->YSize);
                p.Size[2] = 0.0f;
            }
        p.Position[0] = selectedItem_->XPosition + 50.0f;
        p.Position[1] = selectedItem_->YPosition + 50.0f;
    }
    SendItemPlacement(p.Position[0], p.Position[1], p.Position[2], p.Size[0], p.Size[1], p.Size[2],
                      p.Rotation[0], p.Rotation[1], p.Rotation[2], false);
    if (selectedItem_) {
        currentKind_ = parent == ctrlItemNode_ ? ItemKind::Ctrl : selectedItem_->Category.Kind();
        EnableItemPanel(true, true);
        ShowItemPanel();
        ApplyItemAttributes(false);
        // A new control is part of its dialog, so the whole dialog is sent again.
        if (selectedCtrl_)
            attribute_.SendDialogXml(selectedItem_);
    }
    // The drag state is cleared because SelectTreeNode skips the selection while MouseDown is set.
    view_.DragPhase = -1;
    view_.MouseDown = false;
}

// Deletes an explorer entry, and for actor kinds every space item of its species too. The headings
// and the dialog and control templates cannot be deleted.
void CRoomwrightDlg::OnTreeKeyDown(int key) {
    if (key != VK_DELETE)
        return;
    QTreeWidgetItem *node = Tree()->currentItem();
    if (!node || node == dialogItemNode_ || node == ctrlItemNode_)
        return;
    for (QTreeWidgetItem *fixed : categoryNodes_)
        if (node == fixed)
            return;
    QTreeWidgetItem *parent = node->parent();
    if (parent == dialogItemNode_ || parent == ctrlItemNode_)
        return;
    ItemKind kind = ItemKind::None;
    for (int c = 0; c < 4; ++c)
        if (parent == categoryNodes_[c])
            kind = sc::vocab::KindOfCode(c);
    if (kind == ItemKind::None)
        return;
    // A background entry stays as long as a placed background is in the space. Records with
    // SpaceItem false do not count.
    if (kind == ItemKind::Back) {
        for (const auto &back : SpaceItems(ItemKind::Back))
            if (back->SpaceItem) {
                EditorMessageBox(L"Delete Another Objects befor BackItem Clear!");
                return;
            }
    }
    std::vector<std::unique_ptr<ItemRecord>> &explorer = ExplorerList(kind);
    // The record is moved out of the list before the erase, because its species is still needed
    // below.
    std::unique_ptr<ItemRecord> removed;
    for (int i = 0; i < std::ssize(explorer); ++i)
        if (explorer[i]->TreeNode == node) {
            removed = std::move(explorer[i]);
            explorer.erase(explorer.begin() + i);
            break;
        }
    delete node;
    ForgetItem(removed.get());
    if (removed && IsActorKind(kind)) {
        const ItemList &space = SpaceItems(kind);
        // The index advances only past items that stay. After a removal the next item moves into
        // the same place: with matches at 0 and 1, the second is found at 0 in the next round.
        for (int i = 0; i < std::ssize(space);) {
            ItemRecord *item = space[static_cast<size_t>(i)].get();
            if (item->Species != removed->Species) {
                ++i;
                continue;
            }
            // The Id is copied first, since the item must not be used after RemoveSpaceItem. The
            // hidden species entry carries the same species and goes in this loop too.
            const int id = item->Id;
            ForgetItem(item);
            RemoveSpaceItem(kind, item);
            view_.ResetView(SystemDeleteItemMessage(kind, id, removed->Species));
        }
        // The species is gone: its editor closes.
        if (extAttribute_.ShowsSpecies(kind, removed->Species))
            extAttribute_.hide();
    }
    OnTypeSelChange();
}
