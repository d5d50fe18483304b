#include "CUIIMEEditBox.h"

#include "CUIDialog.h"
#include "framework/framework.h"
#include "win/ime.h"
#include "win/window.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

bool CUIIMEEditBox::s_bEnabled = false;
CUIIMEEditBox::IMESTATE CUIIMEEditBox::s_ImeState = CUIIMEEditBox::IMEUI_STATE_OFF;
HKL CUIIMEEditBox::s_hklCurrent = nullptr;
WCHAR CUIIMEEditBox::s_wszIndicator[3] = L"En";
bool CUIIMEEditBox::s_bInsertOnType = false;
CUniBuffer CUIIMEEditBox::s_CompString(256);
int CUIIMEEditBox::s_nCompCaret = 0;
BYTE CUIIMEEditBox::s_abCompStringAttr[256] = {};
DWORD CUIIMEEditBox::s_adwCompStringClause[256] = {};
POINT CUIIMEEditBox::s_ptCompString = {0, 0};
int CUIIMEEditBox::s_nFirstTargetConv = -1;
std::vector<CUIIMEEditBox::Locale> CUIIMEEditBox::s_Locale;
HIMC CUIIMEEditBox::s_hImcDef = nullptr;

namespace {

constexpr int kMaxComposition = 256;
constexpr WORD LANG_CHINESE = 0x04, LANG_JAPANESE = 0x11, LANG_KOREAN = 0x12;
constexpr WORD SUBLANG_CHINESE_TRADITIONAL = 0x01, SUBLANG_CHINESE_SIMPLIFIED = 0x02;
const WCHAR kIndicatorEnglish[] = L"En";
const WCHAR kIndicatorSimplified[] = L"\u7B80";
const WCHAR kIndicatorTraditional[] = L"\u7E41";
const WCHAR kIndicatorKorean[] = L"\uAC00";
const WCHAR kIndicatorJapanese[] = L"\u3042";

WORD LangId(HKL hkl) {
    return static_cast<WORD>(reinterpret_cast<uintptr_t>(hkl) & 0xFFFF);
}
WORD PrimaryLang(HKL hkl) {
    return LangId(hkl) & 0x3FF;
}
WORD SubLang(HKL hkl) {
    return LangId(hkl) >> 10;
}

// Abbreviated language names (as the system's locale data gives them) of the common layouts.
struct LocaleName {
    WORD primary;
    const WCHAR *abbreviation;
    const WCHAR *name;
};
const LocaleName kLocales[] = {
    {0x09, L"ENU", L"English"},    {0x07, L"DEU", L"German"},    {0x0C, L"FRA", L"French"},
    {0x0A, L"ESP", L"Spanish"},    {0x10, L"ITA", L"Italian"},   {0x19, L"RUS", L"Russian"},
    {0x16, L"PTB", L"Portuguese"}, {0x13, L"NLD", L"Dutch"},     {0x1D, L"SVE", L"Swedish"},
    {0x15, L"PLK", L"Polish"},     {0x0E, L"HUN", L"Hungarian"}, {0x05, L"CSY", L"Czech"},
    {0x08, L"ELL", L"Greek"},      {0x1F, L"TRK", L"Turkish"},   {0x0D, L"HEB", L"Hebrew"},
    {0x01, L"ARA", L"Arabic"},     {0x1E, L"THA", L"Thai"},      {0x2A, L"VIT", L"Vietnamese"},
    {0x04, L"CHS", L"Chinese"},    {0x11, L"JPN", L"Japanese"},  {0x12, L"KOR", L"Korean"},
};

const LocaleName *FindLocale(WORD primary) {
    for (const LocaleName &l : kLocales)
        if (l.primary == primary)
            return &l;
    return nullptr;
}

// The first letter of the abbreviated language name and the second in lower case ("En").
void Abbreviate(HKL hkl, WCHAR out[3]) {
    const LocaleName *l = FindLocale(PrimaryLang(hkl));
    const WCHAR *abbr = l ? l->abbreviation : L"??";
    out[0] = abbr[0];
    out[1] = static_cast<WCHAR>(std::towlower(abbr[1]));
    out[2] = 0;
}

void SetIndicator(WCHAR out[3], const WCHAR *text) {
    std::wcsncpy(out, text, 2);
    out[2] = 0;
}

} // namespace

CUIIMEEditBox::CUIIMEEditBox(CUIDialog *dialog) : CUIEditBox(dialog) {
    m_Type = UI_CONTROL_IMEEDITBOX;
    ImmDisableTextFrameService(static_cast<DWORD>(-1));
    s_bEnabled = true;
}

