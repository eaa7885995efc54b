#pragma once
// The state of the surface lighting atlas pass, shared by its resource and pipeline halves.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "frelk/wexor/pica_pipeline/PicaSurfaceLightingPass.h"
#include "frelk/wexor/shaders/SpirvStageInterface.h"

namespace Frelk::RendererDuomar {

struct PicaSurfaceLightingSlot {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView arrayView = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    std::array<VkImageView, 3> layerViews{};
    std::array<VkDescriptorSet, kPicaSurfaceLightingSetsPerSlot> sets{};
    std::uint64_t serial = ~std::uint64_t{0};
    std::uint32_t usedSets = 0;
    bool renderedBefore = false;
};

// {vertex program identity, vertex layout identity, has surface uniforms}
using PicaSurfaceLightingPipelineKey = std::tuple<std::uint64_t, std::uint64_t, bool>;

struct PicaSurfaceLightingPass::Impl {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    bool coefficients = false;
    std::uint32_t layerCount = 1;
    VkDevice device = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    Renderer::CachedPassShaderCompiler* compiler = nullptr;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    std::array<PicaSurfaceLightingSlot, 2> slots{};
    std::map<PicaSurfaceLightingPipelineKey, VkPipeline> pipelines;
    std::set<std::uint64_t> dumped;  // fragment program identities
    // Not part of the pass's state proper: read at Initialize, kept over Shutdown.
    std::filesystem::path dumpDirectory;
    VkDeviceSize uniformAlignment = 1;
    bool initialized = false;
    FormatFeatureQuery formatQuery;

    // Null when the record has no usable program or layout, or when creation failed (remembered).
    VkPipeline Pipeline(const PicaResolvedDrawRecord& record);
    std::vector<std::uint32_t> Compile(const std::string& source, bool vertex);
    VkShaderModule CreateModule(std::span<const std::uint32_t> words);
    VkPipeline CreatePipeline(const PicaResolvedVertexLayout& layout, const Wexor::MatchedVertexStage& stage,
                              VkShaderModule vertex, VkShaderModule fragment);
};

}  // namespace Frelk::RendererDuomar
