#include "CtrlRecord.h"

CtrlAttr &CtrlAttr::operator=(const CtrlAttr &other) {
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
    if (!SkinMap)
        SkinMap = std::make_unique<OwnedList<SkinMapEntry>>();
    SkinMap->RemoveAll();
    if (other.SkinMap)
        for (const SkinMapEntry *entry : *other.SkinMap)
            SkinMap->Add(new SkinMapEntry(*entry));
    return *this;
}
