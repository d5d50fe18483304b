// The species attribute editor over the main window: MoreInfo, the working copy's edits and
// what SetAttribute stores and sends.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "DialogFixture.h"

using sc::vocab::ItemKind;

using namespace rw;

namespace {

// A plain substring test, so callers pass a fragment long enough to be unambiguous, closing quote
// included. "InitValue='1'" does not match "InitValue='10'".
bool Has(const std::wstring &text, const std::wstring &part) {
    return text.find(part) != std::wstring::npos;
}

// Sets up species records and drives the editor through its real controls. The tests then read the
// result from three places: theEditSpecies for the working copy, dlg_->SpeciesSets for what is
// stored, and engine_.resets for what was sent.
class AttributesTest : public DialogFixture {
protected:
    // The ids passed to the helpers below belong to the editor window. Controls of the main
    // window, such as IDC_MORE_INFO, are reached through dlg_ instead.
    CExtAttributeDlg &W() { return dlg_->SpeciesAttributes(); }
    QString Label(int id) { return W().ControlAs<QLabel>(id)->text(); }
    QLineEdit *Edit(int id) { return W().ControlAs<QLineEdit>(id); }
    QComboBox *Combo(int id) { return W().ControlAs<QComboBox>(id); }
    QListWidget *List(int id) { return W().ControlAs<QListWidget>(id); }
    QStringList Items(QComboBox *c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    // Selects the edit's text and types over it (an empty text deletes it).
    void Retype(int id, const QString &text) {
        Edit(id)->selectAll();
        // keyClicks with an empty text sends no key at all and would leave the selected text
        // standing, so deletion needs a Backspace of its own. Real key events also raise the
        // edit's textEdited signal, which setText does not.
        if (text.isEmpty())
            QTest::keyClick(Edit(id), Qt::Key_Backspace);
        else
            QTest::keyClicks(Edit(id), text);
    }
    // The kind is a plain index into SpeciesSets, where 0 is the Character set and 2 the Object
    // set. The returned pointer stays usable after SetAttribute, because the tests expect the
    // stored record to be updated in place and read the new values through it.
    SpeciesInfo *AddSpecies(int kind, const std::wstring &alias,
                            std::initializer_list<std::pair<int, const wchar_t *>> attrs) {
        auto *s = new SpeciesInfo;
        s->Alias = alias;
        for (const auto &a : attrs) {
            auto *attr = new SpeciesAttr;
            attr->Id = a.first;
            attr->Alias = a.second;
            s->Attrs.emplace_back(attr);
        }
        dlg_->SpeciesSets[kind]->emplace_back(s);
        return s;
    }
    // The item id is 10 plus the code of the category, so items of different categories get
    // different ids, while a second call for the same category repeats the id. The item carries
    // nothing but the species name; whether a species record exists under that name is up to the
    // test.
    ItemRecord *Select(ItemKind category, const std::wstring &species) {
        ItemRecord *item = AddSpaceItem(category, 10 + sc::vocab::KindCode(category), 0, 0);
        item->Species = species;
        dlg_->SetSelection(category, item, nullptr);
        return item;
    }
    void MoreInfo() { dlg_->ControlAs<QAbstractButton>(IDC_MORE_INFO)->click(); }
    // The leading :: is needed because this member hides the free function of the same name, and
    // an unqualified call with two arguments would not compile.
    void SaveShot(const QString &name) { ::SaveShot(W(), name); }
};

} // namespace

// No species record is stored for Hero, so the editor opens on blank values: radius -1 and no
// attributes. The test then follows one attribute from the working copy through SetAttribute into
// the store, and checks that a later edit closed with OK is lost.
TEST_F(AttributesTest, MoreInfoOnACharacterEditsACopyUntilSetAttribute) {
    Select(ItemKind::Character, L"Hero");
    MoreInfo();
    ASSERT_TRUE(W().isVisible());
    EXPECT_EQ(W().windowTitle(), QStringLiteral("Attribute"));
    EXPECT_EQ(Label(1266), QStringLiteral("Character"));
    EXPECT_EQ(Label(1269), QStringLiteral("Hero"));
    EXPECT_EQ(Edit(1298)->text(), QStringLiteral("-1"));
    EXPECT_EQ(List(1252)->count(), 0);
    EXPECT_EQ(Edit(1111)->text(), QStringLiteral("Default"));
    // These controls edit the item function and its parents, which a Character does not have. The
    // Object test below expects the very same ids to be enabled.
    for (int id : {1342, 1333, 1334, 1335, 1344, 1343, 1336, 1338, 1339, 1340, 1341})
        EXPECT_FALSE(W().Control(id)->isEnabled()) << id;
    for (int id : {1343, 1344, 1338, 1340})
        EXPECT_TRUE(Edit(id)->text().isEmpty()) << id;
    for (int id : {1296, 1260, 1299, 1297, 1291, 1292})
        EXPECT_TRUE(W().Control(id)->isEnabled()) << id;

    // Value edits do nothing while there are no attributes.
    QTest::keyClicks(Edit(1117), QStringLiteral("5"));
    EXPECT_TRUE(theEditSpecies.Attrs.empty());

    // Button 1268 appends an attribute named "Default" with all three values at -1 and makes its
    // row current, so the edits that follow act on it.
    W().ControlAs<QAbstractButton>(1268)->click();
    ASSERT_EQ(List(1252)->count(), 1);
    EXPECT_EQ(List(1252)->currentRow(), 0);
    EXPECT_EQ(List(1252)->item(0)->text(), QStringLiteral("Default"));
    for (int id : {1117, 1124, 1129})
        EXPECT_EQ(Edit(id)->text(), QStringLiteral("-1"));
    // The new attribute has no number of its own yet. SetAttribute gives it one, which is why the
    // message further down carries Id='1' for this same record.
    EXPECT_EQ(theEditSpecies.Attrs[0]->Id, -1);

    Retype(1111, QStringLiteral("HP"));
    EXPECT_EQ(List(1252)->item(0)->text(), QStringLiteral("HP"));
    // An emptied alias falls back to "Default" in the record's row and in the edit itself, so an
    // attribute cannot be left without a name.
    Retype(1111, QString());
    EXPECT_EQ(List(1252)->item(0)->text(), QStringLiteral("Default"));
    EXPECT_EQ(Edit(1111)->text(), QStringLiteral("Default"));
    Retype(1111, QStringLiteral("Life"));
    // Edits 1117, 1124 and 1129 feed InitValue, MinValue and MaxValue. The "x" typed into 1124
    // counts as 0 and replaces the earlier -1, which gives the MinValue='0' expected in the
    // message.
    Retype(1117, QStringLiteral("10"));
    Retype(1124, QStringLiteral("x"));
    Retype(1129, QStringLiteral("99"));
    Retype(1298, QStringLiteral("2.5"));
    EXPECT_EQ(theEditSpecies.Attrs[0]->InitValue, 10);
    EXPECT_EQ(theEditSpecies.Attrs[0]->MinValue, 0); // not a number
    EXPECT_FLOAT_EQ(theEditSpecies.SensorRadius, 2.5f);
    EXPECT_TRUE(dlg_->SpeciesSets[0]->empty()); // nothing stored before SetAttribute
    EXPECT_TRUE(engine_.resets.empty());
    SaveShot(QStringLiteral("species_character.png"));

    // Button 1265 is SetAttribute. As set 0 has no Hero yet, it must add a record as well as send
    // the message, so the set grows from empty to one entry.
    W().ControlAs<QAbstractButton>(1265)->click();
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_TRUE(Has(engine_.resets[0], L"Alias='Hero'"));
    EXPECT_TRUE(
        Has(engine_.resets[0], L"<Attr Id='1' Alias='Life' InitValue='10' MinValue='0' MaxValue='99'"));
    // The item function is written for Object species alone; the Object test expects the opposite
    // result from the same search.
    EXPECT_FALSE(Has(engine_.resets[0], L"ObjectFunctionAttr"));
    ASSERT_EQ(std::ssize(*dlg_->SpeciesSets[0]), 1);
    EXPECT_EQ((*dlg_->SpeciesSets[0])[0]->Attrs[0]->Alias, L"Life");

    // OK hides without applying; MoreInfo loads the stored species afresh.
    Retype(1111, QStringLiteral("Lost"));
    W().ControlAs<QAbstractButton>(1267)->click();
    EXPECT_FALSE(W().isVisible());
    MoreInfo();
    ASSERT_EQ(List(1252)->count(), 1);
    EXPECT_EQ(List(1252)->item(0)->text(), QStringLiteral("Life"));
    EXPECT_EQ(Edit(1298)->text(), QStringLiteral("2.5"));
}

// Return in the radius edit 1298 does not apply, but the typed 7 stays in the working copy. Return
// in the attribute edit 1117 then applies the whole copy, so the stored species receives both the
// 3 and the 7.
TEST_F(AttributesTest, EnterAppliesOnlyFromTheAttributeAndNameTagEdits) {
    SpeciesInfo *hero = AddSpecies(0, L"Hero", {{1, L"HP"}});
    Select(ItemKind::Character, L"Hero");
    MoreInfo();
    Retype(1298, QStringLiteral("7"));
    QTest::keyClick(Edit(1298), Qt::Key_Return);
    EXPECT_TRUE(W().isVisible());
    EXPECT_TRUE(engine_.resets.empty());
    Retype(1117, QStringLiteral("3"));
    QTest::keyClick(Edit(1117), Qt::Key_Return);
    EXPECT_FALSE(W().isVisible());
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_EQ(hero->Attrs[0]->InitValue, 3);
    EXPECT_FLOAT_EQ(hero->SensorRadius, 7.0f);

    // Esc hides without applying.
    MoreInfo();
    QTest::keyClick(Edit(1117), Qt::Key_Escape);
    EXPECT_FALSE(W().isVisible());
    // The count is still the one message from the earlier Return, so Esc has sent nothing.
    EXPECT_EQ(engine_.resets.size(), 1u);
}

// A Back item leads to the App attributes instead of a species. With those still empty MoreInfo
// opens nothing and shows no message either.
TEST_F(AttributesTest, TheAppSetDisablesTheNameTagAndAnEmptySetShowsNothing) {
    Select(ItemKind::Back, L"");
    MoreInfo();
    EXPECT_FALSE(W().isVisible()); // no App set: nothing opens
    EXPECT_TRUE(messages_.empty());

    // One value that differs from its default is enough for the set to count as present, so the
    // same click now opens the window.
    dlg_->AppAttributes().SensorRadius = 4.0f;
    MoreInfo();
    ASSERT_TRUE(W().isVisible());
    EXPECT_EQ(Label(1266), QStringLiteral("AppCluster"));
    EXPECT_EQ(Label(1269), QStringLiteral("App"));
    // The name tag controls are off together with the item function ones, because the App set has
    // neither. The radius edit 1298 stays usable.
    for (int id : {1296, 1260, 1299, 1297, 1291, 1292, 1293, 1294, 1295, 1342, 1333, 1343, 1341})
        EXPECT_FALSE(W().Control(id)->isEnabled()) << id;
    EXPECT_TRUE(Edit(1298)->isEnabled());
    EXPECT_EQ(Edit(1298)->text(), QStringLiteral("4"));
    SaveShot(QStringLiteral("species_app.png"));
    W().ControlAs<QAbstractButton>(1268)->click();
    W().ControlAs<QAbstractButton>(1265)->click();
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_TRUE(Has(engine_.resets[0], L"<AppCluster Alias='Stagecaster App'><Attr Id='1' Alias='Default'"));

    // The action editor and run mode close it.
    dlg_->OnAction();
    EXPECT_FALSE(W().isVisible());
}

TEST_F(AttributesTest, AnObjectSpeciesEditsItsItemFunctionAndParents) {
    AddSpecies(0, L"Hero", {{1, L"HP"}, {2, L"MP"}});
    AddSpecies(1, L"Guard", {{3, L"Rage"}});
    SpeciesInfo *sword = AddSpecies(2, L"Sword", {});
    // A face name that no installed font has, so the font list cannot show it. It must come
    // through opening and SetAttribute unchanged instead of being replaced by some listed face.
    sword->AliasTagInfo.FontName = L"No Such Face 123";
    sword->ObjectFunctionAttr.GunShot = 1.5f;
    Select(ItemKind::Object, L"Sword");
    MoreInfo();
    ASSERT_TRUE(W().isVisible());
    for (int id : {1342, 1333, 1334, 1335, 1344, 1343, 1336, 1338, 1339, 1340, 1341})
        EXPECT_TRUE(W().Control(id)->isEnabled()) << id;
    EXPECT_EQ(Edit(1343)->text(), QStringLiteral("1.5"));
    // Three combos depend on each other: 1333 picks the species set, 1334 lists the species in it,
    // and 1335 lists the attributes of the chosen species with "NONE" last. Changing 1333 refills
    // the other two.
    EXPECT_EQ(Items(Combo(1334)), (QStringList{"Hero"}));
    EXPECT_EQ(Items(Combo(1335)), (QStringList{"HP", "MP", "NONE"}));
    EXPECT_EQ(Combo(1335)->currentText(), QStringLiteral("NONE"));
    EXPECT_EQ(theEditSpecies.AliasTagInfo.FontName, L"No Such Face 123"); // an unknown face is kept
    SaveShot(QStringLiteral("species_object.png"));

    // setCurrentIndex does not raise activated, which Qt sends for a user's choice, so the test
    // emits it by hand after each change. Row 1 here is MP, the Hero attribute with Id 2.
    Combo(1335)->setCurrentIndex(1);
    emit Combo(1335)->activated(1);
    Combo(1333)->setCurrentIndex(1);
    emit Combo(1333)->activated(1);
    EXPECT_EQ(Items(Combo(1334)), (QStringList{"Guard"}));
    EXPECT_EQ(Items(Combo(1335)), (QStringList{"Rage", "NONE"}));
    Combo(1335)->setCurrentIndex(0);
    emit Combo(1335)->activated(0);

    // Type 1 switches off the edits that do not apply to it but leaves the parent combos on. The
    // values behind the disabled edits are kept, so GunShot still reads 1.5.
    Combo(1342)->setCurrentIndex(1);
    emit Combo(1342)->activated(1);
    for (int id : {1343, 1336, 1338, 1339, 1340, 1341})
        EXPECT_FALSE(W().Control(id)->isEnabled()) << id;
    for (int id : {1333, 1334, 1335, 1344})
        EXPECT_TRUE(W().Control(id)->isEnabled()) << id;
    EXPECT_FLOAT_EQ(theEditSpecies.ObjectFunctionAttr.GunShot, 1.5f);

    W().ControlAs<QAbstractButton>(1265)->click();
    ASSERT_EQ(engine_.resets.size(), 1u);
    EXPECT_TRUE(Has(engine_.resets[0], L"ObjectFunctionAttr"));
    // There is one parent list for each species set, and each entry holds the attribute's Id, not
    // its row. MP was row 1 with Id 2, and Rage was row 0 with Id 3. The choice for Hero survived
    // the switch of 1333 to the other set.
    const auto &parents = sword->ObjectFunctionAttr.ParentAttrs;
    ASSERT_EQ(std::ssize(*parents[0]), 1);
    EXPECT_EQ((*parents[0])[0]->AttrID, 2);
    ASSERT_EQ(std::ssize(*parents[1]), 1);
    EXPECT_EQ((*parents[1])[0]->AttrID, 3);
    EXPECT_EQ(sword->ObjectFunctionAttr.Type, 1);
    EXPECT_EQ(sword->AliasTagInfo.FontName, L"No Such Face 123");
}

TEST_F(AttributesTest, MoreInfoDoesNothingInRunModeOrWithoutASelection) {
    MoreInfo();
    EXPECT_FALSE(W().isVisible());
    AddSpaceItem(ItemKind::Back, 1, 0, 0);
    Select(ItemKind::Character, L"Hero");
    // MoreInfo looks at the state of this check itself, so setting it is enough to block the
    // window. The click at the end of the test covers the other path, where switching run mode on
    // closes a window that is already open.
    dlg_->SetCheck(IDC_EXECUTE, true);
    MoreInfo();
    EXPECT_FALSE(W().isVisible());
    dlg_->SetCheck(IDC_EXECUTE, false);
    MoreInfo();
    EXPECT_TRUE(W().isVisible());
    dlg_->ControlAs<QAbstractButton>(IDC_EXECUTE)->click(); // run mode on hides it
    EXPECT_FALSE(W().isVisible());
}

TEST_F(AttributesTest, RemovingAnAttributeDropsTheConditionsOnIt) {
    AddSpecies(0, L"Hero", {{1, L"HP"}, {2, L"MP"}});
    ItemRecord *hero = Select(ItemKind::Character, L"Hero");
    auto *action = new EventRecord;
    action->SourceStyle = L"Character";
    action->SourceId = hero->Id;
    // One condition for each attribute, so that removing MP (Id 2) must take out exactly one and
    // leave the condition on HP (Id 1).
    for (int id : {1, 2}) {
        auto *c = new ConditionRecord;
        c->SourceAttrID = id;
        action->StartConditions.emplace_back(c);
    }
    dlg_->EventList.emplace_back(action);
    auto *other = new EventRecord; // an Action of another source keeps its conditions
    other->SourceStyle = L"Character";
    // Another item id with the same attribute Id 2 shows that conditions are matched by their
    // source item as well as by attribute.
    other->SourceId = hero->Id + 100;
    other->StartConditions.push_back(std::make_unique<ConditionRecord>());
    other->StartConditions[0]->SourceAttrID = 2;
    dlg_->EventList.emplace_back(other);

    MoreInfo();
    ASSERT_EQ(List(1252)->count(), 2);
    List(1252)->setCurrentRow(1);
    W().ControlAs<QAbstractButton>(1152)->click();
    EXPECT_EQ(List(1252)->count(), 1);
    EXPECT_EQ(List(1252)->currentRow(), 0);
    // The conditions change as soon as the attribute is removed, without waiting for SetAttribute.
    ASSERT_EQ(std::ssize(action->StartConditions), 1);
    EXPECT_EQ(action->StartConditions[0]->SourceAttrID, 1);
    EXPECT_EQ(std::ssize(other->StartConditions), 1);
    EXPECT_EQ(engine_.resets.size(), 1u);                      // the changed Action is sent again, once
    EXPECT_EQ(std::ssize((*dlg_->SpeciesSets[0])[0]->Attrs), 2); // the species waits for SetAttribute
}

TEST_F(AttributesTest, DeletingAnItemClosesTheEditorOnItsSpecies) {
    // Both kinds are codes for KindOfCode. A window closes when kind and species name both match:
    // Hero of kind 1 stays open when a Hero of kind 2 is deleted. Kind 3 is the exception
    // described at the last row.
    const struct {
        int shownKind;
        const wchar_t *shown;
        int deletedKind;
        const wchar_t *deleted;
        bool hides;
    } cases[] = {
        {1, L"Hero", 1, L"Hero", true},
        {1, L"Hero", 1, L"Guard", false},
        {1, L"Hero", 2, L"Hero", false},
        {2, L"Guard", 2, L"Guard", true},
        {3, L"Box", 3, L"Box", true},
        {1, L"Hero", 3, L"Box", true}, // deleting an Object closes it whatever it shows
    };
    for (const auto &c : cases) {
        // Items left from the previous case would share ids with the new ones, so each case starts
        // from empty lists.
        for (ItemKind kind : sc::vocab::kActorKinds)
            dlg_->ClearSpaceItems(kind);
        Select(sc::vocab::KindOfCode(c.shownKind), c.shown);
        MoreInfo();
        ASSERT_TRUE(W().isVisible());
        ItemRecord *victim = AddSpaceItem(sc::vocab::KindOfCode(c.deletedKind), 50, 0, 0, c.deleted);
        dlg_->SetSelection(sc::vocab::KindOfCode(c.deletedKind), victim, nullptr);
        dlg_->DeleteItem(false);
        // The record has left the list by now, so victim serves as an address to look for and must
        // not be read through.
        EXPECT_EQ(IndexOfRecord(dlg_->SpaceItems(sc::vocab::KindOfCode(c.deletedKind)), victim), -1);
        EXPECT_EQ(W().isVisible(), !c.hides) << c.shownKind << " " << c.deletedKind;
        W().hide();
    }
}

TEST_F(AttributesTest, RemovingASpeciesFromTheExplorerClosesItsEditor) {
    dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Hero", L"hero.cha"});
    dlg_->InsertLibraryEntry(ItemKind::Character, {-1, L"Mesh", L"Guard", L"guard.cha"});
    Select(ItemKind::Character, L"Guard");
    MoreInfo();
    dlg_->Tree()->setCurrentItem(dlg_->CategoryNode(ItemKind::Character)->child(0)); // Hero
    QTest::keyClick(dlg_->Tree(), Qt::Key_Delete);
    ASSERT_EQ(dlg_->CategoryNode(ItemKind::Character)->childCount(), 1);
    EXPECT_TRUE(W().isVisible()); // another species

    Select(ItemKind::Character, L"Guard");
    MoreInfo();
    // With Hero gone, Guard has moved up to child 0, so the same index now names the species on
    // show.
    dlg_->Tree()->setCurrentItem(dlg_->CategoryNode(ItemKind::Character)->child(0));
    QTest::keyClick(dlg_->Tree(), Qt::Key_Delete);
    EXPECT_EQ(dlg_->CategoryNode(ItemKind::Character)->childCount(), 0);
    EXPECT_FALSE(W().isVisible());
}
