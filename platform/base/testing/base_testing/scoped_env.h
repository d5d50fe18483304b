// Test support: an environment variable set for as long as a test needs it, and then given
// back the value it had (or removed again when it had none), so later tests and the programs
// they start see the environment the process began with.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace sc::testing {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const char *name, const std::string &value) { Set(name, value); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;
    ~ScopedEnv() { Restore(); }

    // Sets the variable; the value before the first Set is the one Restore gives back.
    void Set(const char *name, const std::string &value) {
        if (name_.empty()) {
            name_ = name;
            if (const char *old = ::getenv(name))
                previous_ = old;
        } else if (name_ != name) {
            Restore();
            Set(name, value);
            return;
        }
        ::setenv(name, value.c_str(), 1);
    }

    void Restore() {
        if (name_.empty())
            return;
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
        name_.clear();
        previous_.reset();
    }

private:
    std::string name_;
    std::optional<std::string> previous_;
};

inline std::optional<std::string> GetEnv(const char *name) {
    const char *value = ::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Runs a fixture's SetUp and TearDown as a test of it would, then checks that each variable
// named has the value it had before (or is absent again).
template <class Fixture>
void ExpectFixtureKeepsEnvironment(std::initializer_list<const char *> names) {
    struct Run : Fixture {
        void TestBody() override {}
        void Once() {
            this->SetUp();
            this->TearDown();
        }
    };
    std::vector<std::optional<std::string>> before;
    for (const char *name : names)
        before.push_back(GetEnv(name));
    {
        Run run;
        run.Once();
    }
    size_t i = 0;
    for (const char *name : names)
        EXPECT_EQ(GetEnv(name), before[i++]) << name << " was not given back";
}

} // namespace sc::testing
