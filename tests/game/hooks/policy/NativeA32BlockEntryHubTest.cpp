// The block-entry policy outside title-module code: the frame-rate sites with their registers and the
// exceptions that end the guest run, the exit gates and site conditions, and the steps that run when no
// exit is taken.

#include "game/hooks/policy/NativeA32BlockEntryHub.h"

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/timing/NativeFrameRatePolicy.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/policy/NativeBlockEntryGates.h"
#include "game/topscreen/TopScreenExtendedInputFrame.h"
#include "game/topscreen/dispatch/TopScreenItemDispatch.h"
#include "game/topscreen/gameplay/TopScreenGameplayRuntime.h"
#include "game/topscreen/pause/TopScreenPauseRuntimes.h"
#include "game/topscreen/rain/TopScreenRainAdapter.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"
#include "tests/app/support/FakeMemoryBus.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "game/timing/NativeA32SceneViewProbe.h"

namespace {

using WexorA32Window::ApplyNativeWidescreenProjectionPolicy;
using WexorNativeGame::GameplayTimingMode;
using WexorNativeGame::NativeFrameRatePolicy;

constexpr std::uint32_t kTimingStatePointer = 0x51B2F4;
constexpr std::uint32_t kTimingState = 0x00600000;
constexpr std::uint32_t kGameState = 0x00400000;

TEST(NativeA32BlockEntryHub, TheGameStateSiteAdvancesThePolicysClockOnlyWhenAPolicyIsAttached) {
    NativeFrameRatePolicy policy(
        WexorNativeGame::ResolveNativeFrameRateContract(GameplayTimingMode::Native30Interpolated, 0));
    wexor::test::FakeMemoryBus bus;
    bus.Poke32(kTimingStatePointer, kTimingState);
    bus.Poke16(kTimingState + 0x110, 2);
    WexorA32Window::NativeWidescreenProjectionState state;
    wexor::recomp::a32::GuestState guest{};
    guest.r[0] = kGameState;

    ApplyNativeWidescreenProjectionPolicy(WexorNativeGame::kNativeGameStateUpdatePc, guest, bus, &state);
    EXPECT_EQ(policy.GameplayClock().Context().simulation_tick, 0u);  // no policy attached yet

    state.frameRatePolicy = &policy;
    ApplyNativeWidescreenProjectionPolicy(WexorNativeGame::kNativeGameStateUpdatePc + 4, guest, bus, &state);
    EXPECT_EQ(policy.GameplayClock().Context().simulation_tick, 0u);  // not a site
    ApplyNativeWidescreenProjectionPolicy(WexorNativeGame::kNativeGameStateUpdatePc, guest, bus, &state);
    EXPECT_EQ(policy.GameplayClock().Context().simulation_tick, 1u);
}

TEST(NativeA32BlockEntryHub, ARefusalAtAFrameRateSiteEndsTheRunWithThatSitesPolicyAndReason) {
    const struct {
        std::uint32_t pc;
        const char* prefix;
    } sites[] = {
        {WexorNativeGame::kNativeGameStateUpdatePc, "native frame-rate policy failed: "},
        {WexorNativeGame::kNativeFramePacingIntervalPc, "native frame-pacing policy failed: "},
        {WexorNativeGame::kNativeFramePacingDeadlinePc, "native frame-pacing deadline policy failed: "},
    };
    for (const auto& site : sites) {
        SCOPED_TRACE(site.prefix);
        NativeFrameRatePolicy policy(
            WexorNativeGame::ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0));
        wexor::test::FakeMemoryBus bus;
        bus.RefuseRead(1);  // the policy's first read fails
        WexorA32Window::NativeWidescreenProjectionState state;
        state.frameRatePolicy = &policy;
        wexor::recomp::a32::GuestState guest{};
        guest.r[0] = 0;  // a null game state
        guest.r[4] = 0x00700000;
        try {
            ApplyNativeWidescreenProjectionPolicy(site.pc, guest, bus, &state);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            EXPECT_EQ(text.rfind(site.prefix, 0), 0u) << text;
            EXPECT_EQ(text.substr(std::string(site.prefix).size()), policy.LastError());
            EXPECT_FALSE(policy.LastError().empty());
        }
    }
}

