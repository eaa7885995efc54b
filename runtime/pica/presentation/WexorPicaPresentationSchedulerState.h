#pragma once

// The presentation scheduler's savestate record: the frame accumulator's state and the display snapshots,
// each held under its snapshot target, the pair (target namespace, output physical address of the
// display transfer), ordered by namespace and then address, with the completion id of the transfer last
// executed there. Counters, timings and the current presentation are not part of it.

#include <cstdint>
#include <map>
#include <utility>

#include "runtime/pica/frames/WexorPicaVisualFrameAccumulator.h"

namespace WexorNativeGame {

using WexorPicaSnapshotTarget = std::pair<std::uint64_t, std::uint32_t>;
using WexorPicaPresentedSnapshots = std::map<WexorPicaSnapshotTarget, std::uint64_t>;

struct WexorPicaPresentationSchedulerState {
    WexorPicaVisualFrameAccumulatorState accumulator;
    WexorPicaPresentedSnapshots presentedSnapshots;

    WexorPicaPresentationSchedulerState() = default;
    WexorPicaPresentationSchedulerState(const WexorPicaPresentationSchedulerState&) = default;
    WexorPicaPresentationSchedulerState& operator=(const WexorPicaPresentationSchedulerState&) = default;
    WexorPicaPresentationSchedulerState(WexorPicaPresentationSchedulerState&&) noexcept = default;

    // Takes over every member, releasing this state's plans first, and leaves the source's lists and
    // snapshots empty.
    WexorPicaPresentationSchedulerState& operator=(WexorPicaPresentationSchedulerState&& other) noexcept {
        if (this != &other) {
            accumulator.nextSequence = other.accumulator.nextSequence;
            accumulator.draws = std::exchange(other.accumulator.draws, {});
            accumulator.memoryFills = std::exchange(other.accumulator.memoryFills, {});
            accumulator.displayTransfers = std::exchange(other.accumulator.displayTransfers, {});
            presentedSnapshots = std::exchange(other.presentedSnapshots, {});
        }
        return *this;
    }
};

}  // namespace WexorNativeGame