void CUIIMEEditBox::SaveDefaultInputContext() {
    HWND wnd = FWGetHWND();
    HIMC himc = ImmGetContext(wnd);
    if (himc) {
        ImmReleaseContext(wnd, himc);
        s_hImcDef = himc;
    }
}

void CUIIMEEditBox::UpdateRects() {
    int width = m_width;
    m_width -= m_nIndicatorWidth + m_nBorder * 2;
    CUIEditBox::UpdateRects();
    m_width = width;
    SetRect(&m_rcIndicator, m_rcBoundingBox.right, m_rcBoundingBox.top, FarEdge(m_x, m_width),
            m_rcBoundingBox.bottom);
    m_rcBoundingBox.right = FarEdge(m_x, m_width);
}

void CUIIMEEditBox::CheckInputLocale() {
    HKL hkl = GetKeyboardLayout(0);
    if (hkl == s_hklCurrent)
        return;
    s_hklCurrent = hkl;
    switch (PrimaryLang(hkl)) {
    case LANG_CHINESE:
        if (SubLang(hkl) == SUBLANG_CHINESE_SIMPLIFIED)
            SetIndicator(s_wszIndicator, kIndicatorSimplified);
        else if (SubLang(hkl) == SUBLANG_CHINESE_TRADITIONAL)
            SetIndicator(s_wszIndicator, kIndicatorTraditional);
        else
            Abbreviate(hkl, s_wszIndicator);
        break;
    case LANG_KOREAN:
        SetIndicator(s_wszIndicator, kIndicatorKorean);
        break;
    case LANG_JAPANESE:
        SetIndicator(s_wszIndicator, kIndicatorJapanese);
        break;
    default:
        Abbreviate(hkl, s_wszIndicator);
        break;
    }
}

void CUIIMEEditBox::CheckToggleState() {
    CheckInputLocale();
    bool ime = ImmIsIME(s_hklCurrent) != FALSE;
    bool chinese = PrimaryLang(s_hklCurrent) == LANG_CHINESE;
    HWND wnd = FWGetHWND();
    HIMC himc = ImmGetContext(wnd);
    if (!himc) {
        s_ImeState = IMEUI_STATE_OFF;
        return;
    }
    if (chinese && ime) {
        DWORD conversion = 0, sentence = 0;
        ImmGetConversionStatus(himc, &conversion, &sentence);
        s_ImeState = (conversion & IME_CMODE_NATIVE) ? IMEUI_STATE_ON : IMEUI_STATE_ENGLISH;
    } else {
        s_ImeState = ime && ImmGetOpenStatus(himc) ? IMEUI_STATE_ON : IMEUI_STATE_OFF;
    }
    ImmReleaseContext(wnd, himc);
}

void CUIIMEEditBox::ResetCompositionString() {
    s_nCompCaret = 0;
    s_CompString.SetText(L"");
    std::fill(std::begin(s_abCompStringAttr), std::end(s_abCompStringAttr), 0);
}

void CUIIMEEditBox::SendKeyToBox(UINT vk) {
    CUIEditBox::HandleKeyboard(WM_KEYDOWN, vk, 0);
    if (vk == VK_BACK)
        CUIEditBox::MsgProc(WM_CHAR, VK_BACK, 0);
}

void CUIIMEEditBox::TruncateCompositionString(bool useBackspace, int newLength) {
    if (!s_bInsertOnType)
        return;
    int count = s_CompString.GetTextSize();
    for (int i = 0; i < count - s_nCompCaret; ++i)
        SendKeyToBox(VK_RIGHT);
    if (useBackspace || m_bInsertMode)
        newLength = 0;
    if (newLength < count) {
        for (int i = 0; i < count - newLength; ++i)
            SendKeyToBox(VK_BACK);
    } else {
        newLength = count;
    }
    for (int i = 0; i < newLength - s_nCompCaret; ++i)
        SendKeyToBox(VK_LEFT);
}

void CUIIMEEditBox::SendCompString() {
    for (int i = 0; i < s_CompString.GetTextSize(); ++i)
        CUIEditBox::MsgProc(WM_CHAR, static_cast<WPARAM>(s_CompString[i]), 0);
}

