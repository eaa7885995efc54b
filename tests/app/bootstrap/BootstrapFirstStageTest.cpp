// The first stage in a fake bundle: a copy of the launcher in Contents/MacOS and, as the native program it
// starts, a probe that prints the arguments, the folder and the three variables it was started with.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/app/bootstrap/support/ChildRun.h"

namespace {

namespace fs = std::filesystem;
using bootstrap_test::ChildResult;
using bootstrap_test::Environment;

// Runs the launcher as a child process and checks either what it started next or how it refused.
// FakeBundle builds a new bundle, home and start folder for each test; InstallProbe puts the
// script below in the native program's place, Start runs the launcher and Report turns the
// script's output into JSON. The script leaves out its own name from the arguments and reports an
// unset variable as null. The StagedLauncher test does without the fixture and runs the staged
// launcher where it lies.
constexpr char kProbe[] = R"(#!/usr/bin/env python3
import json, os, sys
print(json.dumps({"argv": sys.argv[1:], "folder": os.getcwd(),
                  "environment": {name: os.environ.get(name) for name in
                                  ("VK_ICD_FILENAMES", "DYLD_LIBRARY_PATH", "SOLVANE_MAC_BOOTSTRAPPED")}}))
)";

// The home and start folders lie side by side outside the bundle, so a reported folder tells which
// of them the launcher chose.
class FakeBundle : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = bootstrap_test::FreshFolder(bootstrap_test::ScratchFolder(), "first-stage");
        contents_ = root_ / "Fake.app" / "Contents";
        fs::create_directories(contents_ / "MacOS");
        launcher_ = contents_ / "MacOS" / "velloru_runtime";
        // The launcher finds its bundle through its own path, so it must be a file of its own there.
        std::error_code linked;
        // A hard link cannot cross file systems, and the error code overload reports that without
        // throwing. The copy then takes its place; if that fails as well it throws, and the test
        // fails in its setup.
        fs::create_hard_link(bootstrap_test::BundleLauncher(), launcher_, linked);
        if (linked) {
            fs::copy_file(bootstrap_test::BundleLauncher(), launcher_);
        }
        home_ = root_ / "home";
        start_ = root_ / "start";
        fs::create_directories(home_);
        fs::create_directories(start_);
    }
    void TearDown() override {
        // A folder that cannot be removed does not fail the test.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Not part of SetUp, because one test needs the native program to be absent.
    void InstallProbe() {
        const fs::path probe = contents_ / "MacOS" / "solvane-native";
        bootstrap_test::WriteText(probe, kProbe);
        // Replaces the mode of the written file. The execute bit is what lets the launcher start
        // the script as a program.
        fs::permissions(probe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }

    // With false the fixture adds no HOME, for the cases about a start without one.
    Environment Env(bool withHome = true) const {
        Environment environment = bootstrap_test::BaseEnvironment(bootstrap_test::ScratchFolder());
        if (withHome) {
            environment["HOME"] = home_.string();
        }
        return environment;
    }

    // The child's working directory is start_, so relative profile paths in the tests are expected
    // below it.
    ChildResult Start(const std::vector<std::string>& arguments, const Environment& environment) const {
        return bootstrap_test::RunChild(launcher_, arguments, environment, start_);
    }

    // The probe's report; fails the test when the probe did not run.
    static nlohmann::json Report(const ChildResult& result) {
        EXPECT_EQ(result.status, 0) << result.err;
        // Parsing without exceptions turns bad output into a value that is not an object. The
        // check below then shows both output streams, which a thrown parse error would not. It
        // does not stop the test, so callers assert is_object() themselves before they look
        // inside.
        const nlohmann::json report = nlohmann::json::parse(result.out, nullptr, false);
        EXPECT_TRUE(report.is_object()) << "probe output: " << result.out << "\nstderr: " << result.err;
        return report;
    }

    fs::path root_;
    fs::path contents_;
    fs::path launcher_;
    fs::path home_;
    fs::path start_;
};

TEST_F(FakeBundle, StartsTheNativeProgramWithTheChosenFolderProfileAndVariables) {
    InstallProbe();
    const fs::path dataFolder = home_ / ".local/share" / "Velloru SolVane";
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> expectedArguments;
        fs::path expectedFolder;
    };
    // No profile file is written for these cases: the probe opens none, and the folder alone is
    // enough for the first stage to go on. In the third case sub/b.json becomes start_/sub/b.json
    // and its parent the working folder, while a.json is passed on untouched. In the last one the
    // second --launch-profile is a file name, so --frames and 3 remain as options.
    const std::vector<Case> cases = {
        {"a bare start: the data folder's profile, run in the data folder, which is created",
         {},
         {"--launch-profile", (dataFolder / "native-launch.json").string()},
         dataFolder},
        {"options only: passed on unchanged, no profile added, run where it was started",
         {"--width", "800"},
         {"--width", "800"},
         start_},
        {"two profiles: the last wins, made absolute; the first stays as given; run in its folder",
         {"--launch-profile", "a.json", "--launch-profile", "sub/b.json"},
         {"--launch-profile", "a.json", "--launch-profile", (start_ / "sub/b.json").string()},
         start_ / "sub"},
        {"a profile option taken as the path of the one before it",
         {"--launch-profile", "--launch-profile", "--frames", "3"},
         {"--launch-profile", (start_ / "--launch-profile").string(), "--frames", "3"},
         start_},
    };
    // A named profile must exist, so its folder must too.
    fs::create_directories(start_ / "sub");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const nlohmann::json report = Report(Start(test.arguments, Env()));
        // Leaves the whole test, not just this case, since the lines below index into the report.
        ASSERT_TRUE(report.is_object());
        EXPECT_EQ(report["argv"].get<std::vector<std::string>>(), test.expectedArguments);
        // The script's getcwd returns a path with symbolic links resolved, so the scratch folder
        // must be given in that form for this to match.
        EXPECT_EQ(fs::path(report["folder"].get<std::string>()), test.expectedFolder);
        // SetUp makes only the empty home folder, so for the bare start this shows that the
        // launcher created the data folder.
        EXPECT_TRUE(fs::is_directory(test.expectedFolder));
        const nlohmann::json& environment = report["environment"];
        EXPECT_EQ(environment["DYLD_LIBRARY_PATH"], (contents_ / "Frameworks").string());
        EXPECT_EQ(environment["SOLVANE_MAC_BOOTSTRAPPED"], "1");
        // The bundle carries no Vulkan driver description, so the system's drivers stay in force.
        EXPECT_TRUE(environment["VK_ICD_FILENAMES"].is_null());
    }
}

