/*
 * Reads and decodes a list of image files on worker threads, so that loads on the creating thread
 * can pick up finished images instead of doing the work themselves. Workers claim entries in list
 * order, but stay within a window ahead of the last load. Take looks through the sets open on the
 * calling thread, innermost first, and hands each result out once. One mutex guards the entries
 * and counters; one condition signals finished entries, the other signals room to go on.
 */
#include "d3dx/prepared_images.h"

#include "base/files.h"

#include <algorithm>

namespace sc::d3dx {
namespace {

thread_local PreparedImageFiles *tCurrent = nullptr;

// Texture files are read up to this size, as the loads read them (so a size fits in 32 bits).
constexpr size_t kMaxFileBytes = size_t{1} << 31;

} // namespace

PreparedImageFiles::PreparedImageFiles(const std::vector<std::wstring> &files, const TextureLoad &load)
    : withMips_(true), load_(load) {
    Start(files);
}

PreparedImageFiles::PreparedImageFiles(const std::vector<std::wstring> &files) {
    Start(files);
}

void PreparedImageFiles::Start(const std::vector<std::wstring> &files) {
    // Sets nest as a per-thread chain, so they must be destroyed on the creating thread in reverse
    // order of construction.
    outer_ = tCurrent;
    tCurrent = this;
    entries_.reserve(files.size());
    // A repeated name keeps its first position. Neither entries_ nor index_ changes size once the
    // workers run, so index_ is read without the lock.
    for (const std::wstring &file : files)
        if (!file.empty() && index_.emplace(file, entries_.size()).second)
            entries_.push_back(Entry{file, false, false, Result{}});
    if (entries_.empty())
        return;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // With 4 cores and 10 files this gives 4 workers and a window of 8: entry 8 is not begun until
    // a load has passed entry 0.
    const size_t count = std::min<size_t>({cores, 8, entries_.size()});
    ahead_ = 2 * count;
    workers_.reserve(count);
    for (size_t i = 0; i < count; ++i)
        workers_.emplace_back([this] { Work(); });
}

PreparedImageFiles::~PreparedImageFiles() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that a worker about to wait cannot miss the wake-up. A worker in
        // the middle of a file finishes it before the join returns.
        closing_ = true;
    }
    room_.notify_all();
    for (std::thread &worker : workers_)
        worker.join();
    tCurrent = outer_;
}

void PreparedImageFiles::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        room_.wait(lock, [this] { return closing_ || next_ >= entries_.size() || next_ < passed_ + ahead_; });
        if (closing_ || next_ >= entries_.size())
            return;
        const size_t at = next_++;
        if (entries_[at].gone)
            continue;
        const std::wstring file = entries_[at].file;
        lock.unlock();
        Result result;
        std::vector<uint8_t> bytes;
        result.read = sc::ReadRegularFile(std::wstring_view(file), bytes, kMaxFileBytes);
        result.bytes = bytes.size();
        if (result.read && !bytes.empty())
            result.decoded = DecodeImage(bytes.data(), bytes.size(), result.image);
        if (result.decoded && withMips_)
            MakeMips(result.image, load_, result.mips);
        lock.lock();
        Entry &entry = entries_[at];
        // A load may have passed this entry over during the decode; its result is then dropped.
        if (!entry.gone)
            entry.result = std::move(result);
        entry.done = true;
        ++finished_;
        ready_.notify_all();
    }
}

bool PreparedImageFiles::Take(const wchar_t *file, Result &out) {
    if (!file)
        return false;
    for (PreparedImageFiles *set = tCurrent; set; set = set->outer_)
        if (set->TakeHere(file, out))
            return true;
    return false;
}

bool PreparedImageFiles::TakeHere(const wchar_t *file, Result &out) {
    auto found = index_.find(file);
    if (found == index_.end())
        return false;
    const size_t at = found->second;
    std::unique_lock<std::mutex> lock(mutex_);
    Entry &entry = entries_[at];
    if (entry.gone)
        return false;
    ++asked_;
    // A file no worker has begun is not waited for: the load reads it itself.
    bool took = false;
    if (at < next_) {
        // A worker has claimed this entry, and it marks the entry done even when the read or
        // decode fails, so the wait ends.
        ready_.wait(lock, [&entry] { return entry.done; });
        out = std::move(entry.result);
        took = true;
        ++taken_;
    }
    entry.gone = true;
    entry.result = Result{};
    // The loads go in the order the files were named: those passed over are not asked for now.
    if (at >= passed_) {
        for (size_t i = passed_; i < at; ++i) {
            entries_[i].gone = true;
            entries_[i].result = Result{};
        }
        passed_ = at + 1;
    }
    lock.unlock();
    // Moving passed_ shifts the window, which may free several workers at once.
    room_.notify_all();
    return took;
}

size_t PreparedImageFiles::Taken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_;
}

size_t PreparedImageFiles::Asked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
}

size_t PreparedImageFiles::Finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

} // namespace sc::d3dx
