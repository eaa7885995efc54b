#pragma once
// The directional shadow caster of one draw: its packed geometry as the caster builder reads it, the
// cache the builder keeps per geometry, and the builder. Transforming the geometry through the hooked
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
#include "frelk/wexor/shadows/VirtualShadowCaster.h"

namespace Frelk::RendererDuomar {

// A draw's prepared geometry in its packed form; every span points into the geometry registry's record
// and the draw's layout and is valid for the call it is handed to.
struct PicaShadowGeometryView {
    std::span<const std::uint8_t> payload;
    std::span<const PicaSceneVertexBufferBinding> packedBindings;
    std::span<const PicaNriPackedVertexAttribute> attributes;
    std::span<const PicaNriPackedVertexBinding> bindings;
    std::uint64_t indexOffset = 0;
    std::int32_t baseVertex = 0;
    std::uint32_t elementCount = 0;
    bool indexed = false;
};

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
