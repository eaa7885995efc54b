/*
 * Turns SPIR-V words into a Vulkan shader module, throwing when the input is empty or does not
 * begin with the magic number. The caller owns the returned handle.
 */
#include "frelk/backends/vulkan/SpirvShaderModule.h"

#include <stdexcept>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/shaders/ShadercCompilation.h"

namespace Frelk {

VkShaderModule CreateSpirvShaderModule(VkDevice device, std::span<const std::uint32_t> words) {
    if (words.empty() || words.front() != Renderer::kSpirvMagic) {
        throw std::runtime_error("native PICA SPIR-V module is invalid");
    }
    auto info = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // Vulkan expects the size in bytes, so 5 words give 20.
    info.codeSize = words.size() * sizeof(std::uint32_t);
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    CheckVk(vkCreateShaderModule(device, &info, nullptr, &module), "vkCreateShaderModule");
    return module;
}

}  // namespace Frelk
