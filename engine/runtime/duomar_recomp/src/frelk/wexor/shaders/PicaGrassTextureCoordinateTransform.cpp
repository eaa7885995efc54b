// Decoding, applying and versioning the grass texture-coordinate transform.

#include "frelk/wexor/shaders/PicaGrassTextureCoordinateTransform.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/pica/shaders/PicaAffineUv.h"

namespace Frelk::Wexor {

namespace {

using Eligibility = PicaGrassTextureCoordinateEligibility;
using RendererDuomar::PicaTextureSamplingKind;

// The size equals the 80-byte head plus 96 four-float vectors, 80 + 96 * 16 = 1616, so index 95,
// the highest one read in this file, ends exactly at the limit. Change this together with the
// offset below if the block layout moves.
constexpr std::size_t kUniformBytes = 1616;
constexpr std::size_t kFloatUniformsOffset = 80;
constexpr float kTolerance = 1e-5f;

// The layout counts only when it validates against this very text. The support check and the
// choice of decoder both ask this function, so they always agree on which path is taken.
bool VertexLayoutUsable(std::string_view text, const RendererDuomar::PicaVertexShaderHookLayout* layout) {
    return layout != nullptr && layout->ValidFor(text);
}

// A usable layout settles the answer by itself: if it lacks texture coordinates there is no second
// try through the text. Without one, all three literal statements must occur exactly as spelled,
// because DecodeFromText reads rows f[10] and f[11] on that assumption.
bool VertexSideSupported(std::string_view text, const RendererDuomar::PicaVertexShaderHookLayout* layout) {
    if (VertexLayoutUsable(text, layout)) {
        const RendererDuomar::PicaVertexTextureCoordinateLayout& coordinates = layout->texture_coordinates[0];
        return (layout->flags & RendererDuomar::kPicaVertexHookTextureCoordinates) != 0 && coordinates.Available() &&
               coordinates.present == 1;
    }
    return text.find("pica_output2.xy = (reg_tmp3.xyyy).xy") != std::string_view::npos &&
           text.find("reg_tmp3.x = dot(uniforms.f[10].xyzw, reg_tmp10.xyzw)") != std::string_view::npos &&
           text.find("reg_tmp3.y = dot(uniforms.f[11].xyzw, reg_tmp10.xyzw)") != std::string_view::npos;
}

// Both paths accept only a plain sample of unit 0 with y flipped. The text path also rejects a
// projective sample, since a division by w cannot be expressed in the 2x3 matrix.
bool FragmentSideSupported(std::string_view text, const RendererDuomar::PicaShaderHookLayout* layout) {
    if (layout != nullptr && layout->ValidFor(text)) {
        return (layout->sampled_units & 1) != 0 && layout->samplers[0].coordinate_set == 0 &&
               layout->samplers[0].kind == PicaTextureSamplingKind::FlippedPlanar;
    }
    return text.find("texture(pica_texture0") != std::string_view::npos &&
           text.find("pica_texcoord0.x") != std::string_view::npos &&
           text.find("1.0 - pica_texcoord0.y") != std::string_view::npos &&
           text.find("textureProj(pica_texture0") == std::string_view::npos;
}

// There is no bounds check here, so the caller must have verified the size first. F(bytes, 11, 3)
// reads offset 80 + 176 + 12 = 268; memcpy is used because the bytes carry no alignment guarantee
// for a float.
float F(std::span<const std::byte> bytes, std::size_t uniform, std::size_t component) {
    float value = 0.0f;
    std::memcpy(&value, bytes.data() + kFloatUniformsOffset + uniform * 16 + component * 4, sizeof(value));
    return value;
}

// The tolerance is absolute, and a NaN or infinity equals nothing, not even itself.
bool Equal(float a, float b) {
    return std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) <= kTolerance;
}

// Status 0 means success and is handled by the caller before it gets here; a status without a case
// is reported as an invalid transform.
Eligibility FromAffineStatus(std::uint32_t status) {
    switch (status) {
        case 1:
            return Eligibility::UnsupportedVertexProgram;
        case 2:
            return Eligibility::MissingUniforms;
        case 3:
            return Eligibility::TextureCoordinatesDisabled;
        case 4:
            return Eligibility::ProceduralCoordinates;
        case 5:
            return Eligibility::UnsupportedCoordinateSource;
        default:
            return Eligibility::InvalidTransform;
    }
}

// The span handed on starts at the float vectors, so vector 0 sits at its front. A successful
// decode is still refused if the coordinates come from another attribute than the one the caller
// asked about.
void DecodeFromLayout(const RendererDuomar::PicaVertexShaderHookLayout& layout, std::uint32_t bits,
                      std::span<const std::byte> bytes, std::uint32_t attribute,
                      PicaGrassTextureCoordinateDecode& decode) {
    const RendererDuomar::PicaAffineUv affine =
        RendererDuomar::DecodePicaAffineUv(&layout.texture_coordinates[0], bits, bytes.subspan(kFloatUniformsOffset));
    if (affine.status != 0) {
        decode.eligibility = FromAffineStatus(affine.status);
        return;
    }
    if (affine.attribute != attribute) {
        decode.eligibility = Eligibility::UnsupportedCoordinateSource;
        return;
    }
    const std::array<float, 6>& m = affine.transform;
    decode.transform = {m[0], m[1], m[2], m[3], m[4], m[5]};
    decode.eligibility = Eligibility::Applied;
}

// The tests run in a fixed order and the first failure names the reason, so moving one changes
// what is reported. The transform is written only once everything has passed.
void DecodeFromText(std::string_view text, std::uint32_t bits, std::span<const std::byte> bytes,
                    std::uint32_t attribute, PicaGrassTextureCoordinateDecode& decode) {
    if ((bits & (1u << 1)) == 0) {
        decode.eligibility = Eligibility::TextureCoordinatesDisabled;
        return;
    }
    if (Equal(F(bytes, 92, 0), F(bytes, 95, 0)) || Equal(F(bytes, 92, 0), F(bytes, 95, 1))) {
        decode.eligibility = Eligibility::ProceduralCoordinates;
        return;
    }
    if (!(attribute <= 15 && Equal(F(bytes, 89, 0), 0.0f) && (bits & (1u << 6)) != 0)) {
        decode.eligibility = Eligibility::UnsupportedCoordinateSource;
        return;
    }
    if (text.find("uniforms.f[91].xxxx * pica_input" + std::to_string(attribute)) == std::string_view::npos) {
        decode.eligibility = Eligibility::UnsupportedVertexProgram;
        return;
    }
    const float s = F(bytes, 91, 0);
    const float a = F(bytes, 93, 1);
    // The vertex statements take a dot product of each row with (u * s, v * s, a, a), which is why
    // z and w share one factor. The second row is negated and subtracted from 1 to include the
    // fragment's flip: with f[11] = (0, 1, 0, 0) and s = a = 1, v = 0.25 becomes 0.75.
    const PicaGrassTextureCoordinateTransform m = {
        F(bytes, 10, 0) * s,  F(bytes, 10, 1) * s,  (F(bytes, 10, 2) + F(bytes, 10, 3)) * a,
        -F(bytes, 11, 0) * s, -F(bytes, 11, 1) * s, 1.0f - (F(bytes, 11, 2) + F(bytes, 11, 3)) * a};
    const bool finite = std::isfinite(a) && std::isfinite(m.m00) && std::isfinite(m.m01) && std::isfinite(m.m02) &&
                        std::isfinite(m.m10) && std::isfinite(m.m11) && std::isfinite(m.m12);
    // A zero s would still give a finite matrix, but one that sends every coordinate to a single
    // point, so it needs its own test.
    if (s == 0.0f || !std::isfinite(s) || !finite) {
        decode.eligibility = Eligibility::InvalidTransform;
        return;
    }
    decode.transform = m;
    decode.eligibility = Eligibility::Applied;
}

}  // namespace

