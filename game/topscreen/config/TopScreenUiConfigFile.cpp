#include "game/topscreen/config/TopScreenUiConfigFile.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "runtime/guest/common/ErrorText.h"
#include "vuri/resource/BoundedJson.h"

namespace WexorNativeGame {

namespace {

constexpr std::string_view kSchemaV2 = "wexor_topscreen_ui_v2";
constexpr std::string_view kSchemaV1 = "wexor_topscreen_ui_v1";

constexpr std::string_view kMembersV2[] = {
    "schema",
    "hud_layout",
    "hud_scale",
    "hud_margin_x",
    "hud_margin_y",
    "magic_bar_y",
    "dpad_offset_x",
    "dpad_offset_y",
    "dpad_size_percent",
    "button_group_offset_x",
    "button_group_offset_y",
    "button_group_size_percent",
    "minimap_visible",
    "render_hud",
    "render_dpad_icons",
    "render_items_hint",
    "select_action",
    "exit_items_to_save_screen",
    "camera_zoom_percent",
    "camera_fov_percent",
    "dpad_child",
    "dpad_adult",
    "free_camera_enabled",
    "free_camera_speed_level",
    "free_camera_smoothing",
    "free_camera_invert_x",
    "free_camera_invert_y",
    "c_stick_aim_speed_level",
    "c_stick_aim_invert_x",
    "c_stick_aim_invert_y",
    "quick_put_away",
    "landing_roll_fix",
    "roll_dash",
    "aiming_reticle",
    "rain_3d",
    "rain_3d_density_percent",
    "items_shortcut_order",
};

constexpr std::string_view kMembersV1[] = {
    "schema",
    "hud_layout",
    "hud_scale",
    "minimap_visible",
    "orbin_camera_zoom",
    "free_camera_enabled",
    "free_camera_speed",
    "free_camera_invert_x",
    "free_camera_invert_y",
};

bool CheckDocumentFrame(const nlohmann::json& document, std::string* error) {
    if (!document.is_object()) {
        return Fail(error, "TopScreen UI config root must be an object");
    }
    const auto schema = document.find("schema");
    if (schema == document.end() || !schema->is_string()) {
        return Fail(error, "TopScreen UI config schema is missing");
    }
    const std::string& name = schema->get_ref<const std::string&>();
    if (name != kSchemaV2 && name != kSchemaV1) {
        return Fail(error, "TopScreen UI config schema must be wexor_topscreen_ui_v2");
    }
    const std::span<const std::string_view> allowed = name == kSchemaV2 ? std::span<const std::string_view>(kMembersV2)
                                                                        : std::span<const std::string_view>(kMembersV1);
    // The object keeps its members in byte order, so the first unknown one found is the first in that order.
    for (const auto& [key, value] : document.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            return Fail(error, "unknown TopScreen UI config field: " + key);
        }
    }
    return true;
}

}  // namespace

bool LoadTopScreenUiConfig(const std::filesystem::path& path, TopScreenUiConfig* out, std::string* error) {
    // A folder opens as a stream here and fails only when read, by an exception; neither may escape.
    std::error_code kind;
    if (std::filesystem::is_directory(path, kind)) {
        return Fail(error, "cannot open TopScreen UI config: " + path.string() + " is a folder");
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return Fail(error, "cannot open TopScreen UI config: " + path.string());
    }
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return Fail(error, "cannot read TopScreen UI config: " + path.string());
    }
    nlohmann::json document;
    try {
        document = Vuri::ParseBoundedJson(text, false);
    } catch (const std::exception& exception) {
        return Fail(error, std::string("cannot parse TopScreen UI config: ") + exception.what());
    }
    if (out == nullptr) {
        return Fail(error, "TopScreen UI config output is null");
    }
    return CheckDocumentFrame(document, error);
}

}  // namespace WexorNativeGame
