#pragma once
// A shader module made from SPIR-V words, the one way the backend and its parts make one: words without the
// SPIR-V magic are refused before Vulkan sees them. The caller owns the module.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <span>

namespace Frelk {

// Throws std::runtime_error "native PICA SPIR-V module is invalid" for empty words or words without the
// magic, and the failure of vkCreateShaderModule (VulkanCheck.h).
VkShaderModule CreateSpirvShaderModule(VkDevice device, std::span<const std::uint32_t> words);

}  // namespace Frelk
