/*
 * Adds input-method (IMM) composition to the edit box: a language indicator, the composition drawn
 * at the caret, and a candidate or reading list. Window messages enter through StaticMsgProc, for
 * language changes and composition starts, and through MsgProc, for composition text and
 * notifications; both update static state that Render later draws. The boxes share that state, so
 * only the one with the focus shows it. Entry points bound by name sit in g_imm, which Initialize
 * fills once and SetupImeApi extends for the current input method. SaveDefaultInputContext has to
 * run before a box gains the focus, because OnFocusIn associates the context it saved.
 */
#include "CUIIMEEditBox.h"

#include "CUIDialog.h"
#include "framework/framework.h"
#include "win/ime.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/window.h"

#include "base/format.h"

#include <strings.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>

// False until the first box is constructed. While it is false, StaticMsgProc ignores its messages
// and MsgProc treats the box as a plain edit box.
bool CUIIMEEditBox::s_bEnabled = false;
CUIIMEEditBox::IMESTATE CUIIMEEditBox::s_ImeState = CUIIMEEditBox::IMEUI_STATE_OFF;
HKL CUIIMEEditBox::s_hklCurrent = nullptr;
WCHAR CUIIMEEditBox::s_wszIndicator[3] = L"En";
// True while the composition is typed into the text itself and replaced on each update, which
// WM_INPUTLANGCHANGE turns on for Korean. Otherwise the composition stays in s_CompString and is
// only drawn at the caret.
bool CUIIMEEditBox::s_bInsertOnType = false;
CUniBuffer CUIIMEEditBox::s_CompString(256);
int CUIIMEEditBox::s_nCompCaret = 0;
BYTE CUIIMEEditBox::s_abCompStringAttr[256] = {};
DWORD CUIIMEEditBox::s_adwCompStringClause[256] = {};
// Top left of the composition as last drawn: RenderComposition writes it and HandleMouse tests
// clicks against it.
POINT CUIIMEEditBox::s_ptCompString = {0, 0};
int CUIIMEEditBox::s_nFirstTargetConv = -1;
std::vector<CUIIMEEditBox::Locale> CUIIMEEditBox::s_Locale;
HIMC CUIIMEEditBox::s_hImcDef = nullptr;
// Holds either the candidates or, one character per entry, the reading string. The two share the
// storage, so one must not be filled in while the other is on show.
CUIIMEEditBox::CandList CUIIMEEditBox::s_CandList;
bool CUIIMEEditBox::s_bVerticalCand = true;
std::wstring CUIIMEEditBox::s_wszReadingString;
bool CUIIMEEditBox::s_bShowReadingWindow = false;
bool CUIIMEEditBox::s_bHorizontalReading = false;
DWORD CUIIMEEditBox::s_adwImeId[2] = {0, 0};
HMODULE CUIIMEEditBox::s_hDllImm32 = nullptr;
HMODULE CUIIMEEditBox::s_hDllVer = nullptr;
HMODULE CUIIMEEditBox::s_hDllIme = nullptr;

