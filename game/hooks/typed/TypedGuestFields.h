#pragma once

// Guest fields as the simple replacements read and write them: base + offset under the address rules of the
// replacement contract (a zero base or an address reaching 2^32 fails), float literals that refuse infinity
// and NaN, and writes whose target is tested writable first.

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "game/hooks/typed/TypedStepPlan.h"

namespace WexorNativeGame::typed {

template <typename T>
bool ReadField(const NativeA32Memory& memory, std::uint32_t base, std::uint32_t offset, T* value) {
    return base != 0 && AddressFits(base, offset, sizeof(T)) && memory.ReadFast(base + offset, value);
}

inline bool ReadSignedByteField(const NativeA32Memory& memory, std::uint32_t base, std::uint32_t offset,
                                std::int8_t* value) {
    std::uint8_t byte = 0;
    if (!ReadField(memory, base, offset, &byte)) {
        return false;
    }
    *value = static_cast<std::int8_t>(byte);
    return true;
}

inline bool ReadFloatField(const NativeA32Memory& memory, std::uint32_t base, std::uint32_t offset, float* value) {
    std::uint32_t bits = 0;
    if (!ReadField(memory, base, offset, &bits)) {
        return false;
    }
    *value = std::bit_cast<float>(bits);
    return true;
}

// A float literal of the replaced function; infinity and NaN make it unreadable.
inline bool ReadFiniteLiteral(const NativeA32Memory& memory, std::uint32_t address, float* value) {
    return ReadFloatField(memory, address, 0, value) && std::isfinite(*value);
}

inline bool FieldWritable(const NativeA32Memory& memory, std::uint32_t base, std::uint32_t offset, std::uint32_t size) {
    return base != 0 && AddressFits(base, offset, size) && memory.IsWritable(base + offset, size);
}

// Writes a 4-, 2- or 1-byte value at base + offset after testing its bytes writable.
template <typename T>
bool WriteField(NativeA32Memory& memory, std::uint32_t base, std::uint32_t offset, T value) {
    static_assert(sizeof(T) == 4 || sizeof(T) == 2 || sizeof(T) == 1);
    if (!FieldWritable(memory, base, offset, sizeof(T))) {
        return false;
    }
    if constexpr (std::is_floating_point_v<T>) {
        return memory.WriteFast(base + offset, std::bit_cast<std::uint32_t>(value));
    } else {
        return memory.WriteFast(base + offset, value);
    }
}

}  // namespace WexorNativeGame::typed
