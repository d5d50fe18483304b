// Item animations and effects: bone and object animations played by actions, and the particle
// effect and texture animation attached to an item.
#include "base/files.h"
#include "vocab/ParamSources.h"
#include "base/path.h"
#include "space/CSS_CharacterItem.h"
#include "space/CSS_ObjectItem.h"
#include "space/CSS_Space.h"
#include "space/ItemTextureAnimation.h"
#include "events/TextureAnimationData.h"
#include "events/CSS_EventAnimation.h"
#include "events/CtrlDataRow.h"
#include "space/EventKinds.h"
#include "events/SpaceEvent.h"
#include "render/AssetLoading.h"
#include "render/CAnimSequence.h"
#include "render/BoneAnimationSet.h"
#include "render/CParticleEmitter.h"
#include "render/CSR_MeshData.h"
#include "render/CSR_ObjAnimation.h"

namespace {

// The item an effect goes to: the first Back item whatever its Id, or the first Character, NPC
// or Object with that Id.
CSS_ObjectItem *EffectItem(CSS_Space &space, const std::wstring &kind, int id) {
    ItemKind code;
    if (!ItemKindFromWord(kind, code))
        return nullptr;
    if (code == ItemKind::Back)
        return space.BackItems.IsEmpty() ? nullptr : static_cast<CSS_ObjectItem *>(space.BackItems[0]);
    return space.FindItem(code, id);
}

bool KindCode(const std::wstring &word, ItemKind &code) {
    return ItemKindFromWord(word, code);
}

void DestroyEmitter(CSS_ObjectItem *item) {
    CParticleEmitter *emitter = item->Emitter;
    if (!emitter)
        return;
    item->Emitter = nullptr;
    emitter->StopAndKill();
    emitter->InvalidateDeviceObjects();
    ResetEmitterSequences(emitter);
    delete emitter;
}

} // namespace

bool CSS_Space::LoadItemAnimation(const SpaceEvent *definition, int id, const CSS_EventAnimation *action,
                                  const CtrlDataRow *param, sc::vocab::ItemKindText &kindText,
                                  int &keyCount, int &duration) {
    bool animate = true;
    if (!action)
        return animate;
    std::wstring file;
    const bool fromParam = sc::vocab::SourceHas(action->ParamSource, sc::vocab::kFromRecord);
    if (fromParam) {
        kindText = param ? param->TargetType : action->TargetStyle;
        file = param ? param->BoneAniParam : std::wstring();
    } else {
        kindText = action->TargetStyle;
        if (sc::vocab::SourceIs(action->ParamSource, sc::vocab::ParamSource::SpaceItem))
            file = action->CharacterAniUrl;
        else if (sc::vocab::SourceIs(action->ParamSource, sc::vocab::ParamSource::ExplorerItem))
            file = action->BoneAniParam;
    }
    const std::wstring &kind = kindText.Word();
    CSR_RenderItem *record = Render.FindItem(id, kind);
    if (!record)
        return animate;
    if (record->Moving)
        return false;
    // A new animation first finishes the event that the previous one still holds.
    if (record->PendingEventId > 0 && record->EndMode > 0) {
        const int eventId = record->PendingEventId, subId = record->PendingSubId,
                  animationId = record->PendingSourceId;
        record->PendingEventId = record->PendingSubId = record->PendingSourceId = -1;
        RaiseLinkEvent(kind, record, eventId, subId, animationId, true);
        record = Render.FindItem(id, kind); // the event may have changed the items
        if (!record)
            return animate;
    }
    if (file != L"SKIP" && !file.empty()) {
        if (!fromParam)
            StopItemAnimation(nullptr, id, kind);
        const int eventId = definition ? definition->Id : -1;
        const int subId = definition ? definition->SubId : -1;
        record->PendingEventId = eventId;
        record->PendingSubId = subId;
        record->PendingSourceId = action->AnimationId;
        record->EndMode = 0;
        if (fromParam) {
            record->MoveKey.Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
            record->MoveKey.Rotation = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
            record->Moving = false;
        }
        const ItemKind code = kindText.Kind();
        CSS_ObjectItem *item = sc::vocab::KindHas(code, sc::vocab::kSpaceItem) ? FindItem(code, id) : nullptr;
        if (item) {
            item->PendingEventId = eventId;
            item->PendingSubId = subId;
            item->PendingAnimationId = action->AnimationId;
        }
        if (file != L"NONE") {
            FreeAniAnimation(ScratchBoneAnimation);
            ScratchBoneAnimation = nullptr;
            if (record->Mesh && AcceptFile(L"animation", file, IsStyleResourcePath(file)))
                ScratchBoneAnimation = LoadAniAnimation(record->Mesh, file);
            if (ScratchBoneAnimation) {
                keyCount = ScratchBoneAnimation->Bones.empty()
                               ? 0
                               : static_cast<int>(ScratchBoneAnimation->Bones[0].FrameCount);
                duration = static_cast<int>(ScratchBoneAnimation->LastKeyTime);
            } else {
                // An animation that did not load never ends: the event is not left waiting on it.
                record->PendingEventId = record->PendingSubId = record->PendingSourceId = -1;
                if (item)
                    item->PendingEventId = item->PendingSubId = item->PendingAnimationId = -1;
                animate = false;
            }
        }
    }
    if (file == L"SKIP")
        animate = false;
    return animate;
}

