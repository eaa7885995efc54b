#pragma once

// The host's steady clock, for the service profile counters.

#include <chrono>
#include <cstdint>

namespace WexorNativeGame {

inline std::uint64_t SteadyNanoseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace WexorNativeGame
