/*
 * Drives the scenario bootstrap frame by frame against a guest process whose memory holds a
 * planted game state. Game writes the entrance, the pending entrance and the scene; Advance then
 * reads them, moves the status on and reports failure through its result and an optional error
 * string. The tests follow the outcome through Stats and ToJson. A game planted at the target goes
 * through settling and capturing to completion, while one elsewhere waits for a play state and a
 * free transition slot or fails when it asks for the transition. Elapsed frames come from the
 * frame numbers passed in, so a test may skip frames between calls.
 */
#include "tools/automation/NativeScenarioBootstrap.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/process/NativeA32Process.h"
#include "tests/guest/process/support/ProcessFixture.h"

namespace {

using WexorNativeGame::NativeScenarioBootstrap;
using WexorNativeGame::NativeScenarioBootstrapStatus;
using Status = NativeScenarioBootstrapStatus;

// The game's fields, planted in the fixture's data region.
constexpr std::uint32_t kEntranceAddress = process_fixture::kDataBase;
// Kept 0x1000 above the entrance word, so that writing the fields of the play state cannot touch
// it.
constexpr std::uint32_t kPlayState = process_fixture::kDataBase + 0x1000;
// The offsets count from the play state. Pending entrance and scene are 16-bit values four bytes
// apart, so they do not overlap.
constexpr std::uint32_t kPendingOffset = 0x10;
constexpr std::uint32_t kSceneOffset = 0x14;
constexpr std::uint32_t kEffectOffset = 0x18;
// Decimal 420, the form in which it appears in the printed lines and in the status document.
constexpr std::uint16_t kTargetEntrance = 0x1A4;
constexpr std::uint8_t kTargetScene = 85;
// The value of the pending field when no transition is under way. The status document shows it as
// 65535, also for a departure entrance that has not been seen.
constexpr std::uint16_t kFree = 0xFFFF;

// The entrance is given as an absolute address, while scene, pending entrance and effect are
// offsets added to the play state passed to Advance. These have to agree with the places Game
// writes to.
WexorNativeGame::NativeScenarioRuntimeContract Contract() {
    WexorNativeGame::NativeScenarioRuntimeContract contract;
    // The fixture's code region holds no routine: a call there fails as a game routine that cannot run.
    contract.request_transition_function = process_fixture::kCodeBase;
    contract.prepare_transition_effect_function = process_fixture::kCodeBase + 0x20;
    contract.direct_call_return_address = 0x60000000;
    contract.current_entrance_address = kEntranceAddress;
    contract.play_scene_id_offset = kSceneOffset;
    contract.pending_entrance_offset = kPendingOffset;
    contract.transition_effect_offset = kEffectOffset;
    contract.transition_trigger = 20;
    contract.accepted_transition_identity = "requested_entrance_observed_before_target_scene";
    contract.native_departure_completion = "complete_after_settle";
    return contract;
}

// With 30 settle and 60 capture frames a scenario that stays at its target completes 90 frames
// after it became ready. The timeout of 600 is far above the frames used by the tests that keep
// it.
WexorNativeGame::NativeScenarioRecipe Recipe() {
    WexorNativeGame::NativeScenarioRecipe recipe;
    recipe.id = "forest-a";
    recipe.entrance_index = kTargetEntrance;
    recipe.scene_id = kTargetScene;
    recipe.local_entrance_index = 2;
    recipe.field = 7;
    recipe.scene_path = "scenes/forest.bin";
    recipe.semantic_scene = "forest";
    recipe.validation_status = "validated";
    // This count and the next are set so that the coverage part of the status document has values
    // other than zero to carry.
    recipe.setup_count = 1;
    recipe.unresolved_command_count = 11;
    recipe.settle_frames = 30;
    recipe.capture_frames = 60;
    recipe.ready_timeout_guest_frames = 600;
    return recipe;
}

class NativeScenarioBootstrapTest : public ::testing::Test {
protected:
    // The game as the bootstrap reads it.
    void Game(std::uint32_t entrance, std::uint16_t pending, std::uint16_t scene) {
        // The widths matter: the entrance is a 32-bit word and the other two are halfwords. A
        // failed ASSERT_TRUE leaves only this helper, not the test that called it, though the test
        // is still marked as failed.
        auto& memory = process_->Memory();
        ASSERT_TRUE(memory.Write32(kEntranceAddress, entrance));
        ASSERT_TRUE(memory.Write16(kPlayState + kPendingOffset, pending));
        ASSERT_TRUE(memory.Write16(kPlayState + kSceneOffset, scene));
    }

