#include "game/topscreen/config/TopScreenUiConfigFile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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
#include "vuri/utils/filesystemtools/AtomicFile.h"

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

namespace {

constexpr const char* kHudLayoutNames[] = {"normal", "restoration"};
constexpr const char* kSelectActionNames[] = {"save_screen", "minimap_toggle"};
constexpr const char* kSmoothingNames[] = {"off", "light", "medium", "default", "heavy"};
constexpr const char* kDpadActionNames[] = {
    "none",      "view",      "velloru",      "drummet_boots",    "skiffel_boots",
    "item_zr",   "item_zl",   "sword_toggle", "all_boots_toggle", "minimap_toggle",
    "boomerang", "slingshot", "tunic_toggle", "shield_toggle"};

template <std::size_t N, typename Value>
const char* NameOf(const char* const (&names)[N], Value value) {
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : "unknown";
}

nlohmann::json DpadNames(const TopScreenDpadAssignment& assignment) {
    nlohmann::json names = nlohmann::json::array();
    for (const TopScreenDpadAction action : assignment) {
        names.push_back(NameOf(kDpadActionNames, action));
    }
    return names;
}

nlohmann::json DocumentOf(const TopScreenUiConfig& c) {
    return nlohmann::json{
        {"schema", std::string(kSchemaV2)},
        {"hud_layout", NameOf(kHudLayoutNames, c.hud_layout)},
        {"hud_scale", static_cast<double>(c.hud_scale)},
        {"hud_margin_x", c.hud_margin_x},
        {"hud_margin_y", c.hud_margin_y},
        {"magic_bar_y", c.magic_bar_y},
        {"dpad_offset_x", c.dpad_offset_x},
        {"dpad_offset_y", c.dpad_offset_y},
        {"dpad_size_percent", c.dpad_size_percent},
        {"button_group_offset_x", c.button_group_offset_x},
        {"button_group_offset_y", c.button_group_offset_y},
        {"button_group_size_percent", c.button_group_size_percent},
        {"minimap_visible", c.minimap_visible},
        {"render_hud", c.render_hud},
        {"render_dpad_icons", c.render_dpad_icons},
        {"render_items_hint", c.render_items_hint},
        {"select_action", NameOf(kSelectActionNames, c.select_action)},
        {"exit_items_to_save_screen", c.exit_items_to_save_screen},
        {"camera_zoom_percent", c.camera_zoom_percent},
        {"camera_fov_percent", c.camera_fov_percent},
        {"dpad_child", DpadNames(c.dpad_child)},
        {"dpad_adult", DpadNames(c.dpad_adult)},
        {"free_camera_enabled", c.free_camera_enabled},
        {"free_camera_speed_level", c.free_camera_speed_level},
        {"free_camera_smoothing", NameOf(kSmoothingNames, c.free_camera_smoothing)},
        {"free_camera_invert_x", c.free_camera_invert_x},
        {"free_camera_invert_y", c.free_camera_invert_y},
        {"c_stick_aim_speed_level", c.c_stick_aim_speed_level},
        {"c_stick_aim_invert_x", c.c_stick_aim_invert_x},
        {"c_stick_aim_invert_y", c.c_stick_aim_invert_y},
        {"quick_put_away", c.quick_put_away},
        {"landing_roll_fix", c.landing_roll_fix},
        {"roll_dash", c.roll_dash},
        {"aiming_reticle", c.aiming_reticle},
        {"rain_3d", c.rain_3d},
        {"rain_3d_density_percent", c.rain_3d_density_percent},
        {"items_shortcut_order", c.items_shortcut_order},
    };
}

std::atomic<std::uint64_t> sTemporaryCounter{0};

}  // namespace

bool SaveTopScreenUiConfig(const std::filesystem::path& path, const TopScreenUiConfig& config, std::string* error) {
    if (path.empty()) {
        return Fail(error, "TopScreen UI config path is empty");
    }
    std::string text;
    try {
        text = DocumentOf(config).dump(2) + "\n";
    } catch (const std::exception& exception) {
        return Fail(error, std::string("cannot serialise TopScreen UI config: ") + exception.what());
    }
    const Vuri::TemporaryNamer nameTemporary = [](const std::filesystem::path& target) {
        return std::filesystem::path(target.string() + ".tmp." + std::to_string(getpid()) + "." +
                                     std::to_string(sTemporaryCounter.fetch_add(1)));
    };
    const Vuri::AtomicWriteOutcome outcome = Vuri::WriteFileAtomically(path, text, nameTemporary);
    switch (outcome.stage) {
        case Vuri::AtomicWriteStage::Done:
            return true;
        case Vuri::AtomicWriteStage::Open:
            return Fail(error, "cannot open temporary TopScreen UI config: " + outcome.temporary.string());
        case Vuri::AtomicWriteStage::Write:
            return Fail(error, "cannot write temporary TopScreen UI config: " + outcome.temporary.string());
        case Vuri::AtomicWriteStage::Resolve:
        case Vuri::AtomicWriteStage::Replace:
            break;
    }
    return Fail(error, "cannot replace TopScreen UI config: " + outcome.error.message());
}

}  // namespace WexorNativeGame