namespace {

// Placeholders for entry points that are not bound: the lock functions lock nothing, the version
// functions and the input method's reading functions answer 0.
LPINPUTCONTEXT NoLockIMC(HIMC) {
    return nullptr;
}
BOOL NoUnlockIMC(HIMC) {
    return FALSE;
}
void *NoLockIMCC(HIMCC) {
    return nullptr;
}
BOOL NoUnlockIMCC(HIMCC) {
    return FALSE;
}
BOOL NoVerQueryValue(const void *, const char *, void **, UINT *) {
    return FALSE;
}
BOOL NoGetFileVersionInfo(const char *, DWORD, DWORD, void *) {
    return FALSE;
}
DWORD NoGetFileVersionInfoSize(const char *, DWORD *) {
    return 0;
}
UINT NoGetReadingString(HIMC, UINT, wchar_t *, int *, BOOL *, UINT *) {
    return 0;
}
BOOL NoShowReadingWindow(HIMC, BOOL) {
    return FALSE;
}

// The entry points the box calls, bound at run time by name. Placeholders of the IMM functions
// are the ones the module links.
struct ImmApi {
    decltype(&::ImmLockIMC) ImmLockIMC = NoLockIMC;
    decltype(&::ImmUnlockIMC) ImmUnlockIMC = NoUnlockIMC;
    decltype(&::ImmLockIMCC) ImmLockIMCC = NoLockIMCC;
    decltype(&::ImmUnlockIMCC) ImmUnlockIMCC = NoUnlockIMCC;
    decltype(&::ImmDisableTextFrameService) ImmDisableTextFrameService = ::ImmDisableTextFrameService;
    decltype(&::ImmGetCompositionStringW) ImmGetCompositionStringW = ::ImmGetCompositionStringW;
    decltype(&::ImmGetCandidateListW) ImmGetCandidateListW = ::ImmGetCandidateListW;
    decltype(&::ImmGetContext) ImmGetContext = ::ImmGetContext;
    decltype(&::ImmReleaseContext) ImmReleaseContext = ::ImmReleaseContext;
    decltype(&::ImmAssociateContext) ImmAssociateContext = ::ImmAssociateContext;
    decltype(&::ImmGetOpenStatus) ImmGetOpenStatus = ::ImmGetOpenStatus;
    decltype(&::ImmSetOpenStatus) ImmSetOpenStatus = ::ImmSetOpenStatus;
    decltype(&::ImmGetConversionStatus) ImmGetConversionStatus = ::ImmGetConversionStatus;
    decltype(&::ImmGetDefaultIMEWnd) ImmGetDefaultIMEWnd = ::ImmGetDefaultIMEWnd;
    decltype(&::ImmGetIMEFileNameA) ImmGetIMEFileNameA = ::ImmGetIMEFileNameA;
    decltype(&::ImmGetVirtualKey) ImmGetVirtualKey = ::ImmGetVirtualKey;
    decltype(&::ImmNotifyIME) ImmNotifyIME = ::ImmNotifyIME;
    decltype(&::ImmSetConversionStatus) ImmSetConversionStatus = ::ImmSetConversionStatus;
    decltype(&::ImmSimulateHotKey) ImmSimulateHotKey = ::ImmSimulateHotKey;
    decltype(&::ImmIsIME) ImmIsIME = ::ImmIsIME;
    decltype(&::VerQueryValueA) VerQueryValueA = NoVerQueryValue;
    decltype(&::GetFileVersionInfoA) GetFileVersionInfoA = NoGetFileVersionInfo;
    decltype(&::GetFileVersionInfoSizeA) GetFileVersionInfoSizeA = NoGetFileVersionInfoSize;
    decltype(&NoGetReadingString) GetReadingString = NoGetReadingString;
    decltype(&NoShowReadingWindow) ShowReadingWindow = NoShowReadingWindow;
};
ImmApi g_imm;
bool g_initialized = false;

// Falls back to the placeholder when the library did not load or lacks the name, so a slot is
// never null and callers need no check before a call.
template <typename F> void Bind(HMODULE module, const char *name, F &slot, F placeholder) {
    FARPROC found = module ? GetProcAddress(module, name) : nullptr;
    slot = found ? reinterpret_cast<F>(found) : placeholder;
}

// A default-constructed ImmApi supplies the placeholder for each slot. GetReadingString and
// ShowReadingWindow are left out because they come from the input method's own library, which
// SetupImeApi binds.
void BindAll() {
    const ImmApi none;
    HMODULE imm = CUIIMEEditBox::s_hDllImm32, ver = CUIIMEEditBox::s_hDllVer;
#define SC_BIND(module, name) Bind(module, #name, g_imm.name, none.name)
    SC_BIND(imm, ImmLockIMC);
    SC_BIND(imm, ImmUnlockIMC);
    SC_BIND(imm, ImmLockIMCC);
    SC_BIND(imm, ImmUnlockIMCC);
    SC_BIND(imm, ImmDisableTextFrameService);
    SC_BIND(imm, ImmGetCompositionStringW);
    SC_BIND(imm, ImmGetCandidateListW);
    SC_BIND(imm, ImmGetContext);
    SC_BIND(imm, ImmReleaseContext);
    SC_BIND(imm, ImmAssociateContext);
    SC_BIND(imm, ImmGetOpenStatus);
    SC_BIND(imm, ImmSetOpenStatus);
    SC_BIND(imm, ImmGetConversionStatus);
    SC_BIND(imm, ImmGetDefaultIMEWnd);
    SC_BIND(imm, ImmGetIMEFileNameA);
    SC_BIND(imm, ImmGetVirtualKey);
    SC_BIND(imm, ImmNotifyIME);
    SC_BIND(imm, ImmSetConversionStatus);
    SC_BIND(imm, ImmSimulateHotKey);
    SC_BIND(imm, ImmIsIME);
    SC_BIND(ver, VerQueryValueA);
    SC_BIND(ver, GetFileVersionInfoA);
    SC_BIND(ver, GetFileVersionInfoSizeA);
#undef SC_BIND
}

// Longest composition in characters; the attribute and clause arrays have the same 256 entries.
constexpr int kMaxComposition = 256;
constexpr WORD LANG_CHINESE = 0x04, LANG_JAPANESE = 0x11, LANG_KOREAN = 0x12;
constexpr WORD SUBLANG_CHINESE_TRADITIONAL = 0x01, SUBLANG_CHINESE_SIMPLIFIED = 0x02;
const WCHAR kIndicatorEnglish[] = L"En";
const WCHAR kIndicatorSimplified[] = L"\u7B80";
const WCHAR kIndicatorTraditional[] = L"\u7E41";
const WCHAR kIndicatorKorean[] = L"\uAC00";
const WCHAR kIndicatorJapanese[] = L"\u3042";

// An input method's version as GetImeId keeps it: major in bits 24 to 31, minor in 16 to 23.
constexpr DWORD ImeVersion(DWORD major, DWORD minor) {
    return major << 24 | minor << 16;
}
constexpr WORD LANG_CHT = 0x0404, LANG_CHS = 0x0804;

// The low 16 bits of a layout handle are its language identifier: the primary language in the
// lower 10 bits and the sublanguage in the upper 6. For 0x0804, PrimaryLang gives 0x04 and SubLang
// gives 0x02, simplified Chinese.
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
// Rows are found by primary language alone, so regional variants share one: 0x0416 and 0x0816 both
// give 0x16, the Portuguese row.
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
    // wcsncpy adds no terminator when the text has two or more characters, as "En" does, so the
    // third element is set by hand.
    std::wcsncpy(out, text, 2);
    out[2] = 0;
}

} // namespace

CUIIMEEditBox::CUIIMEEditBox(CUIDialog *dialog) : CUIEditBox(dialog) {
    m_Type = UI_CONTROL_IMEEDITBOX;
    // Has to come before the first call through g_imm, so that the call reaches the bound function
    // and not the default.
    Initialize();
    g_imm.ImmDisableTextFrameService(static_cast<DWORD>(-1));
    s_bEnabled = true;
}

// Runs its body once however many boxes are constructed; Uninitialize clears the flag, so a later
// box loads and binds again.
void CUIIMEEditBox::Initialize() {
    if (g_initialized)
        return;
    g_initialized = true;
    s_CompString.SetBufferSize(kMaxComposition);
    s_hDllImm32 = LoadLibraryA("\\imm32.dll");
    s_hDllVer = LoadLibraryA("\\version.dll");
    BindAll();
}

void CUIIMEEditBox::Uninitialize() {
    // The table goes back to the placeholders before the libraries are freed; otherwise its slots
    // would point into unloaded code.
    g_imm = ImmApi{};
    for (HMODULE *module : {&s_hDllImm32, &s_hDllVer, &s_hDllIme}) {
        if (*module)
            FreeLibrary(*module);
        *module = nullptr;
    }
    g_initialized = false;
}

