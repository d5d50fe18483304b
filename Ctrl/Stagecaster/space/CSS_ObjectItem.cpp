/*
 * Sets up a scene item's fields, looks up its attributes and frees what it owns at its end.
 * Construction counts the item and then applies the defaults; carrier and target are plain
 * pointers that the item does not own. Two process-wide counters record items made and references
 * given. They are only ever raised, so a caller can keep a reading and compare it later.
 */
#include "space/CSS_ObjectItem.h"
#include "framework/sound.h"

#include "space/CarriedItem.h"
#include "events/TextureAnimationData.h"
#include "render/CAnimSequence.h"
#include "render/CParticleEmitter.h"

#include <atomic>

namespace {

std::atomic<uint64_t> ItemsMade{0};
std::atomic<uint64_t> ReferencesSet{0};

} // namespace

CSS_ObjectItem::CSS_ObjectItem() {
    ItemsMade.fetch_add(1, std::memory_order_relaxed);
    SetDefaults();
}

uint64_t CSS_ObjectItem::MadeCount() {
    return ItemsMade.load(std::memory_order_relaxed);
}

uint64_t CSS_ObjectItem::ReferencesGiven() {
    return ReferencesSet.load(std::memory_order_relaxed);
}

void CSS_ObjectItem::SetCarrier(CSS_ObjectItem *carrier) {
    // Clearing with null is not counted, while setting the same carrier twice counts twice: the
    // count may overstate references but does not miss one.
    if (carrier)
        ReferencesSet.fetch_add(1, std::memory_order_relaxed);
    carrier_ = carrier;
}

void CSS_ObjectItem::SetTargetItem(CSS_ObjectItem *target) {
    if (target)
        ReferencesSet.fetch_add(1, std::memory_order_relaxed);
    targetItem_ = target;
}

// Overwrites TextureAnimation and Sequence without freeing them, so call it only while the item
// owns neither. Id, Alias, Sound and Emitter keep their values.
void CSS_ObjectItem::SetDefaults() {
    Show = 1;
    carrier_ = nullptr;
    XPosition = YPosition = ZPosition = 0.0f;
    XSize = YSize = ZSize = 100.0f;
    XRotate = YRotate = ZRotate = 0.0f;
    OrgXPosition = OrgYPosition = OrgZPosition = 0.0f;
    PrevXPosition = PrevYPosition = PrevZPosition = 0.0f;
    PositionSet = 0;
    targetItem_ = nullptr;
    SpaceItem = 1;
    KindCode = -1;
    SensorRaised = CollisionRaised = 0;
    InView = 1;
    Jumping = 0;
    JumpBlocked = 0;
    PendingEventId = PendingSubId = PendingAnimationId = -1;
    TextureAnimation = nullptr;
    Sequence = nullptr;
}

// When two entries share an Id, the first one wins.
ItemAttribute *CSS_ObjectItem::FindAttribute(int id) const {
    for (INT_PTR i = 0; i < Attributes.GetSize(); ++i) {
        auto *a = static_cast<ItemAttribute *>(Attributes[i]);
        if (a->Id == id)
            return a;
    }
    return nullptr;
}

void CSS_ObjectItem::FreeAttributes() {
    for (INT_PTR i = 0; i < Attributes.GetSize(); ++i)
        delete static_cast<ItemAttribute *>(Attributes[i]);
    Attributes.RemoveAll();
}

CSS_ObjectItem::~CSS_ObjectItem() {
    // The item's reference: data its action still holds stays with the action.
    FreeTextureAnimation(TextureAnimation);
    TextureAnimation = nullptr;
    if (Sound) {
        Sound->Stop();
        Sound->Reset();
        delete Sound;
        Sound = nullptr;
    }
    if (CParticleEmitter *emitter = Emitter) {
        // The item lets go of the emitter before tearing it down, so its pointer does not lead to
        // one half destroyed.
        Emitter = nullptr;
        emitter->StopAndKill();
        emitter->StopAndKill();
        emitter->InvalidateDeviceObjects();
        ResetEmitterSequences(emitter);
        emitter->Init();
        delete emitter;
    }
    ParticleUrl.clear();
    FreeAttributes();
    delete Sequence;
    Sequence = nullptr;
    for (INT_PTR i = 0; i < CarriedItems.GetSize(); ++i)
        delete static_cast<CarriedItem *>(CarriedItems[i]);
    CarriedItems.RemoveAll();
    FreeNameTagFont(&NameTag);
}