TEST_F(FakeBundle, ExportsTheBundlesVulkanDriverOnlyWhenItCarriesOneAndOverwritesInheritedValues) {
    InstallProbe();
    const fs::path icd = contents_ / "Resources/vulkan/icd.d/MoltenVK_icd.json";
    // The content does not matter here: the test only expects the path of the file to be exported.
    bootstrap_test::WriteText(icd, "{}");
    Environment environment = Env();
    // The comparisons below are for equality, so an inherited value that was kept and merely
    // extended would fail too.
    environment["VK_ICD_FILENAMES"] = "/inherited/icd.json";
    environment["DYLD_LIBRARY_PATH"] = "/inherited/lib";
    // The launcher must begin with its first stage here; the StagedLauncher test sets this
    // variable to get the second one directly.
    environment.erase("SOLVANE_MAC_BOOTSTRAPPED");
    const nlohmann::json report = Report(Start({"--width", "800"}, environment));
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["environment"]["VK_ICD_FILENAMES"], icd.string());
    EXPECT_EQ(report["environment"]["DYLD_LIBRARY_PATH"], (contents_ / "Frameworks").string());
}

TEST_F(FakeBundle, RefusedStartsEndWithTheirStatusAndNeverStartTheNativeProgram) {
    // With the probe in place, a start that wrongly went through would leave output. Without it,
    // empty output would prove nothing.
    InstallProbe();
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool withHome;
        int status;
        std::string err;
    };
    // Status 2 stands for the incomplete command line, 1 for the other refusals. Without HOME the
    // launcher is expected to stop silently, even when the options given would not need the data
    // folder.
    const Case cases[] = {
        {"a trailing profile option",
         {"--width", "800", "--launch-profile"},
         true,
         2,
         "Missing launch profile path.\n"},
        {"no HOME, bare start", {}, false, 1, ""},
        {"no HOME, with options that do not need it", {"--width", "800"}, false, 1, ""},
        {"a profile in a folder that does not exist",
         {"--launch-profile", "missing/deeper/game.json"},
         true,
         1,
         "wexor_native_game: launch profile not found: " + (start_ / "missing/deeper/game.json").string() + "\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const ChildResult result = Start(test.arguments, Env(test.withHome));
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.err, test.err);
        EXPECT_EQ(result.out, "") << "the probe ran";
    }
    // Checked once after the loop, since no case may create either folder and nothing removes them
    // in between.
    EXPECT_FALSE(fs::exists(home_ / ".local/share" / "Velloru SolVane"));
    EXPECT_FALSE(fs::exists(start_ / "missing"));
}

