#include <QDir>
#include <QFile>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "DialogFixture.h"
#include "SpaceProjectFile.h"

using sc::vocab::ItemKind;

using ProjectTest = DialogFixture;

namespace {
ItemRecord *Entry(ItemKind category, int id, const wchar_t *alias) {
    auto *item = new ItemRecord;
    item->Category = category;
    item->Id = id;
    item->Alias = alias;
    item->FileUrl = L"f.cha";
    return item;
}
} // namespace

TEST_F(ProjectTest, SaveAndLoadThroughTheCommands) {
    dlg_->SpaceSource = L"A.tmpl";
    dlg_->TemplateName = L"A.tmpl";
    dlg_->ExplorerLists[1]->emplace_back(Entry(ItemKind::Character, 1, L"Hero"));
    dlg_->ExplorerLists[3]->emplace_back(Entry(ItemKind::Object, 2, L"Box"));
    engine_.script = L"<SpaceInfo><Resource StyleAlias='A'/></SpaceInfo>";
    dlg_->Modified = true;
    chosenFile_ = Path("My.spa").toStdWString();
    dlg_->OnSaveSpace(); // never saved: asks for a file
    ASSERT_EQ(fileDialogs_, std::vector<std::wstring>{L"save"});
    EXPECT_FALSE(dlg_->Modified);
    EXPECT_EQ(dlg_->ProjectTitle, L"My");
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Stagecaster - ") + Path("My.spa"));
    SpaceProjectData data;
    ASSERT_EQ(ReadSpaceProjectFile(chosenFile_, data), ProjectReadResult::Ok);
    EXPECT_EQ(data.Title, L"My");
    EXPECT_EQ(data.TemplateName, L"A.tmpl");
    EXPECT_EQ(data.Script, engine_.script);
    EXPECT_EQ(std::ssize(data.Sections[3]), 1);

    // Load it into a fresh editor: explorer entries with their tree nodes, then the engine reload.
    dlg_->OnCloseSpace();
    EXPECT_EQ(std::ssize(*dlg_->ExplorerLists[1]), 0);
    engine_.resets.clear();
    engine_.calls.clear();
    dlg_->StyleAlias = L"A";
    dlg_->OnLoadSpace();
    EXPECT_EQ(dlg_->ProjectPath, chosenFile_);
    ASSERT_EQ(std::ssize(*dlg_->ExplorerLists[1]), 1);
    EXPECT_EQ(RecordAt(*dlg_->ExplorerLists[1], 0)->Alias, L"Hero");
    QTreeWidgetItem *node = RecordAt(*dlg_->ExplorerLists[1], 0)->TreeNode;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent(), dlg_->CategoryNode(ItemKind::Character));
    EXPECT_EQ(dlg_->SpaceSource, L"Resource\\A\\lib\\A.tmpl");
    EXPECT_EQ(dlg_->View().ScriptText, engine_.script);
    // Run mode is left (the engine told), then the engine's space is cleared for the reload.
    EXPECT_EQ(engine_.calls, (std::vector<std::wstring>{L"EnableEvent 0", L"ClearView"}));
    // The reload (MapShade, then the whole script), then the space size from the script.
    ASSERT_GE(engine_.resets.size(), 3u);
    EXPECT_EQ(engine_.resets[1], engine_.script);
    EXPECT_NE(engine_.resets[2].find(L"SpaceWidth="), std::wstring::npos);
}

