#pragma once

// Cuts the guest's one long stream of draws, memory fills and display transfers into visual frames. The
// presentation scheduler appends everything in issue order (submission ids increase along each list) and
// finishes a frame when a scanout transfer reaches the screen; until then the work is pending. Texture
// copies whose guest interrupt is still to be raised are pending dependency work: the accumulator views
// the work they depend on so that it can run before the frame ends, and marks them complete afterwards.
//
// The accumulator reports no errors; it is not thread-safe, its caller serialises every call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "runtime/pica/decoding/WexorPicaViewportState.h"
#include "runtime/pica/frames/WexorPicaVisualFrame.h"
#include "runtime/pica/frames/WexorPicaVisualFrameViewSample.h"
#include "runtime/pica/identity/WexorPicaVisualDrawIdentityMemo.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"

namespace WexorNativeGame {

// The accumulator's savestate form. A next sequence of 0 is invalid.
struct WexorPicaVisualFrameAccumulatorState {
    std::uint64_t nextSequence = 1;
    std::vector<WexorPicaVulkanDrawPlan> draws;
    std::vector<WexorPicaMemoryFillSubmission> memoryFills;
    std::vector<WexorPicaDisplayTransferSubmission> displayTransfers;
};

class WexorPicaVisualFrameAccumulator {
public:
    void Append(WexorPicaVulkanDrawPlan&& plan);
    void Append(const WexorPicaVulkanDrawPlan& plan);
    // A default plan appended as Append would place it, for the caller to build where it stays: a plan is
    // many kilobytes of fixed-size records, and building it elsewhere costs a copy of them per move. The
    // reference holds until the accumulator next changes. RemoveLastDraw, called before any other change,
    // takes it back and leaves the accumulator as it was before AppendDraw.
    WexorPicaVulkanDrawPlan& AppendDraw();
    void RemoveLastDraw();
    void Append(WexorPicaMemoryFillSubmission fill);
    void Append(WexorPicaDisplayTransferSubmission transfer);

    // Takes back the plans of a finished frame nothing reads any more, for their room: the plans are
    // destroyed here, their vertex binding and texture lists are kept empty for the plans AppendDraw makes
    // later (the first one after this gets the first plan's, and so on), and the list's own room serves
    // the next run that opens. Without it every frame frees and allocates again a list of plans of
    // kilobytes each and two small lists per plan. Recycling a list leaves every frame, plan and count
    // as it would be without.
    void Recycle(std::vector<WexorPicaVulkanDrawPlan>&& plans);

    // Ends the frames the scanout finishes, oldest first, each numbered with the next sequence, and
    // keeps only what comes after them. Without pending draws nothing ends and nothing changes.
    //
    // Draws of the next frame already issued into the scanout's source colour buffer stay pending, with
    // their fills and transfers; viewports lists backdrops drawn there that still belong to the ended
    // frame (compared by half sizes and corners). Transfers of the same source to one of
    // scanoutAddresses before the scanout ended earlier frames the screen already showed: each becomes a
    // frame of its own. Each frame carries the visual identity of each of its draws.
    std::vector<WexorPicaVisualFrame> FinishFrames(const WexorPicaDisplayTransferSubmission& scanout,
                                                   std::span<const std::uint32_t> scanoutAddresses,
                                                   std::span<const WexorPicaViewportState> viewports);
    // The newest frame FinishFrames would end without addresses and viewports, or nothing.
    std::optional<WexorPicaVisualFrame> Finish(const WexorPicaDisplayTransferSubmission& scanout);

    std::size_t PendingDrawCount() const;
    // True when a pending texture copy still has its guest interrupt to raise.
    bool HasPendingRawCopyCompletion() const;

    // Fills the sample with the work that must run before the pending texture copies can complete: the
    // draws and fills after the last completed copy up to the last pending one, and the transfers from the
    // one after the last completed copy through the last pending copy. The sample's scanout is empty with
    // its interrupt flag set. False, leaving the sample alone, when no copy is pending after the last
    // completed one. The sample points into the accumulator until it next changes.
    bool ViewDependencyWork(WexorPicaVisualFrameViewSample& sample) const;
    // Marks every pending texture copy complete, once its dependency work has run.
    void CompleteDependencyWork();

    WexorPicaVisualFrameAccumulatorState CaptureState() const;
    // False, changing nothing, when the state's next sequence is 0.
    bool RestoreState(WexorPicaVisualFrameAccumulatorState state);

private:
    // The two lists of a recycled plan, for the plan AppendDraw makes in its place.
    struct SpareLists {
        std::vector<WexorPicaVulkanVertexBinding> vertexBindings;
        std::vector<WexorPicaVulkanTextureBinding> textures;
    };

    // The plan's lists, emptied, with their room.
    static SpareLists TakeLists(WexorPicaVulkanDrawPlan& plan);
    bool MayEndFrame(const WexorPicaDisplayTransferSubmission& transfer) const;
    WexorPicaVulkanDrawPlan& EmplaceDraw();
    // An empty run with room for at least reserve plans, in the room of a recycled list when there is one.
    std::vector<WexorPicaVulkanDrawPlan> NewRun(std::size_t reserve);

    // The pending draws in issue order, in runs broken where a transfer that may end a frame was appended,
    // so that finishing a frame usually hands over whole runs: a plan is many kilobytes of shader records
    // and moving hundreds of them one by one is the cost of a frame end. Only the last run grows.
    std::uint64_t nextSequence_ = 1;
    std::vector<std::vector<WexorPicaVulkanDrawPlan>> drawRuns_;
    bool runEnded_ = false;  // the next draw starts a run
    // What the last AppendDraw changed besides the plan, for RemoveLastDraw to put back.
    bool lastDrawOpenedRun_ = false;
    bool runEndedBeforeLastDraw_ = false;
    bool lastDrawTookSpare_ = false;
    // The outputs of the last finish's scanout and its listed scanout addresses; until one finished,
    // every transfer may end a frame.
    std::vector<std::uint32_t> frameEndOutputs_;
    bool frameEndOutputsKnown_ = false;
    std::vector<WexorPicaMemoryFillSubmission> memoryFills_;
    std::vector<WexorPicaDisplayTransferSubmission> displayTransfers_;
    // The identities of the last frame's draws, for the next frame's draws in the same places.
    WexorPicaVisualDrawIdentityMemo identityMemo_;
    // The room of the last recycled list: its plans' lists in order, the next one to hand out, and the list's
    // own storage until a run takes it.
    std::vector<SpareLists> spares_;
    std::size_t nextSpare_ = 0;
    std::vector<WexorPicaVulkanDrawPlan> spareRun_;
};

}  // namespace WexorNativeGame
