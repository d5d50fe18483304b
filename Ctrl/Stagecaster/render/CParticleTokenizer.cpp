/*
 * Turns particle script text into a token list and reads the script's value forms from that list.
 * Tokenize walks the text once and has Classify type each token as it is stored, so the readers
 * can test types and compare words whatever case the script used. The readers advance the caller's
 * cursor by reference and go through At or Expect, which test for the end of the list before a
 * token is looked at. An error leaves through Fail as a ParticleScriptError, with the cursor still
 * where reading stopped. Nothing is kept between calls.
 */
#include "CParticleTokenizer.h"

#include "base/crt.h"
#include "d3d9/d3d9types.h"

#include <cwctype>

// The base class takes narrow text, so what() gives a fixed phrase and the wide text for the user
// is in Message.
ParticleScriptError::ParticleScriptError(const std::wstring &message, int line)
    : std::runtime_error("particle script error"), Message(message), Line(line) {}

namespace {

bool IsBlank(wchar_t c) {
    // The C library's isspace in the "C" locale.
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

// These end a word without a blank before them. '=' is not among them: "SIZE = 4" gives three
// tokens, while "SIZE=4" stays one word of type kTokenOther.
bool IsBreak(wchar_t c) {
    return c == L'(' || c == L')' || c == L',' || c == L'{' || c == L'}';
}

struct Keyword {
    const wchar_t *word;
    int type;
};

// Words are stored in upper case because Classify raises the script's word before comparing.
// Several words can share a type, so a parser that needs to tell SIZE from ALPHA must look at the
// token's text as well.
const Keyword kKeywords[] = {
    {L"PARTICLESYSTEM", kTokenParticleSystem},
    {L"EVENTSEQUENCE", kTokenEventSequence},
    {L"RANDOM", kTokenRandom},
    {L"XYZ", kTokenXyz},
    {L"RGBA", kTokenRgba},
    {L"TEXTURE", kTokenTexture},
    {L"D3DBLEND_ZERO", kTokenBlendMode},
    {L"D3DBLEND_ONE", kTokenBlendMode},
    {L"D3DBLEND_SRCCOLOR", kTokenBlendMode},
    {L"D3DBLEND_INVSRCCOLOR", kTokenBlendMode},
    {L"D3DBLEND_SRCALPHA", kTokenBlendMode},
    {L"D3DBLEND_INVSRCALPHA", kTokenBlendMode},
    {L"D3DBLEND_DESTALPHA", kTokenBlendMode},
    {L"D3DBLEND_INVDESTALPHA", kTokenBlendMode},
    {L"D3DBLEND_DESTCOLOR", kTokenBlendMode},
    {L"D3DBLEND_INVDESTCOLOR", kTokenBlendMode},
    {L"D3DBLEND_SRCALPHASAT", kTokenBlendMode},
    {L"POSITION", kTokenPosition},
    {L"SOURCEBLENDMODE", kTokenBlendProperty},
    {L"DESTBLENDMODE", kTokenBlendProperty},
    {L"FADE", kTokenFade},
    {L"SO", kTokenSo},
    {L"AT", kTokenAt},
    {L"INITIAL", kTokenInitial},
    {L"FINAL", kTokenFinal},
    {L"SIZE", kTokenEventProperty},
    {L"EVENTTIMER", kTokenEventProperty},
    {L"REDCOLOR", kTokenEventProperty},
    {L"GREENCOLOR", kTokenEventProperty},
    {L"BLUECOLOR", kTokenEventProperty},
    {L"ALPHA", kTokenEventProperty},
    {L"VELOCITYX", kTokenEventProperty},
    {L"VELOCITYY", kTokenEventProperty},
    {L"VELOCITYZ", kTokenEventProperty},
    {L"VELOCITY", kTokenVelocity},
    {L"COLOR", kTokenColor},
    {L"LIFETIME", kTokenNumericProperty},
    {L"EMITRATE", kTokenNumericProperty},
    {L"NUMPARTICLES", kTokenNumericProperty},
    {L"LOOPS", kTokenNumericProperty},
    {L"SPAWNDIR", kTokenVectorProperty},
    {L"GRAVITY", kTokenVectorProperty},
    {L"EMITRADIUS", kTokenVectorProperty},
};

struct BlendName {
    const wchar_t *word;
    int value;
};

// Gives the Direct3D value of a blend word. A new mode needs a row here and one in kKeywords:
// without the keyword row the token never gets the blend type, and without this one ReadBlendMode
// rejects it.
const BlendName kBlendNames[] = {
    {L"D3DBLEND_ZERO", D3DBLEND_ZERO},
    {L"D3DBLEND_ONE", D3DBLEND_ONE},
    {L"D3DBLEND_SRCCOLOR", D3DBLEND_SRCCOLOR},
    {L"D3DBLEND_INVSRCCOLOR", D3DBLEND_INVSRCCOLOR},
    {L"D3DBLEND_SRCALPHA", D3DBLEND_SRCALPHA},
    {L"D3DBLEND_INVSRCALPHA", D3DBLEND_INVSRCALPHA},
    {L"D3DBLEND_DESTALPHA", D3DBLEND_DESTALPHA},
    {L"D3DBLEND_INVDESTALPHA", D3DBLEND_INVDESTALPHA},
    {L"D3DBLEND_DESTCOLOR", D3DBLEND_DESTCOLOR},
    {L"D3DBLEND_INVDESTCOLOR", D3DBLEND_INVDESTCOLOR},
    {L"D3DBLEND_SRCALPHASAT", D3DBLEND_SRCALPHASAT},
};

// Steps past the token only when its type matches, so on a mismatch the error carries the line of
// the offending token. At the end of the list At raises its own message instead of this one.
void Expect(ParticleTokenCursor &cursor, ParticleTokenCursor end, int type, const wchar_t *message) {
    if (CParticleTokenizer::At(cursor, end).Type != type)
        CParticleTokenizer::Fail(message, cursor, end);
    ++cursor;
}

} // namespace

void CParticleTokenizer::Classify(CParticleToken &token) {
    const wchar_t first = token.Text.empty() ? L'\0' : token.Text[0];
    // The first character alone decides, so "-1.5" is a number but ".5" and "+5" are not and end
    // up as words.
    if ((first >= L'0' && first <= L'9') || first == L'-') {
        token.Type = kTokenNumber;
        return;
    }
    switch (first) {
    case L'=':
        token.Type = kTokenEquals;
        return;
    case L',':
        token.Type = kTokenComma;
        return;
    case L'(':
        token.Type = kTokenOpenParen;
        return;
    case L')':
        token.Type = kTokenCloseParen;
        return;
    case L'{':
        token.Type = kTokenOpenBrace;
        return;
    case L'}':
        token.Type = kTokenCloseBrace;
        return;
    case L'"':
        token.Type = kTokenQuoted;
        return;
    default:
        break;
    }
    // Only words get this far, so quoted text keeps its case. Only a to z are raised; other
    // letters stay as written.
    for (wchar_t &c : token.Text)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    token.Type = kTokenOther;
    // The whole word must match, so VELOCITYX is not taken for VELOCITY. A word found in no row
    // keeps kTokenOther.
    for (const Keyword &k : kKeywords)
        if (token.Text == k.word) {
            token.Type = k.type;
            return;
        }
}

// A state machine over single characters, where pending holds the token being built and
// pendingLine the line it began on. Tokens are appended; what the list already holds stays.
void CParticleTokenizer::Tokenize(const std::wstring &text, ParticleTokenList &tokens) {
    enum State { Between, Word, String, Comment };
    State state = Between;
    std::wstring pending;
    int line = 1;
    int pendingLine = 1;
    auto emit = [&](std::wstring &&t, int at) {
        if (t.empty())
            return;
        CParticleToken token;
        token.Text = std::move(t);
        token.Line = at;
        Classify(token);
        tokens.push_back(std::move(token));
    };
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const wchar_t c = text[i];
        // The bound on i + 1 keeps the look-ahead inside the text. The String state ignores this
        // flag, so a "//" between quotes stays part of the string.
        const bool slashes = c == L'/' && i + 1 < n && text[i + 1] == L'/';
        switch (state) {
        case Between:
            if (IsBlank(c)) {
                break;
            } else if (slashes) {
                state = Comment;
            } else if (c == L'"') {
                pending.assign(1, c);
                pendingLine = line;
                state = String;
            } else {
                pending.assign(1, c);
                pendingLine = line;
                state = Word;
            }
            break;
        case Word:
            if (IsBlank(c)) {
                emit(std::move(pending), pendingLine);
                // The move leaves pending in an unspecified state, so it is emptied by hand;
                // otherwise the final emit could add a stray token.
                pending.clear();
                state = Between;
            } else if (slashes) {
                // The word is lost with the comment, unless the comment runs to the end.
                state = Comment;
            } else if (IsBreak(c) || c == L'/') {
                // The word goes out before the character that ended it, which keeps script order:
                // "XYZ(" gives XYZ, then the paren.
                emit(std::move(pending), pendingLine);
                pending.clear();
                emit(std::wstring(1, c), line);
                state = Between;
            } else if (c == L'"') {
                // The string continues the text of the word just emitted.
                emit(std::wstring(pending), pendingLine);
                pending.push_back(c);
                state = String;
            } else {
                pending.push_back(c);
            }
            break;
        case String:
            // Both quotes stay in the token text. A newline does not end the string, and its token
            // reports the line it started on.
            pending.push_back(c);
            if (c == L'"') {
                emit(std::move(pending), pendingLine);
                pending.clear();
                state = Between;
            }
            break;
        case Comment:
            if (c == L'\n') {
                pending.clear();
                state = Between;
            }
            break;
        }
        // Counted after the switch, so a newline still belongs to the line it ends. The states
        // leave by break, never by continue, or lines would be missed.
        if (c == L'\n')
            ++line;
    }
    // Stores a word or an unclosed string that runs up to the end of the text; emit ignores an
    // empty one.
    emit(std::move(pending), pendingLine);
}

