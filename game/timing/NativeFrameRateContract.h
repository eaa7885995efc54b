#pragma once

// The timing vocabulary every part of the session shares. The game's logic was written for 30 updates per
// second on a 60 Hz display; the runtime steps it at its own 30 Hz (with or without interpolated frames in
// between) or at 60 Hz. The frame-rate contract, resolved once at start-up, fixes the simulation and
// presentation rates, the per-step scales handed to gameplay code and the integer update rate written into
// guest memory. Resolution refuses unknown modes and simulation rates other than 30 and 60 Hz with
// std::invalid_argument; everything else here is total.

#include <cstdint>
#include <string_view>
#include <utility>

namespace WexorNativeGame {

enum class GameplayTimingMode : std::uint8_t {
    Native30Interpolated = 0,
    Native30NoInterpolation = 1,
    Enhanced60 = 2,
};

struct NativeFrameRateContract {
    GameplayTimingMode mode = GameplayTimingMode::Native30Interpolated;
    std::uint32_t simulation_hz = 30;
    std::uint32_t presentation_hz = 0;  // 0: unlimited
    bool presentation_unlimited = true;
    double step_seconds = 1.0 / 30.0;
    double native_update_rate = 2.0;   // display refreshes per simulation step
    double native_step_scale = 1.0;    // 30 / simulation_hz
    double logical_frame_delta = 1.0;  // logical (30 Hz) frames per simulation step
    std::int16_t a32_update_rate = 2;  // native_update_rate as the game's integer, 0 when not exact
    bool a32_update_rate_exact = true;
    bool visual_interpolation_allowed = true;
};

// "native30_interpolated", "native30_no_interpolation", "enhanced60"; "unknown" for any other value.
const char* GameplayTimingModeName(GameplayTimingMode mode);

// Accepts each name above and its hyphenated spelling ("native30-interpolated", "native30-no-interpolation",
// "enhanced-60"), byte for byte. Writes `*mode` only on success; a null `mode` fails.
bool ParseGameplayTimingMode(std::string_view text, GameplayTimingMode* mode);

NativeFrameRateContract ResolveNativeFrameRateContract(GameplayTimingMode mode, unsigned presentation_hz);
// 30 gives the interpolated 30 Hz contract, 60 the enhanced one.
NativeFrameRateContract ResolveNativeFrameRateContract(unsigned simulation_hz, unsigned presentation_hz);

bool ShouldUseNativeVisualInterpolation(const NativeFrameRateContract& contract, bool requested);

// First: the ticks still to advance to reach the deadline; second: how far the clock already is past it.
std::pair<std::uint64_t, std::uint64_t> ResolveNativeGuestClockDeadline(unsigned long long now_ticks,
                                                                        unsigned long long deadline_ticks);

// Second: the alpha limited to at most 1 (NaN stays NaN). First: the alpha to present, 0 while held or for
// an alpha that is NaN, infinite or negative (negative zero counts as zero), else the limited alpha.
std::pair<float, float> ResolveDelayedVisualSampleAlpha(bool hold, float alpha);

}  // namespace WexorNativeGame
