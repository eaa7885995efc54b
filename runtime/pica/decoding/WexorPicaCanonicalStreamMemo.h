#pragma once

// A canonical stream kept as its bytes, and the memo of the last such stream of one kind. Most ids of
// consecutive draws are made of the same inputs, and hashing is one multiplication per byte while
// comparing runs many bytes per cycle: a stream equal to the last costs a comparison, and a changed one is
// hashed again only from the first 64-byte chunk that differs. The resulting state is exactly the one a
// CanonicalHashBuilder fed the same appends reaches: both are FNV-1a over the same little-endian bytes.
//
// Not thread-safe: callers keep one memo per thread.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace WexorNativeGame {

// Records what a CanonicalHashBuilder would hash, byte for byte, with the same append functions, into a
// buffer of its own (a stack object: nothing it writes can alias the memo). A stream longer than the
// buffer is marked overflowed and must be hashed directly instead.
class CanonicalStreamRecorder {
public:
    static constexpr std::size_t kCapacity = 8192;

    void Append8(std::uint8_t value) { Put(&value, 1); }
    void AppendBool(bool value) { Append8(value ? 1 : 0); }
    void Append16(std::uint16_t value) { PutLittle(value); }
    void Append32(std::uint32_t value) { PutLittle(value); }
    void Append64(std::uint64_t value) { PutLittle(value); }
    void AppendFloat(float value) { Append32(std::bit_cast<std::uint32_t>(value)); }
    void AppendWords(std::span<const std::uint32_t> words) {
        if constexpr (std::endian::native == std::endian::little) {
            Put(words.data(), words.size_bytes());
        } else {
            for (const std::uint32_t word : words) {
                Append32(word);
            }
        }
    }
    void AppendFloats(std::span<const float> values) {
        if constexpr (std::endian::native == std::endian::little) {
            Put(values.data(), values.size_bytes());
        } else {
            for (const float value : values) {
                AppendFloat(value);
            }
        }
    }
    void AppendBytes(std::span<const std::uint8_t> bytes) { Put(bytes.data(), bytes.size()); }
    // Vectors of floats, one after another: a table of them is one copy.
    template <std::size_t N>
    void AppendFloatVectors(std::span<const std::array<float, N>> vectors) {
        static_assert(sizeof(std::array<float, N>) == N * sizeof(float));
        if constexpr (std::endian::native == std::endian::little) {
            Put(vectors.data(), vectors.size_bytes());
        } else {
            for (const std::array<float, N>& vector : vectors) {
                AppendFloats(vector);
            }
        }
    }

    bool Overflowed() const { return overflowed_; }
    std::span<const std::uint8_t> Bytes() const { return {bytes_.data(), size_}; }

private:
    template <typename T>
    void PutLittle(T value) {
        if constexpr (std::endian::native == std::endian::little) {
            Put(&value, sizeof(value));
        } else {
            std::uint8_t bytes[sizeof(T)];
            for (std::size_t i = 0; i < sizeof(T); ++i) {
                bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
            }
            Put(bytes, sizeof(T));
        }
    }
    void Put(const void* data, std::size_t size) {
        if (size > kCapacity - size_) {
            overflowed_ = true;
            return;
        }
        std::memcpy(bytes_.data() + size_, data, size);
        size_ += size;
    }

    std::size_t size_ = 0;
    bool overflowed_ = false;
    std::array<std::uint8_t, kCapacity> bytes_;
};

class CanonicalStreamMemo {
public:
    // The unfinished stream state after the recorded bytes (which must not have overflowed), started
    // from `seed`.
    std::uint64_t State(std::uint64_t seed, std::span<const std::uint8_t> bytes);

private:
    bool valid_ = false;
    std::uint64_t lastSeed_ = 0;
    std::uint64_t lastState_ = 0;
    std::vector<std::uint8_t> last_;
    // prefixes_[k]: the state after the last stream's first k whole chunks.
    std::vector<std::uint64_t> prefixes_;
};

}  // namespace WexorNativeGame
