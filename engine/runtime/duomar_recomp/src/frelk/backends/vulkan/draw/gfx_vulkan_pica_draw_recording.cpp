// Phase 10 of a native PICA draw, recorded by the draw recorder's command recording part: the backend hands
// it the frame the draw is recorded in.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/VulkanDrawRecorderHost.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawCommandRecording.h"

namespace Frelk {

NativePicaCommandRecordingFrame GfxRenderingAPIVulkan::DrawRecorderHost::CommandRecordingFrame() {
    const std::uint32_t slot = backend_.frameState_.frameSlot;
    return {backend_.frameSync_.frameCommandBuffers_[slot],
            slot,
            backend_.frameState_.frameNumber,
            backend_.frameState_.viewport,
            &backend_.frameState_.scissor,
            backend_.picaPipelines_.picaPipelineLayout_,
            &backend_.commonResources_.frameResources_[slot].uniformArena,
            backend_.frameSettings_.sampleCount_,
            backend_.effectPasses_.geometryProviderPlan_.Valid() ? &backend_.sceneState_.grassSourceTargets_ : nullptr};
}

}  // namespace Frelk
