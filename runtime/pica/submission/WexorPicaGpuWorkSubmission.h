#pragma once

// The GPU work the submission queue orders against draws: interrupt completions, display transfers and
// texture copies taken over as GPU work, and memory fills. Completions and transfers name the last draw
// accepted before them; a fill names the next draw to come. Completions, transfers and the fills that
// raise an interrupt share one counter of completion ids from 1.

#include <cstdint>
#include <optional>

#include "runtime/pica/frontend/WexorPicaPacketSink.h"

namespace WexorNativeGame {

struct WexorPicaCompletionSubmission {
    std::uint64_t completion_id = 0;
    std::uint64_t after_draw_submission_id = 0;
    WexorPicaInterruptId interrupt = WexorPicaInterruptId::CommandList;

    bool operator==(const WexorPicaCompletionSubmission&) const = default;
};

struct WexorPicaDisplayTransferSubmission {
    std::uint64_t completion_id = 0;
    std::uint64_t after_draw_submission_id = 0;
    std::uint32_t input_physical_address = 0;
    std::uint32_t output_physical_address = 0;
    WexorPicaDisplayTransfer transfer;
    // Whoever performs the transfer raises its completion interrupt; false for transfers held back for a
    // restored render target, whose interrupt the caller raised at once.
    bool signal_interrupt = false;

    bool operator==(const WexorPicaDisplayTransferSubmission&) const = default;
};

struct WexorPicaMemoryFillSubmission {
    std::uint64_t completion_id = 0;  // 0 when the fill raises no interrupt
    std::uint64_t before_draw_submission_id = 0;
    std::uint32_t start_physical_address = 0;
    std::uint32_t end_physical_address = 0;  // exclusive
    std::uint32_t value = 0;
    std::uint16_t control = 0;
    std::optional<WexorPicaInterruptId> interrupt;

    bool operator==(const WexorPicaMemoryFillSubmission&) const = default;
};

}  // namespace WexorNativeGame
