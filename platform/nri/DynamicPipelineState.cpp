// Extended dynamic state of library-built pipelines: resolved once, recorded on every bind.
#include "platform/nri/DynamicPipelineState.h"

#include <utility>

namespace kestrowe_nri {
namespace {

// Looks up a device's dynamic state commands, keeps one pipeline's cull, front-face and
// depth-stencil values beside them, and records them all into a command buffer. Capture has to run
// first, since it fills the pointers and values and sets valid_. Apply reads them without changing
// anything and records nothing while valid_ is false. The lookup helper stores its result even
// when it is null, so that flag is what keeps a null pointer from being called.
template <typename Function>
bool Resolve(VkDevice device, PFN_vkGetDeviceProcAddr getProcAddr, const char* name, Function& function) {
    function = reinterpret_cast<Function>(getProcAddr(device, name));
    return function != nullptr;
}

}  // namespace

bool DynamicPipelineState::Capture(VkDevice device, PFN_vkGetDeviceProcAddr getProcAddr,
                                   const VkPipelineRasterizationStateCreateInfo& rasterization,
                                   const VkPipelineDepthStencilStateCreateInfo& depthStencil) {
    // Every resolution runs, so a missing command leaves no command half resolved behind a short circuit.
    bool found = true;
    found &= Resolve(device, getProcAddr, "vkCmdSetCullModeEXT", setCullMode_);
    found &= Resolve(device, getProcAddr, "vkCmdSetFrontFaceEXT", setFrontFace_);
    found &= Resolve(device, getProcAddr, "vkCmdSetDepthTestEnableEXT", setDepthTestEnable_);
    found &= Resolve(device, getProcAddr, "vkCmdSetDepthWriteEnableEXT", setDepthWriteEnable_);
    found &= Resolve(device, getProcAddr, "vkCmdSetDepthCompareOpEXT", setDepthCompareOp_);
    found &= Resolve(device, getProcAddr, "vkCmdSetDepthBoundsTestEnableEXT", setDepthBoundsTestEnable_);
    found &= Resolve(device, getProcAddr, "vkCmdSetStencilTestEnableEXT", setStencilTestEnable_);
    found &= Resolve(device, getProcAddr, "vkCmdSetStencilOpEXT", setStencilOp_);
    // The stencil masks and reference carry no EXT suffix because they have been core commands
    // since Vulkan 1.0.
    found &= Resolve(device, getProcAddr, "vkCmdSetStencilCompareMask", setStencilCompareMask_);
    found &= Resolve(device, getProcAddr, "vkCmdSetStencilWriteMask", setStencilWriteMask_);
    found &= Resolve(device, getProcAddr, "vkCmdSetStencilReference", setStencilReference_);
    valid_ = found;
    // The values are stored even when a command was missing; valid_ alone decides whether they are
    // used.
    cullMode_ = rasterization.cullMode;
    frontFace_ = rasterization.frontFace;
    depthStencil_ = depthStencil;
    // The copy outlives this call, while the caller's extension chain may not, so the pointer is
    // dropped.
    depthStencil_.pNext = nullptr;
    return valid_;
}

void DynamicPipelineState::Apply(VkCommandBuffer commandBuffer) const {
    if (!valid_) {
        return;
    }
    setCullMode_(commandBuffer, cullMode_);
    setFrontFace_(commandBuffer, frontFace_);
    setDepthTestEnable_(commandBuffer, depthStencil_.depthTestEnable);
    setDepthWriteEnable_(commandBuffer, depthStencil_.depthWriteEnable);
    setDepthCompareOp_(commandBuffer, depthStencil_.depthCompareOp);
    setDepthBoundsTestEnable_(commandBuffer, depthStencil_.depthBoundsTestEnable);
    setStencilTestEnable_(commandBuffer, depthStencil_.stencilTestEnable);
    // Front and back are recorded separately because their operations, masks and references may
    // differ. The pointers refer to members, so nothing is copied.
    const std::pair<VkStencilFaceFlags, const VkStencilOpState*> faces[] = {
        {VK_STENCIL_FACE_FRONT_BIT, &depthStencil_.front}, {VK_STENCIL_FACE_BACK_BIT, &depthStencil_.back}};
    for (const auto& [face, state] : faces) {
        setStencilOp_(commandBuffer, face, state->failOp, state->passOp, state->depthFailOp, state->compareOp);
        setStencilCompareMask_(commandBuffer, face, state->compareMask);
        setStencilWriteMask_(commandBuffer, face, state->writeMask);
        setStencilReference_(commandBuffer, face, state->reference);
    }
}

}  // namespace kestrowe_nri
