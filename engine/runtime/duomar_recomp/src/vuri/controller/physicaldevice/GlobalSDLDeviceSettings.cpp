/*
 * Holds the stick and trigger axis thresholds shared by SDL devices and stores them as console
 * variables. Construction reads them, falling back to 25 percent, and later changes reach the
 * configuration only through SaveToConfig.
 */
#include "vuri/controller/physicaldevice/GlobalSDLDeviceSettings.h"

#include <memory>
#include <string>

#include "vuri/Context.h"
#include "vuri/cvar/ConsoleVariable.h"

namespace Vuri {
namespace {

constexpr int32_t kDefaultThresholdPercentage = 25;
// The leading dot belongs to the name. The keys below are built from this string, so it has to be
// defined before them.
const std::string kPrefix = ".Controllers.GlobalSDLDeviceSettings";
const std::string kStickKey = kPrefix + ".StickAxisThresholdPercentage";
const std::string kTriggerKey = kPrefix + ".TriggerAxisThresholdPercentage";

std::shared_ptr<ConsoleVariable> Variables() {
    Context* context = Context::GetRawInstance();
    return context == nullptr ? nullptr : context->GetConsoleVariables();
}

}  // namespace

GlobalSDLDeviceSettings::GlobalSDLDeviceSettings()
    : mStickAxisThresholdPercentage(kDefaultThresholdPercentage),
      mTriggerAxisThresholdPercentage(kDefaultThresholdPercentage) {
    // Without a context or variable store the defaults set above remain.
    if (const auto variables = Variables()) {
        mStickAxisThresholdPercentage = variables->GetInteger(kStickKey.c_str(), kDefaultThresholdPercentage);
        mTriggerAxisThresholdPercentage = variables->GetInteger(kTriggerKey.c_str(), kDefaultThresholdPercentage);
    }
}

void GlobalSDLDeviceSettings::SaveToConfig() {
    if (const auto variables = Variables()) {
        variables->SetInteger(kStickKey.c_str(), mStickAxisThresholdPercentage);
        variables->SetInteger(kTriggerKey.c_str(), mTriggerAxisThresholdPercentage);
        variables->Save();
    }
}

// Removes the stored values only; the thresholds in this object stay as they are until it is built
// anew.
void GlobalSDLDeviceSettings::EraseFromConfig() {
    if (const auto variables = Variables()) {
        variables->ClearVariable(kStickKey.c_str());
        variables->ClearVariable(kTriggerKey.c_str());
        variables->Save();
    }
}

}  // namespace Vuri
