// Common helpers of the map engine: silent diagnostics, bounded formatting, the 8-bit tokenizer
// and string helpers, and vector helpers on three floats.
#pragma once

#include <cstddef>

// Every message of the map code ends in DiagnosticOutput, which formats and discards it.
void PrintMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));
void DiagnosticOutput(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Prints only with a developer switch, which this system does not have: formats nothing.
void DeveloperPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Observer of the discarded diagnostics (null by default). Tests use it to see which message the
// map code produced; the engine never sets it.
using DiagnosticHook = void (*)(const char *text);
void SetDiagnosticHook(DiagnosticHook hook);

// Bounded formatting into `destination` of `size` bytes: at most size - 1 characters, the rest of
// the buffer filled with NULs. An overflow is reported and the text cut.
void Com_sprintf(char *destination, int size, const char *format, ...) __attribute__((format(printf, 3, 4)));

// Next token of an 8-bit text; advances `text`, which becomes null at the end of the text. The
// returned token lives in one process-wide buffer, valid until the next call.
constexpr int MAX_TOKEN_CHARS = 1024;
const char *ParseToken(const char *&text);

// Compares at most `n` characters ignoring the case of ASCII letters: 0 when equal, else -1 or 1.
int StrICmpN(const char *first, const char *second, int n);
// Advances past the next line feed; at the end of the text it stays on the terminating NUL.
void SkipRestOfLine(const char *&text);

float FloatAbs(float x);
float FloatSqrt(float x);
float FastSqrt(float x);
float VectorLength(const float v[3]);
// Scales `v` to unit length and returns its former length; a zero vector is kept and 0 returned.
float NormalizeVector(float v[3]);
void ProjectPointOnPlane(float result[3], const float point[3], const float normal[3]);
void PerpendicularVector(float result[3], const float source[3]);
// Angles are pitch, yaw, roll in degrees; any output may be null.
void AngleVectors(const float angles[3], float forward[3], float right[3], float up[3]);
