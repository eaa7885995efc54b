#pragma once

// The run summary's single-screen HUD members: which TopScreen UI config file the run was given, and every
// option of the configuration the session held at the end with the gameplay-action consumer's counters.

#include <nlohmann/json.hpp>

struct WexorNativeGameLaunch;

namespace WexorNativeGame {
struct TopScreenGameplayActionConsumerStats;
struct TopScreenUiConfig;
}  // namespace WexorNativeGame

namespace WexorA32Window {

// "topscreen_config": the "--topscreen-config" path as given, null when none was (or without a launch).
nlohmann::ordered_json BuildTopScreenConfigMember(const WexorNativeGameLaunch* launch);

// "topscreen_settings": 39 members under the config file's own keys. Enumerations are written by name
// ("unknown" outside their range), small integers with their field's signedness; "hud_scale" alone is
// rounded to two decimals so that a stored 0.7f reads back as 0.7. Without a configuration the defaults,
// without consumer counters zeros.
nlohmann::ordered_json BuildTopScreenSettingsSection(
    const WexorNativeGameLaunch* launch, const WexorNativeGame::TopScreenUiConfig* config,
    const WexorNativeGame::TopScreenGameplayActionConsumerStats* actions);

}  // namespace WexorA32Window
