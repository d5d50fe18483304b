// Image files read and decoded ahead of the texture loads that name them, on worker threads. A
// caller that is about to load the textures of many files (a map's) names them first, in the
// order it will load them; while the set lives, a D3DXCreateTextureFromFile* call of this thread
// that names one of them takes its decoded image instead of reading and decoding the file, and
// gets what it would have got by itself (the same texture, or the same failure). Workers keep
// at most a few images ahead of the loads; what no load takes is dropped with the set. Told the
// arguments the loads will pass, the workers also make the levels of each texture.
#pragma once

#include "d3dx/image.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace sc::d3dx {

// The arguments of D3DXCreateTextureFromFileEx that shape a texture's levels.
struct TextureLoad {
    UINT width = D3DX_DEFAULT, height = D3DX_DEFAULT, mipLevels = D3DX_DEFAULT;
    DWORD filter = D3DX_DEFAULT, mipFilter = D3DX_DEFAULT;
    D3DCOLOR colorKey = 0;
};

// Every level of a 32-bit colour texture, made from a decoded image as a load with the given
// arguments makes them, for the image's own format. A load uses them only when what it works out
// for itself (sizes, level count, filters, format) is what they were made for.
struct PreparedMips {
    bool made = false;
    UINT width = 0, height = 0, count = 0;
    DWORD filter = 0, mipFilter = 0;
    D3DCOLOR colorKey = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<std::vector<uint8_t>> bytes; // each level's rows, without padding
};
// Makes `out` for an eight-bit colour image (leaves it not made for any other).
void MakeMips(const Image &image, const TextureLoad &load, PreparedMips &out);

class PreparedImageFiles {
public:
    // What reading and decoding one file gave.
    struct Result {
        bool read = false;    // the file could be read
        size_t bytes = 0;     // its size
        bool decoded = false; // its data decoded
        Image image;
        PreparedMips mips; // made when the set knows the loads' arguments
    };

    explicit PreparedImageFiles(const std::vector<std::wstring> &files);
    // The workers also make each image's levels as loads with the arguments `load` would.
    PreparedImageFiles(const std::vector<std::wstring> &files, const TextureLoad &load);
    ~PreparedImageFiles();
    PreparedImageFiles(const PreparedImageFiles &) = delete;
    PreparedImageFiles &operator=(const PreparedImageFiles &) = delete;

    // The result for `file` in the set this thread made last, waiting for it to be ready; false
    // when no set of this thread has the file (or it was taken or passed over already).
    static bool Take(const wchar_t *file, Result &out);

    // Files whose result a load took, and files whose reading has finished, since the set was made.
    size_t Taken() const;
    size_t Finished() const;
    // Files a load asked for while the set still held them: taken, or read by the load itself
    // because no worker had begun them. Unlike Taken, it does not depend on how far the workers got.
    size_t Asked() const;

private:
    struct Entry {
        std::wstring file;
        bool done = false;
        bool gone = false; // taken, or dropped once a later file was taken
        Result result;
    };
    void Start(const std::vector<std::wstring> &files);
    void Work();
    bool TakeHere(const wchar_t *file, Result &out);

    std::vector<Entry> entries_;
    std::unordered_map<std::wstring, size_t> index_;
    mutable std::mutex mutex_;
    std::condition_variable ready_; // an entry is done
    std::condition_variable room_;  // the loads moved on, or the set is closing
    size_t next_ = 0;               // the next entry a worker reads
    size_t passed_ = 0;             // entries before it are taken or dropped
    size_t taken_ = 0;
    size_t asked_ = 0;
    size_t finished_ = 0;
    size_t ahead_ = 0; // how many entries the workers may be ahead of the loads
    bool closing_ = false;
    std::vector<std::thread> workers_;
    PreparedImageFiles *outer_ = nullptr; // the set this thread made before, restored after
    bool withMips_ = false;
    TextureLoad load_;
};

} // namespace sc::d3dx
