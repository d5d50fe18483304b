// The fixed-size records of a block of a model file, decoded straight into the arrays that hold
// them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

// The records of a block of the file, `stride` bytes apart, as a random-access range of the
// values `decode` makes of them: a vector is built from it in one pass, without first being
// filled with zeros.
template <typename Decode> class Records {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = decltype(std::declval<Decode>()(static_cast<const uint8_t *>(nullptr)));
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type *;
    using reference = value_type;

    Records(const uint8_t *at, size_t stride, Decode decode = {})
        : m_At(at), m_Stride(static_cast<difference_type>(stride)), m_Decode(decode) {}

    value_type operator*() const { return m_Decode(m_At); }
    value_type operator[](difference_type n) const { return m_Decode(m_At + n * m_Stride); }
    Records &operator++() {
        m_At += m_Stride;
        return *this;
    }
    Records operator++(int) {
        Records r = *this;
        m_At += m_Stride;
        return r;
    }
    Records &operator--() {
        m_At -= m_Stride;
        return *this;
    }
    Records operator--(int) {
        Records r = *this;
        m_At -= m_Stride;
        return r;
    }
    Records &operator+=(difference_type n) {
        m_At += n * m_Stride;
        return *this;
    }
    Records &operator-=(difference_type n) {
        m_At -= n * m_Stride;
        return *this;
    }
    friend Records operator+(Records r, difference_type n) { return r += n; }
    friend Records operator+(difference_type n, Records r) { return r += n; }
    friend Records operator-(Records r, difference_type n) { return r -= n; }
    friend difference_type operator-(const Records &a, const Records &b) {
        return (a.m_At - b.m_At) / a.m_Stride;
    }
    friend bool operator==(const Records &a, const Records &b) { return a.m_At == b.m_At; }
    friend auto operator<=>(const Records &a, const Records &b) { return a.m_At <=> b.m_At; }

private:
    const uint8_t *m_At;
    difference_type m_Stride;
    Decode m_Decode;
};

// Adds the `count` records at `at` to the end of `out` (a vector, or an array's elements being
// changed), whose capacity must hold them.
template <typename Decode, typename Out>
void AppendRecords(Out &out, const uint8_t *at, size_t count, size_t stride, Decode decode = {}) {
    const Records<Decode> first(at, stride, decode);
    out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(count));
}

// A record laid out as T is (little-endian 32-bit fields, on a little-endian machine), copied whole.
template <typename T> struct RawAt {
    T operator()(const uint8_t *p) const {
        T out;
        std::memcpy(static_cast<void *>(&out), p, sizeof out);
        return out;
    }
};

// Adds the `count` such records of `sizeof(T)` bytes at `at` to the end of `out`, whose capacity
// must hold them.
template <typename T> void AppendRaw(std::vector<T> &out, const uint8_t *at, size_t count) {
    static_assert(std::is_trivially_copyable_v<T> && std::endian::native == std::endian::little);
    AppendRecords<RawAt<T>>(out, at, count, sizeof(T));
}