// Returns version and language for index 0 and the low half of the file version for index 1. The
// answer is worked out once per layout and then served from s_adwImeId, so s_hklCurrent has to be
// up to date before the call. An unlisted layout or an unknown input method gives 0.
DWORD CUIIMEEditBox::GetImeId(UINT index) {
    static HKL s_hklPrev = nullptr;
    if (index >= 2)
        return 0;
    if (s_hklPrev == s_hklCurrent)
        return s_adwImeId[index];
    s_hklPrev = s_hklCurrent;
    const auto layout = static_cast<DWORD>(reinterpret_cast<uintptr_t>(s_hklCurrent));
    if (layout != 0xE0080404 && layout != 0xE0090404 && layout != 0xE00E0804) {
        s_adwImeId[0] = s_adwImeId[1] = 0;
        return 0;
    }
    char file[MAX_PATH + 1] = {};
    if (!g_imm.ImmGetIMEFileNameA(s_hklCurrent, file, MAX_PATH)) {
        s_adwImeId[0] = s_adwImeId[1] = 0;
        return 0;
    }
    // An input method that exports its own GetReadingString is accepted whatever its file name or
    // version; the others must match the lists below.
    const bool ownReading = g_imm.GetReadingString != NoGetReadingString;
    if (!ownReading) {
        static const char *const known[] = {"TINTLGNT.IME", "CINTLGNT.IME", "MSTCIPHA.IME", "PINTLGNT.IME",
                                            "MSSCIPYA.IME"};
        const char *name = file;
        // Moves past the last slash or backslash, so only the file name is compared, without
        // regard to case.
        for (const char *p = file; *p; ++p)
            if (*p == '\\' || *p == '/')
                name = p + 1;
        if (std::none_of(std::begin(known), std::end(known),
                         [&](const char *k) { return strcasecmp(k, name) == 0; })) {
            s_adwImeId[0] = s_adwImeId[1] = 0;
            return 0;
        }
    }
    DWORD handle = 0;
    const DWORD size = g_imm.GetFileVersionInfoSizeA(file, &handle);
    if (size) {
        std::vector<BYTE> block(size);
        void *data = nullptr;
        UINT length = 0;
        if (g_imm.GetFileVersionInfoA(file, handle, size, block.data()) &&
            g_imm.VerQueryValueA(block.data(), "\\", &data, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
            const auto *info = static_cast<const VS_FIXEDFILEINFO *>(data);
            // dwFileVersionMS holds the major number in its high word and the minor in its low
            // word. Version 5.2 arrives as 0x00050002 and becomes 0x05020000, which leaves the low
            // 16 bits free: with language 0x0404 the stored id is 0x05020404.
            const DWORD version = ((info->dwFileVersionMS >> 16) & 0xFF) << 24 | (info->dwFileVersionMS & 0xFF) << 16;
            const WORD lang = LangId(s_hklCurrent);
            const bool cht = lang == LANG_CHT &&
                             (version == ImeVersion(4, 2) || version == ImeVersion(4, 3) || version == ImeVersion(4, 4) ||
                              version == ImeVersion(5, 0) || version == ImeVersion(5, 1) || version == ImeVersion(5, 2) ||
                              version == ImeVersion(6, 0));
            const bool chs = lang == LANG_CHS && (version == ImeVersion(4, 1) || version == ImeVersion(4, 2) ||
                                                  version == ImeVersion(5, 3));
            if (ownReading || cht || chs) {
                s_adwImeId[0] = version | lang;
                s_adwImeId[1] = info->dwFileVersionLS;
            }
        }
    }
    return s_adwImeId[index];
}

// Decides whether the reading is shown as one horizontal string. Two layouts and an unknown
// version are horizontal outright; for other traditional Chinese layouts the user's keyboard
// mapping in the registry decides, and a missing key or value leaves the reading vertical.
void CUIIMEEditBox::GetReadingWindowOrientation(DWORD imeId) {
    const DWORD version = imeId & 0xFFFF0000;
    const auto layout = static_cast<DWORD>(reinterpret_cast<uintptr_t>(s_hklCurrent));
    s_bHorizontalReading = layout == 0xE00E0804 || layout == 0xE0090404 || version == 0;
    if (s_bHorizontalReading || LangId(s_hklCurrent) != LANG_CHT)
        return;
    std::wstring key = L"software\\microsoft\\windows\\currentversion\\";
    key += version > ImeVersion(5, 0) ? L"MSTCIPH" : L"TINTLGNT";
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS)
        return;
    DWORD type = 0, mapping = 0, size = sizeof mapping;
    if (RegQueryValueExW(hkey, L"Keyboard Mapping", nullptr, &type, reinterpret_cast<BYTE *>(&mapping), &size) ==
            ERROR_SUCCESS &&
        size >= 1) {
        const BYTE low = static_cast<BYTE>(mapping & 0xFF);
        // Only the low byte of the mapping counts, and the accepted range depends on the version.
        // A mapping of 0x24 means horizontal for 5.1 and 5.2 but not for 5.0, which accepts just
        // 0x22 and 0x23. Version 6.0 matches neither test and stays vertical.
        if ((version <= ImeVersion(5, 0) && (low == 0x22 || low == 0x23)) ||
            ((version == ImeVersion(5, 1) || version == ImeVersion(5, 2)) && low >= 0x22 && low <= 0x24))
            s_bHorizontalReading = true;
    }
    RegCloseKey(hkey);
}

