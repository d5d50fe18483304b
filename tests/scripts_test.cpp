// The test runner script scripts/unit-tests on small CTest projects made here: a run whose every
// failure shows LeakSanitizer's tracer crash in its own output runs those tests again, up to three
// more times, then once without the leak check; any other failure fails the run and nothing runs
// again. And the include checker scripts/check-includes
// on small files: an include of a forbidden folder fails, anything else passes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One add_test entry of the generated project. The name doubles as the stem of the counter file,
// and the behaviour picks the branch of t.sh that the test runs.
struct ProjectTest {
    const char *name;
    // pass, fail, crash-once, crash-twice, crash-while-checking (passes without the leak check),
    // crash-always, pass-with-message
    const char *behaviour;
};

// One project with the outcome the runner script must give for it. The run counts matter as much
// as the exit status: they tell a test that passed at once from one that passed after being
// repeated.
struct Case {
    const char *what;
    std::vector<ProjectTest> tests;
    bool passes;
    std::map<std::string, int> runs; // how often each test ran
};

// Gives 0 when the file is missing or empty, because the extraction then leaves n at its initial
// value. A test that never started therefore shows up as a wrong count, not as an error here.
int ReadCount(const fs::path &file) {
    std::ifstream in(file);
    int n = 0;
    in >> n;
    return n;
}

TEST(UnitTestsScript, OnlyTestsShowingTheTracerCrashRunAgain) {
    // The count of 5 is the first run, three repeats and the one without the leak check. In the
    // plain failure case, b would pass if repeated, so its count of 1 shows that a's failure
    // stopped any repeat. The name c.x+y holds regular expression characters and, read as a
    // pattern, would not match itself, so its count of 2 shows that the repeat still found it.
    const Case cases[] = {
        {"a crash among passes runs again and passes",
         {{"a", "pass"}, {"b", "crash-once"}, {"c.x+y", "crash-once"}},
         true,
         {{"a", 1}, {"b", 2}, {"c.x+y", 2}}},
        {"a crash that comes twice running passes at the third run",
         {{"a", "pass"}, {"b", "crash-twice"}},
         true,
         {{"a", 1}, {"b", 3}}},
        {"a crash at every leak check passes once run without it",
         {{"a", "pass"}, {"b", "crash-while-checking"}},
         true,
         {{"a", 1}, {"b", 5}}},
        {"a crash that stays without the leak check fails",
         {{"a", "pass"}, {"b", "crash-always"}},
         false,
         {{"a", 1}, {"b", 5}}},
        {"a plain failure fails at once, and nothing runs again",
         {{"a", "fail"}, {"b", "crash-once"}},
         false,
         {{"a", 1}, {"b", 1}}},
        {"the message in a passing test's output does not excuse a failure",
         {{"a", "pass-with-message"}, {"b", "fail"}},
         false,
         {{"a", 1}, {"b", 1}}},
        {"a plain pass", {{"a", "pass"}}, true, {{"a", 1}}},
    };
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("sc-unit-tests-" + std::to_string(::getpid()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Counter files left by the previous case would be added to: a's count would reach 2 where
        // 1 is expected.
        fs::remove_all(root);
        fs::create_directories(root / "b");
        // The counter is raised before the behaviour is chosen, so n is 1 in the first run:
        // crash-twice crashes at 1 and 2 and exits 0 at 3. The counter path is relative and so
        // lands in the test's working directory, which for CTest is the build folder b. The
        // crash-while-checking branch passes only when ASAN_OPTIONS ends in detect_leaks=0.
        std::ofstream(root / "t.sh")
            << "n=$(cat \"$1.count\" 2>/dev/null || echo 0); n=$((n + 1)); echo $n >\"$1.count\"\n"
               "case $2 in\n"
               "  pass) exit 0 ;;\n"
               "  fail) echo 'Expected equality'; exit 1 ;;\n"
               "  crash-once) [ $n -gt 1 ] && exit 0; echo '==1==LeakSanitizer has encountered a fatal "
               "error.'; exit 1 ;;\n"
               "  crash-twice) [ $n -gt 2 ] && exit 0; echo '==1==LeakSanitizer has encountered a fatal "
               "error.'; exit 1 ;;\n"
               "  crash-while-checking) case $ASAN_OPTIONS in *detect_leaks=0) exit 0 ;; esac\n"
               "    echo '==1==LeakSanitizer has encountered a fatal error.'; exit 1 ;;\n"
               "  crash-always) echo '==1==LeakSanitizer has encountered a fatal error.'; exit 1 ;;\n"
               "  pass-with-message) echo 'LeakSanitizer has encountered a fatal error'; exit 0 ;;\n"
               "esac\n";
        std::ofstream cmake(root / "CMakeLists.txt");
        // NONE enables no language, so configuring needs no compiler.
        cmake << "cmake_minimum_required(VERSION 3.20)\nproject(t NONE)\nenable_testing()\n";
        for (const ProjectTest &t : c.tests)
            cmake << "add_test(NAME " << t.name << " COMMAND sh " << (root / "t.sh").string() << " " << t.name
                  << " " << t.behaviour << ")\nset_tests_properties(" << t.name
                  << " PROPERTIES LABELS unit)\n";
        // Its command always fails, so running it would spoil the cases that expect a pass.
        cmake << "add_test(NAME other COMMAND false)\n"; // not a unit test: never run
        // The stream is a named object that outlives the configure step, so it must be closed for
        // cmake to read the whole text.
        cmake.close();
        const std::string configure =
            "cmake -S '" + root.string() + "' -B '" + (root / "b").string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(configure.c_str()), 0);
        const std::string run = "JOBS=2 '" + std::string(SC_SOURCE_DIR) + "/scripts/unit-tests' '" +
                                (root / "b").string() + "' >'" + (root / "out.txt").string() + "' 2>&1";
        const int status = std::system(run.c_str());
        std::ifstream in(root / "out.txt");
        const std::string out((std::istreambuf_iterator<char>(in)), {});
        // system() returns a wait status, whose exit code means something only after a normal
        // exit; an end by a signal counts as not passing.
        EXPECT_EQ(WIFEXITED(status) && WEXITSTATUS(status) == 0, c.passes) << out;
        for (const auto &[name, runs] : c.runs)
            EXPECT_EQ(ReadCount(root / "b" / (name + ".count")), runs) << name << "\n" << out;
    }
    fs::remove_all(root);
}