    // Passing 0 as the play state stands for a game that has none yet.
    bool Advance(std::uint64_t frame, std::uint32_t play_state = kPlayState) {
        return bootstrap_.Advance(*process_, play_state, frame, &error_);
    }

    std::unique_ptr<WexorNativeGame::NativeA32Process> process_ = process_fixture::MakeProcess();
    // Shared by the tests that follow one scenario. Those that need several runs or another recipe
    // build their own, because a finished bootstrap cannot be started again.
    NativeScenarioBootstrap bootstrap_{Contract(), Recipe()};
    std::string error_;
};

TEST_F(NativeScenarioBootstrapTest, AGameAtTheTargetSettlesAndCapturesWithoutAnyCall) {
    Game(kTargetEntrance, kFree, kTargetScene);
    ::testing::internal::CaptureStdout();
    // Entrance and scene already match and the slot is free, so this first call makes the scenario
    // ready at frame 100 and the budgets count from there.
    ASSERT_TRUE(Advance(100));
    // A reference to the live statistics: the checks after later calls to Advance see the updated
    // values through it.
    const auto& s = bootstrap_.Stats();
    EXPECT_EQ(s.status, Status::Settling);
    EXPECT_TRUE(s.already_at_target);
    EXPECT_TRUE(s.target_identity_validated);
    EXPECT_FALSE(s.entrance_normalized_by_native_loader);
    EXPECT_EQ(s.identity_validation, "exact_entrance_and_scene");
    EXPECT_EQ(s.transition_helper_calls, 0u);
    EXPECT_EQ(s.ready_guest_frame, 100u);
    EXPECT_EQ(s.resolved_entrance, kTargetEntrance);
    EXPECT_TRUE(bootstrap_.Ready());
    EXPECT_FALSE(bootstrap_.Finished());

    // Here d is the distance from the ready frame, and the other members are what the bootstrap
    // must report at that distance.
    struct Step {
        std::uint64_t d;
        Status status;
        std::uint32_t settle;
        std::uint32_t capture;
    };
    // Capturing starts once settling is full, so 30 frames give 30 and 0, and 89 give 30 and 59.
    // The jump from 30 to 89 is one call, which shows that frames are counted by their numbers and
    // not by calls. At 90 both budgets are full.
    for (const Step& step : {Step{29, Status::Settling, 29, 0}, Step{30, Status::Capturing, 30, 0},
                             Step{89, Status::Capturing, 30, 59}, Step{90, Status::Complete, 30, 60}}) {
        SCOPED_TRACE(step.d);
        ASSERT_TRUE(Advance(100 + step.d));
        EXPECT_EQ(s.status, step.status);
        EXPECT_EQ(s.settle_frames_observed, step.settle);
        EXPECT_EQ(s.capture_frames_observed, step.capture);
    }
    EXPECT_EQ(s.completion_reason, "full_capture_budget");
    EXPECT_EQ(s.complete_guest_frame, 190u);
    EXPECT_TRUE(bootstrap_.Complete());
    EXPECT_TRUE(bootstrap_.Finished());
    // Finished: nothing changes any more, not even when the game leaves.
    Game(5, 3, 9);
    EXPECT_TRUE(Advance(500));
    EXPECT_EQ(s.complete_guest_frame, 190u);
    EXPECT_EQ(s.current_entrance, kTargetEntrance);
    // The whole output is compared, so the call after completion must not print anything further.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "wexor_native_game: scenario forest-a reached native entrance 420 as resolved entrance 420 at guest "
              "frame 100\n"
              "wexor_native_game: scenario forest-a completed structural capture at guest frame 190\n");
}