// Fetches the reading string from the input method and stores it in the candidate list,
// overwriting any candidates there. MsgProc therefore calls it only while no candidate window is
// shown.
void CUIIMEEditBox::GetPrivateReadingString() {
    const DWORD id = GetImeId();
    if (!id) {
        s_bShowReadingWindow = false;
        return;
    }
    HWND wnd = FWGetHWND();
    HIMC himc = g_imm.ImmGetContext(wnd);
    if (!himc) {
        s_bShowReadingWindow = false;
        return;
    }
    std::wstring reading;
    // Index of the reading character in error; -1 stands for none and stays so when the input
    // method offers no reading function.
    int error = -1;
    if (g_imm.GetReadingString != NoGetReadingString) {
        UINT maxLength = 0;
        BOOL vertical = FALSE;
        // The first call, without a buffer, asks for the length and the second fetches the text.
        // The shorter of the two lengths is used, so a larger second answer cannot read past the
        // buffer.
        const UINT length = g_imm.GetReadingString(himc, 0, nullptr, &error, &vertical, &maxLength);
        if (length) {
            std::vector<wchar_t> buffer(length + 1, 0);
            const UINT got = g_imm.GetReadingString(himc, length, buffer.data(), &error, &vertical, &maxLength);
            reading.assign(buffer.data(), std::min(got, length));
        }
    } else if (LPINPUTCONTEXT context = g_imm.ImmLockIMC(himc)) {
        // The older Chinese input methods keep the reading in private context data; none of the
        // input methods here offers any.
        g_imm.ImmUnlockIMC(himc);
        (void)context;
    }
    g_imm.ImmReleaseContext(wnd, himc);

    // The reading characters stand in the candidate list, one each.
    const size_t count = std::min<size_t>(reading.size(), kMaxCandList);
    // Runs over the whole list, not just the reading, so that entries left from a longer reading
    // or an earlier candidate page are emptied.
    for (size_t i = 0; i < kMaxCandList; ++i) {
        s_CandList.awszCandidate[i][0] = i < count ? reading[i] : 0;
        s_CandList.awszCandidate[i][1] = 0;
    }
    s_CandList.dwCount = static_cast<DWORD>(count);
    s_CandList.nReadingError = error;
    // Without an error the selection becomes the largest DWORD, which matches no entry.
    s_CandList.dwSelection = error >= 0 ? static_cast<DWORD>(error) : static_cast<DWORD>(-1);
    s_CandList.dwPageSize = kMaxCandList;
    if (s_bHorizontalReading) {
        // One string, the character in error marked as the selection.
        s_wszReadingString = reading.substr(0, count);
        s_CandList.nFirstSelected = error >= 0 && error < static_cast<int>(count) ? error : 0;
        s_CandList.nHoriSelectedLen = error >= 0 && error < static_cast<int>(count) ? 1 : 0;
    }
    s_bShowReadingWindow = !reading.empty();
}

void CUIIMEEditBox::SetupImeApi() {
    // Both slots drop back to placeholders first, because they may point into the library that is
    // freed below. On each early return the box then simply has no reading functions.
    g_imm.GetReadingString = NoGetReadingString;
    g_imm.ShowReadingWindow = NoShowReadingWindow;
    char file[MAX_PATH + 1] = {};
    if (!g_imm.ImmGetIMEFileNameA(s_hklCurrent, file, MAX_PATH))
        return;
    if (s_hDllIme)
        FreeLibrary(s_hDllIme);
    s_hDllIme = LoadLibraryA(file);
    if (!s_hDllIme)
        return;
    Bind(s_hDllIme, "GetReadingString", g_imm.GetReadingString, &NoGetReadingString);
    Bind(s_hDllIme, "ShowReadingWindow", g_imm.ShowReadingWindow, &NoShowReadingWindow);
}

// Copies the current candidate page out of the input method's list. The list comes as one block of
// bytes: a header, then offsets from the start of the block to each string. Without a context or a
// list, the stored page is left as it was.
void CUIIMEEditBox::ReadCandidateList() {
    HWND wnd = FWGetHWND();
    HIMC himc = g_imm.ImmGetContext(wnd);
    if (!himc)
        return;
    const DWORD bytes = g_imm.ImmGetCandidateListW(himc, 0, nullptr, 0);
    // The buffer is never smaller than the header structure, so its fields lie within it even when
    // fewer bytes are reported.
    std::vector<BYTE> buffer(std::max<DWORD>(bytes, sizeof(CANDIDATELIST)), 0);
    auto *list = reinterpret_cast<CANDIDATELIST *>(buffer.data());
    if (!bytes || !g_imm.ImmGetCandidateListW(himc, 0, list, bytes)) {
        g_imm.ImmReleaseContext(wnd, himc);
        return;
    }
    const WORD primary = PrimaryLang(s_hklCurrent);
    // A reported page size of 0 counts as a full page, which also keeps the division below from
    // dividing by zero. For a Japanese list with page size 9 and entry 13 selected, the page
    // starts at 13 / 9 * 9 = 9 and the selection within it is 4.
    const DWORD pageSize = std::min<DWORD>(list->dwPageSize ? list->dwPageSize : kMaxCandList, kMaxCandList);
    // Japanese input methods report the page start in a way of their own: it follows from the page size.
    const DWORD pageStart =
        primary == LANG_JAPANESE ? list->dwSelection / pageSize * pageSize : std::min(list->dwPageStart, list->dwCount);
    // The last page may be short: with 25 entries, a page start of 20 and a page size of 10, five
    // remain. Limiting the reported page start to dwCount above keeps this unsigned subtraction
    // from wrapping.
    const DWORD count = std::min<DWORD>(list->dwCount - pageStart, pageSize);
    // Korean, and traditional Chinese with an unrecognised input method, show no selected entry;
    // the value -1 then matches no index in the loop below.
    const bool noSelection = primary == LANG_KOREAN || (LangId(s_hklCurrent) == LANG_CHT && !GetImeId());
    s_CandList.dwSelection = noSelection ? static_cast<DWORD>(-1) : list->dwSelection - pageStart;
    s_CandList.dwPageSize = pageSize;
    s_CandList.dwCount = count;
    for (DWORD i = 0; i < static_cast<DWORD>(kMaxCandList); ++i) {
        WCHAR *to = s_CandList.awszCandidate[i];
        to[0] = 0;
        if (i >= count)
            continue;
        const DWORD offset = list->dwOffset[pageStart + i];
        // An offset beyond the block leaves the entry empty. The string's length is likewise
        // limited by the bytes left in the block and by the entry's size less one for the
        // terminator.
        if (offset >= bytes)
            continue;
        const auto *from = reinterpret_cast<const WCHAR *>(buffer.data() + offset);
        const size_t room = (bytes - offset) / sizeof(WCHAR);
        const size_t n = std::min<size_t>(wcsnlen(from, room), kMaxCandidate - 1);
        std::wmemcpy(to, from, n);
        to[n] = 0;
    }
    s_CandList.HoriCand.clear();
    s_CandList.nFirstSelected = s_CandList.nHoriSelectedLen = 0;
    // A horizontal list is joined into one string with a space after each entry. For "ab" and "c"
    // with the second selected, HoriCand is "ab c ", nFirstSelected is 3 and nHoriSelectedLen is
    // 1.
    if (!s_bVerticalCand) {
        for (DWORD i = 0; i < count; ++i) {
            if (i == s_CandList.dwSelection) {
                s_CandList.nFirstSelected = static_cast<int>(s_CandList.HoriCand.size());
                s_CandList.nHoriSelectedLen = static_cast<int>(std::wcslen(s_CandList.awszCandidate[i]));
            }
            s_CandList.HoriCand += sc::Format(L"%s ", s_CandList.awszCandidate[i]);
        }
    }
    g_imm.ImmReleaseContext(wnd, himc);
}

