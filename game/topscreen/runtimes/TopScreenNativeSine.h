#pragma once

// The game's own sine table, read the way the game reads it, so that a native transform turns a model by
// exactly the values the game would use: 256 records of four floats {sin, cos, sin slope, cos slope} over
// one turn of a 16-bit binary angle, linearly interpolated within a record.

#include <cstdint>

namespace WexorNativeGame {

class NativeA32Memory;

inline constexpr std::uint32_t kTopScreenNativeSineTable = 0x004DF42C;

struct TopScreenNativeSine {
    float sine = 0.0f;
    float cosine = 0.0f;
};

// Record = angle >> 8, value = base + (angle & 0xFF) / 256 · slope, in single precision. Throws
// std::runtime_error "TopScreen cannot read the native sine table" when the record cannot be read.
TopScreenNativeSine ReadTopScreenNativeSine(const NativeA32Memory& memory, std::uint16_t angle);

}  // namespace WexorNativeGame
