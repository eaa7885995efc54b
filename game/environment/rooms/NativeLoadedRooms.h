#pragma once

// The rooms the game has loaded, as the play state's two room slots name them, each identified by a
// fingerprint of its data so that whatever is keyed by a room applies only to the build it was made for.

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

// FNV-1a over the bytes in 64-bit arithmetic, from the seed of the system's canonical identities; any
// value, 0 included, is a valid fingerprint.
std::uint64_t NativeRoomFingerprint(std::span<const std::uint8_t> bytes);

struct NativeLoadedRoom {
    std::int32_t room = 0;          // 0..127 within the scene
    std::uint64_t fingerprint = 0;  // of the first 128 bytes at `address`
    std::uint32_t address = 0;      // the room's data (its header command list)

    bool operator==(const NativeLoadedRoom&) const = default;
};

// 0 to 2 rooms in slot order; an empty or unreadable slot, or a second slot naming the first's room, adds
// nothing.
std::vector<NativeLoadedRoom> NativeLoadedRooms(std::uint32_t play, wexor::recomp::a32::MemoryBus& bus);

}  // namespace WexorNativeGame
