#pragma once
// The resolved scene lighting environment the renderer receives with each frame's settings. It has a
// fixed capacity and no heap storage, so it is copied and compared whole. This record carries the
// members the graphics settings runtime reads and resets; the scene-environment code completes it with
// the remaining lights and colours, keeping these members and their defaults.
#include <array>
#include <cstdint>

namespace Frelk::RendererDuomar {

enum class RimLightSource : uint8_t { Independent = 0, SceneLights = 1 };
enum class ShadowCasterFaces : uint8_t { Native = 0, Both = 1, InteriorShells = 2 };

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

    bool operator==(const PicaRimLightSettings&) const = default;
};

struct PicaEnvironmentLighting {
    // Which scene and day or night slot the record was resolved for; 0 when none.
    uint64_t scopeIdentity = 0;
    bool enabled = false;
    // Lumo, fairies, flames, architecture.
    std::array<PicaScenePointLightSettings, 4> pointLights{};
    PicaRimLightSettings rimLight;
    ShadowCasterFaces shadowCasterFaces = ShadowCasterFaces::Native;

    bool operator==(const PicaEnvironmentLighting&) const = default;
};

}  // namespace Frelk::RendererDuomar