TEST_F(NativeScenarioBootstrapTest, TheGamesOwnDepartureCompletesOnlyAfterTheSettleBudget) {
    struct Row {
        std::uint64_t d;
        bool ok;
    };
    // Rows 29 and 30 lie on either side of the settle budget. Each row needs a bootstrap of its
    // own, since both outcomes are final.
    for (const Row row : {Row{10, false}, Row{29, false}, Row{30, true}, Row{75, true}}) {
        SCOPED_TRACE(row.d);
        NativeScenarioBootstrap bootstrap(Contract(), Recipe());
        Game(kTargetEntrance, kFree, kTargetScene);
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(bootstrap.Advance(*process_, kPlayState, 1000, nullptr));
        // Only the pending entrance changes; entrance and scene still match the target. That is
        // how the game shows that it has begun to leave by itself.
        Game(kTargetEntrance, 0x0033, kTargetScene);
        std::string error;
        // At 30 the departure completes the scenario with no capture frame, and at 75 with 45 of
        // the 60, so a full capture is not required once settling is done.
        EXPECT_EQ(bootstrap.Advance(*process_, kPlayState, 1000 + row.d, &error), row.ok);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const auto& s = bootstrap.Stats();
        if (row.ok) {
            EXPECT_EQ(s.completion_reason, "native_transition_after_settle");
            EXPECT_EQ(s.native_departure_entrance, 0x33u);
            EXPECT_EQ(s.complete_guest_frame, 1000 + row.d);
            // Searched for and not compared as a whole, because the output also holds the line
            // about reaching the target. The entrance 0x33 is printed as 51.
            EXPECT_NE(out.find("wexor_native_game: scenario forest-a completed when native gameplay requested "
                               "entrance 51 after " +
                               std::to_string(row.d) + " target frames\n"),
                      std::string::npos)
                << out;
        } else {
            EXPECT_EQ(error, "native scenario departed before its settle budget");
            EXPECT_EQ(s.status, Status::Failed);
            // An early departure is a failure and its entrance is not recorded, so the field keeps
            // the value for none.
            EXPECT_EQ(s.native_departure_entrance, kFree);
            // The scenario had been ready at frame 1000; failing takes that back.
            EXPECT_FALSE(bootstrap.Ready());
        }
    }
}

TEST_F(NativeScenarioBootstrapTest, AChangeOfSceneOrEntranceAfterReachingFails) {
    // Each pair changes one half of the identity and keeps the other, so a match of the scene or
    // the entrance alone is not enough.
    for (const auto& [entrance, scene] : {std::pair<std::uint32_t, std::uint16_t>{kTargetEntrance, 86},
                                          std::pair<std::uint32_t, std::uint16_t>{0x1A5, kTargetScene}}) {
        NativeScenarioBootstrap bootstrap(Contract(), Recipe());
        Game(kTargetEntrance, kFree, kTargetScene);
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(bootstrap.Advance(*process_, kPlayState, 1, nullptr));
        // The slot stays free, so this is no departure the bootstrap could accept: it fails
        // although the settle budget is over.
        Game(entrance, kFree, scene);
        std::string error;
        EXPECT_FALSE(bootstrap.Advance(*process_, kPlayState, 40, &error));
        (void)::testing::internal::GetCapturedStdout();
        EXPECT_EQ(error, "native scenario changed while collecting coverage");
        // From frame 1 to 40 are 39 frames: 30 for settling and 9 for capturing. The counters
        // include the frame on which the change is found.
        EXPECT_EQ(bootstrap.Stats().settle_frames_observed, 30u);
        EXPECT_EQ(bootstrap.Stats().capture_frames_observed, 9u);
    }
}

