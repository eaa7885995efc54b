// The block-entry policy inside real compiled code: the scripted title module runs the blocks and calls
// the policy at their entries, the guest process runs the loop and offers a handed-over PC to the native
// block dispatch. The module loads once per process, so these cases run in their own CTest entry
// (game_scripted_policy) with WEXOR_TITLE_MODULE naming the scripted module.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/timing/NativeWidescreenProjectionState.h"
#include "game/hooks/dispatch/NativeBlockDispatch.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/policy/NativeA32BlockEntryHub.h"
#include "game/topscreen/pause/TopScreenPauseTransactionRuntime.h"
#include "game/topscreen/song/TopScreenVelloruGeometry.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "runtime/guest/process/NativeA32HostServices.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/ScriptedModuleHandle.h"
#include "tests/game/support/ScriptedModuleScript.h"
#include "tests/support/Isolated.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;
using WexorA32Window::NativeCandidateDispatchState;
using WexorA32Window::NativeWidescreenProjectionState;
using WexorNativeGame::NativeA32Memory;
using WexorTestSupport::GuestImageBuilder;
using WexorTestSupport::ScriptedAction;
using WexorTestSupport::ScriptedBlock;

constexpr char kEntry[] = "game_scripted_policy";
constexpr std::uint32_t kEntryPc = 0x00200000;

using NoServices = WexorTestSupport::NoHostServices;

WexorTestSupport::ScriptedModuleSetBlocks LoadedSetBlocks() {
    return WexorTestSupport::ScriptedModuleHandle::Loaded().setBlocks;
}

// Counts the policy's runs, then runs it.
struct CountingPolicy {
    NativeWidescreenProjectionState* state = nullptr;
    std::vector<std::uint32_t> pcs;

    static void Observe(std::uint32_t pc, GuestState& guest, MemoryBus& bus, void* user) {
        CountingPolicy& policy = *static_cast<CountingPolicy*>(user);
        policy.pcs.push_back(pc);
        WexorA32Window::ApplyNativeWidescreenProjectionPolicy(pc, guest, bus, policy.state);
    }
};

// Records what the native block dispatch is offered, then hands it the PC.
struct RecordingDispatch {
    NativeCandidateDispatchState* state = nullptr;
    std::uint32_t watchedPc = 0;
    std::vector<std::uint32_t> r0AtWatched;
    std::vector<bool> markerAtWatched;

    static bool Execute(std::uint32_t pc, GuestState& guest, MemoryBus& bus, ExecutionResult* result,
                        std::uint32_t budget, std::uint32_t* executed, void* user) {
        RecordingDispatch& dispatch = *static_cast<RecordingDispatch*>(user);
        if (pc == dispatch.watchedPc) {
            dispatch.r0AtWatched.push_back(guest.r[0]);
            dispatch.markerAtWatched.push_back(dispatch.state->observedEntryPending &&
                                               dispatch.state->observedEntryPc == pc);
        }
        return WexorA32Window::ExecuteProductTopScreenHook(pc, guest, bus, result, budget, executed, dispatch.state);
    }
};

