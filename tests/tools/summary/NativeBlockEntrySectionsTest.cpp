// The run summary's HUD settings, block-entry hub, player timing and HID input members: the settings with
// out-of-range enumerations and negative offsets, the renderer queue snapshots over synthetic guest
// memory, the block profile's order and limits, the player's final state with signed fields and the
// event list at its bound, the HID section over absent and real sources, and the arrays moved out of
// their owners.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/input/NativeControlPollingState.h"
#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeBenchmarkAccounting.h"
#include "app/session/NativeHostFrameSeconds.h"
#include "app/session/NativeInputConsumerDiagnostics.h"
#include "app/window/NativeSingleScreenRouting.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/gameplay/NativeA32PlayerTimingSnapshot.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/timing/NativeA32SceneViewProbe.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/routing/TopScreenGameplayDpad.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/environment/rooms/support/ByteVectorBus.h"
#include "tools/automation/NativeA32InputTimeline.h"
#include "tools/diagnostics/NativeRefreshDiagnostics.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"
#include "tools/summary/NativeBlockEntryTraceSections.h"
#include "tools/summary/NativeHidInputSection.h"
#include "tools/summary/NativePlayerTimingSection.h"
#include "tools/summary/NativeTopScreenSettingsSection.h"

namespace {

using Json = nlohmann::ordered_json;
using WexorA32Window::NativeA32WindowSummaryInputs;
using WexorA32Window::NativeWidescreenProjectionState;

// Packs count consecutive 32-bit values into bytes, so a word's value minus first is its index:
// Words(3, 0x100) gives 12 bytes holding 0x100, 0x101 and 0x102. A count of zero gives an empty
// vector.
std::vector<std::uint8_t> Words(std::size_t count, std::uint32_t first) {
    std::vector<std::uint8_t> bytes(4 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t value = first + static_cast<std::uint32_t>(i);
        // Copies the value in the host's byte order; memcpy keeps the write into a byte buffer
        // free of alignment and aliasing trouble.
        std::memcpy(bytes.data() + 4 * i, &value, 4);
    }
    return bytes;
}

// Builds the section twice from one config: first with no file path and no counters, then with
// both, so the differences between the two documents come from the launch and the counters alone.
TEST(TopScreenSettingsSectionTest, DefaultsUnknownNamesSignedOffsetsAndAScaleReadBackExactly) {
    WexorNativeGameLaunch launch;
    WexorNativeGame::TopScreenUiConfig config;
    // The casts here and below give values that the section has no name for; each must come out as
    // "unknown" rather than as a number or a neighbour's name.
    config.dpad_child[2] = static_cast<WexorNativeGame::TopScreenDpadAction>(14);
    config.hud_layout = static_cast<WexorNativeGame::TopScreenHudLayout>(2);
    config.select_action = static_cast<WexorNativeGame::TopScreenSelectAction>(2);
    config.free_camera_smoothing = static_cast<WexorNativeGame::TopScreenFreeCameraSmoothing>(5);
    config.dpad_offset_y = -1;
    // 0.7f has no exact binary form and widens to about 0.699999988, so a plain conversion to
    // double would print a long decimal.
    config.hud_scale = 0.7f;
    // A percentage above 100 is expected back as it was set, which shows that the section reports
    // the setting and does not clamp it.
    config.rain_3d_density_percent = 300;
    // With no path in the launch the member is null, not an empty string; the same launch object
    // gets a path further down.
    EXPECT_TRUE(WexorA32Window::BuildTopScreenConfigMember(&launch).is_null());
    const Json section = WexorA32Window::BuildTopScreenSettingsSection(&launch, &config, nullptr);
    // The exact member count makes the test fail when a key is added or dropped, so this number
    // has to change together with the section.
    EXPECT_EQ(section.size(), 39u);
    EXPECT_EQ(section.at("source"), "built_in_defaults");
    EXPECT_EQ(section.at("hud_layout"), "unknown");
    EXPECT_EQ(section.at("select_action"), "unknown");
    EXPECT_EQ(section.at("free_camera_smoothing"), "unknown");
    // A fatal check, because at(2) below throws on a shorter array.
    ASSERT_EQ(section.at("dpad_child").size(), 4u);
    EXPECT_EQ(section.at("dpad_child").at(2), "unknown");
    // Slot 0 still has its default and keeps a real name, so one bad slot does not spoil its
    // neighbours.
    EXPECT_NE(section.at("dpad_child").at(0), "unknown");
    EXPECT_EQ(section.at("dpad_adult").size(), 4u);
    // get<int>() would also convert a floating-point number, so the stored type is checked on its
    // own first.
    EXPECT_TRUE(section.at("dpad_offset_y").is_number_integer());
    EXPECT_EQ(section.at("dpad_offset_y").get<int>(), -1);
    EXPECT_EQ(section.at("rain_3d_density_percent"), 300u);
    // The written text is the short decimal a reader parses back as 0.7.
    EXPECT_EQ(section.at("hud_scale").dump(), "0.7");
    // Json is ordered_json, whose objects compare as sequences, so this checks the order of the
    // keys as well as their zeros. The null counters pointer is what yields the zeros.
    EXPECT_EQ(section.at("gameplay_actions"),
              Json::parse(R"({"attempts":0,"eligible":0,"equipment_changes":0,"player_refreshes":0,
                 "direct_item_assignments":0,"direct_item_triggers":0,"direct_item_clears":0})"));
    EXPECT_EQ(section.at("guest_save_preferences_used"), false);
    EXPECT_EQ(section.at("gameplay_preference_chords_enabled"), false);

    // A given file is named as given; the counters are the consumer's.
    launch.topScreenConfigPath = "/tmp/hud.json";
    WexorNativeGame::TopScreenGameplayActionConsumerStats actions;
    actions.attempts = 5;
    actions.direct_item_clears = 2;
    // The first section is a finished document of its own, so setting the path on the launch
    // changes this second one only.
    const Json external = WexorA32Window::BuildTopScreenSettingsSection(&launch, &config, &actions);
    EXPECT_EQ(WexorA32Window::BuildTopScreenConfigMember(&launch), "/tmp/hud.json");
    EXPECT_EQ(external.at("source"), "external_json");
    EXPECT_EQ(external.at("gameplay_actions").at("attempts"), 5u);
    EXPECT_EQ(external.at("gameplay_actions").at("direct_item_clears"), 2u);
}

// Each mapped word holds 0x100 plus its index, so an expected value names the word it must have
// come from. The three cases put the end of readable memory past everything, inside the submission
// queue, and before the first word.
TEST(RendererQueueStateTest, WordsStopAtTheFirstUnreadableOneAndZeroTheMembersTheyWouldGive) {
    struct Case {
        const char* name;
        std::size_t readable;  // words mapped from the submission queue's address onwards
    };
    for (const Case& c : {Case{"fully mapped", 100}, Case{"nine words", 9}, Case{"unmapped", 0}}) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = Words(c.readable, 0x100);
        room_data_fuzz::ByteVectorBus bus(bytes, WexorA32Window::kNativeRendererSubmissionQueueAddress);
        // The unmapped case passes a null bus instead of an empty one; the document must still
        // have its full shape, with zeros and empty arrays.
        const Json state = WexorA32Window::BuildRendererCommandQueueState(c.readable == 0 ? nullptr : &bus);
        const Json& submission = state.at("submission");
        EXPECT_EQ(submission.size(), 10u);
        EXPECT_EQ(submission.at("address"), 0x5B93A8u);
        // A queue lists at most 13 words, so the fully mapped case stops at 13 although 100 words
        // are readable.
        const std::size_t read = std::min<std::size_t>(c.readable, 13);
        ASSERT_EQ(submission.at("words").size(), read);
        if (read > 0) {
            // With nine words mapped the last entry is index 8: offset 32 and value 0x108. That
            // shows the list ends at the last word read, with no padding after it.
            EXPECT_EQ(submission.at("words").back(),
                      Json::parse("{\"offset\":" + std::to_string(4 * (read - 1)) +
                                  ",\"value\":" + std::to_string(0x100 + read - 1) + "}"));
        }
        // A member taken from word n needs n + 1 readable words. With nine mapped, capacity (word
        // 8) reads 0x108 while read_index (word 9) falls back to zero.
        EXPECT_EQ(submission.at("storage"), read >= 1 ? 0x100u : 0u);
        EXPECT_EQ(submission.at("free_semaphore"), read >= 4 ? 0x103u : 0u);
        EXPECT_EQ(submission.at("capacity"), read >= 9 ? 0x108u : 0u);
        EXPECT_EQ(submission.at("read_index"), read >= 10 ? 0x109u : 0u);
        EXPECT_EQ(submission.at("active_producers"), read >= 13 ? 0x10Cu : 0u);
        // The completion queue is 180 bytes on (word 45); the command words start 360 bytes on (word 90).
        const Json& completion = state.at("completion");
        // 0x5B93A8 plus 180 bytes is 0x5B945C. The address is written whether or not the memory
        // there can be read.
        EXPECT_EQ(completion.at("address"), 0x5B945Cu);
        // The queue spans words 45 to 57, so 58 words must be mapped for all 13; the nine-word
        // case gives it none.
        EXPECT_EQ(completion.at("words").size(), c.readable >= 58 ? 13u : 0u);
        EXPECT_EQ(completion.at("storage"), c.readable >= 58 ? 0x100u + 45 : 0u);
        const Json& command = state.at("command_words");
        // The nine command words are 90 to 98, so 99 words must be mapped. Their offsets count
        // from the submission queue's address: 4 * 90 = 360 up to 4 * 98 = 392.
        ASSERT_EQ(command.size(), c.readable >= 99 ? 9u : 0u);
        // front() and back() on an empty array are undefined, so the two short cases skip these
        // checks.
        if (!command.empty()) {
            EXPECT_EQ(command.front().at("offset"), 360u);
            EXPECT_EQ(command.back().at("offset"), 392u);
            EXPECT_EQ(command.front().at("value"), 0x100u + 90);
        }
    }
}

