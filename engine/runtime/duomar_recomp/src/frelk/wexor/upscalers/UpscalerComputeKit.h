#pragma once
// What the guide and orientation passes share: the format check, the pipeline layout of one descriptor set
// (sampled textures, then storage textures, then the point sampler, and the 32-byte push constants), the
// compute pipeline from a pass shader, the point sampler, writing a set, recording one dispatch, and
// transitions of a pass's own images counted as private transitions.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <span>
#include <string>

#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor::UpscalerComputeKit {

// R32F, RGBA16F and R16F each usable as sampled and storage image with optimal tiling.
bool FormatsSupported(VkPhysicalDevice physicalDevice);

// What both passes need before they create anything: an available context, the formats, NRI's device and
// core table. Empty when all are there, else the failure: the context's reason or the pass's own text.
std::string MissingPrerequisite(NriInteropContext& context, VkPhysicalDevice physicalDevice, const char* formatsMissing,
                                const char* deviceMissing);

nri::PipelineLayout* CreateLayout(const nri::CoreInterface& core, nri::Device& device, std::uint32_t textures,
                                  std::uint32_t storageTextures);
// The pipeline of a compute shader resolved through the context's pass-shader compiler; null on failure.
nri::Pipeline* CreatePipeline(NriInteropContext& context, const nri::PipelineLayout& layout, const std::string& source,
                              const char* name);
nri::Descriptor* CreatePointSampler(const nri::CoreInterface& core, nri::Device& device);

// Writes the textures (shader-resource views), the storage views and the sampler; false when a view is null.
bool WriteSet(const nri::CoreInterface& core, nri::DescriptorSet& set, std::span<const nri::Descriptor* const> textures,
              std::span<const nri::Descriptor* const> storageTextures, const nri::Descriptor& sampler);

struct Dispatch {
    const nri::DescriptorPool* pool = nullptr;
    const nri::PipelineLayout* layout = nullptr;
    const nri::Pipeline* pipeline = nullptr;
    const nri::DescriptorSet* set = nullptr;
    const void* pushConstants = nullptr;  // 32 bytes
    std::uint32_t width = 0;              // texels; rounded up to 8 × 8 groups
    std::uint32_t height = 0;
};
void Record(const nri::CoreInterface& core, nri::CommandBuffer& commandBuffer, const Dispatch& dispatch);

// Moves one of the pass's images to `after`, committing to the tracker and counting a private transition
// only when the barrier was recorded.
bool TransitionOwn(NriInteropContext& context, std::uint32_t frameSlot, ResourceStateTracker& tracker, VkImage image,
                   ResourceAccess after, EffectPassBarrierExecution& execution);

inline std::uint64_t TrackerKey(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

}  // namespace Frelk::Wexor::UpscalerComputeKit
