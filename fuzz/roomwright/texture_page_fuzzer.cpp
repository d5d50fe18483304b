// Feeds arbitrary bytes, taken as UTF-16LE text, to the editor's texture animation reader.
#include <cstdint>
#include <string>

#include "TextureAnimationFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::wstring text =
        rw::TextureAnimationFromBytes(std::string(reinterpret_cast<const char *>(data), size));
    rw::TextureAnimation animation;
    rw::ReadTextureAnimation(text, animation);
    rw::TextureAnimationText(animation);
    return 0;
}