// A project written by a newer editor may hold categories this one does not know: loading and
// saving it writes every entry back as it was, the unknown categories included.
TEST_F(ProjectTest, UnknownCategoriesAreWrittenBackAsTheyWereRead) {
    const std::u16string script = u"<SpaceInfo><Resource StyleAlias='A'/></SpaceInfo>";
    const struct {
        int section;
        int32_t category;
        std::u16string alias;
    } entries[] = {
        {0, 0, u"Arena"},  {1, 7, u"Future"},   {1, 1, u"Hero"},
        {2, -2, u"Minus"}, {2, 5, u"CtrlCode"}, {3, INT32_MAX, u"Largest"},
    };
    std::vector<unsigned char> bytes;
    PutCounted(bytes, u"SpaceProject ver0.1");
    PutCounted(bytes, u"Newer");
    PutCounted(bytes, u"A.tmpl");
    PutCounted(bytes, u"");
    for (int section = 0; section < 4; ++section) {
        int32_t count = 0;
        for (const auto &e : entries)
            count += e.section == section;
        PutInt32(bytes, count);
        for (const auto &e : entries) {
            if (e.section != section)
                continue;
            PutInt32(bytes, 1 + static_cast<int32_t>(&e - entries));
            PutInt32(bytes, e.category);
            PutCounted(bytes, e.alias);
            PutCounted(bytes, e.alias);
            PutFloat(bytes, 1.5f);
            PutFloat(bytes, -2.0f);
            PutFloat(bytes, 80.0f);
            PutFloat(bytes, 120.0f);
            PutCounted(bytes, u"f.cha");
        }
    }
    PutCounted(bytes, script);
    WriteBytes(Path("Newer.spa"), bytes);

    dlg_->StyleAlias = L"A";
    engine_.script = std::wstring(script.begin(), script.end());
    chosenFile_ = Path("Newer.spa").toStdWString();
    dlg_->OnLoadSpace();
    ASSERT_EQ(dlg_->ProjectPath, chosenFile_);
    for (const auto &e : entries) {
        SCOPED_TRACE(e.category);
        const ItemRecord *read = RecordAt(*dlg_->ExplorerLists[e.section],
                                          static_cast<int>(std::count_if(entries, &e, [&](const auto &o) {
                                              return o.section == e.section;
                                          })));
        EXPECT_EQ(read->Category.Stored(), e.category);
        // Only the codes of the enum name a kind.
        EXPECT_EQ(read->Category.Kind() == ItemKind::None, e.category < 0 || e.category > 6);
    }

    // Saved over itself, the file is byte for byte the one read.
    WriteBytes(Path("Newer.spa"), {});
    dlg_->OnSaveSpace();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(ReadBytes(Path("Newer.spa")), bytes);
}

TEST_F(ProjectTest, FailedSaveKeepsTheModifiedFlag) {
    dlg_->SpaceSource = L"A.tmpl";
    dlg_->ProjectPath = Path("missing-folder/My.spa").toStdWString();
    dlg_->Modified = true;
    dlg_->OnSaveSpace();
    EXPECT_TRUE(dlg_->Modified);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(L"My.spa"), std::wstring::npos);

    chosenFile_ = Path("missing-folder/Other.spa").toStdWString();
    dlg_->OnSaveSpaceAs();
    EXPECT_TRUE(dlg_->Modified);

    chosenFile_ = Path("Other.spa").toStdWString();
    dlg_->OnSaveSpaceAs();
    EXPECT_FALSE(dlg_->Modified);
}

TEST_F(ProjectTest, RefusedLoadIsNotTheNextSaveTarget) {
    std::vector<unsigned char> notAProject;
    PutCounted(notAProject, u"something else");
    WriteBytes(Path("photo.spa"), notAProject);
    dlg_->SpaceSource = L"A.tmpl";
    dlg_->ExplorerLists[1]->emplace_back(Entry(ItemKind::Character, 1, L"Hero"));
    dlg_->Modified = true;
    answer_ = rw::kIdCancel; // "Save file before load?" -> Cancel
    chosenFile_ = Path("photo.spa").toStdWString();
    dlg_->OnLoadSpace();
    // The question, then the clear refusal of the file that is not a project.
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0], L"Save file before load?");
    EXPECT_NE(messages_[1].find(L"is not a space project!"), std::wstring::npos);
    EXPECT_EQ(dlg_->ProjectPath, L"Noname.spa");
    EXPECT_TRUE(dlg_->Modified); // the open space still has its unsaved changes
    EXPECT_EQ(std::ssize(*dlg_->ExplorerLists[1]), 1);

    // Save now asks for a file instead of writing over the refused one.
    fileDialogs_.clear();
    chosenFile_.clear();
    dlg_->OnSaveSpace();
    EXPECT_EQ(fileDialogs_, std::vector<std::wstring>{L"save"});
    EXPECT_EQ(ReadBytes(Path("photo.spa")), notAProject);
}

TEST_F(ProjectTest, SaveWithoutASpaceAndScriptFile) {
    dlg_->OnSaveSpace();
    EXPECT_EQ(messages_, std::vector<std::wstring>{L"SpaceNot Loaded!"});

    engine_.script = std::wstring(500, L'x') + L"\u00e9";
    chosenFile_ = Path("script.xml").toStdWString();
    dlg_->OnSaveSpaceScript();
    const std::vector<unsigned char> bytes = ReadBytes(Path("script.xml"));
    ASSERT_EQ(bytes.size(), 1002u);
    EXPECT_EQ(bytes[0], 'x');
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[1000], 0xE9);
    EXPECT_EQ(bytes[1001], 0);
}
