// The canonical FNV-1a 64 hash, eight bytes at a time where it can.

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

#include <cstring>

namespace WexorNativeGame {

void CanonicalHashBuilder::AppendBytes(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    // Tables and texts are taken in memory order; mostly-zero tables skip whole words.
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof(word));
        if (word == 0) {
            state *= kPrimePow8;
            continue;
        }
        for (std::size_t k = 0; k < 8; ++k) {
            Append8(bytes[i + k]);
        }
    }
    for (; i < bytes.size(); ++i) {
        Append8(bytes[i]);
    }
}

std::uint64_t HashWexorPicaSnapshotBytes(std::span<const std::uint8_t> bytes) {
    CanonicalHashBuilder builder;
    builder.AppendBytes(bytes);
    return builder.state;
}

std::uint64_t HashWexorPicaCanonicalBytes(std::span<const std::uint8_t> bytes) {
    return FinishWexorPicaCanonicalHash(HashWexorPicaSnapshotBytes(bytes));
}

std::string FormatWexorPicaCanonicalId(std::uint64_t id) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(18, '0');
    text[1] = 'x';
    for (int i = 17; i >= 2; --i, id >>= 4) {
        text[i] = kDigits[id & 0xF];
    }
    return text;
}

}  // namespace WexorNativeGame
