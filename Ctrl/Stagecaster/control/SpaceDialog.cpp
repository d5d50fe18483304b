/*
 * Links a dialog's SpaceCtrl records with the live controls of its UI dialog; the shared Id is the
 * only tie between them. Lookups go by id, by live control or by point, and the two Destroy
 * functions free what the records own.
 */
#include "control/SpaceDialog.h"

#include "control/SkinMapEntry.h"
#include "control/SpaceCtrl.h"
#include "events/CtrlDataRow.h"
#include "ui/CUIElement.h"
#include "ui/UIDefs.h"

SpaceCtrl *SpaceDialog::FindControl(int id) const {
    for (INT_PTR i = 0; i < Controls.GetSize(); ++i) {
        auto *control = static_cast<SpaceCtrl *>(Controls.GetAt(i));
        if (control->Id == id)
            return control;
    }
    return nullptr;
}

// The comparison is exact, so "Button" gives -1 like an unknown style.
int ControlTypeOfStyle(const std::wstring &style) {
    static const struct {
        const wchar_t *style;
        int type;
    } kTypes[] = {{L"button", UI_CONTROL_BUTTON},           {L"checkbox", UI_CONTROL_CHECKBOX},
                  {L"static", UI_CONTROL_STATIC},           {L"slider", UI_CONTROL_SLIDER},
                  {L"radiobutton", UI_CONTROL_RADIOBUTTON}, {L"combobox", UI_CONTROL_COMBOBOX},
                  {L"editbox", UI_CONTROL_IMEEDITBOX},      {L"listbox", UI_CONTROL_LISTBOX}};
    for (const auto &t : kTypes)
        if (style == t.style)
            return t.type;
    return -1;
}

SpaceCtrl *SpaceDialog::FindControl(const CUIControl *control) {
    if (!control)
        return nullptr;
    for (INT_PTR i = 0; i < Controls.GetSize(); ++i) {
        auto *record = static_cast<SpaceCtrl *>(Controls.GetAt(i));
        if (Dialog.GetControl(record->Id) == control)
            return record;
    }
    return nullptr;
}

CUIControl *SpaceDialog::ControlAtPoint(POINT point) {
    if (!Dialog.GetVisible())
        return nullptr;
    // For a dialog at (100, 50) with a caption 20 high, the point (130, 90) becomes (30, 20).
    POINT inside{point.x - Dialog.m_x, point.y - Dialog.m_y};
    if (Dialog.m_bCaption)
        inside.y -= Dialog.m_nCaptionHeight;
    return Dialog.GetControlAtPoint(inside);
}

bool SpaceDialog::ContainsPoint(POINT point) const {
    // The right and bottom edges are outside: at x 100 with width 200, 299 is in and 300 is not.
    // Visibility plays no part.
    return point.x >= Dialog.m_x && point.x < Dialog.m_x + Dialog.m_width && point.y >= Dialog.m_y &&
           point.y < Dialog.m_y + Dialog.m_height;
}

void DestroySpaceCtrl(SpaceCtrl *control) {
    if (!control)
        return;
    // Frees the record's contents but not the record, which the caller deletes.
    for (INT_PTR i = 0; i < control->Data.GetSize(); ++i)
        delete static_cast<CtrlDataRow *>(control->Data.GetAt(i));
    control->Data.RemoveAll();
    for (INT_PTR i = 0; i < control->Attr.SkinMap.GetSize(); ++i) {
        auto *entry = static_cast<SkinMapEntry *>(control->Attr.SkinMap.GetAt(i));
        delete entry->Saved;
        delete entry;
    }
    control->Attr.SkinMap.RemoveAll();
    control->Alias.clear();
    control->Style.clear();
    control->Attr.Texture.clear();
    control->Attr.FontName.clear();
}

void DestroySpaceDialog(SpaceDialog *dialog) {
    if (!dialog)
        return;
    // By the time the records are deleted, the UI dialog has neither controls nor a callback. The
    // SpaceDialog object itself stays with the caller.
    dialog->Dialog.RemoveAllControls();
    dialog->Dialog.SetCallback(nullptr, nullptr);
    for (INT_PTR i = 0; i < dialog->Controls.GetSize(); ++i) {
        auto *control = static_cast<SpaceCtrl *>(dialog->Controls.GetAt(i));
        DestroySpaceCtrl(control);
        delete control;
    }
    dialog->Controls.RemoveAll();
}
