/*
 * Checks the text and vector helpers directly, without loading a map. Text helpers run through
 * tables of inputs with exact results, and a DiagnosticCapture collects the messages they print
 * while it is alive. ParseToken and SkipRestOfLine move the caller's own pointer, so their tests
 * follow that pointer as well as the result. The vector tests compare worked values first and then
 * check general properties, such as right angles and unit length, on less regular input.
 */
#include "MapTestSupport.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ComSprintf, BoundsTheTextAndReportsOverflow) {
    struct Case {
        int size;
        std::string text;
        std::string stored;
        std::string message; // empty: no message
    };
    const std::string seventy(70, 'x');
    // The size includes the terminator, so 64 holds 63 characters and a text of exactly 64 already
    // overflows. The message gives the full length of the text, not the part that was kept.
    const Case cases[] = {
        {64, "short", "short", ""},
        {64, std::string(63, 'y'), std::string(63, 'y'), ""},
        {64, std::string(64, 'y'), std::string(63, 'y'), "Com_sprintf: overflow of 64 in 64\n"},
        {64, seventy, std::string(63, 'x'), "Com_sprintf: overflow of 70 in 64\n"},
        {1, "abc", "", "Com_sprintf: overflow of 3 in 1\n"},
    };
    for (const Case &c : cases) {
        DiagnosticCapture log;
        // Eight extra '#' bytes lie behind the stated size, so that a write past it shows up.
        std::vector<char> buffer(static_cast<size_t>(c.size) + 8, '#');
        Com_sprintf(buffer.data(), c.size, "%s", c.text.c_str());
        EXPECT_EQ(std::string(buffer.data()), c.stored) << c.text.size();
        // The whole rest of the buffer is zeroed, not just the one byte after the text.
        for (int i = static_cast<int>(c.stored.size()); i < c.size; ++i)
            ASSERT_EQ(buffer[static_cast<size_t>(i)], 0) << "rest of the buffer is NUL-filled at " << i;
        EXPECT_EQ(buffer[static_cast<size_t>(c.size)], '#') << "nothing written past the size";
        if (c.message.empty())
            EXPECT_TRUE(log.Messages().empty());
        else
            EXPECT_TRUE(log.Contains(c.message)) << c.text.size();
    }
}

TEST(ComSprintf, FormatsNumbersAndRefusesADestinationWithoutRoom) {
    char buffer[64];
    Com_sprintf(buffer, sizeof buffer, "/%s_%s.tga", "env/sky", "rt");
    EXPECT_STREQ(buffer, "/env/sky_rt.tga");
    Com_sprintf(buffer, sizeof buffer, "%i %1.1f", -42, 0.5);
    EXPECT_STREQ(buffer, "-42 0.5");

    DiagnosticCapture log;
    std::memset(buffer, '#', sizeof buffer);
    // A size of 0 leaves no room even for a terminator, so the buffer must stay untouched and the
    // copying step reports it.
    Com_sprintf(buffer, 0, "%s", "abc");
    EXPECT_TRUE(log.Contains("Q_strncpyz: destsize < 1"));
    EXPECT_EQ(buffer[0], '#') << "nothing is copied";

    log.Clear();
    // The destination is large enough for all 40000 characters, so the only limit left is the
    // internal work buffer: 31999 characters and a terminator.
    const std::string huge(40000, 'z');
    std::vector<char> out(40001);
    Com_sprintf(out.data(), 40001, "%s", huge.c_str());
    EXPECT_TRUE(log.Contains("Com_sprintf: overflowed bigbuffer"));
    EXPECT_EQ(std::strlen(out.data()), 31999u) << "cut to the work buffer";
}

TEST(Diagnostics, PrintersFormatIntoBoundedBuffersAndDeveloperPrintIsSilent) {
    DiagnosticCapture log;
    PrintMessage("%s has %d areas", "map", 12);
    DeveloperPrint("never %d", 1);
    // One message from two calls: the developer print left nothing behind.
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "map has 12 areas");

    log.Clear();
    PrintMessage("%s", std::string(3000, 'q').c_str());
    ASSERT_EQ(log.Messages().size(), 1u);
    // Text that is too long is still printed, cut to 1023 characters plus the terminator.
    EXPECT_EQ(log.Messages()[0].size(), 1023u);
}

// Each case lists the tokens up to the end of the text (the call that returns the empty token
// and nulls the pointer is checked separately).
struct TokenCase {
    // Becomes part of the test's name, so it must be unique and may hold only letters and digits.
    const char *name;
    std::string text;
    std::vector<std::string> tokens;
};

class ParseTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ParseTokenTest, YieldsTheTokensThenEnds) {
    const TokenCase &c = GetParam();
    const char *p = c.text.c_str();
    for (const std::string &want : c.tokens) {
        ASSERT_NE(p, nullptr) << "ended before " << want;
        EXPECT_EQ(std::string(ParseToken(p)), want);
    }
    // An empty token alone does not mean the end: an empty quoted string or a word that is too
    // long gives one too, with the pointer still set. Callers have to test the pointer.
    ASSERT_NE(p, nullptr) << "the end of the text is found by one more call";
    EXPECT_STREQ(ParseToken(p), "");
    EXPECT_EQ(p, nullptr);
}

