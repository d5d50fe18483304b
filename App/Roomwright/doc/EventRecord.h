// One Action of an event (an Event element of the space script) with its Animations and
// its start and success conditions.
#pragma once

#include <cstdint>
#include <string>

#include "RecordList.h"
#include "vocab/ItemKinds.h"

using sc::vocab::ItemKindText;

// One Animation of an Action. EventElement writes most fields as attributes, but leaves out
// BoneListIndex, BoneAniAlias, TransformListIndex and TransformAniAlias.
struct AnimationRecord {
    // Overwritten with the 1-based list position each time EventElement runs.
    int32_t AnimationId = -1;
    int32_t ParentId = -1;
    int32_t TargetId = -1;
    int32_t GetID = -1;
    ItemKindText TargetStyle;
    std::wstring Method;
    // EventElement sets this to GetCurrentNode for node methods and clears that value for other
    // methods.
    std::wstring ParamType;
    std::wstring ParamSource = L"SpaceItem";
    std::wstring MainParam;
    ItemKindText TargetType;
    std::wstring SubParam;
    std::wstring BoneAniParam;
    std::wstring MediaUrl;
    float TransformX = 0.0f;
    float TransformY = 0.0f;
    float TransformZ = 0.0f;
    int32_t SkinLeft = 0;
    int32_t SkinTop = 0;
    int32_t SkinRight = 0;
    int32_t SkinBottom = 0;
    int32_t AttrID = -1;
    int32_t AttrValue = 0;
    int32_t VariableId = -1;
    bool SelectType = false;
    int32_t BoneListIndex = -1;
    std::wstring CharacterAniUrl;
    std::wstring BoneAniAlias;
    int32_t TransformListIndex = -1;
    std::wstring ObjectAniUrl;
    std::wstring TransformAniAlias;
    std::wstring ParticleUrl;
    std::wstring TextureUrl;
};

// One start or success condition; which of the two it is depends on the list that holds it.
struct ConditionRecord {
    // Not sent: the message numbers conditions by their position in the list.
    int32_t Id = -1;
    std::wstring SourceAttr;
    int32_t SourceAttrID = -1;
    int32_t SourceValue = -1;
    std::wstring SourceFlag = L"<";
    std::wstring TargetAttr;
    int32_t TargetAttrID = -1;
    int32_t TargetValue = -1;
    std::wstring TargetFlag = L"<";
};

struct EventRecord {
    int32_t Id = -1;
    // Positive in a stored Action; a negative value passed to WriteEventAction asks for deletion.
    int32_t SubId = 1;
    ItemKindText SourceStyle;
    int32_t SourceId = -1;
    std::wstring Flag;
    std::wstring MainParam;
    std::wstring SubParam;
    int32_t ParentId = -1;
    float StartTime = 0.0f;
    // Sent as -1 unless both this and SubId are above 0.
    int32_t LinkEvent = -1;
    std::vector<std::unique_ptr<AnimationRecord>> Animations;
    std::vector<std::unique_ptr<ConditionRecord>> StartConditions;
    std::vector<std::unique_ptr<ConditionRecord>> SuccessConditions;
    float Radius = -1.0f;
    // The Animation count to cover with blanks: with 5 here and 3 Animations, blanks 4 and 5
    // follow. The default -1 adds none.
    int32_t SentAnimationCount = -1;

    EventRecord() = default;
    // The lists hold unique_ptr, which cannot be copied, so members start at their defaults and
    // the assignment clones the records.
    EventRecord(const EventRecord &other) { *this = other; }
    // Copies the scalar fields and replaces the three lists by copies of the source's.
    EventRecord &operator=(const EventRecord &other);
};

// One Variable entry; VariableClusterElement takes the Id of the last record in the list to number
// its closing entry.
struct VariableRecord {
    int32_t Id = 0;
    int32_t SourceId = -1;
    int32_t ParentId = -1;
    std::wstring Alias;
    ItemKindText TargetType;
    std::wstring Species;
    std::wstring AniUrl;
};
