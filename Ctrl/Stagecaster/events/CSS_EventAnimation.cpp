#include "events/CSS_EventAnimation.h"

#include "events/TextureAnimationData.h"

CSS_EventAnimation::~CSS_EventAnimation() {
    FreeTextureAnimationData();
}

void CSS_EventAnimation::FreeTextureAnimationData() {
    // The action's reference: data an item took over stays with the item.
    FreeTextureAnimation(TextureAnimation);
    TextureAnimation = nullptr;
}
