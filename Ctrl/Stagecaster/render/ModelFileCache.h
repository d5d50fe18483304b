// The bytes of recently read model files, kept while each file stays unchanged (same size and
// modification time), so that many items naming one mesh file read it once. The cache holds
// at most a fixed number of bytes and drops the least recently used files beyond it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class ModelFileCache {
public:
    static ModelFileCache &Shared();

    // The whole regular file at `path` (backslash separated), or null when it cannot be read.
    std::shared_ptr<const std::vector<uint8_t>> Read(const std::wstring &path);
    void Clear();

    // Files read from disk since the cache was made (hits do not count).
    uint64_t DiskReads() const { return diskReads_; }
    static constexpr size_t kCapacityBytes = 64u << 20;

private:
    struct Entry {
        std::string native; // resolved path
        uintmax_t size = 0;
        int64_t modified = 0;
        std::shared_ptr<const std::vector<uint8_t>> bytes;
    };
    std::list<Entry> entries_; // most recent first
    size_t heldBytes_ = 0;
    uint64_t diskReads_ = 0;
};
