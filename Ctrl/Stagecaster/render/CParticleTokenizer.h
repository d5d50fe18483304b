// The particle script tokenizer and the readers of its value forms (numbers, Random(...),
// XYZ(...), RGBA(...), blend modes and time specifiers).
#pragma once

#include "CParticleToken.h"
#include "ParticleRanges.h"

#include <stdexcept>
#include <string>
#include <vector>

// A script error: its message and the line of the token where it was found.
class ParticleScriptError : public std::runtime_error {
public:
    ParticleScriptError(const std::wstring &message, int line);
    std::wstring Message;
    int Line = 0;
};

using ParticleTokenList = std::vector<CParticleToken>;
using ParticleTokenCursor = ParticleTokenList::const_iterator;

class CParticleTokenizer {
public:
    // Splits the text into tokens, classifying each one.
    static void Tokenize(const std::wstring &text, ParticleTokenList &tokens);
    // Sets the token's type from its first character or its word (upper-casing words).
    static void Classify(CParticleToken &token);

    // Each reader consumes its form and leaves the cursor on the token after it; it raises a
    // ParticleScriptError on a malformed form or at the end of the tokens.
    static void ReadNumber(ParticleTokenCursor &cursor, ParticleTokenCursor end, ParticleRange &out);
    static void ReadVector(ParticleTokenCursor &cursor, ParticleTokenCursor end, ParticleVectorRange &out);
    static void ReadColor(ParticleTokenCursor &cursor, ParticleTokenCursor end, ParticleColourRange &out);
    static void ReadBlendMode(ParticleTokenCursor &cursor, ParticleTokenCursor end, int &out);
    // "[fade so] at <number>", "initial" or "[fade so] final"; final takes lifetimeMax.
    static void ReadTimeSpec(ParticleTokenCursor &cursor, ParticleTokenCursor end, float lifetimeMax,
                             ParticleRange &time, bool &fade);

    // The token at the cursor; "Unexpected end-of-file." past the last one.
    static const CParticleToken &At(ParticleTokenCursor cursor, ParticleTokenCursor end);
    // Moves on by one; "Unexpected end-of-file." when that leaves no token.
    static void Next(ParticleTokenCursor &cursor, ParticleTokenCursor end);
    // Raises the message at the cursor's token (or the last line at the end).
    [[noreturn]] static void Fail(const std::wstring &message, ParticleTokenCursor cursor,
                                  ParticleTokenCursor end);
};
