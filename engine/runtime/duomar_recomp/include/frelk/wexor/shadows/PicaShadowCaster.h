#pragma once
// The directional shadow caster of one draw: the cache the builder keeps per geometry, and the builder,
// which reads the draw's packed geometry (PicaShadowGeometryView). Transforming the geometry through the hooked
// vertex program belongs to the shadow layer, which is not part of the renderer yet: until it lands the
// builder answers an empty caster (no caster), and a test may script its answer through the hook below.
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shadows/PicaShadowCasterAnchor.h"
#include "frelk/wexor/shadows/PicaShadowGeometryView.h"
#include "frelk/wexor/shadows/VirtualShadowCaster.h"

namespace Frelk::RendererDuomar {

// What the builder keeps between frames for one geometry (its transformed bounds, keyed by cache key).
struct PicaShadowCasterCache {
    std::uint64_t key = 0;
    VirtualShadowCaster caster;
};

struct PicaShadowCasterRequest {
    const PicaShadowGeometryView* geometry = nullptr;
    const PicaVertexShaderHookLayout* hookLayout = nullptr;
    std::uint32_t booleanWord = 0;
    std::span<const std::uint8_t> floatUniforms;
    const std::array<float, 16>* inverseView = nullptr;
    std::uint64_t key = 0;
    PicaShadowCasterAnchor* anchor = nullptr;
};

// The caster of the draw's geometry, in world space through the inverse view; an empty caster when the
// geometry cannot be transformed.
VirtualShadowCaster BuildPicaShadowCaster(const PicaShadowGeometryView& geometry,
                                          const PicaVertexShaderHookLayout& hookLayout, std::uint32_t booleanWord,
                                          std::span<const std::uint8_t> floatUniforms,
                                          const std::array<float, 16>& inverseView, std::uint64_t key,
                                          PicaShadowCasterCache& cache, PicaShadowCasterAnchor* anchor);

// Test hook: answers BuildPicaShadowCaster while set (empty: the builder's own answer).
void SetPicaShadowCasterBuilderForTesting(std::function<VirtualShadowCaster(const PicaShadowCasterRequest&)> builder);

}  // namespace Frelk::RendererDuomar
