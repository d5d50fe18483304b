/*
 * Links script control records to toolkit controls through their shared Id, tests points against
 * the dialog, and frees the records. ControlAtPoint yields a toolkit control, which the pointer
 * form of FindControl can turn back into its script record. Teardown runs from the dialog down to
 * each control's rows and skin entries.
 */
#include "space/SpaceDialog.h"

#include "space/SkinMapEntry.h"
#include "space/SpaceCtrl.h"
#include "events/CtrlDataRow.h"
#include "ui/CUIElement.h"
#include "ui/UIDefs.h"

#include <climits>
#include <cstdint>

// If two controls share an Id, the first in the list is returned.
SpaceCtrl *SpaceDialog::FindControl(int id) const {
    for (INT_PTR i = 0; i < Controls.GetSize(); ++i) {
        auto *control = static_cast<SpaceCtrl *>(Controls.GetAt(i));
        if (control->Id == id)
            return control;
    }
    return nullptr;
}

// The match is exact, so the style must be lower-cased beforehand: "Button" gives -1.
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
    // Without this test, null would match the first record whose Id look-up in the toolkit dialog
    // gives null.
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
    // A dialog may lie anywhere in the int range: the offset is taken in 64 bits, and a point
    // whose offset leaves the range is under no control.
    const int64_t x = int64_t{point.x} - Dialog.m_x;
    // With the dialog at y 100 and a caption of 20, a point at y 130 becomes 10; one on the
    // caption bar becomes negative.
    const int64_t y = int64_t{point.y} - Dialog.m_y - (Dialog.m_bCaption ? Dialog.m_nCaptionHeight : 0);
    if (x < INT_MIN || x > INT_MAX || y < INT_MIN || y > INT_MAX)
        return nullptr;
    return Dialog.GetControlAtPoint(POINT{static_cast<LONG>(x), static_cast<LONG>(y)});
}

// Right and bottom edges are excluded: x 10 with width 100 covers 10 to 109. The sums are 64-bit
// because position plus size may overflow an int. Visibility is not tested.
bool SpaceDialog::ContainsPoint(POINT point) const {
    return point.x >= Dialog.m_x && int64_t{point.x} < int64_t{Dialog.m_x} + Dialog.m_width &&
           point.y >= Dialog.m_y && int64_t{point.y} < int64_t{Dialog.m_y} + Dialog.m_height;
}

void DestroySpaceCtrl(SpaceCtrl *control) {
    if (!control)
        return;
    // The array holds untyped pointers, so RemoveAll would drop the rows without freeing them;
    // each is deleted first through its real type.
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
    dialog->Dialog.RemoveAllControls();
    dialog->Dialog.SetCallback(nullptr, nullptr);
    for (INT_PTR i = 0; i < dialog->Controls.GetSize(); ++i) {
        auto *control = static_cast<SpaceCtrl *>(dialog->Controls.GetAt(i));
        DestroySpaceCtrl(control);
        // DestroySpaceCtrl only empties the record, so the record itself is freed here.
        delete control;
    }
    dialog->Controls.RemoveAll();
}
