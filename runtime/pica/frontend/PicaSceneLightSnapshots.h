#pragma once

// The scene environment's light snapshots as draw packets and plans share them: the point lights and
// the directional lights of one published scene state. Only the fields the PICA path reads are here;
// the scene environment publishes them and holds them as shared pointers to const.

#include <array>
#include <cstdint>

namespace Frelk::RendererDuomar {

struct PicaScenePointLight {
    std::uint64_t sourceIdentity = 0;
    std::array<float, 3> positionWorld{};
    std::array<float, 3> color{};
    float radius = 0.0f;
    std::uint32_t group = 0;  // at most 3
    bool flag = false;        // the light casts shadows

    bool operator==(const PicaScenePointLight&) const = default;
};

struct PicaScenePointLights {
    std::array<PicaScenePointLight, 32> lights{};
    std::uint32_t count = 0;  // entries in use, at most 32

    // Every entry, the unused ones too, so that a republished snapshot is shared only when nothing moved.
    bool operator==(const PicaScenePointLights&) const = default;
};

struct PicaSceneDirectionalLight {
    std::uint64_t sourceIdentity = 0;
    std::array<float, 3> directionTowardSource{};
    std::array<float, 3> color{};
    bool skyLight = false;

    bool operator==(const PicaSceneDirectionalLight&) const = default;
};

struct PicaSceneDirectionalLights {
    std::array<PicaSceneDirectionalLight, 2> lights{};
    std::uint32_t count = 0;  // 0 to 2
    std::array<float, 3> referenceDirection{0.0f, 1.0f, 0.0f};
    std::uint64_t continuityEpoch = 0;
    std::uint64_t shadowCasterIdentity = 0;
    float shadowStrength = 1.0f;

    // Both slots whatever the count, floats exactly: equal sets share one published snapshot.
    bool operator==(const PicaSceneDirectionalLights&) const = default;
};

}  // namespace Frelk::RendererDuomar
