#pragma once
// The final composition of a frame drawn through NRI: one full-screen triangle of the scanout shaders
// (frelk/wexor/scanout/PicaScanoutShaders.h) that reads the PICA display image and ten effect inputs and
// writes the composed colour into a target. Two callers in the display effect graph:
//   - the scanout into the current swapchain image (`Configure`): the base pipeline replaces the image's
//     contents, the overlay pipeline blends over them (source alpha);
//   - the offscreen scene composition into a canvas (`ConfigureOffscreen`), read by later effects; its
//     display image is upright.
// Each target has a pipeline per effect variant of the fragment shader (PicaScanoutEffectsOf): configuring
// builds the one without outline and FXAA, a draw whose push constants ask for either builds its variant
// on first use (a variant that cannot be built refuses the draw).
// Each draw is one pass of the compiled effect graph: the target's barriers come from the pass's plan entry
// (the scanout output, or the scene composition canvas when offscreen) and are counted in the last barrier
// execution. Descriptor sets come from a ring of 8 per frame-slot parity, restarted by a new frame serial.
// With KESTROWE_VULKAN_SCANOUT_SOLID set to "1" the swapchain scanout only clears to green.
// Refuses (false, nothing recorded): use before a successful Initialize and Configure, a target format unlike
// the configured one, missing handles or inputs, an invalid plan or one without a written entry for the
// target, offscreen together with overlay, a ninth draw of one slot parity within a frame serial. A format
// change completes the renderer's recorded work before the old pipelines go; when that fails, everything is
// kept. No locks: the frame-recording thread alone calls it.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "frelk/wexor/scanout/PicaScanoutPolicy.h"
#include "frelk/wexor/scanout/PicaScanoutShaders.h"

namespace Frelk::Wexor {

class NriInteropContext;

struct NriPicaScanoutDesc {
    struct Scissor {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    std::uint32_t frameSlot = 0;  // its lowest bit selects the descriptor ring
    std::uint64_t frameSerial = 0;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;  // must be set; recorded through the context's slot wrapper
    VkImage target = VK_NULL_HANDLE;
    VkImageView targetView = VK_NULL_HANDLE;
    VkFormat targetFormat = VK_FORMAT_UNDEFINED;
    std::uint32_t targetWidth = 0;
    std::uint32_t targetHeight = 0;
    std::array<VkImage, kPicaScanoutInputCount> inputs{};  // bindings 0 to 10, in the shader's order
    std::array<VkFormat, kPicaScanoutInputCount> inputFormats{};
    ScanoutState pushConstants;
    std::array<float, 4> viewport{};  // x, y, width, height
    Scissor scissor;
    std::array<float, 4> clearColor{};  // the target's colour before a draw that is not an overlay
    bool overlay = false;
    bool offscreen = false;
};

class NriPicaScanoutPass {
public:
    NriPicaScanoutPass();
    ~NriPicaScanoutPass();
    NriPicaScanoutPass(const NriPicaScanoutPass&) = delete;
    NriPicaScanoutPass& operator=(const NriPicaScanoutPass&) = delete;

    bool Initialize(VkDevice device, NriInteropContext& context);
    bool Configure(VkFormat swapchainFormat);
    bool ConfigureOffscreen(VkFormat format);
    bool Execute(const NriPicaScanoutDesc& desc, const EffectPassBarrierPlan& plan);
    // Forgets the targets' states and restarts both descriptor rings (the swapchain's images went); the
    // pipelines stay.
    void ResetTargets();
    void Shutdown();

    bool Available() const;
    bool PipelineOwnedByNri() const;
    bool DescriptorsOwnedByNri() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;
    // The state the pass left a target in; none for a target it does not track.
    std::optional<ResourceState> TargetState(VkImage target) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
