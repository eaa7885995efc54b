// The Game Over hook at 0x00427A3C driven through its guest call sequence: the routines at 0x002FEABC
// (viewport) and 0x0041EC50 (pause page draw) and the game's own routine are simulated, the route mode
// comes from a stand-in of the preparation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/hooks/dispatch/NativeBlockDispatch.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/GuestRoutineDriver.h"
#include "tests/game/support/RecordingDispatchOwners.h"

namespace {

using wexor::recomp::a32::GuestState;
using WexorA32Window::ExecuteProductTopScreenHook;
using WexorA32Window::NativeCandidateDispatchState;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenPauseChildSuppressionSet;
using WexorTestSupport::GuestImageBuilder;
using WexorTestSupport::GuestRoutineDriver;
using WexorTestSupport::RecordingDispatchOwners;
using Visit = GuestRoutineDriver::Visit;

// The tests enter the hook through the routine driver, which logs the simulated calls with their
// arguments and LR, and compare that log with the order in which the dispatch owners were called.
// The route mode from the preparation picks the path: 24 leads through the viewport, the pause
// page draw, the game's own routine and the viewport again, while the other modes tried run the
// game's routine alone. In the long path the simulated routines return to the hook's own address,
// so gameOverPhase in the dispatch state has to remember how far the sequence has got. Failures of
// the helpers surface as std::runtime_error.
constexpr std::uint32_t kHook = 0x00427A3C;
constexpr std::uint32_t kSentinel = GuestRoutineDriver::kSentinelReturn;
constexpr std::uint32_t kController = 0x08001000;

class TopScreenGameOverHook : public ::testing::Test {
protected:
    // The regions parameter lets a derived fixture build the same setup on an image that lacks a
    // region.
    explicit TopScreenGameOverHook(GuestImageBuilder::Regions regions = {}) : image(regions), driver(image.Memory()) {
        state.memory = &image.Memory();
        state.owners = &owners;
        state.topScreen = true;
        state.dispatchSites = {0x1DADCC, 0x427A3C, 0x478EB8};
        owners.driver = &driver;
        driver.AddRoutine(0x002FEABC);
        // The pause page draw leaves other values in the argument registers.
        driver.AddRoutine(0x0041EC50, [](GuestState& guest, NativeA32Memory&) {
            // Writes 0x1111 to 0x4444, so a hook that did not put the saved arguments back would
            // pass these values on to the game's routine.
            for (int i = 0; i < 4; ++i) {
                guest.r[i] = 0x1111u * (i + 1);
            }
        });
        // The game's own Game Over routine: marks a global and returns a value.
        driver.AddCompiledRoutine(kHook, [](GuestState& guest, NativeA32Memory& memory) {
            // The marker proves that the body ran, which the visit log alone would not show.
            ASSERT_TRUE(memory.Write32(0x005A0000, 0x600D));
            guest.r[0] = 0x77;
        });
        guest.r[0] = kController;
        guest.r[1] = 1;
        guest.r[2] = 2;
        guest.r[3] = 3;
    }

    // The guest registers are not reset between runs, so a test that runs twice starts the second
    // time with whatever the first one left.
    GuestRoutineDriver::Outcome Run() { return driver.Run(ExecuteProductTopScreenHook, &state, kHook, guest); }

    std::uint32_t Marker() { return image.Read32(0x005A0000); }

