// The "BLUECOLOR" event: sets the particle's blue channel and fades it through its step.
#pragma once

#include "CParticleScalarEvent.h"

class CParticleEvent_BlueColor : public CParticleScalarEvent {
protected:
    float &Field(CParticle &particle) const override { return particle.Colour.b; }
    float &Step(CParticle &particle) const override { return particle.ColourStep.b; }
    const wchar_t *Keyword() const override { return L"BLUECOLOR"; }
    const wchar_t *WrongKeywordMessage() const override { return L"Expecting BlueColor!"; }
};
