#pragma once

// One finished guest frame that reached a screen: its draw plans in submission order, the memory fills
// and display transfers that belong to it, and the display transfer that ended it. Frames own their
// plans and are moved, never copied.

#include <cstdint>
#include <vector>

#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"

namespace WexorNativeGame {

struct WexorPicaVisualFrame {
    WexorPicaVisualFrame() = default;
    WexorPicaVisualFrame(WexorPicaVisualFrame&&) noexcept = default;
    WexorPicaVisualFrame& operator=(WexorPicaVisualFrame&&) noexcept = default;
    WexorPicaVisualFrame(const WexorPicaVisualFrame&) = delete;
    WexorPicaVisualFrame& operator=(const WexorPicaVisualFrame&) = delete;

    std::uint64_t sequence = 0;  // the accumulator's frame number, from 1 after a reset
    WexorPicaDisplayTransferSubmission scanout;
    std::vector<WexorPicaVulkanDrawPlan> draws;
    // The visual identity of each plan, same order; frames built by hand may leave it empty.
    std::vector<std::uint64_t> drawIdentities;
    std::vector<WexorPicaMemoryFillSubmission> memoryFills;
    std::vector<WexorPicaDisplayTransferSubmission> displayTransfers;
    // The draw before the last texture copy whose completion was already delivered when the frame was
    // cut: work up to it already ran as dependency work.
    std::uint64_t dependencyDrawId = 0;
    bool hasDependencyWork = false;
    std::uint64_t dependencyTransferCount = 0;  // leading transfers already executed as dependency work
};

}  // namespace WexorNativeGame
