#pragma once
// Which texel of texture 0 a PICA draw samples at each vertex, on the CPU: the usual form of the vertex
// program's texture-coordinate code decoded into an affine 2 x 3 map from a vertex attribute's (u, v) to
// the coordinate the fragment shader samples (V flipped included), with the reason when it cannot be.
// Recognition reads the vertex program's texture-coordinate layout when the vertex hook layout is usable
// for the text, and otherwise a fixed text idiom of the generated vertex shader; the fragment side reads
// the hook layout when usable, and otherwise the text. Uniform bytes use the common vertex-uniform layout
// (boolean bits at byte 0, f[0..95] from byte 80, 1616 bytes in all); every read is bounded by the span.
// Pure functions.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "frelk/interfaces/PicaVertexShaderHookLayout.h"

namespace Frelk::Wexor {

struct PicaGrassTextureCoordinateTransform {
    float m00 = 1.0f;
    float m01 = 0.0f;
    float m02 = 0.0f;
    float m10 = 0.0f;
    float m11 = 1.0f;
    float m12 = 0.0f;
};

enum class PicaGrassTextureCoordinateEligibility : std::uint8_t {
    Applied = 0,
    UnsupportedVertexProgram = 1,
    UnsupportedFragmentSampling = 2,
    MissingUniforms = 3,
    TextureCoordinatesDisabled = 4,
    ProceduralCoordinates = 5,
    UnsupportedCoordinateSource = 6,
    InvalidTransform = 7,
};

struct PicaGrassTextureCoordinateDecode {
    PicaGrassTextureCoordinateTransform transform;
    PicaGrassTextureCoordinateEligibility eligibility = PicaGrassTextureCoordinateEligibility::UnsupportedVertexProgram;
};

// `attribute` (0..15) is the vertex attribute that carries texture coordinate 0; either layout may be null.
PicaGrassTextureCoordinateDecode DecodePicaGrassTextureCoordinateTransform(
    std::string_view vertex_text, std::string_view fragment_text, std::span<const std::byte> uniform_bytes,
    std::uint32_t attribute, const RendererDuomar::PicaVertexShaderHookLayout* vertex_layout,
    const RendererDuomar::PicaShaderHookLayout* fragment_layout);

// (m02 + (m00 u + m01 v), m12 + (u m10 + v m11)) in single precision, products first.
std::array<float, 2> ApplyPicaGrassTextureCoordinateTransform(const PicaGrassTextureCoordinateTransform& transform,
                                                              const std::array<float, 2>& uv);

// FNV-1a-64 (standard basis) over the six floats' little-endian bytes, zero of either sign as +0.0.
std::uint64_t PicaGrassTextureCoordinateTransformVersion(const PicaGrassTextureCoordinateTransform& transform);

// "applied" .. "invalid transform"; "unknown" for any other value.
const char* PicaGrassTextureCoordinateEligibilityName(PicaGrassTextureCoordinateEligibility value);

}  // namespace Frelk::Wexor
