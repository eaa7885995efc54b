#pragma once

// Reads the game's UI state from guest memory into one plain record. The capture never fails and never
// stops early: every read is attempted, a failed one leaves its values unread (status 0) and is counted,
// so an unmapped root gives a record whose values of that root are all unread. Each run of consecutive
// values is one read of the run's whole width. Call it while the guest is not running (between guest runs
// or from a guest hook), on the main thread.

#include <cstdint>

#include "game/ui_model/state/GuestMemoryReader.h"
#include "game/ui_model/state/WexorUiGuestRoots.h"
#include "game/ui_model/state/WexorUiSemanticState.h"

namespace wexor::ui {

struct UiStateCaptureResult {
    WexorUiSemanticState state{};
    // Values whose read succeeded, and values whose read failed.
    std::uint64_t read_values = 0;
    std::uint64_t failed_values = 0;
};

// The save record only: its save, quest, HUD and save HUD sections and the pause item grids; everything
// of the other roots stays unread and uncounted.
UiStateCaptureResult CaptureWexorUiState(const GuestMemoryReader& reader, std::uint32_t save_record);
// The save record, then roots 1 to 15 in order.
UiStateCaptureResult CaptureWexorUiState(const GuestMemoryReader& reader, const WexorUiGuestRoots& roots);

}  // namespace wexor::ui
