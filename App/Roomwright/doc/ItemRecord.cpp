#include "ItemRecord.h"

ItemRecord &ItemRecord::operator=(const ItemRecord &other) {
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
    Ctrls.RemoveAll();
    for (const CtrlRecord *ctrl : other.Ctrls)
        Ctrls.Add(new CtrlRecord(*ctrl));
    return *this;
}
