#pragma once

// Reads of guest values for the composition tracker. Addresses are computed in 64 bits from guest
// registers; a read that would pass the end of the 32-bit address space fails instead of wrapping.

#include <algorithm>
#include <cstdint>
#include <span>

#include "runtime/guest/memory/MemoryBus.h"
#include "runtime/pica/composition/WexorNativePicaCompositionHooks.h"

namespace WexorNativeGame::detail {

inline bool ReadGuestU32(wexor::recomp::a32::MemoryBus& bus, std::uint64_t address, std::uint32_t* value) {
    return address <= 0xFFFFFFFCull && bus.Read32(static_cast<std::uint32_t>(address), value);
}

inline bool ReadGuestU16(wexor::recomp::a32::MemoryBus& bus, std::uint64_t address, std::uint16_t* value) {
    return address <= 0xFFFFFFFEull && bus.Read16(static_cast<std::uint32_t>(address), value);
}

inline bool ReadCommandCursor(wexor::recomp::a32::MemoryBus& bus, std::uint32_t* cursor) {
    return ReadGuestU32(bus, kCompositionCommandCursorAddress, cursor);
}

inline bool Contains(std::span<const std::uint32_t> pcs, std::uint32_t pc) {
    return std::find(pcs.begin(), pcs.end(), pc) != pcs.end();
}

inline std::uint32_t ActorId(std::uint64_t actor_identity) {
    return static_cast<std::uint32_t>(actor_identity >> 32);
}

inline std::uint32_t ActorAddress(std::uint64_t actor_identity) {
    return static_cast<std::uint32_t>(actor_identity);
}

}  // namespace WexorNativeGame::detail
