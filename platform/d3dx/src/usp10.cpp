// Script-string analysis over the font's own glyph advances and HarfBuzz clusters.
#include "d3dx/usp10.h"

#include "font_metrics.h"

#include <hb.h>

#include <algorithm>
#include <cwctype>
#include <new>
#include <vector>

namespace {

struct Analysis {
    std::vector<int> leading; // x of each character's leading edge; one more entry for the end
    std::vector<int> cluster; // first character of the cluster each character belongs to
    std::vector<SCRIPT_LOGATTR> attrs;
    std::vector<int> width; // advance of each cluster's characters (on its first character)
    int outChars = 0;
};

bool Ideograph(wchar_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF);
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
    size_t n = static_cast<size_t>(cString);
    a->cluster.resize(n);
    for (size_t i = 0; i < n; ++i)
        a->cluster[i] = static_cast<int>(i);

    // Clusters: characters HarfBuzz shapes together (a base and its marks) share caret stops.
    if (hb_font_t *hb = font->ShapingFont(); hb && n > 0) {
        hb_buffer_t *buffer = hb_buffer_create();
        std::vector<uint32_t> codepoints(text, text + n);
        hb_buffer_add_utf32(buffer, codepoints.data(), static_cast<int>(n), 0, static_cast<int>(n));
        hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(hb, buffer, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &count);
        std::vector<char> starts(n, 0);
        for (unsigned g = 0; g < count; ++g)
            if (info[g].cluster < n)
                starts[info[g].cluster] = 1;
        starts[0] = 1;
        int current = 0;
        for (size_t i = 0; i < n; ++i) {
            if (starts[i])
                current = static_cast<int>(i);
            a->cluster[i] = current;
        }
        hb_buffer_destroy(buffer);
    }

    a->leading.assign(n + 1, 0);
    a->width.assign(n, 0);
    int x = 0;
    for (size_t i = 0; i < n; ++i) {
        int start = a->cluster[i];
        a->leading[i] = a->leading[static_cast<size_t>(start)];
        if (static_cast<size_t>(start) == i)
            a->leading[i] = x;
        int advance = font->CharAdvance(text[i]);
        a->width[static_cast<size_t>(start)] += advance;
        x += advance;
    }
    a->leading[n] = x;

    a->attrs.assign(n, SCRIPT_LOGATTR{});
    for (size_t i = 0; i < n; ++i) {
        SCRIPT_LOGATTR &la = a->attrs[i];
        bool space = std::iswspace(static_cast<wint_t>(text[i])) != 0;
        la.fWhiteSpace = space;
        la.fCharStop = a->cluster[i] == static_cast<int>(i);
        bool afterSpace = i == 0 || std::iswspace(static_cast<wint_t>(text[i - 1]));
        la.fWordStop = la.fCharStop && !space && (afterSpace || Ideograph(text[i]));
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
    int n = a->outChars;
    if (icp < 0 || icp > n) {
        *pX = 0;
        return E_INVALIDARG;
    }
    if (icp == n) {
        *pX = a->leading[static_cast<size_t>(n)];
        return S_OK;
    }
    int start = a->cluster[static_cast<size_t>(icp)];
    *pX = a->leading[static_cast<size_t>(start)] + (fTrailing ? a->width[static_cast<size_t>(start)] : 0);
    return S_OK;
}

HRESULT ScriptStringXtoCP(SCRIPT_STRING_ANALYSIS ssa, int iX, int *piCh, int *piTrailing) {
    auto *a = static_cast<Analysis *>(ssa);
    if (!a || !piCh || !piTrailing)
        return E_INVALIDARG;
    int n = a->outChars;
    if (iX < 0 || n == 0) {
        *piCh = 0;
        *piTrailing = 0;
        return S_OK;
    }
    if (iX >= a->leading[static_cast<size_t>(n)]) {
        *piCh = n;
        *piTrailing = 1;
        return S_OK;
    }
    for (int i = 0; i < n; ++i) {
        if (a->cluster[static_cast<size_t>(i)] != i)
            continue;
        int left = a->leading[static_cast<size_t>(i)], width = a->width[static_cast<size_t>(i)];
        if (iX < left + width) {
            *piCh = i;
            *piTrailing = iX >= left + width / 2 && width > 0 ? 1 : 0;
            return S_OK;
        }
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
