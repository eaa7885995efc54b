/*
 * Turns the frame's shadow settings, light and camera into a plan for virtual shadow maps. The
 * checks run in order, mode, light, then layout, and the first to fail returns the plan early with
 * the remaining fields at their defaults. Only a plan marked Ready has its bias, strength and
 * filter values filled in.
 */
#include "frelk/wexor/shadows/DirectionalShadowFramePlan.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {

namespace {

constexpr float kMinimumLightLength = 1e-5f;
constexpr float kMaximumStrength = 4.0f;
// Has the same type as PcfRadius because std::min needs both arguments to match.
constexpr std::uint8_t kMaximumPcfRadius = 2;
constexpr float kMaximumNormalBias = 10.0f;

}  // namespace

DirectionalShadowFramePlan BuildDirectionalShadowFramePlan(const DirectionalShadowFrameInput& input) {
    DirectionalShadowFramePlan plan;
    const DirectionalShadowSettings& settings = input.settings;
    if (settings.Mode != DirectionalShadowMode::VirtualShadowMaps) {
        return plan;
    }
    const std::array<float, 3>& light = input.lightDirection;
    const float length = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
    // Also rejects components so large that their squares overflow: 1e20 squared is infinite in
    // float.
    if (!std::isfinite(length) || !(length > kMinimumLightLength)) {
        plan.status = DirectionalShadowPlanStatus::InvalidLightDirection;
        return plan;
    }
    plan.layout = RendererDuomar::BuildVirtualShadowLayout(input.cameraPosition, light, settings.Resolution,
                                                           settings.MaximumDistance, input.previousLayout);
    if (plan.layout.levelCount == 0) {
        plan.status = DirectionalShadowPlanStatus::InvalidCamera;
        return plan;
    }
    plan.status = DirectionalShadowPlanStatus::Ready;
    plan.lightDirection = plan.layout.lightDirection;
    plan.depthBiasConstant = settings.DepthBiasConstant;
    plan.depthBiasSlope = settings.DepthBiasSlope;
    // fmax/fmin take the bound for a NaN, so no NaN strength reaches a uniform.
    plan.strength = std::fmin(std::fmax(settings.Strength, 0.0f), kMaximumStrength);
    plan.pcfRadius = std::min(settings.PcfRadius, kMaximumPcfRadius);
    const float normalBias = settings.NormalBias;
    // Infinity and NaN give 0 here rather than the cap: 25 becomes 10, while -1 and infinity
    // become 0.
    plan.normalBias =
        std::isfinite(normalBias) && !(normalBias < 0.0f) ? std::min(normalBias, kMaximumNormalBias) : 0.0f;
    plan.nativeCasterCulling = input.nativeCasterCulling;
    plan.contactShadows = settings.ContactShadows;
    return plan;
}

}  // namespace Frelk::Wexor
