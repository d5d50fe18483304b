// The .obj object animation reader: timed positions and rotations of one rigid object.
#include "CSR_ObjAnimation.h"
#include "ModelFileReader.h"

namespace {

constexpr uint64_t kKeyBytes = 11 * 4;

} // namespace

int ReadObjFile(CSR_ObjAnimation *animation, const std::wstring &path, ModelFileReader *reader) {
    if (!animation || !reader || !reader->Open(path))
        return 0;
    int result = ReadObjContents(animation, reader);
    reader->Close();
    return result;
}

int ReadObjContents(CSR_ObjAnimation *animation, ModelFileReader *reader) {
    if (!ReadHeaderMatching(reader, "KERV OBJ File"))
        return 0;
    // The exporter writes the header alone when no mesh was selected: an animation without keys.
    DWORD keyCount = 0, period = 0;
    if (reader->Remaining() != 0 &&
        (!reader->ReadU32(keyCount) || !reader->ReadU32(period) || !reader->Fits(keyCount, kKeyBytes)))
        return 0;
    animation->KeyCount = keyCount;
    animation->Keys.assign(keyCount, TransformKey{});
    // The keys fit in the bytes left (checked above): they are taken as one record.
    const uint8_t *p = reader->Take(static_cast<size_t>(keyCount * kKeyBytes));
    if (!p)
        return 0;
    DWORD lastTime = 0;
    for (TransformKey &key : animation->Keys) {
        // Time, position, rotation x y z w, scale (not used).
        const DWORD time = LoadU32(p);
        const D3DXVECTOR3 position = LoadVector(p + 4);
        const D3DXQUATERNION q(LoadF32(p + 16), LoadF32(p + 20), LoadF32(p + 24), LoadF32(p + 28));
        p += kKeyBytes;
        // The file's y and z axes point the other way from the engine's.
        key.Frame = time;
        key.Position = D3DXVECTOR3(position.x, -position.y, -position.z);
        key.Quaternion = D3DXQUATERNION(q.x, -q.y, -q.z, q.w);
        lastTime = time;
    }
    animation->KeyCount = keyCount;
    animation->LastKeyTime = lastTime;
    return 1;
}