PicaGrassTextureCoordinateDecode DecodePicaGrassTextureCoordinateTransform(
    std::string_view vertex_text, std::string_view fragment_text, std::span<const std::byte> uniform_bytes,
    std::uint32_t attribute, const RendererDuomar::PicaVertexShaderHookLayout* vertex_layout,
    const RendererDuomar::PicaShaderHookLayout* fragment_layout) {
    PicaGrassTextureCoordinateDecode decode;
    // On this exit decode is returned untouched, so the reported reason is whatever eligibility
    // the type starts with.
    if (!VertexSideSupported(vertex_text, vertex_layout)) {
        return decode;
    }
    if (!FragmentSideSupported(fragment_text, fragment_layout)) {
        decode.eligibility = Eligibility::UnsupportedFragmentSampling;
        return decode;
    }
    // This must come before the copy of the bits and before either decoder, which read the block
    // without further size checks.
    if (uniform_bytes.size() < kUniformBytes) {
        decode.eligibility = Eligibility::MissingUniforms;
        return decode;
    }
    std::uint32_t bits = 0;
    std::memcpy(&bits, uniform_bytes.data(), sizeof(bits));
    if (VertexLayoutUsable(vertex_text, vertex_layout)) {
        DecodeFromLayout(*vertex_layout, bits, uniform_bytes, attribute, decode);
    } else {
        DecodeFromText(vertex_text, bits, uniform_bytes, attribute, decode);
    }
    return decode;
}

