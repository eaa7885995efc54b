#pragma once
// The parts of a draw's surface lighting filled beside the block builder: the rim members, the water
// members, the environment's key colour, and the directional-shadow receiver binding with the mask of the
// lights the shadow darkens.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/interfaces/PicaSceneWater.h"
#include "frelk/wexor/shadows/PicaDirectionalShadowReceiverUniforms.h"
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
inline constexpr std::size_t kPicaSurfaceShadowReceiverBindingBytes = sizeof(PicaDirectionalShadowReceiverUniforms);
inline constexpr std::size_t kPicaSurfaceShadowReceiverBindingShortBytes =
    offsetof(PicaDirectionalShadowReceiverUniforms, layouts) + sizeof(PicaVirtualShadowLayoutUniforms);
static_assert(kPicaSurfaceShadowReceiverBindingShortBytes == 2928);

// One light a directional receiver may shadow, under the slot the receiving shader asks
// `pica_surface_shadow` for: 0..7 native lights (0..2 the block's surface lights), 8 the environment's key
// light, 9 its fill light, 10 and 11 the scene's directional lights.
struct PicaSurfaceShadowLight {
    std::array<float, 3> direction{};  // toward the light, view space
    std::uint8_t slot = 0;
    std::uint8_t lit = 0;    // 1: the light contributes
    std::uint8_t local = 0;  // bit 0: a positional light, never shadowed by the directional map
};
static_assert(sizeof(PicaSurfaceShadowLight) == 16);

// Bit `slot` for every lit, directional light whose world direction lies within a cosine of 0.999 of the
// shadow light's; 0 for a degenerate or non-finite shadow direction or no lights.
std::uint16_t ResolvePicaSurfaceDirectionalShadowMask(std::span<const PicaSurfaceShadowLight> lights,
                                                      const std::array<float, 16>& viewToWorld,
                                                      const std::array<float, 3>& shadowDirection);

// The receiver binding: mode 0 without a rendered history, 3 with one but no shadowed light, 4 shadowed
// (the block packed, receiver.w the mask). Flag bit 0: the block samples the history; bit 1: an older layout
// is blended, which selects the long upload.
struct PicaSurfaceShadowReceiverBinding {
    std::uint32_t mode = 0;
    std::uint32_t flags = 0;
    // The packed block (kPicaSurfaceShadowReceiverBindingBytes); empty for a block of zeros, which the
    // upload pads to its size.
    std::vector<std::uint8_t> bytes;

    std::size_t UploadBytes() const {
        return (flags & 2u) != 0 ? kPicaSurfaceShadowReceiverBindingBytes : kPicaSurfaceShadowReceiverBindingShortBytes;
    }
};

struct PicaSurfaceShadowReceiverRequest {
    std::array<float, 16> viewToWorld{};
    std::span<const PicaSurfaceShadowLight> lights;  // at most kPicaSurfaceShadowReceiverLightLimit are read
    const PicaDirectionalShadowHistoryState* history = nullptr;  // null: nothing rendered
};

// Always a binding (the optional stays for the scripted builder of the tests).
std::optional<PicaSurfaceShadowReceiverBinding> BuildPicaSurfaceShadowReceiverBinding(
    const PicaSurfaceShadowReceiverRequest& request);

// Replaces the binding builder until it is reset with an empty function (tests only; not thread-safe).
using PicaSurfaceShadowReceiverBindingBuilder =
    std::function<std::optional<PicaSurfaceShadowReceiverBinding>(const PicaSurfaceShadowReceiverRequest&)>;
void SetPicaSurfaceShadowReceiverBindingBuilderForTesting(PicaSurfaceShadowReceiverBindingBuilder builder);

}  // namespace Frelk::RendererDuomar