TEST(CheckIncludesScript, FailsOnlyOnAnIncludeOfAForbiddenFolder) {
    struct IncludeCase {
        const char *what;
        const char *text;
        bool passes;
    };
    // The folders given to the script are space and control. The passing cases are near misses:
    // spaces only begins alike, and render/space has the folder further along the path.
    const IncludeCase cases[] = {
        {"a quoted include of the folder", "#include \"space/CSS_Space.h\"\n", false},
        {"an angle include of the second folder", "#include <control/CStagecasterCtrl.h>\n", false},
        {"an indented include with spaces after the hash", "  #  include \"space/X.h\"\n", false},
        {"one bad line among good ones", "#include \"events/SpaceEvent.h\"\n#include \"space/Y.h\"\n", false},
        {"includes of other folders", "#include \"events/SpaceEvent.h\"\n#include <string>\n", true},
        {"a folder whose name only starts alike", "#include \"spaces/X.h\"\n", true},
        {"the folder in a comment", "// #include \"space/X.h\" is what we avoid\n", true},
        {"the folder in a later path component", "#include \"render/space/X.h\"\n", true},
    };
    const fs::path root = fs::temp_directory_path() / ("sc-check-includes-" + std::to_string(::getpid()));
    fs::create_directories(root);
    for (const IncludeCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The harmless file comes first on the command line, so the script must go on to the
        // second file to find the bad include.
        std::ofstream(root / "clean.h") << "#pragma once\n#include \"base/types.h\"\n";
        std::ofstream(root / "probe.h") << c.text;
        const std::string run = "'" + std::string(SC_SOURCE_DIR) +
                                "/scripts/check-includes' space control -- '" + (root / "clean.h").string() +
                                "' '" + (root / "probe.h").string() + "' >'" + (root / "out.txt").string() +
                                "' 2>&1";
        const int status = std::system(run.c_str());
        std::ifstream in(root / "out.txt");
        const std::string out((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(WIFEXITED(status) && WEXITSTATUS(status) == 0, c.passes) << out;
        // A non-zero exit could also come from a script that failed to start, so the output must
        // name the offending file too.
        if (!c.passes) {
            EXPECT_NE(out.find("probe.h:"), std::string::npos) << out;
        }
    }
    // Without files, without folders, or with a file that cannot be read, it is an error rather
    // than a pass.
    for (const char *args : {" space --", " -- x.h", " space", " space -- /nonexistent/x.h"}) {
        SCOPED_TRACE(args);
        const std::string run =
            "'" + std::string(SC_SOURCE_DIR) + "/scripts/check-includes'" + args + " >/dev/null 2>&1";
        const int status = std::system(run.c_str());
        // Exactly 2 is required, since a shell that cannot find the script also ends non-zero,
        // with 127.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    }
    fs::remove_all(root);
}

} // namespace
