#pragma once
// A grass surface found among a frame's draws: the draw's geometry in world space with its texture-
// coordinate mapping, transforms and shading, as the renderer publishes it to the scene bridge. A grass
// source when `overlay` is null, else a mask surface that thins the grass beneath it. A value type.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "frelk/wexor/grass/overlays/GrassOverlayAlpha.h"
#include "frelk/wexor/grass/scene/GrassShadingEnvironment.h"
#include "frelk/wexor/grass/scene/GrassSourceVertex.h"

namespace Frelk::Wexor {

struct GrassSceneMesh {
    std::uint64_t drawId = 0;
    std::uint64_t geometryId = 0;
    std::uint64_t geometryContent = 0;
    std::uint64_t geometryVersion = 0;
    std::uint64_t targetInstance = 0;   // never 0 once resolved
    std::uint64_t surfaceInstance = 0;  // never 0 once resolved
    std::uint64_t namespaceId = 0;
    std::uint32_t colorPhysicalAddress = 0;
    std::uint64_t frame = 0;
    std::uint64_t textureHash = 0;
    std::uint64_t observedTextureHash = 0;
    std::uint16_t textureWidth = 0;
    std::uint16_t textureHeight = 0;
    std::uint8_t wrapS = 0;  // 0 clamp, 1 repeat, 2 mirrored repeat
    std::uint8_t wrapT = 0;
    std::array<float, 16> world{};  // object to world, row-major
    std::array<float, 16> clip{};   // object to clip, column-major
    bool valid = false;
    GrassShadingEnvironment shading;
    std::shared_ptr<const std::vector<GrassSourceVertex>> vertices;
    std::shared_ptr<const std::vector<std::uint32_t>> indices;  // a triangle list into vertices
    std::uint64_t drawPosition = 0;
    std::uint64_t sequenceId = 0;
    std::uint64_t textureContentIdentity = 0;
    std::uint64_t ruleHash = 0;
    std::uint32_t ruleId = 0;
    std::shared_ptr<GrassOverlayAlpha> overlay;
    std::shared_ptr<const std::vector<float>> primaryAlpha;
    std::uint64_t uvTransformVersion = 0;
    bool present = false;
};

}  // namespace Frelk::Wexor
