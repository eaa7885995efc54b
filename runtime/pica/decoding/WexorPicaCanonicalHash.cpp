// The canonical FNV-1a 64 hash, eight bytes at a time where it can.

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

#include <cstring>

namespace WexorNativeGame {

namespace {

constexpr std::uint64_t kCanonicalBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint64_t kFnvPrimePow8 = 0x1efac7090aef4a21ull;

}  // namespace

std::uint64_t HashWexorPicaSnapshotBytes(std::span<const std::uint8_t> bytes) {
    std::uint64_t state = kCanonicalBasis;
    std::size_t i = 0;
    // Eight zero bytes are eight multiplications by the prime; tables are mostly zeros.
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof(word));
        if (word == 0) {
            state *= kFnvPrimePow8;
            continue;
        }
        for (std::size_t k = 0; k < 8; ++k) {
            state = (state ^ bytes[i + k]) * kFnvPrime;
        }
    }
    for (; i < bytes.size(); ++i) {
        state = (state ^ bytes[i]) * kFnvPrime;
    }
    return state;
}

std::uint64_t HashWexorPicaCanonicalBytes(std::span<const std::uint8_t> bytes) {
    const std::uint64_t state = HashWexorPicaSnapshotBytes(bytes);
    return state <= 1 ? 1 : state;
}

}  // namespace WexorNativeGame
