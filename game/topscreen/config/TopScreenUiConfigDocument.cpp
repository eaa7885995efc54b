/*
 * Converts the HUD settings record to and from its JSON document. Decoding checks the root, the
 * schema and the member names, then lets the reader for that schema fill a default record, which
 * reaches the caller only when every member was accepted. The small Read functions share one
 * contract: an absent member leaves the field alone, a bad one answers false with a message and
 * also leaves it alone. Encoding writes the newer schema only, so an older document that is loaded
 * and saved again comes out upgraded.
 */
#include "game/topscreen/config/TopScreenUiConfigDocument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>

#include "game/topscreen/config/TopScreenUiConfigNames.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kSchemaV2 = "wexor_topscreen_ui_v2";
// Accepted when reading, never written.
constexpr std::string_view kSchemaV1 = "wexor_topscreen_ui_v1";

// Every key that the version 2 reader looks up or the encoder writes has to be listed here. A new
// option missing from this list would make the decoder refuse the documents the encoder produces.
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

// The older schema has two members of its own, orbin_camera_zoom and free_camera_speed, which are
// translated into the zoom percentage and the speed level. The other settings it lacks keep their
// defaults.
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

// The single-precision 0.6 and 0.05 that the scale steps are counted from, and the single-precision 1.2.
constexpr double kScaleBase = 0.6000000238418579;
constexpr double kScaleStep = 0.05000000074505806;
// The encoder widens the float to double, so a stored maximum reads back slightly above 1.2. A
// limit of exactly 1.2 would refuse that document.
constexpr double kScaleMaximum = 1.2000000476837158;

// Answers a pointer into the document, valid only as long as the document is, or null when the key
// is absent. A member whose value is JSON null is present, so it fails the type checks instead of
// keeping the default.
const Json* Member(const Json& document, const char* key) {
    const auto found = document.find(key);
    return found == document.end() ? nullptr : &*found;
}

// The integer rule: an absent member keeps the field; a present one must be an integer literal within
// [minimum, maximum] and, with a step, (value - minimum) a multiple of it.
template <typename Field>
bool ReadInteger(const Json& document, const char* key, std::int64_t minimum, std::int64_t maximum, Field& field,
                 std::string* error, std::int64_t step = 0) {
    const Json* value = Member(document, key);
    if (value == nullptr) {
        return true;
    }
    const std::string name = std::string("TopScreen ") + key;
    // A literal such as 5.0 is stored as floating point and is refused, although its value is
    // whole.
    if (!value->is_number_integer()) {
        return Fail(error, name + " must be an integer");
    }
    // An unsigned literal beyond the signed range is beyond every maximum here.
    const bool tooLarge = value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX);
    // Converting a huge unsigned value directly would wrap: 18446744073709551615 would become -1
    // and pass a range such as -50 to 80. INT64_MAX fails the range check instead.
    const std::int64_t number = tooLarge ? INT64_MAX : value->get<std::int64_t>();
    if (number < minimum || number > maximum) {
        return Fail(error, name + " must be between " + std::to_string(minimum) + " and " + std::to_string(maximum));
    }
    // Steps count from the minimum, not from zero. With a minimum of 75 and a step of 5, 80
    // passes, while 82 leaves a remainder of 2 and fails. The range check before this keeps the
    // difference from being negative.
    if (step != 0 && (number - minimum) % step != 0) {
        return Fail(error, name + " must use " + std::to_string(step) + " percent steps");
    }
    // The cast loses nothing as long as the caller's range fits the field type, as the ranges in
    // this file do; a wider range needs a wider field.
    field = static_cast<Field>(number);
    return true;
}

bool ReadBoolean(const Json& document, const char* key, bool& field, std::string* error) {
    const Json* value = Member(document, key);
    if (value == nullptr) {
        return true;
    }
    if (!value->is_boolean()) {
        return Fail(error, std::string("TopScreen ") + key + " must be boolean");
    }
    field = value->get<bool>();
    return true;
}

// Reads an enumeration stored by name, with `parse` deciding which names exist. The result goes
// into a local first, so a failed parse cannot disturb the field. The type test must come before
// the parse, since get_ref throws when the value is not a string.
template <typename Value>
bool ReadName(const Json& document, const char* key, bool (*parse)(std::string_view, Value*), Value& field,
              const char* message, std::string* error) {
    const Json* value = Member(document, key);
    if (value == nullptr) {
        return true;
    }
    Value parsed{};
    if (!value->is_string() || !parse(value->get_ref<const std::string&>(), &parsed)) {
        return Fail(error, message);
    }
    field = parsed;
    return true;
}

