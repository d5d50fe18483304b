// A NPC item: an object item that the event engine moves as an actor.
#pragma once

#include "space/CSS_ObjectItem.h"

class CSS_NPCItem : public CSS_ObjectItem {
public:
    CSS_NPCItem();
    ~CSS_NPCItem() override;
};
