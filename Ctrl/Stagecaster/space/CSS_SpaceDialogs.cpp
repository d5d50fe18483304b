// In-scene dialogs and their controls from the script: the Dialog and Ctrl readers that make or
// update the toolkit's dialogs and controls, the full-screen scaling, and emptying the dialogs.
#include "space/CSS_Space.h"
#include "base/format.h"
#include "d3dx/d3dx9.h"
#include "win/window.h"
#include "space/FrameworkControl.h"
#include "space/ScriptValues.h"
#include "space/SkinMapEntry.h"
#include "space/SpaceCtrl.h"
#include "space/SpaceDialog.h"
#include "events/CtrlDataRow.h"
#include "render/AssetLoading.h"
#include "ui/CUIButton.h"
#include "ui/CUICheckBox.h"
#include "ui/CUIComboBox.h"
#include "ui/CUIIMEEditBox.h"
#include "ui/CUIListBox.h"
#include "ui/CUIRadioButton.h"
#include "ui/CUISlider.h"
#include "ui/CUIStatic.h"

#include <algorithm>
#include <climits>

using namespace script;

namespace {

// Control Ids are also the dialog's font and texture slot indices: a negative one is no slot, and
// one beyond this would make the slot tables huge.
constexpr int kMaxCtrlId = 0xFFFF;

// A script colour (0x00BBGGRR) as the opaque toolkit colour.
D3DCOLOR OpaqueColor(int32_t colorRef) {
    // The cast to unsigned keeps the shifts free of sign bits, and the top byte of the script
    // value is dropped. 0x00FF8000 has red 0x00, green 0x80 and blue 0xFF, so it becomes
    // 0xFF0080FF.
    const auto c = static_cast<uint32_t>(colorRef);
    return D3DCOLOR_ARGB(255, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The font colour states of an element: the colour where the control shows text, the toolkit's
// grey when disabled, nothing when hidden; the current colour starts from nothing.
void SetTextColors(CUIElement *element, int32_t colorRef) {
    // Callers pass the result of GetElement straight in, so a control without that element is
    // skipped here instead of being tested at every call.
    if (!element)
        return;
    const D3DCOLOR color = OpaqueColor(colorRef);
    CUIBlendColor &font = element->FontColor;
    for (UINT state : {UI_STATE_NORMAL, UI_STATE_FOCUS, UI_STATE_MOUSEOVER, UI_STATE_PRESSED})
        font.States[state] = color;
    font.States[UI_STATE_DISABLED] = 0xC8808080;
    font.States[UI_STATE_HIDDEN] = 0;
    font.Current = D3DXCOLOR(0.0f, 0.0f, 0.0f, 0.0f);
}

// The texture colour states of an element from a script colour, in the same scheme.
void SetTextureColors(CUIElement *element, int32_t colorRef) {
    if (!element)
        return;
    const D3DCOLOR color = OpaqueColor(colorRef);
    // Only the state colours are written. Current stays as it was, unlike in SetTextColors, so a
    // caller that needs another starting tint must set it itself.
    CUIBlendColor &texture = element->TextureColor;
    for (UINT state : {UI_STATE_NORMAL, UI_STATE_FOCUS, UI_STATE_MOUSEOVER, UI_STATE_PRESSED})
        texture.States[state] = color;
    texture.States[UI_STATE_DISABLED] = 0xC8808080;
    texture.States[UI_STATE_HIDDEN] = 0;
}

// The font slot is the control's Id, the same slot that ReadCtrl and ScaleDialogs fill through
// SetFont, so a font set there reaches the element with no further call.
void SetFontAndFormat(CUIElement *element, int fontSlot, DWORD format) {
    if (!element)
        return;
    element->iFont = fontSlot;
    element->dwTextFormat = format;
}

// Align: 0 left, 1 right, 2 centred, on every element of the control.
void ApplyAlign(CUIControl *control, int32_t align) {
    // Any value other than 1 or 2 counts as left. The format word is replaced whole, not merged,
    // so the last writer decides, and this must run after the calls that set a format per element.
    const DWORD format = align == 1 ? DT_RIGHT : align == 2 ? DT_CENTER : DT_LEFT;
    for (CUIElement *element : control->m_Elements)
        if (element)
            element->dwTextFormat = format;
}

// The rectangle, visibility and enabled state of the record.
void ApplyPlacement(CUIControl *control, const SpaceCtrl &record) {
    // These are the design values from the script. ReadDialog ends with ScaleDialogs, which puts
    // the scaled location and size in their place.
    control->SetLocation(record.XPosition, record.YPosition);
    control->SetSize(record.XSize, record.YSize);
    control->SetVisible(record.Show);
    control->SetEnabled(record.Attr.Enable);
}

// Shared by ReadCtrl and ScaleDialogs, so that rescaling a font does not change its weight.
LONG FontWeight(const CtrlAttr &attr) {
    return attr.Bold ? FW_BOLD : FW_NORMAL;
}

// The element that a skin entry re-skins, with its owner (whose SetElement puts it back) and its
// index there; null when the control has no such element.
CUIElement *SkinElement(CUIControl *control, const std::wstring &style, int id, CUIControl *&owner,
                        UINT &index) {
    // The default is the control itself with the Id as index; the branches below redirect only the
    // Ids that mean something else. The Id must not be negative, which ApplySkinMap checks before
    // the call.
    owner = control;
    index = static_cast<UINT>(id);
    // The type is tested as well as the style because the cast is unchecked: a later read can
    // change the record's style while the toolkit control stays the one first created.
    if (style == L"listbox" && control->GetType() == UI_CONTROL_LISTBOX) {
        auto *list = static_cast<CUIListBox *>(control);
        // Script Ids 2 to 5 are elements 0 to 3 of the scroll bar, so Id 3 gives scroll bar
        // element 1. The list's own element 2 is therefore reached through Id 6.
        if (id >= 2 && id <= 5) {
            owner = &list->m_ScrollBar;
            index = static_cast<UINT>(id - 2);
        } else if (id == 6) {
            index = 2;
        }
    } else if (style == L"combobox" && control->GetType() == UI_CONTROL_COMBOBOX) {
        auto *combo = static_cast<CUIComboBox *>(control);
        // The same scheme, shifted by the combo box's four own elements 0 to 3: Id 5 gives scroll
        // bar element 1, and Id 8 gives the combo box's element 4.
        if (id >= 4 && id <= 7) {
            owner = &combo->m_ScrollBar;
            index = static_cast<UINT>(id - 4);
        } else if (id == 8) {
            index = 4;
        }
    }
    return owner->GetElement(index);
}

// Applies or takes back each skin entry of the record. It runs after the texture is loaded into
// the control's slot and before ApplyProperties, which writes fonts and colours again over a
// restored element.
void ApplySkinMap(CUIControl *control, const SpaceCtrl &record) {
    for (INT_PTR i = 0; i < record.Attr.SkinMap.GetSize(); ++i) {
        auto *entry = static_cast<SkinMapEntry *>(record.Attr.SkinMap.GetAt(i));
        // ReadCtrlAttr stores negative Ids other than -1, and as an unsigned index they would
        // become huge.
        if (entry->Id < 0)
            continue;
        CUIControl *owner = nullptr;
        UINT index = 0;
        CUIElement *element = SkinElement(control, record.Style, entry->Id, owner, index);
        if (!element)
            continue;
        // The element is copied just before its first change. On a re-read Saved is already set,
        // so the copy is not replaced by an element that is already skinned.
        if (entry->UseFlag) {
            if (!entry->Saved)
                entry->Saved = new CUIElement(*element);
            const RECT rect{entry->Left, entry->Top, entry->Right, entry->Bottom};
            // The record's Id is the texture slot that ReadCtrl fills with the skin file, and
            // opaque white leaves the image untinted.
            element->SetTexture(record.Id, &rect, 0xFFFFFFFF);
        } else if (entry->Saved) {
            // Saved is kept after the restore, so switching the entry on again still has the first
            // copy to go back to.
            owner->SetElement(index, entry->Saved);
        }
    }
}

// The first strings of the data rows from row `from` on that are not empty.
template <class F> void ForEachRowText(const SpaceCtrl &record, F use, INT_PTR from = 0) {
    // A negative start is held at 0. The start counts data rows, including empty ones, although
    // empty rows are not passed on.
    for (INT_PTR i = std::max<INT_PTR>(from, 0); i < record.Data.GetSize(); ++i) {
        const auto *row = static_cast<const CtrlDataRow *>(record.Data.GetAt(i));
        if (!row->Text.empty())
            use(row->Text);
    }
}

// Style by style, the record's properties on its toolkit control.
void ApplyProperties(CUIDialog &dialog, SpaceCtrl &record) {
    // Each branch looks the control up by Id and type. If a re-read changed the style, no control
    // of the new type is found and the branch leaves without touching the old one.
    const std::wstring &style = record.Style;
    const CtrlAttr &attr = record.Attr;
    const int id = record.Id;
    if (style == L"button") {
        auto *button = static_cast<CUIButton *>(dialog.GetControl(id, UI_CONTROL_BUTTON));
        if (!button)
            return;
        button->SetTextColor(OpaqueColor(attr.TextColor));
        // Both button elements draw the caption, so they need the same font slot and colours or
        // the text would change with the button's state.
        for (UINT e : {0u, 1u}) {
            SetFontAndFormat(button->GetElement(e), id, DT_CENTER | DT_VCENTER);
            SetTextColors(button->GetElement(e), attr.TextColor);
        }
        ApplyPlacement(button, record);
        button->SetText(record.Alias.c_str());
        ApplyAlign(button, attr.Align);
    } else if (style == L"checkbox" || style == L"radiobutton") {
        const bool radio = style == L"radiobutton";
        // One pointer type serves both styles because the radio button derives from the check box;
        // the lookup still asks for the exact type.
        auto *box = static_cast<CUICheckBox *>(
            dialog.GetControl(id, radio ? UI_CONTROL_RADIOBUTTON : UI_CONTROL_CHECKBOX));
        if (!box)
            return;
        SetFontAndFormat(box->GetElement(0), id, 0);
        SetTextColors(box->GetElement(0), attr.TextColor);
        ApplyPlacement(box, record);
        box->SetText(record.Alias.c_str());
        // The false marks the change as not made by the user. The dialog has non-user events
        // enabled, so the callback can still hear of it.
        box->SetCheckedInternal(attr.Checked, false);
        // The radio button's own form also clears the others of its group. CreateToolkitControl
        // puts every radio button in group 1, so checking one unchecks the rest of that dialog.
        if (radio)
            static_cast<CUIRadioButton *>(box)->SetCheckedInternal(attr.Checked, true, false);
        ApplyAlign(box, attr.Align);
    } else if (style == L"static") {
        auto *text = static_cast<CUIStatic *>(dialog.GetControl(id, UI_CONTROL_STATIC));
        if (!text)
            return;
        SetFontAndFormat(text->GetElement(0), id, 0);
        SetTextColors(text->GetElement(0), attr.TextColor);
        ApplyPlacement(text, record);
        text->SetText(record.Alias.c_str());
        // SetTextureColors is not called for a static, so its current texture tint is set
        // directly, to opaque white.
        if (CUIElement *element = text->GetElement(0))
            element->TextureColor.Current = D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f);
        ApplyAlign(text, attr.Align);
    } else if (style == L"slider") {
        auto *slider = static_cast<CUISlider *>(dialog.GetControl(id, UI_CONTROL_SLIDER));
        if (!slider)
            return;
        // A slider shows no text, so it gets no font, colour or alignment here.
        ApplyPlacement(slider, record);
        slider->SetRange(attr.Min, attr.Max);
    } else if (style == L"combobox") {
        auto *combo = static_cast<CUIComboBox *>(dialog.GetControl(id, UI_CONTROL_COMBOBOX));
        if (!combo)
            return;
        combo->SetTextColor(OpaqueColor(attr.TextColor));
        // Only element 0 is given the control's own font slot; elements 1 to 3 get a format and
        // colours but keep the slot they have.
        SetFontAndFormat(combo->GetElement(0), id, DT_CENTER | DT_VCENTER);
        SetTextColors(combo->GetElement(0), attr.SelectedTextColor);
        if (CUIElement *element = combo->GetElement(1)) {
            element->dwTextFormat = DT_CENTER | DT_VCENTER;
            SetTextColors(element, attr.TextColor);
        }
        if (CUIElement *element = combo->GetElement(2)) {
            element->dwTextFormat = 0;
            SetTextColors(element, attr.TextColor);
        }
        // Element 3 draws the selected row of the dropped list, which is why it alone takes the
        // selected background colour.
        if (CUIElement *element = combo->GetElement(3)) {
            element->dwTextFormat = 0;
            SetTextColors(element, attr.SelectedTextColor);
            SetTextureColors(element, attr.SelectedBackColor);
        }
        ApplyPlacement(combo, record);
        combo->SetScrollBarWidth(attr.ScrollBarWidth);
        ApplyAlign(combo, attr.Align);
        // Row n is entry n: only the rows without an entry yet add one, so a re-read adds none twice.
        ForEachRowText(
            record, [&](const std::wstring &text) { combo->AddItem(text.c_str(), nullptr); },
            combo->GetNumItems());
    } else if (style == L"editbox") {
        // The edit box style is created with AddIMEEditBox, so it must be looked up as that type;
        // a plain edit box type would not match.
        auto *edit = static_cast<CUIIMEEditBox *>(dialog.GetControl(id, UI_CONTROL_IMEEDITBOX));
        if (!edit)
            return;
        edit->SetTextColor(OpaqueColor(attr.TextColor));
        SetFontAndFormat(edit->GetElement(0), id, 0);
        SetTextColors(edit->GetElement(0), attr.TextColor);
        edit->m_bMultiLine = attr.MultiLine;
        edit->m_CaretColor = OpaqueColor(attr.CaretColor);
        edit->m_nSpacing = attr.Space;
        std::wstring text;
        // The rows are joined without a separator: "ab" and "cd" give "abcd". With no text in any
        // row, the box keeps its content.
        ForEachRowText(record, [&](const std::wstring &row) { text += row; });
        // A text the edit buffer cannot hold is not cut: the box keeps what it has.
        if (!text.empty() && edit->m_Buffer.SetText(text.c_str()))
            edit->PlaceCaret(edit->m_Buffer.GetTextSize());
        ApplyPlacement(edit, record);
        // The border is written straight to the field, so the rectangles that depend on it must be
        // recomputed by UpdateRects, after both the placement and the border are set.
        edit->m_nBorder = attr.Border;
        edit->UpdateRects();
        ApplyAlign(edit, attr.Align);
    } else if (style == L"listbox") {
        auto *list = static_cast<CUIListBox *>(dialog.GetControl(id, UI_CONTROL_LISTBOX));
        if (!list)
            return;
        SetFontAndFormat(list->GetElement(0), id, 0);
        SetTextColors(list->GetElement(0), attr.TextColor);
        // Element 1 draws the selected entries, so it takes the selected text and background
        // colours while element 0 keeps the normal text colour.
        if (CUIElement *element = list->GetElement(1)) {
            element->dwTextFormat = 0;
            SetTextColors(element, attr.SelectedTextColor);
            SetTextureColors(element, attr.SelectedBackColor);
        }
        list->m_bSBShow = attr.VScroll;
        list->m_bSBAuto = attr.AutoVScroll;
        list->m_bSBLeft = attr.LeftScroll;
        const DWORD multi = UI_LISTBOX_MULTISELECTION;
        // Only the multi-selection bit is set or cleared; the other style bits of the list stay.
        list->SetStyle(attr.MultiSelect ? list->GetStyle() | multi : list->GetStyle() & ~multi);
        ApplyPlacement(list, record);
        // Space is the inner margin of a list here, whereas for an edit box the same attribute is
        // the spacing.
        list->SetBorder(attr.Border, attr.Space);
        list->SetScrollBarWidth(attr.ScrollBarWidth);
        ApplyAlign(list, attr.Align);
        // The list's entry count is the first row to read: with three entries and five rows, rows
        // 3 and 4 are considered. Entries already there keep their text.
        ForEachRowText(
            record, [&](const std::wstring &text) { list->AddItem(text.c_str(), nullptr); }, list->GetSize());
    }
}

// The toolkit control of a new record, by its style.
void CreateToolkitControl(CUIDialog &dialog, const SpaceCtrl &record) {
    // Compared in lower case, which ReadCtrlAttr guarantees. An unknown style creates no control:
    // the record stays in the dialog, and later lookups by its Id find nothing, so callers must
    // allow for null.
    const std::wstring &style = record.Style;
    const int id = record.Id, x = record.XPosition, y = record.YPosition, w = record.XSize, h = record.YSize;
    const WCHAR *text = record.Alias.c_str();
    if (style == L"button")
        dialog.AddButton(id, text, x, y, w, h, false);
    else if (style == L"checkbox")
        dialog.AddCheckBox(id, text, x, y, w, h, true, 0x46);
    else if (style == L"static")
        dialog.AddStatic(id, text, x, y, w, h);
    else if (style == L"slider")
        dialog.AddSlider(id, x, y, w, h);
    else if (style == L"radiobutton")
        dialog.AddRadioButton(id, 1, text, x, y, w, h);
    else if (style == L"combobox")
        dialog.AddComboBox(id, x, y, w, h);
    else if (style == L"editbox")
        dialog.AddIMEEditBox(id, x, y, w, h);
    else if (style == L"listbox")
        dialog.AddListBox(id, x, y, w, h);
}

// Points the renderer at one dialog or control. An id of -1 means the dialog itself is selected
// and none of its controls.
void SelectInRenderer(CSS_Space &space, const wchar_t *kind, int dialogId, int id) {
    space.Render.SelectedKind = kind;
    space.Render.SelectedDialogId = dialogId;
    space.Render.SelectedId = id;
}

} // namespace

// Returns the first dialog with that Id, or null. The list still owns it, so the pointer is dead
// once DeleteDialog has removed that dialog.
SpaceDialog *CSS_Space::FindDialog(int id) const {
    for (INT_PTR i = 0; i < Dialogs.GetSize(); ++i) {
        auto *dialog = static_cast<SpaceDialog *>(Dialogs.GetAt(i));
        if (dialog->Id == id)
            return dialog;
    }
    return nullptr;
}

void CSS_Space::ReadDialog(XmlReader &reader, CSS_Space *space) {
    const int id = IntOrZero(reader, L"Id");
    if (id == 0 || !space)
        return;
    // The position is kept, not just the pointer, because ReadCtrl takes its dialog by index. The
    // first match wins, as in FindDialog.
    int index = -1;
    for (INT_PTR i = 0; i < space->Dialogs.GetSize(); ++i)
        if (static_cast<SpaceDialog *>(space->Dialogs.GetAt(i))->Id == id) {
            index = static_cast<int>(i);
            break;
        }
    if (index < 0) {
        auto *dialog = new SpaceDialog;
        dialog->Id = id;
        CUIDialog &ui = dialog->Dialog;
        // Init must come first: it gives the dialog the resource manager that the calls for the
        // default texture, elements and fonts work through.
        ui.Init(&space->DialogResourceManager);
        space->DialogResourceManager.RegisterDialog(&ui);
        ui.SetDefaultTexture();
        ui.InitDefaultElements();
        // The space is handed over as the callback's context, so it must outlive the dialog.
        // Non-user events are enabled so that changes made by code also reach the callback.
        ui.SetCallback(GuiEventCallback, space);
        ui.EnableNonUserEvents(true);
        ui.EnableKeyboardInput(true);
        index = static_cast<int>(space->Dialogs.Add(dialog));
        SelectInRenderer(*space, L"Dialog", id, -1);
    }
    auto *dialog = static_cast<SpaceDialog *>(space->Dialogs.GetAt(index));
    ReadInt(reader, L"Id", dialog->Id);
    ReadString(reader, L"Alias", dialog->Alias);
    ReadString(reader, L"Caption", dialog->Caption);
    ReadInt(reader, L"ColorR", dialog->ColorR);
    ReadInt(reader, L"ColorG", dialog->ColorG);
    ReadInt(reader, L"ColorB", dialog->ColorB);
    ReadInt(reader, L"Alpha", dialog->Alpha);
    // Show is compared exactly, here and below: only "true" shows the dialog.
    const std::wstring show = reader.GetAttribute(L"Show");
    // Without the attribute the flag keeps its value. Any other spelling, such as "True" or "1",
    // hides the dialog.
    if (!show.empty())
        dialog->Show = show == L"true" ? 1 : 0;
    ReadInt(reader, L"XPosition", dialog->XPosition);
    ReadInt(reader, L"YPosition", dialog->YPosition);
    ReadInt(reader, L"XSize", dialog->XSize);
    ReadInt(reader, L"YSize", dialog->YSize);
    // Done before the children, because ReadCtrl moves the selection to each control it accepts.
    // Afterwards the last such control is selected, or the dialog if there was none.
    SelectInRenderer(*space, L"Dialog", dialog->Id, -1);

    ForEachChild(reader, [&] {
        ReadCtrl(space, reader, index);
        return true;
    });

    CUIDialog &ui = dialog->Dialog;
    ui.SetLocation(dialog->XPosition, dialog->YPosition);
    ui.SetSize(dialog->XSize, dialog->YSize);
    // An empty caption changes nothing here, so a caption bar enabled by an earlier read stays.
    if (!dialog->Caption.empty()) {
        ui.EnableCaption(true);
        ui.SetCaptionText(dialog->Caption.c_str());
    }
    // Each channel is cut to its low byte rather than clamped: 300 becomes 44 and -1 becomes 255.
    ui.SetBackgroundColors(D3DCOLOR_ARGB(dialog->Alpha & 0xFF, dialog->ColorR & 0xFF, dialog->ColorG & 0xFF,
                                         dialog->ColorB & 0xFF));
    if (!show.empty())
        ui.SetVisible(dialog->Show != 0);
    // Must be last: the dialog, its controls and their fonts were just set in unscaled design
    // units, and this replaces them with the scaled ones, for every dialog of the space.
    ScaleDialogs(space);
}

// Reads one control into the dialog at that index, creating it if its Id is new there. Returns 1
// when it was read and 0 when it was refused, in which case nothing has been changed.
int CSS_Space::ReadCtrl(CSS_Space *space, XmlReader &reader, int dialogIndex) {
    if (!space || dialogIndex < 0 || dialogIndex >= space->Dialogs.GetSize() || !reader.HasAttribute(L"Id"))
        return 0;
    const int id = IntOrZero(reader, L"Id");
    // 0 is no control; a negative Id, or one beyond the slot range, would index the dialog's
    // font and texture slots.
    if (id <= 0 || id > kMaxCtrlId)
        return 0;
    auto *dialog = static_cast<SpaceDialog *>(space->Dialogs.GetAt(dialogIndex));
    CUIDialog &ui = dialog->Dialog;
    SpaceCtrl *record = dialog->FindControl(id);
    if (record) {
        ReadCtrlAttr(reader, record);
    } else {
        record = new SpaceCtrl;
        record->Id = id;
        // From here the dialog's list owns the record; DeleteCtrl takes it out of the list before
        // deleting it.
        dialog->Controls.Add(record);
        // The attributes must be read before the toolkit control is created, since creation needs
        // the style, caption and rectangle from the record.
        ReadCtrlAttr(reader, record);
        SelectInRenderer(*space, L"Ctrl", dialog->Id, id);
        CreateToolkitControl(ui, *record);
    }
    SelectInRenderer(*space, L"Ctrl", dialog->Id, id);
    const CtrlAttr &attr = record->Attr;
    // Set at the unscaled size on every read, into the slot numbered by the control's Id;
    // ScaleDialogs sets it again at the scaled size.
    ui.SetFont(id, attr.FontName.c_str(), attr.FontSize, FontWeight(attr));
    // The texture lies in the style folder; a name that leaves it is not loaded.
    if (!attr.Texture.empty() && AcceptFile(L"texture", attr.Texture, space->IsStyleFile(attr.Texture), false)) {
        ui.SetTexture(id, attr.Texture.c_str());
        // Asked right after SetTexture, so that a skin file which failed to load is reported
        // during the read that named it.
        space->ReportMissingSkinTextures();
    }
    // A record of unknown style has no control. The skin goes before ApplyProperties because
    // restoring a saved element also brings back its old font and colours, which then have to be
    // written anew.
    if (CUIControl *control = ui.GetControl(id))
        ApplySkinMap(control, *record);
    ApplyProperties(ui, *record);
    return 1;
}

void CSS_Space::ReadCtrlAttr(XmlReader &reader, SpaceCtrl *control) {
    if (!control)
        return;
    // The Id is read into a throwaway variable: the record keeps the one ReadCtrl found or created
    // it by, which is also its control and slot number.
    int unusedId = 0;
    ReadInt(reader, L"Id", unusedId);
    ReadString(reader, L"Alias", control->Alias);
    // Lowered because the style comparisons elsewhere are exact. Changing it on a re-read does not
    // rebuild the toolkit control.
    if (reader.HasAttribute(L"Style"))
        control->Style = Lower(reader.GetAttribute(L"Style"));
    ReadInt(reader, L"XPosition", control->XPosition);
    ReadInt(reader, L"YPosition", control->YPosition);
    ReadInt(reader, L"XSize", control->XSize);
    ReadInt(reader, L"YSize", control->YSize);
    ReadFlag(reader, L"Show", control->Show);

    CtrlAttr &attr = control->Attr;
    // Only the first child element carries the attributes; any further one is ignored.
    bool first = true;
    ForEachChild(reader, [&] {
        if (!first)
            return false;
        first = false;
        ReadString(reader, L"Texture", attr.Texture);
        ReadFlag(reader, L"Enable", attr.Enable);
        ReadFlag(reader, L"Checked", attr.Checked);
        ReadInt(reader, L"Min", attr.Min);
        ReadInt(reader, L"Max", attr.Max);
        ReadInt(reader, L"Border", attr.Border);
        ReadInt(reader, L"ScrollBarWidth", attr.ScrollBarWidth);
        ReadInt(reader, L"TextColor", attr.TextColor);
        ReadInt(reader, L"CaretColor", attr.CaretColor);
        ReadInt(reader, L"SelectedTextColor", attr.SelectedTextColor);
        ReadInt(reader, L"SelectedBackColor", attr.SelectedBackColor);
        ReadInt(reader, L"Space", attr.Space);
        ReadString(reader, L"FontName", attr.FontName);
        ReadInt(reader, L"FontSize", attr.FontSize);
        ReadFlag(reader, L"Bold", attr.Bold);
        ReadFlag(reader, L"MultiSelect", attr.MultiSelect);
        ReadFlag(reader, L"MultiLine", attr.MultiLine);
        ReadFlag(reader, L"VScroll", attr.VScroll);
        ReadFlag(reader, L"AutoVScroll", attr.AutoVScroll);
        ReadFlag(reader, L"LeftScroll", attr.LeftScroll);
        ReadInt(reader, L"Align", attr.Align);
        ForEachChild(reader, [&] {
            if (!reader.HasAttribute(L"Id"))
                return true;
            const int id = IntOrZero(reader, L"Id");
            // -1 stands for no element, so no entry is made for it.
            if (id == -1)
                return true;
            SkinMapEntry *entry = nullptr;
            // There is one entry per Id. A re-read updates the existing entry, which keeps its
            // saved element and so allows the skin to be taken back later.
            for (INT_PTR i = 0; i < attr.SkinMap.GetSize() && !entry; ++i)
                if (static_cast<SkinMapEntry *>(attr.SkinMap.GetAt(i))->Id == id)
                    entry = static_cast<SkinMapEntry *>(attr.SkinMap.GetAt(i));
            if (!entry) {
                entry = new SkinMapEntry;
                entry->Id = id;
                attr.SkinMap.Add(entry);
            }
            const std::wstring use = reader.GetAttribute(L"UseFlag");
            // Without the attribute the entry keeps its flag; otherwise only the exact text "true"
            // switches the skin on.
            if (!use.empty())
                entry->UseFlag = use == L"true";
            ReadInt(reader, L"Top", entry->Top);
            ReadInt(reader, L"Bottom", entry->Bottom);
            ReadInt(reader, L"Left", entry->Left);
            ReadInt(reader, L"Right", entry->Right);
            return true;
        });
        return false;
    });
}

void CSS_Space::ScaleDialogs(CSS_Space *space) {
    if (!space)
        return;
    CSR_CharacterRender &render = space->Render;
    // Factors of 1 leave the design size, and they stay so when embedded, although the scale
    // published to the renderer is then 0.
    float fx = 1.0f, fy = 1.0f;
    if (render.Embedded) {
        render.FullScreenScaleX = 0.0f;
        render.FullScreenScaleY = 0.0f;
    } else {
        // A window without a size has no scale to give: the design size stands.
        if (render.WindowWidth > 0)
            fx = static_cast<float>(space->FullScreenXSize) / render.WindowWidth;
        // With a full-screen size of 1920 by 1080 and a window of 1280 by 720 both factors are
        // 1.5. The axes are independent, so other proportions stretch the dialogs.
        if (render.WindowHeight > 0)
            fy = static_cast<float>(space->FullScreenYSize) / render.WindowHeight;
        render.FullScreenScaleX = fx;
        render.FullScreenScaleY = fy;
    }
    // A scaled value beyond int (a position near the int limits, a huge full-screen size) is
    // held at the limit rather than converted out of range.
    auto scale = [](int value, float factor) {
        // The later conversion cuts towards zero: 101 at 1.5 is 151.5 and becomes 151, and -101
        // becomes -151.
        const float scaled = static_cast<float>(value) * factor;
        // The bound is 2 to the power 31, which a float holds exactly, unlike INT_MAX. The negated
        // comparison also catches a value that is not a number, which then gives 0.
        if (!(scaled < 2147483648.0f))
            return scaled > 0.0f ? INT_MAX : 0;
        // Strictly less, because the lower bound itself still fits an int.
        if (scaled < -2147483648.0f)
            return INT_MIN;
        return static_cast<int>(scaled);
    };
    // Everything is computed from the records' design values, never from the controls' current
    // ones, so repeated calls do not add up their scaling.
    for (INT_PTR d = 0; d < space->Dialogs.GetSize(); ++d) {
        auto *dialog = static_cast<SpaceDialog *>(space->Dialogs.GetAt(d));
        CUIDialog &ui = dialog->Dialog;
        ui.SetLocation(scale(dialog->XPosition, fx), scale(dialog->YPosition, fy));
        ui.SetSize(scale(dialog->XSize, fx), scale(dialog->YSize, fy));
        for (INT_PTR c = 0; c < dialog->Controls.GetSize(); ++c) {
            auto *record = static_cast<SpaceCtrl *>(dialog->Controls.GetAt(c));
            CUIControl *control = ui.GetControl(record->Id);
            // Records whose style created no control are passed over.
            if (!control)
                continue;
            control->SetLocation(scale(record->XPosition, fx), scale(record->YPosition, fy));
            control->SetSize(scale(record->XSize, fx), scale(record->YSize, fy));
            const CtrlAttr &attr = record->Attr;
            // The font size follows the horizontal factor alone: size 20 at 1.5 becomes 30,
            // whatever the vertical factor is.
            ui.SetFont(record->Id, attr.FontName.c_str(), scale(attr.FontSize, fx), FontWeight(attr));
        }
    }
}

void CSS_Space::ReportMissingSkinTextures() {
    // Told to the user as a refused mesh is; the toolkit draws with its built-in skin instead.
    for (const CUIDialogResourceManager::MissingTexture &miss : DialogResourceManager.TakeMissingTextures()) {
        // Invalid data means the file was there but could not be decoded; every other error is
        // reported as a file that is missing or unreadable.
        ReportRefusedFile(L"texture", miss.file,
                          miss.error == D3DXERR_INVALIDDATA ? L"the file is no image that can be read"
                                                            : L"the file cannot be found or read");
    }
}
