#pragma once
// The PBR block of a draw that carries a texture-pack material (binding 17 of the native PICA layout):
// the material's parameters, the mask of the maps it binds and the draw's fragment lighting program packed
// into 352 bytes, with what the draw path needs of the material's UV seams.
//
// The material parameters are not indexed from the packs yet, so the builder answers nothing: the draw
// binds its maps without a PBR block and wants no seams. A test hook stands in for the builder.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace Wexor::Renderer {
struct VavarePbrMaterial;
}  // namespace Wexor::Renderer

namespace Frelk::RendererDuomar {

inline constexpr std::size_t kPicaPbrUniformBytes = 352;

struct PicaPbrUniformsRequest {
    const ::Wexor::Renderer::VavarePbrMaterial* material = nullptr;  // never null
    std::uint8_t mapMask = 0;                                        // bit i: material map i is bound
    std::span<const std::uint8_t> lightingProgram;                   // 256 bytes, zeros without lighting
};

struct PicaPbrUniforms {
    std::array<std::uint8_t, kPicaPbrUniformBytes> block{};
    float seamStrength = 0.0f;
    std::uint32_t seamChannelCount = 0;  // seam channels the material selects
    // The material carries an override with seams enabled: the material editor is told how they fare.
    bool seamOverride = false;
    // Every selected seam channel has its auxiliary map loaded.
    bool seamMapsLoaded = false;
};

std::optional<PicaPbrUniforms> BuildPicaPbrUniforms(const PicaPbrUniformsRequest& request);

// Replaces the builder until it is reset with an empty function (tests only; not thread-safe).
using PicaPbrUniformsBuilder = std::function<std::optional<PicaPbrUniforms>(const PicaPbrUniformsRequest&)>;
void SetPicaPbrUniformsBuilderForTesting(PicaPbrUniformsBuilder builder);

}  // namespace Frelk::RendererDuomar
