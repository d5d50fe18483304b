// Reads arbitrary text as a whole space script into the editor's document, as Load Space does,
// then the variables alone, as a variable project is read.
#include <cstdint>
#include <string>

#include "SpaceScriptReader.h"
#include "base/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::wstring text = sc::Utf8ToWide(std::string(reinterpret_cast<const char *>(data), size));
    SpaceDocument document;
    ScriptSettings settings;
    settings.StyleAlias = L"Style1";
    AnimationLibrary library;
    library.BoneFiles = {L"walk.ani"};
    library.TransformFiles = {L"spin.obj"};
    LoadSpaceScript(text, document, settings, &library);
    std::vector<std::unique_ptr<VariableRecord>> variables;
    LoadVariables(text, variables);
    return 0;
}
