// Native PICA shader resolution and the start-up preparation of PICA programs. Init and Shutdown
// already call these members in their places; until the resolution is built no program is prepared
// and the preparation reports nothing to do.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

#include <stdexcept>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/shaders/ShadercCompilation.h"

namespace Frelk {
namespace {
// A valid module starts with this word in host byte order. Words stored with their bytes swapped
// begin with 0x03022307 and fail the comparison in CreateShaderModuleFromSpirv.
constexpr std::uint32_t kSpirvMagic = 0x07230203;
}  // namespace

void GfxRenderingAPIVulkan::ConfigureNativePicaAotShaders() {
    Step("ConfigureNativePicaAotShaders");
}
void GfxRenderingAPIVulkan::FinishNativePicaAotShaders() {
    Step("FinishNativePicaAotShaders");
}
// The flag picks between two stages only: true compiles for the vertex stage, false for the
// fragment stage. The words are returned unchecked; CompileShaderModule gets its check from
// CreateShaderModuleFromSpirv.
std::vector<std::uint32_t> GfxRenderingAPIVulkan::CompileShaderSpirv(const std::string& glsl, bool vertex,
                                                                     const char* name) {
    return Renderer::CompileShadercSpirv(glsl, vertex ? Renderer::SpirvStage::Vertex : Renderer::SpirvStage::Fragment,
                                         name);
}

VkShaderModule GfxRenderingAPIVulkan::CreateShaderModuleFromSpirv(std::span<const std::uint32_t> words) {
    // The empty test has to come first, because front() on an empty span is undefined.
    if (words.empty() || words.front() != kSpirvMagic) {
        throw std::runtime_error("native PICA SPIR-V module is invalid");
    }
    auto info = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // Vulkan takes the code size in bytes, not words: a module of 100 words gives 400.
    info.codeSize = words.size() * sizeof(std::uint32_t);
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    // Vulkan does not keep the pointer to the words after this call, so they may be freed or moved
    // once it returns. The caller owns the returned module and has to destroy it.
    CheckVk(vkCreateShaderModule(device_, &info, nullptr, &module), "vkCreateShaderModule");
    return module;
}

VkShaderModule GfxRenderingAPIVulkan::CompileShaderModule(const std::string& glsl, bool vertex, const char* name,
                                                          std::vector<std::uint32_t>* spirvOut) {
    std::vector<std::uint32_t> words = CompileShaderSpirv(glsl, vertex, name);
    VkShaderModule module = CreateShaderModuleFromSpirv(words);
    // The words are handed over only after the module exists, since the move empties the local
    // vector that the module is built from. If compilation or creation throws, the caller's vector
    // keeps its old content.
    if (spirvOut != nullptr) {
        *spirvOut = std::move(words);
    }
    return module;
}

void GfxRenderingAPIVulkan::CreateShaderResources() {
    Step("CreateShaderResources");
    // The legacy draws sample up to four textures and read their uniforms from one dynamic storage
    // buffer; the vertex stage takes its transform as a push constant.
    std::array<VkDescriptorSetLayoutBinding, 5> bindings{};
    // The binding number equals the array index: 0 to 3 are the images and 4 is the buffer. With
    // one dynamic descriptor in the layout, each bind of such a set has to pass exactly one
    // dynamic offset.
    for (std::uint32_t binding = 0; binding < bindings.size(); ++binding) {
        bindings[binding].binding = binding;
        bindings[binding].descriptorType =
            binding < 4 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC;
        bindings[binding].descriptorCount = 1;
        bindings[binding].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    auto layoutInfo = VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    layoutInfo.bindingCount = static_cast<std::uint32_t>(bindings.size());
    layoutInfo.pBindings = bindings.data();
    CheckVk(vkCreateDescriptorSetLayout(device_, &layoutInfo, nullptr, &legacyDescriptorSetLayout_),
            "vkCreateDescriptorSetLayout");

    VkPushConstantRange pushConstants{};
    pushConstants.stageFlags = VK_SHADER_STAGE_VERTEX_BIT;
    pushConstants.offset = 0;
    // 64 bytes hold sixteen floats, a 4x4 matrix, which fits in the 128 bytes of push constants
    // that Vulkan guarantees on every device.
    pushConstants.size = 64;
    auto pipelineLayoutInfo = VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    pipelineLayoutInfo.setLayoutCount = 1;
    // The pipeline layout refers to the set layout by handle, so the set layout has to be created
    // first.
    pipelineLayoutInfo.pSetLayouts = &legacyDescriptorSetLayout_;
    pipelineLayoutInfo.pushConstantRangeCount = 1;
    pipelineLayoutInfo.pPushConstantRanges = &pushConstants;
    CheckVk(vkCreatePipelineLayout(device_, &pipelineLayoutInfo, nullptr, &legacyPipelineLayout_),
            "vkCreatePipelineLayout");
    CreateNativePicaShaderResources();
}

void GfxRenderingAPIVulkan::CreateNativePicaShaderResources() {}

// Releases the two layouts in the reverse order of their creation. The null tests let it run after
// a creation that stopped half way, and resetting each handle makes a second call do nothing.
void GfxRenderingAPIVulkan::DestroyShaderResources() {
    if (legacyPipelineLayout_ != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device_, legacyPipelineLayout_, nullptr);
        legacyPipelineLayout_ = VK_NULL_HANDLE;
    }
    if (legacyDescriptorSetLayout_ != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device_, legacyDescriptorSetLayout_, nullptr);
        legacyDescriptorSetLayout_ = VK_NULL_HANDLE;
    }
}

void GfxRenderingAPIVulkan::PrepareNativePicaPrograms(std::span<const RendererDuomar::PicaVertexArtifact>) {}
bool GfxRenderingAPIVulkan::UsesAlwaysAvailablePrograms() const {
    return false;
}
void GfxRenderingAPIVulkan::RegisterTitlePassPrograms(std::span<const Renderer::PassShaderArtifact>) {}
RendererDuomar::PicaPreparationStatus GfxRenderingAPIVulkan::PreparationStatus() const {
    return {};
}

}  // namespace Frelk
