#include "win/host.h"
#include "win/ime.h"

#include <gtest/gtest.h>

namespace {
std::vector<std::pair<UINT, WPARAM>> g_seen;
bool g_handleResult = false;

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

    sc::win::UpdateComposition(h, L"\u304b\u3093", 1, {ATTR_TARGET_CONVERTED});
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
    EXPECT_EQ(g_seen, want);

    g_seen.clear();
    g_handleResult = true; // a window that reads the result itself gets no characters
    sc::win::CommitComposition(h, L"x");
    EXPECT_EQ(g_seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_IME_STARTCOMPOSITION, 0},
                                                            {WM_IME_COMPOSITION, L'x'}}));
    sc::win::EndComposition(h);
    DestroyWindow(h);
}
