// Synthetic presentation work with addresses that follow the ids, and its owner that hands out view
// samples.

#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {

using namespace WexorNativeGame;

WexorPicaVulkanDrawPlan SyntheticPlan(std::uint64_t submissionId) {
    WexorPicaVulkanDrawPlan plan;
    plan.submissionId = submissionId;
    plan.commandListAddress = 0x20000000;
    // Four words per id, so plan 3 sits at word 12 of the one shared list and plans with different
    // small ids never share a place.
    plan.commandListOffsetWords = static_cast<std::uint32_t>(submissionId * 4);
    plan.domain = 1;
    plan.layer = 1;
    plan.provenance = 1;
    plan.drawState.color_physical_address = kSyntheticColorBuffer;
    plan.drawState.depth_physical_address = kSyntheticDepthBuffer;
    plan.drawState.width = 400;
    plan.drawState.height = 240;
    plan.drawState.depth_format = WexorPicaDepthFormat::D24S8;
    // Kept in step with the extent above: 400 / 2 and 240 / 2. Change both together.
    plan.drawState.half_width = 200.0f;
    plan.drawState.half_height = 120.0f;
    return plan;
}

WexorPicaMemoryFillSubmission SyntheticFill(std::uint64_t beforeDrawId) {
    WexorPicaMemoryFillSubmission fill;
    fill.before_draw_submission_id = beforeDrawId;
    // Fill 2 runs from 0x1F000200 to 0x1F000300, which is where fill 3 starts, so fills with
    // consecutive ids adjoin without overlapping.
    fill.start_physical_address = 0x1F000000 + static_cast<std::uint32_t>(beforeDrawId) * 0x100;
    fill.end_physical_address = fill.start_physical_address + 0x100;
    fill.value = 0xFF00FF00;
    fill.control = 0x0201;
    return fill;
}

WexorPicaDisplayTransferSubmission SyntheticTransfer(std::uint64_t completionId, std::uint64_t afterDrawId) {
    WexorPicaDisplayTransferSubmission transfer;
    transfer.completion_id = completionId;
    transfer.after_draw_submission_id = afterDrawId;
    transfer.input_physical_address = kSyntheticColorBuffer;
    transfer.output_physical_address = 0x18000000 + static_cast<std::uint32_t>(completionId) * 0x1000;
    // The addresses are held twice, in the submission and in the transfer nested in it. Both
    // copies have to agree, so these are taken from the fields above.
    transfer.transfer.input_address = transfer.input_physical_address;
    transfer.transfer.output_address = transfer.output_physical_address;
    // Height in the upper half and width in the lower: 240 and 400 pack to 0x00F00190. Input and
    // output are equal, so nothing is scaled.
    transfer.transfer.input_size = (240u << 16) | 400u;
    transfer.transfer.output_size = (240u << 16) | 400u;
    transfer.signal_interrupt = true;
    return transfer;
}

WexorPicaDisplayTransferSubmission SyntheticTextureCopy(std::uint64_t completionId, std::uint64_t afterDrawId,
                                                        bool pending) {
    // Starts from a whole display transfer, so the addresses, the sizes and the place after the
    // draw carry over; only the byte count and the interrupt flag are then changed.
    WexorPicaDisplayTransferSubmission copy = SyntheticTransfer(completionId, afterDrawId);
    copy.transfer.texture_copy_bytes = 0x800;
    copy.signal_interrupt = pending;
    return copy;
}

SyntheticWork& SyntheticWork::Draws(std::initializer_list<std::uint64_t> ids) {
    for (const std::uint64_t id : ids) {
        plans.push_back(SyntheticPlan(id));
    }
    return *this;
}

SyntheticWork& SyntheticWork::FillsBefore(std::initializer_list<std::uint64_t> drawIds) {
    for (const std::uint64_t id : drawIds) {
        fills.push_back(SyntheticFill(id));
    }
    return *this;
}

SyntheticWork& SyntheticWork::TransfersAfter(std::initializer_list<std::uint64_t> drawIds) {
    for (const std::uint64_t id : drawIds) {
        // Draw 3 gets completion id 103 and output 0x18067000. Draw id 900 would repeat the
        // default scanout's completion id, 1000.
        transfers.push_back(SyntheticTransfer(100 + id, id));
    }
    return *this;
}

WexorPicaVisualFrameViewSample SyntheticWork::Sample() const {
    WexorPicaVisualFrameViewSample sample;
    sample.scanout = scanout;
    for (const WexorPicaVulkanDrawPlan& plan : plans) {
        // Points into the plans vector, so adding draws after taking a sample can reallocate it
        // and leave these pointers dangling. Finish the work first, then sample.
        sample.draws.emplace_back().plan = &plan;
    }
    sample.memoryFills = fills;
    sample.displayTransfers = transfers;
    return sample;
}

}  // namespace wexor::test