// A token may have 1023 characters; one of 1024 is skipped whole and comes back empty, and parsing
// goes on after it. Literals with hex escapes are split into pieces because an escape takes in
// every hex digit that follows, such as the "cd" after \xC3.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTokenTest,
    ::testing::Values(
        TokenCase{"LineCommentAndQuotedString", "a //x\n\"b c\"", {"a", "b c"}},
        TokenCase{"SlashesInsideAWord", "a//x\n\"b c\"", {"a//x", "b c"}},
        TokenCase{"BlockComment",
                  "{ /* one\n two */ classname /**/ \"worldspawn\" }",
                  {"{", "classname", "worldspawn", "}"}},
        TokenCase{"UnclosedBlockCommentEndsTheText", "x /* never closed", {"x"}},
        TokenCase{"LoneSlashStartsAWord", "/ /a b/", {"/", "/a", "b/"}},
        TokenCase{"HighBytesSeparate",
                  "ab\xC3"
                  "cd\xFF"
                  "ef",
                  {"ab", "cd", "ef"}},
        TokenCase{"ControlCharactersSeparate",
                  "\t1\r\n2\x01"
                  "3",
                  {"1", "2", "3"}},
        TokenCase{"EmptyQuotedString", "\"\" next", {"", "next"}},
        TokenCase{"QuoteInsideAWordDoesNotSplit", "ab\"cd\" e", {"ab\"cd\"", "e"}},
        TokenCase{"UnclosedQuoteRunsToTheEnd", "\"open string", {"open string"}},
        TokenCase{"LongestWordFits", std::string(1023, 'w') + " z", {std::string(1023, 'w'), "z"}},
        TokenCase{"TooLongWordIsConsumedAsEmpty", std::string(1024, 'w') + " z", {"", "z"}},
        TokenCase{"TooLongQuotedStringIsConsumedAsEmpty", "\"" + std::string(1500, 'q') + "\" z", {"", "z"}},
        TokenCase{"OnlyBlanks", " \n\t ", {}}, TokenCase{"Nothing", "", {}}),
    [](const ::testing::TestParamInfo<TokenCase> &info) { return std::string(info.param.name); });

TEST(ParseToken, LeavesThePointerOnTheCharacterAfterTheToken) {
    const char *text = "key\tvalue";
    const char *p = text;
    EXPECT_STREQ(ParseToken(p), "key");
    // The separator is not consumed; the next call skips it.
    EXPECT_EQ(p, text + 3);
    const char *unclosed = "\"abc";
    p = unclosed;
    EXPECT_STREQ(ParseToken(p), "abc");
    EXPECT_EQ(p, unclosed + 4) << "on the terminator";
    // A null pointer is accepted and stays null, so calling again after the end does no harm.
    p = nullptr;
    EXPECT_STREQ(ParseToken(p), "");
    EXPECT_EQ(p, nullptr);
}

TEST(StrICmpN, ComparesIgnoringAsciiCase) {
    struct Case {
        const char *a;
        const char *b;
        int n;
        int result;
    };
    // Results are exactly -1, 0 or 1. Case is folded before ordering: "a" sorts before "B",
    // although its raw code is higher. A count of 0 compares equal, and a count beyond both texts
    // stops at their terminators.
    const Case cases[] = {
        {"Q3MAP_SUN 1", "q3map", 5, 0},
        {"a", "B", 1, -1},
        {"B", "a", 1, 1},
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, -1},
        {"abc", "ab", 5, 1},
        {"ab", "abc", 5, -1},
        {"same", "SAME", 100, 0},
        {"", "", 5, 0},
        {"x", "y", 0, 0},
        {"\x80", "a", 1, -1}, // signed 8-bit: 0x80 sorts below letters
        {"surfaceparm", "SurfaceParm", 11, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StrICmpN(c.a, c.b, c.n), c.result) << c.a << " / " << c.b << " / " << c.n;
}

TEST(SkipRestOfLine, StopsAfterTheLineFeedOrOnTheTerminator) {
    struct Case {
        const char *text;
        int advance;
    };
    // The carriage return is passed over like any other character. Without a line feed the pointer
    // stops on the terminator and is not nulled, unlike with ParseToken.
    const Case cases[] = {{"abc\ndef", 4}, {"abc", 3}, {"\n", 1}, {"", 0}, {"a\r\nb", 3}};
    for (const Case &c : cases) {
        const char *p = c.text;
        SkipRestOfLine(p);
        EXPECT_EQ(p - c.text, c.advance) << c.text;
    }
}

void ExpectVector(const float *v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
}

