/*
 * Plays the host's part of an input method through sc::win and checks what a window and the Imm,
 * version and module functions then report. The first test logs composition and character messages
 * in g_seen through ImeProc; the other two create their window with NotifyWindow, whose procedure
 * logs WM_IME_NOTIFY in g_notes. Both logs are globals that outlive a test, so they are cleared
 * before a later step is compared. The keyboard layout and the input method version are set for
 * the whole process, and the test that changes them puts them back at its end.
 */
#include "win/host.h"
#include "win/ime.h"
#include "win/module.h"

#include <gtest/gtest.h>

namespace {
std::vector<std::pair<UINT, WPARAM>> g_seen;
bool g_handleResult = false;

// Logs a message before deciding who handles it, so a result that the window keeps for itself
// still shows in g_seen. Returning 0 keeps that result from DefWindowProcW, which would otherwise
// turn it into WM_IME_CHAR messages.
LRESULT CALLBACK ImeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_IME_STARTCOMPOSITION || m == WM_IME_ENDCOMPOSITION || m == WM_IME_COMPOSITION ||
        m == WM_IME_CHAR || m == WM_CHAR) {
        g_seen.emplace_back(m, w);
        if (m == WM_IME_COMPOSITION && (l & GCS_RESULTSTR) && g_handleResult)
            return 0;
    }
    return DefWindowProcW(h, m, w, l);
}
} // namespace

TEST(Composition, StateAndMessagesFollowTheHost) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ImeProc;
    wc.lpszClassName = L"ImeTest";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND h = CreateWindowExW(0, L"ImeTest", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);

    // Two characters come with one attribute, so the second has to be filled in as ATTR_INPUT.
    sc::win::UpdateComposition(h, L"\u304b\u3093", 1, {ATTR_TARGET_CONVERTED});
    // The reference follows the live state: the checks after the commit and after the end read it
    // again without another call.
    const auto &s = sc::win::GetCompositionState();
    EXPECT_TRUE(s.composing);
    EXPECT_EQ(s.text, L"\u304b\u3093");
    EXPECT_EQ(s.cursor, 1);
    EXPECT_EQ(s.attributes, (std::vector<BYTE>{ATTR_TARGET_CONVERTED, ATTR_INPUT}))
        << "missing attributes read as input";
    sc::win::CommitComposition(h, L"\u6f22\u5b57");
    EXPECT_EQ(s.result, L"\u6f22\u5b57");
    EXPECT_TRUE(s.text.empty());
    sc::win::EndComposition(h);
    EXPECT_FALSE(s.composing);

    // An update opens the composition; the default procedure turns the result into characters.
    std::vector<std::pair<UINT, WPARAM>> want = {
        {WM_IME_STARTCOMPOSITION, 0},
        {WM_IME_COMPOSITION, 0x3093},
        {WM_IME_COMPOSITION, 0x5b57},
        {WM_IME_CHAR, 0x6f22},
        {WM_CHAR, 0x6f22},
        {WM_IME_CHAR, 0x5b57},
        {WM_CHAR, 0x5b57},
        {WM_IME_ENDCOMPOSITION, 0},
    };
    // The wParam of WM_IME_COMPOSITION is the last character of its string: 0x3093 for the update,
    // 0x5b57 for the result. Each result character then gives WM_IME_CHAR followed directly by its
    // WM_CHAR, before the next character starts.
    EXPECT_EQ(g_seen, want);

    g_seen.clear();
    g_handleResult = true; // a window that reads the result itself gets no characters
    // No update came first, so the commit has to open the composition itself. The log is compared
    // before EndComposition, which is why it holds no end message.
    sc::win::CommitComposition(h, L"x");
    EXPECT_EQ(g_seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_IME_STARTCOMPOSITION, 0},
                                                            {WM_IME_COMPOSITION, L'x'}}));
    sc::win::EndComposition(h);
    DestroyWindow(h);
}

