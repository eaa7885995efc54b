/*
 * Checks the programs the setup starts, the kit and the file chooser, at the level of command
 * lines and exit results. The process tests use small shell commands, while the description and
 * chooser tests work on the fixture's copied files and steer the lookups through environment
 * variables. SetEnv records the old values, so changes to PATH and the chooser variables end with
 * the test.
 */
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/firstrun/FileChooser.h"
#include "app/firstrun/SetupKitRunner.h"
#include "tests/app/firstrun/SetupFixture.h"

namespace {

namespace fs = std::filesystem;
using WexorNativeGame::FindFileChooser;
using WexorNativeGame::RunFileChooser;

// One integer carries every outcome: the exit code, -1 for a child ended by a signal, or an errno
// value when nothing could be started, including EINVAL for an empty command.
TEST(SetupKitProcess, ReportsExitCodeSignalOrSpawnError) {
    struct Case {
        std::vector<std::string> argv;
        int32_t status;
    };
    const Case cases[] = {
        {{"sh", "-c", "exit 0"}, 0},
        {{"sh", "-c", "exit 7"}, 7},
        {{"sh", "-c", "kill -9 $$"}, -1},
        {{"no-such-setup-interpreter"}, ENOENT},
        {{}, EINVAL},
    };
    for (const Case& row : cases) {
        // back() on an empty vector is undefined, so the row without arguments needs its own
        // label.
        SCOPED_TRACE(row.argv.empty() ? "" : row.argv.back());
        EXPECT_EQ(WexorNativeGame::RunSetupKitProcess(row.argv), row.status);
    }
}

TEST(SetupKitProcess, TheRunnerPublishesTheStatusOnceFinished) {
    WexorNativeGame::SetupKitRunner runner;
    runner.Start({"sh", "-c", "exit 3"});
    // Join comes first, so the status is read only after the process has ended.
    runner.Join();
    EXPECT_EQ(runner.ExitStatus(), 3);
    EXPECT_TRUE(runner.TakeFinished());
    EXPECT_FALSE(runner.TakeFinished());  // taken once
}

class SetupKitDescription : public app_test::SetupFixture {};

// A bare interpreter name such as "python3" stays as it is for the PATH search, while
// "venv/bin/python" is taken from the description's folder. A bare script name is always placed in
// that folder.
TEST_F(SetupKitDescription, ValuesAreRelativeToTheDescriptionFolderUnlessAbsolute) {
    struct Case {
        nlohmann::json kit;
        std::string interpreter;  // "@" stands for the description's folder
        std::string script;
    };
    const Case cases[] = {
        {{{"python", "python3"}, {"script", "prepare.py"}}, "python3", "@/prepare.py"},
        {{{"python", "venv/bin/python"}, {"script", "tools/prepare.py"}}, "@/venv/bin/python", "@/tools/prepare.py"},
        {{{"python", "/usr/bin/python3"}, {"script", "/opt/kit/prepare.py"}},
         "/usr/bin/python3",
         "/opt/kit/prepare.py"},
    };
    const fs::path folder = root_ / "kit";
    auto resolve = [&](std::string text) { return text[0] == '@' ? folder.string() + text.substr(1) : text; };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.kit.dump());
        // Opening the stream truncates the file, so each row replaces the description of the one
        // before.
        std::ofstream(folder / "case.json") << row.kit.dump();
        const auto files = WexorNativeGame::SetupDataFilesFor(root_ / "data" / "native-launch.json");
        const auto argv = WexorNativeGame::SetupKitCommandLine(folder / "case.json", "rom", files);
        ASSERT_EQ(argv.size(), 14u);
        EXPECT_EQ(argv[0], resolve(row.interpreter));
        EXPECT_EQ(argv[1], resolve(row.script));
    }
}

TEST_F(SetupKitDescription, TheDescriptionPathIsMadeAbsoluteAndCanonical) {
    // Relative to the working folder, which the fixture has set to root_.
    SetEnv("SOLVANE_SETUP_KIT", "kit/../kit/./kit.json");
    EXPECT_EQ(WexorNativeGame::SetupKitDescriptionPath(), fs::canonical(root_ / "kit" / "kit.json"));
}

class SetupFileChooser : public app_test::SetupFixture {};

TEST_F(SetupFileChooser, TheChosenPathLosesItsLineEndsAndACancelChangesNothing) {
    SetEnv("SOLVANE_FILE_CHOOSER", (root_ / "chooser" / "fake_chooser.py").string());
    SetEnv("FAKE_CHOOSER_ARGS", (temp_.Path() / "chooser-args.json").string());
    const auto chooser = FindFileChooser();
    ASSERT_TRUE(chooser.has_value());

    SetEnv("FAKE_CHOOSER_PATH", "/roms/My Game.duomar");
    EXPECT_EQ(RunFileChooser(*chooser), "/roms/My Game.duomar");
    std::ifstream args(temp_.Path() / "chooser-args.json");
    // The prompt is the chooser's only argument, recorded as a JSON array with one entry.
    EXPECT_EQ(nlohmann::json::parse(args), nlohmann::json({WexorNativeGame::kChooseGameImagePrompt}));

    SetEnv("FAKE_CHOOSER_PATH", std::nullopt);  // the chooser exits 1
    EXPECT_EQ(RunFileChooser(*chooser), std::nullopt);
    SetEnv("FAKE_CHOOSER_PATH", "");  // exits 0 with only a line end
    EXPECT_EQ(RunFileChooser(*chooser), std::nullopt);
}

TEST_F(SetupFileChooser, NoChooserWhenNoneIsInstalled) {
    SetEnv("SOLVANE_FILE_CHOOSER", (root_ / "chooser" / "absent").string());
    // A variable naming an absent program gives no chooser, whatever PATH offers.
    EXPECT_EQ(FindFileChooser(), std::nullopt);
    SetEnv("SOLVANE_FILE_CHOOSER", std::nullopt);
    SetEnv("PATH", (temp_.Path() / "empty").string());
    EXPECT_EQ(FindFileChooser(), std::nullopt);
    // A chooser that cannot be started gives the same empty result as a cancel.
    EXPECT_EQ(RunFileChooser({"zenity", "--file-selection"}), std::nullopt);
}

}  // namespace
