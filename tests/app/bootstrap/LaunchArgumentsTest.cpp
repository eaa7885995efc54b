// The second stage's launch arguments, headless defaults and renderer exports, in process.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/bootstrap/NativeGameBootstrap.h"
#include "app/launch/NativeGameArgs.h"
#include "tests/app/bootstrap/support/ChildRun.h"

namespace {

namespace fs = std::filesystem;
using WexorNativeGame::NativeGameArguments;

// Sets or unsets an environment variable for the scope and restores the earlier state after it.
class ScopedVariable {
public:
    // The pointer is kept, not the text, so the name must outlive the object; the tests pass
    // string literals.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        // The earlier value is copied before Set runs, because the text getenv points to may
        // change or go away once the variable is written.
        if (const char* earlier = std::getenv(name)) {
            earlier_ = earlier;
        }
        Set(value);
    }
    // An empty earlier_ unsets the variable again, so one that was absent before the scope does
    // not stay behind as an empty string.
    ~ScopedVariable() { Set(earlier_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // No value removes the variable, while an empty string sets it to empty. The headless cases
    // need both states.
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> earlier_;
};

// Returns a copy and keeps an unset variable (nullopt) apart from one set to an empty string, so a
// test can tell "not exported" from "exported empty".
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

class LaunchArguments : public ::testing::Test {
protected:
    void SetUp() override { root_ = bootstrap_test::FreshFolder(bootstrap_test::ScratchFolder(), "launch-arguments"); }
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path root_;
};

// The profile's options come first and the command line's after them, so where a later occurrence wins the
// command line overrides the profile; the profile's path is printed absolute, normalised and quoted, with
// the quote and backslash in its folder's name escaped.
TEST_F(LaunchArguments, CommandLineFollowsTheProfileAndOverridesIt) {
    const fs::path folder = root_ / "odd \"name\\ here";
    bootstrap_test::WriteText(folder / "p.json", R"({"format": "wexor_native_game_launch_profile_v1",
        "arguments": ["--a32-process-manifest", "${profile_dir}/m.json", "--resource-root", "${profile_dir}",
                      "--width", "640"]})");
    // The test never creates "sub", so the path opens only if ".." is removed from the text before
    // the file system sees it. The expected output below has plain p.json for the same reason.
    const std::string profile = (folder / "sub" / ".." / "p.json").string();
    NativeGameArguments input({"prog", "--launch-profile", profile, "--width", "800"});

    ::testing::internal::CaptureStdout();
    NativeGameArguments assembled = WexorNativeGame::AssembleNativeGameLaunchArguments(input.Count(), input.Data());
    const std::string printed = ::testing::internal::GetCapturedStdout();

    // The option and its path are gone from the result, the program name stays first, and
    // ${profile_dir} has become the normalised folder. The quote and backslash stay unescaped
    // here; escaping belongs to the printed line alone.
    EXPECT_EQ(assembled.Strings(),
              (std::vector<std::string>{"prog", "--a32-process-manifest", (folder / "m.json").string(),
                                        "--resource-root", folder.string(), "--width", "640", "--width", "800"}));
    std::string quoted;
    for (const char c : (folder / "p.json").string()) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    EXPECT_EQ(printed, "Using native game launch profile: \"" + quoted + "\"\n");
    // The list ends in a null pointer one past the count, as argv does in main, so code that walks
    // it to the null also stops.
    EXPECT_EQ(assembled.Data()[assembled.Count()], nullptr);

    WexorNativeGameLaunch launch;
    // An assertion, since the width means nothing if parsing failed. The parser meets 640 first
    // and 800 second and keeps the last.
    ASSERT_TRUE(ParseWexorNativeGameArgs(assembled.Count(), assembled.Data(), launch));
    EXPECT_EQ(launch.width, 800u);
}

TEST_F(LaunchArguments, WithoutAProfileTheListGoesOnUnchanged) {
    // The profile option counts only where it leads the list. Here it stands third, behind --width
    // 800, so later.json is never looked for and both words stay in the result.
    NativeGameArguments input({"prog", "--width", "800", "--launch-profile", "later.json"});
    ::testing::internal::CaptureStdout();
    NativeGameArguments assembled = WexorNativeGame::AssembleNativeGameLaunchArguments(input.Count(), input.Data());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(assembled.Strings(), input.Strings());
}

// With a display nothing changes; without one the run is headless and, unless --frames or --max-seconds
// bound it, bounded to 600 frames of a fixed 1/60 s.
TEST(HeadlessLaunchDefaults, FollowTheDisplayAndTheRunsBounds) {
    // One run: the display variables and launch values going in, then the launch values and
    // message expected. Zero in frames or maxSeconds means that the option gives no bound.
    struct Case {
        const char* what;
        std::optional<std::string> display;
        std::optional<std::string> wayland;
        std::uint32_t frames;
        double maxSeconds;
        double fixedDelta;
        bool headless;
        std::uint32_t expectedFrames;
        double expectedDelta;
        const char* line;  // standard error
    };
    // The cases keep pointers into this string, so it must be declared before them and stay
    // unchanged while they are used.
    const std::string defaultLine =
        "wexor_native_game: no display; running headless (no window, rendering or input) for 600 host frames; set "
        "--frames to change\n";
    // The 1/60 s step comes only with the default bound: 120 frames from the user leave the delta
    // at 0.0, and 2.5 seconds leave both the frame count and the delta at zero.
    const Case cases[] = {
        {"X display", ":1", std::nullopt, 0, 0.0, 0.0, false, 0, 0.0, ""},
        {"Wayland display", std::nullopt, "wayland-0", 0, 0.0, 0.0, false, 0, 0.0, ""},
        {"no display", std::nullopt, std::nullopt, 0, 0.0, 0.0, true, 600, 1.0 / 60.0, defaultLine.c_str()},
        {"empty names are no display", "", "", 0, 0.0, 0.0, true, 600, 1.0 / 60.0, defaultLine.c_str()},
        {"a fixed delta of its own is kept", std::nullopt, std::nullopt, 0, 0.0, 0.25, true, 600, 0.25,
         defaultLine.c_str()},
        {"--frames bounds it", std::nullopt, std::nullopt, 120, 0.0, 0.0, true, 120, 0.0,
         "wexor_native_game: no display; running headless (no window, rendering or input) for 120 host frames; set "
         "--frames to change\n"},
        {"--max-seconds bounds it", std::nullopt, std::nullopt, 0, 2.5, 0.0, true, 0, 0.0,
         "wexor_native_game: no display; running headless (no window, rendering or input) for at most 2.5 seconds; "
         "set --frames to change\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Both variables are set or removed in each round, so the display of the machine running
        // the tests cannot decide a case. They are restored at the end of the round.
        ScopedVariable display("DISPLAY", test.display);
        ScopedVariable wayland("WAYLAND_DISPLAY", test.wayland);
        WexorNativeGameLaunch launch;
        launch.frameCount = test.frames;
        launch.maxSeconds = test.maxSeconds;
        launch.fixedDeltaSeconds = test.fixedDelta;
        ::testing::internal::CaptureStderr();
        WexorNativeGame::ApplyHeadlessLaunchDefaults(launch);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), test.line);
        EXPECT_EQ(launch.headless, test.headless);
        EXPECT_EQ(launch.frameCount, test.expectedFrames);
        // The comparison is exact, so the default must be the same double that 1.0 / 60.0 gives,
        // not a rounded 0.0167.
        EXPECT_EQ(launch.fixedDeltaSeconds, test.expectedDelta);
    }
}

