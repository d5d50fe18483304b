/*
 * Copies a key as raw bytes; the two must not overlap.
 */
#include "TransformKey.h"

#include <cstring>

void CopyTransformKey(TransformKey *destination, const TransformKey *source) {
    std::memcpy(static_cast<void *>(destination), source, sizeof(TransformKey));
}
