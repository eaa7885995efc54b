#pragma once
// The field table of the "Graphics" object: which key is read with which reader, in which order, and
// where each migration of an older schema takes effect. The order fixes the order of the issues.
// Private to the settings JSON code.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"

namespace Frelk::Wexor {

// Reads every key of `block` (an object) of schema `version` (15 or less) into `result.Settings`.
void DecodeGraphicsFields(const nlohmann::json& block, std::uint32_t version, GraphicsSettingsLoadResult& result);

}  // namespace Frelk::Wexor
