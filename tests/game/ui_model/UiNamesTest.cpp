// Every name function of the UI model: the names in their value order, and "invalid" from the first value
// past the last one.

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui_model/UiNativeAction.h"
#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/UiSeamPhase.h"

namespace {

using namespace wexor::ui;

// Enum is deduced from the function passed in, so one helper serves every name function of this
// shape. The expected list carries the values by position: its first name belongs to value 0.
template <typename Enum>
void ExpectNames(std::string_view (*name)(Enum), const std::vector<std::string_view>& expected) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // EXPECT_EQ carries on after a mismatch, and the streamed index tells which value had the
        // wrong name.
        EXPECT_EQ(name(static_cast<Enum>(i)), expected[i]) << i;
    }
    // The list's length is also the first value past the end. Ten subsystem names mean value 10
    // must be "invalid", so a value that gains a name without joining the list fails here.
    EXPECT_EQ(name(static_cast<Enum>(expected.size())), "invalid");
    // A value far past the end must give the same answer, not just the first one.
    EXPECT_EQ(name(static_cast<Enum>(255)), "invalid");
}

// The three enums share one test but not one length: subsystems and phases end at 9, dispositions
// at 4.
TEST(UiNamesTest, SubsystemsPhasesAndDispositions) {
    ExpectNames(&UiSubsystemName, {"gameplay_hud", "pause_shell", "items", "equipment", "quest_status", "map",
                                   "system_menu", "file_select", "name_entry", "touch_controls"});
    ExpectNames(&UiSeamPhaseName,
                {"update", "draw", "submit", "initialize", "reset", "input", "composite", "helper", "action", "query"});
    ExpectNames(&UiNativeDispositionName,
                {"replaceable", "retain_action_sink", "retain_query", "retain_composite", "retain_ordering_owner"});
}

// Read the list row by row, left to right: "hud_visibility" is 0, "hud_alpha" 1 and
// "pause_session" 2. The last, "gameplay_frame", is 26, so 27 must be "invalid". Inserting a name
// in the middle shifts every later value.
TEST(UiNamesTest, SemanticMechanics) {
    ExpectNames(&UiSemanticMechanicName, {"hud_visibility",      "hud_alpha",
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
                                          "gameplay_frame"});
}

TEST(UiNamesTest, NativeActionKindsInvocationsAndResults) {
    ExpectNames(&UiNativeActionKindName,
                {"change_hud_visibility", "try_equip_category_slot", "continue_save_flow", "replace_inventory_item",
                 "change_equipment", "swap_pause_inventory_slots", "refresh_pause_inventory", "change_upgrade",
                 "change_ammo", "delete_equipment", "update_bottle_item"});
    ExpectNames(&UiNativeActionInvocationName, {"backend_request", "native_frame_continuation", "native_maintenance"});
    // "none" is a proper name, that of value 0, and is distinct from the "invalid" expected from
    // value 3 on.
    ExpectNames(&UiNativeActionResultKindName, {"none", "boolean", "item_id"});
}

// The key must begin with "wexor/", slash included and in lower case. The cases cover the bare
// word, the prefix with nothing after it, another namespace, a capital letter, an empty key and
// the prefix one character late.
TEST(UiNamesTest, OnlyKeysInTheWexorNamespaceAreHudTextures) {
    struct Case {
        const char* key;
        bool wexor;
    };
    for (const Case& c : std::vector<Case>{{"wexor", false},
                                           {"wexor/", true},
                                           {"wexor/x", true},
                                           {"wexor/native/pause_shared/item_icons", true},
                                           {"orbin/glyph/41", false},
                                           {"Wexor/x", false},
                                           {"", false},
                                           {"xwexor/", false}}) {
        // Only the key is set here, so the other fields keep their defaults; the key is printed on
        // failure to show which case broke.
        EXPECT_EQ(IsWexorHudTextureIdentity(UiTextureIdentity{.key = c.key}), c.wexor) << c.key;
    }
    // The addresses play no part.
    EXPECT_FALSE(IsWexorHudTextureIdentity({.object_address = 0x100, .data_address = 0x200, .key = "wexor"}));
}

}  // namespace
