#pragma once
// The Hi-Z depth pyramid pass: turns the scene's depth image into the effect graph's HiZPyramid image, an
// R32F image with a full mip chain whose mip 0 holds the linear view depth of every pixel and whose every
// further mip holds the closest depth of the texels it covers. The image belongs to the graph's transient
// arena; the pass owns the pipeline, the per-mip views and descriptor sets, and records one dispatch per mip.
// Promises: screen resources are made once per output and kept while only the depth image changes (then
// just set 0's depth view is rewritten); they are replaced only after the recorded GPU work completed.
// Refuses: Configure with an output that breaks the graph contract, Execute without a configured pyramid,
// a usable plan entry or a sane depth range; each answers false and records nothing. The reason says why
// the pass is unavailable or what its last Configure refused.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/passes/DepthConvention.h"
#include "frelk/wexor/passes/HiZReductionShader.h"

namespace Frelk::Wexor {

class NriInteropContext;
struct NriEffectGraphTransientImageBinding;

// What the last Execute put into the command buffer, counted as it was recorded: the size of the one
// write batch, the dispatches with the push block each carried, and the per-mip final transitions.
struct HiZRecordedWork {
    std::uint32_t writeBatchBarriers = 0;
    std::uint32_t finalBarriers = 0;
    std::vector<HiZPush> dispatches;
};

class HiZDepthPyramidPass {
public:
    HiZDepthPyramidPass();
    ~HiZDepthPyramidPass();
    HiZDepthPyramidPass(const HiZDepthPyramidPass&) = delete;
    HiZDepthPyramidPass& operator=(const HiZDepthPyramidPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImage depthImage, VkFormat depthFormat);
    // Records the whole pyramid into the frame slot's command buffer; the depth image must be readable by
    // compute shaders already.
    bool Execute(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, float nearPlane, float farPlane,
                 DepthConvention convention, const EffectPassBarrierPlan& plan);
    // Drops every screen resource without waiting: callers make sure the GPU is done with them.
    void InvalidateScreenResources();
    void Shutdown();

    std::uint32_t MipCount() const;
    bool Available() const;
    VkImage OutputImage() const;
    VkImageView OutputView() const;
    bool OutputOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;

    // Test hooks: the native handles of mip k's descriptor set and of the views the pass made on the output
    // (source view of mip k − 1 and destination view of mip k per mip), null when there is none.
    const void* DescriptorSetForTesting(std::uint32_t mip) const;
    const void* ExtraViewForTesting(std::uint32_t index) const;
    std::uint32_t ExtraViewCountForTesting() const;
    const HiZRecordedWork& RecordedWorkForTesting() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace Frelk::Wexor
