// The "ALPHA" event: sets the particle's alpha and fades it through its step.
#pragma once

#include "CParticleScalarEvent.h"

class CParticleEvent_Alpha : public CParticleScalarEvent {
protected:
    float &Field(CParticle &particle) const override { return particle.Colour.a; }
    float &Step(CParticle &particle) const override { return particle.ColourStep.a; }
    const wchar_t *Keyword() const override { return L"ALPHA"; }
    const wchar_t *WrongKeywordMessage() const override { return L"Expecting Alpha!"; }
};
