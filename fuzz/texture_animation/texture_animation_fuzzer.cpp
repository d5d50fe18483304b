// Reads any bytes as a texture animation file (UTF-16 XML) into a space's texture animation.
// Nothing may crash, leak or read out of bounds.
#include "control/CSS_Space.h"
#include "control/TextureAnimationData.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 64 * 1024)
        return 0;
    static std::string path;
    if (path.empty()) {
        char pattern[] = "/tmp/sc-texture-animation-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        path = pattern;
    }
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    CSS_Space space(nullptr, nullptr);
    space.StyleAlias = L"style";
    TextureAnimationData animation;
    space.LoadTextureAnimation(std::wstring(path.begin(), path.end()), &animation);
    ReleaseAnimationTextures(&animation);
    return 0;
}
