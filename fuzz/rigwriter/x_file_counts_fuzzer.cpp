// Follows arbitrary bytes as an X file, the way the check before the scene library reads one.
// The scene fuzz target runs the check in the reading child, where a fault ends the child
// unseen; here it runs in this process.
#include <maxsdk/x_file_counts.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const sc::maxsdk::XFileCounts counts =
        sc::maxsdk::CheckXFileBytes(std::string_view(reinterpret_cast<const char *>(data), size));
    // A file is refused only as an X file, and one refused is not followed to its end.
    if (!counts.refusal.empty() && (!counts.x || counts.followed))
        __builtin_trap();
    return 0;
}
