#include "events/CSS_EventAnimation.h"

#include "control/TextureAnimationData.h"

CSS_EventAnimation::~CSS_EventAnimation() {
    FreeTextureAnimationData();
}

void CSS_EventAnimation::FreeTextureAnimationData() {
    if (TextureAnimation && !TextureAnimation->Shared)
        FreeTextureAnimation(TextureAnimation);
    TextureAnimation = nullptr;
}
