/*
 * Both functions ignore their arguments and return empty values, so no setting is read or changed.
 */
#include "game/savestate/NativeA32Savestate.h"

namespace WexorNativeGame {

std::string CaptureSavestateSettings(const SavestateSettingsOwners&) {
    return {};
}

SavestateSettingsApplyResult ApplySavestateSettings(const std::string&, const SavestateSettingsOwners&) {
    return {};
}

}  // namespace WexorNativeGame
