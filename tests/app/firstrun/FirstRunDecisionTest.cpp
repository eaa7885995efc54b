/*
 * Runs DecideFirstRun over a table of launch profiles, each placed where the tested command line
 * makes it look. The same expected mode must come out whether the profile is found in the data
 * folder or named by an option, while other argument shapes must give no mode at all. Since
 * nullopt also stands for a profile that needs no setup, the tests check the output path too,
 * which tells the two apart. A last test covers a missing home directory.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/firstrun/FirstRunDecision.h"
#include "tests/app/firstrun/SetupFixture.h"

namespace {

namespace fs = std::filesystem;
using WexorNativeGame::DecideFirstRun;
using WexorNativeGame::FirstRunMode;

struct ProfileCase {
    const char* name;
    const char* profile;  // a fixture profile, or null for no file; "=text" writes that text instead
    std::optional<FirstRunMode> mode;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const ProfileCase& row, std::ostream* out) {
    *out << row.name;
}

// FirstTime is expected when the profile is absent, is not JSON, ends with an option lacking its
// value, or names a missing module. Update is expected when the profile can be followed but its
// manifest falls short. In the last row the manifest path leads to an existing file that is no
// manifest.
const ProfileCase kProfiles[] = {
    {"prepared_and_current", "profiles/current.json", std::nullopt},
    {"paths_through_variables", "profiles/variables.json", std::nullopt},
    {"no_profile", nullptr, FirstRunMode::FirstTime},
    {"title_module_missing", "profiles/missing-module.json", FirstRunMode::FirstTime},
    {"manifest_without_presentation", "profiles/without-presentation.json", FirstRunMode::Update},
    {"not_json", "={\"format\": ", FirstRunMode::FirstTime},
    {"manifest_option_last",
     R"(={"format": "wexor_native_game_launch_profile_v1",
          "arguments": ["--title-plugin", "modules/title-module.bin", "--a32-process-manifest"]})",
     FirstRunMode::FirstTime},
    {"manifest_not_json",
     R"(={"format": "wexor_native_game_launch_profile_v1",
          "arguments": ["--a32-process-manifest", "modules/title-module.bin", "--title-plugin", "modules/title-module.bin"]})",
     FirstRunMode::Update},
};

class FirstRunDecision : public app_test::SetupFixture, public ::testing::WithParamInterface<ProfileCase> {
protected:
    // Puts the case's profile at `path` (or leaves no file there). A profile written with variables finds
    // the prepared files in the folder above its own.
    void PlaceProfile(const fs::path& path) {
        const char* profile = GetParam().profile;
        if (profile == nullptr) {
            return;
        }
        fs::create_directories(path.parent_path());
        for (const char* folder : {"manifests", "modules"}) {
            // For root_/chosen/profile.json this is root_ itself, where the folders already exist
            // and nothing is copied. Without the check, copying a folder onto itself would throw.
            const fs::path copy = path.parent_path().parent_path() / folder;
            if (!fs::exists(copy)) {
                fs::copy(root_ / folder, copy);
            }
        }
        if (profile[0] == '=') {
            std::ofstream(path) << (profile + 1);
        } else {
            fs::copy_file(root_ / profile, path, fs::copy_options::overwrite_existing);
        }
    }
};

TEST_P(FirstRunDecision, WithoutArgumentsChecksTheDataFolderProfile) {
    PlaceProfile(DataFolderProfile());
    char program[] = "runtime";
    char* argv[] = {program, nullptr};
    fs::path profile;
    EXPECT_EQ(DecideFirstRun(1, argv, profile), GetParam().mode);
    // Holds for every row, so the path is filled in even when no setup is needed.
    EXPECT_EQ(profile, DataFolderProfile());
}

TEST_P(FirstRunDecision, WithALaunchProfileChecksThatProfile) {
    const fs::path path = root_ / "chosen" / "profile.json";
    PlaceProfile(path);
    // argv points into these strings, so they must outlive the call.
    std::string program = "runtime", option = "--launch-profile", value = path.string();
    char* argv[] = {program.data(), option.data(), value.data(), nullptr};
    fs::path profile;
    EXPECT_EQ(DecideFirstRun(3, argv, profile), GetParam().mode);
    EXPECT_EQ(profile, path);
}

// The rows with broken profiles give nullopt here as well, which shows that the arguments alone
// settle the result.
TEST_P(FirstRunDecision, AnyOtherArgumentsAreNotChecked) {
    const fs::path path = root_ / "chosen" / "profile.json";
    PlaceProfile(path);
    std::string program = "runtime", option = "--launch-profile", value = path.string(), extra = "--benchmark";
    char* argv[] = {program.data(), option.data(), value.data(), extra.data(), nullptr};
    fs::path profile = "untouched";
    EXPECT_EQ(DecideFirstRun(4, argv, profile), std::nullopt);
    EXPECT_EQ(profile, "untouched");
    // As many arguments as the accepted form, but with option and value swapped, so the count is
    // not enough.
    char* other[] = {program.data(), value.data(), option.data(), nullptr};
    EXPECT_EQ(DecideFirstRun(3, other, profile), std::nullopt);
    EXPECT_EQ(profile, "untouched");
}

// The row's name ends the test's name, as in
// Profiles/FirstRunDecision.AnyOtherArgumentsAreNotChecked/no_profile, so names must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, FirstRunDecision, ::testing::ValuesIn(kProfiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Kept apart from the parameterised fixture because its test has no table row to read.
class FirstRunHome : public app_test::SetupFixture {};

TEST_F(FirstRunHome, AStartWithoutArgumentsNeedsAHomeDirectory) {
    SetEnv("HOME", std::nullopt);
    char program[] = "runtime";
    char* argv[] = {program, nullptr};
    fs::path profile;
    try {
        DecideFirstRun(1, argv, profile);
        // FAIL returns from the test rather than throwing, so the handler below does not catch it.
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "User home directory is unavailable");
    }
    // A start that names its profile does not need one.
    std::string option = "--launch-profile", value = (root_ / "profiles/current.json").string();
    // HOME is still unset here, and the current profile needs no setup, hence nullopt instead of
    // an error.
    char* named[] = {program, option.data(), value.data(), nullptr};
    EXPECT_EQ(DecideFirstRun(3, named, profile), std::nullopt);
}

}  // namespace
