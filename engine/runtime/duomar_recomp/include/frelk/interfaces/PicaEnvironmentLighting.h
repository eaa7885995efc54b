#pragma once
// The resolved scene lighting environment the renderer receives with each frame's settings. It has a
// fixed capacity and no heap storage, so it is copied and compared whole. This record carries the
// members the graphics settings runtime and the frame start read; the scene-environment code completes
// it with the placed lights and the rim scope, keeping these members, their order and their defaults.
#include <array>
#include <cstdint>

namespace Frelk::RendererDuomar {

enum class RimLightSource : uint8_t { Independent = 0, SceneLights = 1 };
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
    std::uint8_t target = 1;  // which surfaces get the rim: 1 all, 0 actors only

    bool operator==(const PicaRimLightSettings&) const = default;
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
    PicaRimLightSettings rimLight;
    ShadowCasterFaces shadowCasterFaces = ShadowCasterFaces::Native;

    bool operator==(const PicaEnvironmentLighting&) const = default;
};

}  // namespace Frelk::RendererDuomar