TEST_F(NativeScenarioBootstrapTest, TheReadyBudgetCountsFromTheFirstCallAlsoWithoutAPlayState) {
    WexorNativeGame::NativeScenarioRecipe recipe = Recipe();
    recipe.ready_timeout_guest_frames = 10;
    NativeScenarioBootstrap bootstrap(Contract(), recipe);
    std::string error;
    // No play state yet, but the budget starts here, at frame 50.
    EXPECT_TRUE(bootstrap.Advance(*process_, 0, 50, &error));
    EXPECT_EQ(bootstrap.Stats().status, Status::WaitingForPlayState);
    // A transition in flight in the game: the bootstrap waits for the slot.
    Game(0x10, 0x0002, 3);
    EXPECT_TRUE(bootstrap.Advance(*process_, kPlayState, 55, &error));
    EXPECT_EQ(bootstrap.Stats().status, Status::WaitingForTransitionSlot);
    // Frame 60 is 10 frames after the first call and still within the budget of 10. Losing the
    // play state again is a further wait and not an error.
    EXPECT_TRUE(bootstrap.Advance(*process_, 0, 60, &error));
    // The wait counters add one for each waiting call and not the frames between calls: frames 50
    // and 60 had no play state, and 55 had an occupied slot.
    EXPECT_EQ(bootstrap.Stats().play_state_wait_frames, 2u);
    EXPECT_EQ(bootstrap.Stats().transition_slot_wait_frames, 1u);
    EXPECT_EQ(bootstrap.Stats().first_observed_guest_frame, 50u);
    EXPECT_EQ(error, "");
    // 61 - 50 is 11, the first distance beyond the budget.
    EXPECT_FALSE(bootstrap.Advance(*process_, 0, 61, &error));
    EXPECT_EQ(error, "native scenario did not become ready within its frame budget");
    // Failed stays failed with the same text, and the fields stay for the status document.
    std::string again;
    EXPECT_FALSE(bootstrap.Advance(*process_, kPlayState, 62, &again));
    EXPECT_EQ(again, error);
    EXPECT_EQ(bootstrap.Stats().error, error);
    EXPECT_EQ(bootstrap.Stats().play_state_address, kPlayState);
    // The calls without a play state add nothing to the trace; its entry comes from the reading at
    // frame 55.
    EXPECT_EQ(bootstrap.Stats().state_trace.size(), 1u);
    EXPECT_EQ(bootstrap.ToJson()["status"], "failed");
}

TEST_F(NativeScenarioBootstrapTest, AGuestCallOrReadThatCannotBeMadeFailsTheScenarioWithItsMessage) {
    // The prefix also encodes what may follow it: one that ends with a space must be followed by
    // further text, and one without must be the complete message.
    struct Row {
        const char* what;
        std::uint32_t play_state;
        std::string prefix;
    };
    for (const Row& row : {Row{"request routine not runnable", kPlayState, "native transition helper failed: "},
                           Row{"PlayState unmapped", 0x7F000000, "cannot read the native scene-transition state"}}) {
        SCOPED_TRACE(row.what);
        NativeScenarioBootstrap bootstrap(Contract(), Recipe());
        // Away from the target with a free slot, so the first Advance goes straight to the
        // request. In the second row the play state itself cannot be read, which fails before any
        // request.
        Game(0x10, kFree, 3);
        std::string error;
        EXPECT_FALSE(bootstrap.Advance(*process_, row.play_state, 1, &error));
        // The helper's message goes on with the call's own error text.
        EXPECT_EQ(error.rfind(row.prefix, 0), 0u) << error;
        EXPECT_EQ(error.size() > row.prefix.size(), row.prefix.back() == ' ') << error;
        EXPECT_EQ(bootstrap.Stats().status, Status::Failed);
        EXPECT_FALSE(bootstrap.Stats().transition_request_accepted);
    }
    NativeScenarioBootstrap bootstrap(Contract(), Recipe());
    Game(0x10, kFree, 3);
    // The failure has to work without an error string as well; the caller then learns of it from
    // the result and the statistics.
    EXPECT_FALSE(bootstrap.Advance(*process_, kPlayState, 1, nullptr));
    // The helper call is counted although it failed, and the effect routine was not reached, so
    // the request comes before the preparation of the effect.
    EXPECT_EQ(bootstrap.Stats().transition_helper_calls, 1u);
    EXPECT_EQ(bootstrap.Stats().transition_effect_preparation_calls, 0u);
}

