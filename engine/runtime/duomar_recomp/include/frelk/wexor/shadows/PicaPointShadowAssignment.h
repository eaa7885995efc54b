#pragma once
// What a draw's surface lighting receives of the point-shadow atlas: the id of the light owning each of the
// eight slots (0: the slot is empty or unusable) and the two vectors the receiver shader reads, and, for
// the draw that samples the atlas itself, one shadow map per slot with the atlas and its tile geometry.
// Image handles are kept as 64-bit values so the record stays free of the graphics API's headers.
#include <array>
#include <cstdint>

namespace Frelk::RendererDuomar {

inline constexpr std::uint32_t kPicaPointShadowLightLimit = 8;

struct PicaPointShadowAssignment {
    std::array<std::uint64_t, kPicaPointShadowLightLimit> ids{};
    std::array<float, 4> point_shadow{};        // range factor, strength, face texels, border texels (2)
    std::array<float, 4> point_shadow_atlas{};  // 1 / width, 1 / height, near fraction (1/64), enabled

    std::array<std::uint64_t, kPicaPointShadowLightLimit> lightImages{};  // 0: the slot has no map
    std::uint32_t lightCount = 0;
    float innerTileSize = 0.0f;  // the tile size less its 2-texel border on each side
    float border = 2.0f;
    float inverseAtlasWidth = 0.0f;
    float inverseAtlasHeight = 0.0f;
    std::array<float, 2> constants{0.015625f, 1.0f};
    std::uint64_t atlas = 0;
    std::uint32_t atlasWidth = 0;  // texels, for binding the atlas
    std::uint32_t atlasHeight = 0;
    std::uint64_t atlasView = 0;  // its sampled view and sampler, for the draws bound without NRI
    std::uint64_t atlasSampler = 0;
};

}  // namespace Frelk::RendererDuomar
