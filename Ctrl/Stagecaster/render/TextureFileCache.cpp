/*
 * Shares textures between users by device, resolved paths and file stamps. Load looks the key up
 * in byKey_ and runs the loader only on a miss, while AddRef and Release find the entry by object
 * in byObject_. The two maps must change together, since a hit in the first is followed straight
 * into the second. A changed file gives a new key, so the old texture lives on beside the new one
 * until its users let go.
 */
#include "TextureFileCache.h"

#include "base/path.h"
#include "d3d9/d3d9.h"

#include <filesystem>

namespace {

// The size and modification time of a file; zero for none.
void StampOf(const std::wstring &path, int64_t &modified, uintmax_t &size) {
    modified = 0;
    size = 0;
    if (path.empty())
        return;
    const std::string native = sc::ResolvePath(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(native, error))
        return;
    // On failure file_size returns the largest value, so the size is put back to 0.
    size = std::filesystem::file_size(native, error);
    if (error)
        size = 0;
    const auto time = std::filesystem::last_write_time(native, error);
    if (!error)
        modified = time.time_since_epoch().count();
}

} // namespace

TextureFileCache &TextureFileCache::Shared() {
    // Never destroyed: meshes freed during the program's exit still give their textures back.
    static auto *cache = new TextureFileCache;
    return *cache;
}

IDirect3DTexture9 *TextureFileCache::Load(IDirect3DDevice9 *device, const std::wstring &first,
                                          const std::wstring &second,
                                          const std::function<IDirect3DTexture9 *()> &load) {
    if (!device)
        return nullptr;
    int64_t firstTime = 0, secondTime = 0;
    uintmax_t firstSize = 0, secondSize = 0;
    StampOf(first, firstTime, firstSize);
    StampOf(second, secondTime, secondSize);
    Key key{device,    sc::ResolvePath(first), second.empty() ? std::string() : sc::ResolvePath(second),
            firstTime, secondTime, firstSize, secondSize};
    auto found = byKey_.find(key);
    if (found != byKey_.end()) {
        Entry &entry = byObject_[found->second];
        ++entry.users;
        entry.texture->AddRef();
        return entry.texture;
    }
    IDirect3DTexture9 *texture = load();
    if (!texture)
        return nullptr;
    // Counts successful loader calls, including those that return a texture already known.
    ++filesLoaded_;
    IUnknown *object = texture;
    // A texture the loader handed out before (another key naming the same files) is counted as
    // that entry's.
    auto known = byObject_.find(object);
    // The loader's reference passes to the caller. The new key is not stored, so asking with it
    // again runs the loader again.
    if (known != byObject_.end()) {
        ++known->second.users;
        return texture;
    }
    texture->AddRef(); // the cache's own
    byObject_[object] = Entry{texture, 1, key};
    byKey_[key] = object;
    return texture;
}

void TextureFileCache::AddRef(IUnknown *object) {
    if (!object)
        return;
    auto it = byObject_.find(object);
    if (it != byObject_.end())
        ++it->second.users;
    object->AddRef();
}

void TextureFileCache::Release(IUnknown *object) {
    if (!object)
        return;
    auto it = byObject_.find(object);
    // For two users the entry goes at the second Release: the cache's reference is dropped first,
    // and the caller's own below keeps the object valid until then. The key is erased from byKey_
    // while the entry still holds it.
    if (it != byObject_.end() && it->second.users > 0 && --it->second.users == 0) {
        IDirect3DTexture9 *texture = it->second.texture;
        byKey_.erase(it->second.key);
        byObject_.erase(it);
        texture->Release();
    }
    object->Release();
}
