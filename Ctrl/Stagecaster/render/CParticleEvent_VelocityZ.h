// The "VELOCITYZ" event: sets the particle's velocity along z and fades it through its step.
#pragma once

#include "CParticleScalarEvent.h"

class CParticleEvent_VelocityZ : public CParticleScalarEvent {
protected:
    float &Field(CParticle &particle) const override { return particle.Velocity.z; }
    float &Step(CParticle &particle) const override { return particle.VelocityStep.z; }
    const wchar_t *Keyword() const override { return L"VELOCITYZ"; }
    const wchar_t *WrongKeywordMessage() const override { return L"Expecting VelocityZ!"; }
};
