#pragma once
// The diffuse GI input adapter's compute kernel: a descriptor set layout of 13 single descriptors (see
// DiffuseGiAdapterShader.h), a pipeline layout with one 64-byte compute push range, and the pipeline,
// created once per screen-space GI provider on its background task and destroyed with it (after the
// device finished its work). RecordDiffuseGiAdapter writes the set, places the barrier and dispatches.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <span>

#include "frelk/wexor/gi/DiffuseGiPass.h"
#include "frelk/wexor/passes/DiffuseGiAdapter.h"

namespace Frelk::Wexor {

class DiffuseGiAdapterKernel {
public:
    static constexpr std::uint32_t kBindingCount = 13;

    DiffuseGiAdapterKernel() = default;
    ~DiffuseGiAdapterKernel() { Destroy(); }
    DiffuseGiAdapterKernel(const DiffuseGiAdapterKernel&) = delete;
    DiffuseGiAdapterKernel& operator=(const DiffuseGiAdapterKernel&) = delete;

    // Refuses (false, creating nothing) without a device or for SPIR-V of four words or fewer or without
    // the SPIR-V magic number; any failed creation destroys what was made.
    bool Create(VkDevice device, std::span<const std::uint32_t> spirv);
    void Destroy();

    VkDevice Device() const { return device_; }
    VkDescriptorSetLayout SetLayout() const { return setLayout_; }
    VkPipelineLayout PipelineLayout() const { return pipelineLayout_; }
    VkPipeline Pipeline() const { return pipeline_; }
    double CreationMilliseconds() const { return creationMilliseconds_; }

private:
    VkDevice device_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    double creationMilliseconds_ = 0.0;
};

struct DiffuseGiGuideViews {
    VkImageView depth = VK_NULL_HANDLE;
    VkImageView geometry = VK_NULL_HANDLE;
    VkImageView surface = VK_NULL_HANDLE;
    VkImageView motion = VK_NULL_HANDLE;
    VkImageView normal = VK_NULL_HANDLE;  // optional; needed with the shading flag
};

// Refuses (false, recording nothing) without a set, pipeline, one of the four guide views, the normal
// guide with the shading flag, or when a GI buffer and buffer 26 standing in for it are both missing.
bool RecordDiffuseGiAdapter(VkDevice device, VkCommandBuffer commandBuffer, const DiffuseGiAdapterKernel& kernel,
                            VkDescriptorSet set, const DiffuseGiGuideViews& views,
                            const Renderer::DiffuseGi::DiffuseGiPass& pass, const DiffuseGiAdapterParams& params);

}  // namespace Frelk::Wexor
