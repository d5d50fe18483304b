// The records of the .cha and .ani model files, each field named with its type in file order:
// the one description the engine's readers, the exporter and the tests' file writer share.
// Every field is little-endian and packed; a record's members are its fields in the order the
// file holds them, so that Encode, Decode, RecordBytes and OffsetOf follow from the declaration.
//
// A file starts with its header, a length-prefixed string (a 32-bit byte count, then the bytes).
//
// .cha: a camera count (U32) and that many ChaCamera; a light count and that many ChaLight; a
// material count and that many materials, each its name (a string), a ChaMaterial, its
// texture's name (a string) when hasTexture is 1, a sub-material count (U32) and that many
// sub-material ids (U32); an object count and that many objects, each its name (a string), a
// ChaObject, vertexCount vertices (ChaVertexBytes), a ChaFaces with its groups, and a skin.
// A ChaFaces of no groups is followed by one ChaSingleGroup and faceCount ChaFace; of groups, by
// that many ChaGroup each followed by its faceCount ChaFace. A skin is a bone count (U32) and
// that many bones, each a ChaBone, childCount child indexes (U32) and weightCount ChaWeight.
//
// .ani: a bone count (U32), nothing after it when it is 0; else an AniTrack, frameCount root
// positions (Vec3), then for each bone its bind position (Vec3) and frameCount AniKey.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace modellayout {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// The field of view in radians, the camera's up direction, its position and where it looks.
struct ChaCamera {
    float fov = 0;
    Vec3 up{}, eye{}, target{};
};

// type 1 a spot light, 0 an omni light; colour 0x00BBGGRR; the cone's angles in radians.
struct ChaLight {
    uint16_t type = 0;
    Vec3 position{}, target{};
    uint32_t colour = 0;
    float intensity = 0, hotspot = 0, falloff = 0;
};

// A material after its name: colours 0x00BBGGRR, shininess 0..100, opacity 0..1.
struct ChaMaterial {
    uint32_t ambient = 0, diffuse = 0, specular = 0, colour4 = 0;
    uint8_t shininess = 0;
    float opacity = 0;
    uint16_t hasTexture = 0;
};

// A mesh object after its name: its bounds, the node it turns about, its placement, whether it
// is drawn, and the vertices that follow (with a UV pair when hasUV is 1, and a second one
// then when hasUV2 is not 0).
struct ChaObject {
    Vec3 boundsCentre{}, nodePosition{}, boundsMax{}, boundsMin{};
    Vec3 placementPosition{}, placementScale{}, placementRotation{};
    uint16_t unusedFlag = 0, visible = 0;
    uint32_t vertexCount = 0;
    uint8_t hasUV = 0, hasUV2 = 0;
};

// A vertex; its UV pairs (ChaUV) follow it as its object says.
struct ChaVertex {
    Vec3 position{}, normal{};
};

struct ChaUV {
    float u = 0, v = 0;
};

// The faces of an object: their count, the material (an index of the material list) and the
// count of groups that follow (0: one group of every face).
struct ChaFaces {
    uint32_t faceCount = 0;
    uint16_t material = 0;
    uint32_t groupCount = 0;
};

// The one group of an object without groups: its faces follow.
struct ChaSingleGroup {
    int32_t groupId = -1;
};

// A group of faces, its faceCount faces after it.
struct ChaGroup {
    int32_t groupId = -1;
    uint32_t faceCount = 0;
};

// Three vertex indexes.
struct ChaFace {
    std::array<uint16_t, 3> corners{};
};

// A bone of a skin: parent 0xFFFF for a root; its child list and its weights follow.
struct ChaBone {
    uint16_t weightCount = 0, parent = 0xFFFF, childCount = 0;
    Vec3 bind{};
    std::array<float, 16> inverseBind{};
};

struct ChaWeight {
    uint32_t vertex = 0;
    float weight = 0;
};

// After a .ani file's bone count, when it is not 0: the keys a track holds and their rate.
struct AniTrack {
    uint32_t frameCount = 0, framesPerSecond = 0;
};

// A key of a bone's track: its time in milliseconds, its translation and its rotation.
struct AniKey {
    uint32_t time = 0;
    Vec3 translation{};
    float qx = 0, qy = 0, qz = 0, qw = 1;
};

// ---- what follows from the declarations ----

template <typename T> struct FieldBytes {
    static_assert(std::is_arithmetic_v<T>, "a field is a number, a Vec3 or an array of them");
    static constexpr size_t value = sizeof(T);
};
template <> struct FieldBytes<Vec3> {
    static constexpr size_t value = 12;
};
template <typename T, size_t N> struct FieldBytes<std::array<T, N>> {
    static constexpr size_t value = N * FieldBytes<T>::value;
};

namespace detail {

// Converts to any field type, to count the fields an aggregate takes (never evaluated).
struct AnyField {
    template <typename T> operator T() const;
};
template <size_t> using Any = AnyField;

template <typename R, size_t... I> constexpr bool TakesFields(std::index_sequence<I...>) {
    return requires { R{Any<I>{}...}; };
}

template <typename R, size_t N = 0> constexpr size_t CountFields() {
    if constexpr (TakesFields<R>(std::make_index_sequence<N + 1>()))
        return CountFields<R, N + 1>();
    else
        return N;
}

} // namespace detail

