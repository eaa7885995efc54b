#pragma once
// The parts of a draw's surface lighting that the surface lighting layer fills beside the block builder:
// the rim members, the water members, and the directional-shadow receiver binding with its tagged lights.
//
// The surface lighting layer is not part of this renderer yet: the rim and water assignments write
// nothing, and the receiver binding answers nothing unless a test scripted one.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingUniforms.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingView.h"

namespace Frelk::RendererDuomar {

struct PicaSceneWaterBodies;

// Fills the rim members from the rim settings.
void AssignPicaSurfaceRim(PicaSurfaceLightingUniforms& uniforms, const PicaRimLightSettings& rim);

// What the water members are filled from.
struct PicaSurfaceWaterRequest {
    const PicaSurfaceLightingView* view = nullptr;  // never null
    const PicaSceneWaterBodies* bodies = nullptr;   // may hold no body
    std::array<float, 3> boundsMinimum{};
    std::array<float, 3> boundsMaximum{};
    double clockSeconds = 0.0;
    bool catalogWater = false;
    std::span<const std::array<float, 4>> rings;  // empty without scene bodies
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