namespace {
std::vector<std::pair<WPARAM, LPARAM>> g_notes;
LRESULT CALLBACK NotifyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_IME_NOTIFY)
        g_notes.emplace_back(w, l);
    return DefWindowProcW(h, m, w, l);
}
// Two tests call this in one process. The class stays registered after the first, so the result of
// a repeated registration is ignored and the window is created from the existing class.
HWND NotifyWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = NotifyProc;
    wc.lpszClassName = L"ImeNotifyTest";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, L"ImeNotifyTest", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}
} // namespace

TEST(Composition, CandidateListsOfTheHostAreAnnouncedAndReadBackWhole) {
    HWND h = NotifyWindow();
    ASSERT_NE(h, nullptr);
    HIMC himc = ImmGetContext(h);
    g_notes.clear();
    EXPECT_EQ(ImmGetCandidateListW(himc, 0, nullptr, 0), 0u) << "no list before the host offers one";

    const std::vector<std::wstring> entries = {L"\u65E5", L"\u706B\u66DC", L"\u65E5\u672C", L"x", L"yz"};
    // The first call opens the list with entry 3 selected. The second finds it open and only
    // announces a change. The lParam is a bit mask of lists, so 1 means list 0.
    sc::win::ShowCandidates(h, entries, 3, 2);
    sc::win::ShowCandidates(h, entries, 4, 2);
    EXPECT_EQ(g_notes, (std::vector<std::pair<WPARAM, LPARAM>>{{IMN_OPENCANDIDATE, 1}, {IMN_CHANGECANDIDATE, 1}}));

    // A null buffer asks for the size in bytes, which covers the header, the offsets and the
    // strings behind them.
    const DWORD bytes = ImmGetCandidateListW(himc, 0, nullptr, 0);
    ASSERT_GT(bytes, sizeof(CANDIDATELIST));
    std::vector<BYTE> buffer(bytes);
    auto *list = reinterpret_cast<CANDIDATELIST *>(buffer.data());
    EXPECT_EQ(ImmGetCandidateListW(himc, 0, list, bytes - 1), 0u) << "a buffer too small gets nothing";
    ASSERT_EQ(ImmGetCandidateListW(himc, 0, list, bytes), bytes);
    EXPECT_EQ(list->dwSize, bytes);
    EXPECT_EQ(list->dwCount, 5u);
    EXPECT_EQ(list->dwSelection, 4u);
    EXPECT_EQ(list->dwPageSize, 2u);
    // With two entries to a page, the pages start at 0, 2 and 4, and selection 4 falls on the last
    // one.
    EXPECT_EQ(list->dwPageStart, 4u) << "the page that holds the selection";
    for (size_t i = 0; i < entries.size(); ++i) {
        // Offsets count bytes from the start of the structure. Each is checked against the size
        // before a string is read there.
        ASSERT_LT(list->dwOffset[i], bytes);
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t *>(buffer.data() + list->dwOffset[i])), entries[i]);
    }
    EXPECT_EQ(ImmGetCandidateListW(himc, 1, nullptr, 0), 0u) << "one list only";

    // Closing through the input method tells the window; a second close says nothing.
    g_notes.clear();
    EXPECT_TRUE(ImmNotifyIME(himc, NI_CLOSECANDIDATE, 0, 0));
    sc::win::CloseCandidates(h);
    EXPECT_EQ(g_notes, (std::vector<std::pair<WPARAM, LPARAM>>{{IMN_CLOSECANDIDATE, 1}}));
    EXPECT_EQ(ImmGetCandidateListW(himc, 0, nullptr, 0), 0u);
    DestroyWindow(h);
}

