// The Back item: the background map or mesh of the space.
#pragma once

#include "space/CSS_ObjectItem.h"

class CSS_BackItem : public CSS_ObjectItem {
public:
    CSS_BackItem();
    ~CSS_BackItem() override;

    std::wstring MapFile; // the Back element's FileUrl
    std::wstring MapType; // "BSP_VER3" after a map load, "NORMAL_VER1" after a mesh
};
