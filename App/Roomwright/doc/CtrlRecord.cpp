/*
 * Copies a control's attributes so that each copy owns its skin map entries, which the unique_ptr
 * members would not allow by default.
 */
#include "CtrlRecord.h"

CtrlAttr &CtrlAttr::operator=(const CtrlAttr &other) {
    // Without this check, assigning an object to itself would clear its skin map before the
    // entries were copied.
    if (this == &other)
        return *this;
    Enable = other.Enable;
    Checked = other.Checked;
    MultiLine = other.MultiLine;
    MultiSelect = other.MultiSelect;
    VScroll = other.VScroll;
    AutoVScroll = other.AutoVScroll;
    LeftScroll = other.LeftScroll;
    Align = other.Align;
    Min = other.Min;
    Max = other.Max;
    Border = other.Border;
    ScrollBarWidth = other.ScrollBarWidth;
    TextColor = other.TextColor;
    Space = other.Space;
    CaretColor = other.CaretColor;
    SelectedTextColor = other.SelectedTextColor;
    SelectedBackColor = other.SelectedBackColor;
    FontName = other.FontName;
    Texture = other.Texture;
    FontSize = other.FontSize;
    Bold = other.Bold;
    // The target's map may be null; a null source map leaves an empty one here.
    if (!SkinMap)
        SkinMap = std::make_unique<std::vector<std::unique_ptr<SkinMapEntry>>>();
    SkinMap->clear();
    if (other.SkinMap)
        for (const auto &entry : *other.SkinMap)
            SkinMap->push_back(std::make_unique<SkinMapEntry>(*entry));
    return *this;
}
