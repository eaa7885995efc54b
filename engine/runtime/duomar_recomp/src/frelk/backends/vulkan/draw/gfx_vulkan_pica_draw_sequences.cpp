// Composition sequences on the Vulkan backend: publishing a frame's sequence (the draw recorder's, in the
// frame the backend answers it), which sequence draws want preparation, what the recorder's sequence
// preparation asks of the backend (the frame and the grass layer's mask surfaces), and the frame its scene
// records are made in.
#include <exception>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/draw/VulkanDrawRecorderHost.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"

namespace Frelk {

using RendererDuomar::PicaCompositionSequenceView;

// Failures inside the recorder arrive as exceptions and leave here as false plus the message text.
// Only types derived from std::exception are converted; anything else thrown still reaches the
// caller.
bool GfxRenderingAPIVulkan::PublishPicaCompositionSequence(const PicaCompositionSequenceView& sequence,
                                                           std::string* error) {
    try {
        drawRecorder_.PublishCompositionSequence(sequence);
        return true;
    } catch (const std::exception& failure) {
        // The string is written on failure only, so after a successful call it keeps whatever it
        // held before. Callers must go by the return value, not by an empty message.
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
}

// The values are matched by position. The last two are both bools, so swapping them would compile
// without complaint and exchange the geometry provider and temporal history answers.
NativePicaSequencePublicationFrame GfxRenderingAPIVulkan::DrawRecorderHost::SequencePublicationFrame() const {
    return {backend_.frameState_.frameActive, backend_.frameState_.frameNumber, backend_.frameState_.frameSlot,
            backend_.effectPasses_.geometryProviderPlan_.Valid(),
            backend_.frameSettings_.frameEffects_.temporalHistoryWanted};
}

// Reads the plans, the schedule and the frame state afresh on each call and keeps nothing, so an
// answer reflects the moment it was asked for.
PicaSequenceDrawPreparationState GfxRenderingAPIVulkan::PicaSceneSteps::SequenceDrawPreparationState() const {
    using Wexor::PicaExtensionPass;
    PicaSequenceDrawPreparationState state;
    // Needs both plans valid and the pass enabled in the compiled graph. Two valid plans with the
    // pass disabled give false, and an invalid plan short-circuits before the graph is consulted.
    state.directionalShadowLighting = backend_.effectPasses_.directionalShadowBarrierPlan_.Valid() &&
                                      backend_.effectPasses_.directionalShadowSchedulePlan_.Valid() &&
                                      Wexor::PicaExtensionPassEnabled(backend_.effectPasses_.compiledEffectGraph_,
                                                                      PicaExtensionPass::DirectionalShadowLighting);
    // The same three-part test on the point shadows' own plans and pass, so one kind of shadow can
    // be wanted while the other is not.
    state.pointShadowLighting = backend_.effectPasses_.pointShadowBarrierPlan_.Valid() &&
                                backend_.effectPasses_.pointShadowSchedulePlan_.Valid() &&
                                Wexor::PicaExtensionPassEnabled(backend_.effectPasses_.compiledEffectGraph_,
                                                                PicaExtensionPass::PointShadowLighting);
    state.geometryProvider = backend_.effectPasses_.geometryProviderPlan_.Valid();
    state.frameActive = backend_.frameState_.frameActive;
    // Validity and purpose are copied separately, and the purpose is read even when the schedule
    // is not valid. scheduleValid is what tells the two cases apart.
    state.scheduleValid = backend_.drawRecorder_.compositionSchedule_.Valid();
    state.purpose = backend_.drawRecorder_.compositionSchedule_.Purpose();
    state.ownedDraws = backend_.effectPasses_.pipelineBridge_.OwnedDrawsEnabled();
    return state;
}

// The backend supplies only the state; the decision is made by the free function from that state
// and the draw.
bool GfxRenderingAPIVulkan::WantsPicaSequenceDrawPreparation(
    const RendererDuomar::PicaCompositionDrawReference& draw) const {
    return PicaSequenceDrawPreparationWanted(picaSceneSteps_->SequenceDrawPreparationState(), draw);
}

// Hands out pointers to the current slot's arenas and used-byte counters rather than copies, so
// bytes the preparation claims through them are counted in the slot itself. The pointers belong to
// this frame's slot and must not be carried over to a frame that uses another one.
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

// Here the uniform buffer and its size go out by value, without the used-byte counter, and the
// viewport is copied element by element. The last value is the number of frame slots, not the
// current slot.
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
