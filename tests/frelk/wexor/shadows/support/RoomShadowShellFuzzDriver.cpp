/*
 * Reads the key and the interior flag out of the raw input, hands them to the decoder with the
 * same bytes, and turns an exception or a broken property of the returned shell into a trap. Input
 * the decoder rejects ends the run without a check.
 */
#include "tests/frelk/wexor/shadows/support/RoomShadowShellFuzzDriver.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"

namespace room_shadow_fuzz {

namespace {

using namespace Frelk::RendererDuomar;

void Check(bool property) {
    if (!property) {
        __builtin_trap();
    }
}

// Stops at the end of the input, so missing bytes read as zero and short input can still reach the
// decoder: 2b 1a reads as 0x1a2b. Width must not exceed 8.
std::uint64_t Le(const std::uint8_t* data, std::size_t size, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width && offset + i < size; ++i) {
        value |= std::uint64_t{data[offset + i]} << (8 * i);
    }
    return value;
}

}  // namespace

void RunRoomShadowShellInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::uint64_t key = Le(data, size, 8, 8);
    const bool interior = (Le(data, size, 32, 4) & 1) != 0;
    std::shared_ptr<RoomShadowShell> shell;
    try {
        shell = DecodeRoomShadowShell(bytes, key, interior);
    } catch (...) {
        Check(false);
    }
    if (!shell) {
        return;
    }
    Check(shell->room_key == key && shell->interior == interior);
    const std::vector<std::uint8_t> encoded = EncodeRoomShadowShell(*shell);
    // Sizes are compared first, which keeps std::equal from reading past data.
    Check(encoded.size() == size && std::equal(encoded.begin(), encoded.end(), data));
    Check(shell->digest == Le(data, size, size - 8, 8));
    Check(shell->has_bounds == !shell->positions.empty());
    for (const auto& position : shell->positions) {
        for (int axis = 0; axis < 3; ++axis) {
            Check(shell->bounds_min[axis] <= position[axis] && position[axis] <= shell->bounds_max[axis]);
        }
    }
    Check(RoomShadowShellVertices(*shell).size() == shell->indices.size());
}

}  // namespace room_shadow_fuzz
