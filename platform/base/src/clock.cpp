/*
 * Supplies the program's time, either from a steady clock counted from start-up or from a manual
 * counter that stands still until advanced. The tick and performance-counter functions all read
 * ClockMicroseconds, so they switch source together. Sleep advances the counter in manual mode and
 * blocks the thread otherwise.
 */
#include "base/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace sc {

namespace {
using Steady = std::chrono::steady_clock;
const Steady::time_point g_start = Steady::now();
std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manualMicros{0};
std::atomic<uint64_t> g_offsetMicros{0}; // keeps real time from falling behind manual time

uint64_t RealMicros() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - g_start).count());
}
} // namespace

uint64_t ClockMicroseconds() {
    return g_manual ? g_manualMicros.load() : RealMicros() + g_offsetMicros;
}
uint64_t ClockMilliseconds() {
    return ClockMicroseconds() / 1000;
}

void SetManualClock(bool manual) {
    if (manual == g_manual)
        return;
    if (manual) {
        // Cuts to a whole millisecond (1234567 becomes 1234000), so millisecond advances stay on
        // millisecond boundaries.
        g_manualMicros = (RealMicros() + g_offsetMicros) / 1000 * 1000;
        g_manual = true;
    } else {
        uint64_t real = RealMicros();
        uint64_t manual = g_manualMicros;
        // With manual time at 9 s and real time at 4 s, the offset becomes 5 s and the clock
        // continues from 9 s. If real time is ahead, the clock jumps forward to it.
        g_offsetMicros = manual > real ? manual - real : 0;
        g_manual = false;
    }
}

bool IsManualClock() {
    return g_manual;
}

void AdvanceManualClock(uint64_t milliseconds) {
    g_manualMicros += milliseconds * 1000;
}

} // namespace sc

DWORD GetTickCount() {
    // Wraps to 0 after 2^32 ms, about 49.7 days; unsigned subtraction still gives correct shorter
    // intervals.
    return static_cast<DWORD>(sc::ClockMilliseconds());
}
DWORD timeGetTime() {
    return static_cast<DWORD>(sc::ClockMilliseconds());
}
ULONGLONG GetTickCount64() {
    return sc::ClockMilliseconds();
}

BOOL QueryPerformanceCounter(LARGE_INTEGER *count) {
    if (!count)
        return FALSE;
    count->QuadPart = static_cast<LONGLONG>(sc::ClockMicroseconds());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency) {
    if (!frequency)
        return FALSE;
    frequency->QuadPart = 1000000;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (sc::IsManualClock())
        sc::AdvanceManualClock(milliseconds); // a frozen clock would never move otherwise
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
