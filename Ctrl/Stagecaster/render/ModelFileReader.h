// Readers of the three binary model files: .cha meshes, .ani bone animations and .obj object
// animations. All three are little-endian and begin with a length-prefixed header string.
//
// Every count is checked against the bytes left in the file and every index against the array
// it points into, so a truncated or malformed file fails its read (result 0) instead of reading
// past its end. Records read before the failure stay in the target, whose owner deletes it.
#pragma once

#include "base/types.h"
#include "d3dx/d3dx9math.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class CSR_MeshData;
class CSR_ObjAnimation;
struct BoneAnimationSet;

// The context of one read: the file's bytes and a cursor over them.
class ModelFileReader {
public:
    // Loads the regular file named by `path` (backslash separated, resolved case-insensitively).
    bool Open(std::wstring_view path);
    // Reads from `size` bytes at `data`, which must outlive the read.
    void Attach(const uint8_t *data, size_t size);
    void Close();

    size_t Remaining() const { return m_Size - m_Position; }
    // The bytes left, for a look ahead that takes nothing.
    const uint8_t *Ahead() const { return m_Data + m_Position; }
    // True when `count` records of `recordSize` bytes fit in the bytes left.
    bool Fits(uint64_t count, uint64_t recordSize) const {
        uint64_t bytes;
        return !__builtin_mul_overflow(count, recordSize, &bytes) && bytes <= Remaining();
    }

    // The next `count` bytes as one record, checked once: a pointer to them, taken, or null
    // (taking nothing) when fewer are left. Its fields are decoded with the Load functions below.
    const uint8_t *Take(size_t count) {
        if (count > Remaining()) {
            LastReadCount = 0;
            return nullptr;
        }
        const uint8_t *at = m_Data + m_Position;
        m_Position += count;
        LastReadCount = static_cast<DWORD>(count);
        return at;
    }
    // The same for a record the file may end inside: there it takes the bytes left and gives
    // them followed by zeros, with `complete` false, so that the fields before the end are
    // checked in their order (a zero passes every value check) before the read fails.
    const uint8_t *TakeRecord(size_t count, bool &complete) {
        complete = count <= Remaining();
        return complete ? Take(count) : TakePadded(count);
    }

    bool ReadBytes(void *out, size_t count);
    bool ReadU8(BYTE &out);
    bool ReadU16(WORD &out);
    bool ReadU32(DWORD &out);
    bool ReadI32(INT &out);
    bool ReadF32(FLOAT &out);
    bool ReadVector(D3DXVECTOR3 &out);

    // Byte count of the last successful read.
    DWORD LastReadCount = 0;
    // Why the last read refused the file, when the reason is worth telling the user; else empty.
    std::wstring Error;

private:
    // TakeRecord of a record the file ends inside.
    const uint8_t *TakePadded(size_t count);

    std::vector<uint8_t> m_Owned;
    std::vector<uint8_t> m_Padded; // the record TakeRecord gives when the file ends inside it
    const uint8_t *m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Position = 0;
};

// Little-endian fields of a record taken from the reader.
inline WORD LoadU16(const uint8_t *p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
inline DWORD LoadU32(const uint8_t *p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
inline INT LoadI32(const uint8_t *p) {
    return static_cast<INT>(LoadU32(p));
}
inline FLOAT LoadF32(const uint8_t *p) {
    const DWORD u = LoadU32(p);
    FLOAT f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline D3DXVECTOR3 LoadVector(const uint8_t *p) {
    return D3DXVECTOR3(LoadF32(p), LoadF32(p + 4), LoadF32(p + 8));
}

// A u32 byte count and that many bytes of 8-bit text, converted to wide text (UTF-8 when the
// bytes are valid UTF-8, otherwise one character per byte); the text ends at an embedded NUL.
bool ReadHeaderString(ModelFileReader *reader, std::wstring *out);

// Reads the header string and tells whether its text begins with the 13 characters of
// `expected` (ASCII, for instance "KERV CHA File"). An ASCII character stands for itself in
// UTF-8 and in the one-character-a-byte reading alike, and a NUL ends the text: the text begins
// with them exactly when the string's first 13 bytes are theirs, so the bytes are compared as
// they are, without making the text.
bool ReadHeaderMatching(ModelFileReader *reader, std::string_view expected);

// Whole-file reads: open `path`, check the header, read the body. 1 on success, 0 on failure.
int ReadChaFile(CSR_MeshData *mesh, ModelFileReader *reader, const std::wstring &path);
int ReadAniFile(BoneAnimationSet *set, const std::wstring &path, ModelFileReader *reader);
int ReadObjFile(CSR_ObjAnimation *animation, const std::wstring &path, ModelFileReader *reader);

// The same reads on a reader that already holds the file's bytes (header included).
int ReadChaContents(CSR_MeshData *mesh, ModelFileReader *reader);
int ReadAniContents(BoneAnimationSet *set, ModelFileReader *reader);
int ReadObjContents(CSR_ObjAnimation *animation, ModelFileReader *reader);

// Sections of a .cha body, in file order; each returns 1 on success and 0 on failure.
int ReadChaCameras(CSR_MeshData *mesh, ModelFileReader *reader);
int ReadChaLights(CSR_MeshData *mesh, ModelFileReader *reader);
int ReadChaMaterials(CSR_MeshData *mesh, ModelFileReader *reader);
int ReadChaObjects(CSR_MeshData *mesh, ModelFileReader *reader);
// Faces of the object at `object`: 1 on success, 0 on failure.
int ReadChaFaces(CSR_MeshData *mesh, ModelFileReader *reader, size_t object);
// Skin of the object at `object`: 1 when bones were read, 0 when the file holds none, -1 on failure.
int ReadChaSkin(CSR_MeshData *mesh, ModelFileReader *reader, size_t object);
// Bounds of every face group of the object at `object` over its faces' corners.
void ComputeGroupBounds(CSR_MeshData *mesh, size_t object);
