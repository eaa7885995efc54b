// The screen probe's handshake with the game. The handshake itself runs over a scripted invoke callable; the
// probe's setup and refresh steps read SOLVANE_SCREEN_PROBE and a control file and call two title functions
// of the scripted title module, so they run in CTest entries of their own (game_screen_probe with
// "stacked", game_screen_probe_duo with "duo").

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/ui/frontend/OxbrimScreenProbe.h"
#include "runtime/guest/process/NativeA32HostServices.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/ScriptedModuleHandle.h"
#include "tests/game/ui/frontend/support/FrontendManifestFiles.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using SolvaneFrontend::OxbrimScreenProbe;
using SolvaneFrontend::ScreenPresentationBridge;
using WexorTestSupport::ScriptedAction;
using WexorTestSupport::ScriptedBlock;

// The scripted module answers at these two guest addresses. Both are multiples of four, so adding
// 2 to one gives the unaligned address that setup must refuse.
constexpr std::uint32_t kGetMode = 0x002000C0;
constexpr std::uint32_t kTrySetMode = 0x002000D0;

// The game's answers in call order; an empty answer is a failed call. Records what was called.
struct ScriptedGame {
    std::deque<std::optional<std::uint32_t>> answers;
    std::vector<std::string> calls;

    // The callable holds a pointer to this object, so the object must outlive it. Each call is
    // recorded first and then takes the front answer, which means that a failed call shows up in
    // the list as well.
    SolvaneFrontend::GuestFunctionInvoke Invoke() {
        return [this](std::uint32_t address, std::optional<std::uint32_t> argument) -> std::optional<std::uint32_t> {
            // An address other than GetMode's is recorded as a set. The 99 would reveal a set made
            // without an argument.
            calls.push_back(address == kGetMode ? "get" : "set " + std::to_string(argument.value_or(99)));
            if (answers.empty()) {
                return std::nullopt;
            }
            const std::optional<std::uint32_t> answer = answers.front();
            answers.pop_front();
            return answer;
        };
    }
};

// Fills in just the two addresses, which is enough for the bridge to run without a manifest or a
// guest process.
OxbrimScreenProbe BoundProbe() {
    OxbrimScreenProbe probe;
    probe.getModeFunction = kGetMode;
    probe.trySetModeFunction = kTrySetMode;
    return probe;
}

