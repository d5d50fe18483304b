// Image files read and decoded ahead of the texture loads that name them, on worker threads. A
// caller that is about to load the textures of many files (a map's) names them first, in the
// order it will load them; while the set lives, a D3DXCreateTextureFromFile* call of this thread
// that names one of them takes its decoded image instead of reading and decoding the file, and
// gets what it would have got by itself (the same texture, or the same failure). Workers keep
// at most a few images ahead of the loads; what no load takes is dropped with the set.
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

class PreparedImageFiles {
public:
    // What reading and decoding one file gave.
    struct Result {
        bool read = false;    // the file could be read
        size_t bytes = 0;     // its size
        bool decoded = false; // its data decoded
        Image image;
    };

    explicit PreparedImageFiles(const std::vector<std::wstring> &files);
    ~PreparedImageFiles();
    PreparedImageFiles(const PreparedImageFiles &) = delete;
    PreparedImageFiles &operator=(const PreparedImageFiles &) = delete;

    // The result for `file` in the set this thread made last, waiting for it to be ready; false
    // when no set of this thread has the file (or it was taken or passed over already).
    static bool Take(const wchar_t *file, Result &out);

    // Files whose result a load took, and files whose reading has finished, since the set was made.
    size_t Taken() const;
    size_t Finished() const;

private:
    struct Entry {
        std::wstring file;
        bool done = false;
        bool gone = false; // taken, or dropped once a later file was taken
        Result result;
    };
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
    size_t finished_ = 0;
    size_t ahead_ = 0; // how many entries the workers may be ahead of the loads
    bool closing_ = false;
    std::vector<std::thread> workers_;
    PreparedImageFiles *outer_ = nullptr; // the set this thread made before, restored after
};

} // namespace sc::d3dx
