// Reads arbitrary bytes as an .ani file.
#include "BoneAnimationSet.h"
#include "ModelFileReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    BoneAnimationSet set;
    ModelFileReader reader;
    reader.Attach(data, size);
    if (ReadAniContents(&set, &reader) == 1 && set.BoneCount != 0) {
        // What the attach relies on: one track per bone plus a spare, FrameCount + 1 keys each.
        if (set.Bones.size() != size_t{set.BoneCount} + 1)
            __builtin_trap();
        for (size_t b = 0; b < set.BoneCount; ++b)
            if (set.KeysOf(set.Bones[b]).size() != size_t{set.Bones[b].FrameCount} + 1)
                __builtin_trap();
    }
    return 0;
}
