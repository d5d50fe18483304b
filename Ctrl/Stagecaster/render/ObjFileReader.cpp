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
    std::wstring header;
    if (!ReadHeaderString(reader, &header) || !HeaderMatches(header, L"KERV OBJ File"))
        return 0;
    // The exporter writes the header alone when no mesh was selected: an animation without keys.
    DWORD keyCount = 0, period = 0;
    if (reader->Remaining() != 0 &&
        (!reader->ReadU32(keyCount) || !reader->ReadU32(period) || !reader->Fits(keyCount, kKeyBytes)))
        return 0;
    animation->KeyCount = keyCount;
    animation->Keys.assign(keyCount, TransformKey{});
    DWORD lastTime = 0;
    for (TransformKey &key : animation->Keys) {
        DWORD time;
        D3DXVECTOR3 position, scale;
        D3DXQUATERNION q;
        if (!reader->ReadU32(time) || !reader->ReadVector(position) || !reader->ReadF32(q.x) ||
            !reader->ReadF32(q.y) || !reader->ReadF32(q.z) || !reader->ReadF32(q.w) ||
            !reader->ReadVector(scale))
            return 0;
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
