#pragma once
// What a draw's fragment shader needs to sample the point-shadow atlas: one shadow map per point light of
// the history it receives from, the atlas with its tile geometry, and the filter constants. Image handles
// are kept as 64-bit values so the record stays free of the graphics API's headers.
#include <array>
#include <cstdint>

namespace Frelk::RendererDuomar {

inline constexpr std::uint32_t kPicaPointShadowLightLimit = 8;

struct PicaPointShadowAssignment {
    std::array<std::uint64_t, kPicaPointShadowLightLimit> lightImages{};  // 0: the slot has no map
    std::uint32_t lightCount = 0;
    float innerTileSize = 0.0f;  // the tile size less its 2-texel border on each side
    float border = 2.0f;
    float inverseAtlasWidth = 0.0f;
    float inverseAtlasHeight = 0.0f;
    std::array<float, 2> constants{0.015625f, 1.0f};
    std::uint64_t atlas = 0;
};

}  // namespace Frelk::RendererDuomar
