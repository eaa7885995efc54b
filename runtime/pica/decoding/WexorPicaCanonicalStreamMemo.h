#pragma once

// A canonical stream kept as its bytes, and the memo of the streams of one kind. Most ids of consecutive
// draws are made of the same inputs, and hashing is one multiplication per byte while comparing runs many
// bytes per cycle: a stream equal to the last costs a comparison, and a changed one is hashed again only
// from the first 64-byte chunk that differs. A title draws much the same frame again and again, so a
// stream met some draws ago (last frame's draw in the same place) is also found again, through a fast
// content hash and a full byte comparison, instead of hashed anew. The resulting state is exactly the one
// a CanonicalHashBuilder fed the same appends reaches: both are FNV-1a over the same little-endian bytes.
//
// Not thread-safe: callers keep one memo per thread.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <unordered_map>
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
    // A stream hashed before, kept whole so that finding it again is proven by comparing bytes.
    struct Remembered {
        std::uint64_t seed = 0;
        std::uint64_t state = 0;
        std::vector<std::uint8_t> bytes;
    };
    using RememberedByHash = std::unordered_map<std::uint64_t, Remembered>;

    const Remembered* FindRemembered(std::uint64_t key, std::uint64_t seed, std::span<const std::uint8_t> bytes);
    void Remember(std::uint64_t key, Remembered remembered);

    // The streams of about the last frame or two, in two generations: a stream found in the older one
    // moves to the newer one, and when the newer one is full the older one is dropped whole, so the memo
    // keeps what was used lately within a bound (two generations of kGenerationBytes).
    static constexpr std::size_t kGenerationBytes = std::size_t{6} << 20;
    static constexpr std::size_t kGenerationStreams = 8192;
    RememberedByHash current_;
    RememberedByHash previous_;
    std::size_t currentBytes_ = 0;

    bool valid_ = false;
    std::uint64_t lastSeed_ = 0;
    std::uint64_t lastState_ = 0;
    std::vector<std::uint8_t> last_;
    // prefixes_[k]: the state after the last stream's first k whole chunks.
    std::vector<std::uint64_t> prefixes_;
};

}  // namespace WexorNativeGame
