// Phase 10 of a native PICA draw, recorded by the draw recorder's command recording part: the backend hands
// it the frame the draw is recorded in.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawCommandRecording.h"

namespace Frelk {

NativePicaCommandRecordingFrame GfxRenderingAPIVulkan::CommandRecordingFrame() {
    const std::uint32_t slot = frameState_.frameSlot;
    return {frameSync_.frameCommandBuffers_[slot],
            slot,
            frameState_.frameNumber,
            frameState_.viewport,
            &frameState_.scissor,
            picaPipelines_.picaPipelineLayout_,
            &frameResources_[slot].uniformArena,
            frameSettings_.sampleCount_,
            effectPasses_.geometryProviderPlan_.Valid() ? &grassSourceTargets_ : nullptr};
}

}  // namespace Frelk
