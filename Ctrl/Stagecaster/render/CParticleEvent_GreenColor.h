// The "GREENCOLOR" event: sets the particle's green channel and fades it through its step.
#pragma once

#include "CParticleScalarEvent.h"

class CParticleEvent_GreenColor : public CParticleScalarEvent {
protected:
    float &Field(CParticle &particle) const override { return particle.Colour.g; }
    float &Step(CParticle &particle) const override { return particle.ColourStep.g; }
    const wchar_t *Keyword() const override { return L"GREENCOLOR"; }
    const wchar_t *WrongKeywordMessage() const override { return L"Expecting GreenColor!"; }
};
