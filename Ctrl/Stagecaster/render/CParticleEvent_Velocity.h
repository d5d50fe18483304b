// The "VELOCITY" event: sets the particle's velocity vector and fades it through its step.
#pragma once

#include "CParticle.h"
#include "CParticleEvent.h"

class CParticleEvent_Velocity : public CParticleEvent {
public:
    void Apply(CParticle &particle) override;
    void ParseTokens(ParticleTokenCursor &cursor, ParticleTokenCursor end) override;

    ParticleVectorRange Value;
};