TEST_F(NativeScenarioBootstrapTest, TheTraceRecordsChangesOnly) {
    // The occupied slot keeps the bootstrap waiting, and 102 frames stay well below the timeout of
    // 600, so the calls succeed without a request being made.
    Game(0x10, 0x0002, 3);
    for (std::uint64_t frame = 1; frame <= 100; ++frame) {
        ASSERT_TRUE(Advance(frame));
    }
    // Only the scene differs, which is enough for a new entry. Frame 102 repeats the state of 101
    // and adds none.
    Game(0x10, 0x0002, 4);
    ASSERT_TRUE(Advance(101));
    ASSERT_TRUE(Advance(102));
    const auto& trace = bootstrap_.Stats().state_trace;
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].guest_frame, 1u);
    EXPECT_EQ(trace[1].guest_frame, 101u);
    EXPECT_EQ(trace[1].scene_id, 4u);
    EXPECT_EQ(trace[1].pending_entrance, 2u);
    EXPECT_EQ(trace[1].current_entrance, 0x10u);
    // The waiting calls are counted even where the trace gains no entry.
    EXPECT_EQ(bootstrap_.Stats().transition_slot_wait_frames, 102u);
}

TEST(NativeScenarioBootstrapStatus, EveryStatusHasItsNameAndOthersAreUnknown) {
    // The position in the list is the numeric value of the status, so the order must follow the
    // enumeration. The last entry, 7, is the first value past the named ones.
    const std::vector<std::string> names = {"waiting_for_play_state",
                                            "waiting_for_transition_slot",
                                            "requested",
                                            "settling",
                                            "capturing",
                                            "complete",
                                            "failed",
                                            "unknown"};
    for (std::uint8_t value = 0; value < names.size(); ++value) {
        EXPECT_EQ(WexorNativeGame::NativeScenarioBootstrapStatusName(static_cast<Status>(value)), names[value]);
    }
    EXPECT_STREQ(WexorNativeGame::NativeScenarioBootstrapStatusName(static_cast<Status>(255)), "unknown");
}

