/*
 * Turns the mappings of one stick's four directions into a signed x and y, and manages, captures
 * and stores those mappings together with sensitivity, dead zone and notch snap angle. Process
 * takes the strongest value per direction, subtracts opposites, then shapes unsigned magnitudes
 * through dead zone, octagon and notches before putting the signs back. Keyboard and mouse events
 * normally go to the mappings, but while a new mapping is being captured, presses are held back
 * for AddOrEditAxisDirectionMappingFromRawPress. Settings changes go through setters that store
 * the value at once.
 */
#include "vuri/controller/controldevice/controller/ControllerStick.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "vuri/controller/controldevice/controller/ComponentConfig.h"
#include "vuri/controller/controldevice/controller/mapping/factories/AxisDirectionMappingFactory.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToAxisDirectionMapping.h"

namespace Vuri {

// These names become part of the stored variable names, so changing one makes settings saved under
// the old name unreachable. Lookups use at(), which throws for a stick that is not listed.
const std::unordered_map<StickIndex, std::string> stickIndexToConfigStickIndexName = {
    {StickIndex::LeftStick, "LeftStick"},
    {StickIndex::RightStick, "RightStick"},
};

// Used to build the name of each direction's id list; as with the stick names, a changed text no
// longer finds the lists already stored.
const std::unordered_map<Direction, std::string> directionToConfigDirectionName = {
    {Direction::Left, "Left"},
    {Direction::Right, "Right"},
    {Direction::Up, "Up"},
    {Direction::Down, "Down"},
};

namespace {

// A double copy of the axis range, so the shaping below is done in double precision.
constexpr double kMaxRange = kMaxAxisRange;
// Where the octagon's slanted edges cut the axes, as a share of the slope: a full diagonal then reaches
// about 69 per axis instead of the circle's 60.
constexpr double kOctagonEdge = 16.0 / 69.0;
// Only positions this close to the rim, as a share of full range, snap onto a notch.
constexpr double kNotchDistanceThreshold = 0.9;
// Notches lie 45 degrees apart: on the four axis directions and the four diagonals.
constexpr double kNotchSpacing = std::numbers::pi / 4.0;
constexpr Direction kDirections[] = {Direction::Left, Direction::Right, Direction::Up, Direction::Down};

// The circular dead zone, with what lies beyond it stretched back to the full range.
void ApplyDeadzone(double& x, double& y, float deadzone) {
    // Worked with a range of 85 and a dead zone of 17: a length of 17 or less gives 0, 51 gives
    // (51 - 17) * 85 / 68 = 42.5, and 85 stays 85. Output thus starts from 0 at the edge of the
    // dead zone instead of jumping. The first test also catches length 0 with no dead zone, which
    // would otherwise divide by zero.
    const double length = std::sqrt(x * x + y * y);
    double scale;
    if (length <= deadzone) {
        scale = 0.0;
    } else if (length > kMaxRange) {
        // Longer input is pulled back onto the circle with its direction kept. A dead zone as
        // large as the range is covered by this and the branch before it, so the division by the
        // remaining range is never reached with zero.
        scale = kMaxRange / length;
    } else {
        scale = (length - deadzone) * kMaxRange / static_cast<float>(kMaxAxisRange - deadzone) / length;
    }
    x *= scale;
    y *= scale;
}

// Moves a diagonal position out to the octagon along its own slope; both magnitudes are non-zero.
void ApplyOctagon(double& x, double& y) {
    // At slope 1 and range 85, both edges come to 85 / (1 + 16/69) = 69, so the factor is 97.6 /
    // 85, about 1.15, and a point at 60.1 on each axis moves to 69. A half tilt grows by the same
    // factor, because it depends on the slope alone.
    const double slope = y / x;
    const double edgeX = kMaxRange / (std::fabs(slope) + kOctagonEdge);
    // The smaller candidate is the edge met first. At slope 2 that is the first, 76.2 against
    // 116.1; at slope 0.5 it is the second, 38.1 against 58.1.
    const double edgeY = std::min(std::fabs(slope * edgeX), kMaxRange / (1.0 / std::fabs(slope) + kOctagonEdge));
    const double edgeXOnSlope = edgeY / slope;
    const double factor = std::sqrt(edgeXOnSlope * edgeXOnSlope + edgeY * edgeY) / kMaxRange;
    x *= factor;
    y *= factor;
}

// Turns a position near the rim onto a notch while keeping its distance from the centre. A snap
// angle of 0 never snaps, because the comparison in GetClosestNotch is strict.
void ApplyNotches(double& x, double& y, uint8_t notchSnapAngle) {
    const double distance = std::sqrt(x * x + y * y) / kMaxRange;
    if (distance < kNotchDistanceThreshold) {
        return;
    }
    // Adding a full turn keeps the angle positive without changing its sine or cosine.
    const double angle = std::atan2(y, x) + 2.0 * std::numbers::pi;
    const double threshold = notchSnapAngle * 2.0 * std::numbers::pi / 360.0;
    const double snapped = ControllerStick::GetClosestNotch(angle, threshold);
    x = distance * std::cos(snapped) * kMaxRange;
    y = distance * std::sin(snapped) * kMaxRange;
}

// Truncated toward zero; the stick's magnitudes never exceed the range, and nothing undefined can come
// of a value that is not a number.
int8_t StickOutput(double magnitude, float sign) {
    // The sign comes from the raw input alone, so a tiny negative magnitude left by the sine or
    // cosine of a snapped angle cannot flip the axis. For example, 68.9 with a negative raw value
    // gives -68.
    const double value = std::copysign(magnitude, sign);
    if (std::isnan(value)) {
        return 0;
    }
    // Clamped before the cast, since converting a double outside the target's range is undefined
    // behaviour.
    return static_cast<int8_t>(std::clamp(std::trunc(value), -128.0, 127.0));
}

}  // namespace

ControllerStick::ControllerStick(uint8_t portIndex, StickIndex stickIndex)
    : mPortIndex(portIndex), mStickIndex(stickIndex) {}

ControllerStick::~ControllerStick() = default;

// For the left stick and "NotchSnapAngle" the part after the port is "LeftStick.NotchSnapAngle",
// so the two sticks of a port never share a setting.
std::string ControllerStick::SettingVariableName(const char* setting) const {
    return PortVariableName(mPortIndex, stickIndexToConfigStickIndexName.at(mStickIndex) + "." + setting);
}

// Keeps the percentage and the factor derived from it in step: 150 gives 1.5. The percentage is
// what gets stored, so a reload derives the same factor again.
void ControllerStick::SetSensitivity(uint8_t sensitivityPercentage) {
    mSensitivityPercentage = sensitivityPercentage;
    mSensitivity = sensitivityPercentage / 100.0f;
    StoreIntegerVariable(SettingVariableName("SensitivityPercentage"), mSensitivityPercentage);
    SaveConsoleVariables();
}

// The percentage is turned into axis units here, because ApplyDeadzone compares it with a length:
// 20 percent of a range of 85 is 17.
void ControllerStick::SetDeadzone(uint8_t deadzonePercentage) {
    mDeadzonePercentage = deadzonePercentage;
    mDeadzone = deadzonePercentage / 100.0f * kMaxAxisRange;
    StoreIntegerVariable(SettingVariableName("DeadzonePercentage"), mDeadzonePercentage);
    SaveConsoleVariables();
}

void ControllerStick::SetNotchSnapAngle(uint8_t notchSnapAngle) {
    mNotchSnapAngle = notchSnapAngle;
    StoreIntegerVariable(SettingVariableName("NotchSnapAngle"), mNotchSnapAngle);
    SaveConsoleVariables();
}

// Ids are unique only within a direction, so the same id may be held under two directions. Within
// one, the later mapping replaces the earlier.
void ControllerStick::AddAxisDirectionMapping(Direction direction,
                                              std::shared_ptr<ControllerAxisDirectionMapping> mapping) {
    const std::string id = mapping->GetAxisDirectionMappingId();
    mAxisDirectionMappings[direction][id] = std::move(mapping);
}

void ControllerStick::ClearAxisDirectionMappingId(Direction direction, const std::string& id) {
    mAxisDirectionMappings[direction].erase(id);
    SaveAxisDirectionMappingIdsToConfig();
}

void ControllerStick::ClearAxisDirectionMapping(Direction direction, const std::string& id) {
    EraseMapping(mAxisDirectionMappings[direction], id);
    SaveAxisDirectionMappingIdsToConfig();
}

void ControllerStick::ClearAxisDirectionMapping(Direction direction,
                                                const std::shared_ptr<ControllerAxisDirectionMapping>& mapping) {
    ClearAxisDirectionMapping(direction, mapping->GetAxisDirectionMappingId());
}

// Returns null for an unknown id. The lookup adds an empty entry for a direction that has none
// yet, which is why this method cannot be const.
std::shared_ptr<ControllerAxisDirectionMapping> ControllerStick::GetAxisDirectionMappingById(Direction direction,
                                                                                             const std::string& id) {
    Mappings& mappings = mAxisDirectionMappings[direction];
    const auto found = mappings.find(id);
    return found == mappings.end() ? nullptr : found->second;
}

// Writes one id list per direction that has an entry in the map, then saves the variables once for
// all of them.
void ControllerStick::SaveAxisDirectionMappingIdsToConfig() {
    for (const auto& [direction, mappings] : mAxisDirectionMappings) {
        const std::string name =
            SettingVariableName((directionToConfigDirectionName.at(direction) + "AxisDirectionMappingIds").c_str());
        StoreMappingIdList(name, JoinMappingIds(mappings));
    }
    SaveConsoleVariables();
}

void ControllerStick::LoadAxisDirectionMappingFromConfig(const std::string& id) {
    if (auto mapping = AxisDirectionMappingFactory::CreateAxisDirectionMappingFromConfig(mPortIndex, mStickIndex, id)) {
        // Read before the pointer is moved: the order in which arguments are evaluated is not
        // fixed, so asking for the direction inside the call could reach an already emptied
        // pointer. The mapping's own direction decides where it goes, not the list its id came
        // from.
        const Direction direction = mapping->GetDirection();
        AddAxisDirectionMapping(direction, std::move(mapping));
    }
}

// Rebuilds the mappings from the four id lists, then reads the three settings. These pass through
// the setters, so a reload also writes: a setting that was absent is stored with its default.
void ControllerStick::ReloadAllMappingsFromConfig() {
    mAxisDirectionMappings.clear();
    for (const Direction direction : kDirections) {
        const std::string name =
            SettingVariableName((directionToConfigDirectionName.at(direction) + "AxisDirectionMappingIds").c_str());
        for (const std::string& id : SplitMappingIds(ReadStringVariable(name, ""))) {
            LoadAxisDirectionMappingFromConfig(id);
        }
    }
    SetSensitivity(static_cast<uint8_t>(
        ReadIntegerVariable(SettingVariableName("SensitivityPercentage"), kDefaultSensitivityPercentage)));
    SetDeadzone(static_cast<uint8_t>(
        ReadIntegerVariable(SettingVariableName("DeadzonePercentage"), kDefaultDeadzonePercentage)));
    SetNotchSnapAngle(
        static_cast<uint8_t>(ReadIntegerVariable(SettingVariableName("NotchSnapAngle"), kDefaultNotchSnapAngle)));
}

void ControllerStick::ClearAllMappings() {
    for (auto& entry : mAxisDirectionMappings) {
        EraseAllMappings(entry.second);
    }
    mAxisDirectionMappings.clear();
    SaveAxisDirectionMappingIdsToConfig();
    // Each of these setters also stores its value and saves the variables.
    SetDeadzone(kDefaultDeadzonePercentage);
    SetNotchSnapAngle(kDefaultNotchSnapAngle);
}

void ControllerStick::ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType) {
    for (auto& entry : mAxisDirectionMappings) {
        EraseMappingsOfDeviceType(entry.second, physicalDeviceType);
    }
    SaveAxisDirectionMappingIdsToConfig();
}

