#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/firstrun/FirstRunSetup.h"
#include "platform/ExecutablePath.h"
#include "tests/app/firstrun/SetupFixture.h"

namespace {

namespace fs = std::filesystem;
using WexorNativeGame::FirstRunMode;
using WexorNativeGame::FirstRunSetup;
using WexorNativeGame::FirstRunState;

class FirstRunSetupKit : public app_test::SetupFixture {
protected:
    // The data root has a space in its name and is not created by the fixture, so a test can tell
    // whether the setup made it.
    fs::path Profile() const { return temp_.Path() / "prepared data" / "native-launch.json"; }
    fs::path DataRoot() const { return Profile().parent_path(); }
    fs::path Kit() const { return root_ / "kit" / "kit.json"; }

    // The stand-in kit's instructions, in the file given to it as the game image. The name has spaces,
    // quotes and a command substitution: it reaches the kit only as one untouched argument.
    std::string GameImage(const nlohmann::json& plan) {
        const fs::path path = temp_.Path() / "my rom's \"copy\" $(touch pwned).duomar";
        // The temporary stream closes at the end of this statement, so the whole plan is on disk
        // before a kit can read it.
        std::ofstream(path) << plan.dump();
        return path.string();
    }

    // Polls as the window does once per frame until the kit has ended.
    static void WaitForKit(FirstRunSetup& setup) {
        // A steady clock keeps the 20 second limit unaffected by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (setup.Running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            setup.Poll();
        }
        // A fatal assertion leaves only this helper: after a timeout the calling test still runs
        // its remaining checks.
        ASSERT_FALSE(setup.Running()) << "the kit did not end";
    }

    // Unlike WaitForKit, this does not stop when the kit ends, so a status that never comes costs
    // the full 20 seconds. A message replaced between two polls can be missed; wait for one that
    // the kit holds.
    static void WaitForStatus(FirstRunSetup& setup, const std::string& status) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (setup.Status() != status && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            setup.Poll();
        }
        ASSERT_EQ(setup.Status(), status);
    }
};

TEST_F(FirstRunSetupKit, StartsTheKitWithItsFourteenArgumentsAsAVector) {
    FirstRunSetup setup(FirstRunMode::FirstTime, Profile(), Kit());
    EXPECT_EQ(setup.Status(), WexorNativeGame::kSetupChooseMessage);
    const std::string image = GameImage({{"write_profile", true}});
    setup.SetGameImage(image);
    setup.Prepare();
    EXPECT_TRUE(setup.Running());
    // The test has not polled yet, so no message from the kit can have replaced the starting text.
    EXPECT_EQ(setup.Status(), WexorNativeGame::kSetupStartingMessage);
    WaitForKit(setup);
    EXPECT_EQ(setup.State(), FirstRunState::Closed);
    EXPECT_TRUE(setup.Result());

    // Interpreter and script, then six option and value pairs: 2 + 6 * 2 = 14 entries.
    const std::vector<std::string> expected = {
        "python3",  // a bare interpreter name is searched in PATH
        (root_ / "kit" / "fake_kit.py").string(),
        "--kit",
        fs::canonical(Kit()).string(),
        "--host",
        fs::canonical(wexor::platform::ExecutablePath()).string(),
        "--rom",
        image,
        "--data-root",
        DataRoot().string(),
        "--progress-file",
        (DataRoot() / "setup-progress.json").string(),
        "--cancel-file",
        (DataRoot() / "setup-cancel").string(),
    };
    // Checked in two steps: first the vector the setup code builds, then what the child process
    // recorded as received.
    EXPECT_EQ(WexorNativeGame::SetupKitCommandLine(Kit(), image, setup.Files()), expected);
    std::ifstream recorded(DataRoot() / "kit-argv.json");
    const auto received = nlohmann::json::parse(recorded).get<std::vector<std::string>>();
    // Must be fatal: with an empty vector, begin() + 1 below would be undefined.
    ASSERT_EQ(received.size(), expected.size());
    // The interpreter's own name for itself may differ (a PATH shim); everything after it arrives as sent.
    EXPECT_EQ(std::vector<std::string>(received.begin() + 1, received.end()),
              std::vector<std::string>(expected.begin() + 1, expected.end()));
    EXPECT_FALSE(fs::exists(temp_.Path() / "pwned"));
    setup.Shutdown();
}