TEST(BlockProfileSectionTest, EqualCountsByPcTheBusiestKeptAndProfilingOff) {
    // Blocks sort by samples, highest first, and equal counts by ascending pc: 0x3000 with 7, then
    // 0x1000 before 0x2000 with 5 each. An estimate is samples times 64, so 7 gives 448 and 5
    // gives 320.
    const Json equal = WexorA32Window::BuildBlockProfileSection(true, 640, {{0x2000, 5}, {0x1000, 5}, {0x3000, 7}});
    EXPECT_EQ(equal.at("blocks"), Json::parse(R"([{"pc":12288,"samples":7,"estimated_entries":448},
        {"pc":4096,"samples":5,"estimated_entries":320},{"pc":8192,"samples":5,"estimated_entries":320}])"));
    EXPECT_EQ(equal.at("sample_rate_denominator"), 64);
    // The entry count is passed through, not worked out from the samples: the three estimates add
    // up to 1088, not 640.
    EXPECT_EQ(equal.at("block_entries"), 640u);

    // 5000 blocks: block i sampled i + 1 times; the 4096 busiest are blocks 904 to 4999.
    std::unordered_map<std::uint32_t, std::uint64_t> samples;
    std::uint64_t total = 0;
    std::uint64_t kept = 0;
    for (std::uint32_t i = 0; i < 5000; ++i) {
        // An unordered_map has no dependable iteration order, so the sorted result below can only
        // come from the section's own sorting.
        samples[0x100000 + 4 * i] = i + 1;
        total += i + 1;
        // 5000 less 4096 leaves 904 blocks to drop, indices 0 to 903. All 5000 blocks hold
        // 12502500 samples, the dropped ones 409060, and the kept ones 12093440.
        kept += i >= 904 ? i + 1 : 0;
    }
    const Json many = WexorA32Window::BuildBlockProfileSection(true, 0, samples);
    ASSERT_EQ(many.at("blocks").size(), 4096u);
    // The total still counts the dropped blocks; comparing it with reported_samples tells a reader
    // how much the limit left out.
    EXPECT_EQ(many.at("total_samples"), total);
    EXPECT_EQ(many.at("reported_samples"), kept);
    EXPECT_EQ(many.at("blocks").front().at("samples"), 5000u);
    // The last block kept is index 904, which was sampled 905 times.
    EXPECT_EQ(many.at("blocks").back().at("samples"), 905u);

    // Profiling that is off still writes every key, and blocks is an empty array rather than null.
    const Json off = WexorA32Window::BuildBlockProfileSection(false, 0, {});
    EXPECT_EQ(off, Json::parse(R"({"enabled":false,"sample_rate_denominator":64,"block_entries":0,
        "total_samples":0,"reported_samples":0,"blocks":[]})"));
}

