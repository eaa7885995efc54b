/*
 * Gives the three classifications of a guest UI function their text names. The functions work
 * alike and independently: the enum value is the index into a constant table, and UiNameAt handles
 * values past its end. The returned views point at string literals, so they stay valid for the
 * whole run.
 */
#include "game/ui_model/UiSeamPhase.h"

#include <array>

#include "game/ui_model/UiNameTable.h"

namespace wexor::ui {

std::string_view UiSeamPhaseName(UiSeamPhase phase) {
    static constexpr std::array<std::string_view, kUiSeamPhaseCount> kNames = {
        "update", "draw", "submit", "initialize", "reset", "input", "composite", "helper", "action", "query",
    };
    return UiNameAt(kNames, static_cast<std::size_t>(phase));
}

std::string_view UiSemanticMechanicName(UiSemanticMechanic mechanic) {
    // Laid out two to a row, so row r, counted from 0, holds values 2r and 2r + 1: row 6 has
    // name_entry (12) and inventory_items (13). Inserting a name in the middle shifts the later
    // ones away from their enum values.
    static constexpr std::array<std::string_view, kUiSemanticMechanicCount> kNames = {
        "hud_visibility",      "hud_alpha",
        "pause_session",       "item_selection",
        "item_assignment",     "arrow_type_selection",
        "equipment_selection", "quest_status",
        "map_navigation",      "system_save",
        "touch_controls",      "file_selection",
        "name_entry",          "inventory_items",
        "inventory_equipment", "inventory_upgrades",
        "inventory_ammo",      "inventory_bottles",
        "inventory_lookup",    "hud_buttons",
        "hud_health",          "hud_magic",
        "hud_minimap",         "hud_action_label",
        "hud_context_prompt",  "player_environment_hazard",
        "gameplay_frame",
    };
    return UiNameAt(kNames, static_cast<std::size_t>(mechanic));
}

std::string_view UiNativeDispositionName(UiNativeDisposition disposition) {
    // Same order as UiNativeDisposition; "replaceable" must stay first, at value 0.
    static constexpr std::array<std::string_view, kUiNativeDispositionCount> kNames = {
        "replaceable", "retain_action_sink", "retain_query", "retain_composite", "retain_ordering_owner",
    };
    return UiNameAt(kNames, static_cast<std::size_t>(disposition));
}

}  // namespace wexor::ui
