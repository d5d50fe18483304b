// The script shaders a record of the map finds, looked up once per map, and the binding of a
// script's stage: its image (of the play time, for an animated one), its blend state and the
// script the back end then evaluates.
#include "BspWorld.h"
#include "MapShader.h"
#include "ShaderBackEnd.h"
#include "ShaderManager.h"
#include "WorldSteps.h"

#include <d3d9/d3d9.h>

#include <algorithm>
#include <cstring>
#include <memory>

IDirect3DTexture9 *TextureAt(const CPtrArray &textures, int32_t index) {
    // A number outside the array draws with the placeholder (or no lightmap) instead of failing
    // every frame.
    if (index < 0 || index >= textures.GetSize())
        return nullptr;
    return static_cast<IDirect3DTexture9 *>(textures.GetAt(index));
}

namespace {

// The script shaders that the name of shader record `index` finds, looked up once per map.
void LookUpScripts(BspWorld &world, int32_t index) {
    const size_t count = world.Shaders.size();
    if (world.ScriptLooked.size() != count) {
        world.ScriptLooked.assign(count, 0);
        world.PlainScriptOf.assign(count, nullptr);
        world.NamedScriptOf.assign(count, nullptr);
        world.SkyScriptsOf.assign(count, {});
    }
    if (index < 0 || static_cast<size_t>(index) >= count || world.ScriptLooked[index])
        return;
    world.ScriptLooked[index] = 1;
    const std::string name = RecordName(world.Shaders[index].Shader);
    MapShader *plain = nullptr, *named = nullptr;
    std::vector<MapShader *> &skies = world.SkyScriptsOf[index];
    for (auto &file : world.ShaderScripts.Files) {
        bool namedInFile = false, skyInFile = false;
        for (auto &script : file->Shaders) {
            if (!script->Name || *script->Name != name)
                continue;
            if (!namedInFile) {
                named = script.get(); // a later file overrides an earlier one
                namedInFile = true;
            }
            if (!skyInFile && script->Def.IsSky) {
                skies.push_back(script.get());
                skyInFile = true;
            }
            if (!plain && !script->Def.IsSky)
                plain = script.get();
            if (plain && namedInFile && skyInFile)
                break;
        }
    }
    world.PlainScriptOf[index] = plain;
    world.NamedScriptOf[index] = named;
    // A script first used here gets its textures (those the map names got them at load).
    for (MapShader *script : {plain, named})
        if (script)
            LoadScriptShaderImages(world, *script);
}

int32_t ShaderIndex(const BspWorld &world, const BspShaderRecord &shader) {
    if (world.Shaders.empty())
        return -1;
    const ptrdiff_t i = &shader - world.Shaders.data();
    return i >= 0 && static_cast<size_t>(i) < world.Shaders.size() ? static_cast<int32_t>(i) : -1;
}

// Binds bundle 0 of `script`'s stage: the image of `time` (an animated bundle) or its one image
// with the stage's blend states (`fullState`; else no blend, with the pixel constants of a plain
// image), and the script as the current shader. `texture` takes the texture stage 0 is to get
// (the placeholder for an animated image without one) and `bound` the image's texture; both stay
// as they are when no image binds.
void BindStageImage(const MapRenderer *renderer, BspWorld &world, MapShader &script, const ShaderStage &stage,
                    float time, bool fullState, IDirect3DTexture9 *&texture, IDirect3DTexture9 *&bound) {
    IDirect3DDevice9 *device = renderer->Device;
    const TextureBundle &bundle = stage.Bundle[0];
    const bool animated = bundle.NumImageAnimations > 0;
    ImageRecord *image = nullptr;
    if (animated)
        image = bundle.Images[AnimatedImageIndex(time, bundle.ImageAnimationSpeed,
                                                 std::min(bundle.NumImageAnimations, MAX_IMAGE_ANIMATIONS))];
    else if (bundle.Images[0] && bundle.Images[0]->Texture)
        image = bundle.Images[0];
    if (image) {
        if (fullState) {
            ApplyBlendState(device, renderer, stage);
        } else {
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            renderer->SetPixelInt(renderer->hModulateRatio0, 1);
            renderer->SetPixelInt(renderer->hAlphaBlend, animated ? 0 : 1);
        }
        if (animated || fullState)
            device->SetTexture(1, renderer->Placeholder);
        texture = image->Texture ? image->Texture : renderer->Placeholder;
        bound = image->Texture;
    }
    // A single-image stage without its image still evaluates its script.
    if (image || !animated)
        world.ShaderScripts.CurrentShader = &script;
}

} // namespace

// The sky test of a record through the cache: the first script of its name in the last file that
// has one; a sky one becomes the manager's sky shader.
bool IsSkyRecord(BspWorld &world, int32_t index) {
    LookUpScripts(world, index);
    if (index < 0 || static_cast<size_t>(index) >= world.NamedScriptOf.size())
        return false;
    MapShader *named = world.NamedScriptOf[index];
    if (!named || !named->Def.IsSky)
        return false;
    world.ShaderScripts.SkyShader = named;
    return true;
}

