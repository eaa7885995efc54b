#pragma once

// The identity of one generated PICA shader source, by which shader packs and caches find it: the
// canonical hash of its bytes, a second FNV-1a 64 over the same bytes started from (length XOR
// 0x100000001b3), and the length. Neither hash is ever 0 (a result of 0 or 1 becomes 1). Because caches
// are keyed by it, generated text must be byte-identical for equal inputs. The same triple names raw
// program words, taken as their little-endian bytes.

#include <cstdint>
#include <span>
#include <string_view>

namespace Frelk::RendererDuomar {

struct PicaShaderSourceIdentity {
    std::uint64_t source_id = 0;
    std::uint64_t secondary_hash = 0;
    std::uint64_t source_size = 0;  // bytes

    bool operator==(const PicaShaderSourceIdentity&) const = default;
};

PicaShaderSourceIdentity ComputePicaShaderSourceIdentity(std::span<const std::uint8_t> bytes);
PicaShaderSourceIdentity ComputePicaShaderSourceIdentity(std::string_view text);

}  // namespace Frelk::RendererDuomar
