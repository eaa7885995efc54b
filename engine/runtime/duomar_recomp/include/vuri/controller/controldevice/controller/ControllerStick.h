#pragma once
// One stick of a port's controller. Its stick-direction mappings (each 0 to kMaxAxisRange in one of the
// four directions) become one signed 8-bit x, y pair: opposite directions cancel, the sensitivity
// scales, a circular dead zone is cut out and the rest rescaled, diagonals are bounded by an octagon,
// and near the rim positions within half the notch snap angle of a multiple of 45 degrees snap onto it.
// Mapping ids persist per direction in ".Controllers.Port<n>.<Stick>.<Direction>AxisDirectionMappingIds";
// sensitivity, dead zone and notch snap angle in their own variables beside them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "vuri/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"

namespace Vuri {

extern const std::unordered_map<StickIndex, std::string> stickIndexToConfigStickIndexName;
extern const std::unordered_map<Direction, std::string> directionToConfigDirectionName;

class ControllerStick {
public:
    using Mappings = std::map<std::string, std::shared_ptr<ControllerAxisDirectionMapping>>;
    using MappingsByDirection = std::map<Direction, Mappings>;

    static constexpr uint8_t kDefaultSensitivityPercentage = 100;
    static constexpr uint8_t kDefaultDeadzonePercentage = 20;
    static constexpr uint8_t kDefaultNotchSnapAngle = 0;

    ControllerStick(uint8_t portIndex, StickIndex stickIndex);
    ~ControllerStick();

    // Each stores the value, its variable and saves; any 8-bit value is taken.
    void SetSensitivity(uint8_t sensitivityPercentage);
    void ResetSensitivityToDefault() { SetSensitivity(kDefaultSensitivityPercentage); }
    uint8_t GetSensitivityPercentage() const { return mSensitivityPercentage; }
    bool SensitivityIsDefault() const { return mSensitivityPercentage == kDefaultSensitivityPercentage; }
    void SetDeadzone(uint8_t deadzonePercentage);
    void ResetDeadzoneToDefault() { SetDeadzone(kDefaultDeadzonePercentage); }
    uint8_t GetDeadzonePercentage() const { return mDeadzonePercentage; }
    bool DeadzoneIsDefault() const { return mDeadzonePercentage == kDefaultDeadzonePercentage; }
    void SetNotchSnapAngle(uint8_t notchSnapAngle);
    void ResetNotchSnapAngleToDefault() { SetNotchSnapAngle(kDefaultNotchSnapAngle); }
    uint8_t GetNotchSnapAngle() const { return mNotchSnapAngle; }
    bool NotchSnapAngleIsDefault() const { return mNotchSnapAngle == kDefaultNotchSnapAngle; }
    StickIndex GetStickIndex() const { return mStickIndex; }

    // Replaces a mapping of the same id in that direction. No save.
    void AddAxisDirectionMapping(Direction direction, std::shared_ptr<ControllerAxisDirectionMapping> mapping);
    void ClearAxisDirectionMappingId(Direction direction, const std::string& id);
    void ClearAxisDirectionMapping(Direction direction, const std::string& id);
    void ClearAxisDirectionMapping(Direction direction, const std::shared_ptr<ControllerAxisDirectionMapping>& mapping);
    std::shared_ptr<ControllerAxisDirectionMapping> GetAxisDirectionMappingById(Direction direction,
                                                                                const std::string& id);
    Mappings GetAllAxisDirectionMappingByDirection(Direction direction) { return mAxisDirectionMappings[direction]; }
    MappingsByDirection GetAllAxisDirectionMappings() { return mAxisDirectionMappings; }
    // Writes the list of every direction that has an entry (cleared when empty), then saves once.
    void SaveAxisDirectionMappingIdsToConfig();
    // The record's mapping goes under its own direction, whichever list named it.
    void LoadAxisDirectionMappingFromConfig(const std::string& id);
    // Rebuilds the table from the four stored lists, then sets (and so writes back) the three settings.
    void ReloadAllMappingsFromConfig();
    // Erases every record and entry, then resets dead zone and notch snap angle; the sensitivity stays.
    void ClearAllMappings();
    void ClearAllMappingsForDeviceType(PhysicalDeviceType physicalDeviceType);
    void AddDefaultMappings(PhysicalDeviceType physicalDeviceType);
    bool HasMappingsForPhysicalDeviceType(PhysicalDeviceType physicalDeviceType);

    // The largest value of the direction's mappings, 0 without any; the first in table order wins ties.
    float GetAxisDirectionValue(Direction direction);
    // The incoming values do not matter.
    void Process(int8_t& x, int8_t& y);
    void UpdatePad(int8_t& x, int8_t& y) { Process(x, y); }
    // The multiple of 45 degrees nearest the angle when the angle lies within half the threshold of it,
    // else the angle itself (radians).
    static double GetClosestNotch(double angle, double approximationThreshold);

    bool ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode);
    bool ProcessMouseButtonEvent(bool isPressed, MouseBtn button);
    // As the button's capture, for one direction of this stick.
    bool AddOrEditAxisDirectionMappingFromRawPress(Direction direction, std::string id);

private:
    std::string SettingVariableName(const char* setting) const;
    std::shared_ptr<ControllerAxisDirectionMapping> MappingFromCapture(Direction direction);

    uint8_t mPortIndex;
    StickIndex mStickIndex;
    uint8_t mSensitivityPercentage = kDefaultSensitivityPercentage;
    float mSensitivity = 1.0f;
    uint8_t mDeadzonePercentage = kDefaultDeadzonePercentage;
    float mDeadzone = 17.0f;
    uint8_t mNotchSnapAngle = kDefaultNotchSnapAngle;
    MappingsByDirection mAxisDirectionMappings;
    bool mUseEventInputToCreateNewMapping = false;
    KbScancode mKeyboardScancodeForNewMapping = 0;
    MouseBtn mMouseButtonForNewMapping = kNoMouseButton;
};

}  // namespace Vuri