// Writes three documents from the same inputs. The first moves the trace arrays out of the state,
// the second shows what is left behind, and the third shows that a changed launch flag is read
// afresh.
TEST(BlockEntryTraceMembersTest, TracesMovedCallSitesInKeyOrderAndTheTrueAotSwitch) {
    NativeWidescreenProjectionState state;
    state.enMagDrawCalls = 3;
    state.enMagTrace.push_back(Json{{"kind", "draw"}});
    state.uiLifecycleCallCounts["title_init"] = 2;
    state.rendererQueueCallCounts["queue_push"] = 9;
    state.rendererQueueEvents.push_back(Json{{"pc", 1}});
    state.pauseProjectionCalls = 4;
    state.pauseProjectionTrace.push_back(Json{{"calls", 4}});
    // The sites are added out of order on purpose: 0x300 first, then return address 0x20 ahead of
    // 0x08 under function 0x200.
    state.sceneProjection.callsites[{0x300, 0x10}].calls = 1;
    state.sceneProjection.callsites[{0x200, 0x20}].calls = 2;
    // -6.5 is exact in binary, so the float can be compared with a double literal below without a
    // tolerance.
    state.sceneProjection.callsites[{0x200, 0x08}].lastFrustum = {1, 2, 3, 4, 5, -6.5f};
    WexorNativeGameLaunch launch;
    launch.disableCompiledFunctions = true;
    WexorA32Window::NativeHostFrameSeconds seconds;
    seconds.guest_seconds = 1.5;
    seconds.pacing_wait_seconds = 0.25;
    WexorA32Window::NativeBenchmarkWindowStats benchmark;
    std::array<double, 15> phases{};
    // Index 14 is the last of the 15 phases and must come back under the name pacing_wait, which
    // ties the array's order to the names in the document.
    phases[14] = 3.0;
    benchmark.slow_frames.Record(42, 20.0, phases);
    // The inputs hold plain pointers to the locals above, so those must outlive each call, and a
    // later change to them shows in the next document.
    NativeA32WindowSummaryInputs inputs;
    inputs.launch = &launch;
    inputs.projection_state = &state;
    inputs.phase_timing = &seconds;
    inputs.benchmark_window = &benchmark;

    Json root = Json::object();
    WexorA32Window::PutBlockEntryTraceMembers(root, inputs);
    EXPECT_EQ(root.at("enmag_trace").at("draw_calls"), 3u);
    EXPECT_EQ(root.at("enmag_trace").at("events").size(), 1u);
    EXPECT_EQ(root.at("ui_lifecycle_trace").at("call_counts").at("title_init"), 2u);
    EXPECT_EQ(root.at("renderer_queue_call_counts").at("queue_push"), 9u);
    EXPECT_EQ(root.at("renderer_queue_events").size(), 1u);
    const Json& projection = root.at("widescreen_projection");
    EXPECT_EQ(projection.size(), 10u);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> order;
    for (const Json& site : projection.at("callsites")) {
        order.emplace_back(site.at("function"), site.at("return_address"));
    }
    // The pairs order by function first and by return address second, so both 0x200 sites precede
    // 0x300 and 0x08 precedes 0x20.
    EXPECT_EQ(order,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x200, 0x08}, {0x200, 0x20}, {0x300, 0x10}}));
    EXPECT_EQ(projection.at("callsites").at(0).at("last_frustum").at(5), -6.5);
    EXPECT_EQ(projection.at("topscreen_pause_projection").at("events").size(), 1u);
    EXPECT_EQ(root.at("a32_block_profile").at("enabled"), false);
    EXPECT_EQ(root.at("true_aot_blocks").at("enabled"), false) << "compiled functions off turns these off too";
    EXPECT_EQ(root.at("true_aot_blocks").size(), 5u);
    // No process: both queues with their addresses and zeros.
    EXPECT_TRUE(root.at("renderer_command_queue_state").at("command_words").empty());
    EXPECT_EQ(root.at("renderer_command_queue_state").at("completion").at("address"), 0x5B945Cu);
    const Json& timing = root.at("phase_timing");
    EXPECT_EQ(timing.size(), 17u);
    EXPECT_EQ(timing.at("guest_seconds"), 1.5);
    EXPECT_EQ(timing.at("pacing_wait_seconds"), 0.25);
    ASSERT_EQ(timing.at("slow_frames").size(), 1u);
    EXPECT_EQ(timing.at("slow_frames").at(0).at("frame"), 42u);
    EXPECT_EQ(timing.at("slow_frames").at(0).at("phases_ms").size(), 15u);
    // This is the slow frame's own phase value in milliseconds, separate from pacing_wait_seconds
    // above, which comes from the host frame seconds.
    EXPECT_EQ(timing.at("slow_frames").at(0).at("phases_ms").at("pacing_wait"), 3.0);

    // The hub's arrays are null in its state now, and a second document writes those nulls.
    EXPECT_TRUE((*state.enMagTrace).is_null());
    // Nothing was ever pushed to this trace or to gameStateTrace, yet both end up null too: the
    // move does not depend on an array having entries.
    EXPECT_TRUE((*state.uiLifecycleTrace).is_null());
    EXPECT_TRUE((*state.gameStateTrace).is_null());
    EXPECT_TRUE((*state.rendererQueueEvents).is_null());
    EXPECT_TRUE((*state.pauseProjectionTrace).is_null());
    Json again = Json::object();
    WexorA32Window::PutBlockEntryTraceMembers(again, inputs);
    EXPECT_TRUE(again.at("enmag_trace").at("events").is_null());

    // The inputs still point at this launch, so flipping the flag is enough to switch the member
    // on in the next document.
    launch.disableCompiledFunctions = false;
    Json enabled = Json::object();
    WexorA32Window::PutBlockEntryTraceMembers(enabled, inputs);
    EXPECT_EQ(enabled.at("true_aot_blocks").at("enabled"), true);
    // The slow frame is still there in the third document, so that list is copied out of its
    // owner, unlike the traces.
    EXPECT_TRUE(enabled.at("phase_timing").at("slow_frames").size() == 1u);
}

