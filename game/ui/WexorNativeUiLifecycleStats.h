#pragma once

// What the UI lifecycle bridge counted since it was built or last reset after a state load. Each field's
// name is its key in the run summary, which writes them all but the host frame number.

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/UiSeamPhase.h"

namespace WexorNativeGame {

struct WexorNativeUiLifecycleStats {
    std::uint64_t topscreen_velloru_frames = 0;
    std::uint64_t topscreen_velloru_primitives = 0;
    std::uint64_t topscreen_velloru_failures = 0;
    std::string topscreen_velloru_error;
    std::uint64_t matched_entries = 0;
    std::uint64_t guest_routed_entries = 0;
    std::uint64_t host_routed_entries = 0;
    std::uint64_t state_captures = 0;
    std::uint64_t fields_read = 0;
    std::uint64_t fields_missing = 0;
    // The last number given to BeginHostFrame or ResetAfterStateLoad.
    std::uint32_t host_frame = 0;
    std::uint32_t last_guest_entry = 0;
    std::uint64_t shadow_presentation_frames = 0;
    std::uint64_t shadow_presentation_primitives = 0;
    std::uint64_t topscreen_quest_hook_calls = 0;
    std::uint64_t topscreen_quest_transforms = 0;
    std::uint64_t topscreen_quest_hook_failures = 0;
    std::uint64_t topscreen_native_touch_copy_frames = 0;
    std::uint64_t topscreen_native_touch_copy_primitives = 0;
    std::uint64_t topscreen_native_touch_visible_primitives = 0;
    std::uint64_t topscreen_horse_stamina_visible_frames = 0;
    std::uint64_t topscreen_horse_stamina_visible_primitives = 0;
    std::uint64_t version_choice_captures = 0;
    std::int32_t version_choice_last_selection = -1;
    // The version choice is never held back, so nothing is ever revealed.
    std::uint64_t version_choice_reveals = 0;
    std::array<std::uint64_t, wexor::ui::kUiSubsystemCount> calls_by_subsystem{};
    std::array<std::uint64_t, wexor::ui::kUiSeamPhaseCount> calls_by_phase{};
};

// The run summary's object: every field by its name in field order, the two arrays as objects keyed by
// subsystem and phase name; the host frame number is left out.
nlohmann::ordered_json WexorNativeUiLifecycleSummary(const WexorNativeUiLifecycleStats& stats);

}  // namespace WexorNativeGame
