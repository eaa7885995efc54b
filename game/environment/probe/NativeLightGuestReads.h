#pragma once

// The lighting probe's reads of guest values. Addresses are computed in 64 bits; one that would pass
// 2^32-1 fails before any read. Out values are zeroed before each read, and a non-finite float is a failed
// read, so a caller never sees a partial or poisoned value.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "runtime/pica/composition/WexorNativePicaCompositionGuestReads.h"

namespace WexorNativeGame::probe {

inline constexpr std::uint64_t kGuestLimit = 0xFFFFFFFFull;

// base + offset, or nothing when it passes the 32-bit guest space.
inline std::optional<std::uint32_t> GuestOffset(std::uint64_t base, std::uint64_t offset) {
    const std::uint64_t sum = base + offset;
    if (sum > kGuestLimit) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(sum);
}

inline bool ReadByte(wexor::recomp::a32::MemoryBus& bus, std::uint64_t address, std::uint8_t* value) {
    *value = 0;
    return address <= kGuestLimit && bus.Read8(static_cast<std::uint32_t>(address), value);
}

inline bool ReadU16(wexor::recomp::a32::MemoryBus& bus, std::uint64_t address, std::uint16_t* value) {
    *value = 0;
    return detail::ReadGuestU16(bus, address, value);
}

inline bool ReadS16(wexor::recomp::a32::MemoryBus& bus, std::uint64_t address, std::int16_t* value) {
    std::uint16_t raw = 0;
    const bool ok = ReadU16(bus, address, &raw);
    *value = static_cast<std::int16_t>(raw);
    return ok;
}

inline bool ReadU32(wexor::recomp::a32::MemoryBus& bus, std::uint64_t address, std::uint32_t* value) {
    *value = 0;
    return detail::ReadGuestU32(bus, address, value);
}

inline bool ReadFloat(wexor::recomp::a32::MemoryBus& bus, std::uint64_t address, float* value) {
    std::uint32_t raw = 0;
    *value = 0.0f;
    if (!ReadU32(bus, address, &raw)) {
        return false;
    }
    *value = std::bit_cast<float>(raw);
    return std::isfinite(*value);
}

// Three colour bytes divided by 255; fails at the first failed read.
inline bool ReadColor(wexor::recomp::a32::MemoryBus& bus, std::uint64_t address, std::array<float, 3>& colour) {
    for (std::uint64_t i = 0; i < 3; ++i) {
        std::uint8_t byte = 0;
        if (!ReadByte(bus, address + i, &byte)) {
            return false;
        }
        colour[i] = static_cast<float>(byte) / 255.0f;
    }
    return true;
}

// Three finite floats at address, +4, +8.
inline bool ReadPosition(wexor::recomp::a32::MemoryBus& bus, std::uint64_t address, std::array<float, 3>& position) {
    for (std::uint64_t i = 0; i < 3; ++i) {
        if (!ReadFloat(bus, address + 4 * i, &position[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace WexorNativeGame::probe
