// Reads arbitrary bytes as an .obj file.
#include "CSR_ObjAnimation.h"
#include "ModelFileReader.h"

#include <cstddef>
#include <cstdint>

// Parses the input as an object animation and traps when an accepted file's stored keys do not
// number KeyCount.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CSR_ObjAnimation animation;
    ModelFileReader reader;
    reader.Attach(data, size);
    if (ReadObjContents(&animation, &reader) == 1 && animation.Keys.size() != animation.KeyCount)
        __builtin_trap();
    return 0;
}
