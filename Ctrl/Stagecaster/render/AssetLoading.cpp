/*
 * Turns files on disk into meshes, bone animations, object animations and compiled particle
 * scripts, and words the message shown when a file is refused. The animation loaders allocate the
 * result first, fill it from the file, and free it again on failure, so the caller gets either a
 * complete object or null. Bone animations and object animations also write into the mesh they are
 * given. The path checks return a reason as text that fits the last argument of ReportRefusedFile.
 */
#include "AssetLoading.h"

#include "BoneAnimationSet.h"
#include "CParticleEmitter.h"
#include "CSR_CharacterRender.h"
#include "CSR_MeshData.h"
#include "CSR_ObjAnimation.h"
#include "MeshServices.h"
#include "MeshTemplate.h"
#include "ModelFileCache.h"
#include "ModelFileReader.h"
#include "base/format.h"
#include "base/path.h"
#include "d3d9/d3d9.h"
#include "win/window.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

void ReportRefusedFile(const wchar_t *what, const std::wstring &path, const std::wstring &why) {
    // Within one call of the host a file is told once, however many items name it.
    thread_local uint64_t toldGeneration = 0;
    // Holds keys of the form what|path, so one path refused both as a mesh and as a texture is
    // told twice, once for each kind.
    thread_local std::set<std::wstring> told;
    if (sc::KeptPathAnswers::Active()) {
        // A new generation empties the set, so a file still refused in a later call is told again.
        // When no kept answers are active this block is skipped and every refusal shows a box.
        if (toldGeneration != sc::KeptPathAnswers::Generation()) {
            toldGeneration = sc::KeptPathAnswers::Generation();
            told.clear();
        }
        if (!told.insert(std::wstring(what) + L'|' + path).second)
            return;
    }
    // A NUL in the name would end the text there: it is shown as the escape \0.
    std::wstring shown;
    for (const wchar_t c : path)
        shown += c == L'\0' ? std::wstring(L"\\0") : std::wstring(1, c);
    const std::wstring text = sc::Format(L"The %s %s is not loaded: %s.", what, shown.c_str(), why.c_str());
    MessageBoxW(nullptr, text.c_str(), L"Stagecaster", MB_OK | MB_ICONWARNING);
}

std::wstring WhyNotAFile(const std::wstring &path) {
    // Tested before the file system is asked, because c_str() below would end at the NUL and stat
    // would look at a different, shorter name.
    if (path.find(L'\0') != std::wstring::npos)
        return L"the name holds a NUL character";
    struct stat st {};
    const std::string native = sc::ResolvePath(path);
    // stat follows symbolic links, so the tests below judge the target: a link to a folder is
    // reported as a folder.
    if (::stat(native.c_str(), &st) != 0)
        return L"the file cannot be found";
    if (S_ISDIR(st.st_mode))
        return L"the name is that of a folder";
    if (!S_ISREG(st.st_mode))
        return L"the name is that of a device or a pipe, not a file";
    if (::access(native.c_str(), R_OK) != 0)
        return L"the file cannot be read";
    return std::wstring();
}

// Picks between two reasons for a name the caller has already refused. It does not test whether
// the path is acceptable, and it never returns an empty text.
std::wstring WhyNameRefused(const std::wstring &path) {
    if (path.find(L'\0') != std::wstring::npos)
        return L"the name holds a NUL character";
    return L"the file does not lie in the style's folder";
}

CSR_MeshData *LoadChaMesh(const std::wstring &path, int drawKind) {
    // Every mesh of one file shares the file's arrays, read once while a mesh of it lives.
    return MeshTemplate::NewMesh(MeshTemplate::Find(path), drawKind);
}

void FreeAniAnimation(BoneAnimationSet *set) {
    delete set;
}

