// The events that set one float of a particle (size, one colour channel, one velocity axis) and
// fade it through its step.
#pragma once

#include "CParticle.h"
#include "CParticleEvent.h"

class CParticleScalarEvent : public CParticleEvent {
public:
    void Apply(CParticle &particle) override;
    void ParseTokens(ParticleTokenCursor &cursor, ParticleTokenCursor end) override;

    ParticleRange Value;

protected:
    virtual float &Field(CParticle &particle) const = 0;
    virtual float &Step(CParticle &particle) const = 0;
    virtual const wchar_t *Keyword() const = 0;
    virtual const wchar_t *WrongKeywordMessage() const = 0;
};
