// A timed event of a particle sequence: at its time it sets a particle property and, when a later
// event of its class fades, sets the per-second step that carries the property there.
#pragma once

#include "CParticleTokenizer.h"
#include "ParticleRanges.h"

class CParticle;
struct IDirect3DDevice9;

class CParticleEvent {
public:
    virtual ~CParticleEvent() = default;
    virtual void RestoreDeviceObjects(IDirect3DDevice9 *) {}
    virtual void InvalidateDeviceObjects() {}
    virtual void Apply(CParticle &particle) = 0;
    virtual bool CanFade() const { return true; }
    // Checks the event's keyword at the cursor, then reads "= value" into the value range.
    virtual void ParseTokens(ParticleTokenCursor &cursor, ParticleTokenCursor end) = 0;

    CParticleEvent *NextFade = nullptr; // the later event of this class that fades
    ParticleRange TimeRange;
    float ActualTime = 0.0f;
    bool Fade = false;

protected:
    // The keyword (upper case), then "=".
    static void ReadKeyword(ParticleTokenCursor &cursor, ParticleTokenCursor end, const wchar_t *keyword,
                            const wchar_t *message);
    // The time over which a fade to NextFade runs: the time between the two, or 1 when none.
    float FadeSpan() const;
};

// The event of the class named by the upper-cased keyword, or null.
CParticleEvent *CreateParticleEvent(const std::wstring &keyword);
