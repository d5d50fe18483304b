/*
 * Builds, parses and applies the timed events that change a particle's size, colour, velocity or
 * event clock. CreateParticleEvent picks the class for a keyword, ParseTokens reads its value
 * range, and Apply later draws a random value from that range for one particle. Where NextFade is
 * set, Apply also works out the step towards that event's value, so ActualTime and NextFade must
 * be settled before the first Apply.
 */
#include "CParticleEvent.h"

#include "CParticleEvent_Alpha.h"
#include "CParticleEvent_BlueColor.h"
#include "CParticleEvent_Color.h"
#include "CParticleEvent_EventTimer.h"
#include "CParticleEvent_GreenColor.h"
#include "CParticleEvent_RedColor.h"
#include "CParticleEvent_Size.h"
#include "CParticleEvent_Velocity.h"
#include "CParticleEvent_VelocityX.h"
#include "CParticleEvent_VelocityY.h"
#include "CParticleEvent_VelocityZ.h"

// The text is compared exactly, and the cursor ends on the first token after the "=", where the
// value readers take over.
void CParticleEvent::ReadKeyword(ParticleTokenCursor &cursor, ParticleTokenCursor end, const wchar_t *keyword,
                                 const wchar_t *message) {
    if (CParticleTokenizer::At(cursor, end).Text != keyword)
        CParticleTokenizer::Fail(message, cursor, end);
    ++cursor;
    if (CParticleTokenizer::At(cursor, end).Type != kTokenEquals)
        CParticleTokenizer::Fail(L"Expecting = after property.", cursor, end);
    ++cursor;
}

// NextFade is dereferenced unchecked, so callers test it first. Events at 2 and 5 give 3; two at
// the same time give 1, which keeps the callers from dividing by zero.
float CParticleEvent::FadeSpan() const {
    const float d = NextFade->ActualTime - ActualTime;
    return d == 0.0f ? 1.0f : d;
}

void CParticleScalarEvent::Apply(CParticle &particle) {
    float &field = Field(particle);
    // A fading event leaves the field where the earlier step has brought it, so the next fade
    // starts without a jump.
    if (!Fade)
        field = RandomInRange(Value);
    if (NextFade) {
        // The cast holds because FinishEvents links only events of the same dynamic type.
        const auto *next = static_cast<const CParticleScalarEvent *>(NextFade);
        const float target = RandomInRange(next->Value);
        // From 2 to 8 between times 1 and 4, the step is (8 - 2) / 3 = 2 per second.
        Step(particle) = (target - field) / FadeSpan();
    }
}

void CParticleScalarEvent::ParseTokens(ParticleTokenCursor &cursor, ParticleTokenCursor end) {
    ReadKeyword(cursor, end, Keyword(), WrongKeywordMessage());
    CParticleTokenizer::ReadNumber(cursor, end, Value);
}

void CParticleEvent_Color::Apply(CParticle &particle) {
    if (!Fade)
        particle.Colour = RandomColor(Value);
    if (NextFade) {
        const auto *next = static_cast<const CParticleEvent_Color *>(NextFade);
        const ParticleColour target = RandomColor(next->Value);
        const float d = FadeSpan();
        particle.ColourStep.r = (target.r - particle.Colour.r) / d;
        particle.ColourStep.g = (target.g - particle.Colour.g) / d;
        particle.ColourStep.b = (target.b - particle.Colour.b) / d;
        particle.ColourStep.a = (target.a - particle.Colour.a) / d;
    }
}

void CParticleEvent_Color::ParseTokens(ParticleTokenCursor &cursor, ParticleTokenCursor end) {
    ReadKeyword(cursor, end, L"COLOR", L"Expecting Color!");
    CParticleTokenizer::ReadColor(cursor, end, Value);
}

void CParticleEvent_Velocity::Apply(CParticle &particle) {
    if (!Fade)
        particle.Velocity = RandomVector(Value);
    if (NextFade) {
        const auto *next = static_cast<const CParticleEvent_Velocity *>(NextFade);
        const D3DXVECTOR3 target = RandomVector(next->Value);
        // For a fading event the start is the present velocity, gravity's share included.
        particle.VelocityStep = (target - particle.Velocity) / FadeSpan();
    }
}

void CParticleEvent_Velocity::ParseTokens(ParticleTokenCursor &cursor, ParticleTokenCursor end) {
    ReadKeyword(cursor, end, L"VELOCITY", L"Expecting Velocity!");
    CParticleTokenizer::ReadVector(cursor, end, Value);
}

void CParticleEvent_EventTimer::Apply(CParticle &particle) {
    // RunEvents notices the changed clock and moves its walk to the new time.
    particle.EventTimer = RandomInRange(Value);
}

void CParticleEvent_EventTimer::ParseTokens(ParticleTokenCursor &cursor, ParticleTokenCursor end) {
    ReadKeyword(cursor, end, L"EVENTTIMER", L"Expecting EventTimer!");
    CParticleTokenizer::ReadNumber(cursor, end, Value);
}

// The caller owns the new object. Whole strings are compared, so "VELOCITY" does not catch
// "VELOCITYX".
CParticleEvent *CreateParticleEvent(const std::wstring &keyword) {
    if (keyword == L"SIZE")
        return new CParticleEvent_Size;
    if (keyword == L"EVENTTIMER")
        return new CParticleEvent_EventTimer;
    if (keyword == L"REDCOLOR")
        return new CParticleEvent_RedColor;
    if (keyword == L"GREENCOLOR")
        return new CParticleEvent_GreenColor;
    if (keyword == L"BLUECOLOR")
        return new CParticleEvent_BlueColor;
    if (keyword == L"ALPHA")
        return new CParticleEvent_Alpha;
    if (keyword == L"COLOR")
        return new CParticleEvent_Color;
    if (keyword == L"VELOCITYX")
        return new CParticleEvent_VelocityX;
    if (keyword == L"VELOCITYY")
        return new CParticleEvent_VelocityY;
    if (keyword == L"VELOCITYZ")
        return new CParticleEvent_VelocityZ;
    if (keyword == L"VELOCITY")
        return new CParticleEvent_Velocity;
    return nullptr;
}
