#pragma once
// The decoder behind both public entry points, and the final normalisation that other readers of
// stored settings (the legacy import) share; private to the settings JSON code.
#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"

namespace Frelk::Wexor {

// Schema check, then the keys in their fixed order with the migrations at their places, then
// `Normalize` when asked. Sets `Loaded` in every case.
GraphicsSettingsLoadResult DecodeGraphicsSettings(const nlohmann::json& block, GraphicsSettings base, bool normalize);

// Validates the settings against every capability, so that only range and consistency repairs apply;
// records "out-of-range settings normalized" at "Graphics" when the written form changed, then every
// issue of the validation.
void Normalize(GraphicsSettingsLoadResult& result);

}  // namespace Frelk::Wexor
