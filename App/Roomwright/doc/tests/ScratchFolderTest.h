#pragma once

#include "base_testing/scratch_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace rw {

// A fixture whose tests run in a fresh, empty current folder (named from the prefix), removed
// afterwards.
class ScratchFolderTest : public ::testing::Test {
protected:
    explicit ScratchFolderTest(const char *prefix) : prefix_(prefix) {}
    void SetUp() override { root_ = scratch_.Enter(prefix_); }
    void TearDown() override { scratch_.Leave(); }
    std::string prefix_;
    sc::testing::ScratchFolder scratch_;
    std::filesystem::path root_;
};

} // namespace rw
