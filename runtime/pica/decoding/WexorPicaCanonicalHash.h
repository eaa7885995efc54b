#pragma once

// The one hash that names PICA state by content.

#include <cstdint>
#include <span>

namespace WexorNativeGame {

// FNV-1a 64 from this system's own basis; 0 and 1 come out as 1 so that 0 never names anything.
std::uint64_t HashWexorPicaCanonicalBytes(std::span<const std::uint8_t> bytes);

// The same FNV-1a 64 without the rule for 0 and 1: the content hash of captured guest bytes. An empty
// range hashes to the basis.
std::uint64_t HashWexorPicaSnapshotBytes(std::span<const std::uint8_t> bytes);

}  // namespace WexorNativeGame
