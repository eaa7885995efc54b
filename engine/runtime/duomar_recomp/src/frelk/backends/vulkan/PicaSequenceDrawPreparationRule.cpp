// The rule of which sequence draws need preparation.
#include "frelk/backends/vulkan/PicaSequenceDrawPreparationRule.h"

namespace Frelk {

bool PicaSequenceDrawPreparationWanted(const PicaSequenceDrawPreparationState& state,
                                       const RendererDuomar::PicaCompositionDrawReference& reference) {
    constexpr std::uint8_t kSceneDomain = 1;
    constexpr std::uint8_t kOpaqueWorld = 1;
    constexpr std::uint8_t kTransparentWorld = 2;
    const bool consumer = state.directionalShadowLighting || state.pointShadowLighting || state.geometryProvider;
    const bool layer =
        reference.layer == kOpaqueWorld || (reference.layer == kTransparentWorld && state.geometryProvider);
    return consumer && state.frameActive && state.scheduleValid &&
           state.purpose == RendererDuomar::PicaCompositionPurpose::Presentation && state.ownedDraws &&
           reference.domain == kSceneDomain && layer && !reference.nativeProjectedShadow;
}

}  // namespace Frelk
