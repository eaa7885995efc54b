#pragma once
// What the pass recording benchmarks share: the recording device with the interop context over it (nothing
// is ever submitted), owned textures made through the context and destroyed with the rig, the frame
// command buffer wrapped again whenever the device restarts it (as the frame cycle wraps it at every frame
// start), and the graph's plan entry of a compute-written output that later passes sample. A rig derived
// from it shuts its passes down in its own destructor, before the context goes.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "platform/nri/NriBenchSupport.h"

namespace wexor::bench {

Frelk::Wexor::EffectPassBarrierPlan SampledComputeOutputPlan(Frelk::Wexor::EffectResource resource);

// A single-mip, single-layer texture bound in slot 0 as the graph's transient arena binds an output.
Frelk::Wexor::NriEffectGraphTransientImageBinding TransientOutput(Frelk::Wexor::EffectResource resource,
                                                                  const Frelk::Wexor::NriOwnedTexture2D& texture,
                                                                  VkFormat format, std::uint32_t width,
                                                                  std::uint32_t height, std::uint32_t usage,
                                                                  Frelk::Wexor::ResourceStateTracker& tracker);

struct PassBenchRig : nri_bench::RecordingDevice {
    Frelk::Wexor::NriInteropContext context;
    std::vector<VkImage> images;

    PassBenchRig();
    ~PassBenchRig();

    // A single-mip texture of the rig; ends the run when the context refuses it.
    Frelk::Wexor::NriOwnedTexture2D Image(std::uint32_t width, std::uint32_t height, VkFormat format,
                                          std::uint32_t usage);
    void Wrap();
    void Recorded();
};

}  // namespace wexor::bench