void CUIIMEEditBox::CloseCandidateList() {
    s_CandList.bShowWindow = false;
    // While the reading window is shown the list holds the reading characters, so only the
    // candidate window's flag is cleared.
    if (s_bShowReadingWindow)
        return;
    s_CandList.dwCount = 0;
    for (auto &candidate : s_CandList.awszCandidate)
        candidate[0] = 0;
    s_CandList.HoriCand.clear();
}

// Keeps the handle of the window's own context for OnFocusIn to put back after OnFocusOut has
// detached it. When the window has no context, the earlier value stays.
void CUIIMEEditBox::SaveDefaultInputContext() {
    HWND wnd = FWGetHWND();
    HIMC himc = g_imm.ImmGetContext(wnd);
    if (himc) {
        g_imm.ImmReleaseContext(wnd, himc);
        s_hImcDef = himc;
    }
}

void CUIIMEEditBox::UpdateRects() {
    int width = m_width;
    // The base class lays out the text in a narrower box, and the real width is restored
    // afterwards. With a width of 200, an indicator of 20 and a border of 5, it sees 200 - 20 - 10
    // = 170. The 64-bit sum cannot overflow before it is brought back into range.
    m_width = SaturatedCoordinate(int64_t{m_width} - m_nIndicatorWidth - 2 * int64_t{m_nBorder});
    CUIEditBox::UpdateRects();
    m_width = width;
    // The indicator takes the strip between the narrowed box and the real right edge, so it has to
    // be set before the bounding box is widened again below.
    SetRect(&m_rcIndicator, m_rcBoundingBox.right, m_rcBoundingBox.top, FarEdge(m_x, m_width),
            m_rcBoundingBox.bottom);
    m_rcBoundingBox.right = FarEdge(m_x, m_width);
}

// Updates the indicator text and candidate direction, but only when the thread's keyboard layout
// has changed since the last call.
void CUIIMEEditBox::CheckInputLocale() {
    HKL hkl = GetKeyboardLayout(0);
    if (hkl == s_hklCurrent)
        return;
    // Stored before the switch because GetImeId, called in the simplified Chinese case, reads it.
    s_hklCurrent = hkl;
    switch (PrimaryLang(hkl)) {
    case LANG_CHINESE:
        if (SubLang(hkl) == SUBLANG_CHINESE_SIMPLIFIED) {
            SetIndicator(s_wszIndicator, kIndicatorSimplified);
            s_bVerticalCand = GetImeId() == 0;
        } else if (SubLang(hkl) == SUBLANG_CHINESE_TRADITIONAL)
            SetIndicator(s_wszIndicator, kIndicatorTraditional);
        else
            Abbreviate(hkl, s_wszIndicator);
        break;
    case LANG_KOREAN:
        SetIndicator(s_wszIndicator, kIndicatorKorean);
        s_bVerticalCand = false;
        break;
    case LANG_JAPANESE:
        SetIndicator(s_wszIndicator, kIndicatorJapanese);
        s_bVerticalCand = true;
        break;
    default:
        Abbreviate(hkl, s_wszIndicator);
        break;
    }
}

// Chinese input methods are judged by their conversion mode, since they can be open and still type
// English; the others by whether they are open. A window without an input context counts as off.
void CUIIMEEditBox::CheckToggleState() {
    CheckInputLocale();
    bool ime = g_imm.ImmIsIME(s_hklCurrent) != FALSE;
    bool chinese = PrimaryLang(s_hklCurrent) == LANG_CHINESE;
    HWND wnd = FWGetHWND();
    HIMC himc = g_imm.ImmGetContext(wnd);
    if (!himc) {
        s_ImeState = IMEUI_STATE_OFF;
        return;
    }
    if (chinese && ime) {
        DWORD conversion = 0, sentence = 0;
        g_imm.ImmGetConversionStatus(himc, &conversion, &sentence);
        s_ImeState = (conversion & IME_CMODE_NATIVE) ? IMEUI_STATE_ON : IMEUI_STATE_ENGLISH;
    } else {
        s_ImeState = ime && g_imm.ImmGetOpenStatus(himc) ? IMEUI_STATE_ON : IMEUI_STATE_OFF;
    }
    g_imm.ImmReleaseContext(wnd, himc);
}

void CUIIMEEditBox::ResetCompositionString() {
    s_nCompCaret = 0;
    s_CompString.SetText(L"");
    std::fill(std::begin(s_abCompStringAttr), std::end(s_abCompStringAttr), 0);
}

// Calls the base class handlers by name, so the key acts on the text without passing through this
// class's own message handling. Backspace is sent as a character too, in addition to the key
// press.
void CUIIMEEditBox::SendKeyToBox(UINT vk) {
    CUIEditBox::HandleKeyboard(WM_KEYDOWN, vk, 0);
    if (vk == VK_BACK)
        CUIEditBox::MsgProc(WM_CHAR, VK_BACK, 0);
}

