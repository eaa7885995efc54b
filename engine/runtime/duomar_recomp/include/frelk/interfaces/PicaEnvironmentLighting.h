#pragma once
// The resolved scene lighting environment the renderer receives with each frame's settings. It has a
// fixed capacity and no heap storage, so it is copied and compared whole: the frame start compares each
// newly published record with the previous one, so resolvers leave unused placed-light slots at their
// defaults and equal environments give equal records. Floats compare with the exact IEEE `==` (a NaN
// makes a record unequal to itself; +0 equals -0).
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Frelk::RendererDuomar {

enum class RimLightSource : uint8_t { Independent = 0, SceneLights = 1 };
// Which draws receive the rim: actors only, or actors and world geometry.
enum class RimLightScope : uint8_t { Actors = 0, ActorsAndWorld = 1 };
enum class ShadowCasterFaces : uint8_t { Native = 0, Both = 1, InteriorShells = 2 };
// Where the key light's direction comes from at run time.
enum class KeyLightDirection : uint8_t { Authored = 0, SceneMain = 1, SceneAmbient = 2 };

// The key or the fill light of an environment.
struct PicaEnvironmentDirectionalLight {
    std::array<float, 3> directionTowardSource{0.0f, 1.0f, 0.0f};
    std::array<float, 3> color{1.0f, 1.0f, 1.0f};
    float intensity = 0.0f;
    bool operator==(const PicaEnvironmentDirectionalLight&) const = default;
};

// Gains of one of the scene's own point-light groups.
struct PicaScenePointLightSettings {
    bool enabled = true;
    float intensity = 1.0f;
    float radiusScale = 1.0f;
    std::array<float, 3> colorTint{1.0f, 1.0f, 1.0f};

    bool operator==(const PicaScenePointLightSettings&) const = default;
};

struct PicaRimLightSettings {
    bool enabled = false;
    float intensity = 1.0f;
    float sharpness = 4.0f;
    RimLightSource source = RimLightSource::Independent;
    std::array<float, 3> color{1.0f, 0.96f, 0.9f};  // of an independent rim
    float azimuth = 0.0f;                           // degrees, of an independent rim
    float coverage = 0.25f;
    RimLightScope scope = RimLightScope::Actors;

    bool operator==(const PicaRimLightSettings&) const = default;
};

// How a placed light emits.
enum class PicaPlacedLightKind : uint8_t { Omni = 0, Point = 1, Spot = 2, Rectangle = 3, Disc = 4, Sun = 5 };

// Placed lights that reach the renderer; later visible lights of a profile are dropped.
inline constexpr std::size_t kPicaPlacedLightLimit = 16;

// One resolved placed light in world space. A default-constructed value is an empty slot.
struct PicaPlacedLight {
    uint64_t identity = 0;  // stable across frames: day or night, scene and the light's id
    PicaPlacedLightKind kind = PicaPlacedLightKind::Omni;
    std::array<float, 3> positionWorld{0.0f, 0.0f, 0.0f};
    std::array<float, 3> emissionAxisWorld{0.0f, -1.0f, 0.0f};  // unit axis the light faces
    std::array<float, 3> widthAxisWorld{1.0f, 0.0f, 0.0f};      // along a rectangle's width
    std::array<float, 3> linearColorTimesIntensity{0.0f, 0.0f, 0.0f};
    float reach = 0.0f;                            // distance at which the light is cut
    std::array<float, 2> halfExtents{0.0f, 0.0f};  // of a surface light
    float cosBeamHalfAngle = 0.0f;
    float cosCoreHalfAngle = 0.0f;  // of the fully lit core
    float spreadDegrees = 180.0f;   // emission spread of a surface light
    bool twoSided = false;
    bool castShadows = false;

    bool operator==(const PicaPlacedLight&) const = default;
};

struct PicaEnvironmentLighting {
    // Which scene and day or night slot the record was resolved for; 0 when none.
    uint64_t scopeIdentity = 0;
    uint64_t revision = 0;  // set by the runtime that publishes the record
    bool enabled = false;
    bool preserveSceneBrightness = true;
    float nativeDirectStrength = 0.0f;
    float nativeLocalStrength = 0.0f;
    float nativeAmbientStrength = 0.0f;
    std::array<float, 3> ambientColor{1.0f, 1.0f, 1.0f};
    float ambientIntensity = 0.2f;
    float fogStrength = 1.0f;
    std::array<PicaEnvironmentDirectionalLight, 2> directionalLights{};  // key, then fill
    KeyLightDirection keyLightDirection = KeyLightDirection::Authored;
    float keyLightAzimuthOffset = 0.0f;  // radians
    float keyLightElevationOffset = 0.0f;
    std::array<float, 3> keyLightOffsetUp{0.0f, 1.0f, 0.0f};
    std::array<float, 3> keyLightOffsetForward{0.0f, 0.0f, 1.0f};
    // Lumo, fairies, flames, architecture.
    std::array<PicaScenePointLightSettings, 4> pointLights{};
    // Every slot is compared, also those beyond the count.
    std::array<PicaPlacedLight, kPicaPlacedLightLimit> placedLights{};
    uint32_t placedLightCount = 0;
    PicaRimLightSettings rimLight;
    ShadowCasterFaces shadowCasterFaces = ShadowCasterFaces::Native;

    bool operator==(const PicaEnvironmentLighting&) const = default;
};
static_assert(std::is_trivially_copyable_v<PicaEnvironmentLighting>, "the record is copied whole into each snapshot");

}  // namespace Frelk::RendererDuomar