// One guest process with the policy and the native block dispatch installed as the session installs
// them; `site` is the observed site, run as a single-screen dispatch site the source port declines.
class ScriptedModulePolicy : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED(kEntry);
        ASSERT_NE(LoadedSetBlocks(), nullptr) << "the scripted module's exports were not found";
    }

    // `routines`: further blocks, the game routines a native hook may call from the site.
    std::uint32_t Run(std::uint32_t site, const std::vector<ScriptedBlock>& routines = {}) {
        std::vector<ScriptedBlock> blocks = {{kEntryPc, ScriptedAction::SetR0, 5, site},
                                             {site, ScriptedAction::AddR0, 10, 0}};
        blocks.insert(blocks.end(), routines.begin(), routines.end());
        EXPECT_TRUE(LoadedSetBlocks()(blocks.data(), static_cast<std::uint32_t>(blocks.size())));
        filter = {site};
        observed = {site};
        dispatch.memory = &process.Memory();
        dispatch.topScreen = true;
        dispatch.dispatchSites = {site};
        dispatch.blockEntryCallback = CountingPolicy::Observe;
        dispatch.blockEntryUser = &counting;
        dispatch.nativeHookFilter = filter;
        policy.candidateDispatch = &dispatch;
        policy.blockEntryNativeSites = observed;
        policy.compositionTracker = &tracker;
        policy.blockTraceEnabled = true;
        counting.state = &policy;
        recording.state = &dispatch;
        recording.watchedPc = site;
        process.SetBlockEntryCallback(CountingPolicy::Observe, &counting, {site});
        process.SetNativeBlockCallback(RecordingDispatch::Execute, &recording);

        // On the image's stack, where a native hook may push a guest call's frame.
        GuestState state{};
        state.r[13] = GuestImageBuilder::kStackTop - 0x1000;
        std::string error;
        EXPECT_TRUE(process.InvokeFunctionWithState(kEntryPc, state, 0xFFFF0000, &error, 1000000, 1024)) << error;
        return state.r[0];
    }

    NoServices services;
    WexorNativeGame::NativeA32Process process{WexorNativeGame::WexorNativeA32Registry(), services};
    GuestImageBuilder image{process.Memory()};
    WexorNativeGame::WexorNativePicaCompositionTracker tracker;
    NativeCandidateDispatchState dispatch;
    NativeWidescreenProjectionState policy;
    CountingPolicy counting;
    RecordingDispatch recording;
    std::vector<std::uint32_t> filter;
    std::vector<std::uint32_t> observed;
};

