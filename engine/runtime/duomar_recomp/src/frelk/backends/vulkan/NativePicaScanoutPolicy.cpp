/*
 * Flattens the per-frame scanout inputs and the effects settings into the single policy input that
 * it returns by value. Most fields are plain copies; the anti-aliasing mode, the sRGB flag and the
 * camera depend on conditions. It keeps no state between calls and changes neither argument.
 */
#include "frelk/backends/vulkan/NativePicaScanoutPolicy.h"

#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk {

Wexor::PicaScanoutPolicyInput BuildNativePicaScanoutPolicy(const NativePicaScanoutInputs& inputs,
                                                           const Wexor::EffectsSettings& effects) {
    Wexor::PicaScanoutPolicyInput policy;
    policy.transferFlags = inputs.transferFlags;
    // Planned SMAA forces mode 0 whatever antiAliasing holds, so the policy does not request
    // another mode beside it.
    policy.antiAliasingMode = inputs.smaaPlanned ? 0u : inputs.antiAliasing;
    policy.outputWidth = inputs.width;
    policy.outputHeight = inputs.height;
    policy.hizMipCount = inputs.hizMipCount;
    policy.ambientOcclusion = inputs.ambientOcclusionBound;
    policy.outline = inputs.outlineActive;
    policy.reflections = inputs.reflectionsBound;
    policy.antiAliasedOrUpscaledShown = inputs.antiAliasedOrUpscaledShown;
    policy.effectsSuppressed = inputs.sourceComposed;
    policy.colorEncoding = inputs.sourceEncoding;
    // Exactly these two 8-bit formats set the flag; a target in any other format is reported as
    // not sRGB.
    policy.targetIsSrgb =
        inputs.targetFormat == VK_FORMAT_B8G8R8A8_SRGB || inputs.targetFormat == VK_FORMAT_R8G8B8A8_SRGB;
    policy.aoMode = static_cast<std::uint8_t>(effects.AO.Mode);
    policy.mxaoDebugView = effects.MxaoDebugView;
    const Wexor::ReflectionSettings& reflections = effects.Reflections;
    policy.reflectionStrength = reflections.Strength;
    policy.reflectionMaxDistance = reflections.MaxDistance;
    policy.reflectionThickness = reflections.Thickness;
    policy.reflectionEdgeFade = reflections.EdgeFade;
    policy.reflectionMaxSteps = reflections.MaxSteps;
    policy.reflectionRoughnessBias = reflections.RoughnessBias;
    policy.reflectionDebugView = reflections.DebugView;
    const Wexor::ToonSettings& toon = effects.Toon;
    policy.outlineWidth = toon.OutlineWidth;
    policy.outlineSoftness = toon.OutlineSoftness;
    policy.outlineDepthSensitivity = toon.OutlineDepthSensitivity;
    policy.outlineNormalSensitivity = toon.OutlineNormalSensitivity;
    policy.outlineTint = toon.OutlineTint;
    policy.outlineOpacity = toon.OutlineOpacity;
    // The camera and its flag are set together, so cameraValid becomes true here only when a
    // matrix source was really supplied. With an empty optional, both are left as the policy's
    // construction made them.
    if (inputs.camera.has_value()) {
        policy.camera = *inputs.camera;
        policy.cameraValid = true;
    }
    return policy;
}

}  // namespace Frelk
