#pragma once
// The scene camera the game side hands the renderer once per frame: a perspective frustum for the
// viewport, optionally the eye and target that place it in the world, and the identity of the scene
// (0: unknown), whose change tells the renderer that the scene itself changed.
#include <array>
#include <cstdint>

namespace Frelk::Wexor {

struct TitleSceneViewSubmission {
    std::uint32_t viewportWidth = 0;
    std::uint32_t viewportHeight = 0;
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    std::array<float, 3> eye{};
    std::array<float, 3> target{};
    bool cameraValid = false;  // eye and target are known
    std::uint64_t sceneIdentity = 0;
};

}  // namespace Frelk::Wexor
