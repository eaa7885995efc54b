/*
 * Keeps the state that native draws share over a frame: the compiled composition schedule, the
 * positions of its draws, the geometry buffers and the shadow caster anchors. A sequence is
 * published first, its draws then run through a guard that turns exceptions into results and keeps
 * the schedule in step, and the next publication is refused until the previous draws have been
 * consumed. Geometry that leaves the cache is not destroyed at once: its buffers wait in one of
 * two lists until that frame slot is released.
 */
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "frelk/backends/vulkan/PicaTemporalHistory.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"

namespace Frelk {

using RendererDuomar::PicaCompositionPurpose;
using RendererDuomar::PicaCompositionSchedule;
using RendererDuomar::PicaCompositionSequenceView;

namespace {

// Only a presentation may be empty. A sequence of another purpose without draws still goes to the
// ordinary compile.
bool EmptyPresentation(const PicaCompositionSequenceView& sequence) {
    return sequence.purpose == PicaCompositionPurpose::Presentation && sequence.drawCount == 0;
}

}  // namespace

void NativePicaDrawRecorder::RetireNativePicaGeometry(std::uint64_t identity, std::uint32_t frameSlot) {
    const auto found = nativePicaGeometryCache_.find(identity);
    if (found == nativePicaGeometryCache_.end()) {
        return;
    }
    // The low bit picks the list, so slots 0 and 1 stay apart while slot 2 would share with slot
    // 0. Retiring and releasing must use the same numbering.
    std::vector<BufferAllocation>& retired = retiredGeometryBuffers_[frameSlot & 1u];
    for (BufferAllocation* buffer : {&found->second.vertexBuffer, &found->second.indexBuffer}) {
        if (buffer->buffer != VK_NULL_HANDLE) {
            retired.push_back(*buffer);
            *buffer = {};
        }
    }
    nativePicaGeometryCache_.erase(found);
}

// Call this once the GPU has finished with the commands of that frame slot, because the buffers
// are destroyed here and recorded commands may have used them.
void NativePicaDrawRecorder::ReleaseRetiredNativePicaGeometryBuffers(std::uint32_t frame) {
    std::vector<BufferAllocation>& retired = retiredGeometryBuffers_[frame & 1u];
    for (BufferAllocation& buffer : retired) {
        DestroyBufferAllocation(releaseQueue_, interop_, buffer);  // drops the NRI wrapper too
    }
    retired.clear();
}

// Destroys live entries directly, without the retired lists, so no submitted work may still use
// them. Buffers already retired are left to DestroyRetiredNativePicaGeometryBuffers.
void NativePicaDrawRecorder::DestroyNativePicaGeometryBuffers() {
    for (auto& [identity, entry] : nativePicaGeometryCache_) {
        DestroyBufferAllocation(releaseQueue_, interop_, entry.vertexBuffer);
        DestroyBufferAllocation(releaseQueue_, interop_, entry.indexBuffer);
    }
    nativePicaGeometryCache_.clear();
}

void NativePicaDrawRecorder::DestroyRetiredNativePicaGeometryBuffers() {
    for (std::vector<BufferAllocation>& retired : retiredGeometryBuffers_) {
        for (BufferAllocation& buffer : retired) {
            DestroyBufferAllocation(releaseQueue_, interop_, buffer);
        }
        retired.clear();
    }
}

// Compiles into a local schedule and replaces the current one only on success, so a throw from the
// checks or the compile leaves the previous schedule and its lists untouched. Returns whether the
// sequence was an empty presentation.
bool NativePicaDrawRecorder::PublishCompositionSequence(const PicaCompositionSequenceView& sequence,
                                                        bool listDrawPositions, std::uint64_t frame) {
    if (compositionSchedule_.Valid()) {
        const RendererDuomar::PicaCompositionScheduleStats stats = compositionSchedule_.Stats();
        // An empty schedule passes, as 0 consumed of 0 is not less. A skipped draw must therefore
        // be consumed too, which RunPicaDrawEntry takes care of.
        if (stats.consumedDrawCount < stats.drawCount) {
            throw std::runtime_error("previous native PICA composition sequence was not fully consumed");
        }
        if (compositionSchedule_.SequenceId() == sequence.sequenceId) {
            throw std::runtime_error("native PICA composition sequence identity was reused");
        }
    }
    PicaCompositionSchedule fresh;
    std::string message;
    // A frame without draws reaches the backend in ordinary play; it has nothing to anchor, prepare or
    // track, so it becomes an empty, consumed schedule instead of the compiler's "has no draws".
    const bool empty = EmptyPresentation(sequence);
    if (!(empty ? fresh.CompileEmptyPresentation(sequence, &message) : fresh.Compile(sequence, &message))) {
        throw std::runtime_error("native PICA composition schedule failed: " + message);
    }
    compositionSchedule_ = std::move(fresh);
    sequenceDrawPositions_.clear();
    maskSurfaceCounts_.clear();
    if (listDrawPositions) {
        for (std::uint64_t i = 0; i < sequence.drawCount; ++i) {
            // If a draw id occurs twice, try_emplace keeps the first position.
            sequenceDrawPositions_.try_emplace(sequence.draws[i].drawId, i);
        }
    }
    preparedShadowCasters_.clear();
    if (!empty) {
        RendererDuomar::PruneShadowCasterAnchors(shadowCasterAnchors_, frame, nextShadowCasterPruneFrame_);
    }
    return empty;
}

void NativePicaDrawRecorder::PublishCompositionSequence(const PicaCompositionSequenceView& sequence) {
    const NativePicaSequencePublicationFrame publication = host_->SequencePublicationFrame();
    if (!publication.frameActive) {
        throw std::runtime_error("native PICA composition sequence published outside an active Vulkan frame");
    }
    const std::uint64_t frame = publication.frameNumber;
    const bool listDrawPositions =
        publication.geometryProvider && sequence.purpose == PicaCompositionPurpose::Presentation;
    const bool empty = PublishCompositionSequence(sequence, listDrawPositions, frame);
    // The order of the conditions matters: the history prepares the sequence only if there are
    // draws and history is wanted, and the message is printed only while the duplicate count is
    // exactly one.
    if (!empty && publication.temporalHistory && !temporalHistory_->PrepareSequence(sequence, frame) &&
        temporalHistory_->duplicateTargetCount == 1) {
        std::fprintf(stderr,
                     "KESTROWE_TEMPORAL_DUPLICATE_TARGET frame=%llu: a target was presented twice in one host frame; "
                     "its second sequence draws without motion history\n",
                     static_cast<unsigned long long>(frame));
    }
    if (!empty) {
        casterSceneFrame_->BeginFrame(publication.frameSlot, frame);
    }
    diagnostics_->RecordPicaCompositionSchedule(compositionSchedule_.Stats());
}

// Runs one draw and reports how it ended. A guest state refusal skips the draw and still returns
// true, while any other standard exception returns false with its text in error, if the caller
// gave a place for it.
bool NativePicaDrawRecorder::RunPicaDrawEntry(const RendererDuomar::PicaCompositionDrawReference* scheduled,
                                              std::string* error, const std::function<bool()>& body) {
    // Taken before the body runs, so the handler can tell whether the body had already consumed
    // the draw when it threw. Consuming it a second time would put the schedule out of step.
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

RendererDuomar::PicaShadowCasterAnchor* NativePicaDrawRecorder::ShadowCasterAnchor(
    std::uint64_t key, const RendererDuomar::PicaTemporalIdentity& identity, std::uint64_t drawId,
    std::uint64_t frame) {
    return RendererDuomar::LookUpShadowCasterAnchor(shadowCasterAnchors_, key, identity, frame, drawId);
}

}  // namespace Frelk