    GuestImageBuilder image;
    GuestRoutineDriver driver;
    RecordingDispatchOwners owners;
    NativeCandidateDispatchState state;
    GuestState guest{};
};

TEST_F(TopScreenGameOverHook, BelowRouteModeTwentyFourTheGameRoutineRunsAsUnhooked) {
    // 23 and 25 enclose the special value, which shows that the hook tests for exactly 24 and not
    // for a threshold.
    for (const std::int32_t mode : {0, 1, 23, 25}) {
        SCOPED_TRACE(mode);
        owners.routeMode = mode;
        owners.calls.clear();
        owners.compiledCalls.clear();
        driver.ClearVisits();
        // The previous pass left the routine's result 0x77 in r0.
        guest.r[0] = kController;
        // Cleared for each mode, so that a marker from the pass before cannot stand in for this
        // one.
        ASSERT_TRUE(image.Memory().Write32(0x005A0000, 0));

        const GuestRoutineDriver::Outcome outcome = Run();
        EXPECT_TRUE(outcome.returned);
        EXPECT_EQ(outcome.callbackCalls, 1u);
        // LR is the caller's sentinel: the game's routine returns straight to the caller and the
        // hook is not entered a second time.
        EXPECT_EQ(driver.Visits(), (std::vector<Visit>{{kHook, {kController, 1, 2, 3}, kSentinel, true}}));
        ASSERT_EQ(owners.compiledCalls.size(), 1u);
        EXPECT_EQ(owners.compiledCalls[0].stopPc, 0u);
        EXPECT_EQ(owners.calls, (std::vector<std::string>{"prepare", "compiled"}));
        EXPECT_EQ(Marker(), 0x600Du);
        EXPECT_EQ(guest.r[0], 0x77u);  // the routine's own result reaches the caller
        EXPECT_EQ(state.gameOverPhase, 0u);
    }
}

TEST_F(TopScreenGameOverHook, AtRouteModeTwentyFourThePausePageIsDrawnBesideTheGameOverScreen) {
    owners.routeMode = 24;
    const GuestRoutineDriver::Outcome outcome = Run();
    ASSERT_TRUE(outcome.returned);
    // The game's routine gets the original arguments although the page draw before it overwrote r0
    // to r3. Its LR is the hook, unlike in the unhooked path, because the viewport still has to be
    // set back to 0, 0, 480, 400 afterwards.
    EXPECT_EQ(driver.Visits(), (std::vector<Visit>{
                                   {0x002FEABC, {0, 40, 480, 320}, kHook, false},
                                   {0x0041EC50, {0, 40, 480, 320}, kHook, false},
                                   {kHook, {kController, 1, 2, 3}, kHook, true},
                                   {0x002FEABC, {0, 0, 480, 400}, kHook, false},
                               }));
    // The suppression ends before the game's routine is called, so it covers the pause page draw
    // and nothing of the Game Over screen.
    EXPECT_EQ(owners.calls, (std::vector<std::string>{"prepare", "begin", "end", "compiled"}));
    EXPECT_EQ(owners.suppressionSets,
              (std::vector<TopScreenPauseChildSuppressionSet>{TopScreenPauseChildSuppressionSet::GameOver}));
    EXPECT_EQ(Marker(), 0x600Du);
    // The caller continues with its own arguments restored.
    EXPECT_EQ(guest.r[0], kController);
    EXPECT_EQ(guest.r[1], 1u);
    EXPECT_EQ(guest.r[2], 2u);
    EXPECT_EQ(guest.r[3], 3u);
    EXPECT_EQ(guest.r[14], kSentinel);
    EXPECT_EQ(guest.r[15], kSentinel);
    // Back at idle, which is what lets the next frame start the sequence from its first call.
    EXPECT_EQ(state.gameOverPhase, 0u);

    // A second Game Over frame runs the same sequence again.
    driver.ClearVisits();
    ASSERT_TRUE(Run().returned);
    EXPECT_EQ(driver.Visits().size(), 4u);
}

// Route mode 24 from the real preparation: a Game Over entered mid-way (a loaded state) whose terminal
// renderer is hidden and whose visible renderer owns its slot counts as faded, so the pause page is drawn
// beside it with all six pause child words set aside for the page draw and put back after it.
TEST_F(TopScreenGameOverHook, ARealGameOverAlreadyFadedDrawsThePausePageWithTheChildWordsSetAside) {
    owners.realPauseFunctions = true;
    const GuestImageBuilder::SceneRecord scene = image.BuildSceneRecord(3, 2);
    image.Write16(scene.scene + 0x318C, 5);  // scene phase 5
    image.Write32(0x005C4344, 0xFFFFFFFF);   // no child screen
    const std::uint32_t terminal = image.Allocate(0x100);
    const std::uint32_t renderer = image.Allocate(0x100);
    image.Write8(renderer + 0x6C, 1);              // visible
    image.Write32(kController + 0xAF8, renderer);  // renderer slot 0
    image.Write32(kController + 0x6F8, renderer);  // owns owner slot 0
    image.Write32(kController + 0x6FC, terminal);  // hidden terminal renderer
    const std::array<std::uint32_t, 6> childWords = {0x00504484, 0x0050672C, 0x00506CE8,
                                                     0x0050A530, 0x005043F4, 0x0050AF68};
    for (std::size_t index = 0; index < childWords.size(); ++index) {
        // The words get 0x40 to 0x45, all different, so a value put back at the wrong address
        // would be noticed.
        image.Write32(childWords[index], 0x40 + static_cast<std::uint32_t>(index));
    }
    std::vector<std::uint32_t> duringPageDraw;
    driver.AddRoutine(0x0041EC50, [&](GuestState&, NativeA32Memory& memory) {
        for (const std::uint32_t address : childWords) {
            // Starts as a value that is not zero, so a failed read cannot pass for a word that was
            // set aside.
            std::uint32_t value = 0xEEEEEEEE;
            memory.Read32(address, &value);
            duringPageDraw.push_back(value);
        }
    });

    const GuestRoutineDriver::Outcome outcome = Run();
    ASSERT_TRUE(outcome.returned);
    EXPECT_EQ(driver.Visits(), (std::vector<Visit>{
                                   {0x002FEABC, {0, 40, 480, 320}, kHook, false},
                                   {0x0041EC50, {0, 40, 480, 320}, kHook, false},
                                   {kHook, {kController, 1, 2, 3}, kHook, true},
                                   {0x002FEABC, {0, 0, 480, 400}, kHook, false},
                               }));
    EXPECT_EQ(owners.calls, (std::vector<std::string>{"prepare", "begin", "end", "compiled"}));
    EXPECT_EQ(state.rendererVisibilityRoute.fade_step, 24);
    EXPECT_EQ(state.rendererVisibilityRoute.hold_updates, 60);
    EXPECT_FALSE(state.rendererVisibilityRoute.owner_conflict);
    // Zero in all six words during the draw, while the loop below finds their old values again
    // after it.
    EXPECT_EQ(duringPageDraw, (std::vector<std::uint32_t>(6, 0)));
    for (std::size_t index = 0; index < childWords.size(); ++index) {
        EXPECT_EQ(image.Read32(childWords[index]), 0x40 + index) << "restored after the page draw";
    }
    EXPECT_EQ(image.Read32(kController + 0x6F8), renderer);
    EXPECT_EQ(Marker(), 0x600Du);
    EXPECT_EQ(guest.r[0], kController);
    EXPECT_EQ(guest.r[15], kSentinel);

    // Outside the Game Over presentation the real preparation zeroes the route and the game's routine runs
    // alone.
    image.Write16(scene.scene + 0x318C, 7);
    owners.calls.clear();
    driver.ClearVisits();
    guest.r[0] = kController;
    ASSERT_TRUE(Run().returned);
    EXPECT_EQ(owners.calls, (std::vector<std::string>{"prepare", "compiled"}));
    EXPECT_EQ(state.rendererVisibilityRoute.fade_step, 0);
}

TEST_F(TopScreenGameOverHook, EachHelperFailureEndsTheRunWithItsOwnText) {
    struct Case {
        const char* name;
        // An empty optional lets that helper succeed, so each case has exactly one failing step.
        std::optional<std::string> prepare, begin, end;
        const char* message;
        std::uint32_t phaseAfter;
    };
    const Case cases[] = {
        {"preparation",
         "missing TopScreen GameOver presentation state",
         {},
         {},
         "TopScreen GameOver prepare: missing TopScreen GameOver presentation state",
         0},
        {"suppression", {}, "cannot suppress", {}, "TopScreen GameOver auxiliary draw: cannot suppress", 0},
        {"restore", {}, {}, "cannot restore", "TopScreen GameOver restore: cannot restore", 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        owners.routeMode = 24;
        owners.prepareFailure = test.prepare;
        owners.beginFailure = test.begin;
        owners.endFailure = test.end;
        // Reset by hand because a failure can leave the phase at 2, and the next case has to enter
        // the hook from idle.
        state.gameOverPhase = 0;
        try {
            Run();
            // Without this line a run that threw nothing would pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), test.message);
        }
        // A failed restore stays at 2, the phase in which the page draw is outstanding; the other
        // two failures end at 0.
        EXPECT_EQ(state.gameOverPhase, test.phaseAfter);
    }
}

class TopScreenGameOverHookWithoutGlobals : public TopScreenGameOverHook {
protected:
    // Builds the image without the globals region, so the hook's read of the pause state fails.
    TopScreenGameOverHookWithoutGlobals() : TopScreenGameOverHook({.globals = false}) {}
};

TEST_F(TopScreenGameOverHookWithoutGlobals, AnUnreadablePauseSampleIsAPreparationFailure) {
    try {
        Run();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TopScreen GameOver prepare: cannot read TopScreen pause routing state");
    }
    // The text carries the preparation's prefix, yet the owners were never asked: the pause state
    // is sampled before they are called.
    EXPECT_TRUE(owners.calls.empty());
}

TEST_F(TopScreenGameOverHook, AStateLoadPutsTheSequenceBackToIdleAndKeepsTheCounters) {
    owners.routeMode = 24;
    // Stop inside the sequence: the viewport call returns into a routine that ends the run.
    driver.AddRoutine(0x0041EC50, [](GuestState& guest, NativeA32Memory&) { guest.r[14] = kSentinel; });
    // The run counts as returned because the page draw jumped to the sentinel, although the
    // sequence is only half done.
    ASSERT_TRUE(Run().returned);
    ASSERT_EQ(state.gameOverPhase, 2u);
    // These three are set by hand, so the checks below can tell what the reset clears from what it
    // keeps.
    state.rendererVisibilityRoute.fade_step = 24;
    state.candidateCalls = 5;
    state.samplerState = 0x1234;

    WexorA32Window::ResetNativeCandidateDispatchAfterStateLoad(state);
    EXPECT_EQ(state.gameOverPhase, 0u);
    // The saved LR and arguments belong to the abandoned sequence; together with a leftover phase
    // 2 they would send the next hook call back to a caller that no longer applies.
    EXPECT_EQ(state.gameOverSavedLr, 0u);
    EXPECT_EQ(state.gameOverSavedArgs, (std::array<std::uint32_t, 4>{}));
    EXPECT_EQ(state.rendererVisibilityRoute.fade_step, 0);
    // The call counter and the sampler state are not part of the interrupted sequence and survive
    // the load.
    EXPECT_EQ(state.candidateCalls, 5u);
    EXPECT_EQ(state.samplerState, 0x1234u);
}

}  // namespace
