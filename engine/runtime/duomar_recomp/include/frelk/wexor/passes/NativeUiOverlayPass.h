#pragma once
// The game's 2D interface laid again over a resampled scene. The console draws its interface into the same
// low-resolution display image as the scene, so an upscaler would blur or lose it: the pass compares the
// display image with the interface against the same image without it, treats every display texel where
// they differ as interface, and blends those texels, bilinearly resampled, over the upscaled image. Where
// the interface changed nothing the upscaled image passes through untouched. The result is an RGBA16F
// image of the output extent that the pass owns, with its own state tracker (every move is private).
//   - Initialize never throws: every failure becomes UnavailableReason and a false answer.
//   - Execute never throws; it re-creates its output (after waiting for recorded work) only when the
//     output extent changes. It runs at most four times per frame slot in one frame (a set each); a fifth
//     run is refused and the fourth's output stays. Only the allocation failure leaves a message.
// Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/passes/EffectPassScriptHolder.h"

namespace Frelk::Wexor {

class NriInteropContext;

inline constexpr const char* kNativeUiOverlayShaderName = "wexor_native_ui_overlay.comp";

// The push block of the shader, std430.
struct OverlayState {
    std::uint32_t extent[2] = {0, 0};
    std::uint32_t displayExtent[2] = {0, 0};
    std::uint32_t linearOutput = 0;
    std::uint32_t reserved0 = 0;
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
};
static_assert(sizeof(OverlayState) == 32, "the push block is 32 bytes");

// The bilinear footprint along one axis: the lower display texel and the weight of the upper one.
struct NativeUiOverlayTap {
    std::int32_t first = 0;
    float fraction = 0.0f;
};

// As the shader computes it; first 0 and fraction 0 when either extent is 0.
NativeUiOverlayTap ResolveNativeUiOverlayTap(std::uint32_t outputCoordinate, std::uint32_t outputExtent,
                                             std::uint32_t displayExtent);

std::string BuildNativeUiOverlayShader();

class NativeUiOverlayPass {
public:
    struct Inputs {
        VkImage displayUi = VK_NULL_HANDLE;  // the display image with the interface
        VkFormat displayUiFormat = VK_FORMAT_UNDEFINED;
        VkImage displayScene = VK_NULL_HANDLE;  // the same display image without the interface
        VkFormat displaySceneFormat = VK_FORMAT_UNDEFINED;
        std::uint32_t displayWidth = 0;  // of both display images
        std::uint32_t displayHeight = 0;
        VkImage upscaled = VK_NULL_HANDLE;  // drawn over, of the output extent
        VkFormat upscaledFormat = VK_FORMAT_UNDEFINED;
        std::uint32_t outputWidth = 0;
        std::uint32_t outputHeight = 0;
        // Non-zero when the upscaled image holds linear colour; the display images are sRGB-encoded.
        std::uint32_t linearOutput = 0;
    };

    NativeUiOverlayPass();
    ~NativeUiOverlayPass();
    NativeUiOverlayPass(const NativeUiOverlayPass&) = delete;
    NativeUiOverlayPass& operator=(const NativeUiOverlayPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    bool Execute(std::uint32_t frameSlot, std::uint64_t frameSerial, const Inputs& inputs);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const;
    VkImage OutputImage() const;
    VkImageView OutputView() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;

    // Test hooks: while a script is set it answers in place of the pass (see EffectPassScriptHolder); the
    // calls it answered and what the last Execute was given.
    void SetScriptForTesting(std::optional<EffectPassScript> script);
    const EffectPassCalls& CallsForTesting() const;
    const Inputs& LastInputsForTesting() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
