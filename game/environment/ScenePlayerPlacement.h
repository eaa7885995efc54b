#pragma once

// Where the player stands in the observed scene and which way it faces. The scene environment only keeps it
// for the editor, which starts new placed lights at the player.

#include <array>

namespace WexorNativeGame {

struct ScenePlayerPlacement {
    std::array<float, 3> position{};  // world units
    float yawDegrees = 0.0f;          // the direction the player faces

    bool operator==(const ScenePlayerPlacement&) const = default;
};

}  // namespace WexorNativeGame