void CSS_Space::StopItemAnimation(const CtrlDataRow *param, int id, const std::wstring &kind) {
    const std::wstring word = param ? param->TargetType.Word() : kind;
    ItemKind code;
    if (!KindCode(word, code))
        return;
    CPtrArray &items = ItemArray(code);
    for (INT_PTR i = 0; i < items.GetSize(); ++i)
        if (static_cast<CSS_ObjectItem *>(items[i])->Id == id)
            Render.StopItemAnimation(id, word);
}

void CSS_Space::LoadBoneAnimation(const CtrlDataRow *param, int definitionId, int definitionSubId, int id,
                                  const CSS_EventAnimation *action) {
    if (!action)
        return;
    const std::wstring kind = param ? param->TargetType.Word() : action->TargetStyle.Word();
    CSR_RenderItem *record = Render.FindItem(id, kind);
    if (!record)
        return;
    record->EndMode = 0;
    delete ScratchAnimationHolder;
    ScratchAnimationHolder = nullptr;
    if (record->Mesh) {
        // A file outside the style's folder reads as a file that does not load.
        const std::wstring &file = action->ObjectAniUrl;
        const bool accepted = !file.empty() && AcceptFile(L"animation", file, IsStyleResourcePath(file));
        ScratchAnimationHolder = LoadObjAnimation(&Render, record->Mesh, accepted ? file : std::wstring());
    }
    if (record->PendingEventId == -1) {
        record->PendingEventId = definitionId;
        record->PendingSubId = definitionSubId;
        record->PendingSourceId = action->AnimationId;
    }
}

void CSS_Space::LoadItemParticle(int id, const std::wstring &kind, const std::wstring &path) {
    CSS_ObjectItem *item = EffectItem(*this, kind, id);
    if (!item)
        return;
    DestroyEmitter(item);
    if (path.empty())
        return;
    // "NONE" names no script: it is stored, never looked for as a file. Only a regular file of
    // the style's folder is read.
    if (path != L"NONE" && AcceptFile(L"particle script", path, IsStyleFile(path))) {
        auto *emitter = new CParticleEmitter(StyleAlias);
        if (Render.LoadParticleFile(path, emitter)) {
            item->Emitter = emitter;
            ItemEmittersMade = true;
        } else {
            if (Render.Device)
                ReportRefusedFile(L"particle script", path, L"the script does not compile");
            delete emitter;
        }
    }
    item->ParticleUrl = path;
    CParticleEmitter *emitter = item->Emitter;
    if (!emitter)
        return;
    emitter->Start();
    emitter->RotationSource = nullptr;
    if (KindOf(kind) != ItemKind::Back) {
        // One frame at once, so that the item's position is that of this frame.
        Render.RenderFrame(PlayMode, CurrentCharacter ? CurrentCharacter->Id : -1, Play.Started());
        PlaceItemEmitter(item, kind);
    }
}

void CSS_Space::LoadItemTextureAnimation(int id, const std::wstring &kind, TextureAnimationData *animation) {
    CSS_ObjectItem *item = EffectItem(*this, kind, id);
    if (!item)
        return;
    // The item holds a reference to the data it shows; the one it showed before is let go last,
    // so that showing the same data again keeps it.
    TextureAnimationData *previous = item->TextureAnimation;
    item->TextureAnimation = nullptr;
    // What the item showed goes with it.
    delete item->Sequence;
    item->Sequence = nullptr;
    item->Sprite.Sequence = nullptr;
    item->Sprite.Timer.Running = false;
    item->Sprite.Timer.Time = 0.0f;
    if (animation && !animation->Textures.empty()) {
        ++animation->References;
        item->TextureAnimation = animation;
        item->TextureUrl = animation->FileName;
        BuildAnimSequence(Render.Device, item, animation);
        item->Sprite.Timer.Time = 0.0f;
        item->Sprite.Timer.Running = true;
    }
    FreeTextureAnimation(previous);
}
