#pragma once
// The sampler an alpha-tested caster cuts its texels with: the description made from a scene texture
// binding (its filters, mip range, wrap codes and packed-shadow integer flag) and the key the pass caches
// the made sampler by. Pure.
#include <cstdint>

#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "platform/nri/NRIDescs.h"

namespace Frelk::Wexor {

// The scene's wrap codes: 0 clamp to edge, 1 repeat, 2 mirrored repeat, 3 clamp to border, 4 and 5
// clamp to edge, 6 and 7 repeat, anything else clamp to edge.
nri::AddressMode DirectionalShadowWrapAddressMode(std::uint8_t code);

// Minification, magnification and mip filters of the binding (the mip filter nearest below two mips),
// its mip range clamped to the last mip, the integer flag of a packed shadow texture, u and v from the
// wrap codes, w clamp to edge.
nri::SamplerDesc DirectionalShadowSceneSamplerDesc(const RendererDuomar::PicaSceneTextureBinding& binding);

// FNV-1a 64 (basis 0x14650fb0739d0383) over the filters, address modes and integer flag, each widened to
// eight little-endian bytes, then the four bytes of each mip bound.
std::uint64_t DirectionalShadowSceneSamplerKey(const nri::SamplerDesc& desc);

}  // namespace Frelk::Wexor