// The reference points into the token list, not at the cursor, so it stays good when the cursor
// moves but not when the list changes.
const CParticleToken &CParticleTokenizer::At(ParticleTokenCursor cursor, ParticleTokenCursor end) {
    if (cursor == end)
        Fail(L"Unexpected end-of-file.", cursor, end);
    return *cursor;
}

// The test comes before the step: moving off the last token succeeds and leaves the cursor at the
// end, where the next At raises.
void CParticleTokenizer::Next(ParticleTokenCursor &cursor, ParticleTokenCursor end) {
    if (cursor == end)
        Fail(L"Unexpected end-of-file.", cursor, end);
    ++cursor;
}

void CParticleTokenizer::Fail(const std::wstring &message, ParticleTokenCursor cursor,
                              ParticleTokenCursor end) {
    // At the end there is no token to take a line from, so the line is -1.
    throw ParticleScriptError(message, cursor != end ? cursor->Line : -1);
}

// A plain 5 gives the range 5 to 5, and Random(10, 20) gives 10 to 20.
void CParticleTokenizer::ReadNumber(ParticleTokenCursor &cursor, ParticleTokenCursor end,
                                    ParticleRange &out) {
    const CParticleToken &first = At(cursor, end);
    if (first.Type == kTokenNumber) {
        out.Min = out.Max = static_cast<float>(_wtof(first.Text.c_str()));
        ++cursor;
        return;
    }
    if (first.Type != kTokenRandom)
        Fail(L"Expecting either Random(...) or a number value.", cursor, end);
    ++cursor;
    Expect(cursor, end, kTokenOpenParen, L"Expecting opening paren after Random keyword.");
    if (At(cursor, end).Type != kTokenNumber)
        Fail(L"Expecting first number within Random(...).", cursor, end);
    const float a = static_cast<float>(_wtof(cursor->Text.c_str()));
    ++cursor;
    Expect(cursor, end, kTokenComma, L"Expecting comma within Random(...).");
    if (At(cursor, end).Type != kTokenNumber)
        Fail(L"Expecting second number within Random(...).", cursor, end);
    const float b = static_cast<float>(_wtof(cursor->Text.c_str()));
    ++cursor;
    Expect(cursor, end, kTokenCloseParen, L"Missing close paren on Random(...).");
    // Written only once the closing paren is found, so a malformed form leaves out as it was. The
    // bounds keep script order: Random(5, 2) gives Min 5 and Max 2.
    out.Min = a;
    out.Max = b;
}