void CUIIMEEditBox::CancelComposition() {
    static bool inside = false;
    HWND wnd = FWGetHWND();
    HIMC himc = ImmGetContext(wnd);
    if (!himc || inside)
        return;
    inside = true;
    ResetCompositionString();
    s_bHideCaret = false;
    ImmNotifyIME(himc, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    ImmNotifyIME(himc, NI_CLOSECANDIDATE, 0, 0);
    ImmReleaseContext(wnd, himc);
    inside = false;
}

void CUIIMEEditBox::OnFocusIn() {
    CUIEditBox::OnFocusIn();
    HWND wnd = FWGetHWND();
    if (s_bEnabled) {
        ImmAssociateContext(wnd, s_hImcDef);
        CheckToggleState();
    } else {
        ImmAssociateContext(wnd, nullptr);
    }
    HIMC himc = ImmGetContext(wnd);
    if (himc) {
        if (!s_bEnabled)
            s_ImeState = IMEUI_STATE_OFF;
        ImmReleaseContext(wnd, himc);
        CheckToggleState();
    }
}

void CUIIMEEditBox::OnFocusOut() {
    CUIEditBox::OnFocusOut();
    CancelComposition();
    ImmAssociateContext(FWGetHWND(), nullptr);
}

bool CUIIMEEditBox::StaticMsgProc(UINT msg, WPARAM wParam, LPARAM) {
    if (!s_bEnabled)
        return false;
    switch (msg) {
    case WM_ACTIVATEAPP:
        if (wParam) {
            s_Locale.clear();
            int count = GetKeyboardLayoutList(0, nullptr);
            std::vector<HKL> layouts(static_cast<size_t>(std::max(count, 0)));
            if (count > 0)
                GetKeyboardLayoutList(count, layouts.data());
            for (HKL hkl : layouts) {
                WORD primary = PrimaryLang(hkl);
                bool cjk = primary == LANG_CHINESE || primary == LANG_JAPANESE || primary == LANG_KOREAN;
                if (cjk && !ImmIsIME(hkl))
                    continue;
                bool known = std::any_of(s_Locale.begin(), s_Locale.end(),
                                         [&](const Locale &l) { return PrimaryLang(l.hKL) == primary; });
                if (known)
                    break; // a second layout of a language ends the list
                Locale locale{};
                locale.hKL = hkl;
                if (primary == LANG_CHINESE)
                    SetIndicator(locale.szLangAbbr, SubLang(hkl) == SUBLANG_CHINESE_SIMPLIFIED
                                                        ? kIndicatorSimplified
                                                        : kIndicatorTraditional);
                else if (primary == LANG_KOREAN)
                    SetIndicator(locale.szLangAbbr, kIndicatorKorean);
                else if (primary == LANG_JAPANESE)
                    SetIndicator(locale.szLangAbbr, kIndicatorJapanese);
                else
                    Abbreviate(hkl, locale.szLangAbbr);
                const LocaleName *name = FindLocale(primary);
                std::wcsncpy(locale.szLang, name ? name->name : L"", 63);
                s_Locale.push_back(locale);
            }
        }
        return false;
    case WM_INPUTLANGCHANGE: {
        WORD before = PrimaryLang(s_hklCurrent);
        CheckToggleState();
        if (before != PrimaryLang(s_hklCurrent))
            s_bInsertOnType = PrimaryLang(s_hklCurrent) == LANG_KOREAN;
        // The input method's own reading window belongs to the host; nothing is loaded here.
        return true;
    }
    case WM_IME_STARTCOMPOSITION:
        ResetCompositionString();
        s_bHideCaret = true;
        return true;
    }
    return false;
}

bool CUIIMEEditBox::MsgProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!m_bEnabled || !m_bVisible)
        return false;
    if (!s_bEnabled)
        return CUIEditBox::MsgProc(msg, wParam, lParam);
    HWND wnd = FWGetHWND();
    switch (msg) {
    case WM_IME_COMPOSITION: {
        HIMC himc = ImmGetContext(wnd);
        if (!himc)
            return true;
        LONG caret = ImmGetCompositionStringW(himc, GCS_CURSORPOS, nullptr, 0);
        s_nCompCaret = caret < 0 ? 0 : std::min<int>(caret, kMaxComposition - 1);
        WCHAR text[kMaxComposition + 1];
        if (lParam & GCS_RESULTSTR) {
            LONG bytes = ImmGetCompositionStringW(himc, GCS_RESULTSTR, text, sizeof(WCHAR) * kMaxComposition);
            if (bytes > 0) {
                text[bytes / sizeof(WCHAR)] = 0;
                TruncateCompositionString(false, kMaxComposition);
                s_CompString.SetText(text);
                SendCompString();
                ResetCompositionString();
            }
        }
        if (lParam & GCS_COMPSTR) {
            LONG bytes = ImmGetCompositionStringW(himc, GCS_COMPSTR, text, sizeof(WCHAR) * kMaxComposition);
            if (bytes >= 0) {
                text[bytes / sizeof(WCHAR)] = 0;
                TruncateCompositionString(false, static_cast<int>(bytes / sizeof(WCHAR)));
                s_CompString.SetText(text);
                if (s_bInsertOnType) {
                    SendCompString();
                    int count = s_CompString.GetTextSize();
                    for (int i = 0; i < count - s_nCompCaret; ++i)
                        SendKeyToBox(VK_LEFT);
                }
                ResetCaretBlink();
                // The caret position the composition is drawn at follows at once.
                Layout layout;
                if (LayOut(s_CompString.GetBuffer(), layout)) {
                    m_nCaretX = layout.caretX;
                    m_nCaretY = layout.caretY;
                }
            }
        }
        if (lParam & GCS_COMPATTR) {
            std::fill(std::begin(s_abCompStringAttr), std::end(s_abCompStringAttr), 0);
            ImmGetCompositionStringW(himc, GCS_COMPATTR, s_abCompStringAttr, sizeof s_abCompStringAttr);
        }
        if (lParam & GCS_COMPCLAUSE)
            ImmGetCompositionStringW(himc, GCS_COMPCLAUSE, s_adwCompStringClause,
                                     sizeof s_adwCompStringClause);
        ImmReleaseContext(wnd, himc);
        return true;
    }
    case WM_IME_ENDCOMPOSITION:
        TruncateCompositionString();
        ResetCompositionString();
        s_bHideCaret = false;
        return false;
    case WM_IME_NOTIFY:
        if (wParam == IMN_SETCONVERSIONMODE || wParam == IMN_SETOPENSTATUS) {
            CheckToggleState();
            return false;
        }
        // Candidate lists and reading strings are the host input method's own window.
        return true;
    }
    return CUIEditBox::MsgProc(msg, wParam, lParam);
}

