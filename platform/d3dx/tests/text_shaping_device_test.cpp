// Text shaped in runs of one script and direction, with fallback faces for what the font lacks:
// checked on the pixels a font draws and on the positions text analysis reads from the same layout.
#include "d3dx/d3dx9.h"
#include "d3dx/usp10.h"
#include "d3d9_testing/device_fixture.h"
#include "d3dx/font_metrics.h"

#include "base/strings.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using sc::test::DeviceTest;

namespace {

class ShapingTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(D3DXCreateFontW(device_, -16, 0, FW_NORMAL, 1, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial", &font_),
                  D3D_OK);
    }
    void TearDown() override {
        if (font_)
            font_->Release();
        DeviceTest::TearDown();
    }
    sc::d3dx::FontMetrics *Metrics() { return sc::d3dx::FontMetrics::FromDC(font_->GetDC()); }

    // The text drawn white on black at (2, 10); the frame's coverage (green channel) per pixel.
    std::vector<int> Draw(const std::wstring &text) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        RECT r{2, 10, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
        font_->DrawTextW(nullptr, text.c_str(), -1, &r, DT_LEFT | DT_TOP | DT_NOCLIP, 0xFFFFFFFF);
        if (const char *dir = std::getenv("SC_UI_FRAMES")) {
            static int n = 0;
            IDirect3DSurface9 *bb = nullptr;
            device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
            std::wstring path = sc::Utf8ToWide(std::string(dir) + "/shape" + std::to_string(n++) + ".bmp");
            D3DXSaveSurfaceToFileW(path.c_str(), D3DXIFF_BMP, bb, nullptr, nullptr);
            bb->Release();
        }
        std::vector<int> cover;
        for (D3DCOLOR c : BackBuffer())
            cover.push_back(static_cast<int>((c >> 8) & 0xFF));
        return cover;
    }
    // Columns that hold ink, left to right.
    static std::vector<bool> InkColumns(const std::vector<int> &cover) {
        std::vector<bool> ink(kWidth, false);
        for (size_t i = 0; i < cover.size(); ++i)
            if (cover[i] > 40)
                ink[i % kWidth] = true;
        return ink;
    }
    // Pixels that differ by more than a faint edge between two frames inside [x0, x1).
    static int Differing(const std::vector<int> &a, const std::vector<int> &b, int x0, int x1) {
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            int x = static_cast<int>(i % kWidth);
            n += x >= x0 && x < x1 && std::abs(a[i] - b[i]) > 64;
        }
        return n;
    }

    ID3DXFont *font_ = nullptr;
};

} // namespace

TEST_F(ShapingTest, CharactersTheFaceLacksAreDrawnFromAFallbackFaceNotAsMissingGlyphBoxes) {
    // Unassigned code points: no face has them, so the font's own missing-glyph box is drawn.
    const std::wstring missing = L"\u0378\u0379\u0380";
    const std::wstring japanese = L"\u65E5\u672C\u8A9E";
    ASSERT_EQ(FT_Get_Char_Index(Metrics()->Face(), 0x65E5), 0u) << "the test needs a face without kanji";

    auto shaped = Metrics()->Shape(japanese);
    ASSERT_EQ(shaped->glyphs.size(), 3u);
    for (const auto &g : shaped->glyphs) {
        EXPECT_NE(g.face, 0) << "a fallback face";
        EXPECT_NE(g.index, 0u) << "not the missing glyph";
    }
    auto boxes = Draw(missing);
    auto kanji = Draw(japanese);
    // Each of the three cells: ink, and not the missing-glyph box drawn at the same place.
    for (int k = 0; k < 3; ++k) {
        const int x0 = 2 + shaped->left[static_cast<size_t>(k)],
                  x1 = 2 + shaped->right[static_cast<size_t>(k)];
        int ink = 0;
        for (size_t i = 0; i < kanji.size(); ++i)
            ink += static_cast<int>(i % kWidth) >= x0 && static_cast<int>(i % kWidth) < x1 && kanji[i] > 40;
        EXPECT_GT(ink, 20) << "glyph " << k;
        EXPECT_GT(Differing(kanji, boxes, x0, x1), 15) << "glyph " << k << " is the missing-glyph box";
    }
    // The three glyphs differ from each other.
    const int w = shaped->right[0] - shaped->left[0];
    auto cell = [&](int k) {
        std::vector<int> c;
        for (int y = 0; y < static_cast<int>(kHeight); ++y)
            for (int x = 0; x < w; ++x)
                c.push_back(kanji[static_cast<size_t>(y) * kWidth +
                                  static_cast<size_t>(2 + shaped->left[static_cast<size_t>(k)] + x)]);
        return c;
    };
    EXPECT_NE(cell(0), cell(1));
    EXPECT_NE(cell(1), cell(2));
}

