/*
 * Answers whole-file reads from memory where it can. Read compares the file's current size and
 * modification time with the entry under the same resolved path; a match is shared out, anything
 * else is loaded through a ModelFileReader. heldBytes_ must stay the sum of the entries' byte
 * counts.
 */
#include "ModelFileCache.h"

#include "ModelFileReader.h"
#include "base/path.h"

#include <filesystem>

ModelFileCache &ModelFileCache::Shared() {
    static ModelFileCache cache;
    return cache;
}

void ModelFileCache::Clear() {
    entries_.clear();
    heldBytes_ = 0;
}

std::shared_ptr<const std::vector<uint8_t>> ModelFileCache::Read(const std::wstring &path) {
    if (path.empty())
        return nullptr;
    const std::string native = sc::ResolvePath(path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(native, error);
    if (error || !std::filesystem::is_regular_file(status))
        return nullptr;
    const uintmax_t size = std::filesystem::file_size(native, error);
    if (error)
        return nullptr;
    const auto stamp = std::filesystem::last_write_time(native, error);
    if (error)
        return nullptr;
    const int64_t modified = stamp.time_since_epoch().count();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->native != native)
            continue;
        if (it->size == size && it->modified == modified) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().bytes;
        }
        heldBytes_ -= it->bytes->size();
        entries_.erase(it);
        break;
    }
    ModelFileReader reader;
    if (!reader.Open(path))
        return nullptr;
    ++diskReads_;
    auto bytes = std::make_shared<std::vector<uint8_t>>(reader.Remaining());
    // An empty file can leave the reader with a null data pointer, for which Take(0) returns null
    // just as a failure does, so the read is skipped and an empty vector results.
    if (!bytes->empty() && !reader.ReadBytes(bytes->data(), bytes->size()))
        return nullptr;
    // A file that changed while it was read is handed out but not kept.
    if (bytes->size() == size && bytes->size() <= kCapacityBytes) {
        entries_.push_front(Entry{native, size, modified, bytes});
        heldBytes_ += bytes->size();
        // The new entry alone fits the capacity, so eviction from the back stops before reaching
        // it. Callers still holding evicted bytes keep them alive through their shared_ptr.
        while (heldBytes_ > kCapacityBytes && !entries_.empty()) {
            heldBytes_ -= entries_.back().bytes->size();
            entries_.pop_back();
        }
    }
    return bytes;
}
