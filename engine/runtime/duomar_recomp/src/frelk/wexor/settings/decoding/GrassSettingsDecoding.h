#pragma once
// Reads one grass block of the "Graphics" object ("Grass" or "GrassSavedPreset") on top of the record
// it is given, migrating older schemas on the way: renamed keys, the per-source generation settings
// that became one set, the legacy density controls. It reads and migrates only; ranges, rule ids and
// duplicate targets are validation's concern. Private to the settings JSON code.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

// `basePath` prefixes every issue ("Graphics.Grass"); `version` is the document's schema version.
void DeserializeInteractiveGrassSettings(const nlohmann::json& grass, InteractiveGrassSettings& settings,
                                         std::string_view basePath, std::uint32_t version,
                                         GraphicsSettingsLoadResult& result);

// Reads the generation keys of one object (the "Generation" object, or the first placement rule of
// blocks before schema 10) at `path`.
void DeserializeGrassGeneration(const nlohmann::json& object, GrassGenerationSettings& generation,
                                std::uint32_t version, std::string_view path, GraphicsSettingsLoadResult& result);

}  // namespace Frelk::Wexor