// The two products are summed before the offset is added. Float addition is not associative, so
// regrouping can change the last bits. With rows (2, 0, 0.5) and (0, -1, 1), the point (0.25,
// 0.25) maps to (1.0, 0.75).
std::array<float, 2> ApplyPicaGrassTextureCoordinateTransform(const PicaGrassTextureCoordinateTransform& t,
                                                              const std::array<float, 2>& uv) {
    const float u = uv[0];
    const float v = uv[1];
    const float uu = t.m00 * u;
    const float uv_ = t.m01 * v;
    const float vu = u * t.m10;
    const float vv = v * t.m11;
    return {t.m02 + (uu + uv_), t.m12 + (vu + vv)};
}

// This is 64-bit FNV-1a over the 24 bytes of the six values. Bytes are taken by shifting, lowest
// first, so the result does not depend on the machine's byte order, but it does depend on the
// order of the fields.
std::uint64_t PicaGrassTextureCoordinateTransformVersion(const PicaGrassTextureCoordinateTransform& t) {
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const float value : {t.m00, t.m01, t.m02, t.m10, t.m11, t.m12}) {
        // Negative zero compares equal to zero and is replaced by it, so equal transforms hash
        // alike. DecodeFromText produces such a value easily, as it negates the second row.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(value == 0.0f ? 0.0f : value);
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (bits >> shift) & 0xffu;
            hash *= 0x100000001b3;
        }
    }
    return hash;
}

const char* PicaGrassTextureCoordinateEligibilityName(PicaGrassTextureCoordinateEligibility value) {
    switch (value) {
        case Eligibility::Applied:
            return "applied";
        case Eligibility::UnsupportedVertexProgram:
            return "unsupported vertex program";
        case Eligibility::UnsupportedFragmentSampling:
            return "unsupported fragment sampling";
        case Eligibility::MissingUniforms:
            return "missing uniforms";
        case Eligibility::TextureCoordinatesDisabled:
            return "texture coordinates disabled";
        case Eligibility::ProceduralCoordinates:
            return "procedural coordinates";
        case Eligibility::UnsupportedCoordinateSource:
            return "unsupported coordinate source";
        case Eligibility::InvalidTransform:
            return "invalid transform";
    }
    return "unknown";
}

}  // namespace Frelk::Wexor
