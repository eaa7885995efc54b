#pragma once

// The UI backend the lifecycle bridge owns. It keeps the all-guest profile, so the game's own UI runs as
// always, and alongside rebuilds three screens from the captured state as a shadow presentation with the
// native replacement art: the gameplay HUD (cut from the game's pause-shared textures through the HUD
// asset catalog), the file-select screen and the name-entry screen. It also keeps what it last saw of the
// file-select and name-entry screens, for the run summary. Reads no guest memory and throws on no input.

#include <cstdint>
#include <vector>

#include "game/ui/integrated/OrbinGameplayHudLayout.h"
#include "game/ui/integrated/WexorHudAssetCatalog.h"
#include "game/ui_model/UiBackend.h"

namespace wexor::ui {

// Counters of observations, and the last known value of each screen value with whether the last
// observation knew it: a value is only overwritten by an observation that knows it.
struct OrbinIntegratedUiStats {
    std::uint64_t observed_states = 0;
    // With the file-select controller state and the selected slot both known.
    std::uint64_t known_file_select_states = 0;
    // With the file-select controller state known and non-zero.
    std::uint64_t active_file_select_states = 0;
    bool selected_slot_known = false;
    std::int32_t selected_slot = 0;
    bool controller_state_known = false;
    std::int32_t controller_state = 0;
    std::uint64_t known_name_entry_states = 0;
    std::uint64_t active_name_entry_states = 0;
    bool name_entry_controller_state_known = false;
    std::int32_t name_entry_controller_state = 0;
    bool name_entry_keyboard_page_known = false;
    std::int32_t name_entry_keyboard_page = 0;
    // Known only when both the column and the row are.
    bool name_entry_cursor_known = false;
    std::int32_t name_entry_cursor_column = 0;
    std::int32_t name_entry_cursor_row = 0;
    bool name_entry_length_known = false;
    std::int32_t name_entry_length = 0;
    bool name_entry_action_choice_known = false;
    std::int32_t name_entry_action_choice = 0;
    bool name_entry_confirmation_choice_known = false;
    std::int32_t name_entry_confirmation_choice = 0;
    bool name_entry_save_commit_timer_known = false;
    std::int32_t name_entry_save_commit_timer = 0;
};

class OrbinIntegratedUiRuntime final : public UiBackend {
public:
    // "orbin-integrated-shadow" with every owner the guest; the HUD sources are the three pause-shared
    // keys with zero addresses.
    OrbinIntegratedUiRuntime();
    // Takes everything over; the source is left with empty strings and an empty catalog.
    OrbinIntegratedUiRuntime& operator=(OrbinIntegratedUiRuntime&& other) noexcept;

    const UiBackendProfile& Profile() const override { return profile_; }
    UiFramePlan PlanFrame(UiSubsystem subsystem) const override;
    // A view without a state is an observation in which nothing is known.
    void ObserveState(UiBackendStateView state) override;
    // The integrated screens take no input.
    UiBackendIntent HandleInput(const UiInputEvent& event) override;
    // Subsystem 0 the gameplay HUD, 7 the file-select screen, 8 the name-entry screen; nothing for the
    // others, nor for a view without a state.
    void AppendPresentation(UiSubsystem subsystem, UiBackendStateView state,
                            std::vector<UiPrimitive>& primitives) const override;

    // Rebuilds the catalog only when an address or key of the sources changed.
    void SetHudTextureSources(WexorHudTextureSources sources);
    const OrbinIntegratedUiStats& Stats() const { return stats_; }
    const WexorHudTextureSources& HudTextureSources() const { return hud_texture_sources_; }
    const WexorHudAssetCatalog& Catalog() const { return catalog_; }
    const OrbinGameplayHudLayout& Layout() const { return layout_; }

private:
    UiBackendProfile profile_;
    OrbinIntegratedUiStats stats_;
    WexorHudTextureSources hud_texture_sources_;
    WexorHudAssetCatalog catalog_;
    OrbinGameplayHudLayout layout_;
};

}  // namespace wexor::ui
