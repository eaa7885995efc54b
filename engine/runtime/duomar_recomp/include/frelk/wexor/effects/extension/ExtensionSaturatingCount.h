#pragma once
// The planners' 32-bit counts stop at the largest value rather than wrap, so an absurd input reads as "at
// least this many", never as a small number.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace Frelk::Renderer {

inline void AddSaturating(std::uint32_t& count) {
    if (count != std::numeric_limits<std::uint32_t>::max()) {
        ++count;
    }
}

inline std::uint32_t Saturate32(std::uint64_t count) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace Frelk::Renderer
