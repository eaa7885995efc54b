#pragma once
// One retained frame record as the object the diagnostics file writes for it. Only the sink's Flush and the
// tests use it, so the JSON library stays out of the sink's own header.
#include <nlohmann/json.hpp>

#include "frelk/backends/vulkan/diagnostics/WexorVulkanFrameDiagnostics.h"

namespace Frelk {

nlohmann::json FrameToJson(const WexorVulkanFrameDiagnostics& frame);

// A texture hash as the file writes it: 16 lower-case hexadecimal digits.
std::string FormatReflectionTextureHash(std::uint64_t hash);

}  // namespace Frelk
