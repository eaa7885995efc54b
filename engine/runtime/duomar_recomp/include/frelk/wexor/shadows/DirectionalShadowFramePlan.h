#pragma once
// What one frame's directional shadow is rendered with: the virtual shadow layout around the camera for
// the light's direction, and the user's shadow settings in the sanitised form pipelines, uniforms and
// receivers read. A pure function of its input (no allocation, no GPU object), rebuilt freely, once per
// keyframe layout with that layout's own direction. A plan that is not ready says why in its status and
// carries the empty values below.
#include <array>
#include <cstdint>

#include "frelk/wexor/effects/PicaExtensionGraph.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/shadows/virtual/VirtualShadowLayout.h"

namespace Frelk::Wexor {

struct DirectionalShadowFrameInput {
    std::array<float, 3> cameraPosition{};  // world space
    std::array<float, 3> lightDirection{};  // world space, from the scene towards the light; any length
    // Built only when the mode is exactly VirtualShadowMaps; the contact settings ride inside, with their
    // half-resolution byte.
    DirectionalShadowSettings settings;
    const RendererDuomar::VirtualShadowLayout* previousLayout =
        nullptr;                       // its direction is kept while the light barely turns
    bool nativeCasterCulling = false;  // casters keep their own draw's face culling
};

struct DirectionalShadowFramePlan {
    DirectionalShadowPlanStatus status = DirectionalShadowPlanStatus::Disabled;
    RendererDuomar::VirtualShadowLayout layout;  // as built when ready or invalid_camera, else all zero
    std::array<float, 3> lightDirection{};       // the layout's unit direction when ready
    // Copied bit for bit: their bytes key the caster pipelines and the room-shell caster identities.
    float depthBiasConstant = 0.0f;
    float depthBiasSlope = 0.0f;
    float strength = 0.0f;       // 0..4
    std::uint8_t pcfRadius = 0;  // 0..2 texels
    float normalBias = 0.0f;     // 0..10 texels
    bool nativeCasterCulling = true;
    ContactShadowSettings contactShadows;  // copied unchanged when ready, else the defaults
};

// Disabled unless the mode is 1; invalid_light_direction for a direction whose single-precision length is
// not finite or at most 1e-5; invalid_camera when the layout builder refuses its input; else ready.
DirectionalShadowFramePlan BuildDirectionalShadowFramePlan(const DirectionalShadowFrameInput& input);

}  // namespace Frelk::Wexor
