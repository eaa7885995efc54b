// The scenario bootstrap's requests through real compiled-code calls: the scripted title module runs the
// game's request and preparation routines as scripted blocks, the test plays the game by writing its
// entrance, pending entrance and scene between steps. The module loads once per process, so these cases
// run in their own CTest entry (tools_scripted_scenario, see tools_tests.cmake).

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/ScriptedModuleHandle.h"
#include "tests/game/support/ScriptedModuleScript.h"
#include "tests/support/Isolated.h"
#include "tools/automation/NativeScenarioBootstrap.h"

namespace {

using Status = WexorNativeGame::NativeScenarioBootstrapStatus;
using WexorTestSupport::GuestImageBuilder;
using WexorTestSupport::ScriptedAction;
using WexorTestSupport::ScriptedBlock;
using WexorTestSupport::ScriptedStoredCall;

constexpr char kEntry[] = "tools_scripted_scenario";

// The scripted request routine takes two blocks, here and at kRequest + 4, so kPrepare must stay
// clear of both.
constexpr std::uint32_t kRequest = 0x00200000;
constexpr std::uint32_t kPrepare = 0x00200100;
// Expected in the link register of the logged calls, which shows that the contract's value was
// used for the call.
constexpr std::uint32_t kReturnAddress = 0xFFFF0000;
constexpr std::uint32_t kEntranceAddress = GuestImageBuilder::kGlobalsBase + 0x100;
constexpr std::uint32_t kRequestLog = GuestImageBuilder::kGlobalsBase + 0x1000;
// Printed as 0x8001000 in the output expected below, so moving it means changing that text as
// well.
constexpr std::uint32_t kPlayState = GuestImageBuilder::kHeapBase + 0x1000;
// Pending entrance and scene are 16-bit fields, at bytes 0x10 and 0x14 of the PlayState, and do
// not overlap.
constexpr std::uint32_t kPendingOffset = 0x10;
constexpr std::uint32_t kSceneOffset = 0x14;
// The preparation routine logs its call here: the log's count word is the effect byte the game leaves.
constexpr std::uint32_t kEffectOffset = 0x100;
// Marks the pending slot as empty: the bootstrap makes its request while the slot holds this
// value.
constexpr std::uint16_t kFree = 0xFFFF;

// These addresses and offsets are the ones that Game writes to and Routines scripts, so the
// constants must be changed for all three together.
WexorNativeGame::NativeScenarioRuntimeContract Contract() {
    WexorNativeGame::NativeScenarioRuntimeContract contract;
    contract.request_transition_function = kRequest;
    contract.prepare_transition_effect_function = kPrepare;
    contract.direct_call_return_address = kReturnAddress;
    contract.current_entrance_address = kEntranceAddress;
    contract.play_scene_id_offset = kSceneOffset;
    contract.pending_entrance_offset = kPendingOffset;
    contract.transition_effect_offset = kEffectOffset;
    contract.transition_trigger = 20;
    return contract;
}

// Entrance 0x1A4 is the 420 of the printed lines. The settle and capture budgets add up to 90
// frames after arrival.
WexorNativeGame::NativeScenarioRecipe Recipe() {
    WexorNativeGame::NativeScenarioRecipe recipe;
    recipe.id = "forest-a";
    recipe.entrance_index = 0x1A4;
    recipe.scene_id = 85;
    recipe.settle_frames = 30;
    recipe.capture_frames = 60;
    recipe.ready_timeout_guest_frames = 600;
    return recipe;
}

// The request routine: logs its arguments, then answers `result`.
std::vector<ScriptedBlock> Routines(std::uint32_t result, bool with_prepare = true) {
    // A block performs one action, so logging and answering are chained: the first block continues
    // at kRequest + 4, where r0 receives the result.
    std::vector<ScriptedBlock> blocks = {{kRequest, ScriptedAction::StoreArguments, kRequestLog, kRequest + 4},
                                         {kRequest + 4, ScriptedAction::SetR0, result, 0}};
    // Without this block nothing is scripted at kPrepare, and a call to it fails.
    if (with_prepare) {
        // The log goes straight to the effect address. Its first word counts calls, so one
        // preparation leaves 1 there, which the bootstrap reads back as the effect.
        blocks.push_back({kPrepare, ScriptedAction::StoreArguments, kPlayState + kEffectOffset, 0});
    }
    return blocks;
}

class ScriptedModuleScenarioBootstrap : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED(kEntry);
        // A fatal failure in SetUp keeps gtest from running the test body, which would otherwise
        // call through the null export.
        ASSERT_NE(module_.setBlocks, nullptr) << "the scripted module's exports were not found";
    }

    // Replaces the routines' behaviour but leaves guest memory alone, so the request log goes on
    // across calls.
    void Script(const std::vector<ScriptedBlock>& blocks) { ASSERT_TRUE(module_.Script(blocks)); }

    // Stands in for the game's progress. The bootstrap notices the new values at its next Advance.
    void Game(std::uint32_t entrance, std::uint16_t pending, std::uint16_t scene) {
        image_.Write32(kEntranceAddress, entrance);
        image_.Write16(kPlayState + kPendingOffset, pending);
        image_.Write16(kPlayState + kSceneOffset, scene);
    }

    // The log is a count word followed by the records, so record i starts at 4 + i *
    // sizeof(ScriptedStoredCall). If the count cannot be read it stays 0 and the result is empty.
    std::vector<ScriptedStoredCall> RequestLog() {
        std::uint32_t count = 0;
        EXPECT_TRUE(process_.Memory().Read32(kRequestLog, &count));
        std::vector<ScriptedStoredCall> calls(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            EXPECT_TRUE(
                process_.Memory().ReadBytes(kRequestLog + 4 + i * sizeof(ScriptedStoredCall),
                                            {reinterpret_cast<std::uint8_t*>(&calls[i]), sizeof(ScriptedStoredCall)}));
        }
        return calls;
    }

    const WexorTestSupport::ScriptedModuleHandle& module_ = WexorTestSupport::ScriptedModuleHandle::Loaded();
    WexorTestSupport::NoHostServices services_;
    // Members are built in declaration order: the process needs services_, and image_ needs the
    // process's memory, so these three must keep their order.
    WexorNativeGame::NativeA32Process process_{WexorNativeGame::WexorNativeA32Registry(), services_};
    GuestImageBuilder image_{process_.Memory()};
    WexorNativeGame::NativeScenarioBootstrap bootstrap_{Contract(), Recipe()};
    std::string error_;
};