// A scale on the 0.05 grid from 0.6 up to `maximum`, kept as the nearest float of min(v, 1.2).
bool ReadScale(const Json& document, double maximum, const char* rangeMessage, float& field, std::string* error) {
    const Json* value = Member(document, "hud_scale");
    if (value == nullptr) {
        return true;
    }
    if (!value->is_number()) {
        return Fail(error, "TopScreen hud_scale must be numeric");
    }
    const double v = value->get<double>();
    // Counts the steps above 0.6 and accepts a tiny distance from a whole number, because both
    // typed decimals and widened floats miss the grid slightly. 0.7 gives about 1.9999995 and
    // passes; 0.73 gives about 2.6 and fails.
    const double steps = (v - kScaleBase) / kScaleStep;
    if (!std::isfinite(v) || v < 0.6 || v > maximum || std::fabs(steps - std::round(steps)) > 1e-5) {
        return Fail(error, rangeMessage);
    }
    // The clamp matters for the older schema, whose limit is 1.25: that value is accepted and
    // stored as 1.2.
    field = static_cast<float>(std::min(v, 1.2));
    return true;
}

// Reads exactly four action names in the order Up, Down, Left, Right. The field is replaced as a
// whole once all four are known, so an unknown third name does not leave two new directions
// behind. The same action may appear in several directions.
bool ReadDpad(const Json& document, const char* key, TopScreenDpadAssignment& field, std::string* error) {
    const Json* value = Member(document, key);
    if (value == nullptr) {
        return true;
    }
    const std::string name = std::string("TopScreen ") + key;
    if (!value->is_array() || value->size() != 4) {
        return Fail(error, name + " must contain Up, Down, Left and Right actions");
    }
    TopScreenDpadAssignment assignment{};
    for (std::size_t index = 0; index < 4; ++index) {
        const Json& element = (*value)[index];
        if (!element.is_string() ||
            !ParseTopScreenDpadAction(element.get_ref<const std::string&>(), &assignment[index])) {
            return Fail(error, name + " contains an unknown action");
        }
    }
    field = assignment;
    return true;
}

// Accepts only a permutation of 0 to 3. Four entries, none above 3 and none repeated, must cover
// every row, so no separate test for a missing row is needed. For example, [0, 1, 1, 3] fails at
// its third entry.
bool ReadShortcutOrder(const Json& document, std::array<std::uint8_t, 4>& field, std::string* error) {
    const Json* value = Member(document, "items_shortcut_order");
    if (value == nullptr) {
        return true;
    }
    constexpr const char* kMessage = "TopScreen items_shortcut_order must order the rows 0, 1, 2 and 3";
    if (!value->is_array() || value->size() != 4) {
        return Fail(error, kMessage);
    }
    std::array<std::uint8_t, 4> order{};
    std::array<bool, 4> seen{};
    for (std::size_t index = 0; index < 4; ++index) {
        const Json& element = (*value)[index];
        // The order of the tests matters: the value is known to be at most 3 before it indexes
        // `seen`. Negative literals are parsed as signed numbers and fail the first test.
        if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 3 || seen[element.get<std::uint64_t>()]) {
            return Fail(error, kMessage);
        }
        order[index] = static_cast<std::uint8_t>(element.get<std::uint64_t>());
        seen[order[index]] = true;
    }
    field = order;
    return true;
}

constexpr const char* kHudLayoutMessage = "TopScreen hud_layout must be normal or restoration";