TEST_F(ScriptedModulePolicy, AnExitAtAnObservedSiteHandsTheEntryOverOnceWithItsRegisters) {
    constexpr std::uint32_t kZoomSite = 0x23A930;
    policy.topScreenConfig.camera_zoom_percent = 110;  // the zoom site's gate is open

    EXPECT_EQ(Run(kZoomSite), 15u);
    EXPECT_EQ(counting.pcs, (std::vector<std::uint32_t>{kZoomSite}));  // never run again for the entry
    // The dispatch was offered the PC once, with the registers of the block entry and the marker written.
    EXPECT_EQ(recording.r0AtWatched, (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(recording.markerAtWatched, (std::vector<bool>{true}));
    EXPECT_FALSE(dispatch.observedEntryPending);  // consumed
    // The steps after the exit did not run for the entry.
    EXPECT_EQ(policy.blockTraceObserved, 0u);
}

TEST_F(ScriptedModulePolicy, AClosedGateRunsTheBlockInPlaceWithEveryLaterStep) {
    constexpr std::uint32_t kZoomSite = 0x23A930;  // zoom at 100 percent: its gate is closed

    EXPECT_EQ(Run(kZoomSite), 15u);
    EXPECT_EQ(counting.pcs, (std::vector<std::uint32_t>{kZoomSite}));
    EXPECT_TRUE(recording.r0AtWatched.empty());  // the module ran the block itself
    EXPECT_EQ(policy.blockTraceObserved, 1u);
}

// 0x30055C reaches the composition tracker before the exit decision, so it sees the return of the UI call
// it tracks although the entry exits; an ordinary tracker PC that exits is never shown to it.
TEST_F(ScriptedModulePolicy, TheEarlyCompositionPcReachesTheTrackerBeforeTheExitAndOthersOnlyAfterIt) {
    GuestState call{};
    call.r[14] = 0x30055C;
    tracker.ObserveBlockEntry(0x41EC50, call, process.Memory());  // a UI call returning to 0x30055C
    ASSERT_EQ(tracker.Stats().ui_scope_entries, 1u);

    EXPECT_EQ(Run(0x30055C), 15u);
    EXPECT_EQ(recording.markerAtWatched, (std::vector<bool>{true}));
    EXPECT_EQ(tracker.Stats().ui_scope_exits, 1u);
}

TEST_F(ScriptedModulePolicy, AnOrdinaryCompositionPcThatExitsIsNotShownToTheTracker) {
    constexpr std::uint32_t kMeshPacket = 0x466E2C;
    EXPECT_EQ(Run(kMeshPacket), 15u);
    EXPECT_EQ(recording.markerAtWatched, (std::vector<bool>{true}));
    EXPECT_EQ(tracker.Stats().mesh_packet_entries, 0u);
}

// The input update boundary hands its entry over only while a pause transaction or the song text needs
// the block; otherwise the module runs it in place.
TEST_F(ScriptedModulePolicy, TheInputUpdateBoundaryExitsOnlyWhileAPauseTransactionNeedsIt) {
    constexpr std::uint32_t kInputBoundary = 0x41E988;
    EXPECT_EQ(Run(kInputBoundary), 15u);
    EXPECT_TRUE(recording.r0AtWatched.empty());

    WexorNativeGame::TopScreenPauseTransactionRuntime transaction(process.Memory());
    transaction.RequestStartClose();
    policy.pauseTransactionRuntime = &transaction;
    dispatch.pauseTransaction = &transaction;
    counting.pcs.clear();
    EXPECT_EQ(Run(kInputBoundary), 15u) << "the transaction's gates are closed: the block runs after all";
    EXPECT_EQ(recording.r0AtWatched, (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(counting.pcs, (std::vector<std::uint32_t>{kInputBoundary}));
}

// The song text takes the input update boundary while it needs its text routine run: the entry exits, the
// song text sends the guest into the text object's allocation (76 bytes), and the boundary, entered again
// on the return, exits again for the next step. An allocation answering 0 ends the run with its text.
TEST_F(ScriptedModulePolicy, TheInputUpdateBoundaryExitsForTheSongTextsCaptureStepByStep) {
    constexpr std::uint32_t kInputBoundary = 0x41E988;
    constexpr std::uint32_t kAllocate = 0x313CE0;
    const std::uint32_t messages = image.Allocate(0x1000);
    image.WriteCodeWord(0x4D5480, 0x00100000);  // song 0's message base
    image.WriteCodeWord(0x3448C8, messages);    // the message system, language at + 3900
    WexorNativeGame::TopScreenVelloruTextRuntime song(process.Memory(), nullptr);
    policy.velloruTextRuntime = &song;
    dispatch.velloruTextRuntime = &song;
    EXPECT_EQ(Run(kInputBoundary), 15u) << "nothing to capture: the block runs in place";
    EXPECT_TRUE(recording.r0AtWatched.empty());

    WexorNativeGame::TopScreenVelloruGeometry geometry;
    geometry.valid = geometry.browsing = geometry.known = true;
    ASSERT_TRUE(song.Prepare(geometry, nullptr));
    ASSERT_TRUE(song.NeedsExecution());
    std::string thrown;
    try {
        Run(kInputBoundary, {{kAllocate, ScriptedAction::SetR0, 0, 0}});
    } catch (const std::runtime_error& error) {
        thrown = error.what();
    }
    EXPECT_EQ(thrown, "native song text allocation failed");
    EXPECT_EQ(recording.r0AtWatched, (std::vector<std::uint32_t>{5, 0}))
        << "offered at the entry and again on the allocation's return";
    std::uint32_t count = 0;
    const WexorTestSupport::ScriptedExecuteCall* calls = WexorTestSupport::ScriptedModuleHandle::Loaded().calls(&count);
    bool allocated = false;
    for (std::uint32_t index = 0; index < count; ++index) {
        allocated = allocated || (calls[index].pc == kAllocate && calls[index].arguments[0] == 76);
    }
    EXPECT_TRUE(allocated) << "the allocation ran with the text object's size";
    EXPECT_FALSE(song.CaptureRunning());
}

// The camera update site hands over in the single-screen profile (where the free camera may own it), and
// elsewhere only to an enabled developer camera.
TEST_F(ScriptedModulePolicy, TheCameraUpdateExitsInTheSingleScreenProfile) {
    constexpr std::uint32_t kCameraUpdate = 0x2D84C4;
    EXPECT_EQ(Run(kCameraUpdate), 15u);
    EXPECT_TRUE(recording.r0AtWatched.empty());

    policy.singleScreen = true;
    EXPECT_EQ(Run(kCameraUpdate), 15u) << "the free camera is off: the game's update runs";
    EXPECT_EQ(recording.r0AtWatched, (std::vector<std::uint32_t>{5}));
}

}  // namespace
