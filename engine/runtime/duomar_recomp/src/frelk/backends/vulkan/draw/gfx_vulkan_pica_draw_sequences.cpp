// Composition sequences on the Vulkan backend: publishing a frame's sequence as the schedule its draws
// are checked against, rebuilding the per-sequence state, which sequence draws want preparation, and the
// guard that turns a guest-state refusal of a draw entry point into a counted, skipped draw.
#include <spdlog/spdlog.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"

namespace Frelk {

using RendererDuomar::PicaCompositionPurpose;
using RendererDuomar::PicaCompositionSchedule;
using RendererDuomar::PicaCompositionSequenceView;

namespace {

bool EmptyPresentation(const PicaCompositionSequenceView& sequence) {
    return sequence.purpose == PicaCompositionPurpose::Presentation && sequence.drawCount == 0;
}

}  // namespace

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
    if (compositionSchedule_.Valid()) {
        const RendererDuomar::PicaCompositionScheduleStats stats = compositionSchedule_.Stats();
        if (stats.consumedDrawCount < stats.drawCount) {
            throw std::runtime_error("previous native PICA composition sequence was not fully consumed");
        }
        if (compositionSchedule_.SequenceId() == sequence.sequenceId) {
            throw std::runtime_error("native PICA composition sequence identity was reused");
        }
    }
    const std::uint64_t frame = frameState_.frameNumber;
    PicaCompositionSchedule fresh;
    std::string message;
    // A frame without draws reaches the backend in ordinary play; it has nothing to anchor, prepare or
    // track, so it becomes an empty, consumed schedule instead of the compiler's "has no draws".
    const bool empty = EmptyPresentation(sequence);
    if (!(empty ? fresh.CompileEmptyPresentation(sequence, &message) : fresh.Compile(sequence, &message))) {
        throw std::runtime_error("native PICA composition schedule failed: " + message);
    }
    if (!empty && frameEffects_.temporalHistoryWanted && !picaTemporalHistory_.PrepareSequence(sequence, frame) &&
        picaTemporalHistory_.duplicateTargetCount == 1) {
        std::fprintf(stderr,
                     "KESTROWE_TEMPORAL_DUPLICATE_TARGET frame=%llu: a target was presented twice in one host frame; "
                     "its second sequence draws without motion history\n",
                     static_cast<unsigned long long>(frame));
    }
    compositionSchedule_ = std::move(fresh);
    sequenceDrawPositions_.clear();
    maskSurfaceCounts_.clear();
    if (geometryProviderPlan_.Valid() && sequence.purpose == PicaCompositionPurpose::Presentation) {
        for (std::uint64_t i = 0; i < sequence.drawCount; ++i) {
            sequenceDrawPositions_.try_emplace(sequence.draws[i].drawId, i);
        }
    }
    if (!empty) {
        casterSceneFrame_.BeginFrame(frameState_.frameSlot, frame);
    }
    preparedShadowCasters_.clear();
    if (!empty) {
        RendererDuomar::PruneShadowCasterAnchors(shadowCasterAnchors_, frame, nextShadowCasterPruneFrame_);
    }
    diagnostics_.RecordPicaCompositionSchedule(compositionSchedule_.Stats());
}

PicaSequenceDrawPreparationState GfxRenderingAPIVulkan::SequenceDrawPreparationState() const {
    using Wexor::PicaExtensionPass;
    PicaSequenceDrawPreparationState state;
    state.directionalShadowLighting =
        directionalShadowBarrierPlan_.Valid() && directionalShadowSchedulePlan_.Valid() &&
        Wexor::PicaExtensionPassEnabled(compiledEffectGraph_, PicaExtensionPass::DirectionalShadowLighting);
    state.pointShadowLighting =
        pointShadowBarrierPlan_.Valid() && pointShadowSchedulePlan_.Valid() &&
        Wexor::PicaExtensionPassEnabled(compiledEffectGraph_, PicaExtensionPass::PointShadowLighting);
    state.geometryProvider = geometryProviderPlan_.Valid();
    state.frameActive = frameState_.frameActive;
    state.scheduleValid = compositionSchedule_.Valid();
    state.purpose = compositionSchedule_.Purpose();
    state.ownedDraws = pipelineBridge_.OwnedDrawsEnabled();
    return state;
}

bool GfxRenderingAPIVulkan::WantsPicaSequenceDrawPreparation(
    const RendererDuomar::PicaCompositionDrawReference& draw) const {
    return PicaSequenceDrawPreparationWanted(SequenceDrawPreparationState(), draw);
}

bool GfxRenderingAPIVulkan::RunPicaDrawEntry(const RendererDuomar::PicaCompositionDrawReference* scheduled,
                                             std::string* error, const std::function<bool()>& body) {
    const std::uint64_t consumed = compositionSchedule_.ConsumedDrawCount();
    const std::uint64_t sequence = compositionSchedule_.SequenceId();
    try {
        return body();
    } catch (const PicaGuestStateRefusal& refusal) {
        // The skipped draw keeps its place in the schedule, or the next publication would find the
        // sequence unfinished.
        const bool unconsumed =
            compositionSchedule_.SequenceId() == sequence && compositionSchedule_.ConsumedDrawCount() == consumed;
        if (scheduled != nullptr && unconsumed && !compositionSchedule_.ConsumeDraw(*scheduled, error)) {
            return false;
        }
        if (skippedPicaDraws_.Count(refusal.what())) {
            spdlog::warn("native PICA draw skipped: {} (later draws skipped for this reason are counted, not logged)",
                         refusal.what());
        }
        return true;
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
}

}  // namespace Frelk
