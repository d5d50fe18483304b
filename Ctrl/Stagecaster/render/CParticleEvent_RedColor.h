// The "REDCOLOR" event: sets the particle's red channel and fades it through its step.
#pragma once

#include "CParticleScalarEvent.h"

class CParticleEvent_RedColor : public CParticleScalarEvent {
protected:
    float &Field(CParticle &particle) const override { return particle.Colour.r; }
    float &Step(CParticle &particle) const override { return particle.ColourStep.r; }
    const wchar_t *Keyword() const override { return L"REDCOLOR"; }
    const wchar_t *WrongKeywordMessage() const override { return L"Expecting RedColor!"; }
};