// Removes the composition that was typed into the text, and does nothing unless s_bInsertOnType is
// set. It must run while s_CompString still holds the old text, since that gives the number of
// characters to remove.
void CUIIMEEditBox::TruncateCompositionString(bool useBackspace, int newLength) {
    if (!s_bInsertOnType)
        return;
    int count = s_CompString.GetTextSize();
    // Moves to the end of the composition first, because backspace deletes to the left. With three
    // characters and the caret after the first, that takes two steps right; in insert mode three
    // backspaces follow.
    for (int i = 0; i < count - s_nCompCaret; ++i)
        SendKeyToBox(VK_RIGHT);
    // In insert mode the whole composition is removed. In overwrite mode just the surplus goes, as
    // the new characters replace the remaining ones.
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
    // Each character takes the path of a typed one in the base class, so a result is entered by
    // the same rules as keyboard input.
    for (int i = 0; i < s_CompString.GetTextSize(); ++i)
        CUIEditBox::MsgProc(WM_CHAR, static_cast<WPARAM>(s_CompString[i]), 0);
}

// The flag guards against re-entry: notifying the input method can send messages back to the
// window before the call returns.
void CUIIMEEditBox::CancelComposition() {
    static bool inside = false;
    HWND wnd = FWGetHWND();
    HIMC himc = g_imm.ImmGetContext(wnd);
    if (!himc || inside)
        return;
    inside = true;
    // Cleared before the cancel notification, so that an end-of-composition message arriving
    // during it finds no characters to remove. Korean text already typed into the box therefore
    // stays.
    ResetCompositionString();
    s_bHideCaret = false;
    g_imm.ImmNotifyIME(himc, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    g_imm.ImmNotifyIME(himc, NI_CLOSECANDIDATE, 0, 0);
    g_imm.ImmReleaseContext(wnd, himc);
    // The close notification reaches the box with the focus, which may be another one by now.
    CloseCandidateList();
    inside = false;
}

void CUIIMEEditBox::OnFocusIn() {
    CUIEditBox::OnFocusIn();
    HWND wnd = FWGetHWND();
    if (s_bEnabled) {
        // The context belongs to the window, which the boxes share, so each box attaches it when
        // it gains the focus and OnFocusOut detaches it. It must be attached before
        // CheckToggleState reads its state.
        g_imm.ImmAssociateContext(wnd, s_hImcDef);
        CheckToggleState();
    } else {
        g_imm.ImmAssociateContext(wnd, nullptr);
    }
    HIMC himc = g_imm.ImmGetContext(wnd);
    if (himc) {
        if (!s_bEnabled)
            s_ImeState = IMEUI_STATE_OFF;
        g_imm.ImmReleaseContext(wnd, himc);
        CheckToggleState();
    }
}

void CUIIMEEditBox::OnFocusOut() {
    CUIEditBox::OnFocusOut();
    // Comes before the context is detached below, because cancelling needs the context to reach
    // the input method.
    CancelComposition();
    g_imm.ImmAssociateContext(FWGetHWND(), nullptr);
}

// Handles the messages that do not depend on a particular box. It returns true for a message it
// has dealt with; WM_ACTIVATEAPP gives false although the layout list is rebuilt.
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
                // Chinese, Japanese and Korean layouts are listed only when an input method
                // belongs to them.
                if (cjk && !g_imm.ImmIsIME(hkl))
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
        // Read before CheckToggleState, which replaces s_hklCurrent. The insert-on-type mode is
        // set anew only when the primary language changes, not on a switch between two layouts of
        // one language.
        WORD before = PrimaryLang(s_hklCurrent);
        CheckToggleState();
        if (before != PrimaryLang(s_hklCurrent))
            s_bInsertOnType = PrimaryLang(s_hklCurrent) == LANG_KOREAN;
        SetupImeApi();
        // An input method that exports this function is told to keep its own reading window
        // hidden, as the box holds the reading in its candidate list.
        if (g_imm.ShowReadingWindow != NoShowReadingWindow) {
            HWND wnd = FWGetHWND();
            if (HIMC himc = g_imm.ImmGetContext(wnd)) {
                g_imm.ShowReadingWindow(himc, FALSE);
                g_imm.ImmReleaseContext(wnd, himc);
            }
        }
        GetReadingWindowOrientation(GetImeId());
        return true;
    }
    case WM_IME_STARTCOMPOSITION:
        ResetCompositionString();
        s_bHideCaret = true;
        return true;
    }
    return false;
}

