// The frame-rate contract table: timing modes, their names and the contract each resolves to.

#include "game/timing/NativeFrameRateContract.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace WexorNativeGame {

namespace {

// Turns a timing mode into the rates and scales the session steps by. One constant table ties each
// mode to its two spellings and its simulation rate; naming, parsing and resolving all read it, so
// a row added there reaches all three. Resolving by rate picks a mode and goes through resolving
// by mode, which keeps one place for the arithmetic. Nothing here keeps state between calls.
struct TimingModeRow {
    GameplayTimingMode mode;
    const char* name;
    const char* hyphenated_name;
    std::uint32_t simulation_hz;
};

constexpr std::array<TimingModeRow, 3> kTimingModes{{
    {GameplayTimingMode::Native30Interpolated, "native30_interpolated", "native30-interpolated", 30},
    {GameplayTimingMode::Native30NoInterpolation, "native30_no_interpolation", "native30-no-interpolation", 30},
    {GameplayTimingMode::Enhanced60, "enhanced60", "enhanced-60", 60},
}};

const TimingModeRow* FindTimingMode(GameplayTimingMode mode) {
    for (const TimingModeRow& row : kTimingModes) {
        if (row.mode == mode) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

const char* GameplayTimingModeName(GameplayTimingMode mode) {
    const TimingModeRow* row = FindTimingMode(mode);
    return row != nullptr ? row->name : "unknown";
}

bool ParseGameplayTimingMode(std::string_view text, GameplayTimingMode* mode) {
    if (mode == nullptr) {
        return false;
    }
    for (const TimingModeRow& row : kTimingModes) {
        if (text == row.name || text == row.hyphenated_name) {
            *mode = row.mode;
            return true;
        }
    }
    return false;
}

NativeFrameRateContract ResolveNativeFrameRateContract(GameplayTimingMode mode, unsigned presentation_hz) {
    const TimingModeRow* row = FindTimingMode(mode);
    if (row == nullptr) {
        throw std::invalid_argument("unknown WEXOR gameplay timing mode");
    }
    NativeFrameRateContract contract;
    contract.mode = mode;
    contract.simulation_hz = row->simulation_hz;
    contract.presentation_hz = presentation_hz;
    contract.presentation_unlimited = presentation_hz == 0;
    const double hz = static_cast<double>(row->simulation_hz);
    contract.step_seconds = 1.0 / hz;
    // At 30 Hz this gives 2, with a step scale of 1 and a logical delta of 1; at 60 Hz it gives 1,
    // 0.5 and 0.5.
    contract.native_update_rate = 60.0 / hz;
    contract.native_step_scale = contract.native_update_rate * 0.5;
    contract.logical_frame_delta = 30.0 / hz;
    const double rounded = std::round(contract.native_update_rate);
    // The guest field is a signed 16-bit integer, so the rate must be whole and fit it. A 40 Hz
    // row would give 1.5, count as inexact and leave the integer rate 0, which the policy's
    // constructor refuses.
    contract.a32_update_rate_exact =
        std::fabs(contract.native_update_rate - rounded) <= 1e-9 && rounded >= 1.0 && rounded <= 32767.0;
    contract.a32_update_rate = contract.a32_update_rate_exact ? static_cast<std::int16_t>(rounded) : std::int16_t{0};
    contract.visual_interpolation_allowed = mode == GameplayTimingMode::Native30Interpolated;
    return contract;
}

NativeFrameRateContract ResolveNativeFrameRateContract(unsigned simulation_hz, unsigned presentation_hz) {
    switch (simulation_hz) {
        case 30:
            return ResolveNativeFrameRateContract(GameplayTimingMode::Native30Interpolated, presentation_hz);
        case 60:
            return ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, presentation_hz);
        default:
            throw std::invalid_argument("WEXOR gameplay timing supports only semantic 30 or 60 Hz modes");
    }
}

bool ShouldUseNativeVisualInterpolation(const NativeFrameRateContract& contract, bool requested) {
    return requested && contract.visual_interpolation_allowed;
}

std::pair<std::uint64_t, std::uint64_t> ResolveNativeGuestClockDeadline(unsigned long long now_ticks,
                                                                        unsigned long long deadline_ticks) {
    // Comparing first keeps the unsigned subtraction from wrapping. Now 100 and deadline 130 give
    // {30, 0}, the reverse gives {0, 30}, and equal ticks give {0, 0}.
    if (deadline_ticks > now_ticks) {
        return {deadline_ticks - now_ticks, 0};
    }
    return {0, now_ticks - deadline_ticks};
}

std::pair<float, float> ResolveDelayedVisualSampleAlpha(bool hold, float alpha) {
    // fmin returns its other operand for a NaN, so without this test a NaN alpha would turn into
    // 1.
    const float limited = std::isnan(alpha) ? alpha : std::fmin(alpha, 1.0f);
    // Tests the raw alpha, because positive infinity is already limited to 1: it gives {0, 1},
    // while 1.5 gives {1, 1}.
    const bool unusable = std::isnan(alpha) || std::isinf(alpha) || alpha < 0.0f;
    return {hold || unusable ? 0.0f : limited, limited};
}

}  // namespace WexorNativeGame
