/*
 * Sets up, empties and destroys a shader manager, and generates the four built-in images that the
 * image registry points to. InitShaderTables builds the shared tables and then calls
 * CreateBuiltinImages, which gets the bytes of each image from BuiltinImagePixels and stores its
 * record in a registry slot. The registry is reached through GetImageRegistry and not held by a
 * manager, so the UseScripts flag decides whether a manager may empty it. DestroyShaderManager
 * drops the built-in textures first and then goes through ClearShaderManager.
 */
#include "ShaderManager.h"

#include "MapDevice.h"
#include "ShaderScriptCache.h"
#include "ShaderTables.h"

#include <d3d9/d3d9.h>

#include <cmath>

void ConstructShaderManager(ShaderManager &manager) {
    manager.Files.clear();
    manager.UseScripts = false;
    manager.SkyShader = nullptr;
    manager.CurrentShader = nullptr;
    manager.Sources.reset();
    manager.ImagesContent = 0;
}

void ClearShaderManager(ShaderManager &manager, bool useScripts) {
    manager.UseScripts = useScripts;
    GiveBackShaderScripts(manager);
    // Both are plain pointers that own nothing, so they are cleared along with the scripts.
    manager.SkyShader = nullptr;
    manager.CurrentShader = nullptr;
    if (useScripts)
        DeleteAllImageRecords();
}

void DestroyShaderManager(ShaderManager &manager) {
    if (manager.UseScripts) {
        ImageRegistry &reg = GetImageRegistry();
        // Must run before the clear below, which empties the registry when the flag is set. A slot
        // may be null if its record could not be made.
        for (ImageRecord *image : {reg.WhiteImage, reg.DefaultImage, reg.DlightImage, reg.FogImage}) {
            if (image && image->Texture) {
                image->Texture->Release();
                image->Texture = nullptr;
            }
        }
    }
    ClearShaderManager(manager, manager.UseScripts);
}

std::vector<uint8_t> BuiltinImagePixels(BuiltinImage which, int &width, int &height) {
    std::vector<uint8_t> pixels;
    switch (which) {
    case BuiltinImage::Default:
        width = height = 16;
        pixels.assign(16 * 16 * 4, 32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (x == 0 || y == 0 || x == 15 || y == 15)
                    for (int c = 0; c < 4; ++c)
                        pixels[(y * 16 + x) * 4 + c] = 255;
        break;
    case BuiltinImage::White:
        width = height = 8;
        pixels.assign(8 * 8 * 4, 255);
        break;
    case BuiltinImage::Dlight:
        width = height = 16;
        pixels.resize(16 * 16 * 4);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Squared distance from the centre at 7.5, halfway between texels, so it is at
                // least 0.5 and the division never meets zero.
                float d = (7.5f - x) * (7.5f - x) + (7.5f - y) * (7.5f - y);
                // A middle texel gives 4000 / 0.5 = 8000, cut to 255. On the border d is at least
                // 56.5, giving 70, which falls under 75 and becomes 0, so the outermost texels are
                // all dark.
                int b = static_cast<int>(4000.0f / d);
                if (b > 255)
                    b = 255;
                else if (b < 75)
                    b = 0;
                uint8_t *texel = &pixels[(y * 16 + x) * 4];
                texel[0] = 255;
                texel[1] = texel[2] = texel[3] = static_cast<uint8_t>(b);
            }
        }
        break;
    case BuiltinImage::Fog:
        width = 256;
        height = 32;
        pixels.resize(256 * 32 * 4);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 256; ++x) {
                float f = FogFactor((x + 0.5f) / 256, (y + 0.5f) / 32);
                uint8_t *texel = &pixels[(y * 256 + x) * 4];
                texel[0] = static_cast<uint8_t>(f * 255);
                texel[1] = texel[2] = texel[3] = 255;
            }
        }
        break;
    }
    return pixels;
}

void CreateBuiltinImages(IDirect3DDevice9 *device) {
    struct Builtin {
        const char *name;
        BuiltinImage kind;
        bool mipmap;
        int32_t wrap;
        // Pointer to member: names the registry field that receives the record.
        ImageRecord *ImageRegistry::*slot;
    };
    const Builtin builtins[] = {
        {"*default", BuiltinImage::Default, true, WRAP_REPEAT, &ImageRegistry::DefaultImage},
        {"*white", BuiltinImage::White, false, WRAP_REPEAT, &ImageRegistry::WhiteImage},
        {"*dlight", BuiltinImage::Dlight, false, WRAP_REPEAT, &ImageRegistry::DlightImage},
        {"*fog", BuiltinImage::Fog, false, WRAP_CLAMP, &ImageRegistry::FogImage},
    };
    ImageRegistry &reg = GetImageRegistry();
    for (const Builtin &b : builtins) {
        int width = 0, height = 0;
        std::vector<uint8_t> pixels = BuiltinImagePixels(b.kind, width, height);
        ImageRecord *image = CreateImageRecord(b.name, width, height, b.mipmap, false, b.wrap);
        // A record that already has a texture keeps it.
        if (image && !image->Texture)
            image->Texture = CreatePixelTexture(device, pixels.data(), width, height);
        reg.*b.slot = image;
    }
}

void InitShaderTables(IDirect3DDevice9 *device) {
    ResetImageCreationList();
    BuildShaderTables();
    ShaderTables &t = GetShaderTables();
    float sun[3] = {0.45f, 0.3f, 0.9f};
    float len = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    // The length is 1.05, giving about (0.43, 0.29, 0.86). A q3map_sun line parsed later
    // overwrites this vector.
    for (int i = 0; i < 3; ++i)
        t.SunDirection[i] = sun[i] / len;
    t.IdentityLight = 1.0f;
    t.IdentityLightByte = 255;
    CreateBuiltinImages(device);
}
