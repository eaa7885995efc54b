#pragma once

// What the window session observes of the game's scene view and of its player, for the scene environment,
// the title renderer's scene view and the run summary. Neither probe can read the game's camera or player
// in this build: every scene-view capture is invalid and no player is ever observed, so the session
// publishes no scene view and places no player.

#include <array>
#include <cstdint>
#include <optional>

#include "game/gameplay/NativeA32PlayerTimingSnapshot.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

// One observation of the scene view: the camera as the title renderer takes it, the scene's reference
// position and, when the game names it, the scene.
struct NativeA32SceneViewCapture {
    bool valid = false;
    std::uint64_t identity = 0;        // changes whenever what the title renderer is told would change
    std::uint32_t contextAddress = 0;  // the game context the view was read from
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

struct NativeA32SceneViewProbeStats {
    std::uint64_t captures = 0;
    std::uint64_t valid_captures = 0;
    std::uint32_t last_context_address = 0;  // of the last valid capture, 0 before one
};

class NativeA32SceneViewProbe {
public:
    NativeA32SceneViewCapture Capture(wexor::recomp::a32::MemoryBus& memory);
    // Forgets the observed scene view; counters stay.
    void Reset();
    NativeA32SceneViewProbeStats Stats() const { return stats_; }

private:
    NativeA32SceneViewProbeStats stats_;
};

struct NativeA32PlayerTimingProbeStats {
    std::uint64_t captures = 0;
    std::uint32_t player_address = 0;  // guest address of the observed player actor, 0 when there is none
};

class NativeA32PlayerTimingProbe {
public:
    // The observed player's state; none while no player is observed.
    std::optional<NativeA32PlayerTimingSnapshot> Capture(wexor::recomp::a32::MemoryBus& memory);
    NativeA32PlayerTimingProbeStats Stats() const { return stats_; }

private:
    NativeA32PlayerTimingProbeStats stats_;
};

}  // namespace WexorNativeGame
