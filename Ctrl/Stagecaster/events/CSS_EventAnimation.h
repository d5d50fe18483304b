// One action of an event definition: its method, its target and its parameters.
#pragma once

#include "events/CSS_BaseAnimation.h"

#include "base/types.h"
#include "vocab/ItemKinds.h"

#include <string>

struct TextureAnimationData;

class CSS_EventAnimation : public CSS_BaseAnimation {
public:
    CSS_EventAnimation() = default;
    // Frees the texture animation with its textures unless it belongs to an item (Shared).
    virtual ~CSS_EventAnimation();
    CSS_EventAnimation(const CSS_EventAnimation &) = delete;
    CSS_EventAnimation &operator=(const CSS_EventAnimation &) = delete;

    // Drops the texture animation as the destructor does and clears the pointer.
    void FreeTextureAnimationData();

    int TargetId = -1;
    std::wstring Method;
    sc::vocab::ItemKindText TargetStyle;
    int ParentId = -1;
    std::wstring Alias;
    int AnimationId = -1;
    std::wstring ParamType;   // "GetCurrentNode" aims the action at the host's current node
    std::wstring ParamSource; // "SpaceItem", "ExplorerItem", "ControllItem" or "VariableData"
    std::wstring MainParam;
    sc::vocab::ItemKindText TargetType;
    std::wstring SubParam;
    std::wstring BoneAniParam;
    std::wstring CharacterAniUrl;
    std::wstring ObjectAniUrl;
    std::wstring MediaUrl;
    std::wstring ParticleUrl;
    std::wstring TextureUrl;
    float TransformX = 0.0f, TransformY = 0.0f, TransformZ = 0.0f;
    float SizeX = 100.0f, SizeY = 100.0f, SizeZ = 100.0f; // percent
    float RotateX = 0.0f, RotateY = 0.0f, RotateZ = 0.0f; // degrees
    int AttrID = -1;
    int AttrValue = 0;
    int VariableId = -1;
    int SkinLeft = 0, SkinTop = 0, SkinRight = 0, SkinBottom = 0;
    BYTE SelfEvent = 0; // the running event's SelfEvent, stored just before the action runs
    BYTE SelectType = 0;
    TextureAnimationData *TextureAnimation = nullptr; // owned unless Shared
};
