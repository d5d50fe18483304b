/*
 * Measures the address space in use and caps the process a fixed amount above it until the object
 * is destroyed.
 */
#include "reading_room.h"

#include <unistd.h>

#include <cstdio>

namespace sc::maxsdk {

namespace {

// The address space this process holds; 0 when it cannot be told.
uint64_t HeldAddressSpace() {
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long long pages = 0;
    // The first number in statm is the total size in pages: 1000 pages of 4096 bytes make 4096000.
    const bool read = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    return read && pageBytes > 0 ? pages * static_cast<uint64_t>(pageBytes) : 0;
}

} // namespace

ReadingRoom::ReadingRoom() {
    const uint64_t held = HeldAddressSpace();
    if (held == 0 || getrlimit(RLIMIT_AS, &kept_) != 0)
        return;
    const uint64_t limit = held + kReadingRoom;
    if (kept_.rlim_cur != RLIM_INFINITY && kept_.rlim_cur <= limit)
        return;
    // Only the soft limit changes; keeping the hard one lets the destructor raise it again.
    struct rlimit lower = kept_;
    lower.rlim_cur = static_cast<rlim_t>(limit);
    lowered_ = setrlimit(RLIMIT_AS, &lower) == 0;
}

ReadingRoom::~ReadingRoom() {
    if (lowered_)
        setrlimit(RLIMIT_AS, &kept_);
}

} // namespace sc::maxsdk
