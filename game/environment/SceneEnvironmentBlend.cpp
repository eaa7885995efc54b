/*
 * Mixes two profiles by copying the nearer one whole and then overwriting its numbers, angles and
 * colours with interpolated ones. The weight is cleaned once at the top, and the helpers take the
 * resulting t in 0..1 without checking it again. Whatever no later line overwrites jumps from the
 * day value to the night value at t = 0.5, so a new numeric setting needs its own line here to
 * change smoothly. Lights that can be switched off take their on state from the mixed intensity,
 * not from either side's flag.
 */
#include "game/environment/SceneEnvironmentBlend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace WexorNativeGame {
namespace {

float SanitizedWeight(float weight) {
    if (!std::isfinite(weight) || !(weight > 0.0f)) {
        return 0.0f;  // NaN, infinities, negatives and both zeros
    }
    // Only finite positive weights get here, so capping is all that is left: 3.5 becomes 1.
    // Positive infinity was already turned into 0 above, which means full day.
    return std::min(weight, 1.0f);
}

float Lerp(float a, float b, float t) {
    return std::lerp(a, b, t);
}

std::array<float, 3> Colour(const std::array<float, 3>& a, const std::array<float, 3>& b, float t) {
    // At an end the other side's colour is not read at all, so nothing it holds, not even a NaN,
    // can reach the result.
    if (t == 0.0f) {
        return a;
    }
    if (t == 1.0f) {
        return b;
    }
    return {Lerp(a[0], b[0], t), Lerp(a[1], b[1], t), Lerp(a[2], b[2], t)};
}

// Turns the shorter way round; intermediate results are normalised into -180..180 while the ends keep their
// authored values.
float Angle(float a, float b, float t) {
    if (t == 0.0f) {
        return a;
    }
    if (t == 1.0f) {
        return b;
    }
    // The inner remainder picks the shorter turn and the outer one wraps the sum. From 170 to -170
    // at t = 0.75 the difference -340 becomes 20, the sum is 185 and the result -175. A plain lerp
    // would swing back through 0 instead.
    return std::remainder(a + t * std::remainder(b - a, 360.0f), 360.0f);
}

float Gated(bool on, float intensity) {
    return on ? intensity : 0.0f;
}

// At least one of the two pointers must be set: with both null the references below would bind to
// nothing.
PlacedLight BlendPlacedLight(const PlacedLight* day, const PlacedLight* night, float t, std::size_t index) {
    // A light present on one side only pairs with itself and fades by its gated intensity.
    const PlacedLight& daySide = day != nullptr ? *day : *night;
    const PlacedLight& nightSide = night != nullptr ? *night : *day;
    // Type, name, shape, shadow casting and sidedness come from this copy, so a pair of unlike
    // lights changes kind at 0.5 while its numbers glide.
    PlacedLight light = t < 0.5f ? daySide : nightSide;
    light.id = static_cast<std::uint32_t>(index + 1);
    // The gate looks at the real pointers, not at the paired references, so the missing side
    // counts as 0. A light of intensity 4 found only at night has 1 at t = 0.25.
    light.intensity = Lerp(Gated(day != nullptr && day->visible, daySide.intensity),
                           Gated(night != nullptr && night->visible, nightSide.intensity), t);
    light.visible = light.intensity > 0.0f;
    light.color = Colour(daySide.color, nightSide.color, t);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        light.position[axis] = Lerp(daySide.position[axis], nightSide.position[axis], t);
        light.rotation[axis] = Angle(daySide.rotation[axis], nightSide.rotation[axis], t);
    }
    light.radius = Lerp(daySide.radius, nightSide.radius, t);
    light.width = Lerp(daySide.width, nightSide.width, t);
    light.height = Lerp(daySide.height, nightSide.height, t);
    light.spread = Lerp(daySide.spread, nightSide.spread, t);
    light.beamAngle = Lerp(daySide.beamAngle, nightSide.beamAngle, t);
    light.beamSoftness = Lerp(daySide.beamSoftness, nightSide.beamSoftness, t);
    light.range = Lerp(daySide.range, nightSide.range, t);
    return light;
}

}  // namespace

