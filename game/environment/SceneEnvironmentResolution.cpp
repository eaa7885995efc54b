/*
 * Converts an authored lighting profile into the renderer's record by plain computation on its
 * arguments, with no shared state. ResolveSceneEnvironment copies the scalar settings, then passes
 * the visible placed lights through ResolvePlacedLight until the record's slots are full. Angles
 * go through SceneEnvironmentRadians and SceneEnvironmentDirection, so +Z is azimuth 0 and +Y is
 * elevation 90 throughout. The night flag enters only the identities, never the lighting values.
 */
#include "game/environment/SceneEnvironmentResolution.h"

#include <cmath>
#include <cstddef>

namespace WexorNativeGame {
namespace {

using Frelk::RendererDuomar::PicaEnvironmentLighting;
using Frelk::RendererDuomar::PicaPlacedLight;
using Frelk::RendererDuomar::PicaPlacedLightKind;

// A surface light splits by shape: Disc gives Disc, any other shape gives Rectangle. Omni, like a
// value outside the enumerators, leaves the switch and reaches the final return.
PicaPlacedLightKind KindOf(const PlacedLight& light) {
    switch (light.type) {
        case PlacedLightType::Sun:
            return PicaPlacedLightKind::Sun;
        case PlacedLightType::Spot:
            return PicaPlacedLightKind::Spot;
        case PlacedLightType::Point:
            return PicaPlacedLightKind::Point;
        case PlacedLightType::Surface:
            return light.shape == PlacedLightShape::Disc ? PicaPlacedLightKind::Disc : PicaPlacedLightKind::Rectangle;
        case PlacedLightType::Omni:
            break;
    }
    return PicaPlacedLightKind::Omni;
}

}  // namespace

float SceneEnvironmentRadians(float degrees) {
    return degrees * kSceneEnvironmentRadiansPerDegree;
}

std::array<float, 3> SceneEnvironmentDirection(float azimuthDegrees, float elevationDegrees) {
    const float azimuth = SceneEnvironmentRadians(azimuthDegrees);
    const float elevation = SceneEnvironmentRadians(elevationDegrees);
    const float cosElevation = std::cos(elevation);
    // Scaling the horizontal parts by the cosine of the elevation keeps the length at one. Azimuth
    // 90 with elevation 0 gives about (1, 0, 0).
    return {std::sin(azimuth) * cosElevation, std::sin(elevation), std::cos(azimuth) * cosElevation};
}

std::uint64_t PlacedLightIdentity(std::uint16_t sceneId, bool night, std::uint32_t id) {
    const std::uint64_t slot = night ? 0xD1A1u : 0xD1A0u;
    // sceneId is widened before the shift because a 16-bit value would promote to int, too narrow
    // for a shift by 32. Scene 0x0051 at night with id 7 gives 0xD1A1005100000007.
    return (slot << 48) | (static_cast<std::uint64_t>(sceneId) << 32) | id;
}

std::uint64_t SceneEnvironmentScopeIdentity(std::uint16_t sceneId, bool night) {
    // Day results cover 1 to 0x10000 and night results 0x10001 to 0x20000, so the two ranges
    // cannot meet.
    return static_cast<std::uint64_t>(sceneId) + (night ? 0x10000u : 0u) + 1u;
}

PicaPlacedLight ResolvePlacedLight(const PlacedLight& light, std::uint64_t identity) {
    PicaPlacedLight resolved;
    resolved.identity = identity;
    resolved.kind = KindOf(light);
    resolved.positionWorld = light.position;

    // Roll turns the width axis about the emission axis; it never moves the emission axis.
    const std::array<float, 3> forward = SceneEnvironmentDirection(light.rotation[0], light.rotation[1]);
    const float yaw = SceneEnvironmentRadians(light.rotation[0]);
    const float roll = SceneEnvironmentRadians(light.rotation[2]);
    // Built from yaw alone, this axis is level and stays perpendicular to forward even when the
    // light points straight up or down.
    const std::array<float, 3> right{std::cos(yaw), 0.0f, -std::sin(yaw)};
    // This is forward cross right. With no rotation, (0, 0, 1) cross (1, 0, 0) gives (0, 1, 0), so
    // a roll of 90 degrees turns the width axis to +Y.
    const std::array<float, 3> up{forward[1] * right[2] - forward[2] * right[1],
                                  forward[2] * right[0] - forward[0] * right[2],
                                  forward[0] * right[1] - forward[1] * right[0]};
    const float cosRoll = std::cos(roll);
    const float sinRoll = std::sin(roll);
    resolved.emissionAxisWorld = forward;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        resolved.widthAxisWorld[axis] = cosRoll * right[axis] + sinRoll * up[axis];
        resolved.linearColorTimesIntensity[axis] = light.color[axis] * light.intensity;
    }

