// One token of a particle script: its text and its type (CParticleTokenizer::Classify).
#pragma once

#include <string>

// Token types of the particle script.
enum ParticleTokenType {
    kTokenNumber = 1,
    kTokenEquals = 2,
    kTokenComma = 3,
    kTokenOpenParen = 4,
    kTokenCloseParen = 5,
    kTokenOpenBrace = 6,
    kTokenCloseBrace = 7,
    kTokenQuoted = 8,
    kTokenParticleSystem = 9,
    kTokenEventSequence = 10,
    kTokenRandom = 11,
    kTokenXyz = 12,
    kTokenRgba = 13,
    kTokenTexture = 14,
    kTokenBlendMode = 15,
    kTokenPosition = 16,
    kTokenBlendProperty = 17,
    kTokenFade = 18,
    kTokenSo = 19,
    kTokenAt = 20,
    kTokenInitial = 21,
    kTokenFinal = 22,
    kTokenEventProperty = 23,
    kTokenVelocity = 24,
    kTokenColor = 25,
    kTokenNumericProperty = 26,
    kTokenVectorProperty = 27,
    kTokenOther = 28,
};

struct CParticleToken {
    std::wstring Text;
    int Type = kTokenOther;
    int Line = 1; // the script line the token starts on
};
