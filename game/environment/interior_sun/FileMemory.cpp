#include "game/environment/interior_sun/FileMemory.h"

namespace WexorNativeGame {

bool FileMemory::Read32(std::uint32_t address, std::uint32_t* value) {
    // In 64 bits: as a u32 the sum wraps for the last three addresses and would read outside the bytes.
    if (value == nullptr || std::uint64_t{address} + 4u > bytes_.size()) {
        return false;
    }
    const std::uint8_t* at = bytes_.data() + address;
    *value = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
             static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    return true;
}

bool FileMemory::Write32(std::uint32_t /*address*/, std::uint32_t /*value*/) {
    return false;
}

bool FileMemory::Read8(std::uint32_t address, std::uint8_t* value) {
    if (value == nullptr || address >= bytes_.size()) {
        return false;
    }
    *value = bytes_[address];
    return true;
}

}  // namespace WexorNativeGame
