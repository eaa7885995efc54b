/*
 * Flattens the bridge's counters into one JSON object for the run summary. Plain values are copied
 * first, then each of the two call arrays is turned into a nested object whose keys come from the
 * enum name functions. The stats are only read and nothing is kept between calls, so a summary can
 * be taken more than once.
 */
#include "game/ui/WexorNativeUiLifecycleStats.h"

#include <string>

#include <nlohmann/json.hpp>

namespace WexorNativeGame {

nlohmann::ordered_json WexorNativeUiLifecycleSummary(const WexorNativeUiLifecycleStats& stats) {
    // ordered_json keeps keys in insertion order, so the sequence of assignments below is the
    // order in the output; moving a line moves its key.
    nlohmann::ordered_json ordered;
    ordered["topscreen_velloru_frames"] = stats.topscreen_velloru_frames;
    ordered["topscreen_velloru_primitives"] = stats.topscreen_velloru_primitives;
    ordered["topscreen_velloru_failures"] = stats.topscreen_velloru_failures;
    ordered["topscreen_velloru_error"] = stats.topscreen_velloru_error;
    ordered["matched_entries"] = stats.matched_entries;
    ordered["guest_routed_entries"] = stats.guest_routed_entries;
    ordered["host_routed_entries"] = stats.host_routed_entries;
    ordered["state_captures"] = stats.state_captures;
    ordered["fields_read"] = stats.fields_read;
    ordered["fields_missing"] = stats.fields_missing;
    ordered["last_guest_entry"] = stats.last_guest_entry;
    ordered["shadow_presentation_frames"] = stats.shadow_presentation_frames;
    ordered["shadow_presentation_primitives"] = stats.shadow_presentation_primitives;
    ordered["topscreen_quest_hook_calls"] = stats.topscreen_quest_hook_calls;
    ordered["topscreen_quest_transforms"] = stats.topscreen_quest_transforms;
    ordered["topscreen_quest_hook_failures"] = stats.topscreen_quest_hook_failures;
    ordered["topscreen_native_touch_copy_frames"] = stats.topscreen_native_touch_copy_frames;
    ordered["topscreen_native_touch_copy_primitives"] = stats.topscreen_native_touch_copy_primitives;
    ordered["topscreen_native_touch_visible_primitives"] = stats.topscreen_native_touch_visible_primitives;
    ordered["topscreen_horse_stamina_visible_frames"] = stats.topscreen_horse_stamina_visible_frames;
    ordered["topscreen_horse_stamina_visible_primitives"] = stats.topscreen_horse_stamina_visible_primitives;
    ordered["version_choice_captures"] = stats.version_choice_captures;
    // Signed, unlike the counters around it: the field starts at -1, which is what appears when no
    // selection was stored.
    ordered["version_choice_last_selection"] = stats.version_choice_last_selection;
    ordered["version_choice_reveals"] = stats.version_choice_reveals;
    // Started as an explicit object because a default-constructed value is null; with no slots the
    // result is {} and not null.
    nlohmann::ordered_json subsystems = nlohmann::ordered_json::object();
    // The slot number is cast straight to the enum, so slot 0 must belong to the enumerator with
    // value 0, and so on. Names have to differ, since a repeated name would overwrite the earlier
    // count.
    for (std::size_t index = 0; index < stats.calls_by_subsystem.size(); ++index) {
        subsystems[std::string(wexor::ui::UiSubsystemName(static_cast<wexor::ui::UiSubsystem>(index)))] =
            stats.calls_by_subsystem[index];
    }
    ordered["calls_by_subsystem"] = std::move(subsystems);
    nlohmann::ordered_json phases = nlohmann::ordered_json::object();
    // Zero counts are written too, so the set of phase keys does not depend on what happened in
    // the run.
    for (std::size_t index = 0; index < stats.calls_by_phase.size(); ++index) {
        phases[std::string(wexor::ui::UiSeamPhaseName(static_cast<wexor::ui::UiSeamPhase>(index)))] =
            stats.calls_by_phase[index];
    }
    ordered["calls_by_phase"] = std::move(phases);
    return ordered;
}

}  // namespace WexorNativeGame
