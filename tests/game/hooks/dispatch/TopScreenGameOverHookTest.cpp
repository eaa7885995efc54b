// The Game Over hook at 0x00427A3C driven through its guest call sequence: the routines at 0x002FEABC
// (viewport) and 0x0041EC50 (pause page draw) and the game's own routine are simulated, the route mode
// comes from a stand-in of the preparation.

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

constexpr std::uint32_t kHook = 0x00427A3C;
constexpr std::uint32_t kSentinel = GuestRoutineDriver::kSentinelReturn;
constexpr std::uint32_t kController = 0x08001000;

class TopScreenGameOverHook : public ::testing::Test {
protected:
    explicit TopScreenGameOverHook(GuestImageBuilder::Regions regions = {}) : image(regions), driver(image.Memory()) {
        state.memory = &image.Memory();
        state.owners = &owners;
        state.topScreen = true;
        state.dispatchSites = {0x1DADCC, 0x427A3C, 0x478EB8};
        owners.driver = &driver;
        driver.AddRoutine(0x002FEABC);
        // The pause page draw leaves other values in the argument registers.
        driver.AddRoutine(0x0041EC50, [](GuestState& guest, NativeA32Memory&) {
            for (int i = 0; i < 4; ++i) {
                guest.r[i] = 0x1111u * (i + 1);
            }
        });
        // The game's own Game Over routine: marks a global and returns a value.
        driver.AddCompiledRoutine(kHook, [](GuestState& guest, NativeA32Memory& memory) {
            ASSERT_TRUE(memory.Write32(0x005A0000, 0x600D));
            guest.r[0] = 0x77;
        });
        guest.r[0] = kController;
        guest.r[1] = 1;
        guest.r[2] = 2;
        guest.r[3] = 3;
    }

    GuestRoutineDriver::Outcome Run() { return driver.Run(ExecuteProductTopScreenHook, &state, kHook, guest); }

    std::uint32_t Marker() { return image.Read32(0x005A0000); }

    GuestImageBuilder image;
    GuestRoutineDriver driver;
    RecordingDispatchOwners owners;
    NativeCandidateDispatchState state;
    GuestState guest{};
};

TEST_F(TopScreenGameOverHook, BelowRouteModeTwentyFourTheGameRoutineRunsAsUnhooked) {
    for (const std::int32_t mode : {0, 1, 23, 25}) {
        SCOPED_TRACE(mode);
        owners.routeMode = mode;
        owners.calls.clear();
        owners.compiledCalls.clear();
        driver.ClearVisits();
        guest.r[0] = kController;
        ASSERT_TRUE(image.Memory().Write32(0x005A0000, 0));

        const GuestRoutineDriver::Outcome outcome = Run();
        EXPECT_TRUE(outcome.returned);
        EXPECT_EQ(outcome.callbackCalls, 1u);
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
    EXPECT_EQ(driver.Visits(), (std::vector<Visit>{
                                   {0x002FEABC, {0, 40, 480, 320}, kHook, false},
                                   {0x0041EC50, {0, 40, 480, 320}, kHook, false},
                                   {kHook, {kController, 1, 2, 3}, kHook, true},
                                   {0x002FEABC, {0, 0, 480, 400}, kHook, false},
                               }));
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
    EXPECT_EQ(state.gameOverPhase, 0u);

    // A second Game Over frame runs the same sequence again.
    driver.ClearVisits();
    ASSERT_TRUE(Run().returned);
    EXPECT_EQ(driver.Visits().size(), 4u);
}

TEST_F(TopScreenGameOverHook, EachHelperFailureEndsTheRunWithItsOwnText) {
    struct Case {
        const char* name;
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
        state.gameOverPhase = 0;
        try {
            Run();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), test.message);
        }
        EXPECT_EQ(state.gameOverPhase, test.phaseAfter);
    }
}

class TopScreenGameOverHookWithoutGlobals : public TopScreenGameOverHook {
protected:
    TopScreenGameOverHookWithoutGlobals() : TopScreenGameOverHook({.globals = false}) {}
};

TEST_F(TopScreenGameOverHookWithoutGlobals, AnUnreadablePauseSampleIsAPreparationFailure) {
    try {
        Run();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TopScreen GameOver prepare: cannot read TopScreen pause routing state");
    }
    EXPECT_TRUE(owners.calls.empty());
}

TEST_F(TopScreenGameOverHook, AStateLoadPutsTheSequenceBackToIdleAndKeepsTheCounters) {
    owners.routeMode = 24;
    // Stop inside the sequence: the viewport call returns into a routine that ends the run.
    driver.AddRoutine(0x0041EC50, [](GuestState& guest, NativeA32Memory&) { guest.r[14] = kSentinel; });
    ASSERT_TRUE(Run().returned);
    ASSERT_EQ(state.gameOverPhase, 2u);
    state.rendererVisibilityRoute.fade_step = 24;
    state.candidateCalls = 5;
    state.samplerState = 0x1234;

    WexorA32Window::ResetNativeCandidateDispatchAfterStateLoad(state);
    EXPECT_EQ(state.gameOverPhase, 0u);
    EXPECT_EQ(state.gameOverSavedLr, 0u);
    EXPECT_EQ(state.gameOverSavedArgs, (std::array<std::uint32_t, 4>{}));
    EXPECT_EQ(state.rendererVisibilityRoute.fade_step, 0);
    EXPECT_EQ(state.candidateCalls, 5u);
    EXPECT_EQ(state.samplerState, 0x1234u);
}

}  // namespace
