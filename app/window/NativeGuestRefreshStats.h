#pragma once

// The counters of the guest refreshes of one session: the per-refresh services (guest clock, audio,
// single-screen routing) and the PICA drain. Their seconds live in the host frame's seconds record; these
// are the counts, the guest clock's own state and the sample statistics. Plain values, main thread only.

#include <cstdint>

namespace WexorA32Window {

inline constexpr std::uint64_t kFnv1a64OffsetBasis = 14695981039346656037ull;
inline constexpr std::uint64_t kFnv1a64Prime = 1099511628211ull;

// Console ticks of 60 refreshes: the deadline advances by this over every 60 refreshes, exactly.
inline constexpr std::uint64_t kGuestTicksPer60Refreshes = 268'111'856;

struct NativeGuestClockState {
    std::uint64_t tick_remainder = 0;  // below 60
    std::uint64_t tick_target = 0;     // only grows
    std::uint64_t overshoots = 0;      // refreshes that found the clock already past the target
    std::uint64_t largest_overshoot = 0;
};

struct NativeGuestAudioStats {
    std::uint64_t vblanks_signalled = 0;
    std::uint64_t dsp_frames_mixed = 0;
    std::uint64_t dsp_frames_mixed_output_disabled = 0;
    std::uint64_t stereo_frames = 0;
    std::uint64_t nonzero_samples = 0;
    std::uint64_t sample_hash = kFnv1a64OffsetBasis;  // FNV-1a 64 over every sample, low byte first
    std::uint32_t peak_sample = 0;                    // largest absolute sample value
};

struct NativeSingleScreenRouteStats {
    std::uint64_t gameplay_dpad_requests = 0;
    std::uint64_t gameplay_dpad_prepared = 0;
    std::uint64_t instrument_routes = 0;
    std::uint64_t instrument_routes_committed = 0;
    std::uint64_t item_description_sounds = 0;
};

struct NativePicaDrainStats {
    std::uint64_t passes_with_work = 0;
    std::uint64_t draws_drained = 0;
    std::uint64_t draws_without_plan = 0;  // drained but skipped: the plan builder refused them
    std::uint64_t refreshes_with_draws = 0;
    std::uint64_t completions_signalled = 0;
    std::uint64_t display_transfer_completions = 0;  // interrupt id 4
    std::uint64_t command_list_completions = 0;      // interrupt id 5
    // Completions whose draw an earlier pass drained, signalled at the start of the next pass.
    std::uint64_t late_completions_signalled = 0;
    std::uint64_t display_transfers_executed = 0;
    std::uint64_t memory_fills_executed = 0;
    std::uint64_t backdrop_draws_suppressed = 0;
    std::uint64_t canvas_initialisations_suppressed = 0;
    std::uint64_t largest_passes_per_refresh = 0;
};

// The single-screen gameplay pad record, rewritten every refresh in the single-screen profile: the held
// controls the HUD routes, the pad word synthesized from them and every bit that word ever newly set.
struct NativeSingleScreenPadRecord {
    std::uint16_t reserved0 = 0;
    bool zr_or_action5 = false;
    bool zl_or_action6 = false;
    bool dpad_left = false;
    bool dpad_right = false;
    std::uint16_t reserved1 = 0;
    bool x = false;
    bool y = false;
    bool hud_mode_1 = false;
    std::uint8_t marker0 = 1;
    std::uint8_t marker1 = 0;
    std::uint8_t reserved2 = 0;
    bool dpad_up = false;
    std::uint8_t reserved3 = 0;
    std::uint16_t word = 0;         // bit 15 ZR or action 5, 14 ZL or action 6, 10 X, 11 Y, 5 left, 4 right, 6 up
    std::uint16_t accumulated = 0;  // every bit newly set in `word`
};

struct NativeGuestRefreshStats {
    NativeGuestClockState clock;
    NativeGuestAudioStats audio;
    NativeSingleScreenRouteStats single_screen;
    NativePicaDrainStats drain;
};

}  // namespace WexorA32Window