// Each component may be a number or its own Random, so XYZ(Random(-1, 1), 0, 5) gives Min (-1, 0,
// 5) and Max (1, 0, 5).
void CParticleTokenizer::ReadVector(ParticleTokenCursor &cursor, ParticleTokenCursor end,
                                    ParticleVectorRange &out) {
    Expect(cursor, end, kTokenXyz, L"Expecting XYZ(...)!");
    Expect(cursor, end, kTokenOpenParen, L"Expecting ( after XYZ!");
    ParticleRange x, y, z;
    ReadNumber(cursor, end, x);
    Expect(cursor, end, kTokenComma, L"Vector components must be seperated by a comma.");
    ReadNumber(cursor, end, y);
    Expect(cursor, end, kTokenComma, L"Vector components must be seperated by a comma.");
    ReadNumber(cursor, end, z);
    Expect(cursor, end, kTokenCloseParen, L"Expecting ) to close vector.");
    out.Min = D3DXVECTOR3(x.Min, y.Min, z.Min);
    out.Max = D3DXVECTOR3(x.Max, y.Max, z.Max);
}

void CParticleTokenizer::ReadColor(ParticleTokenCursor &cursor, ParticleTokenCursor end,
                                   ParticleColourRange &out) {
    Expect(cursor, end, kTokenRgba, L"Expecting RGBA(...)!");
    Expect(cursor, end, kTokenOpenParen, L"Expecting ( after RGBA!");
    ParticleRange c[4];
    // A comma is required before each component but the first, and fewer than four components is
    // an error.
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            Expect(cursor, end, kTokenComma, L"Color components must be seperated by a comma.");
        ReadNumber(cursor, end, c[i]);
    }
    Expect(cursor, end, kTokenCloseParen, L"Expecting ) to close vector.");
    out.Min = ParticleColour{c[0].Min, c[1].Min, c[2].Min, c[3].Min};
    out.Max = ParticleColour{c[0].Max, c[1].Max, c[2].Max, c[3].Max};
}

