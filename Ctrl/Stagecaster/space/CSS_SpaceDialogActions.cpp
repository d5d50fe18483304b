// The actions that remove a dialog, and that show, hide, enable, disable and delete a control of
// every dialog with a given Id.
#include "space/CSS_Space.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"

namespace {

// Runs `act` with each dialog of that Id and the first record of the control Id in it.
template <class F> void ForEachDialogControl(CSS_Space &space, int controlId, int dialogId, F act) {
    for (INT_PTR d = 0; d < space.Dialogs.GetSize(); ++d) {
        auto *dialog = static_cast<SpaceDialog *>(space.Dialogs.GetAt(d));
        if (dialog->Id != dialogId)
            continue;
        if (SpaceCtrl *record = dialog->FindControl(controlId))
            act(*dialog, record);
    }
}

} // namespace

void CSS_Space::DeleteDialog(int dialogId) {
    for (INT_PTR i = 0; i < Dialogs.GetSize(); ++i) {
        auto *dialog = static_cast<SpaceDialog *>(Dialogs.GetAt(i));
        if (dialog->Id != dialogId)
            continue;
        dialog->Dialog.RemoveAllControls();
        DialogResourceManager.UnregisterDialog(&dialog->Dialog);
        Dialogs.RemoveAt(i);
        Render.SelectedKind.clear();
        Render.SelectedDialogId = -1;
        Render.SelectedId = -1;
        DestroySpaceDialog(dialog);
        delete dialog;
        return; // only the first dialog of that Id
    }
}

void CSS_Space::ShowCtrl(int controlId, int dialogId, bool visible) {
    ForEachDialogControl(*this, controlId, dialogId, [&](SpaceDialog &dialog, SpaceCtrl *record) {
        if (CUIControl *control = dialog.Dialog.GetControl(record->Id))
            control->SetVisible(visible);
    });
}

void CSS_Space::EnableCtrl(int controlId, int dialogId, bool enabled) {
    ForEachDialogControl(*this, controlId, dialogId, [&](SpaceDialog &dialog, SpaceCtrl *record) {
        if (CUIControl *control = dialog.Dialog.GetControl(record->Id))
            control->SetEnabled(enabled);
    });
}

void CSS_Space::DeleteCtrl(int controlId, int dialogId) {
    ForEachDialogControl(*this, controlId, dialogId, [&](SpaceDialog &dialog, SpaceCtrl *record) {
        dialog.Dialog.RemoveControl(record->Id);
        for (INT_PTR c = 0; c < dialog.Controls.GetSize(); ++c)
            if (dialog.Controls.GetAt(c) == record) {
                dialog.Controls.RemoveAt(c);
                break;
            }
        Render.SelectedKind = L"Dialog";
        Render.SelectedDialogId = dialog.Id;
        Render.SelectedId = -1;
        DestroySpaceCtrl(record);
        delete record;
    });
}
