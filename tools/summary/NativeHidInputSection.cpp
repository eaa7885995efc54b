/*
 * Gathers the run's input counters and last values from several optional sources into one ordered
 * JSON object. Each source is guarded by itself, so a missing one gives default values while its
 * keys are still written. Keys come out in the order of the assignments, because ordered_json
 * keeps insertion order. Values are copied, except for the consumer's transition list, which is
 * moved out of its owner, so a second build from the same inputs finds that list gone. Two tables
 * of member pointers drive the groups of like-typed counters.
 */
#include "tools/summary/NativeHidInputSection.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "app/input/NativeControlPollingState.h"
#include "app/session/NativeInputConsumerDiagnostics.h"
#include "app/window/NativeSingleScreenRouting.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/input/NativeControlMapping.h"
#include "game/input/NativeControlNames.h"
#include "game/input/NativeInputLatches.h"
#include "game/input/model/AxisInputAccumulator.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tools/automation/NativeA32InputTimeline.h"
#include "tools/diagnostics/NativeRefreshDiagnostics.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace WexorA32Window {

namespace {

using Json = nlohmann::ordered_json;
using WexorNativeGame::NativeA32InputDiagnostics;

// The input diagnostics count under their own names; the document's keys for them.
struct InputFrameCounter {
    const char* key;
    std::uint32_t NativeA32InputDiagnostics::*member;
};

// Row order is key order in the document. The array size has to match the number of rows: a larger
// size compiles but leaves trailing entries with a null key and a null member pointer, which the
// loop in BuildHidInputSection would then use.
constexpr std::array<InputFrameCounter, 6> kInputFrameCounters = {{
    {"sampled_host_frames", &NativeA32InputDiagnostics::frames},
    {"scripted_host_frames", &NativeA32InputDiagnostics::timeline_frames},
    {"active_segment_host_frames", &NativeA32InputDiagnostics::segment_frames},
    {"button_host_frames", &NativeA32InputDiagnostics::button_frames},
    {"circle_pad_host_frames", &NativeA32InputDiagnostics::circle_frames},
    {"touch_host_frames", &NativeA32InputDiagnostics::touch_frames},
}};

struct MouseCounter {
    const char* key;
    // Separate from InputFrameCounter because these counters are 64-bit and belong to another
    // class, so neither table could hold the other's member pointers.
    std::uint64_t NativeMousePollingCounters::*member;
};

constexpr std::array<MouseCounter, 6> kMouseCounters = {{
    {"eligible", &NativeMousePollingCounters::eligible},
    {"released", &NativeMousePollingCounters::released},
    {"host_ui", &NativeMousePollingCounters::host_ui},
    {"native_ui", &NativeMousePollingCounters::native_ui},
    {"capture_transitions", &NativeMousePollingCounters::capture_transitions},
    {"movement", &NativeMousePollingCounters::movement},
}};

// Keeps component order and sign: {-1, 0, 512} becomes [-1, 0, 512], with the 16-bit pattern
// 0xFFFF read as -1.
Json Triple(const std::array<std::int16_t, 3>& value) {
    Json array = Json::array();
    for (const std::int16_t component : value) {
        array.push_back(static_cast<int>(component));
    }
    return array;
}

// The pointer is not const because the transition list is moved out through it. An absent consumer
// gives an empty list, which differs from the null of a list already taken.
Json NativeConsumer(NativeInputConsumerDiagnostics* consumer) {
    const NativeInputConsumerDiagnostics none;
    // The scalars go through this reference so that both cases share one set of assignments. The
    // transitions go through the pointer instead, so the default object's own list is never
    // dereferenced.
    const NativeInputConsumerDiagnostics& c = consumer != nullptr ? *consumer : none;
    Json section = Json::object();
    section["samples"] = c.samples;
    section["read_failures"] = c.read_failures;
    section["held_frames"] = c.held_frames;
    section["pressed_frames"] = c.pressed_frames;
    section["released_frames"] = c.released_frames;
    section["last_held"] = c.last_held;
    section["last_pressed"] = c.last_pressed;
    section["last_released"] = c.last_released;
    section["last_raw_current"] = c.last_raw_current;
    section["last_raw_previous"] = c.last_raw_previous;
    // A list already moved by an earlier document stays the null it left.
    section["transitions"] =
        consumer != nullptr ? TakeNativeA32WindowSummaryList(*consumer->transitions) : Json::array();
    return section;
}

}  // namespace

