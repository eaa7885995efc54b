#pragma once
// The native PICA render targets' two classic render passes: base (one RGBA8 colour attachment) and guided
// (colour and the six base guides), each with a depth attachment of the device's depth format. Every
// attachment loads and stores and stays in its attachment layout; under MSAA every attachment has a
// single-sample resolve copy after depth, and depth resolves into the last one with the device's depth
// resolve mode. The backend keeps the targets themselves and opens and closes the pass.
//
// Attach gives the device the part works on; Detach forgets it once the passes are destroyed.
// Destroying needs no frame in flight that uses the passes and may be called again. Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>

namespace Frelk {

class NativePicaTargets {
public:
    void Attach(VkDevice device) { device_ = device; }
    void Detach() { device_ = VK_NULL_HANDLE; }

    // Makes whichever of the two passes is missing for `sampleCount` samples. Throws std::runtime_error for
    // an undefined depth format, a device without vkCreateRenderPass2 and a failed creation.
    void CreateNativePicaRenderPass(VkFormat depthFormat, std::uint32_t sampleCount,
                                    std::optional<VkResolveModeFlagBits> depthResolveMode);
    void DestroyNativePicaRenderPasses();
    VkRenderPass BaseRenderPass() const { return baseRenderPass_; }
    VkRenderPass GuidedRenderPass() const { return guidedRenderPass_; }

private:
    VkDevice device_ = VK_NULL_HANDLE;
    VkRenderPass guidedRenderPass_ = VK_NULL_HANDLE;
    VkRenderPass baseRenderPass_ = VK_NULL_HANDLE;
};

}  // namespace Frelk
