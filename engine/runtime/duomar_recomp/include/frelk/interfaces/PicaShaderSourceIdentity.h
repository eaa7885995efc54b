#pragma once

// The identity of one generated PICA shader source, by which shader packs and caches find it: the
// canonical hash of its bytes, a second FNV-1a 64 over the same bytes started from (length XOR
// 0x100000001b3), and the length. Neither hash is ever 0. The record crosses the render backend
// interface inside draw views; runtime/pica/shaders/PicaShaderSourceIdentity.h computes it.

#include <cstdint>

namespace Frelk::RendererDuomar {

struct PicaShaderSourceIdentity {
    std::uint64_t source_id = 0;
    std::uint64_t secondary_hash = 0;
    std::uint64_t source_size = 0;  // bytes

    bool operator==(const PicaShaderSourceIdentity&) const = default;
};

}  // namespace Frelk::RendererDuomar
