#pragma once
// A shadow caster's scene draw as the caster rules admit it: the opaque world pass of the scene, an identity
// view, resolved raster, target and material states, fixed pipeline and shader keys and the given texts. The
// shadow tests and benchmarks build their casters from it, so theirs differ only in bounds, identity, buffers
// and geometry, and a rule that starts asking more of a caster is met in one place.
#include <cstdint>
#include <string_view>

#include "frelk/wexor/scene/PicaSceneFrame.h"

namespace wexor::test {

inline Frelk::Wexor::PicaSceneDrawRecordDesc ResolvedShadowCasterDraw(std::uint64_t drawId, std::uint64_t namespaceId,
                                                                      std::uint32_t colorAddress,
                                                                      std::string_view vertexSource,
                                                                      std::string_view fragmentSource) {
    constexpr auto kResolved = Frelk::RendererDuomar::kPicaSceneStateResolved;
    Frelk::Wexor::PicaSceneDrawRecordDesc d;
    d.drawId = drawId;
    d.domain = 1;
    d.layer = 1;
    d.provenance = 1;
    d.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    d.worldToViewValid = true;
    d.resolvedRasterState.kind = kResolved;
    d.resolvedRenderTargetState.kind = kResolved;
    d.resolvedRenderTargetState.namespaceId = namespaceId;
    d.resolvedRenderTargetState.colorPhysicalAddress = colorAddress;
    d.resolvedMaterialState.kind = kResolved;
    d.resolvedMaterialState.fragmentFeatures.schema = 1;
    d.resolvedMaterialState.frontFace = 1;
    d.canonicalIdentity.pipeline = 0x100;
    d.canonicalIdentity.full_register_state = 0x200;
    d.vertexShaderKey = d.effectiveVertexShaderKey = 11;
    d.fragmentShaderKey = d.effectiveFragmentShaderKey = 12;
    d.vertexShaderSource = d.effectiveVertexShaderSource = vertexSource;
    d.fragmentShaderSource = d.effectiveFragmentShaderSource = fragmentSource;
    return d;
}

}  // namespace wexor::test
