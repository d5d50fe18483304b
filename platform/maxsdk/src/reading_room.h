// The address space a scene's reading may take.
#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace sc::maxsdk {

// The address space a reading child may take beyond what it holds when it starts reading. The
// largest of the scene library's own test models takes under 100 MB to read; a file that
// declares a count of millions which no check catches (the library's OFF reader takes 16 GB for
// a count in a 300-byte file) fails at this limit, as a refusal, instead of taking the machine's
// memory.
constexpr uint64_t kReadingRoom = uint64_t{2} << 30;

// For as long as it lives: this process's address space is limited to what it holds and
// `kReadingRoom` more (a lower limit already set stays), so that an allocation past it fails.
// The limit is put back as it was at the end.
class ReadingRoom {
public:
    ReadingRoom();
    ReadingRoom(const ReadingRoom &) = delete;
    ReadingRoom &operator=(const ReadingRoom &) = delete;
    ~ReadingRoom();

private:
    struct rlimit kept_ {};
    bool lowered_ = false;
};

} // namespace sc::maxsdk
