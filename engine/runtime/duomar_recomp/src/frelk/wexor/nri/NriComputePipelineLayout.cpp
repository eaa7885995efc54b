/*
 * Builds a compute pipeline layout with a single descriptor set and one block of root constants.
 * Bindings are numbered in a fixed order, sampled textures first, then storage textures, then one
 * sampler, and shaders have to declare theirs to match.
 */
#include "frelk/wexor/nri/NriComputePipelineLayout.h"

#include <vector>

namespace Frelk::Wexor {

nri::PipelineLayout* CreateNriComputePipelineLayout(const nri::CoreInterface& core, nri::Device& device,
                                                    std::uint32_t textures, std::uint32_t storageTextures,
                                                    std::uint32_t constantBytes) {
    std::vector<nri::DescriptorRangeDesc> ranges;
    for (std::uint32_t i = 0; i < textures + storageTextures + 1; ++i) {
        // With 2 textures and 1 storage texture, bindings 0 and 1 are textures, 2 is the storage
        // texture and 3 the sampler.
        const nri::DescriptorType type = i < textures                     ? nri::DescriptorType::TEXTURE
                                         : i < textures + storageTextures ? nri::DescriptorType::STORAGE_TEXTURE
                                                                          : nri::DescriptorType::SAMPLER;
        ranges.push_back({i, 1, type, nri::Stage::COMPUTE_SHADER});
    }
    // Set up once the list is complete, since growing the vector could move the ranges away from
    // this pointer.
    const nri::DescriptorSetDesc set{0, ranges.data(), static_cast<std::uint32_t>(ranges.size())};
    const nri::RootConstantDesc constants{0, constantBytes, nri::Stage::COMPUTE_SHADER};
    nri::PipelineLayoutDesc desc;
    desc.rootConstants = &constants;
    desc.rootConstantNum = 1;
    desc.descriptorSets = &set;
    desc.descriptorSetNum = 1;
    desc.shaderStages = nri::Stage::COMPUTE_SHADER;
    desc.ignoreGlobalSPIRVOffsets = true;
    nri::PipelineLayout* layout = nullptr;
    // The layout passes to the caller; null means that creation failed.
    return core.CreatePipelineLayout(device, desc, layout) == nri::Result::SUCCESS ? layout : nullptr;
}

}  // namespace Frelk::Wexor