// The frame's view position in the script's scene state, before its back end reads it.
void GiveViewOrigin(const BspWorld &world, MapShader &script) {
    std::copy(world.ScriptViewOrigin, world.ScriptViewOrigin + 3, script.Def.Back.ViewOrigin);
}

void SetStageReferences(TessBuffer &tess, const MapShader &shader) {
    tess.Shader = &shader.Def;
    for (int i = 0; i < MAX_SHADER_STAGES; ++i)
        tess.Stages[i] = &shader.Def.Stages[i];
    tess.Stages[MAX_SHADER_STAGES] = nullptr;
}

TessBuffer &ShaderTess(MapShader &shader) {
    if (!shader.Tess)
        shader.Tess = std::make_unique<TessBuffer>();
    return *shader.Tess;
}

void FillTessFromSurface(int32_t firstVertex, TessBuffer &tess, const BspWorld &world, int32_t firstIndex) {
    if (tess.NumVertexes <= 0 || world.VertexCopy.empty())
        return;
    const int32_t n = std::min(tess.NumVertexes, SHADER_MAX_VERTEXES);
    for (int32_t i = 0; i < n; ++i) {
        const size_t at = static_cast<size_t>(firstVertex + i);
        if (at >= world.VertexCopy.size())
            break;
        const BspDrawVert &v = world.VertexCopy[at];
        tess.Xyz[i][0] = v.Xyz[0];
        tess.Xyz[i][1] = v.Xyz[1];
        tess.Xyz[i][2] = v.Xyz[2];
        tess.Xyz[i][3] = 0;
        tess.Normal[i][0] = v.Normal[0];
        tess.Normal[i][1] = v.Normal[1];
        tess.Normal[i][2] = v.Normal[2];
        tess.Normal[i][3] = 0;
        std::memcpy(tess.VertexColors[i], v.Color, 4);
        tess.TexCoords[i][0][0] = v.St[0];
        tess.TexCoords[i][0][1] = v.St[1];
        tess.TexCoords[i][1][0] = v.Lightmap[0];
        tess.TexCoords[i][1][1] = v.Lightmap[1];
    }
    for (int32_t i = 0; i < tess.NumIndexes && i < SHADER_MAX_INDEXES; ++i) {
        const size_t at = static_cast<size_t>(firstIndex + i);
        tess.Indexes[i] = at < world.IndexCopy.size() ? world.IndexCopy[at] : 0;
    }
}

int32_t AnimatedImageIndex(float time, float speed, int32_t count) {
    const float f = speed != 0.0f ? time / speed : 0.0f;
    int32_t index = static_cast<int32_t>(f * 100.0f);
    if (count > 0 && index >= count)
        index %= count;
    if (index < 0)
        index = 0;
    return index;
}

bool BindShaderStage(const MapRenderer *renderer, BspWorld &world, const BspShaderRecord &shader, int k,
                     IDirect3DTexture9 *&bound, float time, bool fullState) {
    if (!renderer)
        return false;
    IDirect3DDevice9 *device = renderer->Device;
    world.ShaderScripts.CurrentShader = nullptr;
    // Stage 0's texture is given once, at the end: none when the stage binds no image.
    IDirect3DTexture9 *texture = nullptr;
    const int32_t index = ShaderIndex(world, shader);
    LookUpScripts(world, index);
    MapShader *match = index >= 0 && static_cast<size_t>(index) < world.PlainScriptOf.size()
                           ? world.PlainScriptOf[index]
                           : nullptr;
    bool result = false;
    if (match && k >= 0 && k < MAX_SHADER_STAGES) {
        const ShaderStage &stage = match->Def.Stages[k];
        result = stage.Active;
        BindStageImage(renderer, world, *match, stage, time, fullState, texture, bound);
    }
    device->SetTexture(0, texture);
    if (!result) {
        renderer->SetPixelInt(renderer->hAlphaBlend, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    return result;
}

bool BindSkyStage(BspWorld &world, const BspShaderRecord &shader, IDirect3DTexture9 *&bound, float time,
                  const MapRenderer *renderer) {
    if (!renderer)
        return false;
    world.ShaderScripts.CurrentShader = nullptr;
    // The first match of each file in file order (a later file's match wins), looked up once for
    // a record of the map.
    const int32_t index = ShaderIndex(world, shader);
    LookUpScripts(world, index);
    std::vector<MapShader *> found;
    const std::vector<MapShader *> *matches = &found;
    if (index >= 0 && static_cast<size_t>(index) < world.SkyScriptsOf.size()) {
        matches = &world.SkyScriptsOf[index];
    } else {
        const std::string name = RecordName(shader.Shader);
        for (auto &file : world.ShaderScripts.Files)
            for (auto &script : file->Shaders)
                if (script->Def.IsSky && script->Name && *script->Name == name) {
                    found.push_back(script.get());
                    break;
                }
    }
    IDirect3DTexture9 *texture = nullptr;
    bool result = false;
    for (MapShader *script : *matches) {
        const ShaderStage &stage = script->Def.Stages[0];
        result = stage.Active;
        BindStageImage(renderer, world, *script, stage, time, true, texture, bound);
    }
    renderer->Device->SetTexture(0, texture);
    return result;
}
