// The model files' record layout: the bytes a record is written as, field by field, and back.
#include "model_layout/ModelFileLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ml = modellayout;

namespace {

// The little-endian bytes of the values, in the order given: what a record must encode to.
class Expected {
public:
    // The wider writers all come down to this one. Returning the object lets the fields of a
    // record be chained in the order they are expected.
    Expected &U8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // Low byte first, taken by shifts, so the expected bytes don't depend on the byte order of the
    // machine: 0x0102 gives 02 01.
    Expected &U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    // Low half first, and each half low byte first: 0x05060708 gives 08 07 06 05.
    Expected &U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    // The bits are copied into an integer because a cast would convert the value instead: 0.5f has
    // the bits 0x3F000000 and gives 00 00 00 3F.
    Expected &F32(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return U32(u);
    }
    Expected &V3(float x, float y, float z) { return F32(x).F32(y).F32(z); }
    std::vector<uint8_t> bytes;
};

// Copies the encoded record into the vector type that Expected collects, so one comparison covers
// the length as well as the bytes.
template <typename R> std::vector<uint8_t> Bytes(const R &r) {
    const auto a = ml::Encode(r);
    return {a.begin(), a.end()};
}

} // namespace

// Each record encodes its fields in declaration order, little-endian and packed, with fields of
// distinct values so that a swapped, dropped or padded field changes the bytes.
TEST(ModelLayout, RecordsEncodeTheirFieldsInFileOrder) {
    // The 16-bit type stands before floats, where an in-memory struct would normally be padded.
    // Packed, the record is 2 + 12 + 12 + 4 * 4 = 42 bytes.
    EXPECT_EQ(Bytes(ml::ChaLight{.type = 1,
                                 .position = {1, 2, 3},
                                 .target = {4, 5, 6},
                                 .colour = 0x00332211,
                                 .intensity = 0.5f,
                                 .hotspot = 0.25f,
                                 .falloff = 0.125f}),
              Expected().U16(1).V3(1, 2, 3).V3(4, 5, 6).U32(0x00332211).F32(0.5f).F32(0.25f).F32(0.125f).bytes);
    // The one byte of shininess puts opacity at the odd offset 17, so alignment padding would show
    // up here.
    EXPECT_EQ(Bytes(ml::ChaMaterial{.ambient = 0x010203,
                                    .diffuse = 0x040506,
                                    .specular = 0x070809,
                                    .colour4 = 0xB4B4B4,
                                    .shininess = 77,
                                    .opacity = 0.75f,
                                    .hasTexture = 1}),
              Expected().U32(0x010203).U32(0x040506).U32(0x070809).U32(0xB4B4B4).U8(77).F32(0.75f).U16(1).bytes);
    // The maximum of the bounds comes before the minimum. Multi-byte values such as 0x0102 have a
    // different value in each byte, so a wrong byte order shows too.
    EXPECT_EQ(Bytes(ml::ChaObject{.boundsCentre = {1, 2, 3},
                                  .nodePosition = {4, 5, 6},
                                  .boundsMax = {7, 8, 9},
                                  .boundsMin = {10, 11, 12},
                                  .placementPosition = {13, 14, 15},
                                  .placementScale = {16, 17, 18},
                                  .placementRotation = {19, 20, 21},
                                  .unusedFlag = 0x0102,
                                  .visible = 0x0304,
                                  .vertexCount = 0x05060708,
                                  .hasUV = 9,
                                  .hasUV2 = 10}),
              Expected()
                  .V3(1, 2, 3)
                  .V3(4, 5, 6)
                  .V3(7, 8, 9)
                  .V3(10, 11, 12)
                  .V3(13, 14, 15)
                  .V3(16, 17, 18)
                  .V3(19, 20, 21)
                  .U16(0x0102)
                  .U16(0x0304)
                  .U32(0x05060708)
                  .U8(9)
                  .U8(10)
                  .bytes);
    ml::ChaBone bone{.weightCount = 3, .parent = 0xFFFF, .childCount = 2, .bind = {1, 2, 3}};
    Expected bytes;
    bytes.U16(3).U16(0xFFFF).U16(2).V3(1, 2, 3);
    // Sixteen different values fix the order of the matrix elements, so a transposed matrix would
    // fail.
    for (int i = 0; i < 16; ++i) {
        bone.inverseBind[i] = static_cast<float>(i) + 0.5f;
        bytes.F32(static_cast<float>(i) + 0.5f);
    }
    EXPECT_EQ(Bytes(bone), bytes.bytes);
    EXPECT_EQ(Bytes(ml::ChaFaces{.faceCount = 0x0A0B0C0D, .material = 0x0102, .groupCount = 7}),
              Expected().U32(0x0A0B0C0D).U16(0x0102).U32(7).bytes);
    // The group id is signed: -2 is written as its two's complement, 0xFFFFFFFE.
    EXPECT_EQ(Bytes(ml::ChaGroup{.groupId = -2, .faceCount = 5}), Expected().U32(0xFFFFFFFE).U32(5).bytes);
    EXPECT_EQ(Bytes(ml::ChaFace{.corners = {1, 0x0203, 4}}), Expected().U16(1).U16(0x0203).U16(4).bytes);
    // The rotation is written x, y, z and then w; moving w to the front would change the bytes.
    EXPECT_EQ(Bytes(ml::AniKey{.time = 40, .translation = {1, 2, 3}, .qx = 4, .qy = 5, .qz = 6, .qw = 7}),
              Expected().U32(40).V3(1, 2, 3).F32(4).F32(5).F32(6).F32(7).bytes);
}

