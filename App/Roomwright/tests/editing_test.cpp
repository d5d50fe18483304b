/*
 * These Google Test cases drive the Roomwright main dialog as an author would, through the
 * explorer tree, the panel edits, menus, shortcuts and mouse events. An edit is then checked on
 * several sides: the records in the document's per-kind lists, the undo stack, the messages shown
 * to the author and the XML texts the engine received, which collect in engine_.resets. Because
 * that log keeps growing, tests clear it just before the step they want to count. Record pointers
 * taken from the lists belong to the document, so a test copies an Id before the record is
 * deleted.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QMenu>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "FormatText.h"
#include "StyleFiles.h"
#include "win/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFocusEvent>

using sc::vocab::ItemKind;

using namespace rw;

namespace {

bool Has(const std::wstring &text, const std::wstring &part) {
    return text.find(part) != std::wstring::npos;
}

// A main window with a style, a Back map and a Character entry in the explorer.
class EditingTest : public DialogFixture {
protected:
    // The style alias has to be set before the entries are inserted, because it becomes part of
    // their file path, as in Resource\S\Mesh\Woman.cha. The log is cleared last so that the
    // inserts made here don't count in any test.
    void SetUp() override {
        DialogFixture::SetUp();
        dlg_->StyleAlias = L"S";
        dlg_->SpaceSource = L"S.tmpl";
        dlg_->InsertLibraryEntry(ItemKind::Back, {-1, L"Map", L"Arena", L"arena.bsp"});
        dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Woman", L"Woman.cha"});
        engine_.resets.clear();
    }
    // Looks the node up afresh on each call, so it follows inserts and deletes in the tree. Child
    // 0 is the entry SetUp made; an index past the end gives null, as QTreeWidgetItem::child does.
    QTreeWidgetItem *Node(ItemKind category, int child) { return dlg_->CategoryNode(category)->child(child); }
    // Calls the double-click handler directly on the chosen node and reports whether the number of
    // records over all categories changed. A control placed in a dialog goes into that dialog's
    // Ctrls and not into a category list, so it doesn't show in this result.
    bool DoubleClick(QTreeWidgetItem *node) {
        dlg_->Tree()->setCurrentItem(node);
        const auto total = [this] {
            int n = 0;
            for (int c = 0; c < SpaceDocument::kItemCategories; ++c)
                n += std::ssize(dlg_->SpaceItems(sc::vocab::KindOfCode(c)));
            return n;
        };
        const int before = total();
        dlg_->OnTreeDblClk();
        return before != total();
    }
    // Places the Back first and then the Character. The new record is the last in its list, after
    // the hidden species entry that the library insert made, so back() finds it. The document owns
    // the record; the pointer is good only while the record stays in the list.
    ItemRecord *AddBackAndCharacter() {
        EXPECT_TRUE(DoubleClick(Node(ItemKind::Back, 0)));
        EXPECT_TRUE(DoubleClick(Node(ItemKind::Character, 0)));
        return dlg_->SpaceItems(ItemKind::Character).empty()
                   ? nullptr
                   : dlg_->SpaceItems(ItemKind::Character).back().get();
    }
    // Counts the messages that contain the text, not the occurrences: a message that holds it
    // twice still counts once.
    int Count(const std::wstring &part) const {
        int n = 0;
        for (const std::wstring &r : engine_.resets)
            n += Has(r, part) ? 1 : 0;
        return n;
    }
    // Replaces the text and presses Return in the edit, since a panel value takes effect on Enter
    // and not while it is typed. The value goes to whatever is selected at that moment.
    void EnterIn(int id, const QString &text) {
        auto *edit = dlg_->ControlAs<QLineEdit>(id);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

} // namespace

// A library entry is also kept as a record with SpaceItem false, which carries the species but is
// not placed in the space. Inserting the same entry again must add neither a tree node nor a
// second record.
TEST_F(EditingTest, LibraryEntryTwiceGivesOneNodeAndOneHiddenEntry) {
    dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Woman", L"Woman.cha"});
    EXPECT_EQ(dlg_->CategoryNode(ItemKind::Character)->childCount(), 1);
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Character)), 1);
    EXPECT_FALSE(RecordAt(dlg_->SpaceItems(ItemKind::Character), 0)->SpaceItem);
    EXPECT_EQ(Count(L"Show='false' SpaceItem='false'"), 0); // the second insert sent nothing new
    // Duplicates are judged within a category: the same mesh under NPC is a new entry, with its
    // own hidden record and Ids that start again at 1.
    dlg_->InsertLibraryEntry(ItemKind::NPC, {-1, L"Mesh", L"Woman", L"Woman.cha"});
    EXPECT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::NPC)), 1);
    EXPECT_EQ(Count(L"<NpcCluster>\r\n<NPC Id='1' Species='Woman' Alias='Woman' "
                    L"FileUrl='Resource\\S\\Mesh\\Woman.cha' "
                    L"Show='false' SpaceItem='false'>"),
              1);
}

TEST_F(EditingTest, AddCharacterThenUndo) {
    ItemRecord *woman = AddBackAndCharacter();
    ASSERT_TRUE(woman->SpaceItem);
    // Ids are counted per category. The Back has no hidden record before it and gets 1, while the
    // Character below gets 2 because the hidden Woman entry already holds 1.
    EXPECT_EQ(RecordAt(dlg_->SpaceItems(ItemKind::Back), 0)->Id, 1); // the first Back gets Id 1
    EXPECT_FLOAT_EQ(woman->XPosition, 350.0f);
    EXPECT_FLOAT_EQ(woman->YPosition, 300.0f);
    EXPECT_FLOAT_EQ(woman->XSize, 100.0f);
    // At least one, since the test does not fix how often the load may be repeated.
    EXPECT_GE(Count(L"Method='LoadItem' TargetStyle='Character'"), 1);
    EXPECT_GE(
        Count(L"Method='SetItemPos' TargetStyle='Character' TargetId='2' Alias='Woman' AnimationId='-1' "
              L"TransformX='350.000000' TransformY='300.000000' TransformZ='0.000000'"),
        1);
    // One entry for the Back and one for the Character; the library inserts in SetUp left nothing
    // on the stack.
    ASSERT_EQ(std::ssize(dlg_->UndoStack()), 2);
    EXPECT_TRUE(dlg_->MenuItem(ID_EDIT_UNDO)->isEnabled());
    engine_.resets.clear();
    // The Id is copied now because woman must not be read after the undo has taken its record out
    // of the list.
    const int id = woman->Id;
    // The first undo goes through the menu action and the second calls Undo directly. Entries come
    // off in reverse order, so the Character leaves before the Back it was placed on, and the menu
    // item goes grey once the stack is empty.
    dlg_->MenuItem(ID_EDIT_UNDO)->trigger();
    EXPECT_EQ(Count(FormatText(L"Method='DeleteItem' TargetStyle='Character' TargetId='%d'", id)), 1);
    EXPECT_EQ(dlg_->FindSpaceItem(ItemKind::Character, id), nullptr);
    dlg_->Undo(); // the Back's add
    EXPECT_TRUE(dlg_->UndoStack().empty());
    EXPECT_FALSE(dlg_->MenuItem(ID_EDIT_UNDO)->isEnabled());
    EXPECT_TRUE(dlg_->SpaceItems(ItemKind::Back).empty());
}

TEST_F(EditingTest, IdsAreOnePastTheLargestAndUndoReservesDeletedOnes) {
    AddBackAndCharacter();
    // A reference to the live list, so back() further down sees the record added last.
    const SpaceDocument::ItemList &characters = dlg_->SpaceItems(ItemKind::Character);
    // Characters 1 (the hidden entry) and 3, and a deleted Character 7 on the undo stack.
    ItemRecord renumbered(*characters.back());
    // The record is renumbered through a changed copy and ReplaceSpaceItem, so the document is
    // told of the change instead of having its record altered behind its back.
    renumbered.Id = 3;
    dlg_->ReplaceSpaceItem(ItemKind::Character, *characters.back(), renumbered);
    // Built by hand to stand for an earlier deletion; category and Id are set because they are
    // what reserves the number.
    auto deleted = std::make_unique<UndoCommand>();
    deleted->Command = L"DeleteItem";
    deleted->Item = std::make_unique<ItemRecord>();
    deleted->Item->Category = ItemKind::Character;
    deleted->Item->Id = 7;
    dlg_->PushUndoEntry(std::move(deleted));
    ASSERT_TRUE(DoubleClick(Node(ItemKind::Character, 0)));
    // The list alone would give 3 + 1 = 4. The deleted record on the undo stack raises the largest
    // Id to 7, so the new one gets 8. Without that, undoing the deletion could bring back an Id
    // that is in use again.
    EXPECT_EQ(characters.back()->Id, 8);
}

TEST_F(EditingTest, ButtonInASelectedDialog) {
    DoubleClick(Node(ItemKind::Back, 0));
    // No dialog selected: the control template refuses with the message.
    messages_.clear();
    EXPECT_FALSE(DoubleClick(dlg_->CtrlItemNode()->child(2)));
    EXPECT_EQ(messages_, std::vector<std::wstring>{L"Select dialog to insert control!"});
    // Adding the dialog also selects it, which is what lets the same control template succeed
    // below.
    ASSERT_TRUE(DoubleClick(dlg_->DialogItemNode()));
    ItemRecord *dialog = dlg_->SpaceItems(ItemKind::Dialog).empty()
                             ? nullptr
                             : dlg_->SpaceItems(ItemKind::Dialog).back().get();
    EXPECT_FLOAT_EQ(dialog->XPosition, 250.0f);
    EXPECT_FLOAT_EQ(dialog->YPosition, 200.0f);
    EXPECT_FLOAT_EQ(dialog->XSize, 250.0f);
    // The handler is called directly here because DoubleClick would return false even on success:
    // the button lands in dialog->Ctrls, which its total leaves out.
    dlg_->Tree()->setCurrentItem(dlg_->CtrlItemNode()->child(2));
    dlg_->OnTreeDblClk();
    ASSERT_EQ(std::ssize(dialog->Ctrls), 1);
    const CtrlRecord &button = *dialog->Ctrls[0];
    EXPECT_EQ(button.XSize, 135);
    EXPECT_EQ(button.YSize, 20);
    EXPECT_EQ(button.XPosition, 50);
    EXPECT_EQ(button.YPosition, 50);
    EXPECT_EQ(button.Attr.Align, 2);
    // The selection moves from the dialog to the new button, so a second control needs the dialog
    // selected again first.
    EXPECT_EQ(dlg_->CurrentKind(), ItemKind::Ctrl);
    EXPECT_EQ(dlg_->GetSelectedKind(), 7); // the button's event names
    EXPECT_EQ(dlg_->ControlAs<QListWidget>(IDC_EVENT_LIST)->count(), 9);
}

// An item the engine refuses because its space holds as many items as it may is not added to the
// document either: the author is told, and the lists, the selection and the undo stack stay.
TEST_F(EditingTest, AnItemTheEngineRefusesAsTooLargeIsNotAdded) {
    ItemRecord *woman = AddBackAndCharacter();
    ASSERT_NE(woman, nullptr);
    // Two at this point, the hidden entry and the woman.
    const int characters = std::ssize(dlg_->SpaceItems(ItemKind::Character));
    const int undo = std::ssize(dlg_->UndoStack());
    struct Case {
        const char *name;
        std::wstring answer;
        bool added;
    };
    // The refusal comes first on purpose: its checks compare the undo stack and the last record
    // with the state before the loop, and an accepted item would have changed both.
    const Case cases[] = {
        {"refused as too large", L"SCRIPT TOO LARGE! (100001 items, at most 100000)", false},
        {"taken", L"SUCCESS!", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = std::ssize(dlg_->SpaceItems(ItemKind::Character));
        messages_.clear();
        // The engine gives this answer only during the double click; it is set back to success at
        // once so that nothing later is refused by accident.
        engine_.answer = c.answer;
        EXPECT_EQ(DoubleClick(Node(ItemKind::Character, 0)), c.added);
        engine_.answer = L"SUCCESS!";
        EXPECT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Character)), before + (c.added ? 1 : 0));
        if (c.added) {
            EXPECT_TRUE(messages_.empty());
        } else {
            // The engine's own answer is passed on after a line break, so the author also sees the
            // numbers behind the refusal.
            EXPECT_EQ(messages_,
                      std::vector<std::wstring>{
                          L"The item was not added: the space is too large for the engine.\n" + c.answer});
            EXPECT_EQ(std::ssize(dlg_->UndoStack()), undo);
            // The last record is still the woman herself, so the refused item was not left at the
            // end of the list.
            EXPECT_EQ((dlg_->SpaceItems(ItemKind::Character).empty()
                           ? nullptr
                           : dlg_->SpaceItems(ItemKind::Character).back().get()),
                      woman);
        }
    }
    // Of the two attempts only the accepted one counts: 2 + 1 = 3.
    EXPECT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Character)), characters + 1);
}

TEST_F(EditingTest, FreeTextsAreEscapedAndRunModeBlocksAddingAndPlacing) {
    // The ampersand appears in the species name and in the file name, so each attribute built from
    // them has to be escaped before it goes into the XML, or the message would not be well formed.
    dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Fish & Chips", L"f&c.cha"});
    EXPECT_EQ(
        Count(
            L"Species='Fish &amp; Chips' Alias='Fish &amp; Chips' FileUrl='Resource\\S\\Mesh\\f&amp;c.cha'"),
        1);
    DoubleClick(Node(ItemKind::Back, 0));
    // With the execute box checked the space is running, and a double click in the explorer may
    // neither add a record nor send a load or a placement. The log is cleared afterwards so that
    // the Back's own messages don't count.
    dlg_->SetCheck(IDC_EXECUTE, true);
    engine_.resets.clear();
    EXPECT_FALSE(DoubleClick(Node(ItemKind::Character, 0)));
    EXPECT_EQ(Count(L"SetItemPos"), 0);
    EXPECT_EQ(Count(L"LoadItem"), 0);
}

TEST_F(EditingTest, ClickSelectsAndListsEventsDragThenUndoRestores) {
    DoubleClick(Node(ItemKind::Back, 0));
    dlg_->InsertLibraryEntry(ItemKind::NPC, {-1, L"Mesh", L"Guard", L"guard.cha"});
    ASSERT_TRUE(DoubleClick(Node(ItemKind::NPC, 0)));
    ItemRecord *guard =
        dlg_->SpaceItems(ItemKind::NPC).empty() ? nullptr : dlg_->SpaceItems(ItemKind::NPC).back().get();
    // Adding the guard selected it already, so the selection is emptied to prove that the click
    // event is what selects it. Modified is cleared for the same reason: the adds before it count
    // as changes.
    dlg_->SetSelection(ItemKind::None, nullptr, nullptr);
    const int undoBefore = std::ssize(dlg_->UndoStack());
    dlg_->Modified = false;
    // Plays the engine's side: the event text names the item by kind and Id, and the dialog has to
    // find the record from these two.
    FireSpaceAction(
        FormatText(L"<FromSpaceEvent EventTag='OnClick' SourceType='NPC' SourceId='%d'/>", guard->Id));
    EXPECT_EQ(dlg_->SelectedItem(), guard);
    EXPECT_EQ(dlg_->ControlAs<QLabel>(IDC_ITEM_TYPE)->text(), QStringLiteral("NPC"));
    EXPECT_EQ(dlg_->ControlAs<QListWidget>(IDC_EVENT_LIST)->count(), 41); // the NPC's event names
    EXPECT_EQ(std::ssize(dlg_->UndoStack()), undoBefore);                 // a click alone records nothing
    EXPECT_FALSE(dlg_->Modified);

    // The drag is measured from the first move, not from the press. From (120,100) to (140,130) is
    // 20 right and 30 down, so the guard goes from 350 to 370 and from 300 to 330. Measured from
    // the press at (100,100), X would have ended at 390.
    engine_.events->MouseDown(100, 100);
    engine_.events->MouseMove(120, 100);
    engine_.events->MouseMove(140, 130);
    engine_.events->MouseUp(140, 130);
    EXPECT_FLOAT_EQ(guard->XPosition, 370.0f); // the first move only takes the start point
    EXPECT_FLOAT_EQ(guard->YPosition, 330.0f);
    EXPECT_TRUE(dlg_->Modified);
    // Ctrl+Z while the engine view has the keyboard.
    dlg_->show();
    // Qt matches window shortcuts against the active window, so the dialog is shown and activated
    // before the view gets the focus.
    QApplication::setActiveWindow(dlg_.get());
    dlg_->View().Control().setFocus();
    QTest::keySequence(&dlg_->View().Control(), QKeySequence(QStringLiteral("Ctrl+Z")));
    // One undo takes back the whole drag, not just its last move.
    EXPECT_FLOAT_EQ(guard->XPosition, 350.0f);
    EXPECT_FLOAT_EQ(guard->YPosition, 300.0f);
}

TEST_F(EditingTest, PanelEnterSendsOneSetItemAndFocusLossRestores) {
    ItemRecord *woman = AddBackAndCharacter();
    const int undoBefore = std::ssize(dlg_->UndoStack());
    engine_.resets.clear();
    // Enter is what commits an edit. The undo entry keeps the item as it was, with size 100, while
    // the record itself already holds 120.
    EnterIn(IDC_SIZEX, QStringLiteral("120"));
    ASSERT_EQ(std::ssize(dlg_->UndoStack()), undoBefore + 1);
    EXPECT_EQ(dlg_->UndoStack().back()->Command, L"SetItem");
    EXPECT_FLOAT_EQ(dlg_->UndoStack().back()->Item->XSize, 100.0f);
    EXPECT_FLOAT_EQ(woman->XSize, 120.0f);
    EXPECT_EQ(Count(L"XSize='120.000000'"), 2); // the attributes and the placement
    // Enter again without a change records nothing more.
    EnterIn(IDC_SIZEX, QStringLiteral("120"));
    EXPECT_EQ(std::ssize(dlg_->UndoStack()), undoBefore + 1);

    auto *posX = dlg_->ControlAs<QLineEdit>(IDC_POSX);
    // The text as the panel shows it is remembered, since that is what must come back when an edit
    // is left without Enter.
    const QString shown = posX->text();
    posX->setText(QStringLiteral("999"));
    engine_.resets.clear();
    // The focus event is sent by hand because the window is never shown in this test. Losing the
    // focus discards the typed 999: the old text returns and the engine hears nothing.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(posX, &out);
    EXPECT_EQ(posX->text(), shown);
    EXPECT_TRUE(engine_.resets.empty());

    // ZoomIn with 30 in the Z edit moves the item to Z = -30.
    dlg_->ControlAs<QLineEdit>(IDC_ZOOM)->setText(QStringLiteral("30"));
    // Row 0 applies the value with a minus sign and row 1 with a plus. The handler is called by
    // hand after the row is set. The second call ends at 30 and not at -30 + 30 = 0, so Z is set
    // and not added to.
    dlg_->SetComboSelection(IDC_ZOOM_COMBO, 0);
    dlg_->OnZoomSelChange();
    EXPECT_FLOAT_EQ(woman->ZPosition, -30.0f);
    dlg_->SetComboSelection(IDC_ZOOM_COMBO, 1);
    dlg_->OnZoomSelChange();
    EXPECT_FLOAT_EQ(woman->ZPosition, 30.0f);
}

// Each entry holds the state before its own edit. X goes 350, 10, 20, so the stack keeps 350 and
// then 10, and two undos give 10 and then 350. The values are written back into the same record,
// which is why woman can still be read.
TEST_F(EditingTest, TwoSetItemUndosRestoreTheMiddleThenTheFirst) {
    ItemRecord *woman = AddBackAndCharacter();
    EnterIn(IDC_POSX, QStringLiteral("10"));
    EnterIn(IDC_POSX, QStringLiteral("20"));
    EXPECT_FLOAT_EQ(woman->XPosition, 20.0f);
    dlg_->Undo();
    EXPECT_FLOAT_EQ(woman->XPosition, 10.0f);
    dlg_->Undo();
    EXPECT_FLOAT_EQ(woman->XPosition, 350.0f);
}

TEST_F(EditingTest, DeleteDialogWithTwoControlsThenUndo) {
    DoubleClick(Node(ItemKind::Back, 0));
    ASSERT_TRUE(DoubleClick(dlg_->DialogItemNode()));
    ItemRecord *dialog = dlg_->SpaceItems(ItemKind::Dialog).empty()
                             ? nullptr
                             : dlg_->SpaceItems(ItemKind::Dialog).back().get();
    // Child 2 is the button and child 0 the static text, so the static ends up as Ctrls[1]. The
    // dialog is selected again on each pass because adding a control moves the selection to that
    // control.
    for (int child : {2, 0}) {
        dlg_->SetSelection(ItemKind::Dialog, dialog, nullptr);
        dlg_->Tree()->setCurrentItem(dlg_->CtrlItemNode()->child(child));
        dlg_->OnTreeDblClk();
    }
    ASSERT_EQ(std::ssize(dialog->Ctrls), 2);
    // Taken before the deletion, after which the dialog pointer must not be used.
    const int id = dialog->Id;
    // Changed after the control was added, so the undo can only bring the name back if the
    // deletion saved the dialog with its controls as they were at that moment.
    dialog->Ctrls[1]->Alias = L"Label";
    dlg_->SetSelection(ItemKind::Dialog, dialog, nullptr);
    engine_.resets.clear();
    dlg_->DeleteItem(true);
    EXPECT_EQ(Count(FormatText(L"Method='DeleteDialog' TargetStyle='Dialog' TargetId='%d'", id)), 1);
    EXPECT_TRUE(dlg_->SpaceItems(ItemKind::Dialog).empty());
    // Cleared between the deletion and the undo so that the counts below see only what the undo
    // sends.
    engine_.resets.clear();
    dlg_->Undo();
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Dialog)), 1);
    // Fetched from the list again, since the earlier pointer belonged to the deleted record. Id,
    // position, control order and alias must all match the dialog that was deleted.
    const ItemRecord &back = *RecordAt(dlg_->SpaceItems(ItemKind::Dialog), 0);
    EXPECT_EQ(back.Id, id);
    EXPECT_FLOAT_EQ(back.XPosition, 250.0f);
    EXPECT_FLOAT_EQ(back.YPosition, 200.0f);
    ASSERT_EQ(std::ssize(back.Ctrls), 2);
    EXPECT_EQ(back.Ctrls[1]->Alias, L"Label");
    EXPECT_EQ(Count(L"Style='static' Alias='Label'"), 1); // the description went to the engine again
    EXPECT_GE(Count(FormatText(L"<Dialog Id='%d' XPosition='250.000000' YPosition='200.000000'", id)), 1);
}

TEST_F(EditingTest, BackWithItemsIsNotDeletedAndExplorerDeleteRemovesTheSpecies) {
    ItemRecord *woman = AddBackAndCharacter();
    // A second Woman is placed, which makes three Character records with the hidden one; the count
    // of deletions further down relies on this.
    ASSERT_TRUE(DoubleClick(Node(ItemKind::Character, 0)));
    dlg_->SetSelection(ItemKind::Back, RecordAt(dlg_->SpaceItems(ItemKind::Back), 0), nullptr);
    messages_.clear();
    dlg_->DeleteItem(true);
    // The message is compared letter by letter, so this text and the one in the dialog can only
    // change together.
    EXPECT_EQ(messages_, std::vector<std::wstring>{L"Delete Another Objects befor BackItem delete!"});
    EXPECT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Back)), 1);
    (void)woman;

    engine_.resets.clear();
    // Deleting in the explorer goes further than deleting an item: the species leaves the tree,
    // its explorer list and the space, together with the hidden entry and each item placed from
    // it. The engine gets one SystemDeleteItem per record.
    dlg_->Tree()->setCurrentItem(Node(ItemKind::Character, 0));
    QTest::keyClick(dlg_->Tree(), Qt::Key_Delete);
    EXPECT_EQ(dlg_->CategoryNode(ItemKind::Character)->childCount(), 0);
    EXPECT_TRUE(dlg_->SpaceItems(ItemKind::Character).empty());
    EXPECT_TRUE(dlg_->ExplorerLists[1]->empty());
    EXPECT_EQ(Count(L"Method='SystemDeleteItem' TargetStyle='Character'"), 3); // hidden entry and two items
    // The BACK entry cannot go while the Back is placed.
    messages_.clear();
    // The Characters are gone by now, so it is the placed Back itself that keeps its explorer
    // entry from being removed.
    dlg_->Tree()->setCurrentItem(Node(ItemKind::Back, 0));
    dlg_->OnTreeKeyDown(VK_DELETE);
    EXPECT_EQ(messages_, std::vector<std::wstring>{L"Delete Another Objects befor BackItem Clear!"});
    EXPECT_EQ(dlg_->CategoryNode(ItemKind::Back)->childCount(), 1);
}

// Every edit that changes the shown list or an alias in it is seen by the item combo, and an
// edit that changes neither leaves its rows as they were while the selection follows.
TEST_F(EditingTest, ItemComboFollowsTheEditsOfTheShownList) {
    ItemRecord *woman = AddBackAndCharacter();
    ASSERT_NE(woman, nullptr);
    auto *combo = dlg_->ControlAs<QComboBox>(IDC_ITEM_COMBO);
    // Reads the rows as the author sees them, to be compared with what the document's list
    // demands.
    const auto listed = [&] {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    };
    // Builds the rows from the list itself: a placed item shows its alias, a hidden species entry
    // has it in parentheses, and NONE closes the list. After the setup that gives "(Woman)",
    // "Woman", "NONE".
    const auto expected = [&] {
        QStringList texts;
        for (const auto &item : dlg_->SpaceItems(ItemKind::Character))
            texts << (item->SpaceItem ? QString::fromStdWString(item->Alias)
                                      : QStringLiteral("(%1)").arg(QString::fromStdWString(item->Alias)));
        return texts << QStringLiteral("NONE");
    };
    // A combo row equals the index in the list, hidden entries included, so the woman sits in row
    // 1 and not in row 0.
    const auto rowOf = [&](const ItemRecord *item) {
        const auto &list = dlg_->SpaceItems(ItemKind::Character);
        for (int i = 0; i < std::ssize(list); ++i)
            if (list[i].get() == item)
                return i;
        return -1;
    };
    dlg_->SetSelection(ItemKind::Character, woman, nullptr);
    dlg_->ShowItemPanel();
    EXPECT_EQ(listed(), expected());

    EnterIn(IDC_ALIAS, QStringLiteral("Heroine"));
    ASSERT_EQ(woman->Alias, L"Heroine");
    EXPECT_EQ(listed(), expected());
    EXPECT_EQ(combo->currentIndex(), rowOf(woman));

    dlg_->Undo(); // the alias as it was
    EXPECT_NE(woman->Alias, L"Heroine");
    EXPECT_EQ(listed(), expected());

    // Copy works on the selection, so the woman is selected explicitly after the undo.
    dlg_->SetSelection(ItemKind::Character, woman, nullptr);
    dlg_->OnCopy();
    dlg_->OnPaste();
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Character)), 3); // the hidden entry, the woman, the copy
    ItemRecord *pasted = dlg_->SpaceItems(ItemKind::Character).back().get();
    EXPECT_EQ(listed(), expected());
    // Paste selects the new copy, so the combo moves to its row, and the X edit below goes to the
    // copy and not to the woman.
    EXPECT_EQ(combo->currentIndex(), rowOf(pasted));

    // Moving the copy changes no row; showing the woman again moves only the selection.
    EnterIn(IDC_POSX, QStringLiteral("77"));
    EXPECT_EQ(listed(), expected());
    dlg_->SetSelection(ItemKind::Character, woman, nullptr);
    dlg_->ShowItemPanel();
    EXPECT_EQ(combo->currentIndex(), rowOf(woman));

    // From the deletion on, the pasted pointer must not be used. The undo at the end puts the copy
    // back into the list, and the combo has to gain its row again.
    dlg_->SetSelection(ItemKind::Character, pasted, nullptr);
    dlg_->DeleteItem(true);
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Character)), 2);
    dlg_->SetSelection(ItemKind::Character, woman, nullptr);
    dlg_->ShowItemPanel();
    EXPECT_EQ(listed(), expected());
    dlg_->Undo(); // the copy back
    ASSERT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Character)), 3);
    EXPECT_EQ(listed(), expected());
}

TEST_F(EditingTest, PastedCharacterGetsTheNextIdAndIsCentred) {
    ItemRecord *woman = AddBackAndCharacter();
    // Set directly on the record so that the copy has values no new Character would start with;
    // the paste must carry them over.
    woman->XSize = 50.0f;
    woman->XRotate = 15.0f;
    dlg_->SetSelection(ItemKind::Character, woman, nullptr);
    dlg_->MenuItem(ID_EDIT_COPY)->trigger();
    EXPECT_TRUE(dlg_->MenuItem(ID_EDIT_PASTE)->isEnabled());
    const int largest = woman->Id;
    dlg_->MenuItem(ID_EDIT_PASTE)->trigger();
    ItemRecord *pasted = dlg_->SpaceItems(ItemKind::Character).empty()
                             ? nullptr
                             : dlg_->SpaceItems(ItemKind::Character).back().get();
    // Had the paste added nothing, back() would still be the woman and the checks below would be
    // reading the original.
    ASSERT_NE(pasted, woman);
    EXPECT_EQ(pasted->Id, largest + 1);
    // The copy is centred by its own size: X is 399 - 25 = 374 and Y is 265 - 50 = 215. The
    // original stays where it was.
    EXPECT_FLOAT_EQ(pasted->XPosition, float(798 / 2 - 50 / 2));
    EXPECT_FLOAT_EQ(pasted->YPosition, float(530 / 2 - 100 / 2));
    EXPECT_FLOAT_EQ(pasted->XRotate, 15.0f);
    EXPECT_FLOAT_EQ(woman->XPosition, 350.0f);
    // Cut removes the selection with an undo entry; Paste then pastes the copied item again.
    dlg_->SetSelection(ItemKind::Character, pasted, nullptr);
    dlg_->OnCut();
    EXPECT_EQ(dlg_->UndoStack().back()->Command, L"DeleteItem");
    dlg_->OnPaste();
    // The cut item's Id stays reserved by its undo entry.
    EXPECT_EQ(dlg_->SpaceItems(ItemKind::Character).back()->Id, largest + 2);
}

// The window's shortcuts fire while a panel edit has the keyboard, before the edit's own
// undo, copy, cut and paste; the edit's text stays as it was.
TEST_F(EditingTest, EditShortcutsFireWhileAPanelEditHasTheFocus) {
    ItemRecord *woman = AddBackAndCharacter();
    dlg_->SetSelection(ItemKind::Character, woman, nullptr);
    dlg_->EnableItemPanelForSelection();
    dlg_->ShowItemPanel();
    dlg_->show();
    QApplication::setActiveWindow(dlg_.get());
    const auto characters = [this] { return std::ssize(dlg_->SpaceItems(ItemKind::Character)); };
    // Two, the hidden entry and the woman. The cases build on each other and can't be reordered:
    // the paste makes it 3, the cut 2 again, and the undo of the cut 3.
    const std::ptrdiff_t placed = characters();
    struct Case {
        const char *keys;
        int edit;
        std::function<void()> expect;
    };
    const Case cases[] = {
        {"Ctrl+C", IDC_POSX, [&] { EXPECT_TRUE(dlg_->MenuItem(ID_EDIT_PASTE)->isEnabled()); }},
        {"Ctrl+V", IDC_SIZEX, [&] { EXPECT_EQ(characters(), placed + 1); }},
        {"Ctrl+X", IDC_ALIAS,
         [&] {
             EXPECT_EQ(characters(), placed);
             EXPECT_EQ(dlg_->UndoStack().back()->Command, L"DeleteItem");
         }},
        {"Ctrl+Z", IDC_SPACE_WIDTH, [&] { EXPECT_EQ(characters(), placed + 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        // The last record is selected so that the cut takes the pasted copy and leaves the woman
        // in place. Comparing through std::string compares the characters, not the pointers.
        if (c.keys == std::string("Ctrl+X"))
            dlg_->SetSelection(ItemKind::Character, dlg_->SpaceItems(ItemKind::Character).back().get(),
                               nullptr);
        auto *edit = dlg_->ControlAs<QLineEdit>(c.edit);
        edit->setFocus();
        // With its whole text selected, the edit's own shortcuts would leave a trace: copy or cut
        // would overwrite the marker on the clipboard, and paste would put the marker into the
        // edit.
        edit->selectAll();
        const QString marker = QStringLiteral("clipboard text");
        QGuiApplication::clipboard()->setText(marker);
        QTest::keySequence(edit, QKeySequence(QString::fromLatin1(c.keys)));
        c.expect();
        // The edit neither copied, cut nor pasted text of its own.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), marker);
        EXPECT_FALSE(edit->text().contains(marker));
    }
}

TEST_F(EditingTest, DeleteKeyInTheViewDeletesTheSelection) {
    ItemRecord *woman = AddBackAndCharacter();
    // Kept for the lookup afterwards, when the record has left the list and woman can't be read
    // any more.
    const int id = woman->Id;
    dlg_->SetSelection(ItemKind::Character, woman, nullptr);
    QTest::keyClick(&dlg_->View().Control(), Qt::Key_Delete);
    EXPECT_EQ(dlg_->FindSpaceItem(ItemKind::Character, id), nullptr);
    EXPECT_EQ(dlg_->UndoStack().back()->Command, L"DeleteItem");
}

TEST_F(EditingTest, SpaceSizeAndScrolls) {
    // A width over the limit is cut to 795 and not refused. The edit, the view and the message to
    // the engine must all show the limited value, while the height keeps its 530.
    EnterIn(IDC_SPACE_WIDTH, QStringLiteral("1000"));
    EXPECT_EQ(dlg_->ControlAs<QLineEdit>(IDC_SPACE_WIDTH)->text(), QStringLiteral("795"));
    EXPECT_EQ(dlg_->View().Control().width(), 795);
    EXPECT_EQ(Count(L"SpaceWidth='795' SpaceHeight='530'"), 1);

    engine_.resets.clear();
    auto *bar = dlg_->ControlAs<QScrollBar>(IDC_VSCROLL);
    dlg_->show();
    // The clicks land 4 pixels below the top of the bar, on its up arrow. Each moves the space by
    // 5 and sends one message, which gives -5, -10 and -15. The window is shown first so that the
    // bar has its real size.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 4));
    ASSERT_EQ(engine_.resets.size(), 3u);
    EXPECT_TRUE(Has(engine_.resets[0], L"SpaceScrollY='-5'"));
    EXPECT_TRUE(Has(engine_.resets[1], L"SpaceScrollY='-10'"));
    EXPECT_TRUE(Has(engine_.resets[2], L"SpaceScrollY='-15'"));
    // Switching the axis makes the vertical bar move Z instead of Y. Y keeps its -15 while one
    // line up takes Z to -5, and the end-of-scroll code moves nothing further.
    dlg_->OnScrollAxis();
    EXPECT_EQ(dlg_->ControlAs<QPushButton>(IDC_SCROLL_AXIS)->text(), QStringLiteral("X-Z Scroll"));
    dlg_->OnVScroll(kSbLineUp, 0);
    dlg_->OnVScroll(kSbEndScroll, 0);
    EXPECT_TRUE(Has(engine_.resets.back(), L"SpaceScrollY='-15' SpaceScrollZ='-5'"));
    // At the 5 units per line seen on the vertical bar, 400 lines would lead to -2000; the bar has
    // to stop at its limit of -1600.
    for (int i = 0; i < 400; ++i)
        dlg_->OnHScroll(kSbLineLeft, 0);
    EXPECT_EQ(dlg_->ControlAs<QScrollBar>(IDC_HSCROLL)->value(), -1600);

    // Sets all three offsets to 0 in a single message and also switches the vertical bar back to
    // Y, as the button text shows.
    dlg_->MenuItem(ID_INIT_SCROLL_POSITION)->trigger();
    EXPECT_EQ(
        engine_.resets.back(),
        L"<SpaceInfo><Resource SpaceScrollX='0' SpaceScrollY='0' SpaceScrollZ='0'></Resource></SpaceInfo>");
    EXPECT_EQ(dlg_->ControlAs<QPushButton>(IDC_SCROLL_AXIS)->text(), QStringLiteral("X-Y Scroll"));
    // A programmatic change of the render combo sends nothing; the author's choice does.
    engine_.resets.clear();
    dlg_->SetComboSelection(IDC_RENDER_COMBO, 2);
    EXPECT_TRUE(engine_.resets.empty());
    // QComboBox emits activated only for a choice made by the user, so the test emits it itself to
    // play the author's part.
    emit dlg_->ControlAs<QComboBox>(IDC_RENDER_COMBO)->activated(2);
    EXPECT_EQ(engine_.resets, std::vector<std::wstring>{
                                  L"<SpaceInfo><Resource RenderMethod='cartoon'></Resource></SpaceInfo>"});
}

TEST_F(EditingTest, ImportCopiesAndKeepsExistingFilesAndRefusesWithoutAStyle) {
    QDir().mkpath(Path("Resource"));
    MakeStyleFolderTree(L"S");
    QDir().mkpath(Path("src"));
    for (const char *name : {"a.wav", "b.wav", "c.wav"})
        WriteBytes(Path(QStringLiteral("src/") + name), {'n', 'e', 'w'});
    // Only b.wav exists in the style folder beforehand. Its different content shows afterwards
    // whether the import left it alone.
    WriteBytes(Path("Resource/S/Wav/b.wav"), {'o', 'l', 'd'});
    // Takes the place of the file dialog and returns the three source files as if the author had
    // picked them all. The hook holds this fixture's pointer, so it is removed again at the end of
    // the test.
    SetEditorOpenFilesHook([this](const std::wstring &, const std::wstring &, const std::wstring &) {
        std::vector<std::wstring> files;
        for (const char *name : {"a.wav", "b.wav", "c.wav"})
            files.push_back(Path(QStringLiteral("src/") + name).toStdWString());
        return files;
    });
    messages_.clear();
    dlg_->UpdateMenus(true);
    dlg_->MenuItem(ID_IMPORT_WAV)->trigger();
    EXPECT_EQ(ReadBytes(Path("Resource/S/Wav/a.wav")), (std::vector<unsigned char>{'n', 'e', 'w'}));
    EXPECT_EQ(ReadBytes(Path("Resource/S/Wav/b.wav")), (std::vector<unsigned char>{'o', 'l', 'd'}));
    EXPECT_EQ(ReadBytes(Path("Resource/S/Wav/c.wav")), (std::vector<unsigned char>{'n', 'e', 'w'}));
    ASSERT_EQ(messages_.size(), 1u); // the kept file is reported
    EXPECT_TRUE(Has(messages_[0], L"b.wav"));

    // Without a style there is no folder to import into. Nothing is copied, the author gets one
    // message, and no folder appears at Resource/Movie, where the path would lead if the empty
    // alias were simply left out.
    dlg_->StyleAlias.clear();
    messages_.clear();
    EXPECT_EQ(dlg_->ImportToResource(L"Movie Files(*.avi)|*.avi|", L".avi", L"Movie"), 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_FALSE(QDir(Path("Resource/Movie")).exists());
    SetEditorOpenFilesHook(nullptr);
}

TEST_F(EditingTest, SaveAfterNewSpaceAndCloseSpaceMenus) {
    // The path that the replaced file dialog hands back. A new space has no file yet, so Save has
    // to ask for one exactly once.
    chosenFile_ = Path("My.spa").toStdWString();
    dlg_->MenuItem(ID_SAVE_SPACE)->setEnabled(true);
    dlg_->OnSaveSpace();
    EXPECT_EQ(fileDialogs_, std::vector<std::wstring>{L"save"});
    EXPECT_EQ(dlg_->windowTitle().toStdWString(), L"Stagecaster - " + chosenFile_);
    // The project title is the file name without its folder and extension.
    EXPECT_EQ(dlg_->ProjectTitle, L"My");
    // Closing returns to the state without a space: loading is possible, saving is not, and the
    // title falls back to Noname.spa.
    dlg_->OnCloseSpace();
    EXPECT_TRUE(dlg_->MenuItem(ID_LOAD_SPACE)->isEnabled());
    EXPECT_FALSE(dlg_->MenuItem(ID_SAVE_SPACE)->isEnabled());
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Stagecaster - Noname.spa"));
}

TEST_F(EditingTest, FailedSavesAskAgainAndFailedSaveAsKeepsTheProject) {
    AddBackAndCharacter();
    // Checked first because the question before closing depends on there being unsaved changes.
    ASSERT_TRUE(dlg_->Modified);
    dlg_->ProjectPath = Path("Good.spa").toStdWString();
    dlg_->ProjectTitle = L"Good";
    // The folder does not exist, so writing the file fails. Path, title and window caption may
    // change only after a successful save, or the next Save would go to a file that was never
    // written.
    chosenFile_ = Path("missing/Bad.spa").toStdWString();
    dlg_->OnSaveSpaceAs();
    EXPECT_EQ(dlg_->ProjectPath, Path("Good.spa").toStdWString());
    EXPECT_EQ(dlg_->ProjectTitle, L"Good");
    EXPECT_EQ(dlg_->windowTitle().toStdWString(), L"Stagecaster - " + Path("Good.spa").toStdWString());

    // Close with a save that fails: the question comes again until the author declines.
    dlg_->ProjectPath = Path("missing/Bad.spa").toStdWString();
    messages_.clear();
    int questions = 0;
    // Takes over from the fixture's message handling to answer the save question with OK twice and
    // with Cancel the third time; other messages, such as the report of the failed save, get OK.
    // Each OK leads to another failed save and so to the question again, which makes three in
    // total.
    SetEditorMessageHook([&](const std::wstring &text, const std::wstring &, UINT) {
        messages_.push_back(text);
        if (text == L"Save file before CloseSpace?")
            return ++questions < 3 ? kIdOk : kIdCancel;
        return kIdOk;
    });
    dlg_->OnCloseSpace();
    EXPECT_EQ(questions, 3);
}

TEST_F(EditingTest, SystemMenuAboutRunsModallyAndHelpAboutShowsTheModelessBox) {
    // The action is found by the command Id in its data, so the test depends neither on its place
    // in the menu nor on its text.
    QAction *about = nullptr;
    for (QAction *a : dlg_->SystemMenu()->actions())
        if (a->data().toInt() == IDM_ABOUTBOX)
            about = a;
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("&About Roomwright..."));
    bool shown = false;
    QString text;
    // The trigger below does not return until the modal box closes, so the check is queued
    // beforehand and runs inside the box's own event loop. It must accept the box, or the test
    // would hang, and it copies the results out because the box is gone afterwards.
    QTimer::singleShot(50, [&] {
        CAboutDlg *box = dlg_->ModalAbout();
        ASSERT_NE(box, nullptr);
        shown = box->isVisible() && box->isModal();
        text = box->Text();
        box->accept();
    });
    about->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Roomwright is a tool")));
    EXPECT_EQ(dlg_->ModalAbout(), nullptr);
    EXPECT_FALSE(dlg_->About().isVisible());
    // The Help entry shows a second, modeless box that belongs to the dialog; the trigger returns
    // at once, so it can be checked directly.
    dlg_->MenuItem(ID_ABOUT)->trigger();
    EXPECT_TRUE(dlg_->About().isVisible());
    dlg_->About().accept(); // hidden, kept for the next time
    EXPECT_FALSE(dlg_->About().isVisible());
}

// The item combo lists every record of the shown kind in list order, a hidden species entry in
// parentheses, then "NONE", with the shown item selected, whatever the list went through since
// it was last listed and told to the document (the combo replaces only the rows that changed).
TEST_F(EditingTest, ItemComboListsTheRecordsAfterEveryChangeOfTheList) {
    for (int id = 1; id <= 6; ++id)
        AddSpaceItem(ItemKind::Object, id, 10.0f * id, 20.0f);
    // One record of another kind, so that a later step can switch the combo to a different list
    // and back.
    dlg_->SetItemAlias(*AddSpaceItem(ItemKind::Character, 1, 5.0f, 5.0f), L"Hero");
    const SpaceDocument::ItemList &objects = dlg_->SpaceItems(ItemKind::Object);
    const auto record = [](int id, const wchar_t *alias) {
        auto item = std::make_unique<ItemRecord>();
        item->Category = ItemKind::Object;
        item->Id = id;
        item->Alias = alias;
        return item;
    };
    // The document only appends, removes and replaces records: an insertion or a swap is made
    // of replacements, which the combo sees as the same rows.
    const auto remove = [&](size_t at) { dlg_->RemoveSpaceItem(ItemKind::Object, objects[at].get()); };
    // The source may itself be a record of this list, so it is copied before the replacement
    // touches the list.
    const auto replace = [&](size_t at, const ItemRecord &from) {
        const ItemRecord copy(from);
        dlg_->ReplaceSpaceItem(ItemKind::Object, *objects[at], copy);
    };
    // Appends a copy of the last record, moves the others one place down from the back, and then
    // writes the new one at its index. Inserting X at 1 into A, B, C gives A, B, C, C, then A, B,
    // B, C, then A, X, B, C. Going from the front would overwrite records before they were moved.
    // The list must not be empty.
    const auto insert = [&](size_t at, std::unique_ptr<ItemRecord> item) {
        dlg_->AddSpaceItem(ItemKind::Object, std::make_unique<ItemRecord>(*objects.back()));
        for (size_t i = objects.size() - 2; i > at; --i)
            replace(i, *objects[i - 1]);
        replace(at, *item);
    };
    // Only the flag changes; the alias stays, so the row differs just by its parentheses.
    const auto withSpaceItem = [&](size_t at, bool spaceItem) {
        ItemRecord copy(*objects[at]);
        copy.SpaceItem = spaceItem;
        replace(at, copy);
    };
    struct Step {
        const char *name;
        std::function<void()> change;
        int kind; // the list shown
        int id;   // the item shown
    };
    // The steps share one list and one combo, so their order matters. The Ids run 1 to 6, then 1 2
    // 4 5 6, 2 4 5 6, 2 4 5, 2 4 5 9 and 2 7 4 5 9; later 8 replaces 7, the swap gives 2 4 8 5 9,
    // and the last step leaves 9.
    const std::vector<Step> steps = {
        {"first listing", [] {}, 3, 3},
        {"another item of the same list", [] {}, 3, 5},
        {"a record in the middle deleted", [&] { remove(2); }, 3, 4},
        {"the first deleted", [&] { remove(0); }, 3, 2},
        {"the last deleted", [&] { remove(objects.size() - 1); }, 3, 5},
        {"one appended", [&] { dlg_->AddSpaceItem(ItemKind::Object, record(9, L"Copy")); }, 3, 9},
        {"one inserted in the middle", [&] { insert(1, record(7, L"Mid")); }, 3, 7},
        {"an alias changed", [&] { dlg_->SetItemAlias(*objects[2], L"Renamed"); }, 3, 2},
        {"a record made a hidden species entry", [&] { withSpaceItem(0, false); }, 3, 9},
        {"a record replaced by another of the same alias",
         [&] { replace(1, *record(8, objects[1]->Alias.c_str())); }, 3, 8},
        {"two neighbours swapped",
         [&] {
             // The first of the pair is copied out because the next line overwrites it.
             const ItemRecord first(*objects[1]);
             replace(1, *objects[2]);
             replace(2, first);
         },
         3, 4},
        {"the Characters shown", [] {}, 1, 1},
        {"the Objects again", [] {}, 3, 9},
        {"an Id that no record has", [] {}, 3, 42},
        {"the combo emptied by another window", [&] { dlg_->ControlAs<QComboBox>(IDC_ITEM_COMBO)->clear(); },
         3, 4},
        {"every record deleted but one",
         [&] {
             while (objects.size() > 1)
                 remove(0);
         },
         3, 9},
    };
    auto *combo = dlg_->ControlAs<QComboBox>(IDC_ITEM_COMBO);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const SpaceDocument::ItemList &list = dlg_->SpaceItems(sc::vocab::KindOfCode(step.kind));
        ItemRecord *shown = nullptr;
        int selected = -1;
        // Finds the first record with the wanted Id. For Id 42 there is none and selected stays
        // -1, the index of a QComboBox without a selection.
        for (int i = 0; i < std::ssize(list); ++i)
            if (list[i]->Id == step.id && !shown) {
                shown = list[i].get();
                selected = i;
            }
        // When no record has the Id, the first one is selected in the dialog, while the combo is
        // still filled for the missing Id and must show no row as current.
        dlg_->SetSelection(sc::vocab::KindOfCode(step.kind), shown ? shown : list.front().get(), nullptr);
        dlg_->FillItemCombo(list, step.id);
        // Worked out anew from the list at each step, so a row that the combo wrongly kept from an
        // earlier step shows up as a difference.
        QStringList expected;
        for (const auto &item : list)
            expected << (item->SpaceItem ? QString::fromStdWString(item->Alias)
                                         : QStringLiteral("(%1)").arg(QString::fromStdWString(item->Alias)));
        expected << QStringLiteral("NONE");
        QStringList listed;
        for (int i = 0; i < combo->count(); ++i)
            listed << combo->itemText(i);
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(combo->currentIndex(), selected);
    }
}
