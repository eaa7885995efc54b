#pragma once
// Resamples the effect graph's depth, motion and reactive guides to the render size of a temporal
// upscaler's colour input, in one compute dispatch on the frame slot's NRI command buffer: the nearest depth
// of each footprint with the motion of that texel (the camera-jitter change removed) and the largest reactive
// value. Its three outputs (R32F, RGBA16F, R16F) and its descriptor set are kept while the size and the
// guides stay the same; a change completes recorded work before anything is destroyed.
// Refuses (false): use before a successful Initialize, missing guides, zero sizes. Set-up failures name
// themselves in UnavailableReason; per-frame recording failures leave it unchanged. No locks.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "frelk/wexor/effects/EffectPassBarrierPlan.h"

namespace Frelk::Wexor {

class NriInteropContext;

class UpscalerGuidePass {
public:
    struct Guides {
        VkImage depthImage = VK_NULL_HANDLE;
        VkFormat depthFormat = VK_FORMAT_UNDEFINED;
        VkImage motionImage = VK_NULL_HANDLE;
        VkFormat motionFormat = VK_FORMAT_UNDEFINED;
        VkImage reactiveImage = VK_NULL_HANDLE;
        VkFormat reactiveFormat = VK_FORMAT_UNDEFINED;
        std::uint32_t width = 0;
        std::uint32_t height = 0;

        friend bool operator==(const Guides&, const Guides&) = default;
    };

    UpscalerGuidePass();
    ~UpscalerGuidePass();
    UpscalerGuidePass(const UpscalerGuidePass&) = delete;
    UpscalerGuidePass& operator=(const UpscalerGuidePass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    void Shutdown();
    bool Execute(std::uint32_t frameSlot, const Guides& guides, std::uint32_t width, std::uint32_t height,
                 const std::array<float, 2>& motionCorrection);
    void InvalidateScreenResources();
    bool Available() const;

    VkImage DepthImage() const;
    VkImageView DepthView() const;
    VkImage MotionImage() const;
    VkImageView MotionView() const;
    VkImage ReactiveImage() const;
    VkImageView ReactiveView() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
