// The edits the dialog attribute editor makes on a Dialog item and its controls: the skin
// elements of each control type, which fields a type uses, the skin map entries, the Alpha
// value, the skin image path, and the fragment that sends a whole dialog to the engine.
#pragma once

#include <string>
#include <vector>

#include "ItemRecord.h"

namespace rw {

// The skin element names of control type 0 (static) to 7 (slider); a name's position is the
// element's Id. Empty for any other type.
const std::vector<std::wstring> &SkinElementNames(int type);

// Which groups of attribute fields a control type uses.
struct CtrlFieldUse {
    bool ListOptions = false; // VScroll, AutoVScroll, MultiSelect, LeftScroll: listbox
    bool MultiLine = false;   // editbox
    bool Checked = false;     // radiobutton, checkbox
    bool Range = false;       // Min, Max: slider
    bool Layout = false;      // Border, ScrollBarWidth, Space, Align: every type but slider
};
CtrlFieldUse FieldsForType(int type);

// The colour swatches, in the order a click tests them.
enum Swatch {
    kSwatchDialog,
    kSwatchText,
    kSwatchCaret,
    kSwatchSelectedText,
    kSwatchSelectedBack,
    kSwatchCount
};
// Whether a swatch is active (painted and clickable) for a control type.
bool SwatchActive(int swatch, int type);

// The first skin map entry of the control for the element, or null.
SkinMapEntry *FindSkinEntry(const CtrlRecord &ctrl, int element);

// What the skin box shows for an element: the rectangle of an entry in use, or -1 four times
// (and the edits disabled) when the control has no entry in use for it.
struct SkinEntryView {
    bool Used = false;
    int Top = -1, Bottom = -1, Left = -1, Right = -1;
};
SkinEntryView ShowSkinEntry(const CtrlRecord &ctrl, int element);

// "Use Select Skin": on marks the element's first entry in use, appending one with a zero
// rectangle when there is none; off marks every entry of the element unused (none is removed).
void UseSelectSkin(CtrlRecord &ctrl, int element, bool on);

// Stores a rectangle into the element's first entry; false when the control has none.
bool SetSkinRect(CtrlRecord &ctrl, int element, int top, int bottom, int left, int right);

// The Alpha a typed value stands for: 0 to 255.
int ClampAlpha(int value);

// The Texture of a skin image chosen in the picker for a style; "NONE" chooses no image.
std::wstring SkinTexturePath(const std::wstring &style, const std::wstring &chosen);

// The image format the preview loads a path with, by its extension in any letter case:
// "PNG", "JPEG" or "BMP"; null for an empty path or any other extension.
const char *PreviewImageFormat(const std::wstring &path);

// The position in the dialog's controls of the first control with that Id, -1 when none.
int CtrlIndexById(const ItemRecord &dialog, int id);

// The font name a Set stores: the font list's selected entry when the list showed the
// control's font or the author chose an entry since (`listChoice`); otherwise, or with no entry
// selected, the control's own name, so a font not installed here is never replaced unasked.
std::wstring ChosenFontName(const std::wstring &current, bool listChoice, const std::wstring &selected);

// The fragment that sends a Dialog item (category 4) with all its controls' attributes and
// skin maps; the control's style, place, size and Show are left out, so it patches what the
// engine already has. Empty for any other item.
std::wstring DialogAttributesMessage(const ItemRecord &dialog);

} // namespace rw
