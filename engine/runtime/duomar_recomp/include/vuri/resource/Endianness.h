#pragma once

// Byte order of binary data. Headers store it as one byte; any value other than Little makes a
// reader reverse multi-byte values, since the engine only runs on little-endian processors.

#include <cstdint>

namespace Vuri {

enum class Endianness : std::uint8_t {
    Little = 0,
    Big = 1,
};

}  // namespace Vuri
