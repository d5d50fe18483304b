// Reads any bytes as a texture animation file (UTF-16 XML naming images of the style) into a
// space that has a headless device, so the images it names are decoded into textures.
#include "events/TextureAnimationData.h"
#include "space_rig.h"
#include "space_testing/SpaceTestAccess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzing::SpaceRig &rig = fuzzing::Rig();
    CSS_Space *space = rig.space;
    SetStyleAlias(*space, L"F");
    fuzzing::WriteFuzzFile("Resource/F/Texture/input.xml", data, size);
    auto *animation = new TextureAnimationData;
    const bool loaded = space->LoadTextureAnimation(L"Resource\\F\\Texture\\input.xml", animation);
    if (loaded != !animation->Textures.empty())
        std::abort();
    FreeTextureAnimation(animation);
    return 0;
}
