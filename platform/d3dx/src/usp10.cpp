// Script-string analysis over the font's own shaped layout: the runs HarfBuzz shaped, in the
// faces (own or fallback) the font draws them with, so that positions agree with the drawing.
#include "d3dx/usp10.h"

#include "d3dx/font_metrics.h"

#include <hb.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace {

struct Analysis {
    std::shared_ptr<const sc::d3dx::ShapedText> shaped;
    std::vector<SCRIPT_LOGATTR> attrs;
    int outChars = 0;
};

bool Ideograph(wchar_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool Space(wchar_t c) {
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

} // namespace

HRESULT ScriptApplyDigitSubstitution(const SCRIPT_DIGITSUBSTITUTE *, SCRIPT_CONTROL *, SCRIPT_STATE *) {
    return S_OK; // digits are drawn as stored
}

HRESULT ScriptStringAnalyse(HDC hdc, const void *pString, int cString, int, int, DWORD, int, SCRIPT_CONTROL *,
                            SCRIPT_STATE *, const int *, SCRIPT_TABDEF *, const BYTE *,
                            SCRIPT_STRING_ANALYSIS *pssa) {
    if (!pssa)
        return E_INVALIDARG;
    *pssa = nullptr;
    sc::d3dx::FontMetrics *font = sc::d3dx::FontMetrics::FromDC(hdc);
    if (!font || cString < 0 || (cString > 0 && !pString))
        return E_INVALIDARG;
    const auto *text = static_cast<const wchar_t *>(pString);
    auto *a = new (std::nothrow) Analysis;
    if (!a)
        return E_OUTOFMEMORY;
    const size_t n = static_cast<size_t>(cString);
    a->shaped = font->Shape(std::wstring_view(text ? text : L"", n));
    const sc::d3dx::ShapedText &s = *a->shaped;

    // Word stops: the first character of a word (after white space), every ideograph and the
    // character after one, and a change of script (a Latin word running into an Arabic one).
    a->attrs.assign(n, SCRIPT_LOGATTR{});
    for (size_t i = 0; i < n; ++i) {
        SCRIPT_LOGATTR &la = a->attrs[i];
        const bool space = Space(text[i]);
        la.fWhiteSpace = space;
        la.fCharStop = s.charStop[i];
        bool start = i == 0 || Space(text[i - 1]);
        if (!start && (Ideograph(text[i]) || Ideograph(text[i - 1])))
            start = true;
        if (!start && s.script[i] != s.script[i - 1] && s.script[i] != HB_SCRIPT_COMMON &&
            s.script[i - 1] != HB_SCRIPT_COMMON)
            start = true;
        la.fWordStop = la.fCharStop && !space && start;
        la.fSoftBreak = la.fWordStop && i > 0;
    }
    a->outChars = static_cast<int>(n);
    *pssa = a;
    return S_OK;
}

HRESULT ScriptStringFree(SCRIPT_STRING_ANALYSIS *pssa) {
    if (!pssa || !*pssa)
        return E_INVALIDARG;
    delete static_cast<Analysis *>(*pssa);
    *pssa = nullptr;
    return S_OK;
}

HRESULT ScriptStringCPtoX(SCRIPT_STRING_ANALYSIS ssa, int icp, BOOL fTrailing, int *pX) {
    auto *a = static_cast<Analysis *>(ssa);
    if (!a || !pX)
        return E_INVALIDARG;
    const int n = a->outChars;
    if (icp < 0 || icp > n) {
        *pX = 0;
        return E_INVALIDARG;
    }
    const sc::d3dx::ShapedText &s = *a->shaped;
    if (icp == n) {
        *pX = s.width;
        return S_OK;
    }
    const auto i = static_cast<size_t>(icp);
    // The leading edge is where reading enters the character: its left in a left-to-right run,
    // its right in a right-to-left one.
    const bool rightEdge = (s.rtl[i] != 0) != (fTrailing != FALSE);
    *pX = rightEdge ? s.right[i] : s.left[i];
    return S_OK;
}

HRESULT ScriptStringXtoCP(SCRIPT_STRING_ANALYSIS ssa, int iX, int *piCh, int *piTrailing) {
    auto *a = static_cast<Analysis *>(ssa);
    if (!a || !piCh || !piTrailing)
        return E_INVALIDARG;
    const int n = a->outChars;
    const sc::d3dx::ShapedText &s = *a->shaped;
    if (iX < 0 || n == 0) {
        *piCh = 0;
        *piTrailing = 0;
        return S_OK;
    }
    if (iX >= s.width) {
        *piCh = n;
        *piTrailing = 1;
        return S_OK;
    }
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        const int left = s.left[k], right = s.right[k];
        if (iX < left || iX >= right)
            continue;
        const bool rightHalf = iX >= left + (right - left) / 2;
        *piCh = i;
        *piTrailing = rightHalf != (s.rtl[k] != 0) ? 1 : 0;
        return S_OK;
    }
    *piCh = n;
    *piTrailing = 1;
    return S_OK;
}

const SCRIPT_LOGATTR *ScriptString_pLogAttr(SCRIPT_STRING_ANALYSIS ssa) {
    auto *a = static_cast<Analysis *>(ssa);
    return a && !a->attrs.empty() ? a->attrs.data() : nullptr;
}

const int *ScriptString_pcOutChars(SCRIPT_STRING_ANALYSIS ssa) {
    auto *a = static_cast<Analysis *>(ssa);
    return a ? &a->outChars : nullptr;
}
