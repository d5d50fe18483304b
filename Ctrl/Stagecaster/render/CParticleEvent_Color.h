// The "COLOR" event: sets the particle's four colour channels and fades them through their steps.
#pragma once

#include "CParticle.h"
#include "CParticleEvent.h"

class CParticleEvent_Color : public CParticleEvent {
public:
    void Apply(CParticle &particle) override;
    void ParseTokens(ParticleTokenCursor &cursor, ParticleTokenCursor end) override;

    ParticleColourRange Value;
};
