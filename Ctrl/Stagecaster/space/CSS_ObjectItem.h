// A scene item with a mesh: position, size, rotation, attributes, name tag and effects. The
// Character, NPC and Back items derive from it.
#pragma once

#include <cstdint>

#include "base/collections.h"
#include "space/CSS_BaseItem.h"
#include "space/ActorMoveProbe.h"
#include "space/NameTagFont.h"
#include "render/CSprite.h"

#include <string>

class CAnimSequence;
class CParticleEmitter;
class CSound;
class CSS_CharacterItem;
struct TextureAnimationData;

// One attribute value of an item.
struct ItemAttribute {
    int Id = -1;
    int Value = 0;
};

class CSS_ObjectItem : public CSS_BaseItem {
public:
    CSS_ObjectItem();
    virtual ~CSS_ObjectItem();
    CSS_ObjectItem(const CSS_ObjectItem &) = delete;
    CSS_ObjectItem &operator=(const CSS_ObjectItem &) = delete;

    // How many items the process has made so far: an index of items by their addresses is
    // stale once an item is made (it may take the address of one deleted since).
    static uint64_t MadeCount();
    // How many times the process has given an item a carrier or a target: while this count has
    // not moved since no item held either, none holds one (a removal need not look for them).
    static uint64_t ReferencesGiven();

    // The Character or NPC that carries this Object, or null; the item it targets, or null.
    CSS_ObjectItem *Carrier() const { return carrier_; }
    CSS_ObjectItem *TargetItem() const { return targetItem_; }
    void SetCarrier(CSS_ObjectItem *carrier);
    void SetTargetItem(CSS_ObjectItem *target);

    // Sets every field to its value for a new item.
    void SetDefaults();
    // The attribute entry with that Id, or null.
    ItemAttribute *FindAttribute(int id) const;
    void FreeAttributes();

    // The fields are ordered so that the one-byte flags sit together: a large space holds
    // tens of thousands of items.
    int Id = 0;
    int Show = 1;
    std::wstring Alias;

private:
    CSS_ObjectItem *carrier_ = nullptr;
    CSS_ObjectItem *targetItem_ = nullptr;

public:
    float XPosition = 0, YPosition = 0, ZPosition = 0;
    float XSize = 100.0f, YSize = 100.0f, ZSize = 100.0f;
    float XRotate = 0, YRotate = 0, ZRotate = 0;
    float OrgXPosition = 0, OrgYPosition = 0, OrgZPosition = 0;
    float PrevXPosition = 0, PrevYPosition = 0, PrevZPosition = 0;
    int KindCode = -1; // 0 Back, 1 Character, 2 NPC, 3 Object
    int InView = 1;
    int Jumping = 0;
    int ContentsCode = 0; // what the last movement probe found: 0, 4 water, 8 slime, 16 lava, 128, 256
    ActorMoveProbe Probe;
    int PendingEventId = -1, PendingSubId = -1, PendingAnimationId = -1;
    BYTE PositionSet = 0;
    BYTE SpaceItem = 1;
    BYTE SensorRaised = 0;
    BYTE CollisionRaised = 0;
    BYTE JumpBlocked = 0;
    std::wstring Species;
    std::wstring FileUrl;
    CSound *Sound = nullptr; // owned; null while silent
    std::wstring ParticleUrl;
    CParticleEmitter *Emitter = nullptr; // owned; the item's particle effect
    std::wstring TextureUrl;
    CPtrArray Attributes; // owned ItemAttribute
    NameTagFont NameTag;
    TextureAnimationData *TextureAnimation = nullptr; // owned only while its Shared flag is set
    CAnimSequence *Sequence = nullptr;                // owned
    CSprite Sprite;
    CPtrArray CarriedItems; // owned CarriedItem
};
