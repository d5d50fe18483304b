// Shader script reader: parses the input as a script with a fresh image registry each time.
#include "MapShader.h"
#include "ShaderManager.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    DeleteAllImageRecords();
    InitShaderTables(nullptr);
    ShaderScriptFile file;
    ParseShaderText(file, reinterpret_cast<const char *>(data), size);
    for (const auto &shader : file.Shaders)
        if (!shader->Name)
            __builtin_trap(); // nameless records are removed
    DeleteAllImageRecords();
    return 0;
}
