// The session's appliers of outside settings: the scene presentation and the HUD snapshot's minimap flag.

#include "app/window/NativeA32WindowSession.h"

namespace WexorA32Window {

void NativeA32WindowSession::UpdateScenePresentation(std::uint32_t width, std::uint32_t height, float fovMultiplier,
                                                     bool extendedDrawDistance) {
    NativeSceneProjectionState& scene = projectionState_.sceneProjection;
    UpdateSceneAspect(scene, width, height);
    scene.fovMultiplier = fovMultiplier;
    scene.extendedDrawDistance = extendedDrawDistance;
}

void NativeA32WindowSession::SetTopScreenSessionMinimapVisible(bool visible) {
    topScreenConfig_.minimap_visible = visible;
    projectionState_.topScreenConfig = topScreenConfig_;
}

}  // namespace WexorA32Window