TEST_F(ScriptedModuleScenarioBootstrap, ARejectedRequestIsRepeatedAndAnAcceptedOneIsMadeOnce) {
    // A reference, so the checks after each Advance see the current numbers.
    const auto& s = bootstrap_.Stats();
    // Neither the entrance nor the scene is the target, so the run cannot count as already there.
    Game(0x10, kFree, 3);
    Script(Routines(0));
    ::testing::internal::CaptureStdout();
    // The frame number doubles as the expected count: a rejected request is tried once per frame,
    // giving 1 and 1, then 2 and 2.
    for (std::uint64_t frame = 1; frame <= 2; ++frame) {
        ASSERT_TRUE(bootstrap_.Advance(process_, kPlayState, frame, &error_)) << error_;
        EXPECT_EQ(s.status, Status::WaitingForTransitionSlot);
        EXPECT_EQ(s.transition_helper_calls, frame);
        EXPECT_EQ(s.transition_helper_rejections, frame);
        EXPECT_EQ(s.transition_effect_preparation_calls, 0u);
        EXPECT_FALSE(s.transition_request_accepted);
    }
    const std::vector<ScriptedStoredCall> rejected = RequestLog();
    ASSERT_EQ(rejected.size(), 2u);
    EXPECT_EQ(rejected[1].pc, kRequest);
    // The arguments arrive as PlayState, entrance and trigger in r0, r1 and r2.
    EXPECT_EQ(rejected[1].r[0], kPlayState);
    EXPECT_EQ(rejected[1].r[1], 0x1A4u);
    EXPECT_EQ(rejected[1].r[2], 20u);
    EXPECT_EQ(rejected[1].lr, kReturnAddress);

    // The routine now answers 1, which is an acceptance. The two rejected calls stay in the log.
    Script(Routines(1));
    ASSERT_TRUE(bootstrap_.Advance(process_, kPlayState, 3, &error_)) << error_;
    EXPECT_EQ(s.status, Status::Requested);
    EXPECT_TRUE(s.transition_request_accepted);
    EXPECT_EQ(s.transition_effect_preparation_calls, 1u);
    EXPECT_EQ(s.transition_effect, 1u);  // the preparation ran once, with the PlayState
    EXPECT_EQ(s.request_guest_frame, 3u);
    std::uint32_t prepared_with = 0;
    // Skips the count word and the record's pc, 4 bytes each, to reach the logged r0.
    ASSERT_TRUE(process_.Memory().Read32(kPlayState + kEffectOffset + 8, &prepared_with));
    EXPECT_EQ(prepared_with, kPlayState);

    // The game takes the request, then frees the slot before the entrance shows: no second request.
    Game(0x10, 0x1A4, 3);
    ASSERT_TRUE(bootstrap_.Advance(process_, kPlayState, 4, &error_));
    Game(0x10, kFree, 3);
    ASSERT_TRUE(bootstrap_.Advance(process_, kPlayState, 5, &error_));
    EXPECT_EQ(s.status, Status::Requested);
    EXPECT_EQ(s.transition_helper_calls, 3u);
    // The two rejections are not counted as waiting for the slot, which was free at the time.
    EXPECT_EQ(s.transition_slot_wait_frames, 0u);

    // The requested entrance shows, then the target scene under the entrance the game's loader chose.
    Game(0x1A4, kFree, 3);
    ASSERT_TRUE(bootstrap_.Advance(process_, kPlayState, 6, &error_));
    EXPECT_TRUE(s.requested_entrance_observed_after_request);
    EXPECT_EQ(s.requested_entrance_first_observed_guest_frame, 6u);
    // The scene is still 3, and the entrance alone is not an arrival.
    EXPECT_FALSE(s.entrance_reached);
    // Entrance 421 differs from the requested 420. The arrival still counts because 420 was seen
    // earlier, at frame 6.
    Game(0x1A5, kFree, 85);
    ASSERT_TRUE(bootstrap_.Advance(process_, kPlayState, 7, &error_));
    EXPECT_TRUE(s.target_scene_observed_after_entrance);
    EXPECT_EQ(s.target_scene_after_entrance_guest_frame, 7u);
    EXPECT_TRUE(s.entrance_reached);
    EXPECT_EQ(s.status, Status::Settling);
    EXPECT_TRUE(s.entrance_normalized_by_native_loader);
    EXPECT_FALSE(s.already_at_target);
    EXPECT_EQ(s.resolved_entrance, 0x1A5u);
    EXPECT_EQ(s.identity_validation, "requested_entrance_observed_before_target_scene");
    // Two rejected requests and one accepted.
    EXPECT_EQ(RequestLog().size(), 3u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "wexor_native_game: scenario forest-a requested native entrance 420 from PlayState 0x8001000 effect 1\n"
              "wexor_native_game: scenario forest-a reached native entrance 420 as resolved entrance 421 at guest "
              "frame 7\n");

    // Settled on the resolved entrance, the run completes as on an exact arrival.
    ASSERT_TRUE(bootstrap_.Advance(process_, kPlayState, 97, &error_));
    // 97 is the arrival at frame 7 plus 30 settle and 60 capture frames. The frames between were
    // skipped, so completion follows the frame number and not the number of calls.
    EXPECT_TRUE(bootstrap_.Complete());
}

