// Feeds arbitrary bytes, as a particle script file, to the editor's particle page reader, and
// saves what it shows: the text read back from the saved bytes must be the text shown.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ParticleScriptFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::wstring text = rw::ParticleEditText(std::string(reinterpret_cast<const char *>(data), size));
    if (rw::ParticleEditText(rw::ParticleScriptBytes(text)) != text)
        std::abort();
    return 0;
}
