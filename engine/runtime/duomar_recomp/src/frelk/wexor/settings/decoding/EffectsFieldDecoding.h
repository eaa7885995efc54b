#pragma once
// The field table of the "Effects" object, with the migrations of older schemas that concern effects
// (directional shadows, the ambient occlusion detail radius, toon light bands) and the reading of the
// reflection material rules. Private to the settings JSON code.
#include <cstdint>

#include "SettingsFieldReaders.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

// Reads the "Effects" object that `effects` is bound to, of schema `version`, into `settings`.
void DecodeEffectsFields(const SettingsObjectReader& effects, std::uint32_t version, EffectsSettings& settings);

}  // namespace Frelk::Wexor