TEST(PlayerTimingSectionTest, NeverEnteredAFinalStateWithSignedFieldsAndTheEventBound) {
    // The writer's capture before any update entry: nothing counted, the probe's message, no state.
    WexorNativeGame::NativeA32PlayerTimingProbe probe;
    WexorNativeGame::NativeA32Memory memory;
    // The memory has nothing set up and the probe has seen no update, so Capture returns an empty
    // optional and leaves its reason in the probe's last error.
    const auto none = probe.Capture(memory);
    ASSERT_FALSE(none.has_value());
    NativeWidescreenProjectionState state;
    const Json first = WexorA32Window::BuildPlayerTimingSection(probe, none, state);
    // The events are an empty array in this first document; the state's own trace is null only
    // after the section has taken it.
    EXPECT_EQ(first, Json::parse(R"({"source":"code_bin_player_update_layout","update_entries_observed":0,
        "snapshots_captured":0,"read_failures":0,"last_error":"Player_Update has not supplied a player context",
        "state":null,"events_truncated":false,"events":[]})"));
    EXPECT_TRUE((*state.playerTimingTrace).is_null());

    // A final capture that succeeded, and an event list at its bound with and without a dropped event.
    WexorNativeGame::NativeA32PlayerTimingProbe captured;
    // The counters are set by hand and no capture runs on this probe, so its last error stays
    // empty.
    captured.update_entries_observed = 10;
    captured.snapshots_captured = 3;
    WexorNativeGame::NativeA32PlayerTimingSnapshot snapshot;
    snapshot.invincibility_timer = -1;
    snapshot.shape_yaw = -16384;
    // Bit 15 alone: read as a signed 16-bit number it would be -32768, so the expected 32768 shows
    // that the flags are written unsigned.
    snapshot.background_check_flags = 0x8000;
    snapshot.time_state_update_rate = -2;
    snapshot.world_position = {1.5f, -2.0f, 0.1f};
    // Both passes hold the same 4096 events. A full list alone cannot say whether anything was
    // dropped, so the flag has to come from the state and not from the length.
    for (const bool truncated : {false, true}) {
        SCOPED_TRACE(truncated);
        // A fresh state for each pass, since building the section moves the events out and would
        // leave the second pass with null.
        NativeWidescreenProjectionState full;
        for (int i = 0; i < 4096; ++i) {
            full.playerTimingTrace.push_back(Json{{"host_frame", i}});
        }
        full.playerTimingTruncated = truncated;
        const Json section = WexorA32Window::BuildPlayerTimingSection(captured, snapshot, full);
        EXPECT_EQ(section.at("last_error"), "");
        EXPECT_EQ(section.at("snapshots_captured"), 3u);
        const Json& s = section.at("state");
        EXPECT_EQ(s.size(), 39u);
        EXPECT_EQ(s.at("invincibility_timer").get<int>(), -1);
        EXPECT_EQ(s.at("shape_yaw").get<int>(), -16384);
        EXPECT_EQ(s.at("background_check_flags"), 32768u);
        EXPECT_EQ(s.at("time_state_update_rate").get<int>(), -2);
        // Here the expected number is the widened float, about 0.100000001, not the short decimal
        // 0.1 that the settings section writes for its scale.
        EXPECT_EQ(s.at("world_position").at(2), static_cast<double>(0.1f)) << "floats are widened as they are";
        EXPECT_EQ(section.at("events").size(), 4096u);
        EXPECT_EQ(section.at("events_truncated"), truncated);
        EXPECT_TRUE((*full.playerTimingTrace).is_null());
    }
}

