/*
 * Pins down the number readers, random sequence, case-blind comparison and bounded copies that
 * stand in for the Windows C run-time, together with their UTF-8 counterparts. Hand-written tables
 * fix the edge cases first. Generated and six-decimal texts are then judged by std::from_chars, an
 * independent reader that rounds correctly. The UTF-8 readers are held to the same results, so a
 * change to one reader has to be matched in the other. The tests share no data; the random
 * generator keeps state between calls, so its test seeds it before reading a value.
 */
#include "base/crt.h"
#include "base/strings.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

TEST(Wtoi, ParsesLikeTheWindowsRunTime) {
    struct Case {
        const wchar_t *text;
        int value;
    } cases[] = {
        {L"12abc", 12},
        {L"  -7", -7},
        {L"+15", 15},
        {L"\t\n 3", 3},
        {L"abc", 0},
        {L"", 0},
        {L"-", 0},
        {L"1.9", 1},
        {L"0x1A", 0},
        {L"- 5", 0},
        {L"007", 7},
        {L"99999999999", INT_MAX},
        {L"-99999999999", INT_MIN},
        {L"2147483647", INT_MAX},
        {L"-2147483648", INT_MIN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_wtoi(c.text), c.value) << "text: " << testing::PrintToString(std::wstring(c.text));
    // A null text reads as 0, the same answer as a text without digits.
    EXPECT_EQ(_wtoi(nullptr), 0);
    EXPECT_EQ(_wtoi64(L"-9223372036854775808"), LLONG_MIN);
}

// The integer readers about the limits of 64-bit accumulation and of each width's range:
// leading zeros, 19 and 20 digits, one past each end.
TEST(Wtoi, SaturatesAtEachWidthsLimits) {
    struct Case {
        const wchar_t *text;
        long long wide; // _wtoi64
        // The expected values stop at the 32-bit limits even where long has 64 bits, so 2147483648
        // must give 2147483647 here while the wide column keeps it whole.
        long narrow;    // _wtol, as _wtoi
    } cases[] = {
        {L"0000000000000000000000012", 12, 12},
        {L"-00000000000000000000000", 0, 0},
        {L"2147483648", 2147483648LL, INT_MAX},
        {L"-2147483649", -2147483649LL, INT_MIN},
        {L"999999999999999999", 999999999999999999LL, INT_MAX},
        {L"1000000000000000000", 1000000000000000000LL, INT_MAX},
        {L"9223372036854775807", LLONG_MAX, INT_MAX},
        {L"9223372036854775808", LLONG_MAX, INT_MAX},
        {L"-9223372036854775807", -LLONG_MAX, INT_MIN},
        {L"-9223372036854775809", LLONG_MIN, INT_MIN},
        {L"10000000000000000000", LLONG_MAX, INT_MAX},
        {L"-99999999999999999999999", LLONG_MIN, INT_MIN},
        {L"+000000000000000000009223372036854775807x", LLONG_MAX, INT_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        EXPECT_EQ(_wtoi64(c.text), c.wide);
        EXPECT_EQ(_wtol(c.text), c.narrow);
        EXPECT_EQ(_wtoi(c.text), static_cast<int>(c.narrow));
        // The UTF-8 reader has to saturate at the same 32-bit limits, so it is checked against the
        // narrow column too.
        EXPECT_EQ(sc::Utf8ToInt(sc::WideToUtf8(c.text).c_str()), static_cast<int>(c.narrow));
    }
}

TEST(Wtof, ParsesLikeTheWindowsRunTime) {
    struct Case {
        const wchar_t *text;
        double value;
    } cases[] = {
        {L" -1.5e2", -150.0},
        {L"3.25xyz", 3.25},
        {L".5", 0.5},
        {L"5.", 5.0},
        {L"1e", 1.0},
        {L"1e+", 1.0},
        {L"2E-1", 0.2},
        {L"abc", 0.0},
        {L".", 0.0},
        {L"+0.125", 0.125},
        {L"1,5", 1.0},
        {L"", 0.0},
        {L"-0", -0.0},
        {L"12.5f", 12.5},
        {L"inf", 0.0},
        {L"0.000000", 0.0},
        {L"45.000000", 45.0},
        {L"-800.250000", -800.25},
        {L"1234567890.123456789", 1234567890.123456789},
        {L"12345678901234567890.5", 12345678901234567890.5},
        {L"0000000000000000000000001.5", 1.5},
        {L"1.5e0001", 15.0},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place and takes -0.0 as equal to 0.0. Exact
    // bits and the sign of zero are checked by the tests that follow.
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(_wtof(c.text), c.value) << "text: " << testing::PrintToString(std::wstring(c.text));
    // Out of range is not an error here: too large gives infinity, too small gives zero.
    EXPECT_TRUE(std::isinf(_wtof(L"1e999")));
    EXPECT_EQ(_wtof(L"1e-999"), 0.0);
}

// Decimal texts of every shape (digit counts about the exact short path's limits, fractions,
// exponents, signs) read as the correctly rounded value, bit for bit.
TEST(Wtof, ReadsEveryDecimalFormCorrectlyRounded) {
    // The fixed seed makes each run produce the same 40000 texts, so a failure can be repeated.
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of a generator that wraps at 2^32 repeat after short periods, so they are
        // shifted out before the remainder is taken.
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 40000; ++i) {
        std::string number;
        if (next(4) == 0)
            number += next(2) ? '-' : '+';
        const uint32_t digits = 1 + next(24);
        // With 5 digits this gives 0 to 6: 0 puts the point before the first digit, 1 to 4 put it
        // between digits, and 5 or 6 leave it out.
        const uint32_t point = next(digits + 2); // past the end: no point
        for (uint32_t d = 0; d < digits; ++d) {
            if (d == point)
                number += '.';
            // A first digit is forced to 0 one time in three, so that leading zeros come up often.
            number += static_cast<char>('0' + (d == 0 && next(3) == 0 ? 0 : next(10)));
        }
        if (next(3) == 0) {
            number += next(2) ? 'e' : 'E';
            // Exponents run from -35 to 34. With at most 24 digits a nonzero value stays between
            // 1e-59 and 1e58, so from_chars never reports a range error and always sets the
            // expected value.
            const int exponent = static_cast<int>(next(70)) - 35;
            number += std::to_string(exponent);
        }
        // std::from_chars does not accept a leading plus, so either sign is cut off here and the
        // minus is applied to the result. Negating 0.0 gives -0.0, which keeps the sign of zero in
        // the expectation.
        const std::string digitsOnly = number[0] == '-' || number[0] == '+' ? number.substr(1) : number;
        double expected = 0.0;
        std::from_chars(digitsOnly.data(), digitsOnly.data() + digitsOnly.size(), expected);
        if (number[0] == '-')
            expected = -expected;
        const std::wstring wide(number.begin(), number.end());
        const double got = _wtof(wide.c_str());
        SCOPED_TRACE(number);
        // Comparing bytes tells -0.0 from 0.0 and catches an error in the last bit, which == or a
        // tolerance would let through.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " vs " << expected;
        const double narrow = sc::Utf8ToReal(number.c_str());
        EXPECT_EQ(std::memcmp(&narrow, &expected, sizeof narrow), 0);
    }
}

// Reals as the system writes them (six decimals), whole or not, signed or not, read bit for bit
// as the correctly rounded value; zero keeps its sign.
TEST(Wtof, ReadsSixDecimalRealsExactly) {
    // The larger values lie about 2^53 = 9007199254740992, above which a double no longer holds
    // every integer. Without its point, 9007199254.500000 is 9007199254500000, just below;
    // 9007199254.999999 is 9007199254999999, just above.
    for (long long whole : {0LL, 1LL, 7LL, 45LL, 100LL, 799LL, 123456LL, 9007199254LL, 99999999999LL}) {
        for (const char *fraction : {"000000", "500000", "000001", "125000", "999999", "100000"}) {
            for (const char *sign : {"", "-", "+"}) {
                const std::string number = sign + std::to_string(whole) + "." + fraction;
                SCOPED_TRACE(number);
                const std::string unsigned_ =
                    number[0] == '-' || number[0] == '+' ? number.substr(1) : number;
                double expected = 0.0;
                std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), expected);
                if (number[0] == '-')
                    expected = -expected;
                const std::wstring wide(number.begin(), number.end());
                const double got = _wtof(wide.c_str());
                EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " vs " << expected;
                const double narrow = sc::Utf8ToReal(number.c_str());
                EXPECT_EQ(std::memcmp(&narrow, &expected, sizeof narrow), 0);
            }
        }
    }
    EXPECT_TRUE(std::signbit(_wtof(L"-0.000000")));
    EXPECT_FALSE(std::signbit(_wtof(L"0.000000")));
}