Json BuildHidInputSection(const NativeA32WindowSummaryInputs& inputs) {
    // Fetched once and held by value, so the HID fields written near the end all come from one
    // call.
    const WexorNativeGame::NativeA32HidRuntimeProfile hid = inputs.host_services != nullptr
                                                                ? inputs.host_services->HidRuntimeProfile()
                                                                : WexorNativeGame::NativeA32HidRuntimeProfile{};
    // Two levels can be empty: the pointer to the holder and the holder itself. Either way
    // controls is null, and the path and the three names take their fallbacks.
    const WexorNativeGame::NativeControlConfigRuntime* controls =
        inputs.control_config_runtime != nullptr ? inputs.control_config_runtime->get() : nullptr;
    std::optional<WexorNativeGame::NativeControlConfigSnapshot> snapshot;
    if (controls != nullptr) {
        snapshot = controls->Snapshot();
    }
    Json section = Json::object();
    section["controls_config"] = controls != nullptr ? NativeA32WindowSummaryText(controls->Path().string()) : "";
    if (snapshot) {
        const WexorNativeGame::NativeControlConfig& config = snapshot->config;
        // The profile and both sources are read from the same snapshot, so these three names
        // belong to one state of the configuration even if the runtime changes meanwhile.
        section["controls_profile"] = WexorNativeGame::NativeControlProfileName(config.profile);
        section["native_aim_source"] = WexorNativeGame::NativeMotionSourceName(config.aim_source);
        section["free_camera_source"] = WexorNativeGame::NativeMotionSourceName(config.free_camera_source);
    } else {
        section["controls_profile"] = "unknown";
        section["native_aim_source"] = "unknown";
        section["free_camera_source"] = "unknown";
    }
    const NativeControlPollingState polling =
        inputs.control_polling_state != nullptr ? *inputs.control_polling_state : NativeControlPollingState{};
    section["gameplay_mouse_owned"] = polling.gameplay_mouse_owned;
    // The reference points into section's storage, which ordered_json may reallocate when a key is
    // added. All mouse keys are therefore written before the next key goes into section;
    // freeCamera below follows the same rule.
    Json& mouse = section["mouse_polling"] = Json::object();
    for (const MouseCounter& counter : kMouseCounters) {
        mouse[counter.key] = polling.mouse_polling.*counter.member;
    }
    Json& freeCamera = section["free_camera_input"] = Json::object();
    const DuomarRecomp::Input::AxisInputAccumulator* axis =
        inputs.input_state != nullptr ? &inputs.input_state->freeCameraAxis : nullptr;
    freeCamera["pending_x"] = axis != nullptr ? static_cast<int>(axis->Peek().x) : 0;
    freeCamera["pending_y"] = axis != nullptr ? static_cast<int>(axis->Peek().y) : 0;
    freeCamera["relative_samples_observed"] = axis != nullptr ? axis->RelativeSamplesObserved() : 0;
    freeCamera["relative_samples_consumed"] = axis != nullptr ? axis->RelativeSamplesConsumed() : 0;
    // A named default object rather than a temporary: a conditional that mixes the existing
    // timeline with a temporary would copy the timeline, while this one only binds a reference.
    const WexorNativeGame::NativeA32InputTimeline none;
    const WexorNativeGame::NativeA32InputTimeline& timeline =
        inputs.input_timeline != nullptr ? *inputs.input_timeline : none;
    section["timeline_enabled"] = timeline.Enabled();
    section["timeline_path"] = NativeA32WindowSummaryText(timeline.SourcePath().string());
    section["timeline_segments"] = timeline.SegmentCount();
    section["timeline_frame_origin"] = WexorNativeGame::NativeA32InputTimelineFrameOriginName(timeline.FrameOrigin());
    for (const InputFrameCounter& counter : kInputFrameCounters) {
        section[counter.key] = inputs.input_diagnostics != nullptr ? inputs.input_diagnostics->*counter.member : 0u;
    }
    // Start's latch is kept by the single-screen routing, which the callbacks' state points at.
    const NativeSingleScreenRouting* routing =
        inputs.input_state != nullptr ? inputs.input_state->singleScreenRouting : nullptr;
    // Either missing link, no input state or no routing, ends in a default latch. Holding a copy
    // lets the three start keys be written without further checks.
    const WexorNativeGame::NativeA32PolledButtonLatch latch =
        routing != nullptr ? routing->startLatch : WexorNativeGame::NativeA32PolledButtonLatch{};
    section["start_edges_observed"] = latch.observed_presses;
    section["start_short_presses_recovered"] = latch.released_before_read;
    section["start_edge_pending"] = latch.pending;
    section["shared_memory_mapped"] = hid.shared_memory_mapped;
    section["samples_written"] = hid.samples_written;
    section["accelerometer_samples_written"] = hid.accelerometer_samples_written;
    section["gyroscope_samples_written"] = hid.gyroscope_samples_written;
    section["event_batches_signaled"] = hid.event_batches_signaled;
    section["last_sample_tick"] = hid.last_sample_tick;
    section["last_buttons"] = hid.last_buttons;
    section["last_additions"] = hid.last_additions;
    section["last_removals"] = hid.last_removals;
    section["last_circle_pad_x"] = static_cast<int>(hid.last_circle_pad_x);
    section["last_circle_pad_y"] = static_cast<int>(hid.last_circle_pad_y);
    section["next_pad_index"] = hid.next_pad_index;
    section["last_accelerometer"] = Triple(hid.last_accelerometer);
    section["last_gyroscope"] = Triple(hid.last_gyroscope);
    section["next_accelerometer_index"] = hid.next_accelerometer_index;
    section["next_gyroscope_index"] = hid.next_gyroscope_index;
    section["native_consumer"] = NativeConsumer(inputs.input_consumer_diagnostics);
    return section;
}

}  // namespace WexorA32Window
