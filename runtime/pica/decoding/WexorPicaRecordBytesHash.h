#pragma once

// A fast content hash over raw bytes, for indexes that find earlier copies of records and streams. It is
// never a name: equal bytes give equal hashes, and every index that uses it accepts a match only after a
// full byte comparison, so a collision costs a comparison, never a wrong answer.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace WexorNativeGame {

namespace record_hash_detail {

// The two halves of the 128-bit product folded together: one multiplication mixes 16 bytes, and the
// compiler keeps it a scalar multiply (vector units have no 64-bit one and emulate it slowly).
inline std::uint64_t Fold(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

inline std::uint64_t Load(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

inline constexpr std::array<std::uint64_t, 4> kLaneKeys = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull,
                                                           0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};

}  // namespace record_hash_detail

// Mixes a word into a hash value (for keys made of a content hash and another value).
inline std::uint64_t MixWexorPicaRecordHash(std::uint64_t hash, std::uint64_t word) {
    return record_hash_detail::Fold(hash ^ record_hash_detail::kLaneKeys[0], word ^ record_hash_detail::kLaneKeys[1]);
}

// The content hash over every one of `size` bytes and the size; equal bytes give equal hashes.
inline std::uint64_t HashWexorPicaRecordBytes(const void* record, std::size_t size) {
    using namespace record_hash_detail;
    // Four independent lanes of 16 bytes each, so the multiplies overlap; every byte reaches one of them.
    const auto* bytes = static_cast<const unsigned char*>(record);
    std::array<std::uint64_t, 4> lanes = kLaneKeys;
    std::size_t offset = 0;
    for (; offset + 64 <= size; offset += 64) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const unsigned char* row = bytes + offset + 16 * lane;
            lanes[lane] = Fold(Load(row) ^ lanes[lane], Load(row + 8) ^ kLaneKeys[lane]);
        }
    }
    // The bytes past the last whole row, 16 at a time to the lanes in turn, the last pair zero-filled; the
    // size below tells a stream from the same bytes with zeros added.
    for (std::size_t lane = 0; offset < size; ++lane, offset += 16) {
        unsigned char pair[16] = {};
        std::memcpy(pair, bytes + offset, std::min<std::size_t>(sizeof(pair), size - offset));
        lanes[lane] = Fold(Load(pair) ^ lanes[lane], Load(pair + 8) ^ kLaneKeys[lane]);
    }
    return Fold(lanes[0] ^ lanes[1] ^ size, lanes[2] ^ lanes[3] ^ kLaneKeys[0]);
}

}  // namespace WexorNativeGame
