#pragma once
// FNV-1a that takes one step per value rather than per byte: a 64-bit word or a single byte is one step.
// Byte runs go as whole little-endian words with the remainder one byte at a time, so long arrays hash at
// close to memory speed. The placement file checksum and the placement file key use it.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Frelk::Wexor {

class GrassWordHash {
public:
    explicit GrassWordHash(std::uint64_t seed = 0xcbf29ce484222325ull) : state_(seed) {}
    void Word(std::uint64_t v) { state_ = (state_ ^ v) * 0x100000001b3ull; }
    void Byte(std::uint8_t v) { Word(v); }
    void Bytes(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + i, 8);
            Word(word);
        }
        for (; i < size; ++i) {
            Byte(bytes[i]);
        }
    }
    std::uint64_t Value() const { return state_; }

private:
    std::uint64_t state_;
};

}  // namespace Frelk::Wexor