// Reads the members in the order written here, not in document order, and stops at the first
// failure, so `error` describes that one. Fields read before the failure stay changed in `c`,
// which is why the caller passes a scratch record.
bool DecodeVersion2(const Json& d, TopScreenUiConfig& c, std::string* error) {
    struct Flag {
        const char* key;
        bool TopScreenUiConfig::*field;
    };
    // Pairs each boolean member's key with its field, so one loop reads them all. A new flag needs
    // a row here as well as its entry in the member list and in the encoder.
    static constexpr Flag kFlags[] = {
        {"minimap_visible", &TopScreenUiConfig::minimap_visible},
        {"render_hud", &TopScreenUiConfig::render_hud},
        {"render_dpad_icons", &TopScreenUiConfig::render_dpad_icons},
        {"render_items_hint", &TopScreenUiConfig::render_items_hint},
        {"exit_items_to_save_screen", &TopScreenUiConfig::exit_items_to_save_screen},
        {"free_camera_enabled", &TopScreenUiConfig::free_camera_enabled},
        {"free_camera_invert_x", &TopScreenUiConfig::free_camera_invert_x},
        {"free_camera_invert_y", &TopScreenUiConfig::free_camera_invert_y},
        {"c_stick_aim_invert_x", &TopScreenUiConfig::c_stick_aim_invert_x},
        {"c_stick_aim_invert_y", &TopScreenUiConfig::c_stick_aim_invert_y},
        {"quick_put_away", &TopScreenUiConfig::quick_put_away},
        {"landing_roll_fix", &TopScreenUiConfig::landing_roll_fix},
        {"roll_dash", &TopScreenUiConfig::roll_dash},
        {"aiming_reticle", &TopScreenUiConfig::aiming_reticle},
        {"rain_3d", &TopScreenUiConfig::rain_3d},
    };
    bool ok = ReadName(d, "hud_layout", ParseTopScreenHudLayout, c.hud_layout, kHudLayoutMessage, error) &&
              ReadScale(d, kScaleMaximum, "TopScreen hud_scale must be between 0.60 and 1.20 in 0.05 steps",
                        c.hud_scale, error) &&
              ReadInteger(d, "hud_margin_x", -3, 16, c.hud_margin_x, error) &&
              ReadInteger(d, "hud_margin_y", -3, 16, c.hud_margin_y, error) &&
              ReadInteger(d, "magic_bar_y", 0, 10, c.magic_bar_y, error) &&
              ReadInteger(d, "camera_zoom_percent", 75, 170, c.camera_zoom_percent, error, 5) &&
              ReadInteger(d, "camera_fov_percent", 70, 140, c.camera_fov_percent, error, 5) &&
              ReadInteger(d, "dpad_size_percent", 50, 150, c.dpad_size_percent, error, 5) &&
              ReadInteger(d, "button_group_size_percent", 50, 150, c.button_group_size_percent, error, 5) &&
              ReadInteger(d, "dpad_offset_x", -50, 80, c.dpad_offset_x, error) &&
              ReadInteger(d, "dpad_offset_y", -10, 18, c.dpad_offset_y, error) &&
              ReadInteger(d, "button_group_offset_x", -20, 10, c.button_group_offset_x, error) &&
              ReadInteger(d, "button_group_offset_y", -10, 40, c.button_group_offset_y, error) &&
              ReadName(d, "select_action", ParseTopScreenSelectAction, c.select_action,
                       "TopScreen select_action is unknown", error) &&
              ReadName(d, "free_camera_smoothing", ParseTopScreenFreeCameraSmoothing, c.free_camera_smoothing,
                       "TopScreen free_camera_smoothing is unknown", error) &&
              ReadInteger(d, "free_camera_speed_level", 0, 6, c.free_camera_speed_level, error) &&
              ReadInteger(d, "c_stick_aim_speed_level", 0, 8, c.c_stick_aim_speed_level, error) &&
              ReadDpad(d, "dpad_child", c.dpad_child, error) && ReadDpad(d, "dpad_adult", c.dpad_adult, error);
    for (const Flag& flag : kFlags) {
        // Testing `ok` first skips the remaining flags after a failure, so a later one cannot
        // replace the message already set.
        ok = ok && ReadBoolean(d, flag.key, c.*flag.field, error);
    }
    return ok && ReadInteger(d, "rain_3d_density_percent", 25, 300, c.rain_3d_density_percent, error, 25) &&
           ReadShortcutOrder(d, c.items_shortcut_order, error);
}

