// Multiplicative (Fibonacci) hashing for the open-addressed tables and bit masks: a 64-bit key
// times 2^64 divided by the golden ratio carries every key bit into the high bits of the product,
// from which the tables take their slots.
#pragma once

#include <cstdint>

namespace sc {

inline constexpr uint64_t kFibonacciHashMultiplier = 0x9E3779B97F4A7C15ull;

// The key's bits spread over the product; take the slot from its high bits.
constexpr uint64_t FibonacciHash(uint64_t key) {
    return key * kFibonacciHashMultiplier;
}

} // namespace sc