// Device types other than keyboard and SDL gamepad have no defaults here; for them the call only
// saves what the stick already holds.
void ControllerStick::AddDefaultMappings(PhysicalDeviceType physicalDeviceType) {
    std::vector<std::shared_ptr<ControllerAxisDirectionMapping>> defaults;
    if (physicalDeviceType == PhysicalDeviceType::Keyboard) {
        defaults = AxisDirectionMappingFactory::CreateDefaultKeyboardAxisDirectionMappings(mPortIndex, mStickIndex);
    } else if (physicalDeviceType == PhysicalDeviceType::SDLGamepad) {
        defaults = AxisDirectionMappingFactory::CreateDefaultSDLAxisDirectionMappings(mPortIndex, mStickIndex);
    }
    for (auto& mapping : defaults) {
        // Taken out first for the same reason as on load: the next line gives the pointer away.
        const Direction direction = mapping->GetDirection();
        AddAxisDirectionMapping(direction, std::move(mapping));
    }
    for (const auto& [direction, mappings] : mAxisDirectionMappings) {
        for (const auto& entry : mappings) {
            entry.second->SaveToConfig();
        }
    }
    SaveAxisDirectionMappingIdsToConfig();
}

bool ControllerStick::HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType) {
    for (const auto& entry : mAxisDirectionMappings) {
        if (AnyMappingOfDeviceType(entry.second, physicalDeviceType)) {
            return true;
        }
    }
    return false;
}

