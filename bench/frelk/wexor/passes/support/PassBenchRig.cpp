/*
 * Sets up and tears down the interop context over a recording device, and builds by hand the plan
 * entry and image binding that a render graph would otherwise give a pass. Construction leaves a
 * wrapped command buffer; after that, each recording is followed by Recorded, which readies the
 * next. A setup step that is refused goes to Fail with a message.
 */
#include "bench/frelk/wexor/passes/support/PassBenchRig.h"

namespace wexor::bench {

using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::ResourceAccess;
using nri_bench::Fail;

EffectPassBarrierPlan SampledComputeOutputPlan(Frelk::Wexor::EffectResource resource) {
    EffectPassBarrierPlan plan;
    // One output with two accesses, ComputeStorage and then ShaderRead, matches the two graph
    // transitions per execution declared below.
    plan.outputs[0] = {resource, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 1, {}};
    plan.outputCount = 1;
    plan.managedOutputCount = 1;
    plan.shaderReadableOutputCount = 1;
    plan.graphTransitionsPerExecution = 2;
    plan.valid = true;
    return plan;
}

Frelk::Wexor::NriEffectGraphTransientImageBinding TransientOutput(Frelk::Wexor::EffectResource resource,
                                                                  const Frelk::Wexor::NriOwnedTexture2D& texture,
                                                                  VkFormat format, std::uint32_t width,
                                                                  std::uint32_t height, std::uint32_t usage,
                                                                  Frelk::Wexor::ResourceStateTracker& tracker) {
    Frelk::Wexor::NriEffectGraphTransientImageBinding output;
    output.resource = resource;
    output.texture = texture;
    output.format = format;
    output.width = width;
    output.height = height;
    output.mipCount = 1;
    output.layerCount = 1;
    output.usage = usage;
    output.slotIndex = 0;
    // The binding keeps only a pointer, so the tracker must outlive it.
    output.stateTracker = &tracker;
    return output;
}

PassBenchRig::PassBenchRig() : RecordingDevice("frelk_passes_bench") {
    if (!context.Initialize(instance, physicalDevice, device, 0, true, true, false, false, nullptr, false)) {
        Fail("the interop context refused the device: " + context.UnavailableReason());
    }
    context.SetRecordedWorkBoundary([] { return true; });  // nothing is ever submitted
    // A derived constructor can therefore record at once, before any Recorded call.
    Wrap();
}

PassBenchRig::~PassBenchRig() {
    // Runs after the derived destructor; the textures go first because destroying them needs the
    // live context.
    for (const VkImage image : images) {
        context.DestroyOwnedTexture(image);
    }
    context.Shutdown();
}

Frelk::Wexor::NriOwnedTexture2D PassBenchRig::Image(std::uint32_t width, std::uint32_t height, VkFormat format,
                                                    std::uint32_t usage) {
    Frelk::Wexor::NriOwnedTexture2D texture;
    if (!context.CreateOwnedTexture2D({width, height, format, usage, 1, 1, VK_SAMPLE_COUNT_1_BIT, false}, texture)) {
        Fail("an owned texture failed");
    }
    // The destructor destroys every image listed here, so callers must not.
    images.push_back(texture.image);
    return texture;
}

void PassBenchRig::Wrap() {
    if (!context.WrapFrameCommandBuffer(0, commandBuffer)) {
        Fail("wrapping the frame command buffer failed");
    }
}

void PassBenchRig::Recorded() {
    // The base call restarts the command buffer, so wrapping has to come second.
    RecordingDevice::Recorded();
    Wrap();
}

}  // namespace wexor::bench
