#pragma once

// The visual replay state: everything the presentation side needs to show the same picture again after a
// savestate is loaded, without running the guest (the scheduler's pending work and display snapshots, the
// scene-cut detector's residual history, the two visual frames of interpolation, the window session's
// top-screen transfers and two session values), and its byte codec.
//
// The stored form starts with "PVR" and a version letter '1'..'9', 'A'..'K'; every later letter adds
// fields, which older files leave at their defaults. The encoder always writes 'K'. Lighting tables are
// stored once per content in a dictionary, scene-light snapshots once per object; decoded plans share them
// again. This is outside input: the decoder checks every field, sizes nothing from a count before the
// bytes are there, and changes the caller's state only when the whole input decoded. The encoder refuses
// a state its decoder would reject instead of writing it.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/pica/frames/WexorPicaVisualFrame.h"
#include "runtime/pica/presentation/WexorPicaPresentationSchedulerState.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"

namespace WexorNativeGame {

struct WexorPicaVisualReplayState {
    WexorPicaPresentationSchedulerState scheduler_state;
    std::vector<double> continuity_residuals;  // at most 31, finite, not negative
    std::optional<WexorPicaVisualFrame> previous_frame;
    std::optional<WexorPicaVisualFrame> current_frame;
    bool interpolation_ready = false;  // true only with both frames
    // Keyed by the transfer's output address, never 0.
    std::map<std::uint32_t, WexorPicaDisplayTransferSubmission> top_screen_transfers;
    std::uint64_t last_presented_transfer_id = 0;
    std::uint64_t session_value = 0;

    WexorPicaVisualReplayState() = default;
    WexorPicaVisualReplayState(WexorPicaVisualReplayState&&) noexcept = default;
    WexorPicaVisualReplayState& operator=(WexorPicaVisualReplayState&& other) noexcept;
};

// The decoder's one message, and the encoder's for a state the decoder would refuse.
inline constexpr const char* kWexorPicaVisualReplayIncompatible = "native PICA visual replay state is incompatible";
inline constexpr const char* kWexorPicaVisualReplayBeyondLimits =
    "native PICA visual replay state exceeds the format's limits";

// Writes `state` as a version 'K' file into `out`. On failure `out` is empty and *error (when given) holds
// one of "native PICA lighting LUT dictionary is too large", "native PICA lighting LUT identity is
// invalid", "native PICA lighting LUT hash collision", "native PICA lighting LUT reference is missing",
// "invalid scene point-light snapshot", "invalid scene directional-light snapshot" or "native PICA visual
// replay state exceeds the format's limits" (a count, size or key the decoder would refuse).
bool EncodeWexorPicaVisualReplayState(const WexorPicaVisualReplayState& state, std::vector<std::uint8_t>& out,
                                      std::string* error = nullptr);

// Reads `bytes`, which must be one whole file, into `out`. On any violation `out` is untouched and
// *error (when given) is "native PICA visual replay state is incompatible". Frames come back without their
// dependency progress; plans with recomputed shader identities, restored uber fragments and resolved texture
// identities.
bool DecodeWexorPicaVisualReplayState(std::span<const std::uint8_t> bytes, WexorPicaVisualReplayState& out,
                                      std::string* error = nullptr);

}  // namespace WexorNativeGame