struct OutcomeCase {
    const char* name;
    nlohmann::json plan;
    std::string status;  // after the kit ended
};

// Closing with a result takes both a profile and exit code 0. The first row has only the exit
// code, the last only the profile, and both end in Idle.
TEST_F(FirstRunSetupKit, AKitRunWithoutAProfileReturnsToIdleWithItsLastMessage) {
    const OutcomeCase cases[] = {
        {"success_without_profile", {{"messages", {"Reading ROM", "Packing RomFS"}}, {"exit", 0}}, "Packing RomFS"},
        {"failure_with_message", {{"messages", {"Unsupported ROM revision"}}, {"exit", 5}}, "Unsupported ROM revision"},
        {"failure_with_empty_message", {{"messages", {""}}, {"exit", 5}}, WexorNativeGame::kSetupUnfinishedMessage},
        {"failure_without_progress", {{"exit", 6}}, WexorNativeGame::kSetupStartingMessage},
        // A profile alone is not success: the kit must also report it.
        {"profile_but_failure", {{"write_profile", true}, {"exit", 1}}, WexorNativeGame::kSetupStartingMessage},
    };
    for (const OutcomeCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Keeps the rows independent, since a profile left by an earlier one could turn an exit
        // code of 0 into success. Removing a file that does not exist is not an error.
        fs::remove(Profile());
        FirstRunSetup setup(FirstRunMode::FirstTime, Profile(), Kit());
        setup.SetGameImage(GameImage(row.plan));
        setup.Prepare();
        WaitForKit(setup);
        EXPECT_EQ(setup.State(), FirstRunState::Idle);
        EXPECT_FALSE(setup.Result());
        // For example, exit 5 after "Unsupported ROM revision" keeps that text, an empty last
        // message gives way to the unfinished text, and no message at all leaves the starting
        // text.
        EXPECT_EQ(setup.Status(), row.status);
        EXPECT_TRUE(setup.PrepareEnabled());  // the user may try again
        setup.Shutdown();
    }
}

TEST_F(FirstRunSetupKit, CancelAsksTheKitToStopThroughTheCancelFile) {
    FirstRunSetup setup(FirstRunMode::FirstTime, Profile(), Kit());
    // A cancel file left from an earlier run is removed before the kit starts.
    fs::create_directories(DataRoot());
    // The folder has to be created first, because an output stream does not create missing
    // folders.
    std::ofstream(DataRoot() / "setup-cancel") << "cancel";
    setup.SetGameImage(GameImage({{"messages", {"Decrypting"}}, {"wait_for_cancel", true}}));
    setup.Prepare();
    // Seeing this message proves that the kit is running and its progress is being read, so the
    // calls below meet a live kit and not one still starting.
    WaitForStatus(setup, "Decrypting");

    // While the kit runs, nothing else leaves or changes the setup.
    const std::string image = setup.GameImage();
    setup.Drop("/elsewhere/other.duomar");
    setup.QuitRequested();
    setup.Close();
    EXPECT_TRUE(setup.Running());
    EXPECT_EQ(setup.GameImage(), image);
    EXPECT_FALSE(setup.GameImageEnabled());
    EXPECT_FALSE(setup.PrepareEnabled());

    setup.Cancel();
    // No poll lies between Cancel and these checks: both the status and the file must be in place
    // when Cancel returns.
    EXPECT_EQ(setup.Status(), WexorNativeGame::kSetupCancellingMessage);
    EXPECT_EQ(vuri_test::ReadFile(DataRoot() / "setup-cancel"), "cancel");
    WaitForKit(setup);
    // A cancelled run goes back to Idle and not to Closed, so the window stays open.
    EXPECT_EQ(setup.State(), FirstRunState::Idle);
    EXPECT_EQ(setup.Status(), "Cancelled.");
    setup.Shutdown();
    EXPECT_FALSE(fs::exists(DataRoot() / "setup-cancel"));
}

