// The "EVENTTIMER" event: sets the particle's event clock, which moves its place among the
// sequence's events. It cannot fade.
#pragma once

#include "CParticle.h"
#include "CParticleEvent.h"

class CParticleEvent_EventTimer : public CParticleEvent {
public:
    void Apply(CParticle &particle) override;
    bool CanFade() const override { return false; }
    void ParseTokens(ParticleTokenCursor &cursor, ParticleTokenCursor end) override;

    ParticleRange Value;
};
