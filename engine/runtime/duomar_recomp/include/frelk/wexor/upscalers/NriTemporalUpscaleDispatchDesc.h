#pragma once
// Everything one temporal upscale (FSR or DLSS) takes: the colour input and its three guides at the render
// size, the output at the output size, the camera of the frame and the history flag.
#include <vulkan/vulkan.h>

#include <cstdint>

#include "frelk/wexor/Upscalers.h"
#include "frelk/wexor/effects/EffectImageConventions.h"

namespace Frelk::Wexor {

struct NriTemporalUpscaleDispatchDesc {
    std::uint32_t frameSlot = 0;
    VkImage inputImage = VK_NULL_HANDLE;
    VkFormat inputFormat = VK_FORMAT_UNDEFINED;
    VkImage depthImage = VK_NULL_HANDLE;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    VkImage motionImage = VK_NULL_HANDLE;
    VkFormat motionFormat = VK_FORMAT_UNDEFINED;
    VkImage reactiveImage = VK_NULL_HANDLE;
    VkFormat reactiveFormat = VK_FORMAT_UNDEFINED;
    VkImage outputImage = VK_NULL_HANDLE;
    VkFormat outputFormat = VK_FORMAT_UNDEFINED;
    std::uint32_t renderWidth = 0;
    std::uint32_t renderHeight = 0;
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    UpscalerQuality quality = UpscalerQuality::Native;
    float jitterX = 0.0f;  // in input pixels, −0.5..0.5
    float jitterY = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float verticalFieldOfView = 0.0f;  // radians
    float frameTimeMilliseconds = 0.0f;
    float worldUnitsPerMetre = 1.0f;
    float sharpness = 0.0f;
    std::uint8_t dlssPreset = 0;
    bool resetHistory = false;
    SceneColorEncoding encoding{};
};

}  // namespace Frelk::Wexor