void CParticleTokenizer::ReadBlendMode(ParticleTokenCursor &cursor, ParticleTokenCursor end, int &out) {
    const CParticleToken &token = At(cursor, end);
    if (token.Type != kTokenBlendMode)
        Fail(L"Expecting alpha blend mode (D3DBLEND_ZERO, D3DBLEND_ONE, etc.).", cursor, end);
    // Classify has already put the text in upper case, so an exact comparison is enough.
    for (const BlendName &b : kBlendNames)
        if (token.Text == b.word) {
            out = b.value;
            ++cursor;
            return;
        }
    Fail(L"Invalid alpha blending mode!", cursor, end);
}

// For example, "fade so at Random(1, 2)" sets fade and gives the time range 1 to 2.
void CParticleTokenizer::ReadTimeSpec(ParticleTokenCursor &cursor, ParticleTokenCursor end, float lifetimeMax,
                                      ParticleRange &time, bool &fade) {
    fade = false;
    if (At(cursor, end).Type == kTokenFade) {
        ++cursor;
        if (At(cursor, end).Type != kTokenSo)
            Fail(L"Expecting \"so\" after \"fade\".", cursor, end);
        ++cursor;
        fade = true;
    }
    const CParticleToken &token = At(cursor, end);
    if (token.Type == kTokenAt) {
        ++cursor;
        ReadNumber(cursor, end, time);
        return;
    }
    if (token.Type == kTokenInitial) {
        // "initial" is time zero, which leaves no earlier moment to fade from.
        if (fade)
            Fail(L"Cannot use \"fade so\" modifier on \"initial\" times.", cursor, end);
        time.Min = time.Max = 0.0f;
        ++cursor;
        return;
    }
    if (token.Type == kTokenFinal) {
        time.Min = time.Max = lifetimeMax;
        ++cursor;
        return;
    }
    Fail(L"Expected time specifier: \"[fade so] at\", \"initial\", or \"[fade so] final\"", cursor, end);
}
