#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Integer and float conversions for values that come from the guest. Every one of them is defined for
// every input: the DSP's arithmetic wraps or saturates, it never traps.
namespace AudioCore::Math {

constexpr std::int16_t ClampS16(std::int64_t value) noexcept {
    if (value < std::numeric_limits<std::int16_t>::min()) {
        return std::numeric_limits<std::int16_t>::min();
    }
    if (value > std::numeric_limits<std::int16_t>::max()) {
        return std::numeric_limits<std::int16_t>::max();
    }
    return static_cast<std::int16_t>(value);
}

// Keeps the low 32 bits, as the console's 32-bit registers do.
constexpr std::int32_t WrapS32(std::int64_t value) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

constexpr std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Toward zero, saturating at the 32-bit limits; not-a-number becomes 0.
inline std::int32_t TruncToS32(float value) noexcept {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0f) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= -2147483648.0f) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// Toward zero, saturating at 0 and 2^64 - 1; not-a-number becomes 0.
inline std::uint64_t TruncToU64(float value) noexcept {
    if (std::isnan(value) || value <= 0.0f) {
        return 0;
    }
    if (value >= 18446744073709551616.0f) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

// Toward zero, saturating at 0 and 2^32 - 1; not-a-number becomes 0.
inline std::uint32_t TruncToU32(float value) noexcept {
    if (std::isnan(value) || value <= 0.0f) {
        return 0;
    }
    if (value >= 4294967296.0f) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(value);
}

// A float taken from guest memory made storable in a state document: not-a-number becomes 0 and the
// infinities saturate to the largest finite magnitudes.
inline float FiniteGuestFloat(float value) noexcept {
    if (std::isnan(value)) {
        return 0.0f;
    }
    if (std::isinf(value)) {
        return value > 0.0f ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
    }
    return value;
}

}  // namespace AudioCore::Math
