// Script-string analysis of a line of text in a font: caret positions, hit testing and logical
// attributes (word stops, white space). The text is laid out as the font draws it: HarfBuzz runs
// of one script and direction (bidi levels of a left-to-right paragraph), fallback faces for
// characters the font's face lacks, kerning; clusters give the caret stops.
#pragma once

#include "d3dx/d3dx9.h"

struct SCRIPT_LOGATTR {
    BYTE fSoftBreak : 1;
    BYTE fWhiteSpace : 1;
    BYTE fCharStop : 1;
    BYTE fWordStop : 1;
    BYTE fInvalid : 1;
    BYTE fReserved : 3;
};

struct SCRIPT_CONTROL;
struct SCRIPT_STATE;
struct SCRIPT_TABDEF;
struct SCRIPT_DIGITSUBSTITUTE {
    DWORD NationalDigitLanguage : 16;
    DWORD TraditionalDigitLanguage : 16;
    DWORD DigitSubstitute : 8;
    DWORD dwReserved;
};
using SCRIPT_STRING_ANALYSIS = void *;

#define SSA_PASSWORD 0x00000001
#define SSA_TAB 0x00000002
#define SSA_CLIP 0x00000004
#define SSA_FIT 0x00000008
#define SSA_DZWG 0x00000010
#define SSA_FALLBACK 0x00000020
#define SSA_BREAK 0x00000040
#define SSA_GLYPHS 0x00000080
#define SSA_RTL 0x00000100
#define SSA_GCP 0x00000200
#define SSA_HOTKEY 0x00000400
#define SSA_METAFILE 0x00000800
#define SSA_LINK 0x00001000
#define USP_E_SCRIPT_NOT_IN_FONT ((HRESULT)0x80040200L)

HRESULT ScriptApplyDigitSubstitution(const SCRIPT_DIGITSUBSTITUTE *psds, SCRIPT_CONTROL *psc,
                                     SCRIPT_STATE *pss);
// `hdc` is a font's device context (ID3DXFont::GetDC). E_INVALIDARG without one or for a
// negative length; an empty string is analysed as one position.
HRESULT ScriptStringAnalyse(HDC hdc, const void *pString, int cString, int cGlyphs, int iCharset,
                            DWORD dwFlags, int iReqWidth, SCRIPT_CONTROL *psControl, SCRIPT_STATE *psState,
                            const int *piDx, SCRIPT_TABDEF *pTabdef, const BYTE *pbInClass,
                            SCRIPT_STRING_ANALYSIS *pssa);
HRESULT ScriptStringFree(SCRIPT_STRING_ANALYSIS *pssa);
// Leading (or trailing) edge of a character in pixels from the left of the string: the leading
// edge of a character in a right-to-left run is its right. The end of the string is its width.
HRESULT ScriptStringCPtoX(SCRIPT_STRING_ANALYSIS ssa, int icp, BOOL fTrailing, int *pX);
// The character under x: before the string (0, leading); past its end (length, trailing).
HRESULT ScriptStringXtoCP(SCRIPT_STRING_ANALYSIS ssa, int iX, int *piCh, int *piTrailing);
const SCRIPT_LOGATTR *ScriptString_pLogAttr(SCRIPT_STRING_ANALYSIS ssa);
const int *ScriptString_pcOutChars(SCRIPT_STRING_ANALYSIS ssa);
