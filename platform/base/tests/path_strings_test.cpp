#include "base/path.h"
#include "base/strings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

class PathTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("sc-path-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "Resource/s/Mesh");
        std::ofstream(dir_ / "Resource/s/Mesh/a.cha") << "x";
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    fs::path old_, dir_;
};

TEST_F(PathTest, ResolvesEachComponentIgnoringCase) {
    EXPECT_EQ(sc::ResolvePath(L"Resource\\S\\MESH\\a.CHA"), "Resource/s/Mesh/a.cha");
    EXPECT_EQ(sc::ResolvePath(L"resource/s/mesh/A.cha"), "Resource/s/Mesh/a.cha");
    EXPECT_TRUE(sc::PathExists(L"RESOURCE\\s\\Mesh\\A.Cha"));
}

TEST_F(PathTest, MissingComponentsStayAsWritten) {
    EXPECT_EQ(sc::ResolvePath(L"Resource\\S\\Wav\\new.wav"), "Resource/s/Wav/new.wav");
    EXPECT_FALSE(sc::PathExists(L"Resource\\S\\Wav\\new.wav"));
    EXPECT_EQ(sc::ResolvePath(L"resource\\s\\mesh\\..\\MESH\\a.cha"), "Resource/s/Mesh/../Mesh/a.cha");
}

// One buffer resolving path after path holds each result whole, as a new string would.
TEST_F(PathTest, AReusedBufferHoldsEachResultWhole) {
    const std::string absolute = dir_.string();
    const struct {
        std::wstring path;
        std::string resolved;
    } cases[] = {
        {L"Resource\\S\\MESH\\a.CHA", "Resource/s/Mesh/a.cha"},
        {L"x", "x"},
        {std::wstring(absolute.begin(), absolute.end()) + L"\\RESOURCE\\s\\mesh\\A.cha",
         absolute + "/Resource/s/Mesh/a.cha"},
        {L"resource//S/new folder/", "Resource/s/new folder"},
        {L"\\tmp-is-not-here\\B", "/tmp-is-not-here/B"},
        {L"", ""},
        {L"RESOURCE\\s\\Wav\\..\\mesh", "Resource/s/Wav/../mesh"},
        {L"Resource/s/Mesh/../Mesh/a.cha", "Resource/s/Mesh/../Mesh/a.cha"},
        {L"Resource\\s\\Mesh\\A.CHA", "Resource/s/Mesh/a.cha"},
        {L"Resource\\s\\Mesh\\a.cha\\..", "Resource/s/Mesh/a.cha/.."},
    };
    std::string buffer = "left over from an earlier, much longer path that must not show through";
    for (const auto &c : cases) {
        sc::ResolvePath(c.path, buffer);
        EXPECT_EQ(buffer, c.resolved);
        EXPECT_EQ(sc::ResolvePath(c.path), c.resolved);
        sc::ResolvePath(sc::WideToUtf8(c.path), buffer);
        EXPECT_EQ(buffer, c.resolved);
    }
}

