#pragma once

// The console's emulated clock: ticks of its system timer, and the conversion of guest sleep durations
// into them. Pure arithmetic, so the waits and the window session share one rounding rule.

#include <cstdint>

namespace WexorNativeGame {

inline constexpr std::uint64_t kNativeA32SystemTicksPerSecond = 268111856;  // 0x0FFB0FF0
inline constexpr std::int64_t kNativeA32NanosecondsPerSecond = 1000000000;

// a + b, stopping at the largest value instead of wrapping.
constexpr std::uint64_t SaturatingAddTicks(std::uint64_t a, std::uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// A positive sleep in nanoseconds as whole ticks, rounded up and at least one. Exact for every positive
// 64-bit duration: the whole seconds and the remainder are scaled apart, so nothing overflows.
constexpr std::uint64_t SleepNanosecondsToTicks(std::int64_t nanoseconds) {
    if (nanoseconds < 1) {
        return 1;
    }
    const auto ns = static_cast<std::uint64_t>(nanoseconds);
    const auto per_second = static_cast<std::uint64_t>(kNativeA32NanosecondsPerSecond);
    const std::uint64_t ticks = (ns / per_second) * kNativeA32SystemTicksPerSecond +
                                ((ns % per_second) * kNativeA32SystemTicksPerSecond + per_second - 1) / per_second;
    return ticks == 0 ? 1 : ticks;
}

}  // namespace WexorNativeGame
