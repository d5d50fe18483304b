// The texture-animation player of an item: its clock and the sequence being drawn.
#pragma once

#include "CTimer.h"

class CAnimSequence;

class CSprite {
public:
    virtual ~CSprite() = default;
    float Scale = 1.0f;
    float Reserved[3] = {0.0f, 0.0f, 0.0f};
    CTimer Timer;
    CAnimSequence *Sequence = nullptr; // not owned: the item owns its sequence
};