TEST(Composition, TheHostsInputMethodIsAModuleWithItsReadingString) {
    HWND h = NotifyWindow();
    HKL english = reinterpret_cast<HKL>(static_cast<uintptr_t>(0x04090409));
    HKL phonetic = reinterpret_cast<HKL>(static_cast<uintptr_t>(0xE0080404));
    char file[MAX_PATH] = {};
    EXPECT_EQ(ImmGetIMEFileNameA(english, file, MAX_PATH), 0u) << "no input method, no file";
    sc::win::SetKeyboardLayout(phonetic, true, true);
    ASSERT_GT(ImmGetIMEFileNameA(phonetic, file, MAX_PATH), 0u);
    EXPECT_EQ(std::string(file), sc::win::kHostImeFile);

    // Without a version the file has no version information; with one, "\" gives it.
    DWORD handle = 1;
    EXPECT_EQ(GetFileVersionInfoSizeA(file, &handle), 0u);
    // The two numbers come back unchanged as the high and low halves of the fixed file
    // information; the reset to 0, 0 at the end takes the version away for later tests.
    sc::win::SetInputMethodVersion(0x00050001, 7);
    const DWORD size = GetFileVersionInfoSizeA(file, &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(file, handle, size, block.data()));
    void *data = nullptr;
    UINT length = 0;
    // The returned pointer leads into block, so block must stay alive while data is read.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &data, &length));
    EXPECT_EQ(static_cast<VS_FIXEDFILEINFO *>(data)->dwFileVersionMS, 0x00050001u);
    EXPECT_EQ(static_cast<VS_FIXEDFILEINFO *>(data)->dwFileVersionLS, 7u);
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo", &data, &length));
    EXPECT_EQ(GetFileVersionInfoSizeA("other.dll", &handle), 0u);

    // The module by any folder and letter case; its entry points by name; loads counted.
    HMODULE ime = LoadLibraryA((std::string("C:\\Windows\\") + "SCHOSTIME.IME").c_str());
    ASSERT_NE(ime, nullptr);
    EXPECT_EQ(sc::win::ModuleLoadCount(sc::win::kHostImeFile), 1);
    using ReadingFn = UINT (*)(HIMC, UINT, wchar_t *, int *, BOOL *, UINT *);
    auto reading = reinterpret_cast<ReadingFn>(GetProcAddress(ime, "GetReadingString"));
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(GetProcAddress(ime, "NoSuchEntry"), nullptr);
    g_notes.clear();
    sc::win::SetReadingString(h, L"\u3105\u3106", 1);
    EXPECT_EQ(g_notes, (std::vector<std::pair<WPARAM, LPARAM>>{{IMN_PRIVATE, 0}}));
    HIMC himc = ImmGetContext(h);
    wchar_t text[8] = {};
    int error = -1;
    BOOL vertical = TRUE;
    UINT most = 0;
    // A length of 0 with no buffer asks for the number of characters; the second call copies them.
    // The zeroed array of 8 leaves a terminator after the two characters, and error starts at -1
    // so that the 1 must come from the call.
    EXPECT_EQ(reading(himc, 0, nullptr, &error, &vertical, &most), 2u);
    EXPECT_EQ(reading(himc, 8, text, &error, &vertical, &most), 2u);
    EXPECT_EQ(std::wstring(text), L"\u3105\u3106");
    EXPECT_EQ(error, 1);
    EXPECT_TRUE(FreeLibrary(ime));
    EXPECT_FALSE(FreeLibrary(ime)) << "freed once per load";
    EXPECT_EQ(GetProcAddress(ime, "GetReadingString"), nullptr) << "nothing from an unloaded module";
    EXPECT_EQ(LoadLibraryA("\\usp10.dll"), nullptr) << "nothing else is loaded";
    EXPECT_EQ(LoadLibraryA("/tmp/evil.so"), nullptr);
    HMODULE imm = LoadLibraryW(L"\\imm32.dll");
    ASSERT_NE(imm, nullptr);
    // The entry looked up by name is the very function this program links to, not a second copy.
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(imm, "ImmGetCandidateListW")),
              reinterpret_cast<void *>(&ImmGetCandidateListW));
    FreeLibrary(imm);

    sc::win::EndComposition(h);
    EXPECT_TRUE(sc::win::GetCompositionState().reading.empty()) << "the reading goes with the composition";
    // Version and layout belong to the process, so they are reset for the tests that follow.
    sc::win::SetInputMethodVersion(0, 0);
    sc::win::SetKeyboardLayout(english, false, false);
    DestroyWindow(h);
}
