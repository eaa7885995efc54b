/*
 * Writes the integrated UI object in two stages. The overload taking the summary inputs walks the
 * session's objects and fills a NativeIntegratedUiRecords with pointers to their statistics; the
 * overload taking records turns those into JSON. Null statistics are replaced by default ones up
 * front, so the long run of assignments needs no checks. The records borrow rather than copy, so
 * what they point to has to stay alive and in place until the second stage returns. Insertion
 * order is the document's key order, and it mixes values from several records.
 */
#include "tools/summary/NativeIntegratedUiSection.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/window/NativeGuestRefreshStats.h"
#include "app/window/SessionStats.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/topscreen/WexorUiProfile.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/integrated/OrbinIntegratedUiRuntime.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/OrbinUiRastelRenderer.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "game/ui/render/WexorNativeA32UiTextureProvider.h"
#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/UiSeamPhase.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace WexorA32Window {

namespace {

using Json = nlohmann::ordered_json;

// The renderer keeps its counters without the section's "renderer_" prefix.
struct RendererCounter {
    const char* key;
    std::uint64_t wexor::ui::OrbinUiRendererStats::*member;
};
constexpr std::array<RendererCounter, 6> kRendererCounters = {{
    {"renderer_frames", &wexor::ui::OrbinUiRendererStats::frames},
    {"renderer_primitives_drawn", &wexor::ui::OrbinUiRendererStats::primitives_drawn},
    {"renderer_texture_uploads", &wexor::ui::OrbinUiRendererStats::texture_uploads},
    {"renderer_texture_cache_hits", &wexor::ui::OrbinUiRendererStats::texture_cache_hits},
    {"renderer_native_texture_resolves", &wexor::ui::OrbinUiRendererStats::native_texture_resolves},
    {"renderer_native_texture_failures", &wexor::ui::OrbinUiRendererStats::native_texture_failures},
}};

// Pairs calls[i] with name(i): counts {4, 0, 2} under the names a, b and c give a = 4, b = 0 and c
// = 2, zeros included. N comes from the array, so a longer array adds keys without a change here,
// provided the name function covers the new indices. Names must differ, since a repeated one would
// overwrite the earlier count.
template <std::size_t N>
Json CallsByName(const std::array<std::uint64_t, N>& calls, std::string_view (*name)(std::size_t)) {
    Json object = Json::object();
    for (std::size_t index = 0; index < N; ++index) {
        object[std::string(name(index))] = calls[index];
    }
    return object;
}

// Adapter with the signature CallsByName expects. The cast relies on a subsystem's slot in the
// array being its enum value.
std::string_view SubsystemName(std::size_t index) {
    return wexor::ui::UiSubsystemName(static_cast<wexor::ui::UiSubsystem>(index));
}

// The same adapter for phases, so the order of calls_by_phase has to follow UiSeamPhase.
std::string_view PhaseName(std::size_t index) {
    return wexor::ui::UiSeamPhaseName(static_cast<wexor::ui::UiSeamPhase>(index));
}

// The override runtime's seven counters, then its targets, lowest physical address first.
Json TextureOverridePica(const WexorNativeGame::TopScreenTextureOverrideRuntime& runtime) {
    const WexorNativeGame::TopScreenTextureOverrideStats& stats = runtime.Stats();
    Json pica = Json::object();
    pica["observe_calls"] = stats.observe_calls;
    pica["identities_observed"] = stats.identities_observed;
    pica["target_bindings"] = stats.target_bindings;
    pica["payload_checks"] = stats.payload_checks;
    pica["applied"] = stats.applied;
    pica["already_applied"] = stats.already_applied;
    pica["no_match"] = stats.no_match;
    // This reference stays usable because targets is the last key added to pica; adding another
    // key before the loop ends could reallocate the object's storage.
    Json& targets = pica["targets"] = Json::array();
    for (const WexorNativeGame::TopScreenTextureOverrideTargetStats& target : runtime.TargetStats()) {
        Json entry = Json::object();
        entry["physical_address"] = target.physical_address;
        entry["guest_surface_address"] = target.guest_surface_address;
        entry["byte_count"] = target.byte_count;
        // The names come from texture keys the game's memory helped form.
        Json& names = entry["semantic_names"] = Json::array();
        // The names reference points into entry, so the list is filled before last_width and the
        // later keys are added. A target without names keeps an empty array.
        for (const std::string& name : target.semantic_names) {
            names.push_back(NativeA32WindowSummaryText(name));
        }
        entry["last_width"] = target.last_width;
        entry["last_height"] = target.last_height;
        entry["last_format"] = target.last_format;
        entry["last_payload_hash"] = target.last_payload_hash;
        entry["payload_checks"] = target.payload_checks;
        entry["applied"] = target.applied;
        entry["already_applied"] = target.already_applied;
        entry["no_match"] = target.no_match;
        targets.push_back(std::move(entry));
    }
    return pica;
}

// The HD font runtime's counter under `key`, 0 when the session gave none.
std::uint64_t HdFontCounter(const NativeIntegratedUiRecords& records, std::string_view key) {
    // Compares the text, not the pointers, because key is a string_view. Each name reached by the
    // scan must therefore be non-null. The first match wins, and an empty span falls through to 0.
    for (const auto& [name, value] : records.hd_font_counters) {
        if (key == name) {
            return value;
        }
    }
    return 0;
}

template <typename Record>
const Record& OrFresh(const Record* record) {
    // One default object per record type, static so that the returned reference outlives the call.
    // Callers passing null for the same type share it, so it has to stay const.
    static const Record kFresh{};
    return record != nullptr ? *record : kFresh;
}

}  // namespace

