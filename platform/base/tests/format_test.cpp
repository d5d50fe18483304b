#include "base/cstring.h"
#include "base/format.h"
#include "base_testing/scoped_env.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <limits>
#include <string>
#include <vector>

TEST(Format, ConversionsHaveTheirWindowsMeaning) {
    const char *narrow = "narrow";
    CString cs(L"cstr");
    std::wstring ws = L"std";
    const wchar_t *none = nullptr;
    struct Case {
        std::wstring got;
        const wchar_t *want;
    } cases[] = {
        {sc::Format(L"%d", 42), L"42"},
        {sc::Format(L"%d|%5d|%-5d|%05d", -3, 7, 7, 7), L"-3|    7|7    |00007"},
        {sc::Format(L"%u %x %X %o", -1, 255, 255, 8), L"4294967295 ff FF 10"},
        {sc::Format(L"%ld %I64d %lld", 1L << 40, 1LL << 40, -(1LL << 40)), L"0 1099511627776 -1099511627776"},
        {sc::Format(L"%hd", 70000), L"4464"},
        {sc::Format(L"%f", 1.5), L"1.500000"},
        {sc::Format(L"%.2f|%8.3f|%-8.1f|", 3.14159, 2.5, 2.5), L"3.14|   2.500|2.5     |"},
        {sc::Format(L"%g %g %g %g", 0.5, 100000.0, 1e6, 1e-5), L"0.5 100000 1e+06 1e-05"},
        {sc::Format(L"%e", 1500.0), L"1.500000e+03"},
        {sc::Format(L"%s|%s|%s", L"wide", cs, ws), L"wide|cstr|std"},
        {sc::Format(L"%S|%hs", narrow, narrow), L"narrow|narrow"},
        {sc::Format(L"[%s]", none), L"[(null)]"},
        {sc::Format(L"[%6s|%-6s|%.2s]", L"ab", L"ab", L"abc"), L"[    ab|ab    |ab]"},
        {sc::Format(L"%c%c", L'\u00e9', 'x'), L"\u00e9x"},
        {sc::Format(L"100%% %d", 1), L"100% 1"},
        {sc::Format(L"%*d|%.*f", 4, 9, 1, 2.26), L"   9|2.3"},
        {sc::Format(L"%d %f", 2.9, 3), L"2 3.000000"}, // mismatched arguments are converted
        {sc::Format(L"%d %d", 1), L"1 0"},             // a missing argument reads as 0
        {sc::Format(L"%p", reinterpret_cast<void *>(0x1234)), L"0000000000001234"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(Format, PlainRealsAndIntegersMatchTheCRunTime) {
    const double reals[] = {0.0,
                            -0.0,
                            1.0 / 3.0,
                            -2.5,
                            0.0000005,
                            0.0000015,
                            2.5e-7,
                            1e-300,
                            123456.7890125,
                            1e20,
                            -1e22,
                            4294967296.5,
                            1.7976931348623157e308,
                            100.0f,
                            0.1f,
                            -101.5f};
    for (double v : reals) {
        char want[400];
        std::snprintf(want, sizeof want, "%f", v);
        EXPECT_EQ(sc::Format(L"%f", v), std::wstring(want, want + std::strlen(want))) << want;
    }
    EXPECT_EQ(sc::Format(L"%f %f", 1.0 / 0.0, -1.0 / 0.0), L"inf -inf");
    const long long ints[] = {0, -1, 2147483647LL, -2147483648LL, 4294967296LL + 5};
    for (long long v : ints) {
        char want[32];
        std::snprintf(want, sizeof want, "%d", static_cast<int>(static_cast<int32_t>(v)));
        EXPECT_EQ(sc::Format(L"%d", v), std::wstring(want, want + std::strlen(want))) << want;
    }
}

// The writers of plain "%f" and "%d" into a buffer, against the C library over values of every
// magnitude: floats as the scripts hold them, doubles of random bits, and exact ties at the
// sixth decimal (which round to the even digit).
TEST(Format, FixedAndDecimalWritersMatchTheCRunTime) {
    std::mt19937_64 random(7);
    std::vector<double> values = {0.0078125,
                                  0.0234375,
                                  -0.0078125,
                                  1.0 / 128 + 1e-12,
                                  0.9999995,
                                  0.99999949,
                                  999999.9999995,
                                  -1e-7,
                                  -4e-7,
                                  5e-7,
                                  1e-320,
                                  -1e-310,
                                  18446744073709551616.0,
                                  18446744073709549568.0,
                                  9007199254740993.0,
                                  4503599627370495.5,
                                  1e308,
                                  45.0,
                                  -3.0,
                                  -0.0,
                                  9007199254740991.0,
                                  -9007199254740991.0,
                                  4294967296.0};
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        values.push_back(d);
        float f;
        const auto fbits = static_cast<uint32_t>(bits);
        std::memcpy(&f, &fbits, sizeof f);
        values.push_back(f);
        values.push_back(static_cast<double>(static_cast<int64_t>(bits >> (bits & 63))) / 1024.0);
        values.push_back(static_cast<double>(static_cast<int32_t>(bits)) / 1e6);
    }
    values.push_back(std::numeric_limits<double>::infinity());
    values.push_back(-std::numeric_limits<double>::infinity());
    values.push_back(std::numeric_limits<double>::quiet_NaN());
    values.push_back(-std::numeric_limits<double>::quiet_NaN());
    for (double v : values) {
        char want[400];
        std::snprintf(want, sizeof want, "%f", v);
        wchar_t got[sc::kFixedMaxChars];
        wchar_t *end = sc::FormatFixed(got, v);
        ASSERT_EQ(std::wstring(got, end), std::wstring(want, want + std::strlen(want))) << want;
        if (std::isnan(v) || static_cast<double>(static_cast<float>(v)) == v) {
            EXPECT_LE(end - got, static_cast<std::ptrdiff_t>(sc::kFloatFixedMaxChars)) << want;
        }
    }
    // The widest float takes all of kFloatFixedMaxChars.
    wchar_t widest[sc::kFixedMaxChars];
    EXPECT_EQ(sc::FormatFixed(widest, -std::numeric_limits<float>::max()) - widest,
              static_cast<std::ptrdiff_t>(sc::kFloatFixedMaxChars));
    const long long ints[] = {0, 7, -7, 10, -10, 1234567890123LL, LLONG_MAX, LLONG_MIN, INT_MIN};
    for (long long v : ints) {
        char want[32];
        std::snprintf(want, sizeof want, "%lld", v);
        wchar_t got[24];
        EXPECT_EQ(std::wstring(got, sc::FormatDecimal(got, v)), std::wstring(want, want + std::strlen(want)));
    }
}

// The float writer of plain "%f" against the C library printing the promoted double, over floats
// of every exponent: the edges of each binade, random mantissas, the exact ties at the sixth
// decimal (odd multiples of 2^-7 and finer ones, which round to the even digit), the floats on
// either side of every rounding boundary in a few decimal ranges, whole numbers of either sign
// below 70,000 and around 2^24, those around 2^64, and the values without digits (zeros, the
// smallest floats, inf, nan).
TEST(Format, FloatFixedWriterMatchesTheCRunTime) {
    std::mt19937 random(11);
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN(),
                                 std::nanf("0x12345"),
                                 0.0000005f,
                                 0.0000015f,
                                 4.76837158203125e-7f, // 2^-21, the largest power of two that rounds to 0
                                 9.5367431640625e-7f,  // 2^-20, which rounds up to 0.000001
                                 0.9999995f,
                                 999999.94f,
                                 16777216.0f,
                                 16777218.0f,
                                 18446742974197923840.0f, // the largest float below 2^64
                                 18446744073709551616.0f, // 2^64
                                 100.0f,
                                 0.1f,
                                 -101.5f};
    for (uint32_t biased = 0; biased < 255; ++biased) {
        const uint32_t mantissas[] = {0,
                                      1,
                                      2,
                                      0x400000,
                                      0x7ffffe,
                                      0x7fffff,
                                      static_cast<uint32_t>(random()) & 0x7fffff,
                                      static_cast<uint32_t>(random()) & 0x7fffff};
        for (uint32_t m : mantissas)
            for (uint32_t sign = 0; sign < 2; ++sign) {
                const uint32_t bits = sign << 31 | biased << 23 | m;
                float f;
                std::memcpy(&f, &bits, sizeof f);
                values.push_back(f);
            }
    }
    for (int i = 0; i < 100000; ++i) {
        const uint32_t bits = static_cast<uint32_t>(random());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        values.push_back(f);
    }
    // Exact ties: odd multiples of 2^-7 .. 2^-12 (only those of 2^-7 are ties at the sixth decimal
    // for the smaller ones; the others check the rounding of the rest around them).
    for (int shift = 7; shift <= 12; ++shift)
        for (int64_t odd = 1; odd < 40000; odd += 2) {
            const float f = std::ldexp(static_cast<float>(odd), -shift);
            values.push_back(f);
            values.push_back(-f);
        }
    // The floats nearest to d.dddddd5 on either side, for decimals in three ranges of magnitude.
    const double starts[] = {0.0, 1.0, 123.0, 65535.0};
    for (double start : starts)
        for (int64_t d = 0; d < 3000; ++d) {
            const float boundary = static_cast<float>(start + (static_cast<double>(d) + 0.5) / 1e6);
            values.push_back(boundary);
            values.push_back(std::nextafter(boundary, 0.0f));
            values.push_back(std::nextafter(boundary, 1e30f));
        }
    // Whole numbers of either sign: every one of a magnitude below 70,000, and those on either side
    // of 2^24 (written from an integer below it, from the bits above it).
    for (int64_t n = -70000; n <= 70000; ++n)
        values.push_back(static_cast<float>(n));
    for (int64_t n = -3000; n <= 3000; ++n) {
        values.push_back(static_cast<float>(16777216 + n));
        values.push_back(-static_cast<float>(16777216 + n));
        values.push_back(std::ldexp(1.0f + static_cast<float>(n) / 4096.0f, 63));
        values.push_back(std::ldexp(1.0f, static_cast<int>(n % 150)));
    }
    for (float v : values) {
        char want[400];
        std::snprintf(want, sizeof want, "%f", static_cast<double>(v));
        wchar_t got[sc::kFloatFixedMaxChars];
        wchar_t *end = sc::FormatFixed(got, v);
        ASSERT_LE(end - got, static_cast<std::ptrdiff_t>(sc::kFloatFixedMaxChars)) << want;
        ASSERT_EQ(std::wstring(got, end), std::wstring(want, want + std::strlen(want))) << want;
        wchar_t promoted[sc::kFixedMaxChars];
        ASSERT_EQ(std::wstring(got, end),
                  std::wstring(promoted, sc::FormatFixed(promoted, static_cast<double>(v))))
            << want;
    }
}

TEST(Format, SizedArrayFormTruncatesSafely) {
    wchar_t buf[8];
    EXPECT_EQ(swprintf(buf, L"%d-%d", 12, 34), 5);
    EXPECT_STREQ(buf, L"12-34");
    EXPECT_EQ(swprintf(buf, L"%s", L"far too long"), -1);
    EXPECT_STREQ(buf, L"far too");
    wchar_t small[16];
    EXPECT_EQ(swprintf_s(small, 16, L"%f", 0.25), 8);
    EXPECT_STREQ(small, L"0.250000");
}

// A German numeric locale writes "1,500000" with the C library; ours must not.
class GermanLocale : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::filesystem::temp_directory_path() / ("sc-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir_.string() + "/de_DE.UTF-8' >/dev/null 2>&1";
        (void)std::system(cmd.c_str());
        locpath_.Set("LOCPATH", dir_.string());
    }
    static void TearDownTestSuite() {
        std::setlocale(LC_ALL, "C");
        locpath_.Restore();
        std::filesystem::remove_all(dir_);
    }
    static std::filesystem::path dir_;
    static sc::testing::ScopedEnv locpath_;
};
std::filesystem::path GermanLocale::dir_;
sc::testing::ScopedEnv GermanLocale::locpath_;