bool CUIIMEEditBox::HandleMouse(UINT msg, POINT pt, WPARAM wParam, LPARAM lParam) {
    if (!m_bEnabled || !m_bVisible)
        return false;
    if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && s_CompString.GetTextSize() > 0) {
        CUIElement *indicator = GetElement(9);
        UIFontNode *font = indicator ? m_pDialog->GetFont(indicator->iFont) : nullptr;
        std::wstring comp(s_CompString.GetBuffer(), static_cast<size_t>(s_CompString.GetTextSize()));
        Measured m = Measure(comp);
        int height = font ? font->nHeight : 0;
        if (pt.x >= s_ptCompString.x && pt.x < s_ptCompString.x + m.width && pt.y >= s_ptCompString.y &&
            pt.y < s_ptCompString.y + height) {
            HIMC himc = ImmGetContext(FWGetHWND());
            if (himc) {
                ImmNotifyIME(himc, NI_CLOSECANDIDATE, 0, 0);
                ImmReleaseContext(FWGetHWND(), himc);
            }
            int at = pt.x - s_ptCompString.x;
            for (size_t i = 0; i < comp.size(); ++i)
                if (at >= m.left[i] && at < m.right[i])
                    s_nCompCaret = static_cast<int>(i);
            return true;
        }
    }
    return CUIEditBox::HandleMouse(msg, pt, wParam, lParam);
}

void CUIIMEEditBox::Render(IDirect3DDevice9 *device, float elapsedTime) {
    if (!m_bVisible)
        return;
    CUIElement *indicator = GetElement(9);
    if (m_nIndicatorWidth == 0 && indicator) {
        for (const WCHAR *text : {kIndicatorEnglish, kIndicatorSimplified, kIndicatorTraditional,
                                  kIndicatorKorean, kIndicatorJapanese}) {
            RECT rc{0, 0, 0, 0};
            if (SUCCEEDED(m_pDialog->CalcTextRect(text, indicator, &rc)))
                m_nIndicatorWidth = std::max<int>(m_nIndicatorWidth, RectWidth(rc));
        }
        UpdateRects();
    }
    RenderWithComposition(device, elapsedTime, m_bHasFocus ? s_CompString.GetBuffer() : nullptr);
    if (CUIElement *font = GetElement(1))
        s_CompString.SetFontNode(m_pDialog->GetFont(font->iFont));
    if (m_bHasFocus) {
        RenderIndicator(device, elapsedTime);
        RenderComposition(device, elapsedTime);
        // The host's input method shows its candidates at the caret.
        HIMC himc = ImmGetContext(FWGetHWND());
        if (himc && m_nCaretX >= 0) {
            CANDIDATEFORM form{};
            form.dwStyle = CFS_EXCLUDE;
            int left = m_pDialog->m_x + m_rcText.left + m_nCaretX;
            int top = m_pDialog->m_y + (m_pDialog->m_bCaption ? m_pDialog->m_nCaptionHeight : 0) +
                      m_rcText.top + m_nCaretY;
            SetRect(&form.rcArea, left, top, left + 1, top + FontHeight());
            form.ptCurrentPos = POINT{left, top};
            ImmSetCandidateWindow(himc, &form);
            ImmReleaseContext(FWGetHWND(), himc);
        }
    }
}

