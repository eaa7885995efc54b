// The plain view of a visual frame and the texture-copy reference collectors.

#include "runtime/pica/frames/WexorPicaVisualFrameView.h"

#include <algorithm>
#include <cstddef>
#include <span>

namespace WexorNativeGame {

bool ViewWexorPicaVisualFrame(const WexorPicaVisualFrame& frame, WexorPicaVisualFrameViewSample& sample,
                              bool skipDependencyWork) {
    // The views of the sample's last use are kept and emptied, with the blocks of their replacements and
    // the list's own storage, which the presentation's next sample of a frame this size needs again.
    std::vector<WexorPicaVisualDrawView> views = std::move(sample.draws);
    // The views were moved out first because this reset empties the draw list. It also zeroes the
    // interpolation counters and drops spans left from the last use.
    sample = {};
    sample.scanout = frame.scanout;
    const bool skip = skipDependencyWork && frame.hasDependencyWork;
    const std::uint64_t doneId = frame.dependencyDrawId;

    views.reserve(frame.draws.size());
    std::size_t shown = 0;
    for (const WexorPicaVulkanDrawPlan& plan : frame.draws) {
        // The work up to and including doneId has already run: with doneId 40, draw 40 is left out
        // and draw 41 is shown.
        if (!skip || plan.submissionId > doneId) {
            if (shown == views.size()) {
                views.emplace_back();
            }
            views[shown++].ShowUnchanged(plan);
        }
    }
    // Kept views past the shown count may still point at plans of an earlier frame, so they are
    // dropped.
    views.erase(views.begin() + static_cast<std::ptrdiff_t>(shown), views.end());
    sample.draws = std::move(views);

    std::span<const WexorPicaMemoryFillSubmission> fills = frame.memoryFills;
    std::span<const WexorPicaDisplayTransferSubmission> transfers = frame.displayTransfers;
    if (skip) {
        // This cuts a prefix and relies on the ids never decreasing along the list: with doneId 40
        // and fills before draws 38, 40 and 41, only the last remains.
        const auto firstFill = std::find_if(
            fills.begin(), fills.end(), [doneId](const auto& fill) { return fill.before_draw_submission_id > doneId; });
        fills = fills.subspan(static_cast<std::size_t>(firstFill - fills.begin()));
        // Transfers are skipped by count, not by id. The clamp keeps the offset within the span,
        // as subspan requires: a count of 5 over 3 transfers leaves none.
        const std::uint64_t doneTransfers = std::min<std::uint64_t>(transfers.size(), frame.dependencyTransferCount);
        transfers = transfers.subspan(static_cast<std::size_t>(doneTransfers));
    }
    sample.memoryFills = fills;
    sample.displayTransfers = transfers;
    return !frame.draws.empty();
}

void CollectWexorPicaPlanCopyReferences(const WexorPicaVulkanDrawPlan& plan,
                                        std::vector<Frelk::RendererDuomar::PicaTextureCopyReference>& references) {
    // Duplicates are kept: a copy read through two bindings is appended twice.
    for (const WexorPicaVulkanTextureBinding& texture : plan.textures) {
        references.insert(references.end(), texture.copyReferences.begin(), texture.copyReferences.end());
    }
}

void CollectWexorPicaFrameCopyReferences(const WexorPicaVisualFrame& frame,
                                         std::vector<Frelk::RendererDuomar::PicaTextureCopyReference>& references) {
    for (const WexorPicaVulkanDrawPlan& plan : frame.draws) {
        CollectWexorPicaPlanCopyReferences(plan, references);
    }
}

}  // namespace WexorNativeGame
