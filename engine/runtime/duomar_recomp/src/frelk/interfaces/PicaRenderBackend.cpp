// The defaults of the PICA render backend interface.

#include "frelk/interfaces/PicaRenderBackend.h"

#include <utility>

namespace Frelk::RendererDuomar {

PicaRenderBackend::~PicaRenderBackend() = default;

// Returns false in every case, so a caller can store the reason and fail in one return statement.
// A null error drops the text but not the refusal.
bool RefusePicaOperation(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// Replaces all five handlers at once; an empty one passed here clears its predecessor. They arrive
// by value and are moved on, which spares a second copy of their captured state.
void PicaRenderBackend::SetPicaPhysicalMemoryAccess(PicaPhysicalMemoryReader read, PicaPhysicalMemoryWriter write,
                                                    PicaRawCopyHandler raw_copy, PicaCopyInterruptHandler interrupt,
                                                    PicaDeferredWriteResolver deferred_writes) {
    pica_memory_.read = std::move(read);
    pica_memory_.write = std::move(write);
    pica_memory_.raw_copy = std::move(raw_copy);
    pica_memory_.interrupt = std::move(interrupt);
    pica_memory_.deferred_writes = std::move(deferred_writes);
}

// Only the schema is tested here and nothing is stored. The draws are not looked at;
// CheckPicaCompositionSequence is the full test.
bool PicaRenderBackend::PublishPicaCompositionSequence(const PicaCompositionSequenceView& sequence,
                                                       std::string* error) {
    if (sequence.schema == kPicaCompositionSequenceSchema) {
        return true;
    }
    return RefusePicaOperation(error, "native PICA composition sequence schema is unsupported");
}

// Declines preparation for every draw, so a backend that prepares draws must override this
// together with PreparePicaSequenceDraw.
bool PicaRenderBackend::WantsPicaSequenceDrawPreparation(const PicaCompositionDrawReference&) const {
    return false;
}

// Succeeds without doing anything, so a caller that prepares a draw regardless of the answer above
// does not fail.
bool PicaRenderBackend::PreparePicaSequenceDraw(const PicaDrawView&, std::string*) {
    return true;
}

bool PicaRenderBackend::PicaSequenceDrawPreparationNeedsFragmentState() const {
    return false;
}

// An empty set asks for nothing and is accepted, so clearing the pins works on a backend that has
// none; one or more copies are refused.
bool PicaRenderBackend::SetPinnedPicaTextureCopies(std::span<const PicaTextureCopyReference> copies,
                                                   std::string* error) {
    return copies.empty() || RefusePicaOperation(error, "rendering backend does not pin native PICA texture copies");
}

// The output is emptied before the refusal, so entries from an earlier capture cannot pass for the
// result of this one.
bool PicaRenderBackend::CapturePicaTextureCache(std::vector<PicaTextureCacheEntrySnapshot>& entries,
                                                std::string* error) {
    entries.clear();
    return RefusePicaOperation(error, "rendering backend does not capture native PICA texture cache");
}

// Restoring nothing succeeds; only a snapshot with content needs support from the backend.
bool PicaRenderBackend::RestorePicaTextureCache(std::span<const PicaTextureCacheEntrySnapshot> entries,
                                                std::string* error) {
    return entries.empty() ||
           RefusePicaOperation(error, "rendering backend does not restore native PICA texture cache");
}

bool PicaRenderBackend::CapturePicaColorTargets(std::vector<PicaRenderTargetColorSnapshot>& targets,
                                                std::string* error) {
    targets.clear();
    return RefusePicaOperation(error, "rendering backend does not capture native PICA color targets");
}

bool PicaRenderBackend::RestorePicaColorTargets(std::span<const PicaRenderTargetColorSnapshot> targets,
                                                std::string* error) {
    return targets.empty() ||
           RefusePicaOperation(error, "rendering backend does not restore native PICA color targets");
}

// Overwrites the snapshot with a default one before refusing, for the same reason the list
// captures clear their output.
bool PicaRenderBackend::CapturePicaPresentationState(PicaPresentationStateSnapshot& snapshot, std::string* error) {
    snapshot = PicaPresentationStateSnapshot{};
    return RefusePicaOperation(error, "rendering backend does not capture native PICA presentation state");
}

bool PicaRenderBackend::RestorePicaPresentationState(const PicaPresentationStateSnapshot& snapshot,
                                                     std::string* error) {
    return snapshot.Empty() ||
           RefusePicaOperation(error, "rendering backend does not restore native PICA presentation state");
}

// Refuses instead of dropping the id silently: the default TakePicaCompletions never returns one,
// so a caller waiting for it would wait forever.
bool PicaRenderBackend::QueuePicaCompletion(unsigned long long, std::string* error) {
    return RefusePicaOperation(error, "rendering backend does not track PICA completions");
}

std::vector<unsigned long long> PicaRenderBackend::TakePicaCompletions() {
    return {};
}

// Fails openly, because success would let the caller believe the old state was gone.
bool PicaRenderBackend::ResetPicaState(std::string* error) {
    return RefusePicaOperation(error, "rendering backend cannot reset PICA state");
}

// False tells the caller that the sample was not taken; there is no error text to go with it.
bool PicaRenderBackend::PublishPicaFrameTemporalSample(const PicaFrameTemporalSample&) {
    return false;
}

}  // namespace Frelk::RendererDuomar
