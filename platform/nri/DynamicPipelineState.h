#pragma once
// The rasterisation and depth-stencil state of a pipeline built from libraries, recorded as extended
// dynamic state each time the pipeline is bound (the libraries were made with these values normalised
// away). Filled once when the pipeline is made and only read afterwards, so it needs no lock.
#include <vulkan/vulkan.h>

namespace kestrowe_nri {

class DynamicPipelineState {
public:
    // Resolves the eleven commands and keeps the pipeline's own values; false when a command is missing.
    bool Capture(VkDevice device, PFN_vkGetDeviceProcAddr getProcAddr,
                 const VkPipelineRasterizationStateCreateInfo& rasterization,
                 const VkPipelineDepthStencilStateCreateInfo& depthStencil);
    // Records every captured value; does nothing unless Capture succeeded.
    void Apply(VkCommandBuffer commandBuffer) const;

    bool Valid() const { return valid_; }

private:
    bool valid_ = false;
    PFN_vkCmdSetCullModeEXT setCullMode_ = nullptr;
    PFN_vkCmdSetFrontFaceEXT setFrontFace_ = nullptr;
    PFN_vkCmdSetDepthTestEnableEXT setDepthTestEnable_ = nullptr;
    PFN_vkCmdSetDepthWriteEnableEXT setDepthWriteEnable_ = nullptr;
    PFN_vkCmdSetDepthCompareOpEXT setDepthCompareOp_ = nullptr;
    PFN_vkCmdSetDepthBoundsTestEnableEXT setDepthBoundsTestEnable_ = nullptr;
    PFN_vkCmdSetStencilTestEnableEXT setStencilTestEnable_ = nullptr;
    PFN_vkCmdSetStencilOpEXT setStencilOp_ = nullptr;
    PFN_vkCmdSetStencilCompareMask setStencilCompareMask_ = nullptr;
    PFN_vkCmdSetStencilWriteMask setStencilWriteMask_ = nullptr;
    PFN_vkCmdSetStencilReference setStencilReference_ = nullptr;
    VkCullModeFlags cullMode_ = VK_CULL_MODE_NONE;
    VkFrontFace frontFace_ = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    VkPipelineDepthStencilStateCreateInfo depthStencil_{};
};

}  // namespace kestrowe_nri