Json BuildIntegratedUiSection(const NativeIntegratedUiRecords& records) {
    const WexorNativeGame::WexorNativeUiLifecycleStats& bridge = OrFresh(records.bridge);
    const wexor::ui::OrbinIntegratedUiStats& runtime = OrFresh(records.runtime);
    const wexor::ui::OrbinUiRendererStats& renderer = OrFresh(records.renderer);
    const WexorNativeGame::WexorNativeUiTextureProviderStats& provider = OrFresh(records.provider);
    const WexorNativeGame::TopScreenVelloruTextStats& songText = OrFresh(records.song_text);
    const NativeVisualPresentationCounters& presentation = OrFresh(records.presentation);
    const NativePicaDrainStats& drain = OrFresh(records.drain);

    Json ui = Json::object();
    ui["selected_profile"] = WexorNativeGame::WexorUiProfileName(records.ui_profile);
    ui["topscreen_profile_active"] = records.topscreen_profile_active;
    ui["topscreen_gameplay_composition_observed"] = records.topscreen_gameplay_composition_observed;
    ui["backend_profile"] = NativeA32WindowSummaryText(records.backend_profile);
    ui["matched_entries"] = bridge.matched_entries;
    ui["topscreen_quest_hook_calls"] = bridge.topscreen_quest_hook_calls;
    ui["topscreen_quest_transforms"] = bridge.topscreen_quest_transforms;
    ui["topscreen_quest_hook_failures"] = bridge.topscreen_quest_hook_failures;
    ui["guest_routed_entries"] = bridge.guest_routed_entries;
    ui["host_routed_entries"] = bridge.host_routed_entries;
    ui["state_captures"] = bridge.state_captures;
    ui["fields_read"] = bridge.fields_read;
    ui["fields_missing"] = bridge.fields_missing;
    ui["last_guest_entry"] = bridge.last_guest_entry;
    ui["calls_by_subsystem"] = CallsByName(bridge.calls_by_subsystem, SubsystemName);
    ui["calls_by_phase"] = CallsByName(bridge.calls_by_phase, PhaseName);
    ui["observed_states"] = runtime.observed_states;
    ui["known_file_select_states"] = runtime.known_file_select_states;
    ui["active_file_select_states"] = runtime.active_file_select_states;
    // The flag and its value are separate keys, and the value is written even when the flag is
    // false. A reader has to test the flag first: with selected_slot_known false, selected_slot
    // tells nothing. The other known flags below work the same way, and name_entry_cursor_known
    // covers both column and row.
    ui["selected_slot_known"] = runtime.selected_slot_known;
    ui["selected_slot"] = runtime.selected_slot;
    ui["controller_state_known"] = runtime.controller_state_known;
    ui["controller_state"] = runtime.controller_state;
    ui["known_name_entry_states"] = runtime.known_name_entry_states;
    ui["active_name_entry_states"] = runtime.active_name_entry_states;
    ui["name_entry_controller_state_known"] = runtime.name_entry_controller_state_known;
    ui["name_entry_controller_state"] = runtime.name_entry_controller_state;
    ui["name_entry_keyboard_page_known"] = runtime.name_entry_keyboard_page_known;
    ui["name_entry_keyboard_page"] = runtime.name_entry_keyboard_page;
    ui["name_entry_cursor_known"] = runtime.name_entry_cursor_known;
    ui["name_entry_cursor_column"] = runtime.name_entry_cursor_column;
    ui["name_entry_cursor_row"] = runtime.name_entry_cursor_row;
    ui["name_entry_length_known"] = runtime.name_entry_length_known;
    ui["name_entry_length"] = runtime.name_entry_length;
    ui["name_entry_action_choice_known"] = runtime.name_entry_action_choice_known;
    ui["name_entry_action_choice"] = runtime.name_entry_action_choice;
    ui["name_entry_confirmation_choice_known"] = runtime.name_entry_confirmation_choice_known;
    ui["name_entry_confirmation_choice"] = runtime.name_entry_confirmation_choice;
    ui["name_entry_save_commit_timer_known"] = runtime.name_entry_save_commit_timer_known;
    ui["name_entry_save_commit_timer"] = runtime.name_entry_save_commit_timer;
    ui["shadow_presentation_frames"] = bridge.shadow_presentation_frames;
    ui["topscreen_velloru_frames"] = bridge.topscreen_velloru_frames;
    // Text builds and releases come from the song text record, while the velloru counters around
    // them are the bridge's. Either source can be missing without the other.
    ui["topscreen_velloru_text_builds"] = songText.text_builds;
    ui["topscreen_velloru_text_releases"] = songText.text_releases;
    ui["topscreen_velloru_primitives"] = bridge.topscreen_velloru_primitives;
    ui["topscreen_velloru_failures"] = bridge.topscreen_velloru_failures;
    ui["topscreen_velloru_error"] = NativeA32WindowSummaryText(bridge.topscreen_velloru_error);
    ui["shadow_presentation_primitives"] = bridge.shadow_presentation_primitives;
    ui["topscreen_native_touch_copy_frames"] = bridge.topscreen_native_touch_copy_frames;
    ui["topscreen_native_touch_copy_primitives"] = bridge.topscreen_native_touch_copy_primitives;
    ui["topscreen_native_touch_visible_primitives"] = bridge.topscreen_native_touch_visible_primitives;
    ui["topscreen_horse_stamina_visible_frames"] = bridge.topscreen_horse_stamina_visible_frames;
    ui["topscreen_horse_stamina_visible_primitives"] = bridge.topscreen_horse_stamina_visible_primitives;
    ui["version_choice_captures"] = bridge.version_choice_captures;
    ui["version_choice_last_selection"] = bridge.version_choice_last_selection;
    ui["version_choice_reveals"] = bridge.version_choice_reveals;
    ui["native_bottom_frontend_presentation_frames"] = presentation.bottom_presentations;
    // No record feeds this key, so it is 0 in every document. The explicit 64-bit type stores it
    // as an unsigned number like the counters around it. The same holds for
    // native_frontend_composition_draws and native_frontend_composed_output_hits.
    ui["native_bottom_overlay_frames"] = std::uint64_t{0};
    ui["native_menu_backdrop_draws_omitted"] = drain.backdrop_draws_suppressed;
    ui["native_menu_clear_draws_omitted"] = drain.canvas_initialisations_suppressed;
    ui["native_frontend_composition_draws"] = std::uint64_t{0};
    ui["native_frontend_presentation_active_frames"] = presentation.bottom_lookups;
    ui["native_frontend_bottom_transfer_hits"] = presentation.bottom_transfers_found;
    ui["native_frontend_composed_output_hits"] = std::uint64_t{0};
    for (const RendererCounter& counter : kRendererCounters) {
        ui[counter.key] = renderer.*counter.member;
    }
    // The provider's own summary supplies both keys and values, so a field added there appears
    // here without a change. A key that repeats one already written would replace its value.
    for (const WexorNativeGame::WexorNativeUiTextureProviderSummaryField& field :
         WexorNativeGame::WexorNativeUiTextureProviderSummary(provider)) {
        ui[std::string(field.key)] = field.value;
    }
    ui["topscreen_texture_override_pack_loaded"] = records.texture_override_pack_loaded;
    ui["hd_font_pack_loaded"] = records.hd_font_pack_loaded;
    ui["hd_font_native_blits"] = HdFontCounter(records, "hd_font_native_blits");
    ui["hd_font_style_selections"] = HdFontCounter(records, "hd_font_style_selections");
    // Turned into a JSON boolean: 1 gives true, while 0 or a missing counter gives false.
    ui["hd_font_style_choices"] = HdFontCounter(records, "hd_font_style_choices") != 0;
    ui["hd_font_atlas_rebuilds"] = HdFontCounter(records, "hd_font_atlas_rebuilds");
    ui["hd_font_texture_replacements"] = HdFontCounter(records, "hd_font_texture_replacements");
    // Both branches have to be Json for the conditional to compile, hence the wrapped nullptr. A
    // runtime that exists but has no targets gives an object with an empty targets array instead.
    ui["topscreen_texture_override_pica"] = records.texture_override_runtime != nullptr
                                                ? TextureOverridePica(*records.texture_override_runtime)
                                                : Json(nullptr);
    return ui;
}

