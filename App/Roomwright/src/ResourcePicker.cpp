/*
 * Asks an installed hook for a resource name, or else runs one long-lived modal dialog, which
 * changes the caller's string only after a confirmed choice.
 */
#include "ResourcePicker.h"

#include <QApplication>

#include "CResourceSelectDlg.h"

namespace {
ResourcePickerHook &Hook() {
    static ResourcePickerHook hook;
    return hook;
}
} // namespace

bool PickResource(int kind, const std::wstring &style, std::wstring &chosen) {
    if (Hook())
        return Hook()(kind, style, chosen);
    // The file picker, kept between uses, over the window in front.
    static CResourceSelectDlg *picker = nullptr;
    if (!picker)
        picker = new CResourceSelectDlg;
    QWidget *front = QApplication::activeWindow();
    picker->setParent(front == picker ? nullptr : front, picker->windowFlags() | Qt::Dialog);
    picker->RequestedKind = kind;
    picker->StyleAlias = style;
    picker->DoModal();
    // Qt deletes children with their parent, so leaving the dialog attached would make the static
    // pointer dangle once the front window is destroyed.
    picker->setParent(nullptr, picker->windowFlags());
    if (!picker->OkFlag)
        return false;
    chosen = picker->ChosenName;
    return true;
}

void SetResourcePickerHook(ResourcePickerHook hook) {
    Hook() = std::move(hook);
}
