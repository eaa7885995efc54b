// The window session's exit outputs through the launcher and the built-in test title: a normal end writes
// the PCM dump (checked with Python's wave module) and the block trace; a run that fails before its frames
// skips the exit outputs, so no dump appears, yet the block trace is still preserved on the way down.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/bootstrap/support/ChildRun.h"
#include "tests/app/support/PythonOracle.h"

namespace {

namespace fs = std::filesystem;
using bootstrap_test::ChildResult;

class SessionRunOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = bootstrap_test::FreshFolder(bootstrap_test::ScratchFolder(), "session-run-outputs");
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "work");
        environment_ = bootstrap_test::BaseEnvironment(bootstrap_test::ScratchFolder());
        environment_["HOME"] = (root_ / "home").string();
        environment_["SOLVANE_SETUP_KIT"] = (root_ / "no-kit.json").string();
        const fs::path title = bootstrap_test::DefaultTitleFolder();
        profile_ = root_ / "work" / "title.json";
        bootstrap_test::WriteText(profile_, R"({"format": "wexor_native_game_launch_profile_v1",
  "arguments": ["--a32-process-manifest", ")" + (title / "manifest.json").string() +
                                                R"(", "--title-plugin", ")" +
                                                (title / "kestrowe_title_aot.dylib").string() +
                                                R"(", "--resource-root", ")" + (title / "resources").string() +
                                                R"(", "--save-data", "${profile_dir}/saves"]})");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    ChildResult Launch(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(),
                         {"--launch-profile", profile_.string(), "--trace-a32-blocks", (root_ / "trace.jsonl").string(),
                          "--audio-pcm-dump", (root_ / "dump.wav").string()});
        return bootstrap_test::RunChild(bootstrap_test::BundleLauncher(), arguments, environment_, root_ / "work");
    }

    std::string TraceHeader() const {
        const std::string trace = bootstrap_test::ReadText(root_ / "trace.jsonl");
        return trace.substr(0, trace.find('\n'));
    }

    fs::path root_;
    fs::path profile_;
    bootstrap_test::Environment environment_;
};

TEST_F(SessionRunOutputs, ANormalEndWritesTheDumpAndTheTrace) {
    const ChildResult result = Launch({"--frames", "30"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(TraceHeader().find("wexor_a32_block_trace_v2"), std::string::npos) << TraceHeader();
    // Interleaved stereo at the console DSP's rate; 30 frames of a 60 Hz run hold about half a second.
    const std::optional<std::string> report = wexor_test::RunPython(
        "import wave,sys\n"
        "w=wave.open(sys.argv[1],'rb')\n"
        "print(w.getnchannels(),w.getsampwidth(),w.getframerate(),8000<w.getnframes()<24000)\n",
        "'" + (root_ / "dump.wav").string() + "'");
    EXPECT_EQ(report.value_or("(python failed)"), "2 2 32728 True\n");
}

TEST_F(SessionRunOutputs, AFailedRunLeavesNoDumpButPreservesTheTrace) {
    const ChildResult result = Launch({"--frames", "30", "--load-state", (root_ / "absent.wexorsav").string()});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_FALSE(fs::exists(root_ / "dump.wav"));
    EXPECT_NE(TraceHeader().find("wexor_a32_block_trace_v2"), std::string::npos) << result.err;
}

}  // namespace
