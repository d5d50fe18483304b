// The framework's timer: time since a reset, which stops and starts, read from the system clock.
#include "framework/framework.h"

#include "base/clock.h"

// Seconds, from a clock that counts microseconds.
double CFWTimer::Now() const {
    return static_cast<double>(sc::ClockMicroseconds()) / 1e6;
}

void CFWTimer::Reset() {
    double now = Now();
    BaseTime = now;
    LastElapsedTime = now;
    StopTime = 0.0;
    Stopped = false;
}

void CFWTimer::Start() {
    double now = Now();
    // Moves the base by the length of the stop, so time resumes where it stood: base 10, stopped
    // at 12, started at 15 gives base 13 and a time of 2.
    if (Stopped)
        BaseTime += now - StopTime;
    StopTime = 0.0;
    LastElapsedTime = now;
    Stopped = false;
}

void CFWTimer::Stop() {
    // A second stop must not move StopTime.
    if (Stopped)
        return;
    double now = Now();
    StopTime = now;
    LastElapsedTime = now;
    Stopped = true;
}

// Steps a stopped timer by a tenth of a second; a running one reads the clock instead of StopTime.
void CFWTimer::Advance() {
    StopTime += 0.1;
}

double CFWTimer::GetAbsoluteTime() const {
    return Now();
}

double CFWTimer::GetTime() const {
    return (Stopped ? StopTime : Now()) - BaseTime;
}

double CFWTimer::GetElapsedTime() {
    double now = Stopped ? StopTime : Now();
    double elapsed = now - LastElapsedTime;
    LastElapsedTime = now;
    return elapsed < 0.0 ? 0.0 : elapsed;
}
