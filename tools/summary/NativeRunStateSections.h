#pragma once

// The run summary's sections of the session's state at the end of the run: the player transition ledger,
// the camera view the renderer received, DSP audio with its host output, the PICA submission counters and
// what the queue still holds, and a digest of the graphics settings.

#include <optional>

#include <nlohmann/json.hpp>

struct WexorNativeGameLaunch;

namespace Frelk::Wexor {
struct GraphicsSettings;
}

namespace WexorNativeGame {
struct NativeA32SceneViewSnapshot;
}

namespace WexorA32Window {

struct NativeA32WindowSummaryInputs;

// "temporal_event_ledger": 10 members, the events (8 members each) in the ledger's order; without a ledger
// the counters of an empty one.
nlohmann::ordered_json BuildTemporalEventLedgerSection(const NativeA32WindowSummaryInputs& inputs);

// "native_scene_view": 8 members; "state" is the snapshot the writer captured, null when the capture gave
// none. Read after the capture, so the probe's counters and error include it.
nlohmann::ordered_json BuildSceneViewSection(const NativeA32WindowSummaryInputs& inputs,
                                             const std::optional<WexorNativeGame::NativeA32SceneViewSnapshot>& view);

// "dsp_audio": 17 members with "output_queue" (15). The audio output's two event lists are moved into it
// (null in their owner afterwards; a second document writes null there). Without a player its members
// are false and 0.
nlohmann::ordered_json BuildDspAudioSection(const NativeA32WindowSummaryInputs& inputs);

// The thirteen top-level PICA submission members, "draws_submitted" to "pending_display_transfers", set
// in `root`. The queue's pending lists are read without its lock: the frame loop has ended.
void PutPicaSubmissionMembers(nlohmann::ordered_json& root, const NativeA32WindowSummaryInputs& inputs);

// "graphics_settings": 6 members with "directional_shadows" (8); enumerations as their numbers.
nlohmann::ordered_json BuildGraphicsSettingsSection(const WexorNativeGameLaunch* launch,
                                                    const Frelk::Wexor::GraphicsSettings& settings);

}  // namespace WexorA32Window
