#pragma once
// Morphological anti-aliasing of the display colour in its 1x form, three compute stages recorded through
// NRI on the frame slot's command buffer: luma edges into a private RGBA8 edges image, blending weights
// from the edges and the two lookup textures into a private RGBA8 weights image, and neighbourhood
// blending into the graph's SMAA image (effect resource 22, RGBA16F). The colour is read in its own
// encoding and the output keeps it.
//   - The three stages share one layout, one push block and a linear and a point sampler; each frame slot
//     has one descriptor set per stage (six in all), written whole by the first Execute after Configure
//     and again whenever a view changed.
//   - The lookups are decoded from the compiled payload by Initialize and uploaded by the first Execute;
//     a failed upload leaves them pending for the next one. They survive InvalidateScreenResources.
//   - Initialize and Configure never throw: failures become UnavailableReason and a false answer. A failed
//     Initialize releases at once everything it created. Execute never throws and leaves no message.
//   - While a test scripted the pass, every answer comes from the script instead.
// Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/passes/EffectPassScriptHolder.h"
#include "frelk/wexor/passes/Smaa1xShader.h"

namespace Frelk::Wexor {

class NriInteropContext;
struct NriEffectGraphTransientImageBinding;

// The push block of all three stages, std430.
struct SmaaState {
    std::uint32_t extent[2] = {0, 0};
    float inverseExtent[2] = {0.0f, 0.0f};
};
static_assert(sizeof(SmaaState) == 16, "the push block is 16 bytes");

// The staging the lookup upload starts with: both lookups fit in it.
inline constexpr std::uint64_t kSmaaLookupStagingBytes = 524288;

class Smaa1xPass {
public:
    Smaa1xPass();
    ~Smaa1xPass();
    Smaa1xPass(const Smaa1xPass&) = delete;
    Smaa1xPass& operator=(const Smaa1xPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output);
    // `commandBuffer` is not recorded into: recording goes to the context's command buffer of the slot.
    // The source must have the configured extent.
    bool Execute(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial, VkImage source,
                 VkFormat sourceFormat, SceneColorEncoding encoding, const EffectPassBarrierPlan& plan);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const;
    VkImage OutputImage() const;
    VkImageView OutputView() const;
    SceneColorEncoding OutputEncoding() const;
    // The edges image exists and the context owns the edges, weights and output images.
    bool OutputsOwnedByNri() const;
    bool LookupsOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    // The lookups are on the GPU, and the last Execute put them there or the upload pass stays available.
    bool LookupUploadOwnedByNri() const;
    bool BarriersOwnedByNri() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;

    // Test hooks: the script in force (none: the pass works as itself) and the calls it answered; a lookup
    // payload text the next Initialize decodes in place of the compiled one (none: the compiled one); the
    // private edges image.
    void SetScriptForTesting(std::optional<EffectPassScript> script);
    const EffectPassCalls& CallsForTesting() const { return script_.Calls(); }
    void SetLookupPayloadForTesting(std::optional<std::string> payload);
    VkImage EdgesImageForTesting() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    EffectPassScriptHolder script_;
    std::optional<std::string> payloadForTesting_;
};

}  // namespace Frelk::Wexor