// The staged launcher itself, through both stages and through the second alone: a launch profile that does
// not exist is refused with one line naming it, and nothing is created for it, neither its folder nor the
// data folder.
TEST(StagedLauncher, ARefusedLaunchProfileCreatesNothing) {
    const fs::path root = bootstrap_test::FreshFolder(bootstrap_test::ScratchFolder(), "refused-profile");
    const fs::path home = root / "home";
    const fs::path start = root / "start";
    fs::create_directories(home);
    fs::create_directories(start);
    // Only named, never created. Each case's profile lies below it, so a folder made on the way to
    // one would show up here; ../missing/deeper seen from the start folder is the same place.
    const fs::path missing = root / "missing";
    struct Case {
        const char* what;
        bool secondStageOnly;
        std::vector<std::string> arguments;
        // The path as the message must spell it. A relative argument is joined to the start folder
        // without being shortened, so the ".." stays in the expected text.
        fs::path profile;
    };
    const Case cases[] = {
        {"an absolute path", false, {"--launch-profile", (missing / "game.json").string()}, missing / "game.json"},
        {"a relative path two folders deep",
         false,
         {"--launch-profile", "../missing/deeper/game.json"},
         start / "../missing/deeper/game.json"},
        {"the last of two profiles, after options",
         false,
         {"--width", "800", "--launch-profile", "a.json", "--launch-profile", (missing / "game.json").string()},
         missing / "game.json"},
        {"the second stage started directly",
         true,
         {"--launch-profile", (missing / "game.json").string()},
         missing / "game.json"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Environment environment = bootstrap_test::BaseEnvironment(bootstrap_test::ScratchFolder());
        environment["HOME"] = home.string();
        environment["SOLVANE_SETUP_KIT"] = (root / "no-kit.json").string();
        // With the variable set, the launcher takes itself to be started by its first stage and
        // goes straight to the second.
        if (test.secondStageOnly) {
            environment["SOLVANE_MAC_BOOTSTRAPPED"] = "1";
        }
        const ChildResult result =
            bootstrap_test::RunChild(bootstrap_test::BundleLauncher(), test.arguments, environment, start);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.status, 1);
        const std::string line = "wexor_native_game: launch profile not found: " + test.profile.string() + "\n";
        // Only the end of the error output has to match, so other lines may come before it. The
        // length is tested first because the subtraction is unsigned: with 10 characters of output
        // and a line of 60 it would wrap to a huge position and compare would throw.
        EXPECT_TRUE(result.err.size() >= line.size() &&
                    result.err.compare(result.err.size() - line.size(), line.size(), line) == 0)
            << result.err;
        EXPECT_FALSE(fs::exists(missing));
        // Looks at the topmost folder on the way to the data folder, so even a partly created path
        // is noticed.
        EXPECT_FALSE(fs::exists(home / ".local"));
    }
    std::error_code ignored;
    // The checks in the loop do not leave the test, so the folder is removed after a failed case
    // too.
    fs::remove_all(root, ignored);
}

// InstallProbe is left out on purpose, so the bundle holds the launcher alone. The options keep
// the data folder and profiles out of it; what remains is the failed start, reported with the
// system's text for a file that does not exist.
TEST_F(FakeBundle, AMissingNativeProgramIsReportedThroughTheSystemsError) {
    const ChildResult result = Start({"--width", "800"}, Env());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Could not start Velloru SolVane: No such file or directory\n");
}

}  // namespace
