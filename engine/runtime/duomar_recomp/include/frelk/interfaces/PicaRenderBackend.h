#pragma once

// The interface through which the PICA path drives a renderer: captured draws, display transfers and
// memory fills of a visual frame, render-target clears, the completions the guest waits for, temporal
// samples, and the capture and restore of the renderer's state for savestates.
//
// Every operation that can fail returns false and writes a lower-case message into *error when error
// is not null; a refusal leaves the backend unchanged. Most operations refuse by default, so a backend
// implements what it supports and callers learn from the message what is missing. All operations run
// on the thread that runs render commands.
//
// The backend reaches guest memory only through the five callbacks installed as a group by
// SetPicaPhysicalMemoryAccess. Any of them may be empty; a backend checks before it calls one.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk::RendererDuomar {

// Copies guest physical memory from address on into out.
using PicaPhysicalMemoryReader = std::function<bool(unsigned int address, std::span<unsigned char> out)>;
// Applies a batch of writes to guest physical memory.
using PicaPhysicalMemoryWriter = std::function<bool(std::span<const PicaPhysicalMemoryWrite>)>;
// Performs raw copies between guest memory ranges whose bytes the given reader produces.
using PicaRawCopyHandler = std::function<bool(std::span<const PicaRawCopySpan>, PicaPhysicalMemoryReader)>;
// Raises the PICA texture-copy interrupt in the guest for a finished copy.
using PicaCopyInterruptHandler = std::function<bool(unsigned long long completion_id)>;
// Materialises guest memory writes that were deferred.
using PicaDeferredWriteResolver = std::function<bool()>;

struct PicaPhysicalMemoryAccess {
    PicaPhysicalMemoryReader read;
    PicaPhysicalMemoryWriter write;
    PicaRawCopyHandler raw_copy;
    PicaCopyInterruptHandler interrupt;
    PicaDeferredWriteResolver deferred_writes;
};

class PicaRenderBackend {
public:
    virtual ~PicaRenderBackend();

    // Takes over the five callbacks, destroying the previous ones.
    void SetPicaPhysicalMemoryAccess(PicaPhysicalMemoryReader read, PicaPhysicalMemoryWriter write,
                                     PicaRawCopyHandler raw_copy, PicaCopyInterruptHandler interrupt,
                                     PicaDeferredWriteResolver deferred_writes);

    // Announces the ordered composition of the visual frame about to be executed.
    virtual bool PublishPicaCompositionSequence(const PicaCompositionSequenceView& sequence, std::string* error);
    // Draws one captured PICA draw; each draw of a presentation arrives at most once.
    virtual bool SubmitPicaDraw(const PicaDrawView& draw, std::string* error) = 0;
    // Chosen draws of a composition prepared ahead of the frame's main pass (for example shadow maps).
    virtual bool WantsPicaSequenceDrawPreparation(const PicaCompositionDrawReference& draw) const;
    virtual bool PreparePicaSequenceDraw(const PicaDrawView& draw, std::string* error);
    virtual bool PicaSequenceDrawPreparationNeedsFragmentState() const;
    // Display transfers and memory fills run in submission order relative to the draws.
    virtual bool SubmitPicaDisplayTransfer(const PicaDisplayTransferView& transfer, std::string* error) = 0;
    virtual bool ClearPicaRenderTarget(unsigned long long render_target_namespace, unsigned int color_physical_address,
                                       std::string* error) = 0;
    virtual bool SubmitPicaMemoryFill(const PicaMemoryFillView& fill, std::string* error) = 0;
    // The texture copies the next visual sample reads, which the backend keeps alive.
    virtual bool SetPinnedPicaTextureCopies(std::span<const PicaTextureCopyReference> copies, std::string* error);
    // Savestate capture and restore. Captures never leave stale entries behind; a backend without them
    // still restores a savestate that carries none.
    virtual bool CapturePicaTextureCache(std::vector<PicaTextureCacheEntrySnapshot>& entries, std::string* error);
    virtual bool RestorePicaTextureCache(std::span<const PicaTextureCacheEntrySnapshot> entries, std::string* error);
    virtual bool CapturePicaColorTargets(std::vector<PicaRenderTargetColorSnapshot>& targets, std::string* error);
    virtual bool RestorePicaColorTargets(std::span<const PicaRenderTargetColorSnapshot> targets, std::string* error);
    virtual bool CapturePicaPresentationState(PicaPresentationStateSnapshot& snapshot, std::string* error);
    virtual bool RestorePicaPresentationState(const PicaPresentationStateSnapshot& snapshot, std::string* error);
    // Completions: the caller queues the identity (never 0) of GPU work the guest waits for; taking
    // returns every identity queued since the last take, in queue order, and empties the queue.
    virtual bool QueuePicaCompletion(unsigned long long completion_id, std::string* error);
    virtual std::vector<unsigned long long> TakePicaCompletions();
    // Drops every PICA-derived resource and all temporal history so that a restored guest starts clean.
    virtual bool ResetPicaState(std::string* error);
    // The temporal sample of the visual sample being presented; answers whether the backend took it.
    virtual bool PublishPicaFrameTemporalSample(const PicaFrameTemporalSample& sample);

protected:
    const PicaPhysicalMemoryAccess& PicaPhysicalMemory() const { return pica_memory_; }

private:
    PicaPhysicalMemoryAccess pica_memory_;
};

// Writes message into *error when error is not null and returns false: the one shape of every refusal.
bool RefusePicaOperation(std::string* error, const char* message);

}  // namespace Frelk::RendererDuomar
