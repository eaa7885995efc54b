#pragma once

// What the window session observes of the game's scene view and of its player, for the scene environment,
// the title renderer's scene view, the scenario bootstrap and the run summary. The block-entry policy tells
// the probes what it sees at the game's projection and player-update entries (the perspective, the play
// state, the player's update arguments); the probes keep it and read the game's camera and player records
// out of guest memory when asked for a capture. Both keep their counters and their last error in the open,
// so that Stats() is the probe itself.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "game/gameplay/NativeA32PlayerTimingSnapshot.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

// One scene view: the frustum the game built and, when a PlayState is known, its camera.
struct NativeA32SceneViewSnapshot {
    std::uint64_t serial = 0;  // of the perspective observation; the first valid one is 1
    std::uint32_t play_state_address = 0;
    std::uint32_t guest_function = 0;
    std::uint32_t guest_return_address = 0;
    std::array<float, 6> frustum{};  // left, right, bottom, top, near, far
    std::array<float, 3> eye{};
    std::array<float, 3> at{};
    bool camera_available = false;
    std::int16_t camera_id = 0;
    bool camera_id_valid = false;
};

class NativeA32SceneViewProbe {
public:
    // The game's play state; 0 is not one and is ignored.
    void ObservePlayState(std::uint32_t address);
    // The perspective the game is building; a frustum that is not finite or degenerate keeps the last one.
    void ObservePerspective(std::uint32_t guest_function, std::uint32_t return_address, float left, float right,
                            float bottom, float top, float near_plane, float far_plane);
    // The last perspective with the known PlayState's camera; nothing before a perspective or when the
    // camera cannot be read.
    std::optional<NativeA32SceneViewSnapshot> Capture(wexor::recomp::a32::MemoryBus& bus);
    // After a savestate load: the PlayState and the perspective are the old game's; counters stay.
    void Reset();
    const NativeA32SceneViewProbe& Stats() const { return *this; }
    const std::string& LastError() const { return last_error; }

    std::uint64_t perspective_observations = 0;
    std::uint64_t invalid_perspective_observations = 0;
    std::uint64_t snapshots_captured = 0;
    std::uint64_t read_failures = 0;
    std::uint32_t play_state_address = 0;                   // the last non-zero PlayState seen at the player's update
    std::optional<NativeA32SceneViewSnapshot> perspective;  // without camera data
    std::uint64_t next_serial = 1;
    std::string last_error;
};

class NativeA32PlayerTimingProbe {
public:
    // The player update entry: r0 is the player, r1 the play state.
    void ObserveUpdateEntry(const wexor::recomp::a32::GuestState& guest);
    // The player's timing state; nothing before an update entry, when a field cannot be read or when the
    // first argument is not the player.
    std::optional<NativeA32PlayerTimingSnapshot> Capture(wexor::recomp::a32::MemoryBus& bus);
    const NativeA32PlayerTimingProbe& Stats() const { return *this; }
    const std::string& LastError() const { return last_error; }

    std::uint64_t update_entries_observed = 0;
    std::uint64_t snapshots_captured = 0;
    std::uint64_t read_failures = 0;  // a field unreadable, or the actor not the player
    std::uint32_t player_address = 0;
    std::uint32_t play_state_address = 0;
    std::string last_error;
};

}  // namespace WexorNativeGame
