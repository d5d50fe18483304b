// Reads any text as a space script into an empty space, writes the space, and reads that script
// into a second space. Nothing may crash, leak or read out of bounds; the written script of a
// space always parses.
#include "base/strings.h"
#include "space/CSS_Space.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::wstring text = sc::Utf8ToWide(std::string(reinterpret_cast<const char *>(data), size));
    std::wstring written;
    {
        CSS_Space space(nullptr, nullptr);
        short load = -1;
        CSS_Space::ApplySpaceXml(&load, &space, text);
        if (load != 0 && load != 1)
            std::abort();
        CSS_Space::BuildSpaceScript(&space, written);
    }
    if (!written.empty()) {
        CSS_Space again(nullptr, nullptr);
        short loadAgain = -1;
        CSS_Space::ApplySpaceXml(&loadAgain, &again, written);
        if (loadAgain != 1)
            std::abort();
        std::wstring second;
        CSS_Space::BuildSpaceScript(&again, second);
    }
    return 0;
}
