#pragma once
// The pipelines of the legacy rendering API: one graphics pipeline per program and fixed-function state
// (LegacyProgram.h's key), made on first need, and the Shadow 2D render pass and depth-encode pipeline,
// each made once, on first need. The backend keeps the draw state, the targets and the frame; it hands
// the part the pipeline layout and render pass a pipeline is made for.
//
// Attach gives the device the part works on; Detach forgets it once everything is destroyed. The
// destroy calls need the device idle (or, for one program's pipelines, no frame in flight that uses
// them) and may be called again. Vulkan failures throw std::runtime_error naming the call. Render
// thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>

#include "frelk/backends/vulkan/legacy/LegacyProgram.h"

namespace Frelk {

class NativePicaShaderResolution;

// What the part uses of the device core: given by the backend's Init once the device and the renderer's
// pipeline cache exist.
struct LegacyRenderingDevice {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
};

class LegacyRenderingApi {
public:
    // The Shadow 2D shaders are compiled through the renderer's shader resolution, which outlives the part.
    explicit LegacyRenderingApi(NativePicaShaderResolution& shaders) : shaders_(shaders) {}
    LegacyRenderingApi(const LegacyRenderingApi&) = delete;
    LegacyRenderingApi& operator=(const LegacyRenderingApi&) = delete;

    void Attach(const LegacyRenderingDevice& device) { device_ = device; }
    void Detach() { device_ = {}; }

    // The program's pipeline under `key`, made for `layout` and `renderPass` when the key is new.
    VkPipeline GetOrCreatePipeline(const VulkanShaderProgram& program, const PipelineKey& key, VkPipelineLayout layout,
                                   VkRenderPass renderPass);
    // Destroys the pipelines of one program id pair (the pair is being rebuilt).
    void DestroyPipelinesOfProgram(std::uint64_t shaderId0, std::uint64_t shaderId1);
    // Destroys every legacy pipeline (the render pass they were made for is going).
    void DestroyPresentationPipelines();
    std::size_t PipelineCount() const { return legacyPipelines_.size(); }

    // Whether R32_UINT targets can be sampled and rendered to; false without a physical device.
    bool SupportsWexorShadow2dR32uiPipeline() const;
    // The render pass of R32_UINT colour plus a `depthFormat` depth attachment, the colour resting in the
    // shader-read state before and after.
    void CreateWexorShadow2dRenderPass(VkFormat depthFormat);
    // The pipeline that writes (depth24 << 8) | 255 for clip-space triangles of four floats per vertex,
    // with the render pass above; on a failure no pipeline is kept.
    void CreateWexorShadow2dDepthEncodePipeline(VkFormat depthFormat, VkPipelineLayout layout);
    void DestroyWexorShadow2dPipeline();
    void DestroyWexorShadow2dRenderPass();
    VkRenderPass Shadow2dRenderPass() const { return shadow2dRenderPass_; }
    VkPipeline Shadow2dPipeline() const { return shadow2dPipeline_; }

private:
    NativePicaShaderResolution& shaders_;
    LegacyRenderingDevice device_;
    std::map<PipelineKey, VkPipeline> legacyPipelines_;
    VkRenderPass shadow2dRenderPass_ = VK_NULL_HANDLE;
    VkPipeline shadow2dPipeline_ = VK_NULL_HANDLE;
};

}  // namespace Frelk