// The largest value wins and values are not summed, so two inputs bound to one direction do not
// push further than the stronger one. No mapping gives 0.
float ControllerStick::GetAxisDirectionValue(Direction direction) {
    float value = 0.0f;
    bool first = true;
    for (const auto& entry : mAxisDirectionMappings[direction]) {
        const float mappingValue = entry.second->GetNormalizedAxisDirectionValue();
        // The flag lets the first value in even when it is below 0: -5 and -3 give -3, where
        // starting the comparison from 0 would give 0.
        if (first || mappingValue > value) {
            value = mappingValue;
            first = false;
        }
    }
    return value;
}

// With range 85, sensitivity 100 percent and Right and Up both at 85, the dead zone step shortens
// 120.2 to the circle, 60.1 per axis, and the octagon widens that to about 69. Left and Right held
// equally cancel to 0.
void ControllerStick::Process(int8_t& x, int8_t& y) {
    const float rawX = GetAxisDirectionValue(Direction::Right) - GetAxisDirectionValue(Direction::Left);
    const float rawY = GetAxisDirectionValue(Direction::Up) - GetAxisDirectionValue(Direction::Down);
    double magnitudeX = static_cast<double>(std::fabs(rawX)) * mSensitivity;
    double magnitudeY = static_cast<double>(std::fabs(rawY)) * mSensitivity;
    // Has to come before the octagon, whose factor assumes a position no further out than the
    // circle. Sensitivity is already applied, so a higher one also leaves the dead zone earlier.
    ApplyDeadzone(magnitudeX, magnitudeY, mDeadzone);
    // On an axis the octagon and the circle meet, so there is nothing to move, and a zero would
    // make the slope or its inverse divide by zero.
    if (magnitudeX != 0.0 && magnitudeY != 0.0) {
        ApplyOctagon(magnitudeX, magnitudeY);
    }
    ApplyNotches(magnitudeX, magnitudeY, mNotchSnapAngle);
    x = StickOutput(magnitudeX, rawX);
    y = StickOutput(magnitudeY, rawY);
}

