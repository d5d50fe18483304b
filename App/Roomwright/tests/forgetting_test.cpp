// Records that go while windows hold them: the windows that work on a space close when the
// space goes or begins, every window that holds a freed item lets go of it, and an undo entry
// whose item is gone is dropped without acting on another item.
#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <set>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "FormatText.h"
#include "StyleFiles.h"
#include "base/strings.h"
#include "win/messages.h"

using sc::vocab::ItemKind;

using namespace rw;

namespace {

// A style S with a Back map and the Characters Man and Woman in the explorer.
class ForgettingTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        answer_ = kIdCancel; // the questions to save are declined
        dlg_->StyleAlias = L"S";
        dlg_->SpaceSource = L"S.tmpl";
        dlg_->TemplateName = L"S.tmpl";
        dlg_->InsertLibraryEntry(ItemKind::Back, {-1, L"Map", L"Arena", L"arena.bsp"});
        dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Man", L"Man.cha"});
        dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Woman", L"Woman.cha"});
        // Drops the messages caused by the setup, so a test sees only what its own steps send to
        // the engine.
        engine_.resets.clear();
    }
    // Finds a direct child of the category by its exact text. A miss is recorded as a failure but
    // does not stop the test, and the caller gets null.
    QTreeWidgetItem *Node(ItemKind category, const QString &text) {
        QTreeWidgetItem *parent = dlg_->CategoryNode(category);
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == text)
                return parent->child(i);
        ADD_FAILURE() << "no node " << text.toStdString();
        return nullptr;
    }
    // Double-clicks an explorer node; the item it added (null for none).
    ItemRecord *Add(QTreeWidgetItem *node) {
        std::set<ItemRecord *> before;
        for (int c = 0; c < SpaceDocument::kItemCategories; ++c)
            for (const auto &item : dlg_->SpaceItems(sc::vocab::KindOfCode(c)))
                before.insert(item.get());
        dlg_->Tree()->setCurrentItem(node);
        dlg_->OnTreeDblClk();
        for (int c = 0; c < SpaceDocument::kItemCategories; ++c)
            for (const auto &item : dlg_->SpaceItems(sc::vocab::KindOfCode(c)))
                if (!before.count(item.get()))
                    return item.get();
        return nullptr;
    }
    // The order matters: the event list is filled for the kind that GetSelectedKind reports, so
    // the selection must be set first. OpenActionEditor depends on the list filled here.
    void Select(ItemKind kind, ItemRecord *item, CtrlRecord *ctrl = nullptr) {
        dlg_->SetSelection(kind, item, ctrl);
        dlg_->ShowItemPanel();
        dlg_->FillEventList(dlg_->GetSelectedKind());
    }
    // Chooses an event name of the selection and presses "Action".
    void OpenActionEditor(const QString &name) {
        auto *list = dlg_->ControlAs<QListWidget>(IDC_EVENT_LIST);
        int row = -1;
        for (int i = 0; i < list->count(); ++i) {
            QString text = list->item(i)->text();
            // An event may stand in the list as "[EVENT_COLLISION]" or without brackets; both
            // match the plain name.
            if (text.remove(QLatin1Char('[')).remove(QLatin1Char(']')) == name)
                row = i;
        }
        ASSERT_GE(row, 0) << name.toStdString();
        list->setCurrentRow(row);
        dlg_->ControlAs<QAbstractButton>(IDC_ACTION_BUTTON)->click();
        ASSERT_TRUE(dlg_->ActionEditor().isVisible());
    }
    // The action editor is closed and holds no record; its "+" of the start conditions (which
    // reads the source item) is harmless.
    void ExpectActionEditorLetGo(const char *what) {
        CEffectDlg &editor = dlg_->ActionEditor();
        EXPECT_FALSE(editor.isVisible()) << what;
        EXPECT_EQ(editor.SourceItem(), nullptr) << what;
        EXPECT_EQ(editor.SourceCtrl(), nullptr) << what;
        editor.OnAddCondition(0);
        EXPECT_TRUE(dlg_->Control(IDC_EXECUTE)->isEnabled()) << what;
    }
    // Counts messages, not occurrences: a message that holds the text twice adds 1.
    int Count(const std::wstring &part) const {
        int n = 0;
        for (const std::wstring &r : engine_.resets)
            n += r.find(part) != std::wstring::npos ? 1 : 0;
        return n;
    }
};

} // namespace