void CUIIMEEditBox::RenderIndicator(IDirect3DDevice9 *, float elapsedTime) {
    if (s_ImeState != IMEUI_STATE_ON)
        return;
    CUIElement *indicator = GetElement(9);
    if (!indicator)
        return;
    indicator->TextureColor.Blend(UI_STATE_NORMAL, elapsedTime);
    indicator->FontColor.Current = D3DXCOLOR(s_bEnabled ? m_IndicatorImeColor : m_IndicatorEngColor);
    indicator->dwTextFormat = DT_CENTER | DT_VCENTER;
    const WCHAR *text = s_bEnabled ? s_wszIndicator : kIndicatorEnglish;
    RECT calc{0, 0, 0, 0};
    m_pDialog->CalcTextRect(text, indicator, &calc);
    RECT rc{m_rcIndicator.left, m_rcIndicator.top, m_rcIndicator.left + RectWidth(calc) + 7,
            m_rcIndicator.top + RectHeight(calc) + 10};
    m_pDialog->DrawSprite(indicator, &rc);
    InflateRect(&rc, -m_nSpacing, -m_nSpacing);
    m_pDialog->DrawText(text, indicator, &rc);
}

void CUIIMEEditBox::RenderComposition(IDirect3DDevice9 *, float) {
    int count = s_CompString.GetTextSize();
    CUIElement *element = GetElement(0);
    if (count == 0 || !element)
        return;
    std::wstring comp(s_CompString.GetBuffer(), static_cast<size_t>(count));
    Measured m = Measure(comp);
    int lineHeight = FontHeight();
    RECT first{m_rcText.left + m_nCaretX, m_rcText.top + m_nCaretY, 0, 0};
    first.right = first.left + m.width;
    first.bottom = first.top + lineHeight;
    if (first.right > m_rcText.right) {
        OffsetRect(&first, m_rcText.left - first.left, lineHeight);
    }
    s_ptCompString = POINT{first.left, first.top};

    CUIBlendColor saved = element->FontColor;
    bool koreanCaretOff = PrimaryLang(s_hklCurrent) == LANG_KOREAN && !m_bCaretOn;
    element->FontColor.Current =
        D3DXCOLOR(koreanCaretOff ? element->FontColor.States[UI_STATE_NORMAL] : m_CompColor);
    CUIElement plain = *element;
    plain.dwTextFormat = DT_LEFT | DT_TOP;
    // Pieces: as many characters as fit before the right edge, the rest on the next lines. A
    // piece holds at least one character, so a box narrower than a character still ends.
    int left = first.left, top = first.top;
    size_t at = 0;
    while (at < comp.size()) {
        size_t end = at + 1;
        while (end < comp.size() && left + m.Extent(at, end + 1) <= m_rcText.right)
            ++end;
        RECT piece{left, top, left + m.Extent(at, end), top + lineHeight};
        if (!koreanCaretOff)
            m_pDialog->DrawRect(&piece, m_CaretColor);
        std::wstring part = comp.substr(at, end - at);
        m_pDialog->DrawText(part.c_str(), &plain, &piece);
        at = end;
        left = m_rcText.left;
        top += lineHeight;
    }
    // Target characters again in the selected colour over the first line.
    s_nFirstTargetConv = -1;
    plain.FontColor.Current = D3DXCOLOR(m_SelTextColor);
    left = first.left;
    top = first.top;
    for (int i = 0; i < count; ++i) {
        int w = m.right[static_cast<size_t>(i)] - m.left[static_cast<size_t>(i)];
        if (left + w > m_rcText.right) {
            left = m_rcText.left;
            top += lineHeight;
        }
        BYTE attr = s_abCompStringAttr[i];
        if (attr == ATTR_TARGET_CONVERTED || attr == ATTR_TARGET_NOTCONVERTED) {
            if (s_nFirstTargetConv == -1)
                s_nFirstTargetConv = i;
            RECT rc{left, top, left + w, top + lineHeight};
            WCHAR one[2] = {comp[static_cast<size_t>(i)], 0};
            m_pDialog->DrawText(one, &plain, &rc);
        }
        left += w;
    }
    element->FontColor = saved;
}
