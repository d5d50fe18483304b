/*
 * Reports messages, formats and tokenizes 8-bit text, and does the vector arithmetic on three
 * floats. Messages from PrintMessage and Com_sprintf run through DiagnosticOutput, where the hook
 * is their one way out. ParseToken and SkipRestOfLine move a text pointer that the caller holds,
 * so the two can be mixed on one text. Tokens share a single buffer, so a caller that keeps one
 * copies it before the next call. The vector helpers hold no state and build on one another.
 */
#include "MapCommon.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

DiagnosticHook g_diagnosticHook = nullptr;
char g_token[MAX_TOKEN_CHARS];

constexpr int BIG_BUFFER = 32000;

// Bytes of value 32 or less, read as signed 8-bit numbers (so 128 and up too), separate tokens.
inline bool IsBlank(char c) {
    return static_cast<signed char>(c) <= 32;
}

} // namespace

void SetDiagnosticHook(DiagnosticHook hook) {
    g_diagnosticHook = hook;
}

void DiagnosticOutput(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (g_diagnosticHook)
        g_diagnosticHook(text);
}

void PrintMessage(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign that came in with an argument is not
    // read as a format a second time.
    DiagnosticOutput("%s", text);
}

void DeveloperPrint(const char *, ...) {
    // No developer switch exists, so nothing is formatted or printed.
}

void Com_sprintf(char *destination, int size, const char *format, ...) {
    // Formatting goes to this buffer first, so an argument may point into the destination itself.
    static char big[BIG_BUFFER];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(big, sizeof(big), format, args);
    va_end(args);
    if (length < 0)
        length = 0, big[0] = 0;
    // vsnprintf returns the length the whole text would have had, so 32000 or more means it was
    // cut to 31999 characters.
    if (length >= BIG_BUFFER) {
        DiagnosticOutput("Com_sprintf: overflowed bigbuffer");
        length = BIG_BUFFER - 1;
    }
    if (length >= size)
        DiagnosticOutput("Com_sprintf: overflow of %i in %i\n", length, size);
    if (size < 1) {
        DiagnosticOutput("Q_strncpyz: destsize < 1");
        return;
    }
    // strncpy adds no terminator when the text fills its limit, so the last byte is set apart.
    // With size 4, "abcdef" becomes "abc" and a NUL.
    std::strncpy(destination, big, static_cast<size_t>(size) - 1);
    destination[size - 1] = 0;
}

// Comments count only where a token would start, so a//b is one token. A null text gives an empty
// token and stays null. An empty quoted string also gives an empty token but leaves the text
// non-null, which is how a caller tells it from the end.
const char *ParseToken(const char *&text) {
    g_token[0] = 0;
    const char *p = text;
    if (!p)
        return g_token;

    for (;;) {
        // NUL counts as blank, so the end of the text is caught inside this loop.
        while (IsBlank(*p)) {
            if (*p == 0) {
                text = nullptr;
                return g_token;
            }
            ++p;
        }
        if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/'))
                ++p;
            // An unclosed block comment stops on the NUL, which the next round takes as the end of
            // the text.
            if (*p)
                p += 2;
        } else {
            break;
        }
    }

    int length = 0;
    bool tooLong = false;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') {
            if (length < MAX_TOKEN_CHARS - 1)
                g_token[length++] = *p;
            else
                tooLong = true;
            ++p;
        }
        if (*p == '"')
            ++p;
    } else {
        while (!IsBlank(*p)) {
            if (length < MAX_TOKEN_CHARS - 1)
                g_token[length++] = *p;
            else
                tooLong = true;
            ++p;
        }
    }
    // A token of 1024 or more characters comes back empty rather than cut, yet the text still
    // moves past it.
    g_token[tooLong ? 0 : length] = 0;
    text = p;
    return g_token;
}