// Takes and returns radians. The threshold is the full width of the snap zone, hence the half:
// with 20 degrees, an angle of 8 degrees snaps to 0 and one of 12 stays as it is.
double ControllerStick::GetClosestNotch(double angle, double approximationThreshold) {
    const double notch = std::round(angle / kNotchSpacing) * kNotchSpacing;
    const double distance =
        std::fabs(std::fmod(notch - angle + std::numbers::pi, 2.0 * std::numbers::pi) - std::numbers::pi);
    return distance < approximationThreshold * 0.5 ? notch : angle;
}

// During capture a key press is kept for the new mapping and reported as handled, so the existing
// mappings do not see it. Any other event drops the captured key and still goes on to the
// mappings, so that a key held since before the capture can be let go.
bool ControllerStick::ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode) {
    if (mUseEventInputToCreateNewMapping) {
        if (eventType == KbEventType::KeyDown) {
            mKeyboardScancodeForNewMapping = scancode;
            return true;
        }
        mKeyboardScancodeForNewMapping = 0;
    }
    bool handled = false;
    for (const Direction direction : kDirections) {
        // The offer stands to the left of the "or" on purpose: with handled first, evaluation
        // would stop there and the remaining directions would miss the event, as when one key is
        // bound to two of them.
        handled = OfferEventToMappings<KeyboardKeyToAxisDirectionMapping>(
                      mAxisDirectionMappings[direction], MappingType::Keyboard,
                      [&](KeyboardKeyToAxisDirectionMapping& keyboard) {
                          return keyboard.ProcessKeyboardEvent(eventType, scancode);
                      }) ||
                  handled;
    }
    return handled;
}

