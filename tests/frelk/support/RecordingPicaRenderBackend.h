#pragma once

// A PICA render backend that performs every operation by recording it (see RecordedCalls.h): draws are
// recorded with their draw id and namespace, display transfers and memory fills are kept as copies, the
// published composition sequences with copies of their references, completions are queued and taken as
// a real backend does, and captures hand back the records in `captured_*`. Each pinned copy set and each
// temporal sample is kept whole, so a presentation test can follow every execution (the transfers with
// `present` set are the presented pictures, see Presented()). Any operation can be scripted to refuse its
// next or its n-th call with a message. The installed guest-memory callbacks are reachable
// through MemoryAccess(). Spans inside the kept draw views point at the caller's data and are not read.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frelk/interfaces/PicaRenderBackend.h"
#include "tests/frelk/support/RecordedCalls.h"

namespace wexor::test {

class RecordingPicaRenderBackend : public Frelk::RendererDuomar::PicaRenderBackend {
public:
    struct PublishedSequence {
        std::uint64_t sequenceId = 0;
        Frelk::RendererDuomar::PicaCompositionPurpose purpose{};
        std::vector<Frelk::RendererDuomar::PicaCompositionDrawReference> draws;
    };

    std::vector<std::string> calls;
    ScriptedFailures refusals;
    std::vector<Frelk::RendererDuomar::PicaDisplayTransferView> transfers;
    std::vector<Frelk::RendererDuomar::PicaMemoryFillView> fills;
    std::vector<std::uint32_t> published_schemas;
    std::vector<PublishedSequence> published_sequences;
    std::vector<Frelk::RendererDuomar::PicaDrawView> draws;
    std::vector<Frelk::RendererDuomar::PicaDrawView> prepared_draws;
    std::vector<unsigned long long> pinned_copy_completions;  // of the latest pinned set
    std::vector<std::vector<Frelk::RendererDuomar::PicaTextureCopyReference>> pinned_copy_sets;
    std::vector<Frelk::RendererDuomar::PicaFrameTemporalSample> temporal_samples;
    bool wants_sequence_draw_preparation = false;
    bool preparation_needs_fragment_state = false;
    bool accepts_temporal_samples = true;
    std::vector<Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot> captured_texture_cache;
    std::vector<Frelk::RendererDuomar::PicaRenderTargetColorSnapshot> captured_color_targets;
    Frelk::RendererDuomar::PicaPresentationStateSnapshot captured_presentation;

    // Makes the next call of the named operation return false with the message.
    void RefuseNext(std::string operation, std::string message) {
        refusals.FailNext(std::move(operation), std::move(message));
    }
    // Makes the n-th call of the named operation from now on (1 the next) return false with the message.
    void RefuseCall(std::string operation, int call, std::string message) {
        refusals.FailCall(std::move(operation), call, std::move(message));
    }
    const Frelk::RendererDuomar::PicaPhysicalMemoryAccess& MemoryAccess() const { return PicaPhysicalMemory(); }
    // The display transfers submitted to be shown, in order.
    std::vector<Frelk::RendererDuomar::PicaDisplayTransferView> Presented() const;

    bool PublishPicaCompositionSequence(const Frelk::RendererDuomar::PicaCompositionSequenceView& sequence,
                                        std::string* error) override;
    bool SubmitPicaDraw(const Frelk::RendererDuomar::PicaDrawView& draw, std::string* error) override;
    bool WantsPicaSequenceDrawPreparation(
        const Frelk::RendererDuomar::PicaCompositionDrawReference& draw) const override;
    bool PreparePicaSequenceDraw(const Frelk::RendererDuomar::PicaDrawView& draw, std::string* error) override;
    bool PicaSequenceDrawPreparationNeedsFragmentState() const override;
    bool SubmitPicaDisplayTransfer(const Frelk::RendererDuomar::PicaDisplayTransferView& transfer,
                                   std::string* error) override;
    bool ClearPicaRenderTarget(unsigned long long render_target_namespace, unsigned int color_physical_address,
                               std::string* error) override;
    bool SubmitPicaMemoryFill(const Frelk::RendererDuomar::PicaMemoryFillView& fill, std::string* error) override;
    bool SetPinnedPicaTextureCopies(std::span<const Frelk::RendererDuomar::PicaTextureCopyReference> copies,
                                    std::string* error) override;
    bool CapturePicaTextureCache(std::vector<Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot>& entries,
                                 std::string* error) override;
    bool RestorePicaTextureCache(std::span<const Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot> entries,
                                 std::string* error) override;
    bool CapturePicaColorTargets(std::vector<Frelk::RendererDuomar::PicaRenderTargetColorSnapshot>& targets,
                                 std::string* error) override;
    bool RestorePicaColorTargets(std::span<const Frelk::RendererDuomar::PicaRenderTargetColorSnapshot> targets,
                                 std::string* error) override;
    bool CapturePicaPresentationState(Frelk::RendererDuomar::PicaPresentationStateSnapshot& snapshot,
                                      std::string* error) override;
    bool RestorePicaPresentationState(const Frelk::RendererDuomar::PicaPresentationStateSnapshot& snapshot,
                                      std::string* error) override;
    bool QueuePicaCompletion(unsigned long long completion_id, std::string* error) override;
    std::vector<unsigned long long> TakePicaCompletions() override;
    bool ResetPicaState(std::string* error) override;
    bool PublishPicaFrameTemporalSample(const Frelk::RendererDuomar::PicaFrameTemporalSample& sample) override;

private:
    // Records the call; false with the scripted message when the operation was told to refuse.
    template <typename... Args>
    bool Accept(std::string* error, std::string_view operation, const Args&... args);

    std::vector<unsigned long long> completions_;
};

}  // namespace wexor::test
