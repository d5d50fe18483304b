/*
 * Repeats the object item's defaults; adds no state or cleanup.
 */
#include "space/CSS_CharacterItem.h"

CSS_CharacterItem::CSS_CharacterItem() {
    SetDefaults();
}

CSS_CharacterItem::~CSS_CharacterItem() = default;
