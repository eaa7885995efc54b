#pragma once

// A PICA render backend that performs every operation by recording it (see RecordedCalls.h): display
// transfers and memory fills are kept as copies, completions are queued and taken as a real backend
// does, and captures hand back the records in `captured_*`. Any operation can be scripted to refuse its
// next call with a message. The installed guest-memory callbacks are reachable through MemoryAccess().

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frelk/interfaces/PicaRenderBackend.h"
#include "tests/frelk/support/RecordedCalls.h"

namespace wexor::test {

class RecordingPicaRenderBackend : public Frelk::RendererDuomar::PicaRenderBackend {
public:
    std::vector<std::string> calls;
    ScriptedFailures refusals;
    std::vector<Frelk::RendererDuomar::PicaDisplayTransferView> transfers;
    std::vector<Frelk::RendererDuomar::PicaMemoryFillView> fills;
    std::vector<std::uint32_t> published_schemas;
    std::vector<unsigned long long> pinned_copy_completions;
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
    const Frelk::RendererDuomar::PicaPhysicalMemoryAccess& MemoryAccess() const { return PicaPhysicalMemory(); }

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
