// The "SIZE" event: sets the particle's size and fades it through its step.
#pragma once

#include "CParticleScalarEvent.h"

class CParticleEvent_Size : public CParticleScalarEvent {
protected:
    float &Field(CParticle &particle) const override { return particle.Size; }
    float &Step(CParticle &particle) const override { return particle.SizeStep; }
    const wchar_t *Keyword() const override { return L"SIZE"; }
    const wchar_t *WrongKeywordMessage() const override { return L"Expecting Size!"; }
};