TEST_F(ShapingTest, ArabicIsJoinedAndReadsRightToLeft) {
    // Lam, beh, noon: a tall lam at the word's start, which is its right end.
    const std::wstring word = L"\u0644\u0628\u0646";
    auto shaped = Metrics()->Shape(word);
    ASSERT_FALSE(shaped->glyphs.empty());
    // HarfBuzz's clusters, left to right, run from the last character to the first.
    for (size_t g = 1; g < shaped->glyphs.size(); ++g)
        EXPECT_LE(shaped->glyphs[g].cluster, shaped->glyphs[g - 1].cluster);
    EXPECT_EQ(shaped->glyphs.front().cluster, 2);
    EXPECT_EQ(shaped->glyphs.back().cluster, 0);
    for (size_t i = 0; i < word.size(); ++i)
        EXPECT_TRUE(shaped->rtl[i]);
    EXPECT_GT(shaped->left[0], shaped->left[1]);
    EXPECT_GT(shaped->left[1], shaped->left[2]);

    auto joined = Draw(word);
    std::vector<bool> ink = InkColumns(joined);
    int first = -1, last = -1;
    for (int x = 0; x < static_cast<int>(kWidth); ++x)
        if (ink[static_cast<size_t>(x)]) {
            if (first < 0)
                first = x;
            last = x;
        }
    ASSERT_GT(last - first, 8);
    for (int x = first; x <= last; ++x)
        EXPECT_TRUE(ink[static_cast<size_t>(x)]) << "joined letters leave no gap, column " << x;
    // The lam's stroke is the highest ink, and it is at the right.
    int topRow = kHeight, topX = -1;
    for (size_t i = 0; i < joined.size(); ++i)
        if (joined[i] > 40 && static_cast<int>(i / kWidth) < topRow)
            topRow = static_cast<int>(i / kWidth), topX = static_cast<int>(i % kWidth);
    EXPECT_GT(topX, first + (last - first) * 2 / 3) << "the first letter stands at the right";

    // The same letters kept apart by zero-width non-joiners take their unjoined forms.
    auto apart = Draw(L"\u0644\u200C\u0628\u200C\u0646");
    EXPECT_GT(Differing(joined, apart, 0, kWidth), 20);
}

TEST_F(ShapingTest, KerningPairsSitCloserThanTheirAdvances) {
    auto pair = Metrics()->Shape(L"AV");
    EXPECT_LT(pair->width, Metrics()->Shape(L"A")->width + Metrics()->Shape(L"V")->width);
    // Text without kerning pairs keeps the sum of its advances.
    EXPECT_EQ(Metrics()->Shape(L"ll")->width, 2 * Metrics()->Shape(L"l")->width);
}

TEST_F(ShapingTest, AKeptLineHoldsItsOwnCopyOfTheTextItWasShapedFrom) {
    // The caller's buffer is reused for other text after each call: the kept line must neither
    // change nor be found under the new text.
    std::wstring buffer = L"Wide \u0644\u0628 WW";
    auto first = Metrics()->Shape(buffer);
    const int width = first->width;
    const std::vector<int> left(first->left.begin(), first->left.end());
    buffer.assign(buffer.size(), L'i');
    auto other = Metrics()->Shape(buffer);
    EXPECT_NE(other, first);
    EXPECT_LT(other->width, width);
    EXPECT_EQ(first->text, L"Wide \u0644\u0628 WW");
    EXPECT_EQ(Metrics()->Shape(L"Wide \u0644\u0628 WW"), first); // found again, unchanged
    EXPECT_EQ(first->width, width);
    EXPECT_EQ(std::vector<int>(first->left.begin(), first->left.end()), left);
    // Every per-character array has one entry per character; the Arabic pair reads right to left.
    for (const auto *line : {first.get(), other.get()}) {
        const size_t n = line->text.size();
        EXPECT_EQ(line->left.size(), n);
        EXPECT_EQ(line->right.size(), n);
        EXPECT_EQ(line->rtl.size(), n);
        EXPECT_EQ(line->charStop.size(), n);
        EXPECT_EQ(line->script.size(), n);
    }
    EXPECT_EQ(std::vector<uint8_t>(first->rtl.begin(), first->rtl.end()),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 1, 0, 0, 0}));
    EXPECT_TRUE(std::all_of(other->rtl.begin(), other->rtl.end(), [](uint8_t r) { return r == 0; }));
}

