#pragma once
// One grass source surface as extraction reads it: borrowed vertices and indices of a ground draw, its
// transform, the grass texture's wraps, an optional camera that limits extraction to what is seen, and
// the overlays that thin it. The placement builder fills it from its request and keeps the arrays alive
// for the call.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "frelk/wexor/grass/overlays/GrassOverlaySet.h"
#include "frelk/wexor/grass/scene/GrassSourceVertex.h"
#include "frelk/wexor/grass/textures/GrassTextureWrap.h"

namespace Frelk::Wexor {

// The camera of a view-limited extraction.
struct GrassSourceView {
    std::array<float, 16> view_projection{};  // column-major, as the frustum test takes it
    std::array<float, 3> eye{};               // world position
    float distance_limit = 0.0f;              // farther triangles (beyond this plus margin) get no weight
    float reference_distance = 0.0f;          // weight 1 inside it; below 1 acts as 1
    float minimum_weight = 0.0f;              // floor of the distance falloff
    float margin = 0.0f;                      // added to the limit and to every tested radius
};

struct GrassSourceSurface {
    std::uint64_t geometry = 0;  // its low 32 bits enter every blade's random stream
    std::uint64_t source_version = 0;
    std::uint64_t surface_key = 0;
    std::uint64_t surface_texture = 0;
    std::uint8_t texture_slot = 0;
    GrassTextureWrap wrap_u = GrassTextureWrap::Clamp;
    GrassTextureWrap wrap_v = GrassTextureWrap::Clamp;
    // Row-major object-to-world transform: translation in the fourth column, the fourth row projective.
    std::array<float, 16> model_matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool world_space = false;  // positions are world positions and model_matrix is ignored
    std::span<const GrassSourceVertex> vertices;
    std::span<const std::uint32_t> indices;  // three per triangle
    bool view_limited = false;
    GrassSourceView view;
    // Per triangle, the vertex indices of the source triangle it was cut from: empty, or one per triangle.
    std::span<const std::array<std::uint32_t, 3>> source_triangles;
    std::shared_ptr<const GrassOverlaySet> overlays;  // may be null
};

// The position in world space: the position itself for a world-space surface, else through the model
// matrix with the projective divide (skipped when |w| is at most 1e-6).
std::array<float, 3> TransformGrassSourcePoint(const GrassSourceSurface& surface, const std::array<float, 3>& p);

}  // namespace Frelk::Wexor
