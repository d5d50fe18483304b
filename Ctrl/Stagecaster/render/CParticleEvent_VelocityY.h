// The "VELOCITYY" event: sets the particle's velocity along y and fades it through its step.
#pragma once

#include "CParticleScalarEvent.h"

class CParticleEvent_VelocityY : public CParticleScalarEvent {
protected:
    float &Field(CParticle &particle) const override { return particle.Velocity.y; }
    float &Step(CParticle &particle) const override { return particle.VelocityStep.y; }
    const wchar_t *Keyword() const override { return L"VELOCITYY"; }
    const wchar_t *WrongKeywordMessage() const override { return L"Expecting VelocityY!"; }
};