SceneEnvironmentProfile BlendSceneEnvironmentProfiles(const SceneEnvironmentProfile& day,
                                                      const SceneEnvironmentProfile& night, float weight) {
    const float t = SanitizedWeight(weight);
    // The members not touched below, such as the enabled flag, the key light's direction mode, the
    // shadow caster faces and the rim's source and scope, keep the value of this copy.
    SceneEnvironmentProfile blend = t < 0.5f ? day : night;

    blend.nativeDirectStrength = Lerp(day.nativeDirectStrength, night.nativeDirectStrength, t);
    blend.nativeLocalStrength = Lerp(day.nativeLocalStrength, night.nativeLocalStrength, t);
    blend.nativeAmbientStrength = Lerp(day.nativeAmbientStrength, night.nativeAmbientStrength, t);
    blend.ambientIntensity = Lerp(day.ambientIntensity, night.ambientIntensity, t);
    blend.fogStrength = Lerp(day.fogStrength, night.fogStrength, t);
    blend.ambientColor = Colour(day.ambientColor, night.ambientColor, t);

    for (std::size_t index = 0; index < blend.directionalLights.size(); ++index) {
        const SceneDirectionalLight& a = day.directionalLights[index];
        const SceneDirectionalLight& b = night.directionalLights[index];
        SceneDirectionalLight& light = blend.directionalLights[index];
        light.azimuth = Angle(a.azimuth, b.azimuth, t);
        // Elevation is mixed as a plain number because it does not wrap as the azimuth does.
        light.elevation = Lerp(a.elevation, b.elevation, t);
        light.color = Colour(a.color, b.color, t);
        light.intensity = Lerp(a.intensity, b.intensity, t);
    }
    blend.keyLightAzimuthOffset = Angle(day.keyLightAzimuthOffset, night.keyLightAzimuthOffset, t);
    blend.keyLightElevationOffset = Lerp(day.keyLightElevationOffset, night.keyLightElevationOffset, t);

    for (std::size_t index = 0; index < blend.pointLights.size(); ++index) {
        const PicaScenePointLightSettings& a = day.pointLights[index];
        const PicaScenePointLightSettings& b = night.pointLights[index];
        PicaScenePointLightSettings& group = blend.pointLights[index];
        // The flag has to follow the mixed intensity: with day off and night on at 2, t = 0.25
        // gives 0.5, and the day profile's copied flag would still switch the group off.
        group.intensity = Lerp(Gated(a.enabled, a.intensity), Gated(b.enabled, b.intensity), t);
        group.enabled = group.intensity > 0.0f;
        group.colorTint = Colour(a.colorTint, b.colorTint, t);
        group.radiusScale = Lerp(a.radiusScale, b.radiusScale, t);
    }

    const PicaRimLightSettings& dayRim = day.rimLight;
    const PicaRimLightSettings& nightRim = night.rimLight;
    PicaRimLightSettings& rim = blend.rimLight;
    rim.intensity = Lerp(Gated(dayRim.enabled, dayRim.intensity), Gated(nightRim.enabled, nightRim.intensity), t);
    rim.enabled = rim.intensity > 0.0f;
    rim.color = Colour(dayRim.color, nightRim.color, t);
    rim.sharpness = Lerp(dayRim.sharpness, nightRim.sharpness, t);
    rim.coverage = Lerp(dayRim.coverage, nightRim.coverage, t);
    rim.azimuth = Angle(dayRim.azimuth, nightRim.azimuth, t);

    const std::size_t count = std::max(day.placedLights.size(), night.placedLights.size());
    // The copy brought along the nearer profile's own lights, which would otherwise stand in front
    // of the blended ones.
    blend.placedLights.clear();
    blend.placedLights.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        // A null pointer marks the shorter list. As the index stays below the longer list's size,
        // both can't be null at once, which is what BlendPlacedLight relies on.
        const PlacedLight* a = index < day.placedLights.size() ? &day.placedLights[index] : nullptr;
        const PlacedLight* b = index < night.placedLights.size() ? &night.placedLights[index] : nullptr;
        blend.placedLights.push_back(BlendPlacedLight(a, b, t, index));
    }
    return blend;
}

}  // namespace WexorNativeGame
