#pragma once

// The scene view as the window session hands it on: to the scene environment, the light gizmo and the
// title renderer. It is one translation of the scene view probe's snapshot; the viewport sizes are the
// window session's own.

#include <array>
#include <cstdint>
#include <optional>

#include "game/timing/NativeA32SceneViewProbe.h"

namespace WexorNativeGame {

struct NativeA32SceneViewCapture {
    bool valid = false;
    std::uint64_t identity = 0;        // changes whenever what the title renderer is told would change
    std::uint32_t contextAddress = 0;  // the PlayState the view was read from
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
    bool cameraValid = false;
    std::array<float, 3> position{};
    bool positionValid = false;
    std::optional<std::uint32_t> sceneId;
};

// Invalid without a snapshot. The identity is a hash of every field but the serial (never 0), so that a
// view observed again unchanged is recognised and not sent again.
NativeA32SceneViewCapture ToNativeA32SceneViewCapture(const std::optional<NativeA32SceneViewSnapshot>& snapshot);

}  // namespace WexorNativeGame
