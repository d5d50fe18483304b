// The species attribute editor: edits a working copy of one species (or of the App's
// attribute set) and hands it to the main window with SetAttribute.
#pragma once

#include <QDialog>
#include <QRect>
#include <map>
#include <string>

#include "ExtAttributeIds.h"
#include "SpeciesAttributeEdit.h"
#include "vocab/ItemKinds.h"

class CRoomwrightDlg;

class CExtAttributeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CExtAttributeDlg(QWidget *parent = nullptr);
    bool Create(CRoomwrightDlg *owner);

    // The kind edited, App or an actor kind, and the Species label. The Type label shows the
    // App as "AppCluster" and an actor kind by its word.
    void SetTypeAndSpecies(sc::vocab::ItemKind type, const std::wstring &species);
    // True when the window is open on the species of that kind and Species label.
    bool ShowsSpecies(sc::vocab::ItemKind type, const std::wstring &species) const {
        return isVisible() && type_ == type && Text(ext_attribute_ids::IDC_SPECIES) == species;
    }
    // Loads a copy of `species` (null: the default species) into the working copy.
    void LoadSpecies(const SpeciesInfo *species, const SpeciesLists *sets);
    void OnSetAttribute();
    void OnAddAttribute();
    void OnRemoveAttribute();
    void UpdateData(bool save);

    QWidget *Control(int id) const;
    template <class T> T *ControlAs(int id) const { return qobject_cast<T *>(Control(id)); }
    std::wstring &Text(int id) { return texts_[id]; }
    QRect SwatchRect() const { return swatch_; }

public slots:
    void accept() override {} // Enter never closes the window

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool IsApp() const { return type_ == sc::vocab::ItemKind::App; }
    const std::wstring &Text(int id) const;
    void RefreshAttributeList(int selection);
    SpeciesAttr *SelectedAttr() const;
    void OnEditChange(int id);
    void OnComboChange(int id);
    void OnCheck(int id);
    void OnFontChange();
    void EnableItemFunction();
    void FillParentLists(int kind, int speciesPosition, int attrPosition);
    void OnParentChange(int kind, int speciesPosition);
    void EnableControls(std::initializer_list<int> ids, bool on);

    CRoomwrightDlg *owner_ = nullptr;
    const SpeciesLists *sets_ = nullptr;
    std::map<int, QWidget *> controls_;
    std::map<int, std::wstring> texts_;
    QRect swatch_;
    sc::vocab::ItemKind type_ = sc::vocab::ItemKind::None; // the kind of the Type label
    bool filling_ = false;
};
