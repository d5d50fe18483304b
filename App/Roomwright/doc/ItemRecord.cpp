/*
 * Assignment copies field by field because the controls are owned through unique_ptr and have to
 * be duplicated; a field added to ItemRecord must be added here too, or copies lose it.
 */
#include "ItemRecord.h"

ItemRecord &ItemRecord::operator=(const ItemRecord &other) {
    // Without this test, clearing Ctrls would destroy the source's controls before they are
    // copied.
    if (this == &other)
        return *this;
    TreeNode = other.TreeNode;
    Category = other.Category;
    Id = other.Id;
    Alias = other.Alias;
    FileUrl = other.FileUrl;
    Species = other.Species;
    XPosition = other.XPosition;
    YPosition = other.YPosition;
    ZPosition = other.ZPosition;
    XSize = other.XSize;
    YSize = other.YSize;
    ZSize = other.ZSize;
    XRotate = other.XRotate;
    YRotate = other.YRotate;
    ZRotate = other.ZRotate;
    Color = other.Color;
    Alpha = other.Alpha;
    Show = other.Show;
    Ctrls.clear();
    for (const auto &ctrl : other.Ctrls)
        Ctrls.push_back(std::make_unique<CtrlRecord>(*ctrl));
    return *this;
}
