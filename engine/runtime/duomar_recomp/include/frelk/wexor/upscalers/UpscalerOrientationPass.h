#pragma once
// Turns PICA surface images, stored a quarter turn from upright and possibly mirrored vertically, upright for
// a temporal upscaler, and the upscaled upright result back into the surface orientation: two compute
// shaders on the frame slot's NRI command buffer. It owns the four upright inputs (RGBA16F colour, R32F
// depth, RGBA16F motion, R16F reactive) and the upright output (RGBA16F), and caches up to 8 descriptor sets
// per pool keyed by the bound images and their texture generations, so a recreated image with a reused
// handle never meets a stale set. A size change or a full pool completes recorded work first; when that fails
// the call answers false and keeps its resources.
// Order of use for one upscale: BeginOutput, TurnInputs, the upscale into OutputImage(), TurnOutput.
// Refuses (false): use before a successful Initialize, missing images, zero sizes, sRGB colour input. No locks.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>

#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"

namespace Frelk::Wexor {

class NriInteropContext;

class UpscalerOrientationPass {
public:
    struct Inputs {
        VkImage colorImage = VK_NULL_HANDLE;
        VkFormat colorFormat = VK_FORMAT_UNDEFINED;
        VkImage depthImage = VK_NULL_HANDLE;
        VkFormat depthFormat = VK_FORMAT_UNDEFINED;
        VkImage motionImage = VK_NULL_HANDLE;
        VkFormat motionFormat = VK_FORMAT_UNDEFINED;
        VkImage reactiveImage = VK_NULL_HANDLE;
        VkFormat reactiveFormat = VK_FORMAT_UNDEFINED;
        std::uint32_t sourceWidth = 0;  // the surface size
        std::uint32_t sourceHeight = 0;
    };

    UpscalerOrientationPass();
    ~UpscalerOrientationPass();
    UpscalerOrientationPass(const UpscalerOrientationPass&) = delete;
    UpscalerOrientationPass& operator=(const UpscalerOrientationPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    void Shutdown();
    // Prepares the upright output (outputHeight × outputWidth) for the upscaler to write.
    bool BeginOutput(std::uint32_t frameSlot, std::uint32_t outputWidth, std::uint32_t outputHeight,
                     EffectPassBarrierExecution& execution);
    bool TurnInputs(std::uint32_t frameSlot, const Inputs& inputs, PicaSurfaceCoordinates coordinates,
                    EffectPassBarrierExecution& execution);
    // Writes the upright output into `surfaceImage` (RGBA16F, outputWidth × outputHeight, sampled and storage),
    // whose own state the caller manages.
    bool TurnOutput(std::uint32_t frameSlot, VkImage surfaceImage, std::uint32_t outputWidth,
                    std::uint32_t outputHeight, PicaSurfaceCoordinates coordinates,
                    EffectPassBarrierExecution& execution);
    void InvalidateScreenResources();
    bool Available() const;

    VkImage ColorImage() const;
    VkImage DepthImage() const;
    VkImage MotionImage() const;
    VkImage ReactiveImage() const;
    VkImage OutputImage() const;
    const std::string& UnavailableReason() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
