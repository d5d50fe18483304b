// The textures that meshes load from texture files, one per device and file (or pair of files)
// while the files stay unchanged: every mesh that names the file shares it, and it goes with the
// last of them. A shared texture is referenced and released through AddRef and Release here, so
// that the cache knows how many lists hold it; other objects pass through unchanged.
#pragma once

#include "base/unknown.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

struct IDirect3DDevice9;
struct IDirect3DTexture9;

class TextureFileCache {
public:
    static TextureFileCache &Shared();

    // The texture of `first` (and `second`, when not empty) on the device: the one loaded before
    // while it is in use and both files are unchanged, or the one `load` makes now. The caller
    // gets a reference and gives it back with Release. Null when `load` gives none.
    IDirect3DTexture9 *Load(IDirect3DDevice9 *device, const std::wstring &first, const std::wstring &second,
                            const std::function<IDirect3DTexture9 *()> &load);
    void AddRef(IUnknown *object);
    void Release(IUnknown *object);

    // Textures in use, and texture files loaded since the program started.
    size_t Size() const { return byObject_.size(); }
    uint64_t FilesLoaded() const { return filesLoaded_; }

private:
    using Key = std::tuple<IDirect3DDevice9 *, std::string, std::string, int64_t, int64_t, uintmax_t, uintmax_t>;
    struct Entry {
        IDirect3DTexture9 *texture = nullptr; // one reference, the cache's
        size_t users = 0;                     // references handed out and not given back
        Key key;
    };
    std::map<Key, IUnknown *> byKey_;
    std::unordered_map<IUnknown *, Entry> byObject_;
    uint64_t filesLoaded_ = 0;
};