// Follows the keyboard rules: a captured press goes no further, while a release clears the
// captured button and is still offered to all four directions.
bool ControllerStick::ProcessMouseButtonEvent(bool isPressed, MouseBtn button) {
    if (mUseEventInputToCreateNewMapping) {
        if (isPressed) {
            mMouseButtonForNewMapping = button;
            return true;
        }
        mMouseButtonForNewMapping = kNoMouseButton;
    }
    bool handled = false;
    for (const Direction direction : kDirections) {
        handled = OfferEventToMappings<MouseButtonToAxisDirectionMapping>(
                      mAxisDirectionMappings[direction], MappingType::Mouse,
                      [&](MouseButtonToAxisDirectionMapping& mouse) {
                          return mouse.ProcessMouseButtonEvent(isPressed, button);
                      }) ||
                  handled;
    }
    return handled;
}

// A captured key comes first, then the mouse, then SDL input. Mouse input counts only while the
// pointer is over the capture popup; with no button captured the wheel is tried, and if that
// yields nothing the SDL factory has the last word.
std::shared_ptr<ControllerAxisDirectionMapping> ControllerStick::MappingFromCapture(Direction direction) {
    if (mKeyboardScancodeForNewMapping != 0) {
        return std::make_shared<KeyboardKeyToAxisDirectionMapping>(mPortIndex, mStickIndex, direction,
                                                                   mKeyboardScancodeForNewMapping);
    }
    std::shared_ptr<ControllerAxisDirectionMapping> mapping;
    if (PointerOverCapturePopup()) {
        mapping = mMouseButtonForNewMapping == kNoMouseButton
                      ? AxisDirectionMappingFactory::CreateAxisDirectionMappingFromMouseWheelInput(
                            mPortIndex, mStickIndex, direction)
                      : std::make_shared<MouseButtonToAxisDirectionMapping>(mPortIndex, mStickIndex, direction,
                                                                            mMouseButtonForNewMapping);
    }
    if (mapping == nullptr) {
        mapping =
            AxisDirectionMappingFactory::CreateAxisDirectionMappingFromSDLInput(mPortIndex, mStickIndex, direction);
    }
    return mapping;
}

// Meant to be called again until it succeeds. A false return leaves capture switched on, so that
// events arriving between calls can supply the key or button. An empty id adds a mapping; any
// other id names the one to replace.
bool ControllerStick::AddOrEditAxisDirectionMappingFromRawPress(Direction direction, std::string id) {
    mUseEventInputToCreateNewMapping = true;
    auto mapping = MappingFromCapture(direction);
    if (mapping == nullptr) {
        return false;
    }
    // Both captured inputs are reset on success; otherwise the next capture would at once reuse
    // the old key or button.
    mKeyboardScancodeForNewMapping = 0;
    mMouseButtonForNewMapping = kNoMouseButton;
    mUseEventInputToCreateNewMapping = false;
    // The old mapping goes before the new one is added and saved. If both have the same id, the
    // other order would remove the one just made.
    if (!id.empty()) {
        ClearAxisDirectionMapping(direction, id);
    }
    AddAxisDirectionMapping(direction, mapping);
    mapping->SaveToConfig();
    SaveAxisDirectionMappingIdsToConfig();
    MarkPortConfigured(mPortIndex);
    return true;
}

}  // namespace Vuri