TEST(ContainedPath, Cases) {
    struct Case {
        const wchar_t *path;
        bool contained;
    } cases[] = {
        {L"a.cha", true},      {L"sub\\a.cha", true},   {L"sub\\..\\a.cha", true},
        {L"..\\a.cha", false}, {L"sub/../../a", false}, {L"/etc/passwd", false},
        {L"\\x", false},       {L"C:\\x", false},       {L"./a/./b", true},
        {L"", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sc::IsContainedRelativePath(c.path), c.contained)
            << std::string(c.path, c.path + wcslen(c.path));
}

TEST_F(PathTest, InsideAFolderIsDecidedOnTheResolvedPath) {
    fs::create_directories(dir_ / "outside");
    std::ofstream(dir_ / "outside/secret.txt") << "x";
    fs::create_symlink(dir_ / "outside/secret.txt", dir_ / "Resource/s/Mesh/out.cha");
    fs::create_symlink("../../outside", dir_ / "Resource/s/away");
    fs::create_symlink("a.cha", dir_ / "Resource/s/Mesh/alias.cha");
    fs::create_symlink("Mesh", dir_ / "Resource/s/Link");
    const std::string absolute = (dir_ / "outside/secret.txt").string();
    struct Case {
        std::wstring path;
        bool inside;
    } cases[] = {
        {L"Resource\\S\\mesh\\A.cha", true},
        {L"Resource\\s\\Mesh\\alias.cha", true},  // a link to a file of the folder
        {L"Resource\\s\\Link\\a.cha", true},      // through a linked folder of the folder
        {L"Resource\\s\\Mesh\\out.cha", false},   // a link that leads out
        {L"Resource\\s\\away\\secret.txt", false}, // a linked folder that leads out
        {L"Resource\\s\\..\\..\\outside\\secret.txt", false},
        {sc::Utf8ToWide(absolute), false},
        {L"Resource\\s\\Mesh\\none.cha", false}, // nothing there
        {L"Resource\\s", false},                    // the folder itself
        {L"Resource\\sx", false},                   // a name that only begins like it
    };
    fs::create_directories(dir_ / "Resource/sx");
    for (const Case &c : cases)
        EXPECT_EQ(sc::IsPathInside(c.path, L"Resource\\s"), c.inside) << sc::WideToUtf8(c.path);
    // The answers kept within a call are the same, asked once or again.
    sc::KeptPathAnswers call;
    for (int again = 0; again < 2; ++again)
        for (const Case &c : cases)
            EXPECT_EQ(sc::KeptIsPathInside(c.path, L"Resource\\s"), c.inside) << sc::WideToUtf8(c.path);
    EXPECT_TRUE(sc::IsPathInside(sc::Utf8ToWide(absolute), sc::Utf8ToWide((dir_ / "outside").string())));
}

// Within a call the answers for a path text are those first given; none outlives the call: a
// file made, changed or led out of the folder meanwhile is seen as it is by the next call.
TEST_F(PathTest, KeptAnswersLastForOneCallOnly) {
    fs::create_directories(dir_ / "outside");
    std::ofstream(dir_ / "outside/secret.cha") << "secret";
    fs::create_symlink("a.cha", dir_ / "Resource/s/Mesh/link.cha");
    const std::wstring link = L"Resource\\S\\mesh\\LINK.cha", added = L"Resource\\s\\Mesh\\new.cha";
    sc::FileStamp before, stamp;
    {
        sc::KeptPathAnswers call;
        EXPECT_TRUE(sc::KeptPathAnswers::Active());
        EXPECT_TRUE(sc::KeptIsPathInside(link, L"Resource\\s"));
        EXPECT_FALSE(sc::KeptPathExists(added));
        ASSERT_TRUE(sc::KeptFileStamp(link, before));
        std::string resolved;
        sc::KeptResolvePath(link, resolved);
        EXPECT_EQ(resolved, "Resource/s/Mesh/link.cha");
        // The file system changes within the call: the link leads out, a file appears.
        fs::remove(dir_ / "Resource/s/Mesh/link.cha");
        fs::create_symlink(dir_ / "outside/secret.cha", dir_ / "Resource/s/Mesh/link.cha");
        std::ofstream(dir_ / "Resource/s/Mesh/new.cha") << "y";
        {
            sc::KeptPathAnswers nested; // a call made from inside the call is a part of it
            EXPECT_TRUE(sc::KeptIsPathInside(link, L"Resource\\s"));
        }
        EXPECT_TRUE(sc::KeptPathAnswers::Active());
        EXPECT_TRUE(sc::KeptIsPathInside(link, L"Resource\\s"));
        EXPECT_FALSE(sc::KeptPathExists(added));
        ASSERT_TRUE(sc::KeptFileStamp(link, stamp));
        EXPECT_EQ(stamp, before);
        // The uncached answers see the change at once.
        EXPECT_FALSE(sc::IsPathInside(link, L"Resource\\s"));
        EXPECT_TRUE(sc::PathExists(added));
    }
    EXPECT_FALSE(sc::KeptPathAnswers::Active());
    // Outside a call, and in the next one, every answer is the file system's as it is now.
    for (int call = 0; call < 2; ++call) {
        std::optional<sc::KeptPathAnswers> next;
        if (call == 1)
            next.emplace();
        SCOPED_TRACE(call);
        EXPECT_FALSE(sc::KeptIsPathInside(link, L"Resource\\s"));
        EXPECT_TRUE(sc::KeptPathExists(added));
        ASSERT_TRUE(sc::KeptFileStamp(link, stamp));
        EXPECT_EQ(stamp.size, 6u); // "secret"
        EXPECT_FALSE(stamp == before);
    }
}

// The generation tells one outermost call from the next; a nested one is a part of its call.
TEST_F(PathTest, KeptAnswersCountTheirOutermostCalls) {
    const uint64_t before = sc::KeptPathAnswers::Generation();
    uint64_t first = 0;
    {
        sc::KeptPathAnswers call;
        first = sc::KeptPathAnswers::Generation();
        EXPECT_NE(first, before);
        {
            sc::KeptPathAnswers nested;
            EXPECT_EQ(sc::KeptPathAnswers::Generation(), first);
        }
        EXPECT_EQ(sc::KeptPathAnswers::Generation(), first);
    }
    EXPECT_EQ(sc::KeptPathAnswers::Generation(), first); // no call begins in between
    sc::KeptPathAnswers next;
    EXPECT_NE(sc::KeptPathAnswers::Generation(), first);
}

TEST_F(PathTest, AFileStampIsOfARegularFileAndChangesWithIt) {
    const char *file = "Resource/s/Mesh/a.cha";
    sc::FileStamp stamp, was;
    EXPECT_FALSE(sc::FileStampOf("Resource/s/Mesh", stamp));
    EXPECT_FALSE(sc::FileStampOf("Resource/s/Mesh/none.cha", stamp));
    ASSERT_TRUE(sc::FileStampOf(file, was));
    EXPECT_EQ(was.size, 1u);
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
    ASSERT_TRUE(sc::FileStampOf(file, stamp));
    EXPECT_FALSE(stamp == was);
    std::ofstream(file, std::ios::app) << "more";
    ASSERT_TRUE(sc::FileStampOf(file, stamp));
    EXPECT_EQ(stamp.size, 5u);
}

TEST(Strings, RoundTripsThroughUtf8AndUtf16) {
    const std::wstring text = L"Stagecaster \u00e9\u4e2d \U0001F600";
    EXPECT_EQ(sc::Utf8ToWide(sc::WideToUtf8(text)), text);
    std::u16string u16 = sc::WideToUtf16(text);
    EXPECT_EQ(u16.size(), text.size() + 1); // the emoji takes a surrogate pair
    EXPECT_EQ(sc::Utf16ToWide(u16), text);
}

TEST(Strings, WideToUtf8IntoABufferReplacesItsContent) {
    std::string buffer = "a much longer earlier text";
    sc::WideToUtf8(L"h\u00e9", buffer);
    EXPECT_EQ(buffer, "h\xc3\xa9");
    sc::WideToUtf8(L"", buffer);
    EXPECT_TRUE(buffer.empty());
}

TEST(Strings, MalformedInputBecomesReplacementCharacters) {
    EXPECT_EQ(sc::Utf8ToWide("a\xC3"), L"a\uFFFD");
    EXPECT_EQ(sc::Utf8ToWide("\xFF"
                             "b"),
              L"\uFFFDb");
    EXPECT_EQ(sc::Utf16ToWide(std::u16string(1, u'\xD800')), L"\uFFFD");
}

TEST(Strings, OverlongAndOutOfRangeUtf8IsRejected) {
    struct Case {
        std::string bytes;
        std::wstring wide; // what the decoder gives
        size_t bad;        // offset of the first bad byte, npos when well-formed
    };
    const size_t ok = std::string::npos;
    const Case cases[] = {
        {"a.b", L"a.b", ok},
        {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", L"\u00e9\u4e2d\U0001F600", ok},
        {"\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", L"\u0080\u0800\U00010000", ok}, // the least of each length
        {"\xF4\x8F\xBF\xBF", L"\U0010FFFF", ok},
        {"x\xC0\xAE", L"x\uFFFD\uFFFD", 1},                   // overlong '.'
        {std::string("\xC0\x80", 2), L"\uFFFD\uFFFD", 0},     // overlong NUL
        {"\xC1\xBF", L"\uFFFD\uFFFD", 0},                     // overlong DEL
        {"\xE0\x80\xAE", L"\uFFFD\uFFFD\uFFFD", 0},           // three-byte overlong '.'
        {"\xE0\x9F\xBF", L"\uFFFD\uFFFD\uFFFD", 0},           // three-byte overlong U+07FF
        {"\xF0\x80\x80\xAE", L"\uFFFD\uFFFD\uFFFD\uFFFD", 0}, // four-byte overlong '.'
        {"\xF0\x8F\xBF\xBF", L"\uFFFD\uFFFD\uFFFD\uFFFD", 0}, // four-byte overlong U+FFFF
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD", 0},           // a surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD", 0}, // beyond U+10FFFF
        {"ab\x80", L"ab\uFFFD", 2},                           // stray continuation
        {"\xE4\xB8", L"\uFFFD\uFFFD", 0},                     // cut short
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(sc::Utf8ToWide(c.bytes), c.wide);
        size_t bad = ok;
        EXPECT_EQ(sc::IsValidUtf8(c.bytes, &bad), c.bad == ok);
        EXPECT_EQ(bad, c.bad);
    }
    EXPECT_EQ(sc::WideToLowBytes(L"A\u0142"), std::string("A\x42", 2));
}

TEST(Strings, AnsiIsWindows1252) {
    struct Case {
        std::wstring wide;
        std::string bytes;
    };
    const Case cases[] = {
        {L"Emitter { }\r\n", "Emitter { }\r\n"},
        {L"caf\u00e9 \u00ff\u00a0", "caf\xE9 \xFF\xA0"},             // Latin-1 range as is
        {L"\u20ac\u201a\u0192\u2122\u0178", "\x80\x82\x83\x99\x9F"}, // the 0x80-0x9F row
        {L"\u0081\u008d\u008f\u0090\u009d", "\x81\x8D\x8F\x90\x9D"}, // the undefined bytes
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(sc::WideToAnsi(c.wide), c.bytes);
        EXPECT_EQ(sc::AnsiToWide(c.bytes), c.wide);
    }
    // What the code page cannot hold becomes '?': other C1 controls, other scripts, beyond the BMP.
    EXPECT_EQ(sc::WideToAnsi(L"\u0080\u009f\u4e2d\u0142\U0001F600x"), "?????x");
    // Every byte reads back as itself.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(sc::WideToAnsi(sc::AnsiToWide(all)), all);
}
