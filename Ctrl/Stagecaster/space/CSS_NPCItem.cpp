/*
 * Starts from the object item's defaults; teardown is the base's.
 */
#include "space/CSS_NPCItem.h"

CSS_NPCItem::CSS_NPCItem() {
    SetDefaults();
}

CSS_NPCItem::~CSS_NPCItem() = default;
