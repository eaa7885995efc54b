#pragma once

// The canonical 64-bit hash that names PICA draws, programs, tables and shader texts: FNV-1a 64 over a
// byte stream, started from a seed chosen per kind of id. Multi-byte values enter least significant byte
// first. A finished id is never 0 (a final state of 0 or 1 becomes 1), so callers may use 0 for "no id".
//
// The zero shortcuts (a zero 32-bit value as one multiplication by P^4, a zero 8-byte run as one by P^8)
// give exactly the byte-wise result: XOR with a zero byte changes nothing, so k zero bytes are k
// multiplications by P.

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>

namespace WexorNativeGame {

inline constexpr std::uint64_t kWexorPicaCanonicalHashBasis = 0x14650fb0739d0383ull;
inline constexpr std::uint64_t kWexorPicaCanonicalHashPrime = 0x100000001b3ull;

// The id a finished stream state names: 0 and 1 become 1.
constexpr std::uint64_t FinishWexorPicaCanonicalHash(std::uint64_t state) {
    return state <= 1 ? 1 : state;
}

// The running state of one canonical stream.
struct CanonicalHashBuilder {
    static constexpr std::uint64_t kPrimePow4 = 0x9ffaac085635bc91ull;
    static constexpr std::uint64_t kPrimePow8 = 0x1efac7090aef4a21ull;

    std::uint64_t state = kWexorPicaCanonicalHashBasis;

    void Append8(std::uint8_t value) { state = (state ^ value) * kWexorPicaCanonicalHashPrime; }
    void AppendBool(bool value) { Append8(value ? 1 : 0); }
    void Append16(std::uint16_t value) {
        Append8(static_cast<std::uint8_t>(value));
        Append8(static_cast<std::uint8_t>(value >> 8));
    }
    void Append32(std::uint32_t value) {
        if (value == 0) {
            state *= kPrimePow4;
            return;
        }
        for (int shift = 0; shift < 32; shift += 8) {
            Append8(static_cast<std::uint8_t>(value >> shift));
        }
    }
    void Append64(std::uint64_t value) {
        if (value == 0) {
            state *= kPrimePow8;
            return;
        }
        Append32(static_cast<std::uint32_t>(value));
        Append32(static_cast<std::uint32_t>(value >> 32));
    }
    // The bit pattern of a 32-bit float.
    void AppendFloat(float value) { Append32(std::bit_cast<std::uint32_t>(value)); }
    void AppendFloats(std::span<const float> values) {
        for (const float value : values) {
            AppendFloat(value);
        }
    }
    template <std::size_t N>
    void AppendFloatVectors(std::span<const std::array<float, N>> vectors) {
        for (const std::array<float, N>& vector : vectors) {
            AppendFloats(vector);
        }
    }
    void AppendWords(std::span<const std::uint32_t> words) {
        for (const std::uint32_t word : words) {
            Append32(word);
        }
    }
    // Eight bytes at a time where they are all zero.
    void AppendBytes(std::span<const std::uint8_t> bytes);

    std::uint64_t Finish() const { return FinishWexorPicaCanonicalHash(state); }
};

// FNV-1a 64 from this system's own basis; 0 and 1 come out as 1 so that 0 never names anything.
std::uint64_t HashWexorPicaCanonicalBytes(std::span<const std::uint8_t> bytes);

// The same FNV-1a 64 without the rule for 0 and 1: the content hash of captured guest bytes. An empty
// range hashes to the basis.
std::uint64_t HashWexorPicaSnapshotBytes(std::span<const std::uint8_t> bytes);

// "0x" and 16 lower-case hexadecimal digits, zero-padded.
std::string FormatWexorPicaCanonicalId(std::uint64_t id);

}  // namespace WexorNativeGame
