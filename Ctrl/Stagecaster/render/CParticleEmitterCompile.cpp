// The particle script compiler: the system block with its sequences, their properties and their
// timed events.
#include "CParticleEmitter.h"

#include "CParticleEvent.h"
#include "CParticleEventSequence.h"
#include "CParticleTokenizer.h"
#include "base/format.h"
#include "base/path.h"

#include <cmath>
#include <exception>
#include <memory>

namespace {

using Cursor = ParticleTokenCursor;
using T = CParticleTokenizer;

// Steps over an equals sign. The parser relies on Fail throwing: the code after each such call
// assumes that the check has passed.
void ExpectEquals(Cursor &cursor, Cursor end) {
    if (T::At(cursor, end).Type != kTokenEquals)
        T::Fail(L"Expected equals sign!", cursor, end);
    ++cursor;
}

// The text inside a quoted token: the leading quote and a closing one removed.
std::wstring Unquote(const std::wstring &text) {
    std::wstring out = text;
    if (!out.empty() && out.front() == L'"')
        out.erase(0, 1);
    // The second emptiness test is needed for a text that is a single quote mark, which the first
    // step has already made empty.
    if (!out.empty() && out.back() == L'"')
        out.pop_back();
    return out;
}

// A float truncated toward zero to an int, saturating at the int range.
int TruncateToInt(float value) {
    // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
    if (std::isnan(value))
        return 0;
    // As a float this limit rounds up to 2147483648, so any smaller float fits an int. Within the
    // range 100.7 gives 100 and -2.9 gives -2.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

// Tells the properties of a sequence from its events; ParseSequenceBlock uses it to refuse a
// property that comes after an event.
bool IsSequenceProperty(int type) {
    return type == kTokenTexture || type == kTokenBlendProperty || type == kTokenNumericProperty ||
           type == kTokenVectorProperty;
}

void ParseEvent(CParticleEventSequence &sequence, Cursor &cursor, Cursor end) {
    ParticleRange time;
    bool fade = false;
    // The time is read against the sequence's longest lifetime, so LIFETIME has to be settled
    // before the first event. That is why properties are refused once events have begun.
    T::ReadTimeSpec(cursor, end, sequence.Lifetime.Max, time, fade);
    const CParticleToken &property = T::At(cursor, end);
    if (property.Type != kTokenEventProperty && property.Type != kTokenVelocity &&
        property.Type != kTokenColor)
        T::Fail(L"Expecting particle property after time specifier!", cursor, end);
    try {
        // The property's own text selects the event class. The pointer owns the event until the
        // list has it, so a failure while its tokens are parsed frees it.
        std::unique_ptr<CParticleEvent> event(CreateParticleEvent(property.Text));
        if (!event)
            T::Fail(L"Unknown event type, or there was an error creating this event.", cursor, end);
        if (fade && !event->CanFade())
            T::Fail(L"Fading is not supported on this event.", cursor, end);
        event->ParseTokens(cursor, end);
        event->TimeRange = time;
        event->Fade = fade;
        // Release follows push_back: if the list cannot grow, the event is still owned here and is
        // freed. Afterwards the sequence owns it.
        sequence.Events.push_back(event.get());
        event.release();
    } catch (const ParticleScriptError &) {
        // A script error passes through unchanged and keeps its own message and line; only other
        // exceptions get the general text below.
        throw;
    } catch (const std::exception &) {
        T::Fail(L"Unhandled exception creating event!", cursor, end);
    }
}

} // namespace

// Reads the quoted name, the opening brace, then properties and events until the closing brace.
// Errors leave by exception, and the half-filled sequence stays in the emitter's list for Compile
// to clear.
void CParticleEmitter::ParseSequenceBlock(CParticleEventSequence &sequence, Cursor &cursor, Cursor end) {
    T::Next(cursor, end);
    if (T::At(cursor, end).Type != kTokenQuoted)
        T::Fail(L"Must name particle sequence block!", cursor, end);
    // The name is stored with its quotes, unlike the emitter's own name, which goes through
    // Unquote.
    sequence.Name = cursor->Text;
    T::Next(cursor, end);
    if (T::At(cursor, end).Type != kTokenOpenBrace)
        T::Fail(L"Expected opening brace for particle sequence block!", cursor, end);
    ++cursor;
    bool eventsSeen = false;
    while (T::At(cursor, end).Type != kTokenCloseBrace) {
        const CParticleToken &token = *cursor;
        if (IsSequenceProperty(token.Type) && eventsSeen)
            T::Fail(L"Cannot specify any sequence properties after specifying events.", cursor, end);
        switch (token.Type) {
        case kTokenTexture: {
            ++cursor;
            ExpectEquals(cursor, end);
            if (T::At(cursor, end).Type != kTokenQuoted)
                T::Fail(L"Expected filename after texture sequence property.", cursor, end);
            const std::wstring file = Unquote(cursor->Text);
            ++cursor;
            // A texture name that would leave the style's folder loads nothing.
            // So does one whose file lies outside it once symbolic links are followed.
            const std::wstring path = sc::Format(L"Resource\\%s\\%s", StyleFolder.c_str(), file.c_str());
            // The style folder and the file name are checked as text first. The link check applies
            // only to a path that exists, so a well-formed name with no file behind it still
            // reaches SetTexture.
            if (sc::IsContainedRelativePath(StyleFolder) && sc::IsContainedRelativePath(file) &&
                !file.empty() &&
                (!sc::PathExists(path) || sc::IsPathInside(path, L"Resource\\" + StyleFolder)))
                sequence.SetTexture(path);
            else
                sequence.SetTexture(std::wstring());
            break;
        }
        case kTokenBlendProperty: {
            // One token type covers both blend properties, so the word is kept here to choose the
            // target once the value has been read.
            const std::wstring word = token.Text;
            ++cursor;
            ExpectEquals(cursor, end);
            int mode = 0;
            T::ReadBlendMode(cursor, end, mode);
            if (word == L"SOURCEBLENDMODE")
                sequence.SrcBlend = mode;
            else if (word == L"DESTBLENDMODE")
                sequence.DestBlend = mode;
            else
                T::Fail(L"Unknown sequence alpha blending mode property!", cursor, end);
            break;
        }
        case kTokenNumericProperty: {
            const std::wstring word = token.Text;
            ++cursor;
            ExpectEquals(cursor, end);
            ParticleRange range;
            T::ReadNumber(cursor, end, range);
            // LIFETIME and EMITRATE keep the whole range, while the two counts below take only its
            // upper end, cut to a whole number.
            if (word == L"LIFETIME")
                sequence.Lifetime = range;
            else if (word == L"EMITRATE")
                sequence.EmitRate = range;
            else if (word == L"NUMPARTICLES")
                sequence.NumParticles = TruncateToInt(range.Max);
            else if (word == L"LOOPS")
                sequence.Loops = TruncateToInt(range.Max);
            else
                T::Fail(L"Unknown sequence numeric property!", cursor, end);
            break;
        }
        case kTokenVectorProperty: {
            const std::wstring word = token.Text;
            ++cursor;
            ExpectEquals(cursor, end);
            ParticleVectorRange range;
            T::ReadVector(cursor, end, range);
            if (word == L"SPAWNDIR")
                sequence.SpawnDir = range;
            else if (word == L"EMITRADIUS")
                sequence.EmitRadius = range;
            else if (word == L"GRAVITY")
                sequence.Gravity = range;
            else
                T::Fail(L"Unknown sequence vector property!", cursor, end);
            break;
        }
        case kTokenFade:
        case kTokenAt:
        case kTokenInitial:
        case kTokenFinal:
            ParseEvent(sequence, cursor, end);
            // From here on a property in this block is an error, even if more events follow it.
            eventsSeen = true;
            break;
        default:
            T::Fail(L"Unexpected \"" + token.Text + L"\" in Sequence Block!", cursor, end);
        }
    }
    // Runs once for each block, when all of its events are in the list.
    sequence.FinishEvents();
    ++cursor;
}

// Enters on the opening brace, steps past it, and reads sequences and the position range until the
// matching closing brace.
void CParticleEmitter::ParseSystemBlock(Cursor &cursor, Cursor end) {
    T::Next(cursor, end);
    while (T::At(cursor, end).Type != kTokenCloseBrace) {
        const CParticleToken &token = *cursor;
        if (token.Type == kTokenEventSequence) {
            auto *sequence = new CParticleEventSequence;
            // Added to the list before it is parsed, so the emitter owns it at once and Init frees
            // it if parsing throws.
            Sequences.push_back(sequence);
            sequence->Reset();
            ParseSequenceBlock(*sequence, cursor, end);
        } else if (token.Type == kTokenPosition) {
            // A position is accepted only while no sequence has been read, so the system's
            // properties must stand first in the block.
            if (!Sequences.empty())
                T::Fail(L"Cannot specify any particle system properties after specifying sequences.", cursor,
                        end);
            ++cursor;
            ExpectEquals(cursor, end);
            T::ReadVector(cursor, end, PositionRange);
        } else {
            T::Fail(L"Unexpected \"" + token.Text + L"\" in Particle System Block!", cursor, end);
        }
    }
    ++cursor;
}

// Replaces the emitter's contents with a compiled script. The header must be the system keyword, a
// quoted name, a number and an opening brace. The old effect is gone even when the new script
// fails, and the emitter is left stopped either way.
bool CParticleEmitter::Compile(const std::wstring &script) {
    ErrorText = kParticleCompileSuccess;
    // Comes before Init, while the old sequences still exist to be told. The point buffer is
    // released too, so RestoreDeviceObjects must be called before the effect can be drawn.
    InvalidateDeviceObjects();
    Init();
    // Declared outside the try block so that the handler can still take a line number from the
    // tokens.
    ParticleTokenList tokens;
    try {
        CParticleTokenizer::Tokenize(script, tokens);
        const Cursor end = tokens.end();
        Cursor cursor = tokens.begin();
        // With at least two tokens present, the first two can be read below straight through the
        // cursor.
        if (tokens.size() < 2)
            T::Fail(L"This script is too small to be valid.", cursor, end);
        if (cursor->Type != kTokenParticleSystem)
            T::Fail(L"First word must be ParticleSystem", cursor, end);
        ++cursor;
        if (cursor->Type != kTokenQuoted)
            T::Fail(L"Must name particle system", cursor, end);
        Name = Unquote(cursor->Text);
        T::Next(cursor, end);
        // The version only has to be a number; its value is not used.
        if (T::At(cursor, end).Type != kTokenNumber)
            T::Fail(L"Must have version number", cursor, end);
        T::Next(cursor, end);
        if (T::At(cursor, end).Type != kTokenOpenBrace)
            T::Fail(L"Missing opening brace for ParticleSystem block", cursor, end);
        ParseSystemBlock(cursor, end);
        // Tokens after the block are ignored.
        Position = RandomVector(PositionRange);
        return true;
    } catch (const ParticleScriptError &error) {
        const int line = error.Line >= 0 ? error.Line : (tokens.empty() ? 1 : tokens.back().Line);
        // The failure text must stay at the front, because LoadParticleFile recognises a failed
        // compile by that prefix.
        ErrorText = sc::Format(L"%s Line %d: %s", kParticleCompileFailure, line, error.Message.c_str());
    } catch (const std::exception &) {
        ErrorText = kParticleCompileFailure;
    }
    // Removes the name and whatever sequences were built before the error, so no partial effect
    // can be run.
    Init();
    return false;
}
