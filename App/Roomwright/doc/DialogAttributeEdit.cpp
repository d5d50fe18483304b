/*
 * Holds the rules behind editing a dialog's controls and builds the XML message that carries the
 * result. The type number of a control decides its skin elements, fields and colour swatches. Skin
 * edits go through FindSkinEntry, which picks the first entry with a given element Id, and change
 * the CtrlRecord in place. DialogAttributesMessage then writes the dialog's colour, its controls
 * and their skin entries from those records.
 */
#include "DialogAttributeEdit.h"

#include <algorithm>
#include <cwctype>

#include "FormatText.h"
#include "XmlReader.h"
#include "vocab/ItemKinds.h"

namespace rw {

namespace {

const wchar_t *TrueFalse(bool on) {
    return on ? L"true" : L"false";
}

std::wstring Esc(const std::wstring &text) {
    return EscapeXmlText(text);
}

} // namespace

const std::vector<std::wstring> &SkinElementNames(int type) {
    // The index is the control type, 0 to 7, so the order of the lists matters. An element's
    // position depends on the type: "Back" is first for type 5 but third for type 6. Other types
    // get the empty list.
    static const std::vector<std::wstring> lists[8] = {
        {L"Back"},
        {L"Back"},
        {L"Pressed", L"Default", L"MouseOver", L"Focus"},
        {L"Back", L"Button"},
        {L"Back", L"Button"},
        {L"Back", L"SelectSel", L"ScrollBack", L"UpScrollBar", L"DownScrollBar", L"ScrollBar", L"SelItem"},
        {L"SelectBack", L"Button", L"Back", L"SelectSel", L"ScrollBack", L"UpScrollBar", L"DownScrollBar",
         L"ScrollBar", L"SelItem"},
        {L"Back", L"Button"},
    };
    static const std::vector<std::wstring> none;
    return type >= 0 && type < 8 ? lists[type] : none;
}

CtrlFieldUse FieldsForType(int type) {
    CtrlFieldUse use;
    use.ListOptions = type == 5;
    use.MultiLine = type == 1;
    use.Checked = type == 3 || type == 4;
    use.Range = type == 7;
    use.Layout = type != 7;
    return use;
}

bool SwatchActive(int swatch, int type) {
    switch (swatch) {
    case kSwatchDialog:
        return true;
    case kSwatchText:
        return type != 7;
    case kSwatchCaret:
        return type == 1;
    case kSwatchSelectedText:
    case kSwatchSelectedBack:
        return type == 5 || type == 6;
    default:
        return false;
    }
}

// The pointer belongs to the control's skin map and is valid only until that entry is removed or
// the map is replaced.
SkinMapEntry *FindSkinEntry(const CtrlRecord &ctrl, int element) {
    if (!ctrl.Attr.SkinMap)
        return nullptr;
    for (const auto &entry : *ctrl.Attr.SkinMap)
        if (entry->Id == element)
            return entry.get();
    return nullptr;
}

SkinEntryView ShowSkinEntry(const CtrlRecord &ctrl, int element) {
    SkinEntryView view;
    const SkinMapEntry *entry = FindSkinEntry(ctrl, element);
    // An entry that is switched off is shown like a missing one, although its rectangle is still
    // stored.
    if (entry && entry->UseFlag) {
        view.Used = true;
        view.Top = entry->Top;
        view.Bottom = entry->Bottom;
        view.Left = entry->Left;
        view.Right = entry->Right;
    }
    return view;
}

void UseSelectSkin(CtrlRecord &ctrl, int element, bool on) {
    if (!ctrl.Attr.SkinMap)
        ctrl.Attr.SkinMap = std::make_unique<std::vector<std::unique_ptr<SkinMapEntry>>>();
    // Switching off keeps the entry and its rectangle, so switching on again brings the old
    // rectangle back. Only an element without an entry gets a new one, with a rectangle of zeros.
    if (!on) {
        for (const auto &entry : *ctrl.Attr.SkinMap)
            if (entry->Id == element)
                entry->UseFlag = false;
        return;
    }
    if (SkinMapEntry *entry = FindSkinEntry(ctrl, element)) {
        entry->UseFlag = true;
        return;
    }
    auto *entry = new SkinMapEntry;
    entry->Id = element;
    entry->UseFlag = true;
    ctrl.Attr.SkinMap->emplace_back(entry);
}

// The order is top, bottom, left, right, and since all are ints the compiler will not notice a
// swap. An entry that is switched off is changed too, but no entry is created: UseSelectSkin must
// have added it before.
bool SetSkinRect(CtrlRecord &ctrl, int element, int top, int bottom, int left, int right) {
    SkinMapEntry *entry = FindSkinEntry(ctrl, element);
    if (!entry)
        return false;
    entry->Top = top;
    entry->Bottom = bottom;
    entry->Left = left;
    entry->Right = right;
    return true;
}

int ClampAlpha(int value) {
    return std::clamp(value, 0, 255);
}

std::wstring SkinTexturePath(const std::wstring &style, const std::wstring &chosen) {
    // Only the exact text "NONE" clears the texture. With style "Sample" and file "ok.png" the
    // result is "Resource\Sample\CtrlSkin\ok.png".
    if (chosen == L"NONE")
        return std::wstring();
    return FormatText(L"Resource\\%s\\CtrlSkin\\%s", Sz(style), Sz(chosen));
}

const char *PreviewImageFormat(const std::wstring &path) {
    std::wstring ext;
    GetFileExt(path, ext);
    // Lower case lets ".JPG" match as well. An extension outside the list gives null, which
    // callers must expect.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return std::towlower(c); });
    if (ext == L".png")
        return "PNG";
    if (ext == L".jpg" || ext == L".jpeg" || ext == L".jpe")
        return "JPEG";
    if (ext == L".bmp")
        return "BMP";
    return nullptr;
}

int CtrlIndexById(const ItemRecord &dialog, int id) {
    for (int i = 0; i < std::ssize(dialog.Ctrls); ++i)
        if (dialog.Ctrls[i]->Id == id)
            return i;
    return -1;
}

// An empty selection keeps the current font even when the choice came from the list.
std::wstring ChosenFontName(const std::wstring &current, bool listChoice, const std::wstring &selected) {
    return listChoice && !selected.empty() ? selected : current;
}

std::wstring DialogAttributesMessage(const ItemRecord &dialog) {
    if (dialog.Category != sc::vocab::ItemKind::Dialog)
        return std::wstring();
    // Red is the lowest byte: 0x00FF8040 gives ColorR 64, ColorG 128 and ColorB 255. The control
    // colours below are written whole instead, so 0x00FF00 becomes 65280.
    const uint32_t color = dialog.Color;
    std::wstring xml = FormatText(L"<SpaceInfo>\r\n<Resource>\r\n<%s Id='%d' ColorR='%d' ColorG='%d' "
                                  L"ColorB='%d' Alpha='%d'>",
                                  L"Dialog", dialog.Id, static_cast<int>(color & 0xFF),
                                  static_cast<int>((color >> 8) & 0xFF),
                                  static_cast<int>((color >> 16) & 0xFF), dialog.Alpha);
    for (const auto &c : dialog.Ctrls) {
        const CtrlAttr &a = c->Attr;
        // The arguments must stay in the order of the format's placeholders, so a new attribute
        // needs both at the same position. Alias, texture and font name are free text and go
        // through Esc; the other values are numbers or fixed words.
        xml +=
            FormatText(L"<%s Id='%d' Alias='%s'><%s Texture='%s' Enable='%s' Checked='%s' Min='%d' Max='%d' "
                       L"Border='%d' ScrollBarWidth='%d' TextColor='%d' CaretColor='%d' "
                       L"SelectedTextColor='%d' SelectedBackColor='%d' Space='%d' FontName='%s' "
                       L"FontSize='%d' Bold='%s' MultiLine='%s' MultiSelect='%s' VScroll='%s' "
                       L"AutoVScroll='%s' Align='%d' LeftScroll='%s'>",
                       L"Ctrl", c->Id, Sz(Esc(c->Alias)), L"Attr", Sz(Esc(a.Texture)), TrueFalse(a.Enable),
                       TrueFalse(a.Checked), a.Min, a.Max, a.Border, a.ScrollBarWidth, a.TextColor,
                       a.CaretColor, a.SelectedTextColor, a.SelectedBackColor, a.Space, Sz(Esc(a.FontName)),
                       a.FontSize, TrueFalse(a.Bold), TrueFalse(a.MultiLine), TrueFalse(a.MultiSelect),
                       TrueFalse(a.VScroll), TrueFalse(a.AutoVScroll), a.Align, TrueFalse(a.LeftScroll));
        // Entries that are switched off are written too, with UseFlag 'false', so their rectangles
        // are part of the message.
        if (a.SkinMap)
            for (const auto &s : *a.SkinMap)
                xml += FormatText(L"<%s Id='%d' UseFlag='%s' Top='%d' Left='%d' Bottom='%d' Right='%d'></%s>",
                                  L"SkinMap", s->Id, TrueFalse(s->UseFlag), s->Top, s->Left, s->Bottom,
                                  s->Right, L"SkinMap");
        xml += FormatText(L"</%s></%s>", L"Attr", L"Ctrl");
    }
    xml += FormatText(L"</%s>", L"Dialog") + L"\r\n</Resource>\r\n</SpaceInfo>";
    return xml;
}

} // namespace rw