template <typename R> constexpr size_t kFieldCount = detail::CountFields<std::remove_const_t<R>>();

// Calls `f` with each field of `r` in file order.
template <typename R, typename F> constexpr void ForEachField(R &r, F &&f) {
    constexpr size_t n = kFieldCount<R>;
    static_assert(n >= 1 && n <= 12, "a record of 1 to 12 fields");
    if constexpr (n == 1) {
        auto &[a] = r;
        f(a);
    } else if constexpr (n == 2) {
        auto &[a, b] = r;
        f(a), f(b);
    } else if constexpr (n == 3) {
        auto &[a, b, c] = r;
        f(a), f(b), f(c);
    } else if constexpr (n == 4) {
        auto &[a, b, c, d] = r;
        f(a), f(b), f(c), f(d);
    } else if constexpr (n == 5) {
        auto &[a, b, c, d, e] = r;
        f(a), f(b), f(c), f(d), f(e);
    } else if constexpr (n == 6) {
        auto &[a, b, c, d, e, g] = r;
        f(a), f(b), f(c), f(d), f(e), f(g);
    } else if constexpr (n == 7) {
        auto &[a, b, c, d, e, g, h] = r;
        f(a), f(b), f(c), f(d), f(e), f(g), f(h);
    } else if constexpr (n == 8) {
        auto &[a, b, c, d, e, g, h, i] = r;
        f(a), f(b), f(c), f(d), f(e), f(g), f(h), f(i);
    } else if constexpr (n == 9) {
        auto &[a, b, c, d, e, g, h, i, j] = r;
        f(a), f(b), f(c), f(d), f(e), f(g), f(h), f(i), f(j);
    } else if constexpr (n == 10) {
        auto &[a, b, c, d, e, g, h, i, j, k] = r;
        f(a), f(b), f(c), f(d), f(e), f(g), f(h), f(i), f(j), f(k);
    } else if constexpr (n == 11) {
        auto &[a, b, c, d, e, g, h, i, j, k, l] = r;
        f(a), f(b), f(c), f(d), f(e), f(g), f(h), f(i), f(j), f(k), f(l);
    } else {
        auto &[a, b, c, d, e, g, h, i, j, k, l, m] = r;
        f(a), f(b), f(c), f(d), f(e), f(g), f(h), f(i), f(j), f(k), f(l), f(m);
    }
}

// The bytes a record takes in the file.
template <typename R> constexpr size_t RecordBytes() {
    R r{};
    size_t bytes = 0;
    ForEachField(r, [&]<typename F>(F &) { bytes += FieldBytes<F>::value; });
    return bytes;
}

namespace detail {
template <typename> struct MemberOf;
template <typename R, typename T> struct MemberOf<T R::*> {
    using Record = R;
    using Field = T;
};
} // namespace detail

// Where the field `Member` (as &ChaLight::colour) starts in its record's bytes.
template <auto Member> constexpr size_t OffsetOf() {
    using R = typename detail::MemberOf<decltype(Member)>::Record;
    using T = typename detail::MemberOf<decltype(Member)>::Field;
    R r{};
    size_t at = 0, found = 0;
    ForEachField(r, [&]<typename F>(F &field) {
        if constexpr (std::is_same_v<F, T>)
            if (&field == &(r.*Member))
                found = at;
        at += FieldBytes<F>::value;
    });
    return found;
}

// The bytes of a vertex of an object with the given UV flags.
constexpr size_t ChaVertexBytes(bool hasUV, bool hasUV2) {
    return RecordBytes<ChaVertex>() + (hasUV ? RecordBytes<ChaUV>() * (hasUV2 ? 2 : 1) : 0);
}

namespace detail {

template <typename T, typename F> constexpr void ScalarsOf(T &v, F &f) {
    if constexpr (std::is_same_v<std::remove_const_t<T>, Vec3>) {
        f(v.x), f(v.y), f(v.z);
    } else if constexpr (requires { v.size(); }) {
        for (auto &e : v)
            f(e);
    } else {
        f(v);
    }
}

template <typename T> using BitsOf =
    std::conditional_t<sizeof(T) == 1, uint8_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>>;

} // namespace detail

// Calls `f` with each number of `r` in file order (a Vec3's x, y and z, an array's elements).
template <typename R, typename F> constexpr void ForEachScalar(R &r, F &&f) {
    ForEachField(r, [&](auto &field) { detail::ScalarsOf(field, f); });
}

// The bytes of `r` as the file holds them.
template <typename R> constexpr std::array<uint8_t, RecordBytes<R>()> Encode(const R &r) {
    std::array<uint8_t, RecordBytes<R>()> bytes{};
    size_t at = 0;
    ForEachScalar(r, [&]<typename T>(const T &v) {
        const auto bits = std::bit_cast<detail::BitsOf<T>>(v);
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[at++] = static_cast<uint8_t>(bits >> (8 * i));
    });
    return bytes;
}

// The record of the RecordBytes<R>() bytes at `p`.
template <typename R> constexpr R Decode(const uint8_t *p) {
    R r{};
    ForEachScalar(r, [&]<typename T>(T &v) {
        detail::BitsOf<T> bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits = static_cast<detail::BitsOf<T>>(bits | (detail::BitsOf<T>{*p++} << (8 * i)));
        v = std::bit_cast<T>(bits);
    });
    return r;
}

} // namespace modellayout
