/*
 * Gives each scene capability below None an identity, built from a common tag and its enum value,
 * and gives known ones a printable name.
 */
#include "frelk/wexor/effects/PicaSceneCapabilityIdentity.h"

namespace Frelk::Wexor {

Renderer::ExtensionSceneCapabilityIdentity PicaSceneCapabilityIdentity(PicaSceneCapability capability) {
    const auto value = static_cast<std::uint32_t>(capability);
    if (value >= static_cast<std::uint32_t>(PicaSceneCapability::None)) {
        return {};
    }
    // The added one keeps the number of a real capability from being 0: value 0 becomes 1.
    return {kPicaSceneCapabilityTag, value + 1u};
}

std::string_view PicaSceneCapabilityName(PicaSceneCapability capability) {
    switch (capability) {
        case PicaSceneCapability::ResolvedDrawStream:
            return "ResolvedDrawStream";
        case PicaSceneCapability::SemanticSceneView:
            return "SemanticSceneView";
        case PicaSceneCapability::PerspectiveCamera:
            return "PerspectiveCamera";
        default:
            return "Unknown";
    }
}

}  // namespace Frelk::Wexor