// LOCPATH names what it named before the suite once the suite's folder is gone.
TEST(GermanLocaleEnvironment, LocpathIsGivenBackAfterTheSuite) {
    struct Suite : GermanLocale {
        static void Run() {
            SetUpTestSuite();
            TearDownTestSuite();
        }
    };
    sc::testing::ScopedEnv before("LOCPATH", "/locales-of-the-test-run");
    Suite::Run();
    EXPECT_EQ(sc::testing::GetEnv("LOCPATH"), std::optional<std::string>("/locales-of-the-test-run"));
}

TEST_F(GermanLocale, FixedPointAlwaysWritesAPoint) {
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale could be built here";
    char check[32];
    std::snprintf(check, sizeof check, "%f", 1.5);
    ASSERT_STREQ(check, "1,500000") << "the locale is not in effect, the test would prove nothing";
    EXPECT_EQ(sc::Format(L"%f", 1.5), L"1.500000");
    EXPECT_EQ(sc::Format(L"%g|%.3e", 0.25, 1234.5), L"0.25|1.234e+03");
    wchar_t buf[32];
    swprintf(buf, L"%f", -2.75);
    EXPECT_STREQ(buf, L"-2.750000");
    CString s;
    s.Format(L"X='%f'", 1.5);
    EXPECT_EQ(s, L"X='1.500000'");
    std::setlocale(LC_NUMERIC, "C");
}
