#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <clocale>
#include <cwchar>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "FormatText.h"
#include "base_testing/scoped_env.h"

using sc::vocab::ItemKind;

namespace {

// Switches the process to a German locale (built into a private folder, so no system
// locale needs to be installed) and back.
class GermanLocaleTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        const QString folder = Path("locale");
        QDir().mkpath(folder);
        const int rc = QProcess::execute(QStringLiteral("localedef"),
                                         {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                          QStringLiteral("UTF-8"), folder + QStringLiteral("/de_DE.UTF-8")});
        ASSERT_EQ(rc, 0) << "localedef could not build de_DE.UTF-8";
        locpath_.Set("LOCPATH", folder.toStdString());
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        wchar_t probe[32];
        std::swprintf(probe, 32, L"%f", 1.5);
        ASSERT_STREQ(probe, L"1,500000"); // the C library now writes a decimal comma
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
        // The folder goes with the test: later programs must not look for locales in it.
        locpath_.Restore();
        DialogFixture::TearDown();
    }
    sc::testing::ScopedEnv locpath_;
};

} // namespace

TEST_F(GermanLocaleTest, FragmentsAndPanelUseADecimalPoint) {
    EXPECT_EQ(FormatText(L"%f %g", 2.25, 0.5), L"2.250000 0.5");
    EXPECT_FLOAT_EQ(TextToFloat(L"2.5"), 2.5f);

    auto made = std::make_unique<ItemRecord>();
    ItemRecord *hero = made.get();
    hero->Category = ItemKind::Character;
    hero->Id = 2;
    hero->Alias = L"Hero";
    hero->XPosition = 1.25f;
    hero->YPosition = -0.5f;
    hero->XSize = 150.5f;
    dlg_->AddSpaceItem(ItemKind::Character, std::move(made));
    dlg_->SetSelection(ItemKind::Character, hero, nullptr);
    dlg_->ShowItemPanel();
    EXPECT_EQ(dlg_->ControlAs<QLineEdit>(1033)->text(), QStringLiteral("1.25"));
    EXPECT_EQ(dlg_->ControlAs<QLineEdit>(1038)->text(), QStringLiteral("150.5"));

    dlg_->ControlAs<QLineEdit>(1035)->setText(QStringLiteral("3.75"));
    engine_.resets.clear();
    dlg_->ApplyItemPanel();
    EXPECT_FLOAT_EQ(hero->YPosition, 3.75f);
    ASSERT_EQ(engine_.resets.size(), 2u);
    EXPECT_NE(engine_.resets[0].find(L"OrgXPosition='1.250000' OrgYPosition='3.750000'"), std::wstring::npos)
        << std::string(engine_.resets[0].begin(), engine_.resets[0].end());
    EXPECT_NE(engine_.resets[0].find(L"XSize='150.500000'"), std::wstring::npos);
    EXPECT_NE(engine_.resets[1].find(L"TransformX='1.250000' TransformY='3.750000'"), std::wstring::npos);
    for (const std::wstring &xml : engine_.resets)
        EXPECT_EQ(xml.find(L','), std::wstring::npos);

    NodeSelection selection;
    selection.Method = L"LoadItem";
    selection.TargetType = L"Object";
    selection.Rotation[2] = 12.5f;
    engine_.resets.clear();
    dlg_->View().SendNodeSelection(selection, 0, L"Crate");
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_NE(engine_.resets[0].find(L"RotateZ='12.500000'"), std::wstring::npos);
}

// The locale folder goes with each test: LOCPATH must name what it named before, or the
// programs later tests start look for their locales in a folder that is gone.
TEST(GermanLocaleEnvironment, LocpathIsGivenBackAfterEachTest) {
    EnsureApp(); // the process's own set-up, made once before any test
    sc::testing::ScopedEnv before("LOCPATH", "/locales-of-the-test-run");
    sc::testing::ExpectFixtureKeepsEnvironment<GermanLocaleTest>({"LOCPATH"});
}
