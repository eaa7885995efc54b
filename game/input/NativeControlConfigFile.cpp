/*
 * Turns the control configuration into JSON text and back, and moves that text to and from disk.
 * Loading reads a size-limited regular file, parses it and decodes it into a local record that
 * begins as the profile's preset; the sections then overwrite what they name, the numbers are
 * validated, and the caller's record is replaced as the last step. Saving runs the other way:
 * validate, build a full document, decode that document as a trial load, print it, then write it
 * atomically. A separate sweep deletes temporaries left next to the file by processes that have
 * ended. JSON exceptions are turned into the same false-plus-message result as the other decoding
 * failures.
 */
#include "game/input/NativeControlConfigFile.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "game/input/model/DeviceMatching.h"
#include "platform/ProcessLiveness.h"
#include "runtime/guest/common/ErrorText.h"
#include "vuri/resource/BoundedJson.h"
#include "vuri/utils/filesystemtools/AtomicFile.h"
#include "vuri/utils/filesystemtools/FileHelper.h"
#include "vuri/utils/filesystemtools/RegularFile.h"

namespace WexorNativeGame {

namespace {

using DuomarRecomp::Input::AnalogStick;
using DuomarRecomp::Input::ControlProfile;
using DuomarRecomp::Input::GamepadButton;
using DuomarRecomp::Input::HostBinding;
using DuomarRecomp::Input::KeyboardKey;
using DuomarRecomp::Input::MotionSource;
using DuomarRecomp::Input::MouseButton;
using DuomarRecomp::Input::NormalizeCameraSource;
using DuomarRecomp::Input::NormalizeControllerSerial;
using nlohmann::json;

// The root member names the decoder accepts; any other name refuses the file. A new section has to
// be added here as well as to the decoder and `BuildDocument`, because saving decodes its own
// document and would fail on a name missing from this list.
constexpr std::array<std::string_view, 12> kTopLevelMembers{
    "aim",           "analog",          "bindings",          "calibration",
    "capture_mouse", "controller_guid", "controller_serial", "controller_touchpad",
    "devices",       "free_camera",     "profile",           "schema",
};

// Sits between the target's file name and the "<pid>.<n>" suffix. The sweep recognises temporaries
// by it, so it has to agree with the names the atomic writer is given.
constexpr std::string_view kTemporaryInfix = ".tmp.";

// The name parsers of the value types a named field can hold.
bool ParseName(std::string_view text, KeyboardKey* value) {
    return DuomarRecomp::Input::ParseKeyboardKey(text, value);
}
bool ParseName(std::string_view text, MouseButton* value) {
    return DuomarRecomp::Input::ParseMouseButton(text, value);
}
bool ParseName(std::string_view text, GamepadButton* value) {
    return DuomarRecomp::Input::ParseGamepadButton(text, value);
}
bool ParseName(std::string_view text, AnalogStick* value) {
    return DuomarRecomp::Input::ParseAnalogStick(text, value);
}
bool ParseName(std::string_view text, MotionSource* value) {
    return DuomarRecomp::Input::ParseMotionSource(text, value);
}

// Reads an optional enumeration stored by name. The type of `target` picks the `ParseName`
// overload, so a new value type needs an overload of its own. An absent member is a success that
// leaves the preset's value standing; a non-string or unknown name fails with the field's name in
// the message.
template <typename Value>
bool ReadNamedField(const json& object, const char* name, Value* target, std::string* error) {
    const auto member = object.find(name);
    if (member == object.end()) {
        return true;
    }
    if (!member->is_string() || !ParseName(member->get_ref<const std::string&>(), target)) {
        return Fail(error, std::string("invalid native control field: ") + name);
    }
    return true;
}

// Out-of-range double-to-float conversion is undefined; beyond the float range the value becomes the
// infinity of its sign, which validation then refuses.
float NarrowToFloat(double value) {
    // For example 1e39 is above FLT_MAX (about 3.4e38) and becomes infinity, while 1e-50 passes
    // both tests and the cast rounds it to zero.
    if (value > static_cast<double>(FLT_MAX)) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -static_cast<double>(FLT_MAX)) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

// A JSON integer as a 32-bit one, saturated: a value beyond the range must fail validation, not wrap
// into it.
std::int32_t SaturatedInt32(const json& value) {
    // Wrapping would hide bad input: 4294967314 is 2^32 + 18, so its low 32 bits read as an
    // ordinary dead zone of 18. Saturated, it becomes 2147483647.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    // Both branches are in use. The parser stores non-negative integers as unsigned, while
    // `BuildDocument` stores `int32_t` fields as signed. Reading a huge unsigned value through
    // `int64_t` would also go wrong: 18446744073709551615 would come out as -1 instead of the
    // maximum.
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(kMax) ? static_cast<std::int32_t>(kMax)
                                                         : static_cast<std::int32_t>(number);
    }
    return static_cast<std::int32_t>(std::clamp(value.get<std::int64_t>(), kMin, kMax));
}

// The library's typed access: a wrong JSON type throws its type error, reported as a parse failure.
void ReadFloat(const json& object, const char* name, float* target) {
    // An absent member keeps the value already in the record. No range is checked here; that waits
    // for `ValidateNativeControlConfig` at the end of decoding.
    if (const auto member = object.find(name); member != object.end()) {
        *target = NarrowToFloat(member->get<double>());
    }
}

// Accepts a JSON boolean and nothing else: 0, 1 or "true" throws, and the exception ends the whole
// decode.
void ReadBool(const json& object, const char* name, bool* target) {
    if (const auto member = object.find(name); member != object.end()) {
        *target = member->get<bool>();
    }
}

// Reads an optional array of exactly three numbers. Components are stored as they pass, so [1, 2,
// 99999] writes the first two before failing on the third; that is harmless because the callers
// work on a record that is dropped on failure.
bool DecodeVector3(const json& object, const char* name, std::array<float, 3>* target, std::string* error) {
    const auto member = object.find(name);
    if (member == object.end()) {
        return true;
    }
    if (!member->is_array() || member->size() != 3) {
        return Fail(error, std::string(name) + " must contain three numbers");
    }
    for (std::size_t index = 0; index < 3; ++index) {
        const json& component = (*member)[index];
        if (!component.is_number()) {
            return Fail(error, std::string(name) + " must contain three numbers");
        }
        const double value = component.get<double>();
        // The finite test is needed beside the limit, since a NaN compares false with 10000 and
        // would slip through. The limit also keeps the cast to float below within range.
        if (!std::isfinite(value) || std::fabs(value) > 10000.0) {
            return Fail(error, std::string(name) + " contains an invalid component");
        }
        (*target)[index] = static_cast<float>(value);
    }
    return true;
}

// Replaces the whole record with a preset, so it has to run before the other section decoders; run
// later, it would wipe out what they had read. A file without "profile" starts from the
// keyboard-and-mouse preset.
bool DecodeBase(const json& document, NativeControlConfig* config, std::string* error) {
    ControlProfile profile = ControlProfile::KeyboardMouse;
    if (const auto member = document.find("profile"); member != document.end()) {
        if (!member->is_string() ||
            !DuomarRecomp::Input::ParseControlProfile(member->get_ref<const std::string&>(), &profile)) {
            return Fail(error, "invalid native control field: profile");
        }
    }
    // "custom" starts from the keyboard-and-mouse bindings with every device live, not from the custom
    // preset: a file that says only "custom" keeps the mouse buttons and the pointer capture.
    *config = NativeControlPreset(profile == ControlProfile::Custom ? ControlProfile::KeyboardMouse : profile);
    // The preset was built for the keyboard-and-mouse profile when the file says "custom", so the
    // profile the file named is put back here. Without this, a custom configuration would change
    // its profile on a load and save.
    config->profile = profile;
    if (profile == ControlProfile::Custom) {
        config->keyboard_enabled = true;
        config->mouse_enabled = true;
        config->controller_enabled = true;
    }
    return true;
}

// Overrides the preset's device switches one by one: {"mouse": false} turns the mouse off and
// leaves the keyboard and controller as the profile set them.
bool DecodeDevices(const json& document, NativeControlConfig* config, std::string* error) {
    const auto devices = document.find("devices");
    if (devices == document.end()) {
        return true;
    }
    if (!devices->is_object()) {
        return Fail(error, "native control devices must be an object");
    }
    // Pairs each member name with the address of its flag, so the loop writes straight into the
    // record and a new device needs just one more row.
    const std::pair<const char*, bool*> flags[] = {{"keyboard", &config->keyboard_enabled},
                                                   {"mouse", &config->mouse_enabled},
                                                   {"controller", &config->controller_enabled}};
    for (const auto& [name, target] : flags) {
        if (const auto flag = devices->find(name); flag != devices->end()) {
            if (!flag->is_boolean()) {
                return Fail(error, std::string("native control devices.") + name + " must be boolean");
            }
            *target = flag->get<bool>();
        }
    }
    return true;
}

// Reads the pointer capture, the preferred controller's identity and the touchpad choice. These
// sit at the document's root and not in a section, so each is looked up and type-checked by
// itself.
bool DecodeController(const json& document, NativeControlConfig* config, std::string* error) {
    if (const auto member = document.find("capture_mouse"); member != document.end()) {
        if (!member->is_boolean()) {
            return Fail(error, "capture_mouse must be boolean");
        }
        config->capture_mouse = member->get<bool>();
    }
    if (const auto member = document.find("controller_guid"); member != document.end()) {
        if (!member->is_string()) {
            return Fail(error, "controller_guid must be a string");
        }
        config->controller_guid = member->get<std::string>();
    }
    if (const auto member = document.find("controller_serial"); member != document.end()) {
        if (!member->is_string()) {
            return Fail(error, "controller_serial must be a string");
        }
        // The calibration's serial goes through the same normalisation, so the two stored serials
        // have the same form and can be compared.
        config->controller_serial = NormalizeControllerSerial(member->get_ref<const std::string&>());
    }
    // Absent and empty differ here. Without the object the preset's touchpad settings stay; with
    // it both settings are rewritten, a missing "enabled" counting as true and a missing "index"
    // as 0. So {"index": 2} also switches the touchpad on.
    const auto touchpad = document.find("controller_touchpad");
    if (touchpad == document.end()) {
        return true;
    }
    const char* malformed = "controller_touchpad requires boolean enabled and integer index";
    if (!touchpad->is_object()) {
        return Fail(error, malformed);
    }
    const auto enabled = touchpad->find("enabled");
    const auto index = touchpad->find("index");
    // Both members are checked before either is used, so the reads below can't throw. A number
    // written as 2.0 is a JSON float and is refused even though its value is whole.
    if ((enabled != touchpad->end() && !enabled->is_boolean()) ||
        (index != touchpad->end() && !index->is_number_integer())) {
        return Fail(error, malformed);
    }
    // Going through an unsigned 64-bit number lets one comparison cover both ends of the range: -1
    // turns into 18446744073709551615 and fails the `>= 16` test just as 16 does. It also means
    // the later cast to 32 bits can't lose anything.
    std::uint64_t number = 0;
    if (index != touchpad->end()) {
        number = index->is_number_unsigned() ? index->get<std::uint64_t>()
                                             : static_cast<std::uint64_t>(index->get<std::int64_t>());
    }
    if (number >= 16) {
        return Fail(error, "controller_touchpad.index must be in [0,15]");
    }
    config->controller_touchpad_enabled = enabled == touchpad->end() || enabled->get<bool>();
    config->controller_touchpad_index = static_cast<std::int32_t>(number);
    return true;
}

// Merges the file's bindings over the preset's. Actions that aren't listed keep their preset
// binding, and within a listed action the fields that aren't given keep theirs, so a file can
// change a single key. With two bad entries, the one whose name sorts first is reported.
bool DecodeBindings(const json& document, NativeControlConfig* config, std::string* error) {
    const auto bindings = document.find("bindings");
    if (bindings == document.end()) {
        return true;
    }
    if (!bindings->is_object()) {
        return Fail(error, "native control bindings must be an object");
    }
    // The object keeps its members in byte order.
    for (const auto& [name, value] : bindings->items()) {
        NativeControlAction action{};
        if (!ParseNativeControlAction(name, &action) || !value.is_object()) {
            return Fail(error, "invalid native control action binding: " + name);
        }
        // The action's value is its index: "dpad_up" parses to 14 and selects `bindings[14]`. The
        // index stays inside the array because parsing succeeds only for the 25 names in the
        // table. Reordering the enumeration therefore moves the slots, but files are unaffected
        // since they store names.
        HostBinding& binding = config->bindings[static_cast<std::size_t>(action)];
        if (!ReadNamedField(value, "keyboard_primary", &binding.keyboard_primary, error) ||
            !ReadNamedField(value, "keyboard_secondary", &binding.keyboard_secondary, error) ||
            !ReadNamedField(value, "mouse", &binding.mouse, error) ||
            !ReadNamedField(value, "gamepad", &binding.gamepad, error)) {
            return false;
        }
    }
    return true;
}

// Checks types only; whether a percentage is usable is decided by the final validation. An integer
// too large for the field still gets that far, as a saturated value.
bool DecodeAnalog(const json& document, NativeControlConfig* config, std::string* error) {
    const auto analog = document.find("analog");
    if (analog == document.end()) {
        return true;
    }
    if (!analog->is_object()) {
        return Fail(error, "native control analog must be an object");
    }
    if (!ReadNamedField(*analog, "movement_stick", &config->movement_stick, error)) {
        return false;
    }
    const std::pair<const char*, std::int32_t*> zones[] = {
        {"movement_dead_zone_percent", &config->movement_dead_zone_percent},
        {"look_dead_zone_percent", &config->look_dead_zone_percent},
        {"trigger_dead_zone_percent", &config->trigger_dead_zone_percent}};
    for (const auto& [name, target] : zones) {
        if (const auto zone = analog->find(name); zone != analog->end()) {
            if (!zone->is_number_integer()) {
                return Fail(error, std::string("native control analog.") + name + " must be an integer");
            }
            *target = SaturatedInt32(*zone);
        }
    }
    return true;
}

// Type errors take two routes here. A section that isn't an object, or a bad source name, returns
// its own message, while a wrong type in a number or flag throws from the read helpers and is
// reported by `ParseNativeControlConfigText`.
bool DecodeMotion(const json& document, NativeControlConfig* config, std::string* error) {
    if (const auto aim = document.find("aim"); aim != document.end()) {
        if (!aim->is_object()) {
            return Fail(error, "native control aim must be an object");
        }
        if (!ReadNamedField(*aim, "source", &config->aim_source, error)) {
            return false;
        }
        ReadFloat(*aim, "mouse_degrees_per_pixel", &config->mouse_degrees_per_pixel);
        ReadFloat(*aim, "right_stick_max_degrees_per_second", &config->right_stick_max_degrees_per_second);
        ReadFloat(*aim, "gyroscope_sensitivity", &config->gyroscope_sensitivity);
        ReadFloat(*aim, "accelerometer_sensitivity", &config->accelerometer_sensitivity);
        ReadBool(*aim, "invert_x", &config->invert_x);
        ReadBool(*aim, "invert_y", &config->invert_y);
    }
    if (const auto camera = document.find("free_camera"); camera != document.end()) {
        if (!camera->is_object()) {
            return Fail(error, "native control free_camera must be an object");
        }
        if (!ReadNamedField(*camera, "source", &config->free_camera_source, error)) {
            return false;
        }
        ReadFloat(*camera, "mouse_units_per_pixel", &config->free_camera_mouse_units_per_pixel);
        // Runs whenever the section is present, even if it gives no source, and after the name was
        // read, so the record holds the normalised form. `BuildDocument` applies the same step
        // when writing.
        config->free_camera_source = NormalizeCameraSource(config->free_camera_source);
    }
    return true;
}

// The vectors and the identity treat absence differently: an empty calibration object keeps the
// preset's bias and neutral vectors but clears the controller's guid and serial. An identity
// member that is present with a type other than string throws.
bool DecodeCalibration(const json& document, NativeControlConfig* config, std::string* error) {
    const auto calibration = document.find("calibration");
    if (calibration == document.end()) {
        return true;
    }
    if (!calibration->is_object()) {
        return Fail(error, "native control calibration must be an object");
    }
    if (!DecodeVector3(*calibration, "gyroscope_bias_dps", &config->gyroscope_bias_dps, error) ||
        !DecodeVector3(*calibration, "accelerometer_neutral", &config->accelerometer_neutral, error)) {
        return false;
    }
    // The calibration names the controller it was measured on, or none: absent strings clear it.
    config->calibration_controller_guid = calibration->value("controller_guid", std::string());
    config->calibration_controller_serial = NormalizeControllerSerial(calibration->value("controller_serial", ""));
    return true;
}

// Decodes into a local record and moves it out at the end, so a failure at any stage leaves `*out`
// as it was.
bool DecodeNativeControlConfig(const json& document, NativeControlConfig* out, std::string* error) {
    if (out == nullptr || !document.is_object()) {
        return Fail(error, "native control config root/output is invalid");
    }
    // Only names at the root and under "bindings" are checked against a list. Unknown members
    // inside the other sections are passed over without an error.
    for (const auto& [name, value] : document.items()) {
        if (std::find(kTopLevelMembers.begin(), kTopLevelMembers.end(), name) == kTopLevelMembers.end()) {
            return Fail(error, "unknown native control config field: " + name);
        }
    }
    const auto schema = document.find("schema");
    if (schema == document.end() || !schema->is_string() ||
        schema->get_ref<const std::string&>() != kNativeControlConfigSchema) {
        return Fail(error, std::string("native control config schema must be ") + kNativeControlConfigSchema);
    }
    NativeControlConfig config;
    // The chain stops at the first failure, so `error` carries that stage's message. Validation
    // comes last because it judges the merged result, preset values included, and not just what
    // the file wrote.
    if (!DecodeBase(document, &config, error) || !DecodeDevices(document, &config, error) ||
        !DecodeController(document, &config, error) || !DecodeBindings(document, &config, error) ||
        !DecodeAnalog(document, &config, error) || !DecodeMotion(document, &config, error) ||
        !DecodeCalibration(document, &config, error) || !ValidateNativeControlConfig(config, error)) {
        return false;
    }
    *out = std::move(config);
    return true;
}

// Widening a float to double is exact, so narrowing it again on load gives back the same float.
// The cost is longer text: 0.35f prints as roughly 0.34999999404.
json VectorDocument(const std::array<float, 3>& vector) {
    json array = json::array();
    for (const float component : vector) {
        array.push_back(static_cast<double>(component));
    }
    return array;
}

// Writes all four fields of every action in the table, so loading a saved file takes no binding
// from the preset. A later change to a preset then doesn't alter configurations already saved.
json BindingsDocument(const NativeControlConfig& config) {
    json bindings = json::object();
    for (const auto& row : kNativeControlActionTable) {
        const HostBinding& binding = config.bindings[static_cast<std::size_t>(row.value)];
        json entry = json::object();
        entry["gamepad"] = DuomarRecomp::Input::GamepadButtonName(binding.gamepad);
        entry["keyboard_primary"] = DuomarRecomp::Input::KeyboardKeyName(binding.keyboard_primary);
        entry["keyboard_secondary"] = DuomarRecomp::Input::KeyboardKeyName(binding.keyboard_secondary);
        entry["mouse"] = DuomarRecomp::Input::MouseButtonName(binding.mouse);
        bindings[row.name] = std::move(entry);
    }
    return bindings;
}

// Every member, every action; the object type keeps members in byte order, so the printed text does too.
json BuildDocument(const NativeControlConfig& config) {
    json document = json::object();
    // The references to sections stay valid while further members are added to `document`, because
    // the library's default object type is a `std::map`, whose nodes don't move on insertion.
    json& aim = document["aim"] = json::object();
    aim["accelerometer_sensitivity"] = static_cast<double>(config.accelerometer_sensitivity);
    aim["gyroscope_sensitivity"] = static_cast<double>(config.gyroscope_sensitivity);
    aim["invert_x"] = config.invert_x;
    aim["invert_y"] = config.invert_y;
    aim["mouse_degrees_per_pixel"] = static_cast<double>(config.mouse_degrees_per_pixel);
    aim["right_stick_max_degrees_per_second"] = static_cast<double>(config.right_stick_max_degrees_per_second);
    aim["source"] = DuomarRecomp::Input::MotionSourceName(config.aim_source);
    json& analog = document["analog"] = json::object();
    analog["look_dead_zone_percent"] = config.look_dead_zone_percent;
    analog["movement_dead_zone_percent"] = config.movement_dead_zone_percent;
    analog["movement_stick"] = DuomarRecomp::Input::AnalogStickName(config.movement_stick);
    analog["trigger_dead_zone_percent"] = config.trigger_dead_zone_percent;
    document["bindings"] = BindingsDocument(config);
    json& calibration = document["calibration"] = json::object();
    calibration["accelerometer_neutral"] = VectorDocument(config.accelerometer_neutral);
    calibration["controller_guid"] = config.calibration_controller_guid;
    calibration["controller_serial"] = config.calibration_controller_serial;
    calibration["gyroscope_bias_dps"] = VectorDocument(config.gyroscope_bias_dps);
    document["capture_mouse"] = config.capture_mouse;
    document["controller_guid"] = config.controller_guid;
    document["controller_serial"] = config.controller_serial;
    json& touchpad = document["controller_touchpad"] = json::object();
    touchpad["enabled"] = config.controller_touchpad_enabled;
    touchpad["index"] = config.controller_touchpad_index;
    json& devices = document["devices"] = json::object();
    devices["controller"] = config.controller_enabled;
    devices["keyboard"] = config.keyboard_enabled;
    devices["mouse"] = config.mouse_enabled;
    json& camera = document["free_camera"] = json::object();
    camera["mouse_units_per_pixel"] = static_cast<double>(config.free_camera_mouse_units_per_pixel);
    camera["source"] = DuomarRecomp::Input::MotionSourceName(NormalizeCameraSource(config.free_camera_source));
    document["profile"] = DuomarRecomp::Input::ControlProfileName(config.profile);
    document["schema"] = kNativeControlConfigSchema;
    return document;
}

// Accepts a whole non-negative decimal number and nothing around it. "42" gives 42; "", "-5",
// "+5", "12x" and a value too large for `long long` give no result.
std::optional<long long> DecimalNumber(std::string_view text) {
    long long number = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || failure != std::errc() || end != text.data() + text.size() || number < 0) {
        return std::nullopt;
    }
    return number;
}

