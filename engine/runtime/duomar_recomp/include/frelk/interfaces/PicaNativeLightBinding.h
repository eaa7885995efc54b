#pragma once

// The game's per-object light selection, carried by draw packets to the renderer.

#include <array>
#include <cstdint>
#include <memory>

namespace Frelk::RendererDuomar {

// Scene-light snapshots are produced by the scene environment; the PICA path only shares them.
struct PicaScenePointLights;
struct PicaSceneDirectionalLights;
struct PicaSceneWaterLights;
struct PicaSceneWaterBodies;

// One light the game selected for a drawn object.
struct PicaNativeLightSource {
    std::uint8_t kind = 0;
    std::uint64_t sourceIdentity = 0;
    std::array<float, 3> positionWorld{};
    std::array<float, 6> values{};
    float radius = 0.0f;

    bool operator==(const PicaNativeLightSource&) const = default;
};

// The game's light selection for one drawn object. Plain fields first, then the shared snapshots,
// which copies share rather than duplicate.
struct PicaNativeLightBinding {
    std::array<PicaNativeLightSource, 3> selectedLights{};
    bool hasWorldToView = false;
    std::array<float, 16> worldToView{};
    std::shared_ptr<const PicaScenePointLights> scenePointLights;
    std::shared_ptr<const PicaSceneDirectionalLights> sceneDirectionalLights;
    std::shared_ptr<const PicaSceneWaterLights> sceneWaterLights;
    std::shared_ptr<const PicaSceneWaterBodies> waterBodies;

    // Light sources by value, the transform only when both carry one, snapshots by identity.
    bool operator==(const PicaNativeLightBinding& other) const {
        if (selectedLights != other.selectedLights || hasWorldToView != other.hasWorldToView) {
            return false;
        }
        if (hasWorldToView && worldToView != other.worldToView) {
            return false;
        }
        return scenePointLights == other.scenePointLights && sceneDirectionalLights == other.sceneDirectionalLights &&
               sceneWaterLights == other.sceneWaterLights && waterBodies == other.waterBodies;
    }
};

}  // namespace Frelk::RendererDuomar
