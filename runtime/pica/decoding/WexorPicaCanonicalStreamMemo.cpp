// The memo of a canonical stream: the last stream's bytes, its chunk prefix states and its final state,
// and the streams met lately by content hash.

#include "runtime/pica/decoding/WexorPicaCanonicalStreamMemo.h"

#include <algorithm>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaRecordBytesHash.h"

namespace WexorNativeGame {

namespace {

constexpr std::size_t kChunkBytes = 64;
// The bytes left to re-hash count as near the end when they are at most an eighth of the stream.
constexpr std::size_t kNearEndShare = 8;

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

const CanonicalStreamMemo::Remembered* CanonicalStreamMemo::FindRemembered(std::uint64_t key, std::uint64_t seed,
                                                                           std::span<const std::uint8_t> bytes) {
    const auto same = [&](const Remembered& remembered) {
        return remembered.seed == seed && remembered.bytes.size() == bytes.size() &&
               (bytes.empty() || std::memcmp(remembered.bytes.data(), bytes.data(), bytes.size()) == 0);
    };
    if (const auto found = current_.find(key); found != current_.end()) {
        return same(found->second) ? &found->second : nullptr;
    }
    const auto older = previous_.find(key);
    if (older == previous_.end() || !same(older->second)) {
        return nullptr;
    }
    Remembered moved = std::move(older->second);
    previous_.erase(older);
    Remember(key, std::move(moved));
    return &current_.at(key);
}

void CanonicalStreamMemo::Remember(std::uint64_t key, Remembered remembered) {
    if (currentBytes_ + remembered.bytes.size() > kGenerationBytes || current_.size() >= kGenerationStreams) {
        previous_ = std::move(current_);
        current_.clear();
        currentBytes_ = 0;
    }
    currentBytes_ += remembered.bytes.size();
    // A stream under the same content hash but with other bytes gives its place to the newer one.
    auto [slot, inserted] = current_.try_emplace(key);
    if (!inserted) {
        currentBytes_ -= slot->second.bytes.size();
    }
    slot->second = std::move(remembered);
}

std::uint64_t CanonicalStreamMemo::State(std::uint64_t seed, std::span<const std::uint8_t> bytes) {
    std::size_t start = 0;
    if (valid_ && seed == lastSeed_) {
        if (last_.size() == bytes.size() && std::memcmp(last_.data(), bytes.data(), bytes.size()) == 0) {
            return lastState_;
        }
        start = FirstChangedChunk(last_, bytes);
    }
    // A stream that differs from the last only near its end costs less to re-hash from there than to look
    // up by content (which hashes and compares it whole), and is not kept: it is found again the same way.
    const bool nearEnd = start > 0 && (bytes.size() - start * kChunkBytes) * kNearEndShare <= bytes.size();
    std::uint64_t key = 0;
    if (!nearEnd) {
        key = MixWexorPicaRecordHash(HashWexorPicaRecordBytes(bytes.data(), bytes.size()), seed);
        if (const Remembered* remembered = FindRemembered(key, seed, bytes)) {
            return remembered->state;
        }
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
    if (!nearEnd) {
        Remember(key, Remembered{seed, lastState_, last_});
    }
    return lastState_;
}

}  // namespace WexorNativeGame
