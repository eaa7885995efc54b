#pragma once
// The scanout policy of one presenting display transfer, from what the display effect graph's call left: the
// transfer's flags, the frame's spatial anti-aliasing, which scene effects are bound for the scanout to
// compose and whether the picture shown already holds them, the source's encoding and the swapchain format,
// then the frame's effect and toon settings and the scene camera. Pure function.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/scanout/PicaScanoutPolicy.h"

namespace Frelk {

namespace Wexor {
struct EffectsSettings;
}

struct NativePicaScanoutInputs {
    std::uint32_t transferFlags = 0;
    std::uint32_t antiAliasing = 0;  // the frame's value: 1 when its anti-aliasing mode is FXAA
    bool smaaPlanned = false;        // SMAA smooths the picture, so the scanout does not
    std::uint32_t width = 0;         // of the display image
    std::uint32_t height = 0;
    std::uint32_t hizMipCount = 0;  // 0 without a pyramid for this display
    // Results bound at the scanout's own bindings (a result it does not read finds the source there).
    bool ambientOcclusionBound = false;
    bool outlineActive = false;
    bool reflectionsBound = false;
    bool antiAliasedOrUpscaledShown = false;
    bool sourceComposed = false;  // the picture shown already holds the composed scene effects
    Wexor::SceneColorEncoding sourceEncoding{};
    VkFormat targetFormat = VK_FORMAT_UNDEFINED;
    std::optional<Wexor::PicaPerspectiveCameraState> camera;
};

Wexor::PicaScanoutPolicyInput BuildNativePicaScanoutPolicy(const NativePicaScanoutInputs& inputs,
                                                           const Wexor::EffectsSettings& effects);

}  // namespace Frelk