BoneAnimationSet *LoadAniAnimation(CSR_MeshData *mesh, const std::wstring &path) {
    auto *set = new BoneAnimationSet;
    // Many items naming one animation file read it from the disk once.
    std::shared_ptr<const std::vector<uint8_t>> bytes = ModelFileCache::Shared().Read(path);
    ModelFileReader reader;
    // The reader is declared after the shared bytes and is therefore destroyed before them, so the
    // buffer outlives its use here.
    if (bytes)
        reader.Attach(bytes->data(), bytes->size());
    // A file that could not be read counts as 0, the same as a failed parse; only 1 is success.
    const int read = bytes ? ReadAniContents(set, &reader) : 0;
    if (read != 1) {
        FreeAniAnimation(set);
        return nullptr;
    }
    // Set before attaching, because AttachBoneAnimation copies Mode into the mesh's object.
    set->Mode = 0;
    // A set the mesh refuses is not handed back as if it had been attached.
    if (!CSR_MeshData::AttachBoneAnimation(mesh, set)) {
        FreeAniAnimation(set);
        return nullptr;
    }
    return set;
}

CSR_ObjAnimation *LoadObjAnimation(CSR_CharacterRender *render, CSR_MeshData *mesh,
                                   const std::wstring &path) {
    auto *animation = new CSR_ObjAnimation;
    ModelFileReader reader;
    const int read = ReadObjFile(animation, path, &reader);
    reader.Close();
    if (read != 1) {
        // A failed read clears the keys of every object, while a successful one below replaces
        // only those of the first.
        if (mesh)
            for (auto &object : mesh->Objects) {
                object->ObjKeyCount = 0;
                object->ObjKeys.clear();
            }
        delete animation;
        return nullptr;
    }
    if (!mesh || mesh->Objects.empty())
        return animation;
    CSR_MeshObject &object = *mesh->Objects.front();
    // Kept so that a shorter animation does not cut the end time once keys are copied: with an old
    // end of 3000, keys up to 2000 leave 3000 and keys up to 4000 raise it to 4000.
    const DWORD oldEnd = object.BoneLastKeyTime;
    object.ObjKeyCount = 0;
    object.BoneLastKeyTime = 0;
    object.ObjKeys.clear();
    // The stated key count is capped by the keys really present, so the copy loop stays inside
    // animation->Keys.
    const size_t count = std::min<size_t>(animation->KeyCount, animation->Keys.size());
    auto keys = object.ObjKeys.Edit();
    keys.resize(count);
    object.ObjKeyCount = static_cast<WORD>(count);
    D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
    for (size_t k = 0; k < count; ++k) {
        TransformKey &key = keys[k];
        CopyTransformKey(&key, &animation->Keys[k]);
        if (render)
            render->TransformByView(&key);
        // The origin is taken after the view transform, so both sides of the subtraction are in
        // the same space. Transformed positions (5,0,0) and (7,0,1) become (0,0,0) and (2,0,1).
        if (k == 0)
            origin = key.Position;
        key.Position -= origin;
        if (key.Frame > object.BoneLastKeyTime)
            object.BoneLastKeyTime = key.Frame;
        if (static_cast<INT>(object.BoneLastKeyTime) <= static_cast<INT>(oldEnd))
            object.BoneLastKeyTime = oldEnd;
        // Only the value -1 is reset, and BoneTime with it; a clock with another value goes on.
        // AttachBoneAnimation, in contrast, always sets both to zero.
        if (object.BoneFrameTime == -1) {
            object.BoneFrameTime = 0;
            object.BoneTime = 0.0f;
        }
    }
    return animation;
}

// Only the key's position goes through the view; its other fields are left as they are.
void CSR_CharacterRender::TransformByView(TransformKey *key) const {
    if (key)
        key->Position = TransformPosition(key->Position, CurrentView());
}

bool CSR_CharacterRender::LoadParticleFile(const std::wstring &path, CParticleEmitter *emitter) {
    // Without a device nothing is read or compiled, and the call still counts as a success.
    if (!Device)
        return true;
    if (!emitter)
        return false;
    std::wstring text;
    // The result is not tested: an unreadable file leaves the text empty, which goes to Compile
    // like any other script, so the verdict comes from the error text alone.
    ReadFileText(path, text);
    emitter->Compile(text);
    // A failed compile leaves an error text that begins with the failure text.
    if (emitter->ErrorText.compare(0, std::wcslen(kParticleCompileFailure), kParticleCompileFailure) == 0)
        return false;
    // Has to follow Compile, which releases the point buffer and replaces the sequences; this
    // makes the buffer again and hands the device to the new sequences.
    emitter->RestoreDeviceObjects(Device);
    return true;
}