// Applies composition messages and notifications to the shared state and passes other messages to
// the base class. A hidden or disabled box takes none.
bool CUIIMEEditBox::MsgProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!m_bEnabled || !m_bVisible)
        return false;
    if (!s_bEnabled)
        return CUIEditBox::MsgProc(msg, wParam, lParam);
    HWND wnd = FWGetHWND();
    switch (msg) {
    case WM_IME_COMPOSITION: {
        HIMC himc = g_imm.ImmGetContext(wnd);
        if (!himc)
            return true;
        // The cursor position is the call's return value, so no buffer is passed. It is negative
        // on failure and is then taken as 0.
        LONG caret = g_imm.ImmGetCompositionStringW(himc, GCS_CURSORPOS, nullptr, 0);
        s_nCompCaret = caret < 0 ? 0 : std::min<int>(caret, kMaxComposition - 1);
        WCHAR text[kMaxComposition + 1];
        // One message can carry both a finished result and the start of the next composition. The
        // result is handled first, so that it is in the text before the new composition is placed
        // behind it.
        if (lParam & GCS_RESULTSTR) {
            LONG bytes = g_imm.ImmGetCompositionStringW(himc, GCS_RESULTSTR, text, sizeof(WCHAR) * kMaxComposition);
            if (bytes > 0) {
                text[bytes / sizeof(WCHAR)] = 0;
                // Takes out the typed composition before the result goes in, or a Korean syllable
                // would appear twice. The reset afterwards keeps the result from being drawn as a
                // composition as well.
                TruncateCompositionString(false, kMaxComposition);
                s_CompString.SetText(text);
                SendCompString();
                ResetCompositionString();
            }
        }
        if (lParam & GCS_COMPSTR) {
            LONG bytes = g_imm.ImmGetCompositionStringW(himc, GCS_COMPSTR, text, sizeof(WCHAR) * kMaxComposition);
            // Zero bytes is a valid answer here: the user has deleted the whole composition, and
            // the old one must still be removed. An empty result above, in contrast, is ignored.
            if (bytes >= 0) {
                text[bytes / sizeof(WCHAR)] = 0;
                TruncateCompositionString(false, static_cast<int>(bytes / sizeof(WCHAR)));
                s_CompString.SetText(text);
                if (s_bInsertOnType) {
                    SendCompString();
                    // Typing leaves the caret behind the last character, so it steps back to the
                    // input method's cursor: with four characters and a cursor at 1, three steps
                    // left.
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
            // There is one attribute byte per character and the call may fill in just a few, so
            // the values of a longer earlier composition are cleared first.
            std::fill(std::begin(s_abCompStringAttr), std::end(s_abCompStringAttr), 0);
            g_imm.ImmGetCompositionStringW(himc, GCS_COMPATTR, s_abCompStringAttr, sizeof s_abCompStringAttr);
        }
        if (lParam & GCS_COMPCLAUSE)
            g_imm.ImmGetCompositionStringW(himc, GCS_COMPCLAUSE, s_adwCompStringClause,
                                     sizeof s_adwCompStringClause);
        g_imm.ImmReleaseContext(wnd, himc);
        return true;
    }
    case WM_IME_ENDCOMPOSITION:
        // Runs before the reset, which would set the character count to 0 and leave the typed
        // composition in the text.
        TruncateCompositionString();
        ResetCompositionString();
        s_bHideCaret = false;
        s_bShowReadingWindow = false;
        return false;
    case WM_IME_NOTIFY:
        switch (wParam) {
        case IMN_SETCONVERSIONMODE:
        case IMN_SETOPENSTATUS:
            CheckToggleState();
            return false;
        case IMN_OPENCANDIDATE:
        case IMN_CHANGECANDIDATE:
            s_CandList.bShowWindow = true;
            ReadCandidateList();
            return true;
        case IMN_CLOSECANDIDATE:
            CloseCandidateList();
            return true;
        case IMN_PRIVATE: {
            // The reading would overwrite the candidates on show, as both use s_CandList.
            if (!s_CandList.bShowWindow)
                GetPrivateReadingString();
            // Which private notifications carry the reading depends on the input method's version.
            const DWORD version = GetImeId() & 0xFFFF0000;
            const bool four = version == ImeVersion(4, 1) || version == ImeVersion(4, 2) ||
                              version == ImeVersion(4, 3) || version == ImeVersion(4, 4);
            const bool later = version == ImeVersion(5, 0) || version == ImeVersion(5, 1) ||
                               version == ImeVersion(5, 2) || version == ImeVersion(5, 3) ||
                               version == ImeVersion(6, 0);
            // True marks the notification as handled. An unrecognised input method has version 0,
            // matches neither group and gets false.
            if (four)
                return lParam == 1 || lParam == 2;
            if (later)
                return lParam == 16 || lParam == 17 || (lParam >= 26 && lParam <= 28);
            return false;
        }
        }
        return true;
    }
    return CUIEditBox::MsgProc(msg, wParam, lParam);
}

bool CUIIMEEditBox::HandleMouse(UINT msg, POINT pt, WPARAM wParam, LPARAM lParam) {
    if (!m_bEnabled || !m_bVisible)
        return false;
    // A click on the composition moves the composition cursor and is not passed on, so the base
    // class does not move the text caret or start a selection. Other clicks go to the base class.
    if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && s_CompString.GetTextSize() > 0) {
        CUIElement *indicator = GetElement(9);
        UIFontNode *font = indicator ? m_pDialog->GetFont(indicator->iFont) : nullptr;
        std::wstring comp(s_CompString.GetBuffer(), static_cast<size_t>(s_CompString.GetTextSize()));
        Measured m = Measure(comp);
        int height = font ? font->nHeight : 0;
        if (pt.x >= s_ptCompString.x && pt.x < s_ptCompString.x + m.width && pt.y >= s_ptCompString.y &&
            pt.y < s_ptCompString.y + height) {
            HIMC himc = g_imm.ImmGetContext(FWGetHWND());
            if (himc) {
                g_imm.ImmNotifyIME(himc, NI_CLOSECANDIDATE, 0, 0);
                g_imm.ImmReleaseContext(FWGetHWND(), himc);
            }
            // The span of each character is tested, because in right-to-left text the positions do
            // not rise with the index. With spans of 10 pixels from the left, a click at 25 falls
            // in [20, 30) and selects character 2.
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
    // Measured on the first draw that has an indicator element: the widest of the five texts sets
    // the width, so the layout does not shift when the language changes. UpdateRects then has to
    // run again to make room.
    if (m_nIndicatorWidth == 0 && indicator) {
        for (const WCHAR *text : {kIndicatorEnglish, kIndicatorSimplified, kIndicatorTraditional,
                                  kIndicatorKorean, kIndicatorJapanese}) {
            RECT rc{0, 0, 0, 0};
            if (SUCCEEDED(m_pDialog->CalcTextRect(text, indicator, &rc)))
                m_nIndicatorWidth = std::max<int>(m_nIndicatorWidth, RectWidth(rc));
        }
        UpdateRects();
    }
    // Only the focused box receives the composition; the string is shared, so the other boxes
    // would show it too.
    RenderWithComposition(device, elapsedTime, m_bHasFocus ? s_CompString.GetBuffer() : nullptr);
    if (CUIElement *font = GetElement(1))
        s_CompString.SetFontNode(m_pDialog->GetFont(font->iFont));
    if (m_bHasFocus) {
        RenderIndicator(device, elapsedTime);
        RenderComposition(device, elapsedTime);
        // The host's input method shows its candidates at the caret.
        HIMC himc = g_imm.ImmGetContext(FWGetHWND());
        if (himc && m_nCaretX >= 0) {
            CANDIDATEFORM form{};
            // Exclude style gives the input method an area its candidate window must not cover:
            // here a strip one pixel wide and one line high at the caret. The position is built up
            // from the dialog's origin, its caption if shown, the text rectangle and the caret.
            form.dwStyle = CFS_EXCLUDE;
            int left = FarEdge(FarEdge(m_pDialog->m_x, m_rcText.left), m_nCaretX);
            int top = FarEdge(FarEdge(FarEdge(m_pDialog->m_y, m_pDialog->m_bCaption ? m_pDialog->m_nCaptionHeight : 0),
                                      m_rcText.top),
                              m_nCaretY);
            SetRect(&form.rcArea, left, top, FarEdge(left, 1), FarEdge(top, FontHeight()));
            form.ptCurrentPos = POINT{left, top};
            ImmSetCandidateWindow(himc, &form);
            g_imm.ImmReleaseContext(FWGetHWND(), himc);
        }
    }
}

void CUIIMEEditBox::RenderIndicator(IDirect3DDevice9 *, float elapsedTime) {
    // Nothing is drawn for the English state, so the indicator disappears when a Chinese input
    // method is switched to English.
    if (s_ImeState != IMEUI_STATE_ON)
        return;
    CUIElement *indicator = GetElement(9);
    if (!indicator)
        return;
    indicator->TextureColor.Blend(UI_STATE_NORMAL, elapsedTime);
    // The font colour is set directly, so it changes at once, while the texture colour blends over
    // time.
    indicator->FontColor.Current = D3DXCOLOR(s_bEnabled ? m_IndicatorImeColor : m_IndicatorEngColor);
    indicator->dwTextFormat = DT_CENTER | DT_VCENTER;
    const WCHAR *text = s_bEnabled ? s_wszIndicator : kIndicatorEnglish;
    RECT calc{0, 0, 0, 0};
    m_pDialog->CalcTextRect(text, indicator, &calc);
    RECT rc{m_rcIndicator.left, m_rcIndicator.top, FarEdge(m_rcIndicator.left, FarEdge(RectWidth(calc), 7)),
            FarEdge(m_rcIndicator.top, FarEdge(RectHeight(calc), 10))};
    m_pDialog->DrawSprite(indicator, &rc);
    DeflateRect(&rc, m_nSpacing, m_nSpacing);
    m_pDialog->DrawText(text, indicator, &rc);
}

// Draws the composition in two passes, first the whole string in pieces that wrap at the right
// edge, then the characters being converted on top in the selection colour.
void CUIIMEEditBox::RenderComposition(IDirect3DDevice9 *, float) {
    int count = s_CompString.GetTextSize();
    CUIElement *element = GetElement(0);
    if (count == 0 || !element)
        return;
    std::wstring comp(s_CompString.GetBuffer(), static_cast<size_t>(count));
    Measured m = Measure(comp);
    int lineHeight = FontHeight();
    RECT first{FarEdge(m_rcText.left, m_nCaretX), FarEdge(m_rcText.top, m_nCaretY), 0, 0};
    first.right = FarEdge(first.left, m.width);
    first.bottom = FarEdge(first.top, lineHeight);
    // A composition that would pass the right edge starts on the next line instead of being split
    // at the caret. With text from 0 to 200, the caret at 180 and a width of 50, it would end at
    // 230, so it moves to 0, one line down.
    if (first.right > m_rcText.right) {
        OffsetRect(&first, PointOffset(m_rcText.left, first.left), lineHeight);
    }
    s_ptCompString = POINT{first.left, first.top};

    // The element also draws the box's normal text, so its font colour is saved here and put back
    // at the end.
    CUIBlendColor saved = element->FontColor;
    // A Korean composition blinks like a block caret: with the caret on, it stands on a
    // caret-coloured background in the composition colour; with it off, it has no background and
    // the normal text colour.
    bool koreanCaretOff = PrimaryLang(s_hklCurrent) == LANG_KOREAN && !m_bCaretOn;
    element->FontColor.Current =
        D3DXCOLOR(koreanCaretOff ? element->FontColor.States[UI_STATE_NORMAL] : m_CompColor);
    // Copied after the colour is set, so the copy carries it. Left and top alignment makes each
    // piece start exactly at its measured position.
    CUIElement plain = *element;
    plain.dwTextFormat = DT_LEFT | DT_TOP;
    // Pieces: as many characters as fit before the right edge, the rest on the next lines. A
    // piece holds at least one character, so a box narrower than a character still ends.
    int left = first.left, top = first.top;
    size_t at = 0;
    while (at < comp.size()) {
        size_t end = at + 1;
        // Tries one more character as long as the piece still ends at or before the right edge.
        // With 100 pixels left and characters 30 wide, three fit at 90 and a fourth would reach
        // 120.
        while (end < comp.size() && int64_t{left} + m.Extent(at, end + 1) <= m_rcText.right)
            ++end;
        RECT piece{left, top, FarEdge(left, m.Extent(at, end)), FarEdge(top, lineHeight)};
        if (!koreanCaretOff)
            m_pDialog->DrawRect(&piece, m_CaretColor);
        std::wstring part = comp.substr(at, end - at);
        m_pDialog->DrawText(part.c_str(), &plain, &piece);
        at = end;
        left = m_rcText.left;
        top = FarEdge(top, lineHeight);
    }
    // Target characters again in the selected colour over the first line.
    s_nFirstTargetConv = -1;
    plain.FontColor.Current = D3DXCOLOR(m_SelTextColor);
    left = first.left;
    top = first.top;
    for (int i = 0; i < count; ++i) {
        // This pass steps and wraps one character at a time by its own width, so each target
        // character can be drawn alone over the first pass.
        int w = PointOffset(m.right[static_cast<size_t>(i)], m.left[static_cast<size_t>(i)]);
        if (int64_t{left} + w > m_rcText.right) {
            left = m_rcText.left;
            top = FarEdge(top, lineHeight);
        }
        BYTE attr = s_abCompStringAttr[i];
        if (attr == ATTR_TARGET_CONVERTED || attr == ATTR_TARGET_NOTCONVERTED) {
            if (s_nFirstTargetConv == -1)
                s_nFirstTargetConv = i;
            RECT rc{left, top, FarEdge(left, w), FarEdge(top, lineHeight)};
            WCHAR one[2] = {comp[static_cast<size_t>(i)], 0};
            m_pDialog->DrawText(one, &plain, &rc);
        }
        left = FarEdge(left, w);
    }
    element->FontColor = saved;
}
