/*
 * Resets the inherited fields once more after the base constructor.
 */
#include "space/CSS_BackItem.h"

CSS_BackItem::CSS_BackItem() {
    SetDefaults();
}

CSS_BackItem::~CSS_BackItem() = default;