// Fills the current record from the older schema. Shared members go through the same readers, with
// a wider scale limit, and the two older ones are translated below.
bool DecodeVersion1(const Json& d, TopScreenUiConfig& c, std::string* error) {
    bool orbinZoom = false;
    if (!ReadName(d, "hud_layout", ParseTopScreenHudLayout, c.hud_layout, kHudLayoutMessage, error) ||
        !ReadScale(d, 1.25, "legacy TopScreen hud_scale must be between 0.60 and 1.25 in 0.05 steps", c.hud_scale,
                   error) ||
        !ReadBoolean(d, "minimap_visible", c.minimap_visible, error) ||
        !ReadBoolean(d, "orbin_camera_zoom", orbinZoom, error) ||
        !ReadBoolean(d, "free_camera_enabled", c.free_camera_enabled, error) ||
        !ReadBoolean(d, "free_camera_invert_x", c.free_camera_invert_x, error) ||
        !ReadBoolean(d, "free_camera_invert_y", c.free_camera_invert_y, error)) {
        return false;
    }
    // The old switch becomes a percentage: true gives 130, false or absent gives 100. Both lie on
    // the 5 percent grid that the newer schema demands, so the result can be saved and read back.
    c.camera_zoom_percent = orbinZoom ? 130 : 100;
    // Without this early return an absent speed would reach the lookup as 0, which is not in the
    // list, and the whole document would be refused. Returning here keeps the default level 3.
    if (Member(d, "free_camera_speed") == nullptr) {
        return true;
    }
    int speed = 0;
    if (!ReadInteger(d, "free_camera_speed", 0, 16, speed, error)) {
        return false;
    }
    // The free camera's native speeds; the level is the position in this list.
    constexpr int kNativeSpeeds[] = {2, 3, 4, 6, 8, 12, 16};
    // The range check alone lets through values between the listed speeds, so the lookup decides.
    // Speed 8 is found at position 4 and becomes level 4; speed 5 is within 0 to 16 but is
    // refused.
    const auto found = std::find(std::begin(kNativeSpeeds), std::end(kNativeSpeeds), speed);
    if (found == std::end(kNativeSpeeds)) {
        return Fail(error, "legacy TopScreen free_camera_speed is not a native value");
    }
    c.free_camera_speed_level = static_cast<std::uint8_t>(found - std::begin(kNativeSpeeds));
    return true;
}

// Writes the four names in array order, which is the order ReadDpad expects.
Json DpadNames(const TopScreenDpadAssignment& assignment) {
    Json names = Json::array();
    for (const TopScreenDpadAction action : assignment) {
        names.push_back(TopScreenDpadActionName(action));
    }
    return names;
}

}  // namespace

// `*out` is written only on success; after any failure it still holds what the caller had. The
// member names are checked before any value is read, so an unknown field is reported ahead of a
// bad value.
bool DecodeTopScreenUiConfigDocument(const Json& document, TopScreenUiConfig* out, std::string* error) {
    if (out == nullptr) {
        return Fail(error, "TopScreen UI config output is null");
    }
    if (!document.is_object()) {
        return Fail(error, "TopScreen UI config root must be an object");
    }
    const Json* schema = Member(document, "schema");
    if (schema == nullptr || !schema->is_string()) {
        return Fail(error, "TopScreen UI config schema is missing");
    }
    const std::string& name = schema->get_ref<const std::string&>();
    if (name != kSchemaV2 && name != kSchemaV1) {
        return Fail(error, "TopScreen UI config schema must be wexor_topscreen_ui_v2");
    }
    const bool version2 = name == kSchemaV2;
    const std::span<const std::string_view> allowed =
        version2 ? std::span<const std::string_view>(kMembersV2) : std::span<const std::string_view>(kMembersV1);
    // The object keeps its members in byte order, so the first unknown one found is the first in that order.
    for (const auto& [key, value] : document.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            return Fail(error, "unknown TopScreen UI config field: " + key);
        }
    }
    // Starts from the defaults rather than from `*out`, so a member absent from the document
    // resets that option to its default instead of keeping the caller's earlier value.
    TopScreenUiConfig working;
    if (!(version2 ? DecodeVersion2(document, working, error) : DecodeVersion1(document, working, error))) {
        return false;
    }
    *out = working;
    return true;
}

// Writes every field, defaults included, so the document does not depend on later changes to the
// defaults. Values go out as they stand, since ranges are checked only when decoding. The scale is
// widened to double, so 0.7f is written as roughly 0.69999999, which ReadScale's tolerance
// accepts.
Json EncodeTopScreenUiConfigDocument(const TopScreenUiConfig& c) {
    return Json{
        {"schema", std::string(kSchemaV2)},
        {"hud_layout", TopScreenHudLayoutName(c.hud_layout)},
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
        {"select_action", TopScreenSelectActionName(c.select_action)},
        {"exit_items_to_save_screen", c.exit_items_to_save_screen},
        {"camera_zoom_percent", c.camera_zoom_percent},
        {"camera_fov_percent", c.camera_fov_percent},
        {"dpad_child", DpadNames(c.dpad_child)},
        {"dpad_adult", DpadNames(c.dpad_adult)},
        {"free_camera_enabled", c.free_camera_enabled},
        {"free_camera_speed_level", c.free_camera_speed_level},
        {"free_camera_smoothing", TopScreenFreeCameraSmoothingName(c.free_camera_smoothing)},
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

}  // namespace WexorNativeGame