// OffsetOf names where a field's bytes start, and Decode gives back what Encode wrote.
TEST(ModelLayout, OffsetsNameTheFieldsBytesAndDecodeUndoesEncode) {
    const ml::ChaLight light{.type = 7, .colour = 0xAABBCCDD, .falloff = -3.5f};
    const auto bytes = ml::Encode(light);
    uint32_t colour;
    // The field starts at 2 + 12 + 12 = 26, which is not a multiple of four, so it is copied out
    // and not read through a uint32_t pointer.
    std::memcpy(&colour, bytes.data() + ml::OffsetOf<&ml::ChaLight::colour>(), 4);
    EXPECT_EQ(colour, 0xAABBCCDDu);
    float falloff;
    std::memcpy(&falloff, bytes.data() + ml::OffsetOf<&ml::ChaLight::falloff>(), 4);
    EXPECT_EQ(falloff, -3.5f);
    // The last field starts at 38 and takes 4 bytes, which ends the record at 42 with no tail
    // padding.
    EXPECT_EQ(ml::OffsetOf<&ml::ChaLight::falloff>() + 4, bytes.size());

    const ml::ChaLight back = ml::Decode<ml::ChaLight>(bytes.data());
    EXPECT_EQ(back.type, 7);
    EXPECT_EQ(back.colour, 0xAABBCCDDu);
    EXPECT_EQ(back.falloff, -3.5f);

    ml::ChaBone bone{.weightCount = 1, .parent = 4, .childCount = 2, .bind = {0.5f, -1, 2}};
    bone.inverseBind[15] = 9;
    // The encoded temporary lives until the end of this statement, long enough for Decode to read
    // it; the result is held by value.
    const ml::ChaBone again = ml::Decode<ml::ChaBone>(ml::Encode(bone).data());
    EXPECT_EQ(again.parent, 4);
    EXPECT_EQ(again.childCount, 2);
    EXPECT_EQ(again.bind.y, -1.0f);
    EXPECT_EQ(again.inverseBind[15], 9.0f);
    // The second flag alone leaves the size at the plain vertex; with both flags set, two UV
    // records are added.
    EXPECT_EQ(ml::ChaVertexBytes(false, true), ml::RecordBytes<ml::ChaVertex>());
    EXPECT_EQ(ml::ChaVertexBytes(true, true), ml::RecordBytes<ml::ChaVertex>() + 2 * ml::RecordBytes<ml::ChaUV>());
}
