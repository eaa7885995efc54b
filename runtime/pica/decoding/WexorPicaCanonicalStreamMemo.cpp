// The memo of a canonical stream: the last stream's bytes, its chunk prefix states and its final state.

#include "runtime/pica/decoding/WexorPicaCanonicalStreamMemo.h"

#include <algorithm>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

namespace WexorNativeGame {

namespace {

constexpr std::size_t kChunkBytes = 64;

// The index of the first chunk in which the two streams differ; the shorter one's end counts as a
// difference, so equal prefixes of unequal length give the chunk the shorter one ends in.
std::size_t FirstChangedChunk(std::span<const std::uint8_t> last, std::span<const std::uint8_t> current) {
    const std::size_t common = std::min(last.size(), current.size());
    std::size_t chunk = 0;
    for (; (chunk + 1) * kChunkBytes <= common; ++chunk) {
        if (std::memcmp(last.data() + chunk * kChunkBytes, current.data() + chunk * kChunkBytes, kChunkBytes) != 0) {
            return chunk;
        }
    }
    return chunk;
}

}  // namespace

std::uint64_t CanonicalStreamMemo::State(std::uint64_t seed, std::span<const std::uint8_t> bytes) {
    std::size_t start = 0;
    if (valid_ && seed == lastSeed_) {
        if (last_.size() == bytes.size() && std::memcmp(last_.data(), bytes.data(), bytes.size()) == 0) {
            return lastState_;
        }
        start = FirstChangedChunk(last_, bytes);
    }
    const std::size_t chunks = bytes.size() / kChunkBytes;
    prefixes_.resize(chunks + 1);
    if (start == 0) {
        prefixes_[0] = seed;
    }
    CanonicalHashBuilder builder{prefixes_[start]};
    for (std::size_t chunk = start; chunk < chunks; ++chunk) {
        builder.AppendBytes(bytes.subspan(chunk * kChunkBytes, kChunkBytes));
        prefixes_[chunk + 1] = builder.state;
    }
    builder.AppendBytes(bytes.subspan(chunks * kChunkBytes));
    valid_ = true;
    lastSeed_ = seed;
    lastState_ = builder.state;
    last_.assign(bytes.begin(), bytes.end());
    return lastState_;
}

}  // namespace WexorNativeGame