TEST_F(NativeScenarioBootstrapTest, TheStatusDocumentCarriesEveryMember) {
    // Taken before any call to Advance, so these are the starting values: 65535 where no entrance
    // or scene has been seen, and an empty array for the trace, not null.
    const nlohmann::json fresh = bootstrap_.ToJson();
    EXPECT_EQ(fresh["status"], "waiting_for_play_state");
    EXPECT_EQ(fresh["pending_entrance"], 65535);
    EXPECT_EQ(fresh["observed_scene_id"], 65535);
    EXPECT_EQ(fresh["native_departure_entrance"], 65535);
    EXPECT_EQ(fresh["state_trace"], nlohmann::json::array());

    Game(kTargetEntrance, kFree, kTargetScene);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(Advance(7));
    // 47 - 7 is 40 frames in a single step: 30 settle and 10 capture, which leaves the scenario
    // capturing.
    ASSERT_TRUE(Advance(47));
    (void)::testing::internal::GetCapturedStdout();
    const nlohmann::json document = bootstrap_.ToJson();
    // The set is compared for equality, so a member added to the document fails the test just as a
    // missing one does. A change to the document has to be made here too.
    const std::set<std::string> expected = {"catalog_format",
                                            "id",
                                            "entrance_index",
                                            "scene_id",
                                            "local_entrance_index",
                                            "field",
                                            "scene_path",
                                            "semantic_scene",
                                            "validation_status",
                                            "status",
                                            "ready",
                                            "complete",
                                            "first_observed_guest_frame",
                                            "request_guest_frame",
                                            "ready_guest_frame",
                                            "complete_guest_frame",
                                            "play_state_address",
                                            "current_entrance",
                                            "pending_entrance",
                                            "observed_scene_id",
                                            "transition_effect",
                                            "settle_frames_required",
                                            "capture_frames_required",
                                            "settle_frames_observed",
                                            "capture_frames_observed",
                                            "play_state_wait_frames",
                                            "transition_slot_wait_frames",
                                            "transition_helper_calls",
                                            "transition_effect_preparation_calls",
                                            "transition_helper_rejections",
                                            "transition_request_accepted",
                                            "requested_entrance_observed_after_request",
                                            "requested_entrance_first_observed_guest_frame",
                                            "target_scene_observed_after_entrance",
                                            "target_scene_after_entrance_guest_frame",
                                            "resolved_entrance",
                                            "target_identity_validated",
                                            "entrance_normalized_by_native_loader",
                                            "identity_validation",
                                            "completion_reason",
                                            "native_departure_entrance",
                                            "already_at_target",
                                            "error",
                                            "state_trace",
                                            "coverage"};
    std::set<std::string> keys;
    for (const auto& [key, value] : document.items()) {
        keys.insert(key);
    }
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(document["catalog_format"], "wexor_structural_scenario_catalog_v2");
    EXPECT_EQ(document["id"], "forest-a");
    EXPECT_EQ(document["entrance_index"], 420);
    EXPECT_EQ(document["scene_id"], 85);
    EXPECT_EQ(document["local_entrance_index"], 2);
    EXPECT_EQ(document["field"], 7);
    EXPECT_EQ(document["status"], "capturing");
    EXPECT_EQ(document["ready"], true);
    EXPECT_EQ(document["complete"], false);
    EXPECT_EQ(document["first_observed_guest_frame"], 7);
    EXPECT_EQ(document["ready_guest_frame"], 7);
    // The address is written as a number and not as hexadecimal text.
    EXPECT_EQ(document["play_state_address"], kPlayState);
    EXPECT_EQ(document["settle_frames_required"], 30);
    EXPECT_EQ(document["capture_frames_required"], 60);
    EXPECT_EQ(document["settle_frames_observed"], 30);
    EXPECT_EQ(document["capture_frames_observed"], 10);
    EXPECT_EQ(document["already_at_target"], true);
    EXPECT_EQ(document["identity_validation"], "exact_entrance_and_scene");
    // One entry, because the second call found the same state as the first.
    EXPECT_EQ(document["state_trace"],
              (nlohmann::json::array(
                  {{{"guest_frame", 7}, {"current_entrance", 420}, {"pending_entrance", 65535}, {"scene_id", 85}}})));
    // The two counts set in Recipe appear as setups and unresolved_commands, and the counts it
    // leaves alone must come out as 0 and not be left out.
    EXPECT_EQ(document["coverage"], (nlohmann::json{{"setups", 1},
                                                    {"gameplay_setups", 0},
                                                    {"cutscene_setups", 0},
                                                    {"spawns", 0},
                                                    {"transition_actors", 0},
                                                    {"light_settings", 0},
                                                    {"cutscene_references", 0},
                                                    {"actor_placements", 0},
                                                    {"decoded_light_records", 0},
                                                    {"cutscene_sources", 0},
                                                    {"unresolved_commands", 11}}));
}

}  // namespace
