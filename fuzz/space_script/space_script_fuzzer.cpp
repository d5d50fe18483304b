// Reads any text as a space script into an empty space, writes the space, and reads that script
// into a second space. Nothing may crash, leak or read out of bounds; the written script of a
// space always parses. The text read twice into a space that may write little script never
// makes it write more, and the space's count is never short of what it writes.
#include "base/strings.h"
#include "space/CSS_Space.h"
#include "space_testing/SpaceTestAccess.h"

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
    CSS_Space small(nullptr, nullptr);
    SetWrittenScriptLimit(small, 4096);
    for (int i = 0; i < 2; ++i) {
        short load = -1;
        CSS_Space::ApplySpaceXml(&load, &small, text);
        const size_t count = CSS_Space::CountSpaceScript(&small);
        std::wstring out;
        CSS_Space::BuildSpaceScript(&small, out);
        if (count > small.WrittenScriptLimit() || out.size() > count)
            std::abort();
    }
    return 0;
}
