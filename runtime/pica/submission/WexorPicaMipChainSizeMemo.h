#pragma once

// The mip chain's byte size of the texture last asked about, kept while the registers it depends on stay
// the same. Each draw asks it of every enabled texture unit, and a frame's draws mostly sample textures of
// one size and format, which differ only by address: one compare instead of the level walk.

#include <cstdint>
#include <optional>

#include "runtime/pica/decoding/WexorPicaTextureState.h"

namespace WexorNativeGame {

// A field added to the texture state may be one the size reads: then it belongs in the memo's key.
static_assert(sizeof(WexorPicaTextureState) == 24, "check whether the mip chain size reads the new field");

class WexorPicaMipChainSizeMemo {
public:
    // WexorPicaTextureMipChainByteSize(texture).
    std::optional<std::uint64_t> Size(const WexorPicaTextureState& texture) {
        const std::uint64_t key = KeyOf(texture);
        if (key != key_) {
            size_ = WexorPicaTextureMipChainByteSize(texture);
            key_ = key;
        }
        return size_;
    }

private:
    // Every field the size is computed from, each at its own bits, and a bit no empty memo has.
    static std::uint64_t KeyOf(const WexorPicaTextureState& texture) {
        return std::uint64_t{texture.width} | std::uint64_t{texture.height} << 16 |
               std::uint64_t{static_cast<std::uint8_t>(texture.format)} << 32 |
               std::uint64_t{static_cast<std::uint8_t>(texture.type)} << 40 |
               std::uint64_t{texture.max_mip_level} << 48 | std::uint64_t{1} << 56;
    }

    std::uint64_t key_ = 0;
    std::optional<std::uint64_t> size_;
};

}  // namespace WexorNativeGame
