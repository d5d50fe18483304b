// The process clock in milliseconds. It is monotonic and starts near 0 when the process first asks.
// A headless host may switch it to manual mode and advance it by hand, so that timers, animation
// and frame timing are deterministic in tests.
#pragma once

#include "base/types.h"

namespace sc {

// Milliseconds since the clock started (real or manual).
uint64_t ClockMilliseconds();
// Microseconds, for fine timing; in manual mode the manual time times 1000.
uint64_t ClockMicroseconds();
// Manual mode keeps the time frozen until AdvanceManualClock; switching keeps the current value.
void SetManualClock(bool manual);
bool IsManualClock();
void AdvanceManualClock(uint64_t milliseconds);

} // namespace sc

// Wall milliseconds of the process clock (wraps at 2^32 as on Windows).
DWORD GetTickCount();
DWORD timeGetTime();
ULONGLONG GetTickCount64();

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
};
// Counter in microseconds, frequency 1,000,000.
BOOL QueryPerformanceCounter(LARGE_INTEGER *count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency);
void Sleep(DWORD milliseconds);