// The exit gates and the exit's own site conditions, row by row. A gate whose single-screen runtime is not
// part of this build answers false, as it does without a pointer; each such row names the runtime.
namespace gates {

using WexorA32Window::EvaluateNativeBlockEntryGates;
using WexorA32Window::NativeBlockEntryGates;
using WexorA32Window::NativeObservableExitSiteHolds;
using WexorA32Window::NativeWidescreenProjectionState;

struct GateRow {
    const char* name;
    std::uint32_t pc;
    bool singleScreen = false;
    std::uint8_t zoom = 100;
    int devCamera = -1;  // -1 none, 0 disabled, 1 enabled
    bool objectBank = false;
    NativeBlockEntryGates expected;
    int rain = -1;          // -1 no rain adapter, 0 rain off at density 100, 1 rain on
    int itemDispatch = -1;  // -1 no item-dispatch runtime, 0 an idle one, 1 one with a selection pending
    int gameplay = -1;      // -1 no gameplay runtime, 0 every option off, 1 quick put away on
};

NativeBlockEntryGates Gates(bool site, bool itemDispatch, bool gameplay, bool objectBank, bool rain) {
    NativeBlockEntryGates gates;
    gates.site = site;
    gates.itemDispatch = itemDispatch;
    gates.active = true;
    gates.gameplay = gameplay;
    gates.objectBank = objectBank;
    gates.rain = rain;
    return gates;
}

TEST(NativeBlockEntryGates, EachPcAnswersItsOwnGateAndEveryOtherGateIsTrue) {
    const NativeBlockEntryGates open = Gates(true, true, true, true, true);
    const GateRow rows[] = {
        {"an ordinary PC", 0x00100000, false, 100, -1, false, open},
        {"camera zoom at 100 percent", 0x23A930, false, 100, -1, false, Gates(false, true, true, true, true)},
        {"camera zoom at 110 percent", 0x23A930, false, 110, -1, false, open},
        {"camera update in single-screen mode", 0x2D84C4, true, 100, -1, false, open},
        {"camera update with the free camera enabled", 0x2D84C4, false, 100, 1, false, open},
        {"camera update with the free camera disabled", 0x2D84C4, false, 100, 0, false,
         Gates(false, true, true, true, true)},
        {"camera update with no free camera", 0x2D84C4, false, 100, -1, false, Gates(false, true, true, true, true)},
        // An item-dispatch entry asks the runtime, over the frame's extended input.
        {"an item-dispatch entry without the runtime", 0x2C3950, true, 100, -1, false,
         Gates(true, false, true, true, true)},
        {"an item query with no extended input", 0x2C3950, true, 100, -1, false, Gates(true, false, true, true, true),
         -1, 0},
        {"the selection return site without a selection", 0x433B6C, true, 100, -1, false,
         Gates(true, false, true, true, true), -1, 0},
        {"the selection return site with a selection pending", 0x433B6C, true, 100, -1, false, open, -1, 1},
        // The gameplay runtime's hooks ask the runtime (there is one in the single-screen profile only).
        {"a gameplay runtime hook without the runtime", 0x12966C, true, 100, -1, false,
         Gates(true, true, false, true, true)},
        {"the quick put away with its option on", 0x3C49CC, true, 100, -1, false, open, -1, -1, 1},
        {"the quick put away with every option off", 0x3C49CC, true, 100, -1, false,
         Gates(true, true, false, true, true), -1, -1, 0},
        {"the dash skip while no dash is active", 0x12966C, true, 100, -1, false, Gates(true, true, false, true, true),
         -1, -1, 1},
        {"an object-bank hook without the extension", 0x164BC8, false, 100, -1, false,
         Gates(true, true, true, false, true)},
        {"an object-bank hook the extension declines", 0x164BC8, false, 100, -1, true,
         Gates(true, true, true, false, true)},
        // The extension always takes the game's object bank teardown.
        {"the object-bank teardown", 0x44E778, false, 100, -1, true, open},
        // The rain hooks ask the adapter, in every profile.
        {"a rain hook without the adapter", 0x2E2CD0, false, 100, -1, false, Gates(true, true, true, true, false)},
        {"the weather call with the rain on", 0x2E2CC0, false, 100, -1, false, open, 1},
        {"the weather call with the rain off", 0x2E2CC0, false, 100, -1, false, Gates(true, true, true, true, false),
         0},
        {"the weather return with no call in flight", 0x2E2CD0, false, 100, -1, false,
         Gates(true, true, true, true, false), 1},
    };
    WexorTestSupport::GuestImageBuilder image;
    WexorNativeGame::ObjectBankExtension objectBank(image.Memory());
    WexorNativeGame::TopScreenRainAdapter rain(image.Memory());
    WexorNativeGame::TopScreenGameplayRuntime gameplay(image.Memory(), {});
    for (const GateRow& row : rows) {
        SCOPED_TRACE(row.name);
        NativeWidescreenProjectionState state;
        gameplay.config.quick_put_away = row.gameplay == 1;
        gameplay.config.landing_roll_fix = false;
        gameplay.config.roll_dash = false;
        gameplay.config.aiming_reticle = false;
        state.gameplayRuntime = row.gameplay >= 0 ? &gameplay : nullptr;
        rain.config = {static_cast<std::uint8_t>(row.rain == 1 ? 1 : 0), 100};
        state.rainAdapter = row.rain >= 0 ? &rain : nullptr;
        state.singleScreen = row.singleScreen;
        state.topScreenConfig.camera_zoom_percent = row.zoom;
        WexorNativeGame::DevFreeCamera camera;
        camera.enabled = row.devCamera == 1;
        state.devFreeCamera = row.devCamera >= 0 ? &camera : nullptr;
        state.objectBank = row.objectBank ? &objectBank : nullptr;
        WexorNativeGame::TopScreenExtendedInputFrame frame;
        WexorNativeGame::TopScreenItemDispatchRuntime itemDispatch;
        itemDispatch.pendingSelection = row.itemDispatch == 1 ? 5 : 0;
        if (row.itemDispatch >= 0) {
            state.memory = &image.Memory();
            state.topScreenInputFrame = &frame;
            state.itemDispatchRuntime = &itemDispatch;
        }
        wexor::recomp::a32::GuestState guest{};
        for (const bool active : {true, false}) {
            const NativeBlockEntryGates gates = EvaluateNativeBlockEntryGates(row.pc, guest, state, active);
            EXPECT_EQ(gates.site, row.expected.site);
            EXPECT_EQ(gates.itemDispatch, row.expected.itemDispatch);
            EXPECT_EQ(gates.active, active);
            EXPECT_EQ(gates.gameplay, row.expected.gameplay);
            EXPECT_EQ(gates.objectBank, row.expected.objectBank);
            EXPECT_EQ(gates.rain, row.expected.rain);
        }
    }
}

TEST(NativeBlockEntryGates, AnExitNeedsAnObservedSiteAndTheSitesOwnCondition) {
    WexorTestSupport::GuestImageBuilder image;
    WexorNativeGame::TopScreenVelloruTextRuntime songText(image.Memory(), nullptr);
    const std::vector<std::uint32_t> observed = {0x1DADCC, 0x23A930, 0x419830, 0x41E988, 0x42B9F4};
    constexpr int kNoLatch = -1;
    struct Row {
        const char* name;
        std::uint32_t pc;
        bool withObservedSites;
        bool withSongText;
        bool holds;
        // The Quest page's draw gate: the touch runtime scene latch (or none), the first pause page
        // owner and the runtime scene gate byte.
        int latch = kNoLatch;
        std::uint32_t pageOwner = 0;
        std::uint8_t sceneGate = 0;
    };
    const Row rows[] = {
        {"an observed site", 0x23A930, true, false, true},
        {"the same site with no observed sites", 0x23A930, false, false, false},
        {"a PC that is not observed", 0x2E278C, true, false, false},
        {"the input boundary without the song text runtime", 0x41E988, true, false, false},
        // The song text never needs its routine run until the song page work arrives.
        {"the input boundary with a song text runtime at rest", 0x41E988, true, true, false},
        // Without the item description runtime the pause draw return never exits.
        {"the pause draw return", 0x419830, true, true, false},
        // Until the source-port hooks point the policy at the latch, the Quest page never exits.
        {"the quest status page without the scene latch", 0x42B9F4, true, true, false, kNoLatch, 7, 1},
        {"the quest status page with nothing suppressing its draw", 0x42B9F4, true, true, false, 1, 0, 0},
        {"the quest status page under an open pause page", 0x42B9F4, true, true, true, 0, 7, 0},
        {"the quest status page with the latch and the scene gate set", 0x42B9F4, true, true, true, 1, 0, 1},
        {"the quest status page with the scene gate but no latch", 0x42B9F4, true, true, false, 0, 0, 1},
        {"the quest status page while not observed", 0x42B9F4, false, true, false, 1, 7, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        image.Write32(0x00504484, row.pageOwner);
        image.Write8(0x005C3F71, row.sceneGate);
        const std::uint8_t latch = row.latch == kNoLatch ? 0 : static_cast<std::uint8_t>(row.latch);
        NativeWidescreenProjectionState state;
        state.memory = &image.Memory();
        state.touchRuntimeSceneLatch = row.latch == kNoLatch ? nullptr : &latch;
        if (row.withObservedSites) {
            state.blockEntryNativeSites = observed;
        }
        state.velloruTextRuntime = row.withSongText ? &songText : nullptr;
        EXPECT_EQ(NativeObservableExitSiteHolds(row.pc, state), row.holds);
    }
}

// The input boundary exits for a pending or running pause transaction, the pause draw return for an item
// description under way or due and shown; both only while observed.
TEST(NativeBlockEntryGates, ThePauseRuntimesHandTheirSitesOverOnlyWithWorkToDo) {
    WexorTestSupport::GuestImageBuilder image;
    WexorNativeGame::TopScreenPauseTransactionRuntime pause(image.Memory());
    WexorNativeGame::TopScreenItemDescriptionRuntime description(image.Memory());
    const std::vector<std::uint32_t> observed = {0x419830, 0x41E988};
    NativeWidescreenProjectionState state;
    state.memory = &image.Memory();
    state.blockEntryNativeSites = observed;
    state.pauseTransactionRuntime = &pause;
    state.itemDescriptionRuntime = &description;

    EXPECT_FALSE(NativeObservableExitSiteHolds(0x41E988, state)) << "no request";
    pause.RequestStartClose();
    EXPECT_TRUE(NativeObservableExitSiteHolds(0x41E988, state));
    state.blockEntryNativeSites = {};
    EXPECT_FALSE(NativeObservableExitSiteHolds(0x41E988, state)) << "not observed";
    state.blockEntryNativeSites = observed;
    pause.Reset();
    EXPECT_FALSE(NativeObservableExitSiteHolds(0x41E988, state));

    struct Row {
        bool due;
        bool shown;
        bool holds;
    };
    for (const Row row :
         {Row{false, false, false}, Row{true, false, false}, Row{false, true, false}, Row{true, true, true}}) {
        description.due = row.due;
        description.shown = row.shown;
        EXPECT_EQ(NativeObservableExitSiteHolds(0x419830, state), row.holds) << row.due << row.shown;
    }
    state.itemDescriptionRuntime = nullptr;
    EXPECT_FALSE(NativeObservableExitSiteHolds(0x419830, state));
}

// A failed read of the Quest page's suppression means no exit, as a failed guest read does at every gate.
TEST(NativeBlockEntryGates, AnUnreadableQuestDrawGateTakesNoExit) {
    WexorTestSupport::GuestImageBuilder image({}, {0x005C3000});
    const std::uint8_t latch = 1;
    NativeWidescreenProjectionState state;
    state.memory = &image.Memory();
    state.touchRuntimeSceneLatch = &latch;
    const std::vector<std::uint32_t> sites = {0x42B9F4};
    state.blockEntryNativeSites = sites;
    EXPECT_FALSE(NativeObservableExitSiteHolds(0x42B9F4, state));
}

// Outside title-module code nothing exits, even at an observed site whose gates are all open, and every
// step after the exit decision runs: the composition tracker, the block trace, the frame-rate policy,
// the block profile and the frustum.
TEST(NativeA32BlockEntryHub, OutsideTheTitleModuleAnObservedSiteRunsEveryLaterStep) {
    constexpr std::uint32_t kMeshPacket = 0x466E2C;  // a composition hook PC
    WexorTestSupport::GuestImageBuilder image;
    WexorNativeGame::WexorNativePicaCompositionTracker tracker;
    WexorA32Window::NativeCandidateDispatchState dispatch;
    const std::vector<std::uint32_t> observed = {0x2FDE9C, kMeshPacket};
    NativeWidescreenProjectionState state;
    state.memory = &image.Memory();
    state.compositionTracker = &tracker;
    state.candidateDispatch = &dispatch;
    state.blockEntryNativeSites = observed;
    state.blockTraceEnabled = true;
    state.blockProfileEnabled = true;
    state.sceneProjection.horizontalExpansion = 1.2f;
    wexor::recomp::a32::GuestState guest{};
    guest.r[0] = image.Allocate(64);

    ASSERT_FALSE(WexorNativeGame::WexorWholeAotPluginExecutionActive());
    ApplyNativeWidescreenProjectionPolicy(kMeshPacket, guest, image.Memory(), &state);
    EXPECT_EQ(tracker.Stats().mesh_packet_entries, 1u);
    guest.vfp[0] = std::bit_cast<std::uint32_t>(-1.0f);
    guest.vfp[1] = std::bit_cast<std::uint32_t>(1.0f);
    ApplyNativeWidescreenProjectionPolicy(0x2FDE9C, guest, image.Memory(), &state);

    EXPECT_FALSE(dispatch.observedEntryPending);
    ASSERT_EQ(state.blockTrace.size(), 2u);
    EXPECT_EQ(state.blockTrace[0].pc, kMeshPacket);
    EXPECT_EQ(state.blockProfileEntries, 2u);
    EXPECT_EQ(state.sceneProjection.frustumCalls, 1u);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(guest.vfp[1]), 1.2f);
}

// The weather call's return (a rain hook, with no rain adapter here) reaches the tracker in the early
// step, where it closes the atmosphere scope its call opened.
TEST(NativeA32BlockEntryHub, TheWeatherReturnReachesTheTrackerInTheEarlyStep) {
    WexorTestSupport::GuestImageBuilder image;
    WexorNativeGame::WexorNativePicaCompositionTracker tracker;
    NativeWidescreenProjectionState state;
    state.compositionTracker = &tracker;
    wexor::recomp::a32::GuestState guest{};
    guest.r[14] = 0x2E2CD0;
    ApplyNativeWidescreenProjectionPolicy(0x463544, guest, image.Memory(), &state);  // the weather update
    ASSERT_EQ(tracker.Stats().atmosphere_scope_entries, 1u);
    ApplyNativeWidescreenProjectionPolicy(0x2E2CD0, guest, image.Memory(), &state);
    EXPECT_EQ(tracker.Stats().atmosphere_scope_exits, 1u);
}

TEST(NativeA32BlockEntryHub, ThePlayerUpdateEntryReachesBothProbes) {
    WexorNativeGame::NativeA32PlayerTimingProbe player;
    WexorNativeGame::NativeA32SceneViewProbe sceneView;
    NativeWidescreenProjectionState state;
    state.playerTimingProbe = &player;
    state.sceneViewProbe = &sceneView;
    state.extendedDiagnostics = true;
    wexor::test::FakeMemoryBus bus;
    wexor::recomp::a32::GuestState guest{};
    guest.r[0] = 0x08001000;
    guest.r[1] = 0x08002000;

    ApplyNativeWidescreenProjectionPolicy(WexorA32Window::kNativePlayerUpdatePc, guest, bus, &state);
    guest.r[1] = 0;  // not a play state: the probe keeps the last one
    ApplyNativeWidescreenProjectionPolicy(WexorA32Window::kNativePlayerUpdatePc, guest, bus, &state);
    ApplyNativeWidescreenProjectionPolicy(WexorA32Window::kNativePlayerUpdatePc + 4, guest, bus, &state);

    EXPECT_EQ(player.Stats().update_entries_observed, 2u);
    EXPECT_EQ(player.Stats().player_address, 0x08001000u);
    EXPECT_EQ(player.Stats().play_state_address, 0u);
    EXPECT_EQ(sceneView.Stats().play_state_address, 0x08002000u);
    // Memory holds nothing: the first entry's time-state pointer reads 0, and the second entry brings no
    // PlayState. Neither capture yields a snapshot, so no record is written.
    EXPECT_EQ(player.Stats().snapshots_captured, 0u);
    EXPECT_EQ(player.Stats().read_failures, 1u);
    EXPECT_EQ(player.LastError(), "Player_Update has not supplied a player context");
    EXPECT_TRUE(state.playerTimingTrace.empty());
}

}  // namespace gates