// Each check leaves the record's own default in place when its object is missing, for example
// Wexor as the profile without a launch.
Json BuildIntegratedUiSection(const NativeA32WindowSummaryInputs& inputs) {
    NativeIntegratedUiRecords records;
    if (inputs.launch != nullptr) {
        records.ui_profile = inputs.launch->uiProfile;
    }
    if (inputs.input_state != nullptr) {
        records.topscreen_profile_active = inputs.input_state->topScreen;
        // The dispatch counts each gameplay composition it observes as a skipped lower-screen composition.
        records.topscreen_gameplay_composition_observed = inputs.input_state->lowerCompositionSkips != 0;
    }
    // The bridge supplies two records and the profile id together, so without it all three stay at
    // their defaults even if other UI objects exist. backend_profile is a view of that id, not a
    // copy.
    if (const WexorNativeGame::WexorNativeUiLifecycleBridge* bridge = inputs.ui_lifecycle_bridge) {
        records.bridge = &bridge->Stats();
        records.runtime = &bridge->Runtime().Stats();
        records.backend_profile = bridge->Runtime().Profile().id;
    }
    if (inputs.orbin_ui_renderer != nullptr) {
        records.renderer = &inputs.orbin_ui_renderer->Stats();
    }
    if (inputs.ui_texture_provider != nullptr) {
        records.provider = &inputs.ui_texture_provider->Stats();
    }
    if (inputs.song_text_runtime != nullptr) {
        records.song_text = &inputs.song_text_runtime->Stats();
    }
    // The front end's presentation counts are the visual presentation's bottom-screen counters; its omitted
    // menu backdrop and clear draws are the drain's suppressed draws.
    records.presentation = inputs.visual_interpolation_stats;
    records.drain = inputs.frame_composition_stats;
    // Declared outside the check because records keeps only a span over it; an array local to the
    // block would be gone when the section is written. Its names are null until a runtime supplies
    // them, so the span is set only then, and HdFontCounter otherwise scans nothing.
    std::array<std::pair<const char*, std::uint64_t>, 5> hdFontCounters{};
    if (inputs.hd_font_runtime != nullptr) {
        hdFontCounters = inputs.hd_font_runtime->SummaryCounters();
        records.hd_font_counters = hdFontCounters;
    }
    // The input is a pointer to the flag, so an absent flag and a false one both read as false.
    // The pack check below is alike: a missing holder and an empty holder both mean not loaded.
    records.hd_font_pack_loaded = inputs.hd_font_pack_loaded != nullptr && *inputs.hd_font_pack_loaded;
    records.texture_override_pack_loaded =
        inputs.texture_override_pack != nullptr && *inputs.texture_override_pack != nullptr;
    if (inputs.texture_override_runtime != nullptr && inputs.texture_override_runtime->has_value()) {
        // The first star reaches the optional and the second the runtime inside it. The stored
        // address points into that optional, which must not be reset before the section is built.
        records.texture_override_runtime = &**inputs.texture_override_runtime;
    }
    return BuildIntegratedUiSection(records);
}

}  // namespace WexorA32Window
