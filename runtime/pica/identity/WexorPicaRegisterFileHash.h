#pragma once

// The `full_register_state` id of a draw: the canonical stream of all 768 registers, then the lighting
// tables' content hash when the packet carries tables with a valid one.
//
// Each thread keeps a stream memo of the register files it hashed (WexorPicaCanonicalStreamMemo.h): a file
// met lately costs a comparison, and another one is re-hashed from the first chunk that changed since the
// same thread's previous build. The result always equals hashing every word from the seed; the memo is
// thread-local and needs no lock.

#include <cstdint>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

std::uint64_t HashRegisterFile(const WexorPicaDrawPacket& packet);

}  // namespace WexorNativeGame
