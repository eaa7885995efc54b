// Composition sequences on the Vulkan backend: publishing a frame's sequence (the draw recorder puts it in
// force and rebuilds the per-sequence state; the backend prepares the motion history and the caster scene
// frame for it), which sequence draws want preparation, what the recorder's sequence preparation asks of
// the backend (the frame and the grass layer's mask surfaces), and the frame its scene records are made in.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/VulkanDrawRecorderHost.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"

namespace Frelk {

using RendererDuomar::PicaCompositionPurpose;
using RendererDuomar::PicaCompositionSequenceView;

bool GfxRenderingAPIVulkan::PublishPicaCompositionSequence(const PicaCompositionSequenceView& sequence,
                                                           std::string* error) {
    try {
        PublishCompositionSequence(sequence);
        return true;
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
}

void GfxRenderingAPIVulkan::PublishCompositionSequence(const PicaCompositionSequenceView& sequence) {
    if (!frameState_.frameActive) {
        throw std::runtime_error("native PICA composition sequence published outside an active Vulkan frame");
    }
    const std::uint64_t frame = frameState_.frameNumber;
    const bool listDrawPositions =
        effectPasses_.geometryProviderPlan_.Valid() && sequence.purpose == PicaCompositionPurpose::Presentation;
    const bool empty = drawRecorder_.PublishCompositionSequence(sequence, listDrawPositions, frame);
    if (!empty && frameSettings_.frameEffects_.temporalHistoryWanted &&
        !picaTemporalHistory_.PrepareSequence(sequence, frame) && picaTemporalHistory_.duplicateTargetCount == 1) {
        std::fprintf(stderr,
                     "KESTROWE_TEMPORAL_DUPLICATE_TARGET frame=%llu: a target was presented twice in one host frame; "
                     "its second sequence draws without motion history\n",
                     static_cast<unsigned long long>(frame));
    }
    if (!empty) {
        casterSceneFrame_.BeginFrame(frameState_.frameSlot, frame);
    }
    diagnostics_.RecordPicaCompositionSchedule(drawRecorder_.compositionSchedule_.Stats());
}

PicaSequenceDrawPreparationState GfxRenderingAPIVulkan::SequenceDrawPreparationState() const {
    using Wexor::PicaExtensionPass;
    PicaSequenceDrawPreparationState state;
    state.directionalShadowLighting = effectPasses_.directionalShadowBarrierPlan_.Valid() &&
                                      effectPasses_.directionalShadowSchedulePlan_.Valid() &&
                                      Wexor::PicaExtensionPassEnabled(effectPasses_.compiledEffectGraph_,
                                                                      PicaExtensionPass::DirectionalShadowLighting);
    state.pointShadowLighting =
        effectPasses_.pointShadowBarrierPlan_.Valid() && effectPasses_.pointShadowSchedulePlan_.Valid() &&
        Wexor::PicaExtensionPassEnabled(effectPasses_.compiledEffectGraph_, PicaExtensionPass::PointShadowLighting);
    state.geometryProvider = effectPasses_.geometryProviderPlan_.Valid();
    state.frameActive = frameState_.frameActive;
    state.scheduleValid = drawRecorder_.compositionSchedule_.Valid();
    state.purpose = drawRecorder_.compositionSchedule_.Purpose();
    state.ownedDraws = effectPasses_.pipelineBridge_.OwnedDrawsEnabled();
    return state;
}

bool GfxRenderingAPIVulkan::WantsPicaSequenceDrawPreparation(
    const RendererDuomar::PicaCompositionDrawReference& draw) const {
    return PicaSequenceDrawPreparationWanted(SequenceDrawPreparationState(), draw);
}

NativePicaSequencePreparationFrame GfxRenderingAPIVulkan::DrawRecorderHost::SequencePreparationFrame() {
    FrameResources& slot = backend_.commonResources_.frameResources_[backend_.frameState_.frameSlot];
    return {backend_.frameState_.frameActive,
            backend_.frameState_.frameNumber,
            backend_.frameSettings_.texturePackGeneration_,
            backend_.frameSettings_.sampleCount_,
            backend_.vulkanDevice_.Choice().uniformBufferAlignment,
            &slot.vertexArena,
            &slot.vertexBytesUsed,
            &slot.uniformArena,
            &slot.uniformBytesUsed};
}

bool GfxRenderingAPIVulkan::DrawRecorderHost::PublishNativePicaMaskGrassSurface(
    const RendererDuomar::PicaDrawView& draw, std::uint64_t sequenceIndex) {
    // The grass layer publishes in mask mode here, with the draw's place in the sequence.
    return backend_.drawRecorder_.sceneRecords_.PublishNativePicaGrassSurface(draw, sequenceIndex, true);
}

NativePicaDrawSceneRecordFrame GfxRenderingAPIVulkan::DrawRecorderHost::SceneRecordFrame() {
    const FrameResources& slot = backend_.commonResources_.frameResources_[backend_.frameState_.frameSlot];
    return {backend_.frameState_.frameNumber,
            backend_.frameSettings_.frameEffects_.temporalHistoryWanted,
            {backend_.frameState_.viewport[0], backend_.frameState_.viewport[1], backend_.frameState_.viewport[2],
             backend_.frameState_.viewport[3]},
            backend_.frameSettings_.sampleCount_,
            backend_.swapchain_.DepthFormat(),
            slot.uniformArena.buffer,
            slot.uniformArena.size,
            backend_.vulkanDevice_.PhysicalDevice(),
            backend_.device_,
            static_cast<std::uint32_t>(backend_.commonResources_.frameResources_.size())};
}

}  // namespace Frelk
