/*
 * Counts the holders of a loaded texture animation and frees it with the last.
 */
#include "events/TextureAnimationData.h"

#include "d3d9/d3d9.h"

void ReleaseAnimationTextures(TextureAnimationData *data) {
    if (!data)
        return;
    for (IDirect3DTexture9 *t : data->Textures)
        if (t)
            t->Release();
    data->Textures.clear();
}

void FreeTextureAnimation(TextureAnimationData *data) {
    // With two holders, the first call only lowers the count to 1.
    if (!data || --data->References > 0)
        return;
    ReleaseAnimationTextures(data);
    delete data;
}