TEST(NativeA32BlockEntryHub, OnlyTheMagicCompositeEntryMarksTheLowerCompositionAndNothingClearsIt) {
    WexorTestSupport::GuestImageBuilder image;
    WexorNativeGame::WexorNativeUiLifecycleBridge bridge(image.Memory());
    WexorA32Window::NativeWidescreenProjectionState state;
    std::uint8_t marker = 0;
    state.uiBridge = &bridge;
    state.lowerCompositionMarker = &marker;
    wexor::recomp::a32::GuestState guest{};
    bridge.BeginHostFrame(1);

    for (const std::uint32_t pc : {0x45ACCCu, 0x2D7974u, 0x4596D4u}) {
        ApplyNativeWidescreenProjectionPolicy(pc, guest, image.Memory(), &state);
    }
    EXPECT_EQ(marker, 0);
    EXPECT_EQ(bridge.Stats().matched_entries, 2u) << "the bridge saw the policy's entries";
    ApplyNativeWidescreenProjectionPolicy(0x4596D0, guest, image.Memory(), &state);
    EXPECT_EQ(marker, 2);
    ApplyNativeWidescreenProjectionPolicy(0x45ACCC, guest, image.Memory(), &state);
    EXPECT_EQ(marker, 2);
    marker = 0;  // the lower screen's composition took the mark
    ApplyNativeWidescreenProjectionPolicy(0x2D7974, guest, image.Memory(), &state);
    EXPECT_EQ(marker, 0);
}

}  // namespace

namespace {

// The policy works on what the dispatch record holds for it: the same objects, not copies.
TEST(NativeA32BlockEntryHub, AttachingPointsThePolicyAtTheDispatchRecordsSingleScreenState) {
    WexorA32Window::NativeCandidateDispatchState dispatch;
    dispatch.topScreen = true;
    WexorA32Window::NativeWidescreenProjectionState policy;
    WexorA32Window::AttachNativeBlockEntryRuntimes(policy, dispatch);
    EXPECT_TRUE(policy.singleScreen);
    EXPECT_EQ(policy.devFreeCamera, dispatch.freeCamera.get());
    EXPECT_EQ(policy.topScreenInputLatch, &dispatch.topScreenInputLatch);
    EXPECT_EQ(policy.topScreenInputFrame, &dispatch.topScreenInputFrame);
    EXPECT_EQ(policy.itemDispatchRuntime, &dispatch.itemDispatchRuntime);
    EXPECT_EQ(policy.touchRuntimeSceneLatch, &dispatch.touchRuntimeSceneLatch);
    EXPECT_EQ(policy.pauseRouteState, &dispatch.pauseRouteState);
}

}  // namespace
