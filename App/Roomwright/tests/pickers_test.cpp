// The resource and species pickers, run modally the way their callers run them.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "CResourceSelectDlg.h"
#include "CSpicesSelectDlg.h"
#include "ResourcePicker.h"
#include "TestSupport.h"

namespace {

class PickersTest : public WorkFolderTest {
protected:
    // Makes a one-byte file below the work folder, creating parent folders first. A failed open is
    // reported but ends only this helper, not the calling test.
    void Touch(const QString &relative) {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Runs the dialog modally; `act` runs once it is showing. True when it was still open after `act`.
    template <class D> bool RunModal(D &dialog, const std::function<void()> &act) {
        // DoModal blocks until the dialog closes, so the work is queued first and runs from the
        // event loop that DoModal starts. If `act` leaves the dialog open it is rejected here,
        // otherwise the test would hang. Capturing locals by reference works because DoModal
        // returns only after the timer has done its work.
        bool stillOpen = false;
        QTimer::singleShot(0, [&] {
            act();
            stillOpen = dialog.isVisible();
            if (stillOpen)
                dialog.reject();
        });
        dialog.DoModal();
        return stillOpen;
    }
    QStringList Texts(QListWidget *list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
};

// Buttons carry their control number as object name. The result is null when no button has that
// name.
QAbstractButton *Button(QWidget &w, const char *id) {
    return w.findChild<QAbstractButton *>(QString::fromLatin1(id));
}

} // namespace

TEST_F(PickersTest, TheSkinPickerListsExactExtensionsAndReturnsTheChoice) {
    Touch("Resource/S/CtrlSkin/b.PNG");
    Touch("Resource/S/CtrlSkin/a.png");
    Touch("Resource/S/CtrlSkin/c.jpeg");
    CResourceSelectDlg picker;
    picker.RequestedKind = 2;
    picker.StyleAlias = L"S";
    QStringList listed;
    RunModal(picker, [&] {
        listed = Texts(picker.SingleList());
        EXPECT_TRUE(picker.SingleList()->isVisible());
        EXPECT_FALSE(picker.MultiList()->isVisible());
        EXPECT_EQ(picker.SingleList()->currentRow(), 0);
        SaveShot(picker, QStringLiteral("file_select.png"));
        QTest::keyClick(picker.SingleList(), Qt::Key_Escape); // Esc does nothing
        EXPECT_TRUE(picker.isVisible());
        Button(picker, "1225")->click();
    });
    // The order is not alphabetical: c.jpeg comes before a.png, and "NONE" is last. b.PNG is
    // missing because this kind matches extensions by exact case.
    EXPECT_EQ(listed, (QStringList{"c.jpeg", "a.png", "NONE"}));
    EXPECT_TRUE(picker.OkFlag);
    EXPECT_EQ(picker.ChosenName, L"c.jpeg");

    // Double-clicking "NONE" chooses it; CANCEL clears the flag and keeps the last name.
    RunModal(picker, [&] {
        // The same picker is reused, so OkFlag was still true from the first run until this
        // opening.
        EXPECT_FALSE(picker.OkFlag); // cleared at every opening
        QListWidgetItem *none = picker.SingleList()->item(2);
        picker.SingleList()->setCurrentItem(none);
        // The signal is emitted directly, which tests the picker's reaction without depending on
        // mouse positions.
        emit picker.SingleList()->itemDoubleClicked(none);
    });
    EXPECT_TRUE(picker.OkFlag);
    EXPECT_EQ(picker.ChosenName, L"NONE");
    RunModal(picker, [&] { Button(picker, "1227")->click(); });
    EXPECT_FALSE(picker.OkFlag);
    EXPECT_EQ(picker.ChosenName, L"NONE");

    // Enter in the list confirms.
    RunModal(picker, [&] {
        picker.SingleList()->setCurrentRow(1);
        QTest::keyClick(picker.SingleList(), Qt::Key_Return);
    });
    EXPECT_TRUE(picker.OkFlag);
    EXPECT_EQ(picker.ChosenName, L"a.png");
}

TEST_F(PickersTest, TextureImagesAreChosenSeveralAtOnce) {
    Touch("Resource/S/Texture/Img/b.PNG");
    Touch("Resource/S/Texture/Img/a.jpg");
    CResourceSelectDlg picker;
    picker.RequestedKind = 4;
    picker.StyleAlias = L"S";
    // Seeded with an old name so the first run can show that confirming with nothing selected
    // empties the list instead of keeping it.
    picker.ChosenNames = {L"old"};
    EXPECT_FALSE(RunModal(picker, [&] {
        EXPECT_TRUE(picker.MultiList()->isVisible());
        EXPECT_FALSE(picker.SingleList()->isVisible());
        // Unlike the skin picker, this kind does list b.PNG with its upper-case extension.
        EXPECT_EQ(Texts(picker.MultiList()), (QStringList{"a.jpg", "b.PNG", "NONE"}));
        EXPECT_TRUE(picker.MultiList()->selectedItems().isEmpty());
        Button(picker, "1225")->click();
    }));
    EXPECT_TRUE(picker.OkFlag);
    EXPECT_TRUE(picker.ChosenNames.empty());

    RunModal(picker, [&] {
        // Rows are selected in reverse, b.PNG before a.jpg, yet the names come back in list order.
        picker.MultiList()->item(1)->setSelected(true);
        picker.MultiList()->item(0)->setSelected(true);
        Button(picker, "1225")->click();
    });
    EXPECT_EQ(picker.ChosenNames, (std::vector<std::wstring>{L"a.jpg", L"b.PNG"}));
}

TEST_F(PickersTest, PickResourceRunsTheFilePickerWithoutAHook) {
    Touch("Resource/S/Wav/hit.wav");
    // With no hook set, PickResource opens the real dialog.
    SetResourcePickerHook(nullptr);
    std::wstring chosen;
    // Queued before the call because PickResource blocks. It creates the dialog itself, so the
    // test can reach it only as the active modal widget.
    QTimer::singleShot(0, [] {
        auto *picker = qobject_cast<CResourceSelectDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->KindInUse(), 1);
        Button(*picker, "1225")->click();
    });
    EXPECT_TRUE(PickResource(1, L"S", chosen));
    EXPECT_EQ(chosen, L"hit.wav");
    QTimer::singleShot(0, [] { Button(*QApplication::activeModalWidget(), "1227")->click(); });
    // Emptied so that the last check shows a cancelled pick writes no name.
    chosen.clear();
    EXPECT_FALSE(PickResource(1, L"S", chosen));
    EXPECT_TRUE(chosen.empty());
}

TEST_F(PickersTest, TheSpeciesPickerStartsOnCharacterAndEscCancels) {
    CSpicesSelectDlg picker;
    EXPECT_EQ(picker.Result, -1);
    RunModal(picker, [&] {
        EXPECT_TRUE(picker.Choice(0)->isChecked());
        picker.Choice(1)->setChecked(true);
        SaveShot(picker, QStringLiteral("species_select.png"));
        Button(picker, "1234")->click();
    });
    EXPECT_TRUE(picker.OkFlag);
    // Result is the choice's index plus one: choice 1 gives 2 here, and choice 2 gives 3 in the
    // last run. It is -1 before the first run.
    EXPECT_EQ(picker.Result, 2);

    RunModal(picker, [&] {
        EXPECT_TRUE(picker.Choice(0)->isChecked()); // whatever was chosen before
        picker.Choice(2)->setChecked(true);
        // Escape closes this picker without confirming, whereas the resource picker above ignores
        // the key.
        QTest::keyClick(&picker, Qt::Key_Escape);
    });
    EXPECT_FALSE(picker.OkFlag);

    RunModal(picker, [&] {
        picker.Choice(2)->setChecked(true);
        // Return confirms just as button 1234 does.
        QTest::keyClick(&picker, Qt::Key_Return);
    });
    EXPECT_TRUE(picker.OkFlag);
    EXPECT_EQ(picker.Result, 3);
}
