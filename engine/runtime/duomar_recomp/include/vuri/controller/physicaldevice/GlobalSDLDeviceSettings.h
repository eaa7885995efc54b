#pragma once
// How far, in percent of an SDL axis's range, a stick axis or a trigger axis must move before an
// axis-to-button mapping counts it as pressed. Read once from the console variables at construction.
#include <cstdint>

namespace Vuri {

class GlobalSDLDeviceSettings {
public:
    GlobalSDLDeviceSettings();

    int32_t GetStickAxisThresholdPercentage() const { return mStickAxisThresholdPercentage; }
    // No range is enforced, and the setters do not save.
    void SetStickAxisThresholdPercentage(int32_t percentage) { mStickAxisThresholdPercentage = percentage; }
    int32_t GetTriggerAxisThresholdPercentage() const { return mTriggerAxisThresholdPercentage; }
    void SetTriggerAxisThresholdPercentage(int32_t percentage) { mTriggerAxisThresholdPercentage = percentage; }

    // Both write the console variables and then the configuration file.
    void SaveToConfig();
    void EraseFromConfig();

private:
    int32_t mStickAxisThresholdPercentage;
    int32_t mTriggerAxisThresholdPercentage;
};

}  // namespace Vuri
