// Test support: a fresh, empty folder made the current folder for as long as a test needs it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace sc::testing {

class ScratchFolder {
public:
    ScratchFolder() = default;
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    ~ScratchFolder() { Leave(); }

    // Makes a new folder under the system's temporary folder, its name beginning with `prefix`,
    // and makes it the current folder. Returns it (empty when it could not be made).
    const std::filesystem::path &Enter(const std::string &prefix) {
        Leave();
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
            return root_;
        }
        previous_ = std::filesystem::current_path();
        root_ = pattern;
        std::filesystem::current_path(root_);
        return root_;
    }

    // Returns to the folder that was current before Enter and removes the scratch folder.
    void Leave() {
        if (root_.empty())
            return;
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(root_, ignored);
        root_.clear();
    }

    const std::filesystem::path &Path() const { return root_; }

private:
    std::filesystem::path previous_, root_;
};

} // namespace sc::testing