TEST_F(ScriptedModuleScenarioBootstrap, APreparationOrEffectThatCannotBeMadeFailsTheScenario) {
    Game(0x10, kFree, 3);
    ::testing::internal::CaptureStdout();
    Script(Routines(1, false));
    std::string error;
    EXPECT_FALSE(bootstrap_.Advance(process_, kPlayState, 1, &error));
    // rfind with position 0 tests for a prefix, leaving the rest of the message open.
    EXPECT_EQ(error.rfind("native transition-effect preparation failed: ", 0), 0u) << error;
    EXPECT_TRUE(bootstrap_.Stats().transition_request_accepted);
    // The attempt is counted although it failed.
    EXPECT_EQ(bootstrap_.Stats().transition_effect_preparation_calls, 1u);

    WexorNativeGame::NativeScenarioRuntimeContract unreadable = Contract();
    unreadable.transition_effect_offset = 0x40000000;  // outside every mapped region
    // A new bootstrap, because bootstrap_ has already had its request accepted.
    WexorNativeGame::NativeScenarioBootstrap bootstrap(unreadable, Recipe());
    // Both routines now only set r0 and log nothing, so both calls succeed and the failure comes
    // from reading the effect.
    Script({{kRequest, ScriptedAction::SetR0, 1, 0}, {kPrepare, ScriptedAction::SetR0, 0, 0}});
    EXPECT_FALSE(bootstrap.Advance(process_, kPlayState, 1, &error));
    EXPECT_EQ(error, "cannot read the prepared native transition effect");
    EXPECT_EQ(bootstrap.Stats().status, Status::Failed);
    // The request line is not printed in either failure, even though the request itself was
    // accepted.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
