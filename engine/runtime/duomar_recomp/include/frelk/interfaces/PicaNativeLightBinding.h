#pragma once

// The game's per-object light selection, carried by draw packets to the renderer.

#include <array>
#include <cstdint>
#include <memory>

namespace Frelk::RendererDuomar {

// Scene-light snapshots are produced by the scene environment; the PICA path only shares them.
struct PicaScenePointLights;
struct PicaSceneDirectionalLights;
struct PicaSceneWaterBodies;
// The loaded rooms' shadow shells, built by the room shadow service.
struct RoomShadowShellScene;

// One light the game selected for a drawn object: kind 0 none, 1 directional, 2 point; the guest address
// of its parameter block; a point light's world position and radius; values[0..2] the light's colour and
// values[3..5] the colour the game assigned to the object, all 0..1.
struct PicaNativeLightSource {
    std::uint8_t kind = 0;
    std::uint64_t sourceIdentity = 0;
    std::array<float, 3> positionWorld{};
    std::array<float, 6> values{};
    float radius = 0.0f;

    bool operator==(const PicaNativeLightSource&) const = default;
};
using PicaNativeLightSlot = PicaNativeLightSource;

// The game's light selection for one drawn object. Plain fields first, then the shared snapshots,
// which copies share rather than duplicate. The snapshots are declared so that destruction releases the
// room shadow shells first and the point lights last.
struct PicaNativeLightBinding {
    std::array<PicaNativeLightSource, 3> selectedLights{};
    bool hasWorldToView = false;
    std::array<float, 16> worldToView{};
    std::shared_ptr<const PicaScenePointLights> scenePointLights;
    std::shared_ptr<const PicaSceneDirectionalLights> sceneDirectionalLights;
    std::shared_ptr<const PicaSceneWaterBodies> waterBodies;
    std::shared_ptr<const RoomShadowShellScene> roomShadowShells;

    // Light sources by value, the transform only when both carry one, snapshots by identity.
    bool operator==(const PicaNativeLightBinding& other) const {
        if (selectedLights != other.selectedLights || hasWorldToView != other.hasWorldToView) {
            return false;
        }
        if (hasWorldToView && worldToView != other.worldToView) {
            return false;
        }
        return scenePointLights == other.scenePointLights && sceneDirectionalLights == other.sceneDirectionalLights &&
               waterBodies == other.waterBodies && roomShadowShells == other.roomShadowShells;
    }
};

}  // namespace Frelk::RendererDuomar
