#pragma once
// A copy of the setup fixtures in a fresh folder that is the working folder for the test (the fixture
// profiles name their files relative to it), with HOME and the data folder pointing inside it. Everything
// is restored at the end of the test.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/vuri/support/TempDir.h"

namespace app_test {

class SetupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = temp_.Path() / "fixture";
        std::filesystem::copy(WEXOR_SETUP_FIXTURE_DIR, root_, std::filesystem::copy_options::recursive);
        previousFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(root_);
        SetEnv("HOME", (temp_.Path() / "home").string());
        SetEnv("XDG_DATA_HOME", (temp_.Path() / "data").string());
        SetEnv("SOLVANE_SETUP_KIT", std::nullopt);
        SetEnv("SOLVANE_FILE_CHOOSER", std::nullopt);
    }

    void TearDown() override {
        if (!previousFolder_.empty()) {
            std::filesystem::current_path(previousFolder_);
        }
        for (const auto& [name, value] : savedEnv_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    // Sets (or, with none, removes) a variable for this test only.
    void SetEnv(const std::string& name, const std::optional<std::string>& value) {
        if (savedEnv_.find(name) == savedEnv_.end()) {
            const char* old = std::getenv(name.c_str());
            savedEnv_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

    // The data folder's launch profile of a start without arguments.
    std::filesystem::path DataFolderProfile() const {
        return temp_.Path() / "data" / "Velloru SolVane" / "native-launch.json";
    }

    vuri_test::TempDir temp_;
    std::filesystem::path root_;

private:
    std::filesystem::path previousFolder_;
    std::map<std::string, std::optional<std::string>> savedEnv_;
};

}  // namespace app_test
