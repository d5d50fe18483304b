// The "VELOCITYX" event: sets the particle's velocity along x and fades it through its step.
#pragma once

#include "CParticleScalarEvent.h"

class CParticleEvent_VelocityX : public CParticleScalarEvent {
protected:
    float &Field(CParticle &particle) const override { return particle.Velocity.x; }
    float &Step(CParticle &particle) const override { return particle.VelocityStep.x; }
    const wchar_t *Keyword() const override { return L"VELOCITYX"; }
    const wchar_t *WrongKeywordMessage() const override { return L"Expecting VelocityX!"; }
};
