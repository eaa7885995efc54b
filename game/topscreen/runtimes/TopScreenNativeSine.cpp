/*
 * Looks up a 16-bit binary angle in the guest's sine table and interpolates linearly inside the
 * record it falls in.
 */
#include "game/topscreen/runtimes/TopScreenNativeSine.h"

#include <array>
#include <bit>
#include <stdexcept>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

TopScreenNativeSine ReadTopScreenNativeSine(const NativeA32Memory& memory, std::uint16_t angle) {
    // Angle 0x2040 selects record 0x20, 512 bytes into the table, and its low byte 0x40 gives a
    // fraction of 0.25.
    const std::uint32_t record = kTopScreenNativeSineTable + 16u * (angle >> 8);
    std::array<float, 4> values{};
    for (std::uint32_t index = 0; index < values.size(); ++index) {
        std::uint32_t word = 0;
        if (!memory.ReadFast(record + 4 * index, &word)) {
            throw std::runtime_error("TopScreen cannot read the native sine table");
        }
        values[index] = std::bit_cast<float>(word);
    }
    const float fraction = static_cast<float>(angle & 0xFF) / 256.0f;
    return {values[0] + fraction * values[2], values[1] + fraction * values[3]};
}

}  // namespace WexorNativeGame