    const bool surface = light.type == PlacedLightType::Surface;
    // On a surface light radius is the size of a disc, so its reach comes from range instead.
    resolved.reach = surface ? light.range : light.radius;
    if (surface) {
        resolved.halfExtents = light.shape == PlacedLightShape::Disc
                                   ? std::array<float, 2>{light.radius, light.radius}
                                   : std::array<float, 2>{light.width / 2.0f, light.height / 2.0f};
        resolved.twoSided = light.twoSided;
        resolved.spreadDegrees = light.spread;
    }
    const float halfBeam = light.beamAngle / 2.0f;
    resolved.cosBeamHalfAngle = std::cos(SceneEnvironmentRadians(halfBeam));
    // Softness shrinks the core inside the beam: a 60 degree beam with softness 0.5 has half
    // angles of 30 and 15 degrees, so cosines of about 0.866 and 0.966. Softness 0 makes both
    // equal.
    resolved.cosCoreHalfAngle = std::cos(SceneEnvironmentRadians(halfBeam * (1.0f - light.beamSoftness)));
    resolved.castShadows = light.castShadows && light.type != PlacedLightType::Sun;
    return resolved;
}

PicaEnvironmentLighting ResolveSceneEnvironment(const SceneEnvironmentProfile& profile, std::uint16_t sceneId,
                                                bool night) {
    PicaEnvironmentLighting record;
    record.scopeIdentity = SceneEnvironmentScopeIdentity(sceneId, night);
    record.enabled = profile.enabled;
    record.preserveSceneBrightness = profile.preserveSceneBrightness;
    record.nativeDirectStrength = profile.nativeDirectStrength;
    record.nativeLocalStrength = profile.nativeLocalStrength;
    record.nativeAmbientStrength = profile.nativeAmbientStrength;
    record.ambientColor = profile.ambientColor;
    record.ambientIntensity = profile.ambientIntensity;
    record.fogStrength = profile.fogStrength;
    record.rimLight = profile.rimLight;
    record.pointLights = profile.pointLights;
    record.shadowCasterFaces = profile.shadowCasterFaces;
    record.keyLightDirection = profile.keyLightDirection;

    for (const PlacedLight& light : profile.placedLights) {
        // The check comes before the write, which would otherwise index past the last slot. Hidden
        // lights use no slot, so a light's slot may shift while its identity, built from its id,
        // stays the same.
        if (record.placedLightCount == record.placedLights.size()) {
            break;
        }
        if (light.visible) {
            record.placedLights[record.placedLightCount++] =
                ResolvePlacedLight(light, PlacedLightIdentity(sceneId, night, light.id));
        }
    }

    record.keyLightAzimuthOffset = SceneEnvironmentRadians(profile.keyLightAzimuthOffset);
    record.keyLightElevationOffset = SceneEnvironmentRadians(profile.keyLightElevationOffset);
    record.keyLightOffsetUp = {0.0f, 1.0f, 0.0f};
    record.keyLightOffsetForward = {0.0f, 0.0f, 1.0f};
    // The record's array sets the count, so the profile must hold at least as many directional
    // lights.
    for (std::size_t index = 0; index < record.directionalLights.size(); ++index) {
        const SceneDirectionalLight& light = profile.directionalLights[index];
        record.directionalLights[index].directionTowardSource =
            SceneEnvironmentDirection(light.azimuth, light.elevation);
        record.directionalLights[index].color = light.color;
        record.directionalLights[index].intensity = light.intensity;
    }
    return record;
}

}  // namespace WexorNativeGame