// "<pid>.<n>" of a process that no longer runs; this process's temporaries may be in flight.
bool IsStaleSuffix(std::string_view suffix) {
    // Splits at the first dot. "4242.7" is process 4242, counter 7; "4242" has no dot, and
    // "4242.7.1" fails because "7.1" isn't a number. A name that doesn't fit is reported as not
    // stale, so unfamiliar files are left in place.
    const std::size_t dot = suffix.find('.');
    if (dot == std::string_view::npos || !DecimalNumber(suffix.substr(dot + 1))) {
        return false;
    }
    const std::optional<long long> pid = DecimalNumber(suffix.substr(0, dot));
    return pid && *pid != getpid() && !wexor::platform::ProcessIsRunning(*pid);
}

}  // namespace

// The one place where exceptions from parsing and from typed reads become an error message, so the
// decoders can throw freely. `*out` changes only on success.
bool ParseNativeControlConfigText(std::string_view text, NativeControlConfig* out, std::string* error) {
    try {
        return DecodeNativeControlConfig(Vuri::ParseBoundedJson(text, false), out, error);
    } catch (const std::exception& exception) {
        return Fail(error, std::string("cannot parse native control config: ") + exception.what());
    }
}

// Produces text only for a configuration that can be loaded again. `*text` is assigned after
// printing has succeeded, so a failure leaves it untouched.
bool SerializeNativeControlConfigText(const NativeControlConfig& config, std::string* text, std::string* error) {
    if (text == nullptr) {
        return Fail(error, "native control config text output is null");
    }
    if (!ValidateNativeControlConfig(config, error)) {
        return false;
    }
    try {
        const json document = BuildDocument(config);
        // The trial load catches what validation of the numbers doesn't look at, such as an
        // enumeration whose printed name the parser refuses. The decoded copy is thrown away; just
        // its success matters.
        NativeControlConfig scratch;
        if (!DecodeNativeControlConfig(document, &scratch, error)) {
            return false;
        }
        // Indents by two spaces and leaves non-ASCII characters as UTF-8 instead of escaping them.
        std::string printed = document.dump(2, ' ', false);
        printed.push_back('\n');
        *text = std::move(printed);
        return true;
    } catch (const std::exception& exception) {
        // A string that is not UTF-8 cannot be printed as JSON.
        return Fail(error, std::string("cannot serialise native control config: ") + exception.what());
    }
}

