/*
 * Writes the single-screen HUD configuration and the gameplay-action counters into the run
 * summary. One builder gives just the config path, the other every option, read through a single
 * reference to either the session's configuration or a default one. Enumerations go through name
 * functions, and small integers through casts that keep their sign. Nothing is modified, and the
 * three pointers are checked independently of one another.
 */
#include "tools/summary/NativeTopScreenSettingsSection.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "app/launch/WexorNativeGameLaunch.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/config/TopScreenUiConfigNames.h"
#include "game/topscreen/routing/TopScreenGameplayDpad.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace WexorA32Window {

namespace {

using Json = nlohmann::ordered_json;
using WexorNativeGame::TopScreenGameplayActionConsumerStats;

// Pairs a document key with the consumer's counter, so that the loop in
// BuildTopScreenSettingsSection can write all of them under "gameplay_actions".
struct ActionCounter {
    const char* key;
    std::uint64_t TopScreenGameplayActionConsumerStats::*member;
};

// The size must equal the number of entries: a missing one would leave a null key and a null
// member pointer at the end.
constexpr std::array<ActionCounter, 7> kActionCounters = {{
    {"attempts", &TopScreenGameplayActionConsumerStats::attempts},
    {"eligible", &TopScreenGameplayActionConsumerStats::eligible},
    {"equipment_changes", &TopScreenGameplayActionConsumerStats::equipment_changes},
    {"player_refreshes", &TopScreenGameplayActionConsumerStats::player_refreshes},
    {"direct_item_assignments", &TopScreenGameplayActionConsumerStats::direct_item_assignments},
    {"direct_item_triggers", &TopScreenGameplayActionConsumerStats::direct_item_triggers},
    {"direct_item_clears", &TopScreenGameplayActionConsumerStats::direct_item_clears},
}};

// The position in the array is the slot, so names are written in slot order and repeated actions
// stay repeated.
Json DpadNames(const WexorNativeGame::TopScreenDpadAssignment& slots) {
    Json names = Json::array();
    for (const auto action : slots) {
        names.push_back(WexorNativeGame::TopScreenDpadActionName(action));
    }
    return names;
}

// Widening 0.7f gives 0.699999988...; two decimals are what the option means.
double RoundedHudScale(float scale) {
    // 0.7f times 100 is about 69.999999, rounds to 70 and gives 0.7. A finer value loses digits:
    // 0.125f becomes 12.5, rounds away from zero to 13 and is written as 0.13.
    return std::round(static_cast<double>(scale) * 100.0) / 100.0;
}

}  // namespace

Json BuildTopScreenConfigMember(const WexorNativeGameLaunch* launch) {
    // An empty path counts as no path, so a reader sees null and never "".
    if (launch == nullptr || launch->topScreenConfigPath.empty()) {
        return Json(nullptr);
    }
    // The path is the user's and may not be UTF-8.
    return NativeA32WindowSummaryText(launch->topScreenConfigPath);
}

Json BuildTopScreenSettingsSection(const WexorNativeGameLaunch* launch,
                                   const WexorNativeGame::TopScreenUiConfig* config,
                                   const TopScreenGameplayActionConsumerStats* actions) {
    // Has to be a named local: c may refer to it until the end of the function.
    const WexorNativeGame::TopScreenUiConfig defaults;
    const WexorNativeGame::TopScreenUiConfig& c = config != nullptr ? *config : defaults;
    // Depends on the path alone and not on the configuration pointer, so "external_json" says that
    // a file was named, not where the values below came from.
    const bool external = launch != nullptr && !launch->topScreenConfigPath.empty();
    // Signed 8-bit fields go through int so that -1 stays -1; unsigned ones through unsigned.
    const auto s = [](std::int8_t value) { return static_cast<int>(value); };
    // The signed helper above takes std::int8_t, so each field must go to the right one: an
    // unsigned 200 passed to it would arrive as -56, and a signed -1 passed here would be written
    // as 4294967295.
    const auto u = [](auto value) { return static_cast<unsigned>(value); };
    Json section = Json::object();
    section["source"] = external ? "external_json" : "built_in_defaults";
    section["hud_layout"] = WexorNativeGame::TopScreenHudLayoutName(c.hud_layout);
    section["hud_scale"] = RoundedHudScale(c.hud_scale);
    section["hud_margin_x"] = s(c.hud_margin_x);
    section["hud_margin_y"] = s(c.hud_margin_y);
    section["magic_bar_y"] = u(c.magic_bar_y);
    section["dpad_offset_x"] = s(c.dpad_offset_x);
    section["dpad_offset_y"] = s(c.dpad_offset_y);
    section["dpad_size_percent"] = u(c.dpad_size_percent);
    section["button_group_offset_x"] = s(c.button_group_offset_x);
    section["button_group_offset_y"] = s(c.button_group_offset_y);
    section["button_group_size_percent"] = u(c.button_group_size_percent);
    section["minimap_visible"] = c.minimap_visible;
    section["render_hud"] = c.render_hud;
    section["render_dpad_icons"] = c.render_dpad_icons;
    section["render_items_hint"] = c.render_items_hint;
    section["select_action"] = WexorNativeGame::TopScreenSelectActionName(c.select_action);
    section["exit_items_to_save_screen"] = c.exit_items_to_save_screen;
    section["camera_zoom_percent"] = u(c.camera_zoom_percent);
    section["camera_fov_percent"] = u(c.camera_fov_percent);
    section["dpad_child"] = DpadNames(c.dpad_child);
    section["dpad_adult"] = DpadNames(c.dpad_adult);
    section["free_camera_enabled"] = c.free_camera_enabled;
    section["free_camera_speed_level"] = u(c.free_camera_speed_level);
    section["free_camera_smoothing"] = WexorNativeGame::TopScreenFreeCameraSmoothingName(c.free_camera_smoothing);
    section["free_camera_invert_x"] = c.free_camera_invert_x;
    section["free_camera_invert_y"] = c.free_camera_invert_y;
    section["c_stick_aim_speed_level"] = u(c.c_stick_aim_speed_level);
    section["c_stick_aim_invert_x"] = c.c_stick_aim_invert_x;
    section["c_stick_aim_invert_y"] = c.c_stick_aim_invert_y;
    section["quick_put_away"] = c.quick_put_away;
    section["landing_roll_fix"] = c.landing_roll_fix;
    section["roll_dash"] = c.roll_dash;
    section["aiming_reticle"] = c.aiming_reticle;
    section["rain_3d"] = c.rain_3d;
    section["rain_3d_density_percent"] = u(c.rain_3d_density_percent);
    // The reference points into the section's member storage, a vector in ordered_json, so it is
    // valid only until the next key is added. The loop has finished with it before the two members
    // below are set.
    Json& counters = section["gameplay_actions"] = Json::object();
    for (const ActionCounter& counter : kActionCounters) {
        // The check is made for each value, not around the loop, so all the keys exist even
        // without a consumer.
        counters[counter.key] = actions != nullptr ? actions->*counter.member : 0u;
    }
    // This build neither reads the guest's saved preferences nor offers preference chords.
    section["guest_save_preferences_used"] = false;
    section["gameplay_preference_chords_enabled"] = false;
    return section;
}

}  // namespace WexorA32Window