// Kept separate from the helpers under test, so that an error in them can't hide itself.
float Dot(const float *a, const float *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

TEST(VectorHelpers, NormalizeReturnsTheFormerLength) {
    float zero[3] = {0, 0, 0};
    // A zero vector is returned as it was instead of being divided by its length.
    EXPECT_EQ(NormalizeVector(zero), 0.0f);
    ExpectVector(zero, 0, 0, 0, 0);
    float v[3] = {3, 0, 4};
    EXPECT_FLOAT_EQ(NormalizeVector(v), 5.0f);
    ExpectVector(v, 0.6f, 0, 0.8f);
    const float w[3] = {-2, 3, 6};
    EXPECT_FLOAT_EQ(VectorLength(w), 7.0f);
}

TEST(VectorHelpers, SquareRoots) {
    EXPECT_EQ(FloatSqrt(2.0f), static_cast<float>(std::sqrt(2.0)));
    EXPECT_EQ(FloatAbs(-3.5f), 3.5f);
    // The tolerance grows with the root, so the same relative error is allowed for small and large
    // values.
    for (float x : {0.01f, 1.0f, 2.0f, 100.0f, 12345.0f, 1e7f})
        EXPECT_NEAR(FastSqrt(x), std::sqrt(x), std::sqrt(x) * 1e-5f) << x;
}

TEST(VectorHelpers, ProjectionAndPerpendicular) {
    const float point[3] = {1, 2, 3};
    const float normal[3] = {0, 0, 1};
    float out[3];
    ProjectPointOnPlane(out, point, normal);
    ExpectVector(out, 1, 2, 0);
    // The distance is scaled by 1/(n.n) twice, so a longer normal projects short of the plane.
    const float longNormal[3] = {0, 0, 2};
    // Here n.n is 4: the distance is 6 / 4 = 1.5 and the normal is scaled to 0.5, so z becomes 3 -
    // 1.5 * 0.5 = 2.25.
    ProjectPointOnPlane(out, point, longNormal);
    ExpectVector(out, 1, 2, 2.25f);

    const float up[3] = {0, 0, 1};
    // The axis with the smallest component is projected onto the plane; x and y are both 0 here,
    // and x comes first.
    PerpendicularVector(out, up);
    ExpectVector(out, 1, 0, 0);
    const float ones[3] = {1, 1, 1}; // no component below 1: x is projected
    PerpendicularVector(out, ones);
    const float s66 = std::sqrt(66.0f); // (1,0,0) - (1/9)(1,1,1), normalised
    ExpectVector(out, 8 / s66, -1 / s66, -1 / s66);
    const float tie[3] = {0.5f, 0.5f, 0.9f}; // a tie keeps the earlier axis
    PerpendicularVector(out, tie);
    // A positive x and a negative y show that the x axis was projected; with y chosen the signs
    // would be swapped.
    EXPECT_GT(out[0], 0.0f);
    EXPECT_LT(out[1], 0.0f);

    const float sources[][3] = {{0.3f, -0.8f, 0.52f}, {1, 0, 0}, {0, -1, 0}, {0.577f, 0.577f, 0.577f}};
    for (const auto &s : sources) {
        float n[3] = {s[0], s[1], s[2]};
        // The result is perpendicular only for a unit normal: for (1,1,1) above, the dot product
        // is 6 / sqrt(66), not 0.
        NormalizeVector(n);
        PerpendicularVector(out, n);
        EXPECT_NEAR(Dot(out, n), 0.0f, 1e-5f);
        EXPECT_NEAR(VectorLength(out), 1.0f, 1e-5f);
    }
}

TEST(VectorHelpers, AngleVectorsGivesAnOrthonormalFrame) {
    float f[3], r[3], u[3];
    const float none[3] = {0, 0, 0};
    // Angles are pitch, yaw and roll in degrees. With all at zero, forward is +x and right is -y,
    // so left is +y.
    AngleVectors(none, f, r, u);
    ExpectVector(f, 1, 0, 0);
    ExpectVector(r, 0, -1, 0);
    ExpectVector(u, 0, 0, 1);

    const float yaw90[3] = {0, 90, 0};
    AngleVectors(yaw90, f, r, u);
    ExpectVector(f, 0, 1, 0);
    ExpectVector(r, 1, 0, 0);

    const float pitch90[3] = {90, 0, 0};
    // Outputs passed as null are skipped. A positive pitch looks down.
    AngleVectors(pitch90, f, nullptr, nullptr);
    ExpectVector(f, 0, 0, -1);

    // All three angles are nonzero, so every term of the rotation takes part.
    const float odd[3] = {-33, 147, 21};
    AngleVectors(odd, f, r, u);
    EXPECT_NEAR(Dot(f, r), 0, 1e-6f);
    EXPECT_NEAR(Dot(f, u), 0, 1e-6f);
    EXPECT_NEAR(Dot(r, u), 0, 1e-6f);
    for (const float *v : {f, r, u})
        EXPECT_NEAR(VectorLength(v), 1, 1e-6f);
}

} // namespace
