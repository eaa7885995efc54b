// The recording PICA render backend: operations recorded, completions queued, captures handed back.

#include "tests/frelk/support/RecordingPicaRenderBackend.h"

namespace wexor::test {

// The gate that refusable operations pass before they keep anything: a refused call appears in
// `calls` but leaves the kept records and captured state alone. It must run once per call, because
// Take also counts down refusals that are still to come.
template <typename... Args>
bool RecordingPicaRenderBackend::Accept(std::string* error, std::string_view operation, const Args&... args) {
    calls.push_back(CallText(operation, args...));
    if (auto message = refusals.Take(operation)) {
        // Callers may pass a null error. On success the string is not touched, so text from an
        // earlier refusal stays in it.
        if (error != nullptr) {
            *error = *message;
        }
        return false;
    }
    return true;
}

// Each accepted sequence adds one entry to both published_schemas and published_sequences, so the
// same index in the two lists means the same sequence.
bool RecordingPicaRenderBackend::PublishPicaCompositionSequence(
    const Frelk::RendererDuomar::PicaCompositionSequenceView& sequence, std::string* error) {
    if (!Accept(error, "PublishPicaCompositionSequence", sequence.schema)) {
        return false;
    }
    published_schemas.push_back(sequence.schema);
    PublishedSequence& published = published_sequences.emplace_back();
    published.sequenceId = sequence.sequenceId;
    published.purpose = sequence.purpose;
    // A null pointer gives an empty list whatever drawCount says; otherwise drawCount references
    // must be readable from it. They are copied, so the caller may release its array afterwards.
    if (sequence.draws != nullptr) {
        published.draws.assign(sequence.draws, sequence.draws + sequence.drawCount);
    }
    return true;
}

bool RecordingPicaRenderBackend::SubmitPicaDraw(const Frelk::RendererDuomar::PicaDrawView& draw, std::string* error) {
    if (!Accept(error, "SubmitPicaDraw", draw.drawId, draw.namespaceId)) {
        return false;
    }
    draws.push_back(draw);
    return true;
}

// This query is const and so cannot append to `calls`. It gives the same answer for every draw.
bool RecordingPicaRenderBackend::WantsPicaSequenceDrawPreparation(
    const Frelk::RendererDuomar::PicaCompositionDrawReference&) const {
    return wants_sequence_draw_preparation;
}

// Kept apart from `draws`, so a test can tell a prepared draw from a submitted one.
bool RecordingPicaRenderBackend::PreparePicaSequenceDraw(const Frelk::RendererDuomar::PicaDrawView& draw,
                                                         std::string* error) {
    if (!Accept(error, "PreparePicaSequenceDraw", draw.drawId, draw.namespaceId)) {
        return false;
    }
    prepared_draws.push_back(draw);
    return true;
}

bool RecordingPicaRenderBackend::PicaSequenceDrawPreparationNeedsFragmentState() const {
    return preparation_needs_fragment_state;
}

// Every accepted transfer is kept whether or not `present` is set; Presented() does the filtering
// later.
bool RecordingPicaRenderBackend::SubmitPicaDisplayTransfer(
    const Frelk::RendererDuomar::PicaDisplayTransferView& transfer, std::string* error) {
    if (!Accept(error, "SubmitPicaDisplayTransfer", transfer.completionId)) {
        return false;
    }
    transfers.push_back(transfer);
    return true;
}

// The call text is the only trace of a clear. Addresses are written in decimal, so 0x18000000
// reads 402653184.
bool RecordingPicaRenderBackend::ClearPicaRenderTarget(unsigned long long render_target_namespace,
                                                       unsigned int color_physical_address, std::string* error) {
    return Accept(error, "ClearPicaRenderTarget", render_target_namespace, color_physical_address);
}

bool RecordingPicaRenderBackend::SubmitPicaMemoryFill(const Frelk::RendererDuomar::PicaMemoryFillView& fill,
                                                      std::string* error) {
    if (!Accept(error, "SubmitPicaMemoryFill", fill.startAddress, fill.endAddress)) {
        return false;
    }
    fills.push_back(fill);
    return true;
}

// Each call replaces the pinned set as a whole. Pinning completions 7 and 8 and then 9 leaves two
// entries in pinned_copy_sets, but only 9 in pinned_copy_completions. An empty span adds an empty
// set and clears the completions, while a refusal keeps the previous ones.
bool RecordingPicaRenderBackend::SetPinnedPicaTextureCopies(
    std::span<const Frelk::RendererDuomar::PicaTextureCopyReference> copies, std::string* error) {
    if (!Accept(error, "SetPinnedPicaTextureCopies", copies.size())) {
        return false;
    }
    pinned_copy_sets.emplace_back(copies.begin(), copies.end());
    pinned_copy_completions.clear();
    for (const auto& copy : copies) {
        pinned_copy_completions.push_back(copy.completion_id);
    }
    return true;
}

bool RecordingPicaRenderBackend::CapturePicaTextureCache(
    std::vector<Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot>& entries, std::string* error) {
    // Emptied before the refusal check, so a refused capture leaves the caller with no entries and
    // not with old ones.
    entries.clear();
    if (!Accept(error, "CapturePicaTextureCache")) {
        return false;
    }
    // A copy, so capturing again gives the same entries until a restore or the test changes them.
    entries = captured_texture_cache;
    return true;
}

// Restored entries become what the next capture returns, which lets a test check a save and load
// round trip.
bool RecordingPicaRenderBackend::RestorePicaTextureCache(
    std::span<const Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot> entries, std::string* error) {
    if (!Accept(error, "RestorePicaTextureCache", entries.size())) {
        return false;
    }
    // assign must not read from the vector it overwrites, so the span may not point into
    // captured_texture_cache itself.
    captured_texture_cache.assign(entries.begin(), entries.end());
    return true;
}

// Follows the texture cache pattern: the output is emptied first and filled only if the call is
// accepted.
bool RecordingPicaRenderBackend::CapturePicaColorTargets(
    std::vector<Frelk::RendererDuomar::PicaRenderTargetColorSnapshot>& targets, std::string* error) {
    targets.clear();
    if (!Accept(error, "CapturePicaColorTargets")) {
        return false;
    }
    targets = captured_color_targets;
    return true;
}

bool RecordingPicaRenderBackend::RestorePicaColorTargets(
    std::span<const Frelk::RendererDuomar::PicaRenderTargetColorSnapshot> targets, std::string* error) {
    if (!Accept(error, "RestorePicaColorTargets", targets.size())) {
        return false;
    }
    // The same limit holds here: the span may not point into captured_color_targets.
    captured_color_targets.assign(targets.begin(), targets.end());
    return true;
}

bool RecordingPicaRenderBackend::CapturePicaPresentationState(
    Frelk::RendererDuomar::PicaPresentationStateSnapshot& snapshot, std::string* error) {
    // Reset before the check, so a refusal cannot leave an older snapshot behind.
    snapshot = {};
    if (!Accept(error, "CapturePicaPresentationState")) {
        return false;
    }
    snapshot = captured_presentation;
    return true;
}

// The text holds only the result of Empty(); the full snapshot is kept in captured_presentation.
bool RecordingPicaRenderBackend::RestorePicaPresentationState(
    const Frelk::RendererDuomar::PicaPresentationStateSnapshot& snapshot, std::string* error) {
    if (!Accept(error, "RestorePicaPresentationState", snapshot.Empty())) {
        return false;
    }
    captured_presentation = snapshot;
    return true;
}

// Ids are kept in the order queued, and duplicates are not filtered out.
bool RecordingPicaRenderBackend::QueuePicaCompletion(unsigned long long completion_id, std::string* error) {
    if (!Accept(error, "QueuePicaCompletion", completion_id)) {
        return false;
    }
    completions_.push_back(completion_id);
    return true;
}

// Hands over the queue and leaves it empty: after queueing 5 and 6, the first take returns both
// and the next returns none. It bypasses Accept, so it cannot be refused.
std::vector<unsigned long long> RecordingPicaRenderBackend::TakePicaCompletions() {
    calls.push_back(CallText("TakePicaCompletions"));
    return std::exchange(completions_, {});
}

// Drops only completions not yet taken. The recorded calls, copies and captured state stay for the
// test to inspect.
bool RecordingPicaRenderBackend::ResetPicaState(std::string* error) {
    if (!Accept(error, "ResetPicaState")) {
        return false;
    }
    completions_.clear();
    return true;
}

// The result comes from accepts_temporal_samples and not from `refusals`. The sample is recorded
// and kept even when the answer is false.
bool RecordingPicaRenderBackend::PublishPicaFrameTemporalSample(
    const Frelk::RendererDuomar::PicaFrameTemporalSample& sample) {
    calls.push_back(CallText("PublishPicaFrameTemporalSample", sample.kind, sample.previousSource, sample.currentSource,
                             sample.continuityEpoch));
    temporal_samples.push_back(sample);
    return accepts_temporal_samples;
}

// Builds a new list of copies on each call, in submission order. Refused transfers never reached
// `transfers`, so they are absent here too.
std::vector<Frelk::RendererDuomar::PicaDisplayTransferView> RecordingPicaRenderBackend::Presented() const {
    std::vector<Frelk::RendererDuomar::PicaDisplayTransferView> presented;
    for (const auto& transfer : transfers) {
        if (transfer.present) {
            presented.push_back(transfer);
        }
    }
    return presented;
}

}  // namespace wexor::test
