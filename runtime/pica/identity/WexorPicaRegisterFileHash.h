#pragma once

// The `full_register_state` id of a draw: the canonical stream of all 768 registers, then the lighting
// tables' content hash when the packet carries tables with a valid one.
//
// Each thread keeps the register file it hashed last and the stream state after every 32-register chunk,
// so a build re-hashes only from the first chunk that changed since the same thread's previous build.
// The result always equals hashing every word from the seed; the cache is thread-local and needs no lock.

#include <cstdint>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

std::uint64_t HashRegisterFile(const WexorPicaDrawPacket& packet);

}  // namespace WexorNativeGame
