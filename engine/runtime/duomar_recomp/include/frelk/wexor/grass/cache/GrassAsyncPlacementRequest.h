#pragma once
// The self-contained description of one surface's placement build, what identifies its result (the
// in-memory key, the source and transform versions, the placement file's key) and the estimate of its
// candidate count that the frame's budget split weighs.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "frelk/wexor/grass/cache/grass_persistent_placement_cache.h"
#include "frelk/wexor/grass/overlays/GrassOverlaySet.h"
#include "frelk/wexor/grass/placement/GrassSourceSurface.h"
#include "frelk/wexor/grass/scene/GrassSourceVertex.h"
#include "frelk/wexor/grass/textures/GrassTextureColorSource.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/settings/records/GrassTextureRules.h"
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"

namespace Frelk::Wexor {

struct GrassPlacementKey {
    std::uint64_t geometry = 0;
    std::uint64_t placement_version = 0;
    std::uint64_t texture = 0;
    std::uint32_t rule_id = 0;
    friend bool operator==(const GrassPlacementKey&, const GrassPlacementKey&) = default;
};

struct GrassPlacementKeyHash {
    std::size_t operator()(const GrassPlacementKey& key) const;
};

// Combines v into h the way the placement keys do (the 32-bit golden-ratio constant).
inline std::uint64_t GrassPlacementHashCombine(std::uint64_t h, std::uint64_t v) {
    return h ^ (v + (h << 6) + (h >> 2) + 0x9E3779B9ull);
}

static_assert(sizeof(GrassSourceView) == 23 * sizeof(float));

struct GrassAsyncPlacementRequest {
    std::uint64_t geometry = 0;
    std::uint64_t placement_version = 0;
    std::uint64_t texture = 0;
    std::uint32_t rule_id = 0;
    std::uint64_t source_version = 0;
    std::uint64_t world = 0;  // identity of this surface-and-rule placement across frames and versions
    std::uint64_t frame = 0;
    std::uint64_t surface_key = 0;
    std::uint64_t surface_texture = 0;
    std::uint8_t texture_slot = 0;
    std::uint8_t wrap_u = 0;  // GrassTextureWrap
    std::uint8_t wrap_v = 0;
    std::array<float, 16> model_matrix{};  // row-major
    std::uint8_t world_space = 1;
    std::shared_ptr<const std::vector<GrassSourceVertex>> vertices;
    std::shared_ptr<const std::vector<std::uint32_t>> indices;
    std::shared_ptr<const GrassScalarMask> mask;  // taken from mask_texture by the worker when set
    GrassTextureColorSource color;
    std::uint64_t mask_texture = 0;
    std::uint64_t color_texture = 0;
    GrassPlacementRule rule;
    GrassGenerationSettings generation;
    std::uint32_t budget = 0;
    float cluster_size = 1.0f;
    float normal_offset = 0.0f;
    float height_scale = 1.0f;
    float midrange_cell_extent = 0.0f;
    std::uint8_t midrange_adaptive = 0;
    std::uint32_t midrange_adaptive_capacity = 128;
    std::uint8_t view_limited = 0;
    GrassSourceView view;
    std::uint8_t shadow = 0;
    std::shared_ptr<const GrassOverlaySet> overlays;

    GrassPlacementKey Key() const { return {geometry, placement_version, texture, rule_id}; }
};

// Non-zero versions of what a placement is built from (not the frame, budget, view or shadow), and of
// that with the shadow flag, the budget and the view.
std::uint64_t GrassPlacementSourceVersion(const GrassAsyncPlacementRequest& request);
std::uint64_t TransformVersion(const GrassAsyncPlacementRequest& request, bool shadow);

// The placement file's key: equal across runs for equal build inputs, different when any input differs.
GrassPlacementDiskKey GrassPlacementPersistentKey(const GrassAsyncPlacementRequest& request);

// Candidate blades of the surface: the area of its triangles no steeper than the rule allows, times the
// density; 0 without vertices or indices.
double MeasureGrassSurfaceCandidates(const GrassAsyncPlacementRequest& request);

}  // namespace Frelk::Wexor