TEST(ScreenPresentationBridgeTest, HandshakeOutcomes) {
    // The last three fields are the probe's state and the calls made once Update returns.
    // guestMode is the last valid mode read: an answer of 5 leaves it at 0, and a failed
    // confirmation leaves the mode of the first read.
    struct Case {
        const char* what;
        std::int32_t requested;
        std::deque<std::optional<std::uint32_t>> answers;
        bool result;
        bool failed;
        std::int32_t guestMode;
        std::vector<std::string> calls;
    };
    // In the second row GetMode answers 0, TrySetMode(1) answers 1 for accepted, and a second
    // GetMode answers 1, so the switch is confirmed. TrySetMode answering 0 is a refusal for now,
    // with no confirming read and no failure; 2 is a failure.
    const Case cases[] = {
        {"already dual", 1, {1}, true, false, 1, {"get"}},
        {"switch accepted and confirmed", 1, {0, 1, 1}, true, false, 1, {"get", "set 1", "get"}},
        {"refused for now is no failure", 1, {0, 0}, false, false, 0, {"get", "set 1"}},
        {"TrySetMode answering 2 fails", 1, {0, 2}, false, true, 0, {"get", "set 1"}},
        {"confirmation disagrees", 0, {1, 1, 1}, false, true, 1, {"get", "set 0", "get"}},
        {"confirmation call fails", 1, {0, 1, std::nullopt}, false, true, 0, {"get", "set 1", "get"}},
        {"GetMode out of range", 1, {5}, false, true, 0, {"get"}},
        {"GetMode call fails", 0, {std::nullopt}, false, true, 0, {"get"}},
        {"request out of range", 2, {1}, false, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OxbrimScreenProbe probe = BoundProbe();
        // The answers are copied because the calls use them up, while the table is constant.
        ScriptedGame game{c.answers, {}};
        EXPECT_EQ(ScreenPresentationBridge::Update(probe, c.requested, game.Invoke()), c.result);
        EXPECT_EQ(probe.failed, c.failed);
        EXPECT_EQ(probe.guestMode, c.guestMode);
        // Comparing the whole list also shows which calls were not made: a mode that already
        // matches is never set, and a request of 2 does not reach the game at all.
        EXPECT_EQ(game.calls, c.calls);
    }
}

TEST(ScreenPresentationBridgeTest, RefusalsRetryForeverAndFailureIsFinal) {
    OxbrimScreenProbe probe = BoundProbe();
    ScriptedGame game;
    for (int refresh = 0; refresh < 100; ++refresh) {
        // The game reports single and then refuses. Both answers are used up by the refresh, so
        // each round needs new ones.
        game.answers = {0, 0};
        EXPECT_FALSE(ScreenPresentationBridge::Update(probe, 1, game.Invoke()));
    }
    EXPECT_FALSE(probe.failed);
    game.answers = {0, 2};
    EXPECT_FALSE(ScreenPresentationBridge::Update(probe, 1, game.Invoke()));
    ASSERT_TRUE(probe.failed);
    game.calls.clear();
    // This answer alone would make a working probe return true, so the false result below comes
    // from the earlier failure and not from the game.
    game.answers = {1};
    EXPECT_FALSE(ScreenPresentationBridge::Update(probe, 1, game.Invoke()));
    EXPECT_TRUE(game.calls.empty()) << "a failed probe calls the game no more";
    // A probe without function addresses is turned away before it calls anything.
    OxbrimScreenProbe unbound;
    EXPECT_FALSE(ScreenPresentationBridge::Update(unbound, 1, game.Invoke()));
    EXPECT_TRUE(game.calls.empty());
}

// The process needs host services to be constructed. The scripted blocks here only set R0, so a
// service call is unexpected and ends in a fault with a readable reason.
class NoServices : public WexorNativeGame::NativeA32HostServices {
public:
    WexorNativeGame::NativeA32HostResult HandleSvc(std::uint32_t, wexor::recomp::a32::GuestState&,
                                                   WexorNativeGame::NativeA32Memory&,
                                                   WexorNativeGame::NativeA32HostContext&) override {
        return WexorNativeGame::NativeA32HostResult::Fault("no services in this test");
    }
};

nlohmann::json PresentationSection(nlohmann::json presentation) {
    nlohmann::json section = WexorTestSupport::FrontendSection();
    section["presentation"] = std::move(presentation);
    return section;
}

// The defaults form a section that setup accepts. Each refusal case changes one thing in it, by an
// argument or by editing the JSON, so the refusal has a single cause.
nlohmann::json Presentation(std::uint32_t getMode = kGetMode, std::uint32_t trySetMode = kTrySetMode) {
    return {{"schema", 1},
            {"modes", {"single", "dual"}},
            {"functions", {{"ScreenPresentation_GetMode", getMode}, {"ScreenPresentation_TrySetMode", trySetMode}}}};
}

// The probe over the scripted title module, with the control file that the entry's environment names.
class OxbrimScreenProbeTest : public ::testing::Test {
protected:
    // Must be the first call of each test. The skip and assert macros return from this function
    // only, not from the test that called it, so each caller then checks IsSkipped() and
    // HasFatalFailure() and returns by itself.
    void Require(const char* entry) {
        const char* isolated = std::getenv("WEXOR_ISOLATED");
        if (isolated == nullptr || std::string(isolated) != entry) {
            GTEST_SKIP() << "runs in its own process as " << entry;
        }
        ASSERT_TRUE(WexorTestSupport::ScriptedModuleHandle::Loaded().setBlocks != nullptr)
            << "the scripted module was not loaded";
        const char* control = std::getenv("SOLVANE_SCREEN_PROBE_CONTROL");
        // Checked before the assignment, because a path must not be built from a null pointer.
        ASSERT_NE(control, nullptr);
        control_ = control;
        // The tests of one entry share this file's name, so a file left by an earlier run would
        // break the step that expects none.
        std::filesystem::remove(control_);
        // Both flags are process-wide and would otherwise carry over from an earlier test.
        SolvaneFrontend::ProbeGuestBridgeBound.store(false);
        SolvaneFrontend::ProbeGuestDualActive.store(false);
        // Starts with the game in single mode and refusing switches.
        Game(0, 0);
    }
    // Replaces both title functions with blocks that put a constant in R0, the register that
    // carries a result in the ARM calling convention. The answers are independent: TrySetMode does
    // not change what GetMode reports, so a test moves the game to another mode by calling this
    // again.
    void Game(std::uint32_t mode, std::uint32_t accepts) {
        const std::vector<ScriptedBlock> blocks = {ScriptedBlock{kGetMode, ScriptedAction::SetR0, mode, 0},
                                                   ScriptedBlock{kTrySetMode, ScriptedAction::SetR0, accepts, 0}};
        ASSERT_TRUE(WexorTestSupport::ScriptedModuleHandle::Loaded().Script(blocks));
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next Apply reads it. Earlier content is replaced.
    void Control(const std::string& text) { std::ofstream(control_) << text; }
    void Initialize(const nlohmann::json& presentation) {
        // Cleared so that a true value afterwards can only come from this call.
        SolvaneFrontend::ProbeGuestBridgeBound.store(false);
        WexorTestSupport::WriteFrontendManifest(manifest_, PresentationSection(presentation));
        probe_.Initialize(manifest_);
    }
    // Apply with standard output captured into `printed`.
    bool Apply(std::uint64_t frame, std::string& printed) {
        testing::internal::CaptureStdout();
        bool changed = false;
        try {
            changed = probe_.Apply(process_, frame);
        } catch (...) {
            // The capture has to end on this path too, since GoogleTest allows one capture of
            // standard output at a time. The text is kept for the caller before the exception goes
            // on.
            printed = testing::internal::GetCapturedStdout();
            throw;
        }
        printed = testing::internal::GetCapturedStdout();
        return changed;
    }

    // Members are built in this order, and later ones use earlier ones: the manifest path needs
    // the directory, the process needs the services, and the image builder needs the process's
    // memory.
    vuri_test::TempDir home_;
    std::filesystem::path manifest_ = home_.Path() / "manifest.json";
    std::filesystem::path control_;
    NoServices services_;
    WexorNativeGame::NativeA32Process process_{WexorNativeGame::WexorNativeA32Registry(), services_};
    WexorTestSupport::GuestImageBuilder image_{process_.Memory()};
    OxbrimScreenProbe probe_;
};

TEST_F(OxbrimScreenProbeTest, SetupRefusesIncompatibleManifests) {
    Require("game_screen_probe");
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    struct Case {
        const char* what;
        nlohmann::json presentation;
        const char* message;  // null: the JSON library's error
    };
    nlohmann::json reordered = Presentation();
    reordered["modes"] = {"dual", "single"};
    nlohmann::json schema2 = Presentation();
    schema2["schema"] = 2;
    // -4 is neither zero nor unaligned, so only its sign can be the reason for the refusal.
    nlohmann::json negative = Presentation();
    negative["functions"]["ScreenPresentation_GetMode"] = -4;
    nlohmann::json noSchema = Presentation();
    noSchema.erase("schema");
    const Case cases[] = {
        {"modes in another order", reordered, "Unsupported OxBrim presentation modes"},
        {"schema 2", schema2, "The screen probe requires a compatible prepared game"},
        {"equal addresses", Presentation(kGetMode, kGetMode), "The screen probe requires a compatible prepared game"},
        {"zero address", Presentation(0, kTrySetMode), "The screen probe requires a compatible prepared game"},
        {"unaligned address", Presentation(kGetMode, kTrySetMode + 2),
         "The screen probe requires a compatible prepared game"},
        {"negative address", negative, "The screen probe requires a compatible prepared game"},
        {"schema missing", noSchema, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Initialize(c.presentation);
            ADD_FAILURE() << "accepted";
        } catch (const nlohmann::json::exception&) {
            // The JSON library's exceptions do not derive from std::runtime_error, so the two
            // handlers never overlap. A null message marks the row that must end here.
            EXPECT_EQ(c.message, nullptr);
        } catch (const std::runtime_error& error) {
            ASSERT_NE(c.message, nullptr) << error.what();
            EXPECT_STREQ(error.what(), c.message);
        }
        // The bridge counts as bound even when the manifest was refused.
        EXPECT_TRUE(SolvaneFrontend::ProbeGuestBridgeBound.load());
    }
    // The same probe object takes a good manifest after all the refusals, so a refusal leaves
    // nothing behind that blocks a later setup.
    Initialize(Presentation());
    EXPECT_EQ(probe_.getModeFunction, kGetMode);
    EXPECT_EQ(probe_.trySetModeFunction, kTrySetMode);
}

TEST_F(OxbrimScreenProbeTest, StackedProbeFollowsTheGameAndPrintsEachSwitchOnce) {
    Require("game_screen_probe");
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // True before setup and false after it while the game is single: once bound, the stacked probe
    // follows the game's mode.
    EXPECT_TRUE(SolvaneFrontend::ScreenProbeRequested());
    Initialize(Presentation());
    // Bound and the game single: no probe layout, the top screen alone.
    EXPECT_FALSE(SolvaneFrontend::ScreenProbeRequested());
    // A width of zero means that there is no bottom screen.
    EXPECT_EQ(SolvaneFrontend::ScreenProbeLayout(600, 615).bottomScreen.width, 0.0f);
    std::string printed;

    // No control file, then another word: the refresh is skipped without calling the game.
    EXPECT_FALSE(Apply(1, printed));
    // Only the first word counts. This text contains "dual" but starts with another word, whereas
    // "dual please, now" below is taken as a request for dual.
    Control("maybe dual\n");
    EXPECT_FALSE(Apply(2, printed));
    EXPECT_TRUE(WexorTestSupport::ScriptedModuleHandle::Loaded().Calls().empty());

    // The game refuses the switch for now on every refresh: never a failure.
    Control("dual please, now\n");
    for (std::uint64_t frame = 3; frame < 8; ++frame) {
        EXPECT_FALSE(Apply(frame, printed));
        EXPECT_EQ(printed, "");
    }
    EXPECT_FALSE(probe_.failed);

    // The game reports dual: one line for the change, none while it stays.
    Game(1, 0);
    EXPECT_TRUE(Apply(8, printed));
    EXPECT_EQ(printed, "SOLVANE_SCREEN_SWITCH frame=8 mode=dual\n");
    EXPECT_TRUE(SolvaneFrontend::ProbeGuestDualActive.load());
    EXPECT_FALSE(Apply(9, printed));
    EXPECT_EQ(printed, "");
    // Stacked with the guest dual: both screens, the gap 0.015 x min(W, H) = 9 in 600x615.
    EXPECT_TRUE(SolvaneFrontend::ScreenProbeRequested());
    const SolvaneFrontend::GameScreenLayout stacked = SolvaneFrontend::ScreenProbeLayout(600, 615);
    // Two equal screens and the gap fill the height: (615 - 9) / 2 = 303, and the bottom screen
    // runs from 312 to 615.
    EXPECT_FLOAT_EQ(stacked.gameScreen.height, 303.0f);
    EXPECT_FLOAT_EQ(stacked.bottomScreen.y, 303.0f + 9.0f);
    // The bottom screen's own top-left corner is used, which shows that this edge belongs to the
    // touch area.
    const SolvaneFrontend::ScreenProbeTouchPoint touch =
        SolvaneFrontend::ScreenProbeTouch(600, 615, stacked.bottomScreen.x, stacked.bottomScreen.y);
    EXPECT_TRUE(touch.found);

    Control("single");
    Game(0, 0);
    EXPECT_TRUE(Apply(10, printed));
    EXPECT_EQ(printed, "SOLVANE_SCREEN_SWITCH frame=10 mode=single\n");

    // An answer out of range ends the run.
    Control("dual");
    // Single mode with a request for dual forces the call to TrySetMode, whose answer 2 is neither
    // a refusal nor an acceptance.
    Game(0, 2);
    EXPECT_THROW(
        {
            try {
                Apply(11, printed);
            } catch (const std::runtime_error& error) {
                // The message is checked inside and the exception thrown again, so that the
                // enclosing macro still sees it and checks its type.
                EXPECT_STREQ(error.what(), "Screen-presentation handshake failed; stopping the isolated probe");
                throw;
            }
        },
        std::runtime_error);
}

TEST_F(OxbrimScreenProbeTest, DuoProbeSimulatesTheDevice) {
    Require("game_screen_probe_duo");
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    Initialize(Presentation());
    // Unlike the stacked probe, this one asks for its own layout even while the game is single.
    EXPECT_TRUE(SolvaneFrontend::ScreenProbeRequested());
    SolvaneFrontend::GameScreenLayout layout = SolvaneFrontend::ScreenProbeLayout(669, 680);
    EXPECT_FLOAT_EQ(layout.gameScreen.width, 669.0f) << "single until the game reports dual";
    // The same point is tried again once the game is dual, where it hits the centre of the bottom
    // screen.
    EXPECT_FALSE(SolvaneFrontend::ScreenProbeTouch(669, 680, 334.5f, 469.25f).found);

    std::string printed;
    Control("dual");
    // A changed layout makes Apply return true without a mode switch. The game still refuses dual
    // here, so no switch line is printed.
    EXPECT_TRUE(Apply(1, printed)) << "the first layout is a change";
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(Apply(2, printed));
    Game(1, 0);
    EXPECT_TRUE(Apply(3, printed));
    EXPECT_EQ(printed, "SOLVANE_SCREEN_SWITCH frame=3 mode=dual\n");
    layout = SolvaneFrontend::ScreenProbeLayout(669, 680);
    // The bottom screen is centred and reaches the lower edge: 53.5 + 562 + 53.5 = 669 and 258.5 +
    // 421.5 = 680. Its sides are in the ratio 4:3, as 421.5 x 4 / 3 = 562.
    EXPECT_FLOAT_EQ(layout.bottomScreen.x, 53.5f);
    EXPECT_FLOAT_EQ(layout.bottomScreen.y, 258.5f);
    EXPECT_FLOAT_EQ(layout.bottomScreen.width, 562.0f);
    EXPECT_FLOAT_EQ(layout.bottomScreen.height, 421.5f);
    const SolvaneFrontend::ScreenProbeTouchPoint centre = SolvaneFrontend::ScreenProbeTouch(669, 680, 334.5f, 469.25f);
    ASSERT_TRUE(centre.found);
    // The touched point is the middle of the rectangle, 53.5 + 281 = 334.5 across and 258.5 +
    // 210.75 = 469.25 down, which becomes (160, 120), the middle of a 320x240 screen.
    EXPECT_EQ(centre.x, 160);
    EXPECT_EQ(centre.y, 120);
}

}  // namespace
