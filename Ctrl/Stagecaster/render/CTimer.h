// The clock of a sprite: the frame render adds 50 ms to Time every frame while Running.
#pragma once

class CTimer {
public:
    virtual ~CTimer() = default;
    bool Running = false;
    float Time = 0.0f; // milliseconds
};
