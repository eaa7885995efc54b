#pragma once
// The pipeline layout the renderer's compute passes share: one descriptor set holding `textures` sampled
// textures from binding 0, then `storageTextures` storage textures, then one sampler, each binding its own
// range, with `constantBytes` of root constants, all visible to the compute stage only. Null when NRI
// refuses it.
#include <cstdint>

#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

nri::PipelineLayout* CreateNriComputePipelineLayout(const nri::CoreInterface& core, nri::Device& device,
                                                    std::uint32_t textures, std::uint32_t storageTextures,
                                                    std::uint32_t constantBytes);

}  // namespace Frelk::Wexor
