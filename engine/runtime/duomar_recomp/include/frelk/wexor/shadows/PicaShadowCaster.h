#pragma once
// The directional shadow caster of one draw: the world-space box of its vertices, posed as the draw's own
// vertex program places them (skinning included), and a content identity that stays the same while the
// draw's geometry and placement do, so the shadow page cache redraws a page only when a caster touching it
// changes. Two caller-owned records let a static draw skip its vertex loop: the cache of one geometry (the
// box of its last keyed rigid build, found again by the quantised placement) and the anchor of one draw
// (which keeps the identity steady while the draw moves within a small tolerance).
//
// Every failure (an incomplete transform record, no elements, uniforms out of range or not finite, an
// index or vertex outside the view's bytes) answers the all-zero caster, which callers treat as no caster,
// and leaves cache and anchor untouched. Build kinds: 1 rigid and keyed, 2 rigid without a key, 3 skinned,
// 4 a position with w other than 1. Only kind 1 carries an identity; any other build drops the anchor, so
// a skinned draw redraws its pages every frame.
#include <array>
#include <cstdint>
#include <span>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shadows/PicaShadowCasterAnchor.h"
#include "frelk/wexor/shadows/PicaShadowGeometryView.h"
#include "frelk/wexor/shadows/VirtualShadowCaster.h"

namespace Frelk::RendererDuomar {

// What the builder keeps between frames for one geometry: the world box of its last keyed rigid build,
// under that build's geometry key (the key hashed with the quantised placement; 0 none). Beside it, the
// placement of the last keyed rigid draw and the exact inputs it came from (the caller's key, the camera's
// inverse, the view and model rows and the registers they were read from): a draw of the geometry whose
// inputs are bit for bit the same finds its placement and geometry key without multiplying or hashing
// again, on the cache path and on its anchor's (those are all of a warm build's cost). One whose inputs
// changed (the camera moved) but whose placement quantises alike skips the hash alone.
struct PicaShadowCasterPlacementMemo {
    std::uint64_t key = 0;  // 0: nothing remembered
    std::uint32_t viewRegister = 0;
    std::uint32_t modelRegister = 0;
    std::array<float, 16> inverseView{};
    std::array<std::uint8_t, 96> rows{};  // the view rows' 48 bytes, then the model rows'
    std::array<float, 16> world{};
    std::array<std::int64_t, 16> quantised{};  // the placement's elements as the geometry key hashed them
    std::uint64_t geometryKey = 0;
};

struct PicaShadowCasterCache {
    std::uint64_t key = 0;
    ShadowBounds bounds;
    PicaShadowCasterPlacementMemo placement;
};

// The caster of the draw's geometry in world space: `inverseView` is the inverse of the camera's view
// matrix, `key` identifies the native geometry (0 when the caller has none), `anchor` may be null.
VirtualShadowCaster BuildPicaShadowCaster(const PicaShadowGeometryView& geometry,
                                          const PicaVertexShaderHookLayout& hookLayout, std::uint32_t booleanWord,
                                          std::span<const std::uint8_t> floatUniforms,
                                          const std::array<float, 16>& inverseView, std::uint64_t key,
                                          PicaShadowCasterCache& cache, PicaShadowCasterAnchor* anchor);

}  // namespace Frelk::RendererDuomar
