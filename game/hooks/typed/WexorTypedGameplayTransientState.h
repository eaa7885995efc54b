#pragma once

// What the camera and cutscene replacements keep between calls: the main and the actor cutscene camera
// bindings, the camera quake signal cache and a camera-quake return still to complete. It is cleared at
// setup and after every savestate load, because what it points at belongs to the state that was replaced.

#include <array>
#include <cstdint>

namespace WexorNativeGame {

// The main cutscene camera's animation as the apply-frame observer bound it: the camera, its owner
// (camera − 0x232C) with the word it held at camera − 0x90, the animation's defaults record and record list,
// and the integer frame bound.
struct WexorTypedCutsceneCameraBinding {
    bool bound = false;
    std::uint32_t camera_address = 0;
    std::uint32_t owner = 0;
    std::uint32_t saved_word = 0;
    std::uint32_t defaults = 0;
    std::uint32_t record_list = 0;
    std::uint32_t frame = 0;
};

// The actor cutscene camera's animation: its owner (the bound record − 0xF24), the game's id of the
// binding (−1 when unbound), the animation's defaults record and record list, and the frame bound.
struct WexorTypedActorCutsceneCameraBinding {
    bool bound = false;
    std::int32_t actor_binding_id = -1;  // -1: no actor bound
    std::uint32_t owner = 0;
    bool active = false;
    std::uint32_t defaults = 0;
    std::uint32_t record_list = 0;
    std::uint32_t frame = 0;
};

// What the quake callback of one request slot computed on its last logical tick, with the request fields
// that must still match for a step between ticks to reuse its factors.
struct WexorTypedCameraQuakeCacheEntry {
    bool valid = false;
    std::uint16_t h0 = 0;                 // request +0
    std::uint16_t countdown_maximum = 0;  // request +2
    std::int16_t next_countdown = 0;      // the countdown the tick stored at +28
    std::uint32_t w4 = 0;                 // request +4
    std::uint8_t type = 0;
    float first_factor = 0.0f;
    float second_factor = 0.0f;
    bool factors_valid = false;
};

// The callback's result still to hand back when the shake function returns to 0x4788DC.
struct WexorTypedPendingCameraQuakeReturn {
    bool pending = false;
    std::uint32_t request_address = 0;
    std::uint32_t result = 0;
};

struct WexorTypedGameplayTransientState {
    WexorTypedCutsceneCameraBinding main_cutscene_camera;
    WexorTypedActorCutsceneCameraBinding actor_cutscene_camera;
    std::array<WexorTypedCameraQuakeCacheEntry, 4> camera_quake_cache{};
    WexorTypedPendingCameraQuakeReturn pending_camera_quake_return;
};

// The process-wide record (main thread only).
WexorTypedGameplayTransientState& MutableWexorTypedGameplayTransientState();
const WexorTypedGameplayTransientState& WexorTypedGameplayTransient();

}  // namespace WexorNativeGame
