// The event script messages (one Action of a chain with the variables) and the species and App
// attribute messages, with the clean-up of conditions on removed attributes.
#include <QComboBox>

#include "CRoomwrightDlg.h"
#include "EditorMessage.h"
#include "EventScript.h"
#include "DialogAttributeEdit.h"
#include "SpeciesMessages.h"

using namespace rw;

// Sends one XML text to the engine. Returns true on success or an empty answer; any other answer
// is shown to the user word for word and gives false.
bool CRoomwrightDlg::SendChecked(const std::wstring &xml) {
    const std::wstring answer = view_.ResetView(xml);
    // A control that is not there answers nothing; the engine answers "SUCCESS!" for a text it read.
    if (answer.empty() || answer == L"SUCCESS!")
        return true;
    EditorMessageBox(answer);
    return false;
}

// Sends one Action together with the variables and the key panel's state. SendChecked reports a
// refusal itself, so the refill and the Modified mark follow either way.
void CRoomwrightDlg::WriteEventScript(const EventRecord &action) {
    auto *key = ControlAs<QComboBox>(IDC_KEY_COMBO);
    KeyChoice choice;
    // With no current entry in the combo, currentIndex is -1 and Key keeps its default.
    if (key->currentIndex() >= 0)
        choice.Key = key->currentText().toStdWString();
    choice.Modifier = ComboSelection(IDC_MODIFIER_COMBO);
    const std::wstring xml = WriteEventAction(EventList, action, VariableList, UsesProjectVariables, choice);
    SendChecked(xml);
    // The brackets in the event list are derived from EventList, so they are rebuilt after a
    // change to an Action.
    FillEventList(GetSelectedKind());
    Modified = true;
}

void CRoomwrightDlg::WriteVariableCluster(std::wstring &out) const {
    out = VariableClusterElement(VariableList, UsesProjectVariables);
}

void CRoomwrightDlg::SendSpeciesAttributes(ItemKind kind, const std::wstring &alias, SpeciesInfo *info) {
    if (!info)
        return;
    // StoreSpeciesAttributes may return an empty text, in which case nothing is sent.
    const std::wstring xml = StoreSpeciesAttributes(*this, kind, alias, *info);
    if (!xml.empty())
        SendChecked(xml);
}

void CRoomwrightDlg::SendAppAttributes(SpeciesInfo *info) {
    if (info)
        SendChecked(StoreAppAttributes(*this, *info));
}

void CRoomwrightDlg::DropSourceAttrConditions(int pass, EventRecord *action, ItemKind kind,
                                              const std::wstring &alias, int id) {
    // The rw:: prefix is needed: without it the name would find this member, not the free
    // function. The Action is sent again only when that function returns true.
    if (action && rw::DropSourceAttrConditions(*this, pass, *action, kind, alias, id))
        WriteEventScript(*action);
}

void CRoomwrightDlg::DropTargetAttrConditions(int pass, EventRecord *action, ItemKind kind,
                                              const std::wstring &alias, int id) {
    // As for the source conditions, but the free function needs no dialog argument.
    if (action && rw::DropTargetAttrConditions(pass, *action, kind, alias, id))
        WriteEventScript(*action);
}

void CRoomwrightDlg::OnMoreInfo() {
    // The attribute editors stay shut in run mode, while the effect editor is open and when
    // nothing is selected.
    if (IsChecked(IDC_EXECUTE) || effect_.isVisible() || !selectedItem_)
        return;
    attribute_.hide();
    extAttribute_.hide();
    const ItemKind category = selectedItem_->Category.Kind();
    if (category == ItemKind::Dialog) {
        ItemRecord *dialog = FindSpaceItem(ItemKind::Dialog, selectedItem_->Id);
        if (!dialog)
            return;
        // Without a selected control the dialog opens at index 0. A negative index means the
        // selected control was not found in this dialog, and nothing opens.
        const int index = selectedCtrl_ ? CtrlIndexById(*dialog, selectedCtrl_->Id) : 0;
        if (index >= 0)
            attribute_.OpenDialogItem(dialog, index);
        return;
    }
    if (category == ItemKind::Back) {
        // A space whose App set is missing has nothing to show.
        if (AppAttributeSet.empty() || AppAttributeSet[0]->empty())
            return;
        extAttribute_.SetTypeAndSpecies(ItemKind::App, L"App");
        extAttribute_.LoadSpecies((*AppAttributeSet[0])[0].get(), &AppAttributeSet);
        extAttribute_.show();
        return;
    }
    if (!IsActorKind(category))
        return;
    // Stays null when the kind has no species set or no alias matches; LoadSpecies is then called
    // with null. The bounds test on the set has to come before SpeciesSets is indexed.
    const SpeciesInfo *species = nullptr;
    if (const int set = sc::vocab::SpeciesIndex(category); set < std::ssize(SpeciesSets))
        for (const auto &s : *SpeciesSets[set])
            if (s->Alias == selectedItem_->Species) {
                species = s.get();
                break;
            }
    extAttribute_.SetTypeAndSpecies(category, selectedItem_->Species);
    extAttribute_.LoadSpecies(species, &SpeciesSets);
    extAttribute_.show();
}
