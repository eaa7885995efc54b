// The canonical FNV-1a 64 hash, eight bytes at a time where it can.

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

#include <cstring>

namespace WexorNativeGame {

namespace {

// P^64: a zero 64-byte block is 64 multiplications by P, as one.
constexpr std::uint64_t kPrimePow64 = [] {
    std::uint64_t power = 1;
    for (int i = 0; i < 64; ++i) {
        power *= kWexorPicaCanonicalHashPrime;
    }
    return power;
}();
static_assert(kPrimePow64 == CanonicalHashBuilder::kPrimePow8 * CanonicalHashBuilder::kPrimePow8 *
                                 CanonicalHashBuilder::kPrimePow8 * CanonicalHashBuilder::kPrimePow8 *
                                 CanonicalHashBuilder::kPrimePow8 * CanonicalHashBuilder::kPrimePow8 *
                                 CanonicalHashBuilder::kPrimePow8 * CanonicalHashBuilder::kPrimePow8);

std::uint64_t Load64(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

}  // namespace

void CanonicalHashBuilder::AppendBytes(std::span<const std::uint8_t> bytes) {
    // Tables and texts are taken in memory order; mostly-zero tables skip whole blocks and words. The
    // byte loop is one multiplication after another, so every zero byte skipped this way counts.
    const std::uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    const auto append_half = [&](std::size_t at) {
        std::uint32_t half;
        std::memcpy(&half, data + at, sizeof(half));
        if (half == 0) {
            state *= kPrimePow4;
            return;
        }
        for (std::size_t k = 0; k < 4; ++k) {
            Append8(data[at + k]);
        }
    };
    const auto append_word = [&](std::size_t at) {
        if (Load64(data + at) == 0) {
            state *= kPrimePow8;
            return;
        }
        append_half(at);
        append_half(at + 4);
    };
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        std::uint64_t any = 0;
        for (std::size_t k = 0; k < 64; k += 8) {
            any |= Load64(data + i + k);
        }
        if (any == 0) {
            state *= kPrimePow64;
            continue;
        }
        for (std::size_t k = 0; k < 64; k += 8) {
            append_word(i + k);
        }
    }
    for (; i + 8 <= size; i += 8) {
        append_word(i);
    }
    for (; i < size; ++i) {
        Append8(data[i]);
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