// A missing file is an error here and doesn't fall back to defaults; a caller that wants
// `NativeControlDefaults` has to choose them itself. The message includes the path, and a refused
// file adds the reader's reason.
bool LoadNativeControlConfig(const std::filesystem::path& path, NativeControlConfig* out, std::string* error) {
    const Vuri::RegularFileRead file = Vuri::ReadRegularFile(path, Vuri::kSmallFileMaxBytes);
    switch (file.status) {
        case Vuri::RegularFileStatus::Read:
            break;
        case Vuri::RegularFileStatus::Missing:
            return Fail(error, "cannot open native control config: " + path.string());
        case Vuri::RegularFileStatus::Refused:
            return Fail(error, "cannot open native control config: " + path.string() + " " + file.reason);
    }
    return ParseNativeControlConfigText(file.contents, out, error);
}

// The text is made before the disk is touched, so a configuration that can't be serialised creates
// no folder and leaves the existing file alone.
bool SaveNativeControlConfig(const std::filesystem::path& path, const NativeControlConfig& config, std::string* error) {
    if (path.empty()) {
        return Fail(error, "native control config path is empty");
    }
    std::string text;
    if (!SerializeNativeControlConfigText(config, &text, error)) {
        return false;
    }
    // A bare file name such as "controls.json" has no parent, so there is nothing to create. The
    // error code is tested and not the return value, because `create_directories` also returns
    // false when the folder already exists.
    if (const std::filesystem::path parent = path.parent_path(); !parent.empty()) {
        std::error_code failure;
        std::filesystem::create_directories(parent, failure);
        if (failure) {
            return Fail(error, "cannot create native control config directory: " + failure.message());
        }
    }
    const Vuri::AtomicWriteOutcome outcome = Vuri::WriteFileAtomically(path, text, Vuri::ProcessTemporaryName);
    switch (outcome.stage) {
        case Vuri::AtomicWriteStage::Done:
            return true;
        case Vuri::AtomicWriteStage::Open:
            return Fail(error, "cannot open temporary native control config: " + outcome.temporary.string());
        case Vuri::AtomicWriteStage::Write:
        case Vuri::AtomicWriteStage::Sync:
            return Fail(error, "cannot write temporary native control config");
        // These two stages leave the switch to share the final message, which adds the system's
        // own error text.
        case Vuri::AtomicWriteStage::Resolve:
        case Vuri::AtomicWriteStage::Replace:
            break;
    }
    return Fail(error, "cannot replace native control config: " + outcome.error.message());
}