// A null string sorts before a non-null one. Bytes compare as signed, so 128 and up sort before
// ASCII. For "abC" and "ABd", n = 2 gives 0 and n = 3 gives -1.
int StrICmpN(const char *first, const char *second, int n) {
    if (!first || !second)
        return first == second ? 0 : (first ? 1 : -1);
    for (; n > 0; --n) {
        signed char a = static_cast<signed char>(*first++);
        signed char b = static_cast<signed char>(*second++);
        if (a != b) {
            if (a >= 'a' && a <= 'z')
                a = static_cast<signed char>(a - ('a' - 'A'));
            if (b >= 'a' && b <= 'z')
                b = static_cast<signed char>(b - ('a' - 'A'));
            if (a != b)
                return a < b ? -1 : 1;
        }
        if (a == 0)
            break;
    }
    return 0;
}

// The text must not be null, which is what ParseToken leaves at the end.
void SkipRestOfLine(const char *&text) {
    const char *p = text;
    while (*p) {
        if (*p++ == '\n')
            break;
    }
    text = p;
}

float FloatAbs(float x) {
    return std::fabs(x);
}

float FloatSqrt(float x) {
    return static_cast<float>(std::sqrt(static_cast<double>(x)));
}

// Estimates 1 / sqrt(x) from the float's bits, refines it with two Newton steps and multiplies by
// x: for 4, about 4 * 0.5 = 2. An x of 0 gives 0, as the estimate stays finite. x must not be
// negative.
float FastSqrt(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    bits = 0x5F3759DFu - (bits >> 1);
    float y;
    std::memcpy(&y, &bits, 4);
    const float half = 0.5f * x;
    y = y * (1.5f - half * y * y);
    y = y * (1.5f - half * y * y);
    return x * y;
}

float VectorLength(const float v[3]) {
    return FloatSqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float NormalizeVector(float v[3]) {
    const float length = VectorLength(v);
    if (length != 0.0f) {
        const float inverse = 1.0f / length;
        v[0] *= inverse;
        v[1] *= inverse;
        v[2] *= inverse;
    }
    return length;
}

// Expects a normal of unit length: point (1, 2, 3) with normal (0, 0, 1) gives (1, 2, 0).
void ProjectPointOnPlane(float result[3], const float point[3], const float normal[3]) {
    const float k = 1.0f / (normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    const float d = (normal[0] * point[0] + normal[1] * point[1] + normal[2] * point[2]) * k;
    const float n[3] = {normal[0] * k, normal[1] * k, normal[2] * k};
    for (int i = 0; i < 3; ++i)
        result[i] = point[i] - d * n[i];
}

// Expects a unit source. The axis where the source is smallest lies farthest from its direction,
// so the projection keeps a usable length. Source (0, 0, 1) picks x and gives (1, 0, 0).
void PerpendicularVector(float result[3], const float source[3]) {
    int axis = 0;
    float smallest = 1.0f;
    for (int i = 0; i < 3; ++i) {
        if (FloatAbs(source[i]) < smallest) {
            axis = i;
            smallest = FloatAbs(source[i]);
        }
    }
    float unit[3] = {0.0f, 0.0f, 0.0f};
    unit[axis] = 1.0f;
    ProjectPointOnPlane(result, unit, source);
    NormalizeVector(result);
}

// Zero angles give forward (1, 0, 0), right (0, -1, 0) and up (0, 0, 1). A positive pitch tips
// forward down, and a yaw of 90 turns it to (0, 1, 0).
void AngleVectors(const float angles[3], float forward[3], float right[3], float up[3]) {
    constexpr double toRadians = 0.017453292519943295;
    const float pitch = static_cast<float>(angles[0] * toRadians);
    const float yaw = static_cast<float>(angles[1] * toRadians);
    const float roll = static_cast<float>(angles[2] * toRadians);
    const float sp = std::sin(pitch), cp = std::cos(pitch);
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sr = std::sin(roll), cr = std::cos(roll);
    if (forward) {
        forward[0] = cp * cy;
        forward[1] = cp * sy;
        forward[2] = -sp;
    }
    if (right) {
        right[0] = -sr * sp * cy + cr * sy;
        right[1] = -sr * sp * sy - cr * cy;
        right[2] = -sr * cp;
    }
    if (up) {
        up[0] = cr * sp * cy + sr * sy;
        up[1] = cr * sp * sy - sr * cy;
        up[2] = cr * cp;
    }
}
