#include "app/presentation/NativePlayerPlacement.h"

#include <bit>
#include <cmath>

namespace WexorNativeGame {

std::optional<ScenePlayerPlacement> ReadNativePlayerPlacement(wexor::recomp::a32::MemoryBus& memory,
                                                              std::uint32_t actor) {
    // An actor so high that its fields would wrap to the bottom of the address space is not an actor.
    if (actor > 0xFFFFFFFFu - 191u) {
        return std::nullopt;
    }
    ScenePlayerPlacement placement;
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        std::uint32_t word = 0;
        if (!memory.Read32(actor + 40 + axis * 4, &word)) {
            return std::nullopt;
        }
        placement.position[axis] = std::bit_cast<float>(word);
        if (!std::isfinite(placement.position[axis])) {
            return std::nullopt;
        }
    }
    std::uint16_t angle = 0;
    if (!memory.Read16(actor + 190, &angle)) {
        return std::nullopt;
    }
    placement.yawDegrees = static_cast<float>(static_cast<std::int16_t>(angle)) * 0.0054931640625f;
    return placement;
}

}  // namespace WexorNativeGame
