#pragma once
// A grass surface found among a frame's draws, as the renderer publishes it to the scene bridge: the
// draw's geometry with its texture, transforms and shading. A grass source when `overlay_alpha` is null,
// else an overlay whose alpha thins the grass beneath it. A value type: copies share the vertex, index,
// weight and alpha objects, which nobody changes once published.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "frelk/wexor/grass/overlays/GrassOverlayAlpha.h"
#include "frelk/wexor/grass/scene/GrassShadingEnvironment.h"
#include "frelk/wexor/grass/scene/GrassSourceVertex.h"
#include "frelk/wexor/grass/textures/GrassTextureWrap.h"

namespace Frelk::Wexor {

struct GrassSceneMesh {
    std::uint64_t submission = 0;        // the draw's id in the frame's draw stream
    std::uint64_t geometry = 0;          // id of the prepared geometry
    std::uint64_t content_hash = 0;      // of the prepared indices and positions
    std::uint64_t source_version = 0;    // draw content, attribute layout, texture-coordinate transform
    std::uint64_t surface_key = 0;       // the bridge's key of this surface instance; never 0 once published
    std::uint64_t anchor_key = 0;        // key of the static anchor; 0: the surface key serves
    std::uint64_t room = 0;              // namespace of the colour render target
    std::uint32_t color_target = 0;      // address of the colour render target
    std::uint64_t frame = 0;             // 0: never pruned
    std::uint64_t texture = 0;           // hash of the texture as decoded
    std::uint64_t observed_texture = 0;  // the hash the grass texture cache knows the same pixels under
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t texture_slot = 0;  // texture unit, a bit index
    std::uint8_t wrap_u = static_cast<std::uint8_t>(GrassTextureWrap::Repeat);
    std::uint8_t wrap_v = static_cast<std::uint8_t>(GrassTextureWrap::Repeat);
    std::array<float, 16> model_matrix{};  // object to world, row-major; see GrassSceneWorldPosition
    std::array<float, 16> clip_matrix{};   // object to clip, column-major, row 1 negated for flipped targets
    bool clip_matrix_valid = false;
    bool world_space = true;      // positions are world space already and model_matrix is not applied
    bool static_surface = false;  // static scene geometry: eligible for a static anchor and refresh in place
    GrassShadingEnvironment shading;
    std::shared_ptr<const std::vector<GrassSourceVertex>> vertices;
    std::shared_ptr<const std::vector<std::uint32_t>> indices;  // a triangle list into vertices
    std::uint64_t order = 0;                                    // position of the draw within its composition sequence
    std::uint64_t sequence = 0;                                 // id of the composition sequence
    std::uint64_t native_texture = 0;
    std::uint64_t rule_texture = 0;  // texture hash of the placement rule that matched; 0 none
    std::uint32_t rule_id = 0;
    std::shared_ptr<GrassOverlayAlpha> overlay_alpha;
    std::shared_ptr<const std::vector<float>> vertex_weights;  // per-vertex primary alpha; null: 1 each
    std::uint64_t uv_version = 0;                              // of the texture-coordinate transform
    bool observed_texture_final = false;  // observed_texture is final: publication does not resolve it again
};

// A position of the mesh in world space: through model_matrix (w = row 3 · p, skipped when |w| ≤ 1e-6)
// unless the mesh is in world space already.
std::array<float, 3> GrassSceneWorldPosition(const GrassSceneMesh& mesh, const std::array<float, 3>& position);

}  // namespace Frelk::Wexor
