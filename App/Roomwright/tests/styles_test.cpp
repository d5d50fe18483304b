/*
 * Drives the making and choosing of space styles through the real dialogs and checks the files on
 * disk, the menu state and the fields of the main window. A modal dialog blocks the call that
 * opens it, so each test registers its clicks with WhenModal first and then makes the call. A new
 * style brings a folder tree, a template and an empty library; choosing a template later sets the
 * style from its name. Relative paths are used throughout, so the order is folders first, then
 * files, then the dialog.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

#include "DialogFixture.h"
#include "StyleFiles.h"

using StylesTest = DialogFixture;

namespace {

// Only prepares the answer; the caller must still open the dialog afterwards. The alias is
// captured by value because the lambda runs after this function has returned.
void CreateStyleThroughTheDialog(const QString &alias) {
    WhenModal([alias](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("1064"))->setText(alias);
        dialog->findChild<QPushButton *>(QStringLiteral("1065"))->click();
    });
}

// The folders that a style named A must get. The alias is part of each path, so the list fits that
// name alone.
const char *const kStyleFolders[] = {
    "Resource/A",
    "Resource/A/CtrlSkin",
    "Resource/A/lib",
    "Resource/A/Map",
    "Resource/A/Map/textures",
    "Resource/A/Map/bsp",
    "Resource/A/Map/bsp/maps",
    "Resource/A/Map/bsp/scripts",
    "Resource/A/Map/bsp/textures",
    "Resource/A/Map/bsp/models",
    "Resource/A/Mesh",
    "Resource/A/Mesh/textures",
    "Resource/A/Particle",
    "Resource/A/Particle/Img",
    "Resource/A/Texture",
    "Resource/A/Texture/Img",
    "Resource/A/Wav",
    "Resource/A/Movie",
};

} // namespace

TEST_F(StylesTest, NewSpaceStyleMakesFoldersTemplateAndLibrary) {
    QDir().mkpath(QStringLiteral("Resource/Style"));
    // Set so that the check below proves that making a style resets it.
    dlg_->Modified = true;
    CreateStyleThroughTheDialog(QStringLiteral("A"));
    dlg_->OnNewSpaceStyle();
    EXPECT_TRUE(messages_.empty());
    for (const char *folder : kStyleFolders)
        EXPECT_TRUE(QDir(Path(QString::fromLatin1(folder))).exists()) << folder;
    EXPECT_EQ(sizeof(kStyleFolders) / sizeof(kStyleFolders[0]), 18u);

    // Builds the template file byte by byte: a four-byte length of 20, the 20 characters of the
    // version text with two bytes each and the low byte first, then the two counted file names.
    // Comparing whole files also catches stray bytes at the end.
    std::vector<unsigned char> expected;
    PutInt32(expected, 20);
    for (char16_t u : std::u16string(u"SpaceTemplate ver0.1")) {
        expected.push_back(static_cast<unsigned char>(u));
        expected.push_back(0);
    }
    PutCounted(expected, u"A.lib");
    PutCounted(expected, u"A.eft");
    EXPECT_EQ(ReadBytes(Path("Resource/Style/A.tmpl")), expected);
    ASSERT_TRUE(QFile::exists(Path("Resource/Style/A.lib")));
    // The library is created empty. The effect file is merely named in the template and not
    // created.
    EXPECT_EQ(QFile(Path("Resource/Style/A.lib")).size(), 0);
    EXPECT_FALSE(QFile::exists(Path("Resource/Style/A.eft")));

    EXPECT_EQ(dlg_->StyleAlias, L"A");
    EXPECT_FALSE(dlg_->Modified);
    EXPECT_FALSE(dlg_->MenuItem(32771)->isEnabled());
    EXPECT_TRUE(dlg_->MenuItem(32813)->isEnabled());
    EXPECT_TRUE(dlg_->MenuItem(32844)->isEnabled()); // import items follow the style
    EXPECT_TRUE(dlg_->Control(1144)->isEnabled());
}

TEST_F(StylesTest, RefusedAliasesShowTheirMessageAndWriteNothing) {
    QDir().mkpath(QStringLiteral("Resource/Style"));
    // The files hold a single byte, so an overwrite would be noticed at the end.
    WriteBytes(Path("Resource/Style/T.tmpl"), {1});
    WriteBytes(Path("Resource/Style/L.lib"), {1});
    WriteBytes(Path("Resource/Style/E.eft"), {1});
    WriteBytes(Path("Resource/Style/Both.tmpl"), {1});
    WriteBytes(Path("Resource/Style/Both.lib"), {1});
    // The rows differ in which file already exists. "Both" has a template and a library and gets
    // the template's message, so that check comes first; the rows with dots try to leave the style
    // folder.
    struct Case {
        const wchar_t *alias;
        const wchar_t *message;
    } cases[] = {
        {L"", L"TemplateName Empty!"},
        {L"T", L"TemplateFile already exit!"},
        {L"L", L"LibrartFile already exit!"},
        {L"E", L"EffectFile already exit!"},
        {L"Both", L"TemplateFile already exit!"},
        {L"..", L"TemplateName Invalid!"},
        {L"..\\..\\outside", L"TemplateName Invalid!"},
        {L"../outside", L"TemplateName Invalid!"},
        {L"Resource", L""}, // a plain name is fine
    };
    CNewProjectDlg &dialog = dlg_->NewProject();
    for (const Case &c : cases) {
        messages_.clear();
        // Starts as true for each row, so a refusal has to set it back to false itself.
        dialog.Created = TRUE;
        dialog.findChild<QLineEdit *>(QStringLiteral("1064"))->setText(QString::fromWCharArray(c.alias));
        dialog.OnOK();
        if (*c.message) {
            ASSERT_EQ(messages_.size(), 1u) << c.alias;
            EXPECT_EQ(messages_[0], c.message);
            EXPECT_FALSE(dialog.Created);
        } else {
            EXPECT_TRUE(messages_.empty());
            EXPECT_TRUE(dialog.Created);
        }
    }
    EXPECT_FALSE(QDir(Path("outside")).exists());
    EXPECT_FALSE(QFile::exists(Path("Resource/outside.tmpl")));
    // Nothing but the Style folder may be there, so the accepted alias "Resource" has not made a
    // folder either: OnOK on its own does not build the tree.
    EXPECT_EQ(QDir(Path("Resource")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Style")});
    EXPECT_EQ(ReadBytes(Path("Resource/Style/T.tmpl")), std::vector<unsigned char>{1});
}

TEST_F(StylesTest, FirstTickOpensTheStyleDialogWithoutTemplates) {
    bool sawNewStyle = false;
    WhenModal([&](QWidget *modal) {
        sawNewStyle = modal->windowTitle() == QStringLiteral("NewSpaceStyle");
        modal->findChild<QPushButton *>(QStringLiteral("1066"))->click(); // Close
    });
    // No template exists, so the tick goes to the dialog for a new style. Closing it leaves the
    // alias empty.
    dlg_->OnTimer(300);
    EXPECT_TRUE(sawNewStyle);
    EXPECT_TRUE(dlg_->StyleAlias.empty());
}

TEST_F(StylesTest, NewSpaceFromTheTemplateList) {
    QDir().mkpath(QStringLiteral("Resource/Style"));
    ASSERT_TRUE(WriteTemplateFile(L"Resource\\Style\\Castle.tmpl", L"Castle.lib", L"Castle.eft"));
    ASSERT_TRUE(WriteTemplateFile(L"Resource\\Style\\Desert.tmpl", L"Desert.lib", L"Desert.eft"));
    QStringList shown;
    // A list reports -1 when nothing is selected, so -2 would show that the handler never ran.
    int selected = -2;
    WhenModal([&](QWidget *modal) {
        auto *list = modal->findChild<QListWidget *>(QStringLiteral("1183"));
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        selected = list->currentRow();
        // Row 1 is Desert, which differs from the row selected at first, so the choice below
        // cannot come from the default.
        list->setCurrentRow(1);
        modal->findChild<QPushButton *>(QStringLiteral("1185"))->click(); // Set Style
    });
    dlg_->OnTimer(300); // templates exist: New Space
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Castle"), QStringLiteral("Desert")}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(dlg_->StyleAlias, L"Desert");
    EXPECT_EQ(dlg_->TemplateName, L"Desert.tmpl");
    EXPECT_EQ(dlg_->SpaceSource, L"Desert.tmpl");
    // The library path is built from the name of the chosen template and lies in the same folder.
    EXPECT_EQ(dlg_->NewProject().LibraryPath, L"Resource\\Style\\Desert.lib");
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Stagecaster - Noname.spa"));
    EXPECT_TRUE(dlg_->MenuItem(32813)->isEnabled());
    EXPECT_FALSE(dlg_->MenuItem(32771)->isEnabled());

    // The next run opens on the entry chosen last time; Close leaves no space and no style.
    WhenModal([&](QWidget *modal) {
        selected = modal->findChild<QListWidget *>(QStringLiteral("1183"))->currentRow();
        modal->findChild<QPushButton *>(QStringLiteral("1184"))->click();
    });
    dlg_->OnNewSpace();
    // The row chosen in the first run is remembered, although this second dialog was closed
    // without a choice.
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(dlg_->StyleAlias.empty());
    // With no style open, the menu item for making one is available again.
    EXPECT_TRUE(dlg_->MenuItem(32771)->isEnabled());
}

TEST_F(StylesTest, NewSpaceClearsTheLibraryPreview) {
    QDir().mkpath(QStringLiteral("Resource/Style"));
    ASSERT_TRUE(WriteTemplateFile(L"Resource\\Style\\Castle.tmpl", L"Castle.lib", L"Castle.eft"));
    // The preview's own control, told apart from the main view's.
    RecordingEngine::Log preview;
    // The engine writes into the local log through this pointer, so the log has to outlive the
    // window.
    dlg_->LibraryWindow().Preview().Control().Attach(std::make_unique<RecordingEngine>(&preview));
    const struct {
        const char *button;
        size_t clears;
    } cases[] = {{"1184", 0}, {"1185", 1}}; // Close chooses no style; Set Style does
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // Emptied for each row, so that the count covers one run of the dialog.
        preview.calls.clear();
        WhenModal([&](QWidget *modal) { modal->findChild<QPushButton *>(QString::fromLatin1(c.button))->click(); });
        dlg_->OnNewSpace();
        EXPECT_EQ(std::count(preview.calls.begin(), preview.calls.end(), std::wstring(L"ClearView")),
                  static_cast<long>(c.clears));
    }
    EXPECT_EQ(dlg_->StyleAlias, L"Castle");
    // The log is a local and would be destroyed before the fixture's window, leaving the engine
    // with a dangling pointer during shutdown.
    dlg_.reset(); // the window goes before the preview's log
}
