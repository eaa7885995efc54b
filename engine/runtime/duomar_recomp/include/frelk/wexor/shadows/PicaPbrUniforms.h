#pragma once
// The PBR block of a draw that carries a texture-pack material (binding 17 of the native PICA layout):
// the material's parameters, the mask of the maps it binds and the draw's fragment lighting program packed
// into 352 bytes (std140, `PicaPbrMaterial` in the shaders), with what the draw path needs of the
// material's UV seams.
//
// Members the shaders read as floats or words that the other lane type cannot hold are stored as raw bit
// patterns: the shader takes them back with uintBitsToFloat and floatBitsToUint.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "frelk/wexor/texture_packs/VavareTexturePackRecords.h"
#include "runtime/pica/lighting/PicaLightingProgram.h"

namespace Wexor::Renderer {
struct VavarePbrMaterial;
}  // namespace Wexor::Renderer

namespace Frelk::RendererDuomar {

inline constexpr std::size_t kPicaPbrUniformBytes = 352;

// Bits of `maps` and of control.x: which of the material's maps has a GPU image.
inline constexpr std::uint8_t kPicaPbrNormalMap = 1;
inline constexpr std::uint8_t kPicaPbrOrmMap = 2;
inline constexpr std::uint8_t kPicaPbrEmissiveMap = 4;
inline constexpr std::uint8_t kPicaPbrHeightMap = 8;

// Byte offset of seam_settings.w, which the draw path overwrites with the seam triangle count's bits.
inline constexpr std::size_t kPicaPbrSeamTriangleCountOffset = 92;

struct PicaPbrMaterialUniforms {
    std::array<float, 4> base_color_dielectric_f0{};    // rgb base colour; w dielectric F0
    std::array<float, 4> emissive_normal_scale{};       // rgb emissive; w signed normal strength
    std::array<float, 4> orm_minimum_roughness{};       // occlusion, roughness, metallic, minimum roughness
    std::array<std::uint32_t, 4> control{};             // maps, glossiness bits, preview view, height bits
    std::array<float, 4> specular_reflection_weight{};  // specular, specular x reflection, 0, 0
    std::array<float, 4> seam_settings{};               // strength, width, channel bits, triangle count bits
    std::array<std::uint32_t, 4> native_control{};
    std::array<std::array<std::uint32_t, 4>, 8> native_lights{};
    std::array<std::array<float, 4>, 7> native_luts{};
};
static_assert(sizeof(PicaPbrMaterialUniforms) == kPicaPbrUniformBytes);
static_assert(offsetof(PicaPbrMaterialUniforms, base_color_dielectric_f0) == 0);
static_assert(offsetof(PicaPbrMaterialUniforms, emissive_normal_scale) == 16);
static_assert(offsetof(PicaPbrMaterialUniforms, orm_minimum_roughness) == 32);
static_assert(offsetof(PicaPbrMaterialUniforms, control) == 48);
static_assert(offsetof(PicaPbrMaterialUniforms, specular_reflection_weight) == 64);
static_assert(offsetof(PicaPbrMaterialUniforms, seam_settings) == 80);
static_assert(offsetof(PicaPbrMaterialUniforms, native_control) == 96);
static_assert(offsetof(PicaPbrMaterialUniforms, native_lights) == 112);
static_assert(offsetof(PicaPbrMaterialUniforms, native_luts) == 240);
static_assert(offsetof(PicaPbrMaterialUniforms, seam_settings) + 12 == kPicaPbrSeamTriangleCountOffset);

// The seam channels (1 normal, 2 occlusion, 4 roughness, 8 metallic, 16 emission, 32 height) whose maps
// `maps` binds.
std::uint32_t PicaPbrSeamChannelMapMask(std::uint8_t maps);

// Pure; seam_settings.w is always 0 (the draw path fills it when it binds seam data).
PicaPbrMaterialUniforms BuildPicaPbrUniforms(const PicaPbrMaterialParameters& parameters, std::uint8_t maps,
                                             const PicaLightingProgram& program);

// The draw path's form: the material's own parameters, its map mask and the lighting program as the
// fragment uniforms hold it.
struct PicaPbrUniformsRequest {
    const ::Wexor::Renderer::VavarePbrMaterial* material = nullptr;
    std::uint8_t mapMask = 0;                       // bit i: material map i is bound
    std::span<const std::uint8_t> lightingProgram;  // 256 bytes; any other size reads as no lighting
};

struct PicaPbrUniforms {
    std::array<std::uint8_t, kPicaPbrUniformBytes> block{};
    float seamStrength = 0.0f;           // seam_settings.x
    std::uint32_t seamChannelCount = 0;  // seam channels the material selects
    // The material asks for seam softening: the material editor is told how the seams fare.
    bool seamOverride = false;
    // A selected seam channel has its map bound (seam_settings.z is not 0).
    bool seamMapsLoaded = false;
};

// Absent without a material.
std::optional<PicaPbrUniforms> BuildPicaPbrUniforms(const PicaPbrUniformsRequest& request);

// Replaces the builder until it is reset with an empty function (tests only; not thread-safe).
using PicaPbrUniformsBuilder = std::function<std::optional<PicaPbrUniforms>(const PicaPbrUniformsRequest&)>;
void SetPicaPbrUniformsBuilderForTesting(PicaPbrUniformsBuilder builder);

}  // namespace Frelk::RendererDuomar