TEST_F(FirstRunSetupKit, ErrorsWhileStartingTheKitBecomeTheStatus) {
    nlohmann::json missingKey;
    // Provokes the library's own exception for the absent key, so the expected text follows the
    // JSON library's wording instead of a copy of it.
    try {
        (void)nlohmann::json::object().at("script");
    } catch (const nlohmann::json::exception& error) {
        missingKey = error.what();
    }
    std::ofstream(root_ / "kit" / "no-script.json") << R"({"python": "python3"})";
    FirstRunSetup setup(FirstRunMode::FirstTime, Profile(), root_ / "kit" / "no-script.json");
    // No such file is created: the description fails before the image could matter.
    setup.SetGameImage("game.duomar");
    setup.Prepare();
    EXPECT_EQ(setup.State(), FirstRunState::Idle);
    EXPECT_EQ(setup.Status(), missingKey.get<std::string>());
    EXPECT_FALSE(fs::exists(DataRoot())) << "nothing is prepared for a kit that cannot start";
}

TEST_F(FirstRunSetupKit, WithoutTheKitOnlyClosingIsOffered) {
    // The path comes through the environment variable here, not from Kit(), so the lookup of the
    // description is covered too.
    SetEnv("SOLVANE_SETUP_KIT", (root_ / "kit" / "absent.json").string());
    FirstRunSetup setup(FirstRunMode::Update, Profile(), WexorNativeGame::SetupKitDescriptionPath());
    EXPECT_EQ(setup.Status(), WexorNativeGame::kSetupToolsMissingMessage);
    setup.Drop("/roms/game.duomar");  // dropping still fills the field
    EXPECT_EQ(setup.GameImage(), "/roms/game.duomar");
    EXPECT_FALSE(setup.GameImageEnabled());
    EXPECT_FALSE(setup.PrepareEnabled());
    // Prepare must hold back by itself, even with the field filled, and not rely on the disabled
    // button.
    setup.Prepare();
    EXPECT_EQ(setup.State(), FirstRunState::Idle);
    setup.Close();
    EXPECT_EQ(setup.State(), FirstRunState::Closed);
    EXPECT_FALSE(setup.Result());
}

// In FirstTime mode there is no game to go on with, so the call leaves the state at Idle and
// quitting gives a false result. In Update mode the same call closes with a true result without
// running the kit.
TEST_F(FirstRunSetupKit, ContinuingWithTheExistingGameIsOnlyForAnUpdate) {
    FirstRunSetup first(FirstRunMode::FirstTime, Profile(), Kit());
    first.ContinueWithExisting();
    EXPECT_EQ(first.State(), FirstRunState::Idle);
    first.QuitRequested();
    EXPECT_EQ(first.State(), FirstRunState::Closed);
    EXPECT_FALSE(first.Result());

    FirstRunSetup update(FirstRunMode::Update, Profile(), Kit());
    EXPECT_EQ(update.Status(), WexorNativeGame::kSetupUpdateMessage);
    update.ContinueWithExisting();
    EXPECT_EQ(update.State(), FirstRunState::Closed);
    EXPECT_TRUE(update.Result());
}

TEST_F(FirstRunSetupKit, TheGameImageFieldKeepsAtMostItsSize) {
    FirstRunSetup setup(FirstRunMode::FirstTime, Profile(), Kit());
    EXPECT_FALSE(setup.PrepareEnabled());
    // 10000 bytes are cut to one less than the field's size. Prepare is then enabled although no
    // file has that name: a filled field is enough.
    setup.Drop(std::string(10000, 'r'));
    EXPECT_EQ(setup.GameImage().size(), WexorNativeGame::kGameImageFieldBytes - 1);
    EXPECT_TRUE(setup.PrepareEnabled());
}

}  // namespace