TEST_F(ShapingTest, AnalysisPositionsFollowTheShapedRunsOfMixedText) {
    // "ab " then an Arabic word then " cd": the Arabic run is laid out right to left between them.
    const std::wstring text = L"ab \u0644\u0628\u0646 cd";
    SCRIPT_STRING_ANALYSIS ssa = nullptr;
    ASSERT_EQ(ScriptStringAnalyse(font_->GetDC(), text.c_str(), static_cast<int>(text.size()), 0, -1,
                                  SSA_GLYPHS | SSA_FALLBACK, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  &ssa),
              S_OK);
    auto x = [&](int cp, BOOL trailing) {
        int v = -1;
        EXPECT_EQ(ScriptStringCPtoX(ssa, cp, trailing, &v), S_OK);
        return v;
    };
    EXPECT_EQ(x(0, FALSE), 0);
    EXPECT_LT(x(0, TRUE), x(1, TRUE));
    // Inside the Arabic word the leading edge is the right one, and later letters stand further left.
    EXPECT_GT(x(3, FALSE), x(3, TRUE));
    EXPECT_GT(x(3, TRUE), x(5, TRUE));
    EXPECT_GT(x(7, FALSE), x(3, FALSE)) << "the Latin after the word is right of it";
    // Hit testing: the middle of each Arabic letter is that letter.
    for (int cp = 3; cp <= 5; ++cp) {
        int mid = (x(cp, FALSE) + x(cp, TRUE)) / 2, ch = -1, trailing = -1;
        ASSERT_EQ(ScriptStringXtoCP(ssa, mid, &ch, &trailing), S_OK);
        EXPECT_EQ(ch, cp);
    }
    // Just left of an Arabic letter's right edge is its leading half; just right of its left its trailing.
    int ch = -1, trailing = -1;
    ScriptStringXtoCP(ssa, x(4, FALSE) - 1, &ch, &trailing);
    EXPECT_EQ(ch, 4);
    EXPECT_EQ(trailing, 0);
    ScriptStringXtoCP(ssa, x(4, TRUE) + 1, &ch, &trailing);
    EXPECT_EQ(ch, 4);
    EXPECT_EQ(trailing, 1);
    ScriptStringFree(&ssa);
}

TEST_F(ShapingTest, WordStopsOverMixedScripts) {
    // Latin, kanji, Arabic, Latin run together and apart.
    const std::wstring text = L"ab\u65E5\u672C \u0644\u0628\u0646cd ef";
    SCRIPT_STRING_ANALYSIS ssa = nullptr;
    ASSERT_EQ(ScriptStringAnalyse(font_->GetDC(), text.c_str(), static_cast<int>(text.size()), 0, -1,
                                  SSA_BREAK, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &ssa),
              S_OK);
    const SCRIPT_LOGATTR *attrs = ScriptString_pLogAttr(ssa);
    ASSERT_NE(attrs, nullptr);
    std::vector<int> stops;
    for (size_t i = 0; i < text.size(); ++i)
        if (attrs[i].fWordStop)
            stops.push_back(static_cast<int>(i));
    // a, each kanji, the Arabic word, the Latin running on from it, the word after the space.
    EXPECT_EQ(stops, (std::vector<int>{0, 2, 3, 5, 8, 11}));
    EXPECT_TRUE(attrs[4].fWhiteSpace);
    ScriptStringFree(&ssa);
}

TEST_F(ShapingTest, DevanagariVowelSignIsDrawnBeforeItsConsonant) {
    // Ha with the vowel sign i: the sign is written left of the consonant, as one cluster.
    const std::wstring text = L"\u0939\u093F";
    auto shaped = Metrics()->Shape(text);
    ASSERT_GE(shaped->glyphs.size(), 2u);
    for (const auto &g : shaped->glyphs) {
        EXPECT_NE(g.face, 0);
        EXPECT_NE(g.index, 0u);
        EXPECT_EQ(g.cluster, 0);
    }
    auto ha = Metrics()->Shape(L"\u0939");
    ASSERT_EQ(ha->glyphs.size(), 1u);
    EXPECT_EQ(shaped->glyphs.back().index, ha->glyphs[0].index) << "the consonant comes after the sign";
    EXPECT_GT(shaped->glyphs.back().x, shaped->glyphs.front().x);
    EXPECT_TRUE(shaped->charStop[0]);
    EXPECT_FALSE(shaped->charStop[1]) << "a caret does not stand inside the syllable";
}
