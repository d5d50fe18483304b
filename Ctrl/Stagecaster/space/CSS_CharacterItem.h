// A Character item: an object item that the event engine moves as an actor.
#pragma once

#include "space/CSS_ObjectItem.h"

class CSS_CharacterItem : public CSS_ObjectItem {
public:
    CSS_CharacterItem();
    ~CSS_CharacterItem() override;
};