// The UTF-8 forms read every text as the wide calls read it decoded: numbers, blanks, signs,
// non-ASCII characters that end a number, digit runs longer than any short buffer, saturation.
TEST(Utf8Numbers, ReadAsTheWideCallsDo) {
    // A 1 with 80 zeros is 1e80, and e-70 brings it down to 1e10. A reader that cut the digit run
    // short would get the wrong magnitude.
    const std::wstring longDigits = L"1" + std::wstring(80, L'0') + L".5e-70";
    const std::wstring longFraction = L"0." + std::wstring(100, L'3') + L"7";
    const std::wstring texts[] = {
        L"12abc",
        L"  -7",
        L"+15",
        L"\t\n 3",
        L"abc",
        L"",
        L"-",
        L"1.9",
        L"0x1A",
        L"- 5",
        L"99999999999",
        L"-99999999999",
        L"1e",
        L"1e+",
        L" -1.5e2",
        L"2E-1",
        L".5",
        L"5.",
        L"1e999",
        L"1e-999",
        L"-1e999",
        L"12\u00e9",
        L"\u00a0"
        "5",
        L"3.5\u4e2d7",
        L"7e\u00e9",
        L"1.25E+3x",
        L"\u00e9",
        longDigits,
        longFraction,
        L"-1" + std::wstring(80, L'0') + L"e400",
    };
    for (const std::wstring &text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        const std::string utf8 = sc::WideToUtf8(text);
        EXPECT_EQ(sc::Utf8ToInt(utf8.c_str()), _wtoi(text.c_str()));
        const double wide = _wtof(text.c_str());
        const double narrow = sc::Utf8ToReal(utf8.c_str());
        // Equal infinities pass the first test, but a NaN is not equal even to itself and needs
        // the second.
        EXPECT_TRUE(narrow == wide || (std::isnan(narrow) && std::isnan(wide))) << narrow << " vs " << wide;
        EXPECT_EQ(std::signbit(narrow), std::signbit(wide));
    }
    // The loop only proves that both readers agree; this value also proves that they agree on the
    // right answer.
    EXPECT_DOUBLE_EQ(sc::Utf8ToReal(sc::WideToUtf8(longDigits).c_str()), 1e10);
    EXPECT_EQ(sc::Utf8ToInt(nullptr), 0);
    EXPECT_EQ(sc::Utf8ToReal(nullptr), 0.0);
}

