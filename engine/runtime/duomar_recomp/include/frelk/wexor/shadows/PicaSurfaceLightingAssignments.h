#pragma once
// The parts of a draw's surface lighting filled beside the block builder: the rim members, the water
// members, the environment's key colour, and the directional-shadow receiver binding with its tagged
// lights.
//
// The receiver binding is not part of this renderer yet: it answers nothing unless a test scripted one.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/interfaces/PicaSceneWater.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingUniforms.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingView.h"

namespace Frelk::RendererDuomar {

struct PicaSceneDirectionalLights;

// Zeroes the rim members, then fills them from settings that are enabled and in range (intensity in
// (0, 8], sharpness in [1, 16], |azimuth| <= 180 degrees, coverage and colour channels in [0, 1], a known
// source); settings outside those ranges leave the rim off.
void AssignPicaSurfaceRim(PicaSurfaceLightingUniforms& uniforms, const PicaRimLightSettings& rim);

// The key light's colour; when it follows the scene's main light (any key direction mode but authored) and
// the scene lists directionals, scaled per channel by the main light's colour and horizon, black without a
// main light.
std::array<float, 3> ResolvePicaEnvironmentKeyColor(const PicaEnvironmentLighting& environment,
                                                    const PicaSceneDirectionalLights* lights);
// The same with `key` in place of the key light's colour (the block's baked path resolves a unit key).
std::array<float, 3> ResolvePicaEnvironmentKeyColor(const std::array<float, 3>& key,
                                                    const PicaEnvironmentLighting& environment,
                                                    const PicaSceneDirectionalLights* lights);

// What the water members are filled from. Of the first 64 bodies, the four that overlap the draw's x-z
// bounds most (ties in their order) and lie within 4 units of its height range are written.
struct PicaSurfaceWaterRequest {
    const PicaSurfaceLightingView* view = nullptr;  // never null
    const PicaSceneWaterBodies* bodies = nullptr;   // may hold no body
    std::array<float, 3> boundsMinimum{};
    std::array<float, 3> boundsMaximum{};
    double clockSeconds = 0.0;
    bool catalogWater = false;                    // a whole-water draw
    std::span<const std::array<float, 4>> rings;  // empty without scene bodies; at most 16 are copied
};
void AssignPicaSurfaceWater(PicaSurfaceLightingUniforms& uniforms, const PicaSurfaceWaterRequest& request);

inline constexpr std::size_t kPicaSurfaceShadowReceiverLightLimit = 12;
inline constexpr std::size_t kPicaSurfaceShadowReceiverBindingBytes = 5728;
inline constexpr std::size_t kPicaSurfaceShadowReceiverBindingShortBytes = 2928;

// One light a directional receiver samples shadows for, tagged with its slot kind: 1 to 7 native lights (or
// 1 to 3 the block's surface lights), 8 the environment's key light, 10 and up the scene's directional lights.
struct PicaSurfaceShadowReceiverLight {
    std::uint8_t kind = 0;
    std::uint64_t sourceIdentity = 0;
    std::array<float, 3> direction{};  // toward the light, world space
    std::array<float, 3> color{};
};

// The receiver binding; its flag bit 1 selects the long upload.
struct PicaSurfaceShadowReceiverBinding {
    std::uint32_t mode = 0;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> bytes;  // kPicaSurfaceShadowReceiverBindingBytes

    std::size_t UploadBytes() const {
        return (flags & 2u) != 0 ? kPicaSurfaceShadowReceiverBindingBytes : kPicaSurfaceShadowReceiverBindingShortBytes;
    }
};

// What the binding is built from; the history is the directional shadow pass's snapshot (opaque here).
struct PicaSurfaceShadowReceiverRequest {
    std::array<float, 16> viewToWorld{};
    std::span<const PicaSurfaceShadowReceiverLight> lights;  // at most kPicaSurfaceShadowReceiverLightLimit
    const void* history = nullptr;
};

std::optional<PicaSurfaceShadowReceiverBinding> BuildPicaSurfaceShadowReceiverBinding(
    const PicaSurfaceShadowReceiverRequest& request);

// Replaces the binding builder until it is reset with an empty function (tests only; not thread-safe).
using PicaSurfaceShadowReceiverBindingBuilder =
    std::function<std::optional<PicaSurfaceShadowReceiverBinding>(const PicaSurfaceShadowReceiverRequest&)>;
void SetPicaSurfaceShadowReceiverBindingBuilderForTesting(PicaSurfaceShadowReceiverBindingBuilder builder);

}  // namespace Frelk::RendererDuomar
