#pragma once
// Which light casts the frame's directional shadow, chosen once per frame from its resolved draw records:
// the scene's main directional light when a record carries the scene's lights, else the heaviest cluster of
// the draws' own native directional lights. Beside it, how much of one draw's native lighting comes from
// the shadow light. Pure functions of the render thread.
#include <array>
#include <cstdint>
#include <span>

#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"

namespace Frelk::RendererDuomar {

struct PicaResolvedDrawRecord;

struct PicaDirectionalShadowLightSelection {
    std::array<float, 3> direction{};  // world direction toward the light; unit, or zero for none
    const PicaResolvedDrawRecord* record = nullptr;
    std::uint32_t candidateCount = 0;
    std::uint32_t clusterCount = 0;
    std::uint32_t lightIndex = 0;
    float energy = 0.0f;
    float strength = 1.0f;
};

// Lights whose directions have a cosine of at least this share a cluster, and are shadowed by it.
inline constexpr float kPicaDirectionalShadowLightCosine = 0.999f;

PicaDirectionalShadowLightSelection ResolvePicaDirectionalShadowLightSelection(
    std::span<const PicaResolvedDrawRecord* const> records);

// Per channel, the share of a draw's native light (diffuse plus ambient) that the lit directional lights
// within the cosine of the shadow direction give. Status 0 lighting not valid, 1 not enabled, 2 nothing
// lit (or a share without luminance), 3 nothing matched or a degenerate shadow direction, 4 matched.
struct PicaDirectionalShadowReceiverLight {
    std::array<float, 3> share{};
    std::uint32_t matched = 0;
    std::uint8_t status = 0;
};
PicaDirectionalShadowReceiverLight ResolvePicaDirectionalShadowReceiverLight(
    const Wexor::PicaNativeLightingState& lighting, const std::array<float, 16>& viewToWorld,
    const std::array<float, 3>& shadowDirection);

}  // namespace Frelk::RendererDuomar