TEST(Rand, FollowsTheWindowsSequence) {
    sc::srand(1);
    // The Windows generator multiplies its state by 214013, adds 2531011 and returns bits 16 to
    // 30. From seed 1 the state becomes 2745024, and 2745024 / 65536 gives the leading 41.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int v : expected)
        EXPECT_EQ(sc::rand(), v);
    sc::srand(1);
    EXPECT_EQ(sc::rand(), 41); // reseeding restarts the sequence
    EXPECT_EQ(RAND_MAX, 32767);
    sc::srand(12345);
    for (int i = 0; i < 1000; ++i) {
        int v = sc::rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, RAND_MAX);
    }
}

TEST(CaseInsensitiveCompare, FoldsAsciiOnly) {
    EXPECT_EQ(_wcsicmp(L"Resource", L"RESOURCE"), 0);
    EXPECT_LT(_wcsicmp(L"abc", L"ABD"), 0);
    EXPECT_GT(_wcsicmp(L"b", L"A"), 0);
    EXPECT_EQ(_wcsnicmp(L"MeshX", L"mesh", 4), 0);
    // Accented letters are not folded, so small and capital e acute stay different.
    EXPECT_NE(_wcsicmp(L"\u00e9", L"\u00c9"), 0);
    EXPECT_EQ(_stricmp("Shader", "sHADER"), 0);
}

TEST(BoundedCopy, RefusesTextThatDoesNotFit) {
    // Room for three characters and the terminator: "abc" fits exactly, while "abcd" is refused
    // and leaves an empty text, not a shortened one.
    wchar_t buf[4];
    EXPECT_EQ(wcscpy_s(buf, L"abc"), 0);
    EXPECT_STREQ(buf, L"abc");
    EXPECT_NE(wcscpy_s(buf, L"abcd"), 0);
    EXPECT_STREQ(buf, L"");
    EXPECT_EQ(wcscpy_s(buf, L"a"), 0);
    EXPECT_EQ(wcscat_s(buf, L"bc"), 0);
    EXPECT_STREQ(buf, L"abc");
    EXPECT_NE(wcscat_s(buf, L"d"), 0);
    // The count of 2 limits what is taken from the source, so the longer "xyzzy" is no error: two
    // characters and a terminator fit in four.
    EXPECT_EQ(wcsncpy_s(buf, 4, L"xyzzy", 2), 0);
    EXPECT_STREQ(buf, L"xy");
}
