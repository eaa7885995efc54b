#pragma once
// The identity of one generated PICA shader source, by which shader packs and caches find it (see
// runtime/pica/shaders/PicaShaderSourceIdentity.h for how it is computed). A record only, shared by the
// PICA path, the shader packs and the render backend interface, whose draw views carry it.
#include <cstdint>

namespace Frelk::RendererDuomar {

struct PicaShaderSourceIdentity {
    std::uint64_t source_id = 0;
    std::uint64_t secondary_hash = 0;
    std::uint64_t source_size = 0;  // bytes

    bool operator==(const PicaShaderSourceIdentity&) const = default;
};

}  // namespace Frelk::RendererDuomar