// Every way an item goes while the action editor is open on it.
TEST_F(ForgettingTest, TheActionEditorLetsGoOfAnItemThatIsFreed) {
    // The ways differ in what they start from: the selection, the explorer entry, the undo stack
    // or the whole space. The loop below gives them the same starting state.
    const struct Case {
        const char *name;
        std::function<void(ItemRecord *woman)> free;
    } cases[] = {
        {"Cut", [this](ItemRecord *) { dlg_->MenuItem(ID_EDIT_CUT)->trigger(); }},
        {"Delete key in the view",
         [this](ItemRecord *) { QTest::keyClick(&dlg_->View().Control(), Qt::Key_Delete); }},
        {"Delete key in the explorer",
         [this](ItemRecord *) {
             // The key acts on the library entry here, not on the item, and the item made from
             // that entry goes with it.
             dlg_->Tree()->setCurrentItem(Node(ItemKind::Character, QStringLiteral("Woman")));
             QTest::keyClick(dlg_->Tree(), Qt::Key_Delete);
         }},
        {"Undo of its add", [this](ItemRecord *) { dlg_->MenuItem(ID_EDIT_UNDO)->trigger(); }},
        {"Close Space", [this](ItemRecord *) { dlg_->OnCloseSpace(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A round may not build on what the previous way removed, so the space is closed and the
        // alias and entries are set again. Man is not needed and stays out.
        dlg_->OnCloseSpace();
        dlg_->StyleAlias = L"S";
        dlg_->InsertLibraryEntry(ItemKind::Back, {-1, L"Map", L"Arena", L"arena.bsp"});
        dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Woman", L"Woman.cha"});
        ASSERT_NE(Add(Node(ItemKind::Back, QStringLiteral("Arena"))), nullptr);
        ItemRecord *woman = Add(Node(ItemKind::Character, QStringLiteral("Woman")));
        ASSERT_NE(woman, nullptr);
        // The editor takes its source from the selection, so Woman must be selected before it is
        // opened.
        Select(ItemKind::Character, woman);
        OpenActionEditor(QStringLiteral("EVENT_COLLISION"));
        ASSERT_EQ(dlg_->ActionEditor().SourceItem(), woman);
        // Copied now because the record is freed by the next call; after that the pointer must not
        // be followed.
        const int id = woman->Id;
        c.free(woman);
        // Proves that the item really went; otherwise the checks on the editor would say nothing.
        ASSERT_EQ(dlg_->FindSpaceItem(ItemKind::Character, id), nullptr);
        ExpectActionEditorLetGo(c.name);
    }
}

// A Dialog that goes while the action editor is open on one of its controls.
TEST_F(ForgettingTest, TheActionEditorLetsGoOfADialogAndItsControls) {
    ASSERT_NE(Add(Node(ItemKind::Back, QStringLiteral("Arena"))), nullptr);
    ItemRecord *dialog = Add(dlg_->DialogItemNode());
    ASSERT_NE(dialog, nullptr);
    Select(ItemKind::Dialog, dialog);
    // Child 2 is a kind of control that offers EVENT_BUTTON_CLICKED. The double-click puts it into
    // the dialog selected just before, so the selection has to come first.
    dlg_->Tree()->setCurrentItem(dlg_->CtrlItemNode()->child(2));
    dlg_->OnTreeDblClk();
    ASSERT_EQ(std::ssize(dialog->Ctrls), 1);
    Select(ItemKind::Ctrl, dialog, dialog->Ctrls[0].get());
    OpenActionEditor(QStringLiteral("EVENT_BUTTON_CLICKED"));
    ASSERT_EQ(dlg_->ActionEditor().SourceCtrl(), dialog->Ctrls[0].get());
    // Cut takes what is selected. With the control still selected, only the control would be cut;
    // this way the dialog goes and takes the control the editor is open on with it.
    Select(ItemKind::Dialog, dialog);
    dlg_->OnCut();
    ASSERT_TRUE(dlg_->SpaceItems(ItemKind::Dialog).empty());
    ExpectActionEditorLetGo("Cut of the dialog");
}

// The commands that end or begin a space hide the windows that work on it.
TEST_F(ForgettingTest, SpaceCommandsHideTheWindowsThatWorkOnTheSpace) {
    // New Space needs a style to choose, so a template for S is put into the style folder before
    // the cases run.
    QDir().mkpath(QStringLiteral("Resource/Style"));
    ASSERT_TRUE(WriteTemplateFile(L"Resource\\Style\\S.tmpl", L"S.lib", L"S.eft"));
    const QString project = Path(QStringLiteral("Saved.spa"));
    // Close Space is the one command here that leaves the species attribute window open, hence the
    // flag.
    const struct Case {
        const char *name;
        bool speciesEditorHidden;
        std::function<void()> run;
    } cases[] = {
        {"Close Space", false, [this]() { dlg_->OnCloseSpace(); }},
        {"Load Space", true,
         [this, &project]() {
             // Must be set before the command, which takes the project path from it.
             chosenFile_ = project.toStdWString();
             dlg_->OnLoadSpace();
         }},
        {"New Space", true,
         [this]() {
             // The handler is set up first because OnNewSpace does not return while its list is
             // open; the click inside the handler is what lets it go on.
             WhenModal([](QWidget *list) {
                 list->findChild<QPushButton *>(QStringLiteral("1185"))->click(); // Set Style
             });
             dlg_->OnNewSpace();
             EXPECT_EQ(dlg_->StyleAlias, L"S");
         }},
        {"New Space Style", true,
         [this]() {
             dlg_->OnCloseSpace();
             // Shown again: New Space Style hides them itself.
             dlg_->LibraryWindow().show();
             dlg_->SpeciesAttributes().show();
             dlg_->DialogAttributes().show();
             // The alias typed here must become the current one once the dialog is done, which the
             // check after the call confirms.
             WhenModal([](QWidget *dialog) {
                 dialog->findChild<QLineEdit *>(QStringLiteral("1064"))->setText(QStringLiteral("Fresh"));
                 dialog->findChild<QPushButton *>(QStringLiteral("1065"))->click(); // Create
             });
             dlg_->OnNewSpaceStyle();
             EXPECT_EQ(dlg_->StyleAlias, L"Fresh");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dlg_->StyleAlias = L"S";
        dlg_->SpaceSource = L"S.tmpl";
        // A space that still has its map, such as one just loaded, is used as it stands. Only an
        // empty one gets the entries and the map again, so Arena and Woman are not entered twice.
        if (dlg_->SpaceItems(ItemKind::Back).empty()) {
            dlg_->InsertLibraryEntry(ItemKind::Back, {-1, L"Map", L"Arena", L"arena.bsp"});
            dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Woman", L"Woman.cha"});
            ASSERT_NE(Add(Node(ItemKind::Back, QStringLiteral("Arena"))), nullptr);
        }
        ItemRecord *woman = Add(Node(ItemKind::Character, QStringLiteral("Woman")));
        ASSERT_NE(woman, nullptr);
        // The project Load Space opens, saved from this space.
        chosenFile_ = project.toStdWString();
        // Saved in every round, though only Load Space reads it, and before the windows open, so
        // the saved project already contains a map and Woman.
        dlg_->OnSaveSpaceAs();
        Select(ItemKind::Character, woman);
        OpenActionEditor(QStringLiteral("EVENT_COLLISION"));
        // Opened by hand so that a window found hidden afterwards was hidden by the command
        // itself.
        dlg_->LibraryWindow().show();
        dlg_->SpeciesAttributes().show();
        dlg_->DialogAttributes().show();
        c.run();
        EXPECT_FALSE(dlg_->LibraryWindow().isVisible());
        EXPECT_FALSE(dlg_->DialogAttributes().isVisible());
        // Visible must be the opposite of the flag: for Load Space the flag is true and the window
        // must be gone, for Close Space it is false and the window must still be there.
        EXPECT_NE(dlg_->SpeciesAttributes().isVisible(), c.speciesEditorHidden);
        ExpectActionEditorLetGo(c.name);
        // Close Space leaves this window open, so it is put away before the next round.
        dlg_->SpeciesAttributes().hide();
    }
}

// An undo entry acts only on the item it names; once that item is gone Undo drops the entry
// and changes nothing else.
TEST_F(ForgettingTest, UndoDropsAnEntryWhoseItemIsGone) {
    const struct Case {
        const char *name;
        // Leaves the entry on top of the stack; Woman's explorer entry is removed afterwards.
        std::function<void(ItemRecord *woman)> record;
        // Runs after the removal.
        std::function<void(ItemRecord *man)> after;
    } cases[] = {
        {"the add of an item removed with its explorer entry", [](ItemRecord *) {}, nullptr},
        {"the move of such an item",
         [this](ItemRecord *woman) {
             // The entry is built by hand with its own copy of the item, so it outlives Woman. If
             // it were applied to Man, he would land at 10, 20 and fail the position check below.
             UndoCommand move;
             move.Command = L"MoveItem";
             move.Item = std::make_unique<ItemRecord>(*woman);
             move.Item->SpaceItem = true;
             move.Item->XPosition = 10.0f;
             move.Item->YPosition = 20.0f;
             dlg_->PushUndo(move);
         },
         nullptr},
        {"the cut of such an item",
         [this](ItemRecord *woman) {
             // Cut works on the selection. Woman is then already gone from the space when her
             // explorer entry is removed, and Undo must not bring her back.
             Select(ItemKind::Character, woman);
             dlg_->OnCut();
         },
         nullptr},
        {"the add of an item whose Id a pasted item of another species took", [](ItemRecord *) {},
         [this](ItemRecord *man) {
             // The pasted Man receives the Id that Woman had. An Undo that looked for the Id alone
             // would delete him; the species recorded in the entry tells the two apart.
             Select(ItemKind::Character, man);
             dlg_->OnCopy();
             dlg_->OnPaste(); // a paste records no undo entry
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dlg_->OnCloseSpace();
        dlg_->StyleAlias = L"S";
        dlg_->InsertLibraryEntry(ItemKind::Back, {-1, L"Map", L"Arena", L"arena.bsp"});
        dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Man", L"Man.cha"});
        dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Woman", L"Woman.cha"});
        ASSERT_NE(Add(Node(ItemKind::Back, QStringLiteral("Arena"))), nullptr);
        // Man is added first, so the add of Woman is the top entry when a case records nothing of
        // its own.
        ItemRecord *man = Add(Node(ItemKind::Character, QStringLiteral("Man")));
        ItemRecord *woman = Add(Node(ItemKind::Character, QStringLiteral("Woman")));
        ASSERT_TRUE(man && woman);
        // Kept as a number because both the recorded step and the removal may free the record.
        const int womanId = woman->Id;
        c.record(woman);
        dlg_->Tree()->setCurrentItem(Node(ItemKind::Character, QStringLiteral("Woman")));
        dlg_->OnTreeKeyDown(VK_DELETE);
        // An empty std::function tests as false. The step must wait until Woman is removed, since
        // her Id is free only then.
        if (c.after)
            c.after(man);
        // What stands in the Character list now, Man selected.
        std::vector<std::pair<int, std::wstring>> characters;
        // Ids and species are copied rather than pointers, so a deleted or exchanged item shows up
        // as a difference.
        for (const auto &item : dlg_->SpaceItems(ItemKind::Character))
            characters.emplace_back(item->Id, item->Species);
        for (const auto &item : dlg_->SpaceItems(ItemKind::Character))
            ASSERT_NE(item->Species, L"Woman");
        if (c.after) {
            ASSERT_NE(dlg_->FindSpaceItem(ItemKind::Character, womanId), nullptr); // the pasted Man
        }
        // With Man selected, an Undo that fell back on the selection would hit him and be noticed.
        Select(ItemKind::Character, man);
        // Counted after the removal and the paste, so the difference below belongs to Undo alone.
        const int entries = std::ssize(dlg_->UndoStack());
        engine_.resets.clear();
        dlg_->Undo();
        std::vector<std::pair<int, std::wstring>> now;
        for (const auto &item : dlg_->SpaceItems(ItemKind::Character))
            now.emplace_back(item->Id, item->Species);
        EXPECT_EQ(now, characters);
        // Exactly one entry goes: Undo may not keep the dead entry, nor carry on to the one
        // beneath it, which is the add of Man.
        EXPECT_EQ(std::ssize(dlg_->UndoStack()), entries - 1);
        EXPECT_EQ(dlg_->SelectedItem(), man);
        // The position Man got when he was added; nothing in the test moves him.
        EXPECT_FLOAT_EQ(man->XPosition, 350.0f);
        EXPECT_FLOAT_EQ(man->YPosition, 300.0f);
        // The text after << is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(engine_.resets.empty()) << sc::WideToUtf8(engine_.resets.front());
    }
}

// The issue as met: add Man, add Woman, remove Woman's explorer entry, select Man, Ctrl+Z.
TEST_F(ForgettingTest, CtrlZAfterAnExplorerDeleteKeepsTheOtherItem) {
    ASSERT_NE(Add(Node(ItemKind::Back, QStringLiteral("Arena"))), nullptr);
    ItemRecord *man = Add(Node(ItemKind::Character, QStringLiteral("Man")));
    ASSERT_NE(man, nullptr);
    ASSERT_NE(Add(Node(ItemKind::Character, QStringLiteral("Woman"))), nullptr);
    dlg_->Tree()->setCurrentItem(Node(ItemKind::Character, QStringLiteral("Woman")));
    // Sends a real key event to the widget, where the previous test calls the key handler
    // directly.
    QTest::keyClick(dlg_->Tree(), Qt::Key_Delete);
    const int manId = man->Id;
    // Selects Man the way the view does, by a click event from the engine, instead of through the
    // Select helper.
    FireSpaceAction(
        FormatText(L"<FromSpaceEvent EventTag='OnClick' SourceType='Character' SourceId='%d'/>", manId));
    ASSERT_EQ(dlg_->SelectedItem(), man);
    engine_.resets.clear();
    dlg_->MenuItem(ID_EDIT_UNDO)->trigger();
    EXPECT_NE(dlg_->FindSpaceItem(ItemKind::Character, manId), nullptr);
    // The first Undo drops Woman's dead entry without a word to the engine.
    EXPECT_EQ(Count(L"Method='DeleteItem'"), 0);
    // The next Undo takes back Man's own add.
    dlg_->MenuItem(ID_EDIT_UNDO)->trigger();
    EXPECT_EQ(dlg_->FindSpaceItem(ItemKind::Character, manId), nullptr);
    // Count looks for the exact text, so the order of the attributes in the message matters here.
    EXPECT_EQ(Count(FormatText(L"Method='DeleteItem' TargetStyle='Character' TargetId='%d'", manId)), 1);
}

// While the dialog attribute editor is shown, a double-click in the explorer adds nothing.
TEST_F(ForgettingTest, TheExplorerAddsNothingWhileTheDialogAttributeEditorIsShown) {
    ASSERT_NE(Add(Node(ItemKind::Back, QStringLiteral("Arena"))), nullptr);
    ItemRecord *dialog = Add(dlg_->DialogItemNode());
    ASSERT_NE(dialog, nullptr);
    dlg_->Tree()->setCurrentItem(dlg_->CtrlItemNode()->child(2));
    dlg_->OnTreeDblClk();
    ASSERT_EQ(std::ssize(dialog->Ctrls), 1);
    Select(ItemKind::Ctrl, dialog, dialog->Ctrls[0].get());
    // Opens the attribute editor on the selected control, which is why the control is selected
    // just before.
    dlg_->OnMoreInfo();
    ASSERT_TRUE(dlg_->DialogAttributes().isVisible());
    // One node for each kind of thing the explorer can add here: a control, a dialog and a library
    // item.
    for (QTreeWidgetItem *node : {dlg_->CtrlItemNode()->child(0), dlg_->DialogItemNode(),
                                  Node(ItemKind::Character, QStringLiteral("Man"))}) {
        SCOPED_TRACE(node->text(0).toStdString());
        // Selected again each round so that a control would have a dialog to go into; a missing
        // selection must not be the reason that nothing is added.
        Select(ItemKind::Ctrl, dialog, dialog->Ctrls[0].get());
        engine_.resets.clear();
        EXPECT_EQ(Add(node), nullptr);
        // Add does not see controls, so an added control would show only in this count.
        EXPECT_EQ(std::ssize(dialog->Ctrls), 1);
        EXPECT_EQ(std::ssize(dlg_->SpaceItems(ItemKind::Dialog)), 1);
        EXPECT_TRUE(engine_.resets.empty());
    }
    // Shows that the block ends with the window, and that the same node adds an item again.
    dlg_->DialogAttributes().OnClose();
    EXPECT_NE(Add(Node(ItemKind::Character, QStringLiteral("Man"))), nullptr);
}

// Every node of the explorer carries image 1 of its 18 x 16 image list, and image 0 while
// it is selected.
TEST_F(ForgettingTest, ExplorerNodesCarryTheTwoImagesOfTheList) {
    QTreeWidget *tree = dlg_->Tree();
    EXPECT_EQ(tree->iconSize(), QSize(18, 16));
    EXPECT_EQ(tree->indentation(), 12);
    std::vector<QTreeWidgetItem *> nodes;
    // The lambda calls itself, so it needs a declared type and a name it can capture by reference.
    // A parent is listed before its children.
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *node) {
        nodes.push_back(node);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    // 18 nodes in all, the three entries being Arena, Man and Woman. This also guarantees that
    // nodes[0] below exists.
    ASSERT_EQ(nodes.size(), 5u + 2u + 8u + 3u); // the fixed nodes, the templates, three entries
    const QImage normal = nodes[0]->icon(0).pixmap(QSize(18, 16), QIcon::Normal).toImage();
    const QImage selected = nodes[0]->icon(0).pixmap(QSize(18, 16), QIcon::Selected).toImage();
    ASSERT_EQ(normal.size(), QSize(18, 16));
    ASSERT_EQ(selected.size(), QSize(18, 16));
    // Without this check the test would also pass if the selected state showed the same image as
    // the normal one.
    EXPECT_NE(normal, selected);
    for (QTreeWidgetItem *node : nodes) {
        SCOPED_TRACE(node->text(0).toStdString());
        // Compares pixels, since icons of different nodes need not share one object.
        EXPECT_EQ(node->icon(0).pixmap(QSize(18, 16), QIcon::Normal).toImage(), normal);
        EXPECT_EQ(node->icon(0).pixmap(QSize(18, 16), QIcon::Selected).toImage(), selected);
    }
}
