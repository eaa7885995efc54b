// The content hash of the lighting tables.

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

#include <bit>
#include <vector>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

namespace WexorNativeGame {

// Only lut_words is hashed, 6144 words or 24,576 bytes; the stored hash and its valid flag have no
// influence on the result.
std::uint64_t ComputeWexorPicaLightingLutContentHash(const WexorPicaLightingLutState& state) {
    const auto& words = state.lut_words;
    if constexpr (std::endian::native == std::endian::little) {
        return HashWexorPicaCanonicalBytes(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * sizeof(std::uint32_t)));
    } else {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(words.size() * 4);
        for (std::uint32_t word : words) {
            // Emits the lowest byte first, so 0x11223344 becomes 44 33 22 11. That matches
            // little-endian memory, which keeps the hash equal on both kinds of machine.
            for (int k = 0; k < 4; ++k) {
                bytes.push_back(static_cast<std::uint8_t>(word >> (8 * k)));
            }
        }
        return HashWexorPicaCanonicalBytes(bytes);
    }
}

}  // namespace WexorNativeGame
