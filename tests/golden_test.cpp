// Runs every golden container session: the case folder is copied into a private folder with a
// private registry (the engine registered), sccontainer runs its commands.txt there, and what it
// prints must be expected.txt exactly. SC_UPDATE_GOLDEN=1 writes the output as the new expected
// text instead (for a change meant to alter it; review the difference before landing).
#include <base_testing/container_session.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Cases() {
    std::vector<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(SC_GOLDEN_DIR))
        if (e.is_directory() && fs::exists(e.path() / "commands.txt"))
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Where a long session first went another way than its expected text, for the failure message.
std::string FirstDifference(const std::vector<std::string> &printed, const std::vector<std::string> &expected) {
    size_t line = 0;
    while (line < printed.size() && line < expected.size() && printed[line] == expected[line])
        ++line;
    if (line == printed.size() && line == expected.size())
        return std::string();
    const auto at = [line](const std::vector<std::string> &lines) {
        return line < lines.size() ? lines[line] : std::string("(no such line)");
    };
    return "first difference at line " + std::to_string(line + 1) + " of expected.txt:\n  expected: " +
           at(expected) + "\n  printed:  " + at(printed) + "\n";
}

class GoldenSession : public sc::testing::ContainerSession,
                      public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        sc::testing::ContainerSession::SetUp();
        ASSERT_TRUE(Register("libStagecaster.so"));
    }
};

TEST(GoldenSessions, ThereAreCases) {
    EXPECT_FALSE(Cases().empty()) << SC_GOLDEN_DIR;
}

TEST_P(GoldenSession, PrintsTheExpectedOutput) {
    const fs::path source = fs::path(SC_GOLDEN_DIR) / GetParam();
    for (const fs::directory_entry &e : fs::directory_iterator(source))
        if (e.path().filename() != "expected.txt")
            fs::copy(e.path(), dir / e.path().filename(), fs::copy_options::recursive);
    const sc::testing::SessionRun run = Container("", "commands.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    const fs::path expectedFile = source / "expected.txt";
    if (const char *update = std::getenv("SC_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream(expectedFile, std::ios::binary) << run.out;
        return;
    }
    ASSERT_TRUE(fs::exists(expectedFile)) << "no expected.txt beside " << source / "commands.txt";
    const std::vector<std::string> expected = sc::testing::SplitLines(Read(expectedFile));
    EXPECT_EQ(run.lines, expected) << FirstDifference(run.lines, expected) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenSession, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

} // namespace
