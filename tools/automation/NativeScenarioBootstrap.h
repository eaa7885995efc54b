#pragma once

// Drives the running game to one recipe's entrance the way the game itself changes scene (through its own
// entrance-request and transition-effect routines, called inside the guest process) and then watches the
// arrived scene for the recipe's settle and capture budgets, judging progress only by the game's entrance
// and PlayState fields in guest memory. One Advance is one step, run before each guest refresh.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/automation/NativeScenarioCatalog.h"

namespace WexorNativeGame {

class NativeA32Process;

enum class NativeScenarioBootstrapStatus : std::uint8_t {
    WaitingForPlayState = 0,
    WaitingForTransitionSlot = 1,
    Requested = 2,
    Settling = 3,
    Capturing = 4,
    Complete = 5,
    Failed = 6,
};

// The status document's name of a status; "unknown" for a value outside the enumeration.
const char* NativeScenarioBootstrapStatusName(NativeScenarioBootstrapStatus status);

// One state the bootstrap read from the game.
struct NativeScenarioStateObservation {
    std::uint64_t guest_frame = 0;
    std::uint32_t current_entrance = 0;
    std::uint16_t pending_entrance = 0;
    std::uint16_t scene_id = 0;
};

struct NativeScenarioBootstrapStats {
    NativeScenarioBootstrapStatus status = NativeScenarioBootstrapStatus::WaitingForPlayState;
    std::uint64_t first_observed_guest_frame = 0;
    std::uint64_t request_guest_frame = 0;
    std::uint64_t ready_guest_frame = 0;
    std::uint64_t complete_guest_frame = 0;
    std::uint32_t play_state_address = 0;
    std::uint32_t current_entrance = 0;
    std::uint16_t pending_entrance = 0xFFFF;
    std::uint16_t observed_scene_id = 0xFFFF;
    std::uint8_t transition_effect = 0;
    std::uint32_t settle_frames_observed = 0;
    std::uint32_t capture_frames_observed = 0;
    std::uint64_t play_state_wait_frames = 0;
    std::uint64_t transition_slot_wait_frames = 0;
    std::uint64_t transition_helper_calls = 0;
    std::uint64_t transition_effect_preparation_calls = 0;
    std::uint64_t transition_helper_rejections = 0;
    bool transition_request_accepted = false;
    std::uint64_t requested_entrance_first_observed_guest_frame = 0;
    std::uint64_t target_scene_after_entrance_guest_frame = 0;
    bool requested_entrance_observed_after_request = false;
    bool target_scene_observed_after_entrance = false;
    std::uint32_t resolved_entrance = 0;
    std::uint16_t native_departure_entrance = 0xFFFF;
    bool target_identity_validated = false;
    bool entrance_normalized_by_native_loader = false;
    bool already_at_target = false;
    std::string identity_validation;
    std::string completion_reason;
    std::string error;
    std::vector<NativeScenarioStateObservation> state_trace;  // changes only
    bool started = false;
    bool entrance_reached = false;
};

class NativeScenarioBootstrap {
public:
    NativeScenarioBootstrap(const NativeScenarioRuntimeContract& contract, NativeScenarioRecipe recipe);

    // One step at this guest frame with the game's current PlayState (0 while there is none). False when
    // the scenario failed, now or earlier, with the message in *error (when given); a finished scenario
    // changes nothing.
    bool Advance(NativeA32Process& process, std::uint32_t play_state, std::uint64_t frame, std::string* error);
    bool Finished() const;
    bool Ready() const;
    bool Complete() const;
    const NativeScenarioRecipe& Recipe() const { return recipe_; }
    const NativeScenarioBootstrapStats& Stats() const { return stats_; }
    // The status document; every field stays for it after a failure.
    nlohmann::json ToJson() const;

private:
    bool ReadState(NativeA32Process& process, std::uint32_t play_state, std::uint32_t* entrance, std::uint16_t* pending,
                   std::uint16_t* scene, std::string* error);
    bool Fail(const std::string& message, std::string* error);
    bool AdvanceAfterTarget(std::uint64_t frame, std::uint32_t entrance, std::uint16_t pending, std::uint16_t scene,
                            std::string* error);
    bool Request(NativeA32Process& process, std::uint32_t play_state, std::uint64_t frame, std::string* error);

    NativeScenarioRuntimeContract contract_;
    NativeScenarioRecipe recipe_;
    NativeScenarioBootstrapStats stats_;
};

}  // namespace WexorNativeGame
