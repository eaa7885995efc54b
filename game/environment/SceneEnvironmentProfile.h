#pragma once

// The authored lighting environment of one scene (or group of scenes) for day or for night: how much of the
// game's own lighting is kept, an added ambient term, a key and a fill light, gains for the scene's
// point-light groups, a rim light, user-placed lights and the shadow-caster face mode. Profiles are plain
// values; they are checked by `ValidateSceneEnvironment`, blended between day and night and resolved into
// the renderer's `PicaEnvironmentLighting`. Angles are degrees; azimuth 0 faces +Z and 90 faces +X,
// elevation is positive upwards, and a directional light's angles point toward its source.
//
// Equality is field by field with the exact IEEE `==` (a NaN makes a profile unequal to itself, +0 equals
// -0); names compare byte-wise and placed lights by length, then pairwise in order. The runtime uses it to
// tell whether a draft differs from its saved copy.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/interfaces/PicaEnvironmentLighting.h"

namespace WexorNativeGame {

using Frelk::RendererDuomar::KeyLightDirection;
using Frelk::RendererDuomar::PicaRimLightSettings;
using Frelk::RendererDuomar::PicaScenePointLightSettings;
using Frelk::RendererDuomar::RimLightScope;
using Frelk::RendererDuomar::RimLightSource;
using Frelk::RendererDuomar::ShadowCasterFaces;

enum class PlacedLightType : std::uint8_t { Sun = 0, Spot = 1, Point = 2, Surface = 3, Omni = 4 };
enum class PlacedLightShape : std::uint8_t { Rectangle = 0, Disc = 1 };

// The standard a scene without its own file falls back to; `kEnvironmentGroupIds` holds the group's id,
// indexed by the enumeration.
enum class SceneEnvironmentGroup : std::uint8_t {
    Indoor = 0,
    OutdoorTimeFlows = 1,
    OutdoorTimeAtEntry = 2,
    OutdoorFixedTime = 3,
};
inline constexpr std::array<std::string_view, 4> kEnvironmentGroupIds{"indoor", "outdoor-time-flows",
                                                                      "outdoor-time-at-entry", "outdoor-fixed-time"};

// The key or the fill light as authored. The defaults are the key light's.
struct SceneDirectionalLight {
    float azimuth = 45.0f;    // -180..180
    float elevation = 45.0f;  // -90..90
    std::array<float, 3> color{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;  // 0..4

    bool operator==(const SceneDirectionalLight&) const = default;
};

// One user-placed light. Every member is kept whatever the type, so switching a light's type in the editor
// loses nothing. A default-constructed light is a valid point light.
struct PlacedLight {
    std::uint32_t id = 1;  // 1.., unique in its profile
    std::string name;      // UTF-8, at most 64 bytes
    PlacedLightType type = PlacedLightType::Point;
    bool visible = true;
    std::array<float, 3> color{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;  // 0..16; 1 gives the colour at 100 world units for spot and point lights
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    std::array<float, 3> rotation{0.0f, 0.0f, 0.0f};  // yaw, pitch, roll of the emission axis
    bool castShadows = false;                         // never for suns
    float radius = 500.0f;                            // reach; a disc's radius
    float width = 100.0f;                             // of a rectangle
    float height = 100.0f;
    PlacedLightShape shape = PlacedLightShape::Rectangle;
    bool twoSided = false;
    float spread = 180.0f;      // degrees, of a surface light
    float beamAngle = 45.0f;    // full cone angle of a spot, degrees
    float beamSoftness = 0.2f;  // fraction of the cone that fades
    float range = 500.0f;       // reach of a surface light

    bool operator==(const PlacedLight&) const = default;
};

inline constexpr std::size_t kPlacedLightNameLimit = 64;  // bytes

struct SceneEnvironmentProfile {
    bool enabled = false;
    bool preserveSceneBrightness = true;
    float nativeDirectStrength = 0.0f;  // 0..2 each
    float nativeLocalStrength = 0.0f;
    float nativeAmbientStrength = 0.0f;
    std::array<float, 3> ambientColor{1.0f, 1.0f, 1.0f};
    float ambientIntensity = 0.2f;  // 0..2
    float fogStrength = 1.0f;       // 0..1
    // The key light, then the fill light.
    std::array<SceneDirectionalLight, 2> directionalLights{
        SceneDirectionalLight{},
        SceneDirectionalLight{.azimuth = -135.0f, .elevation = 30.0f, .color = {1.0f, 1.0f, 1.0f}, .intensity = 0.0f}};
    KeyLightDirection keyLightDirection = KeyLightDirection::Authored;
    float keyLightAzimuthOffset = 0.0f;    // -180..180, turns a followed direction
    float keyLightElevationOffset = 0.0f;  // -90..90
    // Lumo, fairies, flames, architecture.
    std::array<PicaScenePointLightSettings, 4> pointLights{};
    std::vector<PlacedLight> placedLights;  // in authoring order
    PicaRimLightSettings rimLight;
    ShadowCasterFaces shadowCasterFaces = ShadowCasterFaces::Native;

    bool operator==(const SceneEnvironmentProfile&) const = default;
};

// One finding about a profile or its file: a JSON-pointer-like path from the document root (empty for the
// document itself) and a lower-case phrase that reads after it, such as "is required".
struct SceneEnvironmentDiagnostic {
    std::string path;
    std::string message;

    bool operator==(const SceneEnvironmentDiagnostic&) const = default;
};

// The profile a scene's day slot uses when neither a scene file nor a group standard applies: the
// environment on, the game's ambient kept at 0.6 without an added ambient term, the key light following the
// scene's main light, the rim on and interior shells casting shadows.
SceneEnvironmentProfile BaseSceneEnvironmentProfile();

}  // namespace WexorNativeGame
