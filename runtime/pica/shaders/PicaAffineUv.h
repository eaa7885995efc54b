#pragma once

// The affine map from a vertex attribute's (u, v) to the texture-0 coordinate a draw samples, decoded
// from a recognised texture-coordinate layout and the draw's uniforms. The fragment shader samples with V
// flipped, and the map includes that flip, so it gives the coordinate as sampled.
//
// Status: 0 decoded; 1 no usable affine layout; 2 fewer than the 96 float uniforms; 3 the coordinate
// code's boolean is off; 4 the coordinates are procedural; 5 the selected candidate is missing or off;
// 6 the decoded map is not finite or its scale is zero. Every read is bounded by the span. Pure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"

namespace Frelk::RendererDuomar {

inline constexpr std::uint8_t kPicaAffineUvNoAttribute = 255;

struct PicaAffineUv {
    std::uint32_t status = 1;
    std::uint8_t attribute = kPicaAffineUvNoAttribute;
    std::array<float, 6> transform{};  // m00, m01, m02, m10, m11, m12; zero when not decoded
};

// `float_uniform_bytes` starts at the first float uniform (vec4 each, 16 bytes).
PicaAffineUv DecodePicaAffineUv(const PicaVertexTextureCoordinateLayout* layout, std::uint32_t boolean_bits,
                                std::span<const std::byte> float_uniform_bytes);

}  // namespace Frelk::RendererDuomar