// Builds the section once with no sources and once with all of them set. Both documents must have
// 37 members, so a reader never has to test for a missing key.
TEST(HidInputSectionTest, AbsentSourcesUnknownNamesAPendingValueKeptAndAnUnreadableController) {
    // Nothing at all: every key with its neutral value.
    const NativeA32WindowSummaryInputs empty;
    const Json neutral = WexorA32Window::BuildHidInputSection(empty);
    EXPECT_EQ(neutral.size(), 37u);
    EXPECT_EQ(neutral.at("controls_config"), "");
    EXPECT_EQ(neutral.at("controls_profile"), "unknown");
    EXPECT_EQ(neutral.at("timeline_enabled"), false);
    EXPECT_EQ(neutral.at("timeline_path"), "");
    EXPECT_EQ(neutral.at("timeline_segments"), 0u);
    EXPECT_EQ(neutral.at("timeline_frame_origin"), "guest");
    EXPECT_EQ(neutral.at("last_accelerometer"), Json::array({0, 0, 0}));
    EXPECT_EQ(neutral.at("last_gyroscope"), Json::array({0, 0, 0}));
    EXPECT_EQ(neutral.at("mouse_polling").size(), 6u);
    EXPECT_EQ(neutral.at("free_camera_input").size(), 4u);
    EXPECT_EQ(neutral.at("native_consumer").size(), 11u);

    WexorNativeGame::NativeControlConfig config;
    // Profile 7 and aim source 9 have no names, while the free-camera source is a valid one, so
    // the fallback is shown to work field by field.
    config.profile = static_cast<DuomarRecomp::Input::ControlProfile>(7);
    config.aim_source = static_cast<DuomarRecomp::Input::MotionSource>(9);
    config.free_camera_source = DuomarRecomp::Input::MotionSource::Mouse;
    auto runtime = std::make_shared<WexorNativeGame::NativeControlConfigRuntime>("", config);
    WexorA32Window::NativeControlPollingState polling;
    polling.gameplay_mouse_owned = true;
    polling.mouse_polling.movement = 12;
    // The free-camera axis and Start's latch are reached through the callbacks' state and its routing.
    WexorA32Window::NativeCandidateDispatchState dispatch;
    // One relative sample leaves -5 and 7 pending; the section must report them with their signs
    // and count one observed sample.
    dispatch.freeCameraAxis.Observe({-5, 7, true});
    WexorA32Window::NativeSingleScreenRouting routing;
    routing.startLatch.pending = true;
    // The presses and the short releases get different counts, 4 and 1, so swapping the two
    // members would show.
    routing.startLatch.observed_presses = 4;
    routing.startLatch.released_before_read = 1;
    dispatch.singleScreenRouting = &routing;
    // The end frame is exclusive, so the segment covers frames 0 to 9. The origin "run" differs
    // from the neutral "guest", which shows that it is taken from the timeline.
    const WexorNativeGame::NativeA32InputTimeline timeline = WexorNativeGame::NativeA32InputTimeline::Parse(
        nlohmann::json::parse(R"({"schema":"wexor.native_game.input_timeline.v1","frame_origin":"run",
            "segments":[{"start_frame":0,"end_frame_exclusive":10}]})"),
        "/tmp/timeline.json");
    WexorNativeGame::NativeA32InputDiagnostics diagnostics;
    // Four different counts, so a counter written under the wrong key fails its check.
    diagnostics.frames = 30;
    diagnostics.timeline_frames = 20;
    diagnostics.segment_frames = 10;
    diagnostics.touch_frames = 2;
    // The controller state is never readable: every observation a read failure, no transitions.
    WexorA32Window::NativeInputConsumerDiagnostics consumer;
    WexorNativeGame::NativeA32Memory memory;
    // Three observations at refreshes 0, 1 and 2 of memory that cannot be read give three read
    // failures and no samples.
    for (std::uint32_t refresh = 0; refresh < 3; ++refresh) {
        consumer.Observe(memory, refresh);
    }
    NativeA32WindowSummaryInputs inputs;
    // The inputs take the address of the shared pointer itself, not of the runtime it owns, so the
    // local pointer must stay alive through the build.
    inputs.control_config_runtime = &runtime;
    inputs.control_polling_state = &polling;
    inputs.input_state = &dispatch;
    inputs.input_timeline = &timeline;
    inputs.input_diagnostics = &diagnostics;
    inputs.input_consumer_diagnostics = &consumer;
    const Json section = WexorA32Window::BuildHidInputSection(inputs);
    EXPECT_EQ(section.size(), 37u);
    EXPECT_EQ(section.at("controls_profile"), "unknown");
    EXPECT_EQ(section.at("native_aim_source"), "unknown");
    EXPECT_EQ(section.at("free_camera_source"), "mouse");
    EXPECT_EQ(section.at("gameplay_mouse_owned"), true);
    EXPECT_EQ(section.at("mouse_polling").at("movement"), 12u);
    EXPECT_EQ(section.at("free_camera_input").at("pending_x").get<int>(), -5);
    EXPECT_EQ(section.at("free_camera_input").at("pending_y").get<int>(), 7);
    EXPECT_EQ(section.at("free_camera_input").at("relative_samples_observed"), 1u);
    // Peek reads without consuming. Had the section taken the axis value, a summary written during
    // a run would swallow camera movement meant for the game.
    EXPECT_EQ(dispatch.freeCameraAxis.Peek().x, -5) << "the pending value is still pending";
    EXPECT_EQ(dispatch.freeCameraAxis.Peek().y, 7);
    EXPECT_EQ(section.at("timeline_enabled"), true);
    EXPECT_EQ(section.at("timeline_segments"), 1u);
    EXPECT_EQ(section.at("timeline_frame_origin"), "run");
    EXPECT_EQ(section.at("sampled_host_frames"), 30u);
    EXPECT_EQ(section.at("scripted_host_frames"), 20u);
    EXPECT_EQ(section.at("active_segment_host_frames"), 10u);
    EXPECT_EQ(section.at("touch_host_frames"), 2u);
    EXPECT_EQ(section.at("start_edges_observed"), 4u);
    EXPECT_EQ(section.at("start_short_presses_recovered"), 1u);
    EXPECT_EQ(section.at("start_edge_pending"), true);
    const Json& native = section.at("native_consumer");
    EXPECT_EQ(native.at("samples"), 0u);
    EXPECT_EQ(native.at("read_failures"), 3u);
    // The document holds an empty array because the transitions were still in place when it was
    // built; the null checked next is what the move left in the consumer.
    EXPECT_EQ(native.at("transitions"), Json::array());
    EXPECT_TRUE((*consumer.transitions).is_null()) << "the transitions were moved into the document";
}

}  // namespace
