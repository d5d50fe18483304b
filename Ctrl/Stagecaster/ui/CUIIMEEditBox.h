// The edit box the engine creates: it follows the keyboard layout and the input method's open
// state, shows an input-language indicator, draws the composition at the caret, and feeds
// finished (and, for Korean, typed) characters into the box as characters.
#pragma once

#include "CUIEditBox.h"

#include <string>
#include <vector>

class CUIIMEEditBox : public CUIEditBox {
public:
    explicit CUIIMEEditBox(CUIDialog *dialog = nullptr);
    ~CUIIMEEditBox() override = default;

    void Render(IDirect3DDevice9 *device, float elapsedTime) override;
    bool MsgProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool HandleMouse(UINT msg, POINT pt, WPARAM wParam, LPARAM lParam) override;
    void OnFocusIn() override;
    void OnFocusOut() override;
    void UpdateRects() override;

    virtual void RenderComposition(IDirect3DDevice9 *device, float elapsedTime);
    virtual void RenderIndicator(IDirect3DDevice9 *device, float elapsedTime);

    // Messages for the input-method system as a whole (activation, layout changes, the start of
    // a composition); the engine passes every render-window message here first.
    static bool StaticMsgProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The render window's input context, kept for the boxes that take the focus.
    static void SaveDefaultInputContext();
    // Once per module: the composition string, and the input-method and version libraries with
    // their entry points (placeholders for those not found). Uninitialize puts the placeholders
    // back and unloads the libraries (the input method's own too).
    static void Initialize();
    static void Uninitialize();
    // The cached ids of the current layout's input method (0: version | language, 1: the low
    // DWORD of its file version); 0 for layouts without one.
    static DWORD GetImeId(UINT index = 0);
    // Whether the reading window of the input method (of the version in GetImeId(0)) is
    // horizontal.
    static void GetReadingWindowOrientation(DWORD imeId);
    // The reading string into the candidate list (and, horizontal, into the reading string).
    static void GetPrivateReadingString();
    // The input method's own GetReadingString and ShowReadingWindow, from its file.
    static void SetupImeApi();

    enum IMESTATE { IMEUI_STATE_OFF, IMEUI_STATE_ON, IMEUI_STATE_ENGLISH };
    struct Locale {
        HKL hKL;
        WCHAR szLangAbbr[3];
        WCHAR szLang[64];
    };

    // Module-wide input-method state.
    static bool s_bEnabled;
    static IMESTATE s_ImeState;
    static HKL s_hklCurrent;
    static WCHAR s_wszIndicator[3];
    static bool s_bInsertOnType;
    static CUniBuffer s_CompString;
    static int s_nCompCaret;
    static BYTE s_abCompStringAttr[256];
    static DWORD s_adwCompStringClause[256];
    static POINT s_ptCompString;
    static int s_nFirstTargetConv;
    static std::vector<Locale> s_Locale;
    static HIMC s_hImcDef;

    static constexpr int kMaxCandList = 10;
    static constexpr int kMaxCandidate = 256;
    // What the input method offers: a page of candidates (or the reading characters), for the
    // candidate window, which is not drawn.
    struct CandList {
        WCHAR awszCandidate[kMaxCandList][kMaxCandidate];
        std::wstring HoriCand;    // the candidates as one line, when horizontal
        int nFirstSelected = 0;   // where the selection starts in HoriCand
        int nHoriSelectedLen = 0; // and its length
        DWORD dwCount = 0;
        DWORD dwSelection = 0;    // relative to the page; (DWORD)-1: none
        DWORD dwPageSize = 0;
        int nReadingError = -1;
        bool bShowWindow = false;
        RECT rcCandidate{};
    };
    static CandList s_CandList;
    static bool s_bVerticalCand;
    static std::wstring s_wszReadingString; // horizontal reading: the characters as one string
    static bool s_bShowReadingWindow;
    static bool s_bHorizontalReading;
    static DWORD s_adwImeId[2];
    static HMODULE s_hDllImm32, s_hDllVer, s_hDllIme;

    D3DCOLOR m_ReadingColor = 0xBCFFFFFF;
    D3DCOLOR m_ReadingWinColor = 0x80000000;
    D3DCOLOR m_ReadingSelColor = 0xFFFF0000;
    D3DCOLOR m_ReadingSelBkColor = 0x80505050;
    D3DCOLOR m_CandidateColor = 0xFFC8C8C8;
    D3DCOLOR m_CandidateWinColor = 0x80000000;
    D3DCOLOR m_CandidateSelColor = 0xFFFFFFFF;
    D3DCOLOR m_CandidateSelBkColor = 0x809E9E9E;
    D3DCOLOR m_CompColor = 0xFFC8C8FF;
    D3DCOLOR m_CompWinColor = 0xC6000000;
    D3DCOLOR m_CompCaretColor = 0xFFFFFFFF;
    D3DCOLOR m_CompTargetColor = 0xFFFFFFFF;
    D3DCOLOR m_CompTargetBkColor = 0xFF969696;
    D3DCOLOR m_CompTargetNonColor = 0xFFFFFF00;
    D3DCOLOR m_CompTargetNonBkColor = 0xFF969696;
    D3DCOLOR m_IndicatorImeColor = 0xFFFFFFFF;
    D3DCOLOR m_IndicatorEngColor = 0xFF000000;
    D3DCOLOR m_IndicatorBkColor = 0xFF808080;
    int m_nIndicatorWidth = 0;
    RECT m_rcIndicator{};

    static void CheckInputLocale();
    static void CheckToggleState();
    static void ResetCompositionString();
    // Reads the input method's candidate page into s_CandList.
    static void ReadCandidateList();
    // Hides the candidate window; the list goes too unless it holds a shown reading.
    static void CloseCandidateList();

protected:
    void TruncateCompositionString(bool useBackspace = true, int newLength = 0);
    void SendCompString();
    void CancelComposition();
    // Characters and keys the input method produces go straight to this box, not through the
    // render window (where the engine would take them for key events).
    void SendKeyToBox(UINT vk);
};
