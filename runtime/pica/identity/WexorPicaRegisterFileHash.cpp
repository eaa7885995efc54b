#include "runtime/pica/identity/WexorPicaRegisterFileHash.h"

#include <cstring>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

namespace WexorNativeGame {

namespace {

constexpr std::uint64_t kRegisterFileSeed = 0xfc0b6b81da71b73dull;
constexpr std::size_t kChunkWords = 32;
constexpr std::size_t kChunkCount = kWexorPicaRegisterCount / kChunkWords;
static_assert(kChunkCount * kChunkWords == kWexorPicaRegisterCount);

struct RegisterFileHashCache {
    bool valid = false;
    std::array<std::uint32_t, kWexorPicaRegisterCount> registers{};
    // prefixes[k]: the stream state after the first k chunks.
    std::array<std::uint64_t, kChunkCount + 1> prefixes{};
};

// One pass with an XOR-OR reduction per chunk: cheap enough that a change near the end of the file costs
// little more than hashing its last chunk.
std::size_t FirstChangedChunk(const RegisterFileHashCache& cache, const std::uint32_t* registers) {
    for (std::size_t chunk = 0; chunk < kChunkCount; ++chunk) {
        const std::uint32_t* cached = cache.registers.data() + chunk * kChunkWords;
        const std::uint32_t* current = registers + chunk * kChunkWords;
        std::uint32_t difference = 0;
        for (std::size_t i = 0; i < kChunkWords; ++i) {
            difference |= cached[i] ^ current[i];
        }
        if (difference != 0) {
            return chunk;
        }
    }
    return kChunkCount;
}

std::uint64_t HashRegisterWords(const std::array<std::uint32_t, kWexorPicaRegisterCount>& registers) {
    thread_local RegisterFileHashCache cache;
    std::size_t start = 0;
    if (!cache.valid) {
        cache.prefixes[0] = kRegisterFileSeed;
        cache.valid = true;
    } else {
        start = FirstChangedChunk(cache, registers.data());
    }
    CanonicalHashBuilder builder{cache.prefixes[start]};
    for (std::size_t chunk = start; chunk < kChunkCount; ++chunk) {
        builder.AppendWords(std::span(registers).subspan(chunk * kChunkWords, kChunkWords));
        cache.prefixes[chunk + 1] = builder.state;
    }
    std::memcpy(cache.registers.data() + start * kChunkWords, registers.data() + start * kChunkWords,
                (kChunkCount - start) * kChunkWords * sizeof(std::uint32_t));
    return cache.prefixes[kChunkCount];
}

}  // namespace

std::uint64_t HashRegisterFile(const WexorPicaDrawPacket& packet) {
    CanonicalHashBuilder builder{HashRegisterWords(packet.registers)};
    if (packet.lighting_luts != nullptr && packet.lighting_luts->content_hash_valid) {
        builder.Append64(packet.lighting_luts->content_hash);
    }
    return builder.Finish();
}

}  // namespace WexorNativeGame
