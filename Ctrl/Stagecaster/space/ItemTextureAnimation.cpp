/*
 * Turns an item's textures into a frame sequence, moves it on with each draw and deletes it once
 * it has run out. The item owns the sequence through Sequence, while Sprite.Sequence points to the
 * same object, so the two are set and cleared together. Building over an old sequence deletes that
 * one first.
 */
#include "space/ItemTextureAnimation.h"

#include "space/CSS_ObjectItem.h"
#include "events/TextureAnimationData.h"
#include "d3d9/d3d9.h"
#include "render/CAnimSequence.h"

void BuildAnimSequence(IDirect3DDevice9 *device, CSS_ObjectItem *item, const TextureAnimationData *data) {
    if (!item || !data || data->Textures.empty())
        return;
    delete item->Sequence;
    auto *seq = new CAnimSequence(device);
    seq->Placement = nullptr;
    seq->Position = D3DXVECTOR3(data->PositonX, data->PositonY, data->PositonZ);
    seq->ResizeQuad(device, data->Size);
    seq->Loop = data->Loop != 0;
    for (IDirect3DTexture9 *t : data->Textures)
        seq->AddFrame(t, 50.0f);
    item->Sequence = seq;
    item->Sprite.Sequence = seq;
}

void DrawItemTextureAnimation(const TransformKey *placement, IDirect3DDevice9 *device, CSS_ObjectItem *item,
                              const D3DXVECTOR3 &offset, bool shown) {
    if (!item || !item->Sequence || !device)
        return;
    CAnimSequence *seq = item->Sequence;
    seq->Placement = placement;
    seq->Offset = offset;
    D3DXMATRIX view;
    device->GetTransform(D3DTS_VIEW, &view);
    device->BeginScene();
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // The step equals the length of one frame, so a running timer moves on one frame per draw
    // call, however much time has really passed: four draws add 200.
    if (item->Sprite.Timer.Running)
        item->Sprite.Timer.Time += 50.0f;
    const bool running = seq->Render(item->Sprite.Timer, shown);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->EndScene();
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetTransform(D3DTS_VIEW, &view);
    if (!running) {
        delete seq;
        item->Sequence = nullptr;
        item->Sprite.Sequence = nullptr;
        item->TextureUrl.clear();
    }
}

void StopItemTextureAnimation(CSS_ObjectItem *item) {
    if (!item)
        return;
    if (item->TextureAnimation)
        ReleaseAnimationTextures(item->TextureAnimation);
    // Only the device objects go; the sequence stays with the item, and its pointers remain set.
    if (item->Sequence)
        item->Sequence->ReleaseDevice();
}
