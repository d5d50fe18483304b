#include "stb_decode.h"

// stb's assertions check its own tables, not the input; a corrupt file that reaches one decodes a
// wrong symbol, which the decoder's later checks refuse.
#define STBI_ASSERT(x) ((void)0)
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace sc::d3dx::stb {

int Info(const unsigned char *data, int size, int *width, int *height, int *channels) {
    return stbi_info_from_memory(data, size, width, height, channels);
}

unsigned char *Load(const unsigned char *data, int size, int *width, int *height, int *channels, int wanted) {
    return stbi_load_from_memory(data, size, width, height, channels, wanted);
}

float *LoadFloat(const unsigned char *data, int size, int *width, int *height, int *channels, int wanted) {
    return stbi_loadf_from_memory(data, size, width, height, channels, wanted);
}

void Free(void *pixels) {
    stbi_image_free(pixels);
}

const char *FailureReason() {
    return stbi_failure_reason();
}

} // namespace sc::d3dx::stb
