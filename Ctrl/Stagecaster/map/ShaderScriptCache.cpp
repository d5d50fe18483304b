/*
 * Lets a map load reuse the parsed shader scripts of an earlier one. Give-back strips the
 * manager's scripts and the image registry of device objects and moves both into a static list. A
 * later take searches that list by source content, swaps the records back into the global registry
 * and gives the batches the new device. The registry's content number ties both ends together: it
 * is noted after a parse or a take and must be unchanged at give-back for the scripts to be kept.
 */
#include "ShaderScriptCache.h"

#include "ShaderTables.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A registry kept aside: its records go with it.
struct RegistryDeleter {
    void operator()(ImageRegistry *registry) const {
        DeleteImageRecords(*registry);
        delete registry;
    }
};
using KeptRegistry = std::unique_ptr<ImageRegistry, RegistryDeleter>;

struct KeptStyle {
    std::unique_ptr<StyleScriptSources> Sources;
    std::vector<std::unique_ptr<ShaderScriptFile>> Files;
    KeptRegistry Images;
};

// Oldest first.
std::vector<KeptStyle> &Kept() {
    static std::vector<KeptStyle> kept;
    return kept;
}

// Files are compared by position, so the same files in another order do not match. SunDirection is
// left out, being a result of the parse and not an input.
bool SameSources(const StyleScriptSources &a, const StyleScriptSources &b) {
    if (a.Folder != b.Folder || a.Files.size() != b.Files.size())
        return false;
    for (size_t i = 0; i < a.Files.size(); ++i) {
        const ScriptSource &x = a.Files[i], &y = b.Files[i];
        if (x.Path != y.Path || x.Readable != y.Readable || x.Bytes != y.Bytes)
            return false;
    }
    return true;
}

// The built-in images made for this load hand their textures to the kept records of theirs.
void MoveBuiltinTextures(ImageRegistry &from, ImageRegistry &to) {
    for (ImageRecord *ImageRegistry::*slot : {&ImageRegistry::DefaultImage, &ImageRegistry::WhiteImage,
                                              &ImageRegistry::DlightImage, &ImageRegistry::FogImage}) {
        ImageRecord *source = from.*slot, *target = to.*slot;
        if (!source || !target || target->Texture || std::strcmp(source->Name, target->Name) != 0)
            continue;
        // The source is cleared so that the texture has one holder: the source's registry is
        // deleted soon after.
        target->Texture = source->Texture;
        source->Texture = nullptr;
    }
}

template <typename Visit>
void ForEachShader(std::vector<std::unique_ptr<ShaderScriptFile>> &files, Visit visit) {
    for (auto &file : files)
        for (auto &shader : file->Shaders)
            visit(*shader);
}

} // namespace

bool TakeKeptShaderScripts(ShaderManager &manager, const StyleScriptSources &sources,
                           IDirect3DDevice9 *device) {
    std::vector<KeptStyle> &kept = Kept();
    auto it = std::find_if(kept.begin(), kept.end(),
                           [&](const KeptStyle &style) { return SameSources(*style.Sources, sources); });
    if (it == kept.end())
        return false;
    KeptStyle style = std::move(*it);
    kept.erase(it);

    // The registry takes the kept records; what it held (the built-in images of this load) goes.
    ImageRegistry &registry = GetImageRegistry();
    // This must come before the swap, while `registry` still means the records of this load.
    MoveBuiltinTextures(registry, *style.Images);
    std::swap(registry, *style.Images);
    style.Images.reset();
    CreateBuiltinImages(device);

    manager.Files = std::move(style.Files);
    ForEachShader(manager.Files, [&](MapShader &shader) {
        if (shader.Batch)
            shader.Batch->Device = device;
    });
    // No parse runs on this path, so the direction it would have set is restored here, before
    // Sources is moved away.
    std::memcpy(GetShaderTables().SunDirection, style.Sources->SunDirection, sizeof(float[3]));
    manager.Sources = std::move(style.Sources);
    manager.ImagesContent = registry.Content;
    return true;
}

void NoteParsedShaderScripts(ShaderManager &manager, std::unique_ptr<StyleScriptSources> sources) {
    // Without sources the scripts still work, but GiveBackShaderScripts will free them instead of
    // keeping them.
    if (sources)
        std::memcpy(sources->SunDirection, GetShaderTables().SunDirection, sizeof(float[3]));
    manager.Sources = std::move(sources);
    manager.ImagesContent = GetImageRegistry().Content;
}

void GiveBackShaderScripts(ShaderManager &manager) {
    ImageRegistry &registry = GetImageRegistry();
    if (manager.Sources && manager.ImagesContent == registry.Content) {
        ReleaseImageTextures(registry);
        ForEachShader(manager.Files, ResetShaderDrawState);
        KeptStyle style;
        style.Sources = std::move(manager.Sources);
        style.Files = std::move(manager.Files);
        style.Images = KeptRegistry(new ImageRegistry);
        std::swap(registry, *style.Images);
        // The emptied registry gets a content number of its own.
        DeleteAllImageRecords();
        std::vector<KeptStyle> &kept = Kept();
        // A folder has one entry at most. Erasing the old one and appending the new also makes it
        // the youngest, so with four styles kept a fifth folder pushes out the front one.
        std::erase_if(kept,
                      [&](const KeptStyle &old) { return old.Sources->Folder == style.Sources->Folder; });
        kept.push_back(std::move(style));
        if (kept.size() > MAX_KEPT_STYLES)
            kept.erase(kept.begin());
    }
    manager.Files.clear();
    manager.Sources.reset();
    manager.ImagesContent = 0;
}

size_t KeptStyleCount() {
    return Kept().size();
}

void ForgetKeptShaderScripts() {
    Kept().clear();
}
