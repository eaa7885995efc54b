#pragma once

// What the window session observes of the game's scene view and of its player, for the scene environment,
// the title renderer's scene view and the run summary. The block-entry policy tells the probes what it
// sees at the game's projection and player-update entries (the perspective, the play state, the player's
// update arguments), and the probes keep it. Neither probe can read the game's camera or player records
// in this build: every scene-view capture is invalid and every player snapshot is invalid, so the session
// publishes no scene view and places no player.

#include <array>
#include <cstdint>
#include <optional>

#include "game/gameplay/NativeA32PlayerTimingSnapshot.h"
#include "runtime/guest/cpu/GuestState.h"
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

// One perspective the game built: the frustum's six planes and who asked for it.
struct NativeA32ObservedPerspective {
    std::uint32_t pc = 0;
    std::uint32_t returnAddress = 0;
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
};

struct NativeA32SceneViewProbeStats {
    std::uint64_t captures = 0;
    std::uint64_t valid_captures = 0;
    std::uint32_t last_context_address = 0;   // of the last valid capture, 0 before one
    std::uint64_t perspectives = 0;           // perspectives kept
    std::uint64_t rejected_perspectives = 0;  // with a value that is not finite
};

class NativeA32SceneViewProbe {
public:
    NativeA32SceneViewCapture Capture(wexor::recomp::a32::MemoryBus& memory);
    // Forgets the observed scene view; counters stay.
    void Reset();
    NativeA32SceneViewProbeStats Stats() const { return stats_; }

    // The perspective of this frame; false (nothing kept) when any of the six values is not finite.
    bool ObservePerspective(std::uint32_t pc, std::uint32_t returnAddress, float left, float right, float bottom,
                            float top, float nearPlane, float farPlane);
    // The game's play state; 0 is not one and is ignored.
    void ObservePlayState(std::uint32_t playStateAddress);

    std::optional<NativeA32ObservedPerspective> LastPerspective() const { return perspective_; }
    std::uint32_t PlayStateAddress() const { return playState_; }

private:
    NativeA32SceneViewProbeStats stats_;
    std::optional<NativeA32ObservedPerspective> perspective_;
    std::uint32_t playState_ = 0;
};

struct NativeA32PlayerTimingProbeStats {
    std::uint64_t captures = 0;
    std::uint32_t player_address = 0;  // guest address of the observed player actor, 0 when there is none
    std::uint64_t update_entries = 0;  // player update entries observed
};

class NativeA32PlayerTimingProbe {
public:
    // The player update entry: r0 is the player, r1 the play state.
    void ObserveUpdateEntry(const wexor::recomp::a32::GuestState& guest);
    // The observed player's state; invalid while the player's record cannot be read (always in this build).
    NativeA32PlayerTimingSnapshot Capture(wexor::recomp::a32::MemoryBus& memory);
    NativeA32PlayerTimingProbeStats Stats() const { return stats_; }

    // r0 and r1 of the last update entry; 0 before one.
    std::uint32_t UpdatePlayer() const { return updatePlayer_; }
    std::uint32_t UpdatePlayState() const { return updatePlayState_; }

private:
    NativeA32PlayerTimingProbeStats stats_;
    std::uint32_t updatePlayer_ = 0;
    std::uint32_t updatePlayState_ = 0;
};

}  // namespace WexorNativeGame
