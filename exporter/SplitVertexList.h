// The output vertices made for one texture vertex: pairs of source and output vertex indexes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SplitVertexList {
    uint32_t count = 0;
    std::vector<uint32_t> source;
    std::vector<uint32_t> output;

    void Add(uint32_t src, uint32_t out) {
        source.push_back(src);
        output.push_back(out);
        count = static_cast<uint32_t>(source.size());
    }
    bool HoldsSource(uint32_t src) const;
    // Output index of the entry with that source, or -1.
    int64_t OutputOf(uint32_t src) const;
};