// Best-effort cleanup that reports nothing: if the path can't be resolved or the folder can't be
// listed, it simply stops. Links are resolved first so that the search takes place beside the real
// file and not beside a link to it.
void RemoveStaleNativeControlConfigTemporaries(const std::filesystem::path& path) {
    std::error_code failure;
    const std::filesystem::path target = Vuri::FileHelper::ResolveLinks(path, failure);
    if (failure || target.filename().empty()) {
        return;
    }
    // For "controls.json" the prefix is "controls.json.tmp.", so "controls.json.tmp.4242.7" is
    // examined with the suffix "4242.7". Including the file name keeps the sweep away from
    // temporaries of other files in the folder.
    const std::string prefix = target.filename().string() + std::string(kTemporaryInfix);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // The error-code forms keep the loop from throwing. A folder that can't be opened skips the
    // loop, and a failed step ends it through the `!failure` test.
    std::filesystem::directory_iterator it(folder, failure);
    for (; !failure && it != std::filesystem::directory_iterator(); it.increment(failure)) {
        const std::string name = it->path().filename().string();
        std::error_code typeFailure;
        // The name tests come first, so the file type is queried only for likely matches, and
        // `substr` is in range because the prefix has already matched. `is_regular_file` follows
        // links, so the separate link test is what keeps a symbolic link to a regular file from
        // being removed.
        if (!name.starts_with(prefix) || !IsStaleSuffix(std::string_view(name).substr(prefix.size())) ||
            !it->is_regular_file(typeFailure) || it->is_symlink(typeFailure)) {
            continue;
        }
        // A failed removal is ignored and the sweep moves on; the leftover can be picked up by a
        // later call.
        std::error_code ignored;
        std::filesystem::remove(it->path(), ignored);
    }
}

}  // namespace WexorNativeGame