// Empty paths and false switches leave what the parent process set in force; the rest overwrite it.
TEST(RendererEnvironment, ExportsSetPathsAndSwitchesAndLeaveInheritedValuesOtherwise) {
    // These objects also clean up after the call under test: whatever it exports under the six
    // names is undone at the end of the scope, including the names that start out unset.
    ScopedVariable cache("KESTROWE_RENDERER_CACHE_DIR", "/inherited/cache");
    ScopedVariable water("KESTROWE_WATER_TEXTURE_CATALOG", "/inherited/water.txt");
    ScopedVariable strict("WEXOR_PICA_AOT_SHADER_STRICT", "0");
    ScopedVariable prewarm("WEXOR_PICA_PIPELINE_PREWARM", std::nullopt);
    ScopedVariable manifest("WEXOR_PICA_PIPELINE_MANIFEST", std::nullopt);
    ScopedVariable lights("KESTROWE_SCENE_LIGHT_CATALOG", std::nullopt);

    // Only two paths and one switch are set. The cache directory, the light catalog and the strict
    // switch keep their defaults, which makes them the cases that must not be exported.
    WexorNativeGameLaunch launch;
    launch.waterTextureCatalogPath = "/mine/water.txt";
    launch.picaPipelineManifestPath = "/mine/manifest.json";
    launch.picaPipelinePrewarm = true;
    WexorNativeGame::ExportRendererEnvironment(launch);

    EXPECT_EQ(Variable("KESTROWE_RENDERER_CACHE_DIR"), "/inherited/cache");
    EXPECT_EQ(Variable("KESTROWE_WATER_TEXTURE_CATALOG"), "/mine/water.txt");
    EXPECT_EQ(Variable("WEXOR_PICA_PIPELINE_MANIFEST"), "/mine/manifest.json");
    EXPECT_EQ(Variable("KESTROWE_SCENE_LIGHT_CATALOG"), std::nullopt);
    EXPECT_EQ(Variable("WEXOR_PICA_AOT_SHADER_STRICT"), "0");
    EXPECT_EQ(Variable("WEXOR_PICA_PIPELINE_PREWARM"), "1");
}

TEST(RendererEnvironment, ANameTheSystemRefusesIsReported) {
    // EXPECT_THROW checks only the type, so the inner handler checks the message first and
    // rethrows for the outer check to see.
    EXPECT_THROW(
        {
            try {
                // setenv refuses a name that contains '=', which gives a failure that does not
                // depend on the machine.
                SetRendererEnvironment("BAD=NAME", "/a/path");
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "could not set BAD=NAME");
                throw;
            }
        },
        std::runtime_error);
}

}  // namespace
