#pragma once

// The HUD's renderers keep their positions, uvs and scales as raw single-precision words in guest memory;
// every HUD reader reads them through this one conversion.

#include <bit>
#include <cstdint>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

// False, with `*value` untouched, when the word cannot be read.
inline bool ReadTopScreenHudFloat(NativeA32Memory& memory, std::uint32_t address, float* value) {
    std::uint32_t bits = 0;
    if (!memory.Read32(address, &bits)) {
        return false;
    }
    *value = std::bit_cast<float>(bits);
    return true;
}

}  // namespace WexorNativeGame
