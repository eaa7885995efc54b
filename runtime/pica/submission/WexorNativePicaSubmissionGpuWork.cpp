// The GPU work the submission queue orders against draws: interrupt completions, display transfers and
// texture copies, memory fills, and the colour render targets that decide which transfers the renderer
// performs because their source exists only on the GPU.

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/memory/WexorPicaMemoryOperations.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"

namespace WexorNativeGame {

namespace {

using Lock = std::lock_guard<WexorPicaQueueMutex>;

void SetFlag(bool* flag, bool value) {
    if (flag != nullptr) {
        *flag = value;
    }
}

// The texture copy as the guest queued it, so that its plan is the one the caller would carry out.
WexorGspCommandPacket TextureCopyCommand(const WexorPicaDisplayTransfer& transfer) {
    return {{static_cast<std::uint32_t>(WexorGspCommandId::TextureCopy), transfer.input_address,
             transfer.output_address, transfer.texture_copy_bytes, transfer.input_size, transfer.output_size,
             transfer.flags, 0}};
}

// A fill unit runs only with a start address and its start bit.
bool IsActive(const WexorPicaMemoryFillCommand& unit) {
    return unit.start_address != 0 && (unit.control & 1) != 0;
}

}  // namespace

bool WexorNativePicaSubmissionQueue::SubmitInterruptAfterGpuWork(WexorPicaInterruptId id, std::string*) {
    const Lock lock(mutex_);
    // When every draw so far was skipped, nothing precedes the interrupt: it names draw 0 and is due at once.
    // Refusing it would fail the guest's command list over draws the console would merely have drawn oddly.
    pending_completions_.push_back({next_completion_id_++, next_submission_id_ - 1, id});
    return true;
}

bool WexorNativePicaSubmissionQueue::SubmitDisplayTransfer(const WexorPicaDisplayTransfer& transfer,
                                                           bool* display_transfer_deferred, std::string* error,
                                                           bool* display_transfer_guest_memory_handled) {
    const Lock lock(mutex_);
    SetFlag(display_transfer_deferred, false);
    SetFlag(display_transfer_guest_memory_handled, false);
    const std::optional<std::uint32_t> input_physical = view_.TranslateGuest(transfer.input_address, 1);

    // A texture copy must be placeable span by span whoever performs it.
    std::vector<RawCopySpan> destination_spans;
    if (transfer.texture_copy_bytes != 0) {
        WexorPicaTextureCopyPlan plan;
        if (!BuildWexorPicaTextureCopyPlan(TextureCopyCommand(transfer), plan, error)) {
            return false;
        }
        destination_spans.reserve(plan.spans.size());
        for (const WexorPicaTextureCopySpan& span : plan.spans) {
            const std::optional<std::uint32_t> destination = view_.TranslateGuest(span.destination, span.size);
            if (!view_.TranslateGuest(span.source, span.size) || !destination) {
                return Fail(error, "PICA raw copy contains an unmapped range");
            }
            destination_spans.push_back({*destination, span.size});
        }
    }
    if (!defer_gpu_backed_display_transfers_ || !input_physical) {
        return true;
    }
    return TakeOverDisplayTransfer(transfer, *input_physical, destination_spans, display_transfer_deferred,
                                   display_transfer_guest_memory_handled, error);
}

bool WexorNativePicaSubmissionQueue::TakeOverDisplayTransfer(const WexorPicaDisplayTransfer& transfer,
                                                             std::uint32_t input_physical_address,
                                                             std::span<const RawCopySpan> destination_spans,
                                                             bool* deferred, bool* guest_memory_handled,
                                                             std::string* error) {
    const bool texture_copy = transfer.texture_copy_bytes != 0;
    const bool invalidated = invalidated_color_render_targets_.contains(input_physical_address);
    if (invalidated && !texture_copy) {
        // The source's GPU contents died with the restore; the draw that renders it again releases the copy.
        const std::optional<std::uint32_t> output = view_.TranslateGuest(transfer.output_address, 1);
        if (!output) {
            return Fail(error, "restored PICA display transfer output is outside physical memory");
        }
        if (next_submission_id_ == 1) {
            return Fail(error, "restored PICA display transfer has no preceding draw submission");
        }
        held_display_transfers_.push_back({next_completion_id_++, 0, input_physical_address, *output, transfer, false});
        SetFlag(guest_memory_handled, true);
        return true;
    }
    if (!invalidated && !known_color_render_targets_.contains(input_physical_address)) {
        return true;  // the source is guest memory: the caller performs it there
    }

    const std::optional<std::uint32_t> output = view_.TranslateGuest(transfer.output_address, 1);
    if (!output) {
        return Fail(error, "PICA display transfer output is outside physical memory");
    }
    if (next_submission_id_ == 1) {
        return Fail(error, "PICA display transfer has no preceding draw submission");
    }
    const std::uint64_t after_draw = next_submission_id_ - 1;
    if (texture_copy) {
        if (!guest_write_observation_) {
            return Fail(error, "GPU-backed raw PICA texture copy requires guest write observation");
        }
        if (!RegisterRawCopyProducer(next_completion_id_, after_draw, destination_spans, error)) {
            return false;
        }
    }
    pending_display_transfers_.push_back(
        {next_completion_id_++, after_draw, input_physical_address, *output, transfer, true});
    SetFlag(deferred, true);
    return true;
}

bool WexorNativePicaSubmissionQueue::SubmitMemoryFill(const WexorPicaMemoryFillCommand& fills,
                                                      bool* memory_fill_deferred, std::string* error) {
    const Lock lock(mutex_);
    SetFlag(memory_fill_deferred, false);
    if (!defer_gpu_backed_display_transfers_) {
        return true;
    }
    const std::span<const WexorPicaMemoryFillCommand> units(&fills, 2);
    struct TranslatedFill {
        std::uint64_t unit = 0;
        std::uint32_t start_physical = 0;
        std::uint32_t end_physical = 0;
    };
    std::array<TranslatedFill, 2> translated{};
    std::size_t count = 0;
    for (std::uint64_t unit = 0; unit < units.size(); ++unit) {
        const WexorPicaMemoryFillCommand& fill = units[unit];
        if (!IsActive(fill)) {
            continue;
        }
        if (fill.start_address >= fill.end_address) {
            return Fail(error, "PICA memory fill range is invalid");
        }
        const std::uint32_t size = fill.end_address - fill.start_address;
        const std::optional<std::uint32_t> start = view_.TranslateGuest(fill.start_address, size);
        if (!start) {
            return true;  // left whole to the caller, which also raises its interrupts
        }
        translated[count++] = {unit, *start, *start + size};
    }
    if (count == 0) {
        return true;
    }

    // Two units complete together as interrupt 0 after the second. A unit counts only when it runs: one
    // with an address but no start bit raises nothing, so the other must raise its own interrupt or the
    // guest would wait for it forever.
    const bool both = IsActive(units[0]) && IsActive(units[1]);
    for (const TranslatedFill& fill : std::span(translated).first(count)) {
        std::uint64_t completion = 0;
        std::optional<WexorPicaInterruptId> interrupt;
        if (!both || fill.unit == 1) {
            completion = next_completion_id_++;
            interrupt = fill.unit == 1 && !both ? WexorPicaInterruptId::MemoryFill1 : WexorPicaInterruptId::MemoryFill0;
        }
        const WexorPicaMemoryFillCommand& unit = units[fill.unit];
        pending_memory_fills_.push_back({completion, next_submission_id_, fill.start_physical, fill.end_physical,
                                         unit.value, unit.control, interrupt});
    }
    SetFlag(memory_fill_deferred, true);
    return true;
}

void WexorNativePicaSubmissionQueue::NoteColorRenderTarget(std::uint32_t color_physical_address,
                                                           std::uint64_t draw_submission_id) {
    // Draws mostly render into the buffer the draw before rendered: it is still known and not invalidated,
    // so with no transfer held there is nothing to note.
    if (color_physical_address == noted_color_render_target_ && held_display_transfers_.empty()) {
        return;
    }
    noted_color_render_target_ = color_physical_address;
    known_color_render_targets_.insert(color_physical_address);
    invalidated_color_render_targets_.erase(color_physical_address);
    // Released transfers run after this draw; the rest stay held in their order.
    auto kept = held_display_transfers_.begin();
    for (WexorPicaDisplayTransferSubmission& held : held_display_transfers_) {
        if (held.input_physical_address == color_physical_address) {
            held.after_draw_submission_id = draw_submission_id;
            pending_display_transfers_.push_back(std::move(held));
        } else {
            *kept++ = std::move(held);
        }
    }
    held_display_transfers_.erase(kept, held_display_transfers_.end());
}

void WexorNativePicaSubmissionQueue::RestoreGpuColorRenderTargetOwnership(
    std::span<const std::uint32_t> physical_addresses) {
    const Lock lock(mutex_);
    for (const std::uint32_t address : physical_addresses) {
        if (address == 0 || invalidated_color_render_targets_.erase(address) == 0) {
            continue;
        }
        known_color_render_targets_.insert(address);
        std::erase_if(held_display_transfers_, [address](const WexorPicaDisplayTransferSubmission& held) {
            return held.input_physical_address == address;
        });
    }
}

}  // namespace WexorNativeGame
