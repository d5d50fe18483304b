/*
 * Scans one texture vertex's pairs linearly for a source vertex.
 */
#include "SplitVertexList.h"

bool SplitVertexList::HoldsSource(uint32_t src) const {
    for (uint32_t s : source)
        if (s == src)
            return true;
    return false;
}

// The first match wins; int64_t keeps -1 distinct from every uint32_t index.
int64_t SplitVertexList::OutputOf(uint32_t src) const {
    for (std::size_t i = 0; i < source.size(); ++i)
        if (source[i] == src)
            return output[i];
    return -1;
}
