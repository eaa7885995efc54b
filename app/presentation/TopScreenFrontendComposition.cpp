// Orders the top-screen transfer after the front end's draws into its source colour buffer.

#include "app/presentation/TopScreenFrontendComposition.h"

#include <algorithm>

namespace WexorNativeGame {

bool ComposeTopScreenFrontendFrame(WexorPicaVisualFrame& frame, bool suppressBackdrop) {
    if (!suppressBackdrop || frame.draws.empty()) {
        return false;
    }
    const WexorPicaDisplayTransferSubmission scanout = frame.scanout;
    // Starting from the transfer's own position means the search can only move it later. With the
    // transfer after draw 40 and draws 38, 52 and 57 into its source buffer, the result is 57;
    // with draw 38 alone it stays 40 and the frame is left as it was.
    std::uint64_t lastDraw = scanout.after_draw_submission_id;
    for (const WexorPicaVulkanDrawPlan& plan : frame.draws) {
        if (plan.drawState.color_physical_address == scanout.input_physical_address) {
            lastDraw = std::max(lastDraw, plan.submissionId);
        }
    }
    if (lastDraw == scanout.after_draw_submission_id) {
        return false;
    }
    for (WexorPicaDisplayTransferSubmission& transfer : frame.displayTransfers) {
        // The completion id and both addresses must agree, so a transfer that shares just one of
        // them with the scanout keeps its place.
        if (transfer.completion_id == scanout.completion_id &&
            transfer.input_physical_address == scanout.input_physical_address &&
            transfer.output_physical_address == scanout.output_physical_address) {
            transfer.after_draw_submission_id = lastDraw;
        }
    }
    frame.scanout.after_draw_submission_id = lastDraw;
    // The new position can break the order of the list. Positions 40, 45, 57 become 57, 45, 57 and
    // sort to 45, 57, 57, with the moved transfer still ahead of the one that already followed
    // draw 57.
    std::stable_sort(frame.displayTransfers.begin(), frame.displayTransfers.end(),
                     [](const WexorPicaDisplayTransferSubmission& a, const WexorPicaDisplayTransferSubmission& b) {
                         return a.after_draw_submission_id < b.after_draw_submission_id;
                     });
    return true;
}

}  // namespace WexorNativeGame
